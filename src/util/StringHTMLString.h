// Small rewrites of HTML text for the message view, the signature and the body converter.
//
// The receiver text is the first parameter. These are text operations, not an HTML parser: tags are
// found with regular expressions (ignoring case), skipping those inside HTML comments. Every
// function may run on any thread.
#pragma once

#include "platform/foundation/Range.h"

#include <QtCore/QString>

namespace StringHTMLString {

// The first tag "<tag...>" inside `range` of `html` that does not stand inside an HTML comment;
// {kNotFound, 0} when there is none. `tag` is a regular-expression fragment matched at the start of
// the tag name, so "head" also finds "<header>" and "head[^>]*/" finds a head tag holding a "/".
fnd::Range findTagRange(const QString& html, const QString& tag, fnd::Range range);
// The same over the whole text.
fnd::Range findTagRange(const QString& html, const QString& tag);
// `html` without the viewport meta tags that start before the body tag (anywhere when there is none).
QString stripViewPortMetaTag(const QString& html);
// `html` with `text` placed in its head: after the opening head tag (a self-closing "<head/>" is
// opened and closed around it), or in a new head before the body tag. The viewport meta tags before
// the body are removed on the way. Unchanged (viewport tags included) when there is neither a head
// nor a body tag.
QString headerAddText(const QString& html, const QString& text);
// Every backslash-n pair becomes a line feed, then every line feed "<br>".
QString replaceLineFeedWithBrakeTag(const QString& text);
// Every http or https link (up to white space or "<") becomes <a href="LINK">LINK</a>. A double quote
// inside the link is written as "&quot;" so that it cannot end the attribute.
QString convertURLToLinks(const QString& text);
// Plain text as HTML: "&", "<" and ">" escaped, CR LF, CR and LF each as one "<br>", spaces as
// "&nbsp;".
QString convertTextToHTML(const QString& text);
// Each line (after backslash-n pairs and CR LF become line feeds) as <div dir="auto">LINE</div>, a
// blank line as <div dir="auto"><br/></div>; the HTML form of the signature.
QString replaceLineFeedWithDivTag(const QString& text);
// The character references of `text` replaced by their characters: "&amp;", "&lt;", "&gt;", "&quot;",
// "&apos;", "&nbsp;" and numeric ones ("&#233;", "&#xE9;"). A reference that names nothing (an unknown
// name, a number outside Unicode, a surrogate, zero, no closing ";") stays as written.
QString stringByDecodingHTMLEntities(const QString& text);

} // namespace StringHTMLString
