/*
 * Holds the decisions and the writing steps of the body cleaner: which elements stay, which link
 * addresses and attributes may, and how text, attributes and style sheets are put into the output.
 * Escaping works on UTF-8 bytes and appends to the caller's buffer, while addresses and styles are
 * examined as QString. Attributes are written by writeName and then writeValue, which closes the
 * quote the first one opened. Both inline styles and the page's background colour go through
 * sanitizeDeclarations before use.
 */
#include "messagebody/HtmlCleaning.h"

using namespace Qt::StringLiterals;

namespace messagebody::cleaning {

namespace {

Action actionFor(const QByteArray& elementName) {
    static const QSet<QByteArray> kept = {
        "a",      "abbr",       "acronym", "address", "article", "aside",  "b",     "bdi",  "bdo",
        "big",    "blockquote", "br",      "caption", "center",  "cite",   "code",  "col",  "colgroup",
        "dd",     "del",        "details", "dfn",     "div",     "dl",     "dt",    "em",   "figcaption",
        "figure", "font",       "footer",  "h1",      "h2",      "h3",     "h4",    "h5",   "h6",
        "header", "hr",         "i",       "img",     "ins",     "kbd",    "li",    "main", "mark",
        "nav",    "ol",         "p",       "pre",     "q",       "rp",     "rt",    "ruby", "s",
        "samp",   "section",    "small",   "span",    "strike",  "strong", "style", "sub",  "summary",
        "sup",    "table",      "tbody",   "td",      "tfoot",   "th",     "thead", "time", "tr",
        "tt",     "u",          "ul",      "var",     "wbr"};
    static const QSet<QByteArray> dropped = {
        "script", "noscript", "iframe",   "frame",     "frameset", "noframes", "object", "embed",
        "applet", "param",    "svg",      "math",      "template", "input",    "select", "textarea",
        "option", "optgroup", "datalist", "keygen",    "output",   "meta",     "base",   "link",
        "title",  "head",     "audio",    "video",     "source",   "track",    "canvas", "map",
        "area",   "xml",      "xmp",      "plaintext", "listing",  "noembed",  "portal", "dialog",
        "slot",   "marquee",  "bgsound",  "image",     "isindex"};
    // Elements a browser takes as empty: libxml2 may not know them and make what follows their
    // children, which a browser shows; so only the tag goes.
    static const QSet<QByteArray> emptyInBrowsers = {"embed", "param",   "source",  "track",    "input",
                                                     "meta",  "base",    "link",    "area",     "keygen",
                                                     "image", "isindex", "bgsound", "basefont", "frame"};
    // Asked first because most of these names are also in `dropped`: "input" has to give Unwrap
    // here, or the content parsed as its children would go with it. A name in none of the sets is
    // unwrapped too. The sets hold lower-case names and compare whole bytes, so names must arrive
    // in lower case.
    if (emptyInBrowsers.contains(elementName))
        return Action::Unwrap;
    if (kept.contains(elementName))
        return Action::Keep;
    if (dropped.contains(elementName))
        return Action::Drop;
    return Action::Unwrap;
}

} // namespace

ElementKind elementKind(const char* elementName) {
    // No copy is made: the array points at the caller's characters and serves only for the
    // look-ups in this function.
    const QByteArray name = QByteArray::fromRawData(elementName, qstrlen(elementName));
    return {actionFor(name), name == "br" || name == "hr" || name == "img" || name == "wbr" || name == "col",
            name == "style", name == "a", name == "img"};
}

// Appends `text` (up to `end`) with its markup characters escaped, the runs between them at once
// (found by a look-up of each byte in the table of those escaped: in text, or in an attribute).
void appendEscaped(QByteArray& out, const char* text, const char* end, bool attribute) {
    struct Escapes {
        // By byte: 0 for a byte written as it is, else 1 + the escape's index in `escapes`.
        unsigned char inText[256] = {};
        // Differs from inText in the double quote alone, since writeValue ends a value with one; a
        // single quote is written as it is in both.
        unsigned char inAttribute[256] = {};
    };
    static constexpr const char* escapes[] = {"&amp;", "&lt;", "&gt;", "&quot;"};
    // The lengths of `escapes`, in the same order; the two arrays and the numbers in the table
    // have to change together.
    static constexpr qsizetype lengths[] = {5, 4, 4, 6};
    static constexpr Escapes table = [] {
        Escapes t;
        const auto at = [](char c) { return static_cast<unsigned char>(c); };
        t.inText[at('&')] = t.inAttribute[at('&')] = 1;
        t.inText[at('<')] = t.inAttribute[at('<')] = 2;
        t.inText[at('>')] = t.inAttribute[at('>')] = 3;
        t.inAttribute[at('"')] = 4;
        return t;
    }();
    const unsigned char* const which = attribute ? table.inAttribute : table.inText;
    const char* run = text;
    const char* p = text;
    for (; p != end; ++p) {
        const unsigned char escape = which[static_cast<unsigned char>(*p)];
        if (!escape)
            continue;
        // Writes the plain run before the escape. In "a<b" the run "a" goes out first, then the
        // sign's table value 2 picks escapes[1] with length 4, and the run restarts at "b".
        appendBytes(out, run, p - run);
        appendBytes(out, escapes[escape - 1], lengths[escape - 1]);
        run = p + 1;
    }
    // The rest after the last escape, or the whole text when nothing needed one.
    appendBytes(out, run, p - run);
}

void appendEscaped(QByteArray& out, const char* text, bool attribute) {
    appendEscaped(out, text, text + qstrlen(text), attribute);
}

void appendEscapedValue(QByteArray& out, const char* value) {
    // A value that begins with the UTF-8 byte order mark goes through QString, whose conversion
    // drops the mark; other values are escaped straight from their bytes, without the two
    // conversions.
    if (qstrncmp(value, "\xEF\xBB\xBF", 3) == 0)
        appendEscaped(out, QString::fromUtf8(value).toUtf8().constData(), true);
    else
        appendEscaped(out, value, true);
}

// A link's address may be kept: anything but the schemes that run script or read local data. The
// address is read as a browser reads it: surrounding blanks and control characters, and tabs and
// line feeds anywhere, are ignored.
bool isAllowedLinkUrl(const QString& url) {
    // Only this working copy is changed. "java", a tab, then "script:x" is read as "javascript:x"
    // and so refused.
    QString plain = url;
    if (plain.contains(u'\t') || plain.contains(u'\n') || plain.contains(u'\r')) {
        plain.remove(u'\t');
        plain.remove(u'\n');
        plain.remove(u'\r');
    }
    qsizetype start = 0;
    while (start < plain.size() && plain[start].unicode() <= 0x20)
        ++start;
    // The scheme: a letter, then letters, digits, "+", "." or "-", up to a colon.
    const auto letter = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    qsizetype end = start;
    if (end < plain.size() && letter(plain[end])) {
        ++end;
        while (end < plain.size() && (letter(plain[end]) || (plain[end] >= u'0' && plain[end] <= u'9') ||
                                      plain[end] == u'+' || plain[end] == u'.' || plain[end] == u'-'))
            ++end;
    }
    // Without a scheme only a fragment is kept: "#top" passes, while "page.html", "/a" and an
    // empty address do not, having no base address here to be resolved against.
    if (end == start || end == plain.size() || plain[end] != u':')
        return start < plain.size() && plain[start] == u'#';
    static const QSet<QString> denied = {
        u"javascript"_s, u"vbscript"_s, u"livescript"_s,       u"mocha"_s,    u"data"_s,
        u"file"_s,       u"blob"_s,     u"filesystem"_s,       u"jar"_s,      u"view-source"_s,
        u"about"_s,      u"chrome"_s,   u"chrome-extension"_s, u"devtools"_s, u"ms-its"_s,
        u"mhtml"_s};
    // The scheme is compared without its colon and in lower case: " JavaScript:x" has start 1 and
    // end 11 and is denied. A scheme not in the set, such as "https" or "mailto", passes.
    return !denied.contains(plain.sliced(start, end - start).toLower());
}

// Attributes kept on any kept element, with a plain value.
const QSet<QByteArray>& plainAttributes() {
    // Names such as "href", "src", "style" and "id" are not here, so a plain value is not enough
    // for them.
    static const QSet<QByteArray> names = {
        "abbr",        "align",   "alt",      "axis",    "bgcolor", "border", "cellpadding",
        "cellspacing", "char",    "charoff",  "class",   "clear",   "color",  "cols",
        "colspan",     "compact", "datetime", "dir",     "face",    "frame",  "headers",
        "height",      "hspace",  "lang",     "noshade", "nowrap",  "open",   "reversed",
        "rows",        "rowspan", "rules",    "scope",   "size",    "span",   "start",
        "summary",     "title",   "type",     "valign",  "value",   "vspace", "width"};
    return names;
}

// The name is written unescaped, so it has to be one already accepted; writeValue must follow to
// close the quote.
void BodyWriter::writeName(const QByteArray& name) {
    appendBytes(out, ' ');
    appendBytes(out, name);
    appendBytes(out, "=\"");
}

void BodyWriter::writeValue(const QString& value) {
    appendEscaped(out, value.toUtf8().constData(), true);
    appendBytes(out, '"');
}

// Gives the cleaned declarations with their count of remote references, cached under the text as
// it came. The reference points into the cache, so it is to be used before the next call, which
// may insert or clear.
const std::pair<QString, qsizetype>& BodyWriter::cleanedStyle(const QString& declarations) {
    // A body of many different styles keeps the cache's size bounded.
    constexpr qsizetype kMostCleanedStyles = 4096;
    if (const auto found = cleanedStyles_.constFind(declarations); found != cleanedStyles_.constEnd())
        return *found;
    if (cleanedStyles_.size() >= kMostCleanedStyles)
        cleanedStyles_.clear();
    QString cleaned = sanitizeDeclarations(declarations);
    // Counted before the insert: inside the braces the text would already have been moved from.
    const qsizetype remote = remoteReferenceCount(cleaned);
    return *cleanedStyles_.insert(declarations, {std::move(cleaned), remote});
}

// The result is a view into `text`, which has to outlive it.
QByteArrayView BodyWriter::readStyleSheetText(const QByteArray& text) {
    if (text.size() <= HtmlSanitizer::kMaxStyleSheetBytes)
        return text;
    // text[end] is the first byte left out. When the limit falls between the two bytes C3 A9, end
    // steps back onto C3 and the whole character is left out.
    qsizetype end = HtmlSanitizer::kMaxStyleSheetBytes;
    // Not inside a character: back over its continuation bytes, and its first byte.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return QByteArrayView(text.constData(), end);
}

void BodyWriter::writeStyleSheet(const QByteArray& text, QByteArray& to, QString& color, qsizetype& remote,
                                 const StyleCheckpoint& checkpoint) {
    bool stopped = false;
    const SanitizedStyleSheet sheet =
        sanitizeStyleSheet(QString::fromUtf8(readStyleSheetText(text)), [&checkpoint, &stopped] {
            stopped = checkpoint && !checkpoint();
            return !stopped;
        });
    // A stopped sheet leaves the output, the colour and the count as they were, with no partial
    // rules. An empty checkpoint never stops the work.
    if (stopped)
        return;
    // Taken before the test for empty text, so a sheet with nothing to write can still give the
    // colour; a later sheet that names one replaces an earlier one's.
    if (!sheet.bodyBackgroundColor.isEmpty())
        color = sheet.bodyBackgroundColor;
    if (sheet.text.trimmed().isEmpty())
        return;
    remote += remoteReferenceCount(sheet.text);
    to += "<style>";
    // Not escaped: a browser reads the content of a style element as raw text, and an escaped ">"
    // would break a selector such as "a > b".
    to += sheet.text.toUtf8();
    to += "</style>";
}

QString BodyWriter::backgroundColor(const std::optional<QString>& style, const QString& sheetColor,
                                    const std::optional<QString>& bgcolor) {
    // The order follows CSS: the inline style wins over the sheets, and those over the bgcolor
    // attribute. A style without a background colour falls through to the next source.
    if (style) {
        const QString colour = backgroundColorOfDeclarations(sanitizeDeclarations(*style));
        if (!colour.isEmpty())
            return colour;
    }
    if (!sheetColor.isEmpty())
        return sheetColor;
    // The attribute is made into a declaration, "white" becoming "background-color: white"; a
    // value with a semicolon, as in "red; color: blue", would add a second one and is passed over.
    if (bgcolor && !bgcolor->contains(u';'))
        return backgroundColorOfDeclarations(
            sanitizeDeclarations(QString(u"background-color: "_s + *bgcolor)));
    return {};
}

} // namespace messagebody::cleaning
