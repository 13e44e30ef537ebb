#include "messagebody/HtmlSanitizer.h"

#include "messagebody/StyleSanitizer.h"

#include <QtCore/QHash>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <libxml/HTMLparser.h>
#include <libxml/SAX2.h>
#include <libxml/tree.h>
#include <unordered_map>

using namespace Qt::StringLiterals;

namespace messagebody {

namespace {

enum class Action { Keep, Unwrap, Drop };

// libxml2's tree builder drops the prefix of an element's name ("o:p" becomes "p", though the
// parser treated it as an element of its own); the name is given back so that such an element is
// unwrapped, as a browser, which does not know it, shows it.
void startElementKeepingPrefix(void* context, const xmlChar* fullName, const xmlChar** attributes) {
    xmlSAX2StartElement(context, fullName, attributes);
    const auto* parser = static_cast<htmlParserCtxtPtr>(context);
    if (parser->node && xmlStrchr(fullName, ':') && !xmlStrEqual(parser->node->name, fullName))
        xmlNodeSetName(parser->node, fullName);
}

// How many nodes are written between two looks at the clock.
constexpr int kNodesPerClockCheck = 256;

const char* name(const xmlNode* node) {
    return reinterpret_cast<const char*>(node->name);
}

bool isElement(const xmlNode* node, const char* elementName) {
    return node->type == XML_ELEMENT_NODE && qstrcmp(name(node), elementName) == 0;
}

Action actionFor(const xmlNode* node) {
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
    // libxml2's HTML parser gives element and attribute names in lower case.
    const QByteArray elementName = QByteArray::fromRawData(name(node), qstrlen(name(node)));
    if (emptyInBrowsers.contains(elementName))
        return Action::Unwrap;
    if (kept.contains(elementName))
        return Action::Keep;
    if (dropped.contains(elementName))
        return Action::Drop;
    return Action::Unwrap;
}

bool isVoid(const xmlNode* node) {
    return isElement(node, "br") || isElement(node, "hr") || isElement(node, "img") ||
           isElement(node, "wbr") || isElement(node, "col");
}

// What the writer needs to know of an element, by its name.
struct ElementKind {
    Action action = Action::Unwrap;
    bool isVoid = false;
    bool isStyle = false;
    bool isLink = false;
    bool isPicture = false;
    bool writesClosingTag() const { return action == Action::Keep && !isVoid && !isStyle; }
};

ElementKind elementKind(const xmlNode* node) {
    return {actionFor(node), isVoid(node), isElement(node, "style"), isElement(node, "a"),
            isElement(node, "img")};
}

// Appends `text` (NUL-terminated) with its markup characters escaped, the runs between them at once.
void appendEscaped(QByteArray& out, const char* text, bool attribute) {
    const char* run = text;
    const char* p = text;
    for (; *p; ++p) {
        const char* escaped = nullptr;
        switch (*p) {
        case '&':
            escaped = "&amp;";
            break;
        case '<':
            escaped = "&lt;";
            break;
        case '>':
            escaped = "&gt;";
            break;
        case '"':
            escaped = attribute ? "&quot;" : nullptr;
            break;
        default:
            break;
        }
        if (!escaped)
            continue;
        out.append(run, p - run);
        out.append(escaped);
        run = p + 1;
    }
    out.append(run, p - run);
}

QString attributeValue(const xmlAttr* attribute) {
    xmlChar* value = xmlNodeListGetString(attribute->doc, attribute->children, 1);
    QString text = QString::fromUtf8(value ? reinterpret_cast<const char*>(value) : "");
    xmlFree(value);
    return text;
}

// Appends an attribute's value, escaped, as attributeValue reads it: the parser's UTF-8 as it is
// (a value of one text, the parser's usual, without a copy), except that a byte order mark at its
// start goes, as in the reading into a QString.
void appendEscapedAttributeValue(QByteArray& out, const xmlAttr* attribute) {
    const xmlNode* text = attribute->children;
    const bool single = text && !text->next && text->type == XML_TEXT_NODE && text->content;
    xmlChar* joined = single ? nullptr : xmlNodeListGetString(attribute->doc, attribute->children, 1);
    const char* value = single ? reinterpret_cast<const char*>(text->content)
                               : (joined ? reinterpret_cast<const char*>(joined) : "");
    if (qstrncmp(value, "\xEF\xBB\xBF", 3) == 0)
        appendEscaped(out, attributeValue(attribute).toUtf8().constData(), true);
    else
        appendEscaped(out, value, true);
    xmlFree(joined);
}

std::optional<QString> attributeOf(const xmlNode* node, const char* attributeName) {
    for (const xmlAttr* a = node->properties; a; a = a->next) {
        if (qstricmp(reinterpret_cast<const char*>(a->name), attributeName) == 0)
            return attributeValue(a);
    }
    return std::nullopt;
}

// A link's address may be kept: anything but the schemes that run script or read local data. The
// address is read as a browser reads it: surrounding blanks and control characters, and tabs and
// line feeds anywhere, are ignored.
bool isAllowedLinkUrl(const QString& url) {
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
    if (end == start || end == plain.size() || plain[end] != u':')
        return start < plain.size() && plain[start] == u'#';
    static const QSet<QString> denied = {
        u"javascript"_s, u"vbscript"_s, u"livescript"_s,       u"mocha"_s,    u"data"_s,
        u"file"_s,       u"blob"_s,     u"filesystem"_s,       u"jar"_s,      u"view-source"_s,
        u"about"_s,      u"chrome"_s,   u"chrome-extension"_s, u"devtools"_s, u"ms-its"_s,
        u"mhtml"_s};
    return !denied.contains(plain.sliced(start, end - start).toLower());
}

// Attributes kept on any kept element, with a plain value.
const QSet<QByteArray>& plainAttributes() {
    static const QSet<QByteArray> names = {
        "abbr",        "align",   "alt",      "axis",    "bgcolor", "border", "cellpadding",
        "cellspacing", "char",    "charoff",  "class",   "clear",   "color",  "cols",
        "colspan",     "compact", "datetime", "dir",     "face",    "frame",  "headers",
        "height",      "hspace",  "lang",     "noshade", "nowrap",  "open",   "reversed",
        "rows",        "rowspan", "rules",    "scope",   "size",    "span",   "start",
        "summary",     "title",   "type",     "valign",  "value",   "vspace", "width"};
    return names;
}

// How many pieces (tags, references, runs of text) the text fallback writes between two looks at
// the clock.
constexpr int kPiecesPerClockCheck = 256;

// What the text fallback does with a tag: drops it with its content (script, style, head, title),
// writes a line break for it (a break, the end of a block), or drops the tag alone.
struct FallbackTag {
    enum Kind { Hidden, Breaking, Other };
    Kind kind = Other;
    // The name in lower case, for a hidden element's end tag.
    QString name;
};

// The kind of a tag by its name as written ("SCRIPT", "/div", "br"). The names that matter are
// ASCII and no other character lowers to one of their letters, so a name with any other character
// is none of them.
FallbackTag fallbackTag(QStringView written) {
    static const QStringList hidden = {u"script"_s, u"style"_s, u"head"_s, u"title"_s};
    static const QStringList breaking = {u"br"_s,  u"/p"_s,  u"/div"_s, u"/tr"_s, u"/li"_s, u"/h1"_s,
                                         u"/h2"_s, u"/h3"_s, u"/h4"_s,  u"/h5"_s, u"/h6"_s};
    constexpr qsizetype longest = 6;
    if (written.isEmpty() || written.size() > longest)
        return {};
    char16_t lower[longest];
    for (qsizetype k = 0; k < written.size(); ++k) {
        const char16_t c = written[k].unicode();
        if (c >= 0x80)
            return {};
        lower[k] = c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
    }
    const QStringView name(lower, written.size());
    for (const QString& candidate : hidden) {
        if (name == candidate)
            return {FallbackTag::Hidden, candidate};
    }
    for (const QString& candidate : breaking) {
        if (name == candidate)
            return {FallbackTag::Breaking, candidate};
    }
    return {};
}

bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

bool isAsciiLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isAsciiHexDigit(QChar c) {
    return isAsciiDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Where the character reference that starts at text[at] ('&') ends (past its ';'): "&#" and one to
// seven digits, "&#x" and one to six hexadecimal digits, or "&", a letter and one to 31 letters or
// digits; -1 when no reference starts there.
qsizetype characterReferenceEnd(const QChar* text, qsizetype at, qsizetype n) {
    qsizetype j = at + 1;
    qsizetype start = 0;
    qsizetype least = 1;
    qsizetype most = 0;
    bool (*allowed)(QChar) = nullptr;
    if (j < n && text[j] == u'#') {
        ++j;
        if (j < n && (text[j] == u'x' || text[j] == u'X')) {
            ++j;
            allowed = isAsciiHexDigit;
            most = 6;
        } else {
            allowed = isAsciiDigit;
            most = 7;
        }
        start = j;
    } else if (j < n && isAsciiLetter(text[j])) {
        start = j++;
        allowed = [](QChar c) { return isAsciiLetter(c) || isAsciiDigit(c); };
        least = 2;
        most = 32;
    } else {
        return -1;
    }
    while (j < n && j - start < most && allowed(text[j]))
        ++j;
    return j - start >= least && j < n && text[j] == u';' ? j + 1 : -1;
}

bool isFallbackSpecial(QChar c) {
    return c == u'<' || c == u'&' || c == u'>' || c == u'\r' || c == u'\n';
}

} // namespace

struct HtmlSanitizer::State {
    enum class Phase { Parse, Write, Done };

