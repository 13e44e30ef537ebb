// Cleaning CSS that comes with a message body: the text of a style attribute (a list of
// declarations) and of a style element (a style sheet).
//
// The text is first made plain: comments are removed, escapes decoded and every backslash that is
// left dropped, so that what is checked is what the browser reads. Then:
// - a declaration is kept when its property is a plain name other than the binding ones
//   ("behavior", "-moz-binding"), its value holds no "expression(", no script URL and no "position:
//   fixed", and every url() in it names an http, https or cid: address or a data: picture;
// - a style sheet keeps its rules with their declarations cleaned, the "@media" and "@supports"
//   groups (cleaned in turn, nested at most a few levels), "@font-face" and "@page" blocks, and
//   "@import" of an http or https address; other at-rules are dropped;
// - "<" never reaches the output as such (it is written as the escape \3c), so a style element's
//   text cannot end the element;
// - a rule with no declaration left is dropped, and a style sheet's cleaned text is at most
//   maxCleanedStyleLength of the sheet's length: the rule that would pass it and those after it
//   are dropped (the written form, "selector { name: value }", can grow a sheet of short rules to
//   twice its size, and each "<" to four characters).
// A long cleaning can be paused and given up: it calls its checkpoint between pieces of its work.
// Remote addresses are kept, never fetched here: whether they load is the page's decision.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringView>
#include <functional>

namespace messagebody {

// The most a style sheet of `length` characters is cleaned to: one and a half times its length and
// 64 characters more.
constexpr qsizetype maxCleanedStyleLength(qsizetype length) {
    return length + length / 2 + 64;
}

// Called between pieces of a style sheet's cleaning (every few rules, every few thousand
// characters); false stops the cleaning where it is (what it gives then is only a start).
using StyleCheckpoint = std::function<bool()>;

// Declarations of a style attribute, cleaned, as "name: value; name: value".
QString sanitizeDeclarations(QStringView declarations);

struct SanitizedStyleSheet {
    QString text;
    // The last background colour that a rule for the body element sets ("" when none does).
    QString bodyBackgroundColor;
};
SanitizedStyleSheet sanitizeStyleSheet(QStringView sheet, const StyleCheckpoint& checkpoint = {});

// The background colour that cleaned declarations set (background-color, or the colour in the
// background shorthand; the last one wins), "" when none or "transparent".
QString backgroundColorOfDeclarations(QStringView declarations);

// Whether a picture or style sheet may be named by `url` (http, https, cid: or a data: picture).
bool isAllowedResourceUrl(QStringView url);
// Whether `url` names something on the network (http or https), which the page fetches only with
// the user's consent.
bool isRemoteResourceUrl(QStringView url);
// How many url() references of cleaned CSS name something on the network (imports included).
qsizetype remoteReferenceCount(QStringView cleanedCss);

} // namespace messagebody