    QString html;
    SanitizerOptions options;
    Phase phase = Phase::Parse;
    std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> document{nullptr, xmlFreeDoc};
    xmlNode* body = nullptr;
    xmlNode* cursor = nullptr;
    QByteArray out;
    QString sheetColor;
    qsizetype remoteReferences = 0;
    std::optional<fnd::Error> error;
    // By the name's pointer (the parser keeps one copy of each name in its dictionary).
    std::unordered_map<const xmlChar*, ElementKind> kinds;
    // Style attributes cleaned so far, with their remote references (mail repeats a few often).
    QHash<QString, std::pair<QString, qsizetype>> cleanedStyles;

    const ElementKind& kindOf(const xmlNode* node) {
        auto found = kinds.find(node->name);
        if (found == kinds.end())
            found = kinds.emplace(node->name, elementKind(node)).first;
        return found->second;
    }
    const std::pair<QString, qsizetype>& cleanedStyle(const QString& declarations) {
        // A body of many different styles keeps the cache's size bounded.
        constexpr qsizetype kMostCleanedStyles = 4096;
        if (const auto found = cleanedStyles.constFind(declarations); found != cleanedStyles.constEnd())
            return *found;
        if (cleanedStyles.size() >= kMostCleanedStyles)
            cleanedStyles.clear();
        QString cleaned = sanitizeDeclarations(declarations);
        const qsizetype remote = remoteReferenceCount(cleaned);
        return *cleanedStyles.insert(declarations, {std::move(cleaned), remote});
    }

    void fail(MessageBodyErrorCode code, const QString& description) {
        error = fnd::Error::withDescription(kMessageBodyErrorDomain, code, description);
        phase = Phase::Done;
    }

    void parse();
    void writeHeadStyles(xmlNode* root);
    void writeStyleElement(xmlNode* style);
    bool write(const QDeadlineTimer& deadline);
    bool enter(xmlNode* node);
    void leave(xmlNode* node);
    void writeAttributes(xmlNode* node, const ElementKind& kind);
    QString backgroundColor() const;
};

void HtmlSanitizer::State::parse() {
    const QByteArray utf8 = html.toUtf8();
    html.clear();
    if (utf8.size() > kMaxInputBytes) {
        fail(MessageBodyErrorTooLarge,
             u"The message body has %1 bytes, more than the %2 that are shown"_s.arg(utf8.size())
                 .arg(kMaxInputBytes));
        return;
    }
    phase = Phase::Write;
    if (utf8.trimmed().isEmpty())
        return;
    const QByteArray capped = withAttributesCapped(utf8, kMaxAttributesPerTag);
    constexpr int options = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                            HTML_PARSE_NONET | HTML_PARSE_NODEFDTD | HTML_PARSE_IGNORE_ENC;
    std::unique_ptr<htmlParserCtxt, void (*)(htmlParserCtxtPtr)> context(htmlNewParserCtxt(),
                                                                         htmlFreeParserCtxt);
    if (context) {
        context->sax->startElement = startElementKeepingPrefix;
        document.reset(htmlCtxtReadMemory(context.get(), capped.constData(), int(capped.size()), nullptr,
                                          "UTF-8", options));
    }
    if (!document) {
        fail(MessageBodyErrorUnparsable, u"The message body could not be read as HTML"_s);
        return;
    }
    // Past its bounds (elements nested more than 256 deep, a text of more than 10 MB) the parser
    // stops: what it read is only part of the body. Its search of the open elements for each end
    // tag is what the depth bound keeps linear.
    if (context->disableSAX) {
        document.reset();
        fail(MessageBodyErrorUnparsable,
             u"The message body nests its elements too deeply or holds too long a text to be read as HTML"_s);
        return;
    }
    xmlNode* root = xmlDocGetRootElement(document.get());
    for (xmlNode* child = root ? root->children : nullptr; child; child = child->next) {
        if (isElement(child, "body")) {
            body = child;
            break;
        }
    }
    if (body)
        writeHeadStyles(root);
    cursor = body ? body->children : nullptr;
}

// Style sheets of the head go before the body's content (mail is mostly styled there), and they
// may colour the body.
void HtmlSanitizer::State::writeHeadStyles(xmlNode* root) {
    for (xmlNode* child = root ? root->children : nullptr; child; child = child->next) {
        if (!isElement(child, "head"))
            continue;
        for (xmlNode* style = child->children; style; style = style->next) {
            if (isElement(style, "style"))
                writeStyleElement(style);
        }
    }
}

// A style element with its sheet cleaned (nothing when no rule is left); notes the colour the sheet
// gives the body.
void HtmlSanitizer::State::writeStyleElement(xmlNode* style) {
    xmlChar* text = xmlNodeGetContent(style);
    const SanitizedStyleSheet sheet =
        sanitizeStyleSheet(QString::fromUtf8(reinterpret_cast<const char*>(text)));
    xmlFree(text);
    if (!sheet.bodyBackgroundColor.isEmpty())
        sheetColor = sheet.bodyBackgroundColor;
    if (sheet.text.trimmed().isEmpty())
        return;
    remoteReferences += remoteReferenceCount(sheet.text);
    out += "<style>";
    out += sheet.text.toUtf8();
    out += "</style>";
}

void HtmlSanitizer::State::writeAttributes(xmlNode* node, const ElementKind& kind) {
    int written = 0;
    const auto writeName = [this](const QByteArray& attributeName) {
        out += ' ';
        out += attributeName;
        out += "=\"";
    };
    // A value read for a decision is written as read; the others are written from the parser's text.
    const auto writeValue = [this](const QString& value) {
        appendEscaped(out, value.toUtf8().constData(), true);
        out += '"';
    };
    for (const xmlAttr* a = node->properties; a && written < kMaxAttributesPerTag; a = a->next) {
        const char* rawName = reinterpret_cast<const char*>(a->name);
        const QByteArray attributeName = QByteArray::fromRawData(rawName, qstrlen(rawName));
        if (attributeName == "style") {
            const auto& [cleaned, remote] = cleanedStyle(attributeValue(a));
            remoteReferences += remote;
            if (cleaned.isEmpty())
                continue;
            writeName(attributeName);
            writeValue(cleaned);
        } else if (attributeName == "href") {
            if (!kind.isLink)
                continue;
            const QString value = attributeValue(a);
            if (!isAllowedLinkUrl(value))
                continue;
            writeName(attributeName);
            writeValue(value);
        } else if (attributeName == "src" || attributeName == "background") {
            if (attributeName == "src" && !kind.isPicture)
                continue;
            const QString value = attributeValue(a);
            if (!isAllowedResourceUrl(value))
                continue;
            remoteReferences += isRemoteResourceUrl(value) ? 1 : 0;
            writeName(attributeName);
            writeValue(value);
        } else if ((attributeName == "name" && kind.isLink) ||
                   (attributeName == "contenteditable" && !options.removeContentEditable) ||
                   (attributeName != "name" && attributeName != "contenteditable" &&
                    plainAttributes().contains(attributeName))) {
            writeName(attributeName);
            appendEscapedAttributeValue(out, a);
            out += '"';
        } else {
            continue;
        }
        ++written;
    }
}

// Writes the start of a node; true when its children are to be written too.
bool HtmlSanitizer::State::enter(xmlNode* node) {
    if (node->type == XML_TEXT_NODE) {
        if (node->content)
            appendEscaped(out, reinterpret_cast<const char*>(node->content), false);
        return false;
    }
    if (node->type != XML_ELEMENT_NODE)
        return false;
    const ElementKind& kind = kindOf(node);
    switch (kind.action) {
    case Action::Drop:
        return false;
    case Action::Unwrap:
        return true;
    case Action::Keep:
        break;
    }
    if (kind.isStyle) {
        writeStyleElement(node);
        return false;
    }
    out += '<';
    out += name(node);
    writeAttributes(node, kind);
    out += '>';
    return !kind.isVoid;
}

void HtmlSanitizer::State::leave(xmlNode* node) {
    if (node->type == XML_ELEMENT_NODE && kindOf(node).writesClosingTag()) {
        out += "</";
        out += name(node);
        out += '>';
    }
}

// Walks the body's subtree without recursion (depth is not bounded by the parser), from `cursor`.
bool HtmlSanitizer::State::write(const QDeadlineTimer& deadline) {
    int sinceCheck = 0;
    while (cursor) {
        if (++sinceCheck == kNodesPerClockCheck) {
            sinceCheck = 0;
            if (deadline.hasExpired())
                return false;
        }
        if (enter(cursor)) {
            if (cursor->children) {
                cursor = cursor->children;
                continue;
            }
            leave(cursor);
        }
        while (cursor != body && !cursor->next) {
            cursor = cursor->parent;
            if (cursor != body)
                leave(cursor);
        }
        cursor = cursor == body ? nullptr : cursor->next;
    }
    phase = Phase::Done;
    return true;
}

QString HtmlSanitizer::State::backgroundColor() const {
    if (!body)
        return {};
    if (const auto style = attributeOf(body, "style")) {
        const QString colour = backgroundColorOfDeclarations(sanitizeDeclarations(*style));
        if (!colour.isEmpty())
            return colour;
    }
    if (!sheetColor.isEmpty())
        return sheetColor;
    if (const auto bgcolor = attributeOf(body, "bgcolor"); bgcolor && !bgcolor->contains(u';'))
        return backgroundColorOfDeclarations(
            sanitizeDeclarations(QString(u"background-color: "_s + *bgcolor)));
    return {};
}

HtmlSanitizer::HtmlSanitizer(const QString& html, SanitizerOptions options)
    : state_(std::make_unique<State>()) {
    state_->html = html;
    state_->options = options;
}

HtmlSanitizer::~HtmlSanitizer() = default;

bool HtmlSanitizer::advance(const QDeadlineTimer& deadline) {
    if (state_->phase == State::Phase::Parse) {
        state_->parse();
        if (deadline.hasExpired())
            return state_->phase == State::Phase::Done;
    }
    if (state_->phase == State::Phase::Write)
        state_->write(deadline);
    return state_->phase == State::Phase::Done;
}

const std::optional<fnd::Error>& HtmlSanitizer::error() const {
    return state_->error;
}

SanitizedBody HtmlSanitizer::result() const {
    return {QString::fromUtf8(state_->out), state_->backgroundColor(), state_->remoteReferences};
}

std::optional<SanitizedBody> HtmlSanitizer::sanitize(const QString& html, SanitizerOptions options,
                                                     fnd::Error* error) {
    HtmlSanitizer sanitizer(html, options);
    sanitizer.advance(QDeadlineTimer(QDeadlineTimer::Forever));
    if (sanitizer.error()) {
        if (error)
            *error = *sanitizer.error();
        return std::nullopt;
    }
    return sanitizer.result();
}

QByteArray HtmlSanitizer::withAttributesCapped(const QByteArray& html, int limit) {
    const char* text = html.constData();
    const qsizetype n = html.size();
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
    QByteArray out;
    qsizetype copiedUpTo = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (text[i] != '<' || i + 1 >= n || !std::isalpha(static_cast<unsigned char>(text[i + 1])))
            continue;
        qsizetype j = i + 1;
        while (j < n && !isBlank(text[j]) && text[j] != '/' && text[j] != '>')
            ++j;
        int count = 0;
        qsizetype cut = -1;
        while (j < n) {
            while (j < n && (isBlank(text[j]) || text[j] == '/'))
                ++j;
            if (j >= n || text[j] == '>')
                break;
            const qsizetype attributeStart = j;
            ++j; // a name may start with '='
            while (j < n && !isBlank(text[j]) && text[j] != '/' && text[j] != '>' && text[j] != '=')
                ++j;
            qsizetype k = j;
            while (k < n && isBlank(text[k]))
                ++k;
            if (k < n && text[k] == '=') {
                j = k + 1;
                while (j < n && isBlank(text[j]))
                    ++j;
                if (j < n && (text[j] == '"' || text[j] == '\'')) {
                    const char* close =
                        static_cast<const char*>(std::memchr(text + j + 1, text[j], size_t(n - j - 1)));
                    j = close ? close - text + 1 : n;
                } else {
                    while (j < n && !isBlank(text[j]) && text[j] != '>')
                        ++j;
                }
            }
            if (++count == limit + 1)
                cut = attributeStart;
        }
        if (cut >= 0) {
            out.append(text + copiedUpTo, cut - copiedUpTo);
            copiedUpTo = j;
        }
        i = j - 1;
    }
    if (copiedUpTo == 0)
        return html;
    out.append(text + copiedUpTo, n - copiedUpTo);
    return out;
}

QString HtmlSanitizer::plainTextFallback(const QString& html) {
    return textFallback(html).html;
}

TextFallback HtmlSanitizer::textFallback(const QString& html, const QDeadlineTimer& deadline,
                                         qsizetype maxLength) {
    TextFallback result;
    QString& out = result.html;
    out.reserve(std::min(html.size(), maxLength));
    const QChar* const text = html.constData();
    const qsizetype n = html.size();
    // Once the text has kFallbackBreaksPerBlock line breaks, it goes in blocks ("<div>"s) of at most
    // that many each: Chromium lays out a block in a time that grows with the square of its forced
    // breaks. The block markup's room is kept within maxLength.
    bool inBlocks = false;
    qsizetype limit = maxLength;
    int breaksInBlock = 0;
    // Whether the last piece written was a line break (a run of block ends gives one).
    bool afterBreak = false;
    // Appends a piece that fits whole; false (the text cut) for one that does not.
    const auto append = [&](QStringView piece) {
        if (out.size() + piece.size() > limit) {
            result.cut = true;
            return false;
        }
        out += piece;
        afterBreak = false;
        return true;
    };
    const auto lineBreak = [&] {
        if (!append(u"<br>"))
            return false;
        afterBreak = true;
        if (++breaksInBlock < kFallbackBreaksPerBlock)
            return true;
        // The next line starts a block; a break at the end of a block adds no line of its own.
        const qsizetype markup = (inBlocks ? 0 : 5) + 11 + 6;
        if (out.size() + markup > maxLength) {
            result.cut = true;
            return false;
        }
        if (!inBlocks)
            out.prepend(u"<div>");
        inBlocks = true;
        out += u"</div><div>";
        limit = maxLength - 6;
        breaksInBlock = 0;
        return true;
    };
    int sinceClockCheck = 0;
    for (qsizetype i = 0; i < n;) {
        if (++sinceClockCheck == kPiecesPerClockCheck) {
            sinceClockCheck = 0;
            if (deadline.hasExpired()) {
                result.cut = true;
                break;
            }
        }
        const QChar c = text[i];
        if (c == u'<' && i + 1 < n &&
            (text[i + 1].isLetter() || text[i + 1] == u'/' || text[i + 1] == u'!' || text[i + 1] == u'?')) {
            qsizetype end = html.indexOf(u'>', i + 1);
            if (end < 0)
                end = n - 1;
            qsizetype nameEnd = i + 1;
            while (nameEnd < end && !text[nameEnd].isSpace() && text[nameEnd] != u'>' &&
                   (nameEnd == i + 1 || text[nameEnd] != u'/'))
                ++nameEnd;
            const FallbackTag tag = fallbackTag(QStringView(text + i + 1, nameEnd - i - 1));
            i = end + 1;
            if (tag.kind == FallbackTag::Hidden) {
                // Its content goes too, up to its end tag (to the end of the body without one).
                const qsizetype close = html.indexOf(u"</"_s + tag.name, i, Qt::CaseInsensitive);
                const qsizetype closeEnd = close < 0 ? -1 : html.indexOf(u'>', close);
                i = closeEnd < 0 ? n : closeEnd + 1;
            } else if (tag.kind == FallbackTag::Breaking && !afterBreak) {
                // One break for a run of block ends ("</div></div>").
                if (!lineBreak())
                    break;
            }
            continue;
        }
        if (c == u'&') {
            const qsizetype end = characterReferenceEnd(text, i, n);
            if (end > 0) {
                if (!append(QStringView(text + i, end - i)))
                    break;
                i = end;
                continue;
            }
            if (!append(u"&amp;"))
                break;
        } else if (c == u'<') {
            if (!append(u"&lt;"))
                break;
        } else if (c == u'>') {
            if (!append(u"&gt;"))
                break;
        } else if (c == u'\n') {
            if (!lineBreak())
                break;
        } else if (c != u'\r') {
            // A run of plain characters at once, cut where the length bound falls (looked at no
            // further than that).
            const qsizetype room = limit - out.size();
            const qsizetype stop = std::min(n, i + room + 1);
            qsizetype end = i + 1;
            while (end < stop && !isFallbackSpecial(text[end]))
                ++end;
            if (end - i > room) {
                qsizetype kept = room;
                if (kept > 0 && text[i + kept - 1].isHighSurrogate() && text[i + kept].isLowSurrogate())
                    --kept;
                out += QStringView(text + i, kept);
                afterBreak = afterBreak && kept == 0;
                result.cut = true;
                break;
            }
            out += QStringView(text + i, end - i);
            afterBreak = false;
            i = end;
            continue;
        }
        ++i;
    }
    if (inBlocks)
        out += u"</div>";
    return result;
}

} // namespace messagebody
