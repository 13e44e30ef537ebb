/*
 * Reads, queries, builds and writes XML with libxml2. Parsing is a chain of checks that stops at
 * the first failure: total size, then encoding and attribute limits on the raw bytes, then the
 * libxml2 parse with its DTD hooks replaced, then nesting depth. The resulting tree sits behind a
 * shared pointer whose deleter also frees the builder state, and a Node pairs that document with a
 * libxml2 node pointer. Building calls do not return errors: text that XML cannot carry is
 * skipped, and the first such refusal stays with the document until buildError() is asked, so
 * check it once building is done.
 */
#include "platform/xml/XmlDocument.h"

#include <libxml/encoding.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#include <mutex>

namespace xml {

// What the builder remembers beside a document (kept in the document's _private slot).
struct Document::State {
    // Set by the first refused value only; later refusals leave it as it is, so it names the
    // earliest cause.
    std::optional<fnd::Error> buildError;
};

namespace {

// Both parse() and create() call this before any other libxml2 call. call_once makes a second
// thread wait until the first has finished the setup, not merely started it.
void initialise() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

fnd::Error makeError(XmlErrorCode code, const QString& description) {
    return fnd::Error::withDescription(QString::fromUtf16(kXmlErrorDomain), code, description);
}

// The pointer borrows the array's buffer, so the array has to be a named local that outlives the
// libxml2 call. The data ends in a zero byte, as libxml2 strings must.
const xmlChar* utf8(const QByteArray& bytes) {
    return reinterpret_cast<const xmlChar*>(bytes.constData());
}

// Null is an ordinary answer from libxml2, for example the prefix of a default namespace, and
// becomes a null QString, which compares as empty.
QString fromXml(const xmlChar* text) {
    return text ? QString::fromUtf8(reinterpret_cast<const char*>(text)) : QString();
}

// Takes a libxml2-allocated string and frees it.
QString takeXml(xmlChar* text) {
    // The copy has to be made before the buffer is freed.
    QString result = fromXml(text);
    xmlFree(text);
    return result;
}

// Takes ownership of a document that must not be null. Clearing _private first means the deleter
// finds there either null, which delete ignores, or a State made by stateOf(). The State goes
// first because the only pointer to it lies inside the document.
std::shared_ptr<_xmlDoc> adopt(xmlDocPtr doc) {
    doc->_private = nullptr;
    return std::shared_ptr<_xmlDoc>(doc, [](xmlDocPtr d) {
        delete static_cast<Document::State*>(d->_private);
        xmlFreeDoc(d);
    });
}

// A parser context does not free the tree it built, so parse() holds the two in separate owners.
struct ParserContextDeleter {
    void operator()(xmlParserCtxtPtr context) const { xmlFreeParserCtxt(context); }
};
struct XPathContextDeleter {
    void operator()(xmlXPathContextPtr context) const { xmlXPathFreeContext(context); }
};
struct XPathObjectDeleter {
    void operator()(xmlXPathObjectPtr object) const { xmlXPathFreeObject(object); }
};
// Covers a parsed document until adopt() takes it over. No State can be attached that early, so
// freeing the tree alone is enough for the early error returns.
struct DocDeleter {
    void operator()(xmlDocPtr doc) const { xmlFreeDoc(doc); }
};

// SAX hooks that refuse any document type declaration: nothing of it is read further.
// (The parse of one thread runs to its end before another starts on that thread.)
thread_local bool dtdSeen = false;

// The cast holds because libxml2 passes the parser context itself as user data by default. The
// flag is needed beside the stop: a stopped parse looks like any other failed one, and only
// dtdSeen lets parse() report the DTD as the cause.
void refuseInternalSubset(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    dtdSeen = true;
    xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
}

void refuseEntityDeclaration(void* ctx, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
    dtdSeen = true;
    xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
}

// Finds no entity for any name. Predefined ones such as amp still work, since libxml2 resolves
// those before it asks this hook; a reference to another name becomes a parse error.
xmlEntityPtr noEntity(void*, const xmlChar*) {
    return nullptr;
}

// The number of nested element levels under and including `root` (the root alone is 1), counted
// without recursion (the input is untrusted); stops counting once past `limit`.
int levelsOf(xmlNodePtr root, int limit) {
    // For a root holding b, which holds c, depth goes 1, 2, 3 and the result is 3. With a limit of
    // 2 the walk ends on reaching c and still returns 3, so the caller's "greater than the limit"
    // test holds without visiting the rest.
    int depth = 1;
    int deepest = 1;
    xmlNodePtr current = root;
    for (;;) {
        if (current->type == XML_ELEMENT_NODE) {
            deepest = std::max(deepest, depth);
            if (deepest > limit)
                return deepest;
            // Stepping down raises depth even when the first child is text, but deepest grows only
            // on elements: a root holding nothing but text is visited at depth 2 and still counts
            // as 1.
            if (current->children) {
                current = current->children;
                ++depth;
                continue;
            }
        }
        // Climbs until some ancestor has a next sibling. The test against root comes first so that
        // the walk never leaves the subtree, for example into a comment that follows the root
        // element.
        while (current != root && !current->next) {
            current = current->parent;
            --depth;
        }
        if (current == root)
            return deepest;
        current = current->next;
    }
}

// ---- Bounding attributes before libxml2 reads them ----

// The input as a run of code units of one width (1 for UTF-8 and ASCII-based encodings, 2 for
// UTF-16, 4 for UCS-4), from its first character (after any byte order mark).
struct CodeUnits {
    // Borrowed from the caller's bytes, so this view must not outlive them.
    const unsigned char* data = nullptr;
    qsizetype count = 0;
    int width = 1;
    bool bigEndian = false;

    // Does not check i: callers keep it below count. Putting the value together byte by byte makes
    // it independent of the machine's byte order and of alignment: the bytes 00 3C read big-endian
    // and 3C 00 read little-endian both give 0x3C, "<".
    char32_t at(qsizetype i) const {
        const unsigned char* p = data + i * width;
        if (width == 1)
            return p[0];
        if (width == 2)
            return bigEndian ? char32_t(p[0]) << 8 | p[1] : char32_t(p[1]) << 8 | p[0];
        return bigEndian ? char32_t(p[0]) << 24 | char32_t(p[1]) << 16 | char32_t(p[2]) << 8 | p[3]
                         : char32_t(p[3]) << 24 | char32_t(p[2]) << 16 | char32_t(p[1]) << 8 | p[0];
    }
    // Whether the ASCII text `text` stands at unit i.
    bool matchesAt(qsizetype i, const char* text) const {
        // Checks the end of the input itself, so callers may ask at any unit, even the last; a
        // text cut off by the end does not match.
        for (; *text; ++text, ++i) {
            if (i >= count || at(i) != char32_t(static_cast<unsigned char>(*text)))
                return false;
        }
        return true;
    }
};

// The code units of the input, told from its first bytes the way libxml2 tells them; nothing for an
// encoding whose units are not ASCII-based (EBCDIC, unusual UCS-4 byte orders).
std::optional<CodeUnits> codeUnitsOf(QByteArrayView bytes, QString* detected) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    CodeUnits units;
    qsizetype skip = 0;
    // The detection reads four bytes, so a shorter input is not shown to it and is taken as single
    // bytes with nothing skipped.
    switch (bytes.size() >= 4 ? xmlDetectCharEncoding(data, 4) : XML_CHAR_ENCODING_NONE) {
    case XML_CHAR_ENCODING_UTF8:
        // libxml2 answers UTF-8 for a text that opens with "<?xm" as well as for one with a byte
        // order mark, so the mark is looked for before three bytes are skipped.
        skip = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
        break;
    case XML_CHAR_ENCODING_UTF16LE:
    case XML_CHAR_ENCODING_UTF16BE:
        units.width = 2;
        // The first byte settles both order and mark. FF FE is little-endian with two bytes to
        // skip; 00 3C 00 3F is big-endian with no mark, so nothing is skipped.
        units.bigEndian = data[0] == 0xFE || data[0] == 0x00;
        skip = (data[0] == 0xFF || data[0] == 0xFE) ? 2 : 0;
        break;
    case XML_CHAR_ENCODING_UCS4LE:
    case XML_CHAR_ENCODING_UCS4BE:
        // Told by the first "<" only (libxml2 takes a UCS-4 byte order mark for UTF-16's).
        units.width = 4;
        // 00 00 00 3C is "<" in big-endian order, 3C 00 00 00 in little-endian.
        units.bigEndian = data[0] == 0x00;
        break;
    case XML_CHAR_ENCODING_EBCDIC:
        *detected = QStringLiteral("EBCDIC");
        return std::nullopt;
    case XML_CHAR_ENCODING_UCS4_2143:
    case XML_CHAR_ENCODING_UCS4_3412:
        *detected = QStringLiteral("UCS-4 (unusual byte order)");
        return std::nullopt;
    default:
        break;
    }
    units.data = data + skip;
    // Whole units only; bytes left over at the end are not scanned. Nine bytes of UTF-16 with a
    // mark give (9 - 2) / 2 = 3 units.
    units.count = (bytes.size() - skip) / units.width;
    return units;
}

// The encoding the XML declaration names, when there is a declaration that names one.
QString declaredEncoding(const CodeUnits& units) {
    // A declaration counts only at the very start, which is why codeUnitsOf() steps over the byte
    // order mark first.
    if (!units.matchesAt(0, "<?xml"))
        return {};
    const auto isSpace = [](char32_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    // Starts behind "<?xml". Stopping at "?>" keeps the word "encoding" in later content from
    // being taken for the declaration's, and the 512-unit bound keeps an unclosed declaration from
    // being searched to the end of the input.
    for (qsizetype i = 5; i < units.count && i < 512; ++i) {
        if (units.matchesAt(i, "?>"))
            return {};
        if (!units.matchesAt(i, "encoding"))
            continue;
        qsizetype j = i + 8;
        while (j < units.count && isSpace(units.at(j)))
            ++j;
        if (j >= units.count || units.at(j) != '=')
            return {};
        ++j;
        while (j < units.count && isSpace(units.at(j)))
            ++j;
        if (j >= units.count || (units.at(j) != '"' && units.at(j) != '\''))
            return {};
        // Steps past the opening quote; the name then runs to the same kind of quote. It is also
        // cut at 64 characters or at the first one above 0x7E, so what comes back may be only the
        // start of the declared name.
        const char32_t quote = units.at(j++);
        QString name;
        for (; j < units.count && units.at(j) != quote && name.size() < 64; ++j) {
            const char32_t c = units.at(j);
            if (c > 0x7E)
                break;
            name += QChar(static_cast<char16_t>(c));
        }
        return name;
    }
    return {};
}

// Whether an input of that unit width may name that encoding: ones whose characters below 0x80
// are ASCII and never stand inside another character (UTF-8, ASCII, the ISO 8859 and Windows code
// pages, KOI8) for single bytes, the UTF-16 names for two-byte units, the UCS-4 names for four.
bool encodingIsFollowed(const QString& declared, int width) {
    // With no name declared, the unit width found from the bytes stands alone. A name such as
    // ISO-2022-JP is refused for single bytes: its two-byte characters are made of ASCII values,
    // "<" among them, which the attribute scan would take for markup.
    if (declared.isEmpty())
        return true;
    const QString name = declared.toUpper();
    const auto startsWithAny = [&name](std::initializer_list<const char*> prefixes) {
        for (const char* prefix : prefixes) {
            if (name.startsWith(QLatin1String(prefix)))
                return true;
        }
        return false;
    };
    const bool utf16 = startsWithAny({"UTF-16", "UTF16", "UCS-2", "UCS2", "ISO-10646-UCS-2"});
    if (width == 2)
        return utf16;
    if (width == 4)
        return startsWithAny({"UCS-4", "UCS4", "ISO-10646-UCS-4", "UTF-32", "UTF32"});
    // libxml2 reads single bytes on when a document of them is labelled UTF-16 (and reports it).
    return utf16 || name == u"UTF-8" || name == u"UTF8" || name == u"US-ASCII" || name == u"ASCII" ||
           startsWithAny({"ISO-8859-", "ISO8859-", "ISO_8859-", "LATIN", "WINDOWS-125", "CP125", "KOI8-"});
}

// Counts the attributes of every start tag in one linear pass, before libxml2 reads the input.
// Attribute values cannot hold "<", so every "<" outside a comment, CDATA section or processing
// instruction starts the count afresh: a scan misled by malformed text cannot carry its mistake
// into the next tag. An attribute is counted at its "=" outside a quoted value.
std::optional<fnd::Error> checkAttributes(QByteArrayView bytes, const ParseLimits& limits) {
    const auto refuseEncoding = [](const QString& encoding) {
        return makeError(
            XmlErrorUnsupportedEncoding,
            QStringLiteral("The XML text is in the encoding \"%1\", which is not read").arg(encoding));
    };
    QString detected;
    const auto found = codeUnitsOf(bytes, &detected);
    if (!found)
        return refuseEncoding(detected);
    if (const QString declared = declaredEncoding(*found); !encodingIsFollowed(declared, found->width))
        return refuseEncoding(declared);
    const CodeUnits& units = *found;
    // Name runs from "<" to the first white space, Tag is the space between and around attribute
    // values, Value is inside quotes. Text covers everything else that needs no counting, end tags
    // included.
    enum class State { Text, Name, Tag, Value, Comment, CData, Instruction };
    State state = State::Text;
    char32_t quote = 0;
    int attributes = 0;
    qsizetype attributesStart = 0;
    int line = 1;
    // The limit is given in bytes but the scan counts units: 1000 bytes of UTF-16 are 500 units.
    const qsizetype maxUnits = limits.maxAttributeBytesPerElement / units.width;
    for (qsizetype i = 0; i < units.count; ++i) {
        const char32_t c = units.at(i);
        // Counted before any branch so that newlines in comments, CDATA and values are included.
        // The jumps of i further down pass only over fixed markup without newlines, so no line is
        // lost.
        if (c == '\n')
            ++line;
        // These three states take in every character up to their own terminator and skip the rest
        // of the loop body. They must come before the test for "<", which is plain content inside
        // them.
        switch (state) {
        case State::Comment:
            if (c == '-' && units.matchesAt(i, "-->")) {
                state = State::Text;
                // Moves to the ">"; the loop's own step then goes past it.
                i += 2;
            }
            continue;
        case State::CData:
            if (c == ']' && units.matchesAt(i, "]]>")) {
                state = State::Text;
                i += 2;
            }
            continue;
        case State::Instruction:
            if (c == '?' && units.matchesAt(i, "?>")) {
                state = State::Text;
                ++i;
            }
            continue;
        default:
            break;
        }
        // Holds in Value too, so a quote that is never closed ends at the next "<" and does not
        // hide the tags behind it.
        if (c == '<') {
            if (units.matchesAt(i, "<!--")) {
                state = State::Comment;
                // Jumps over the whole opening so that its dashes cannot also serve as the end: in
                // "<!-->" the scan goes on at ">", finds no "-->" there and stays in the comment.
                i += 3;
            } else if (units.matchesAt(i, "<![CDATA[")) {
                state = State::CData;
                i += 8;
            } else if (units.matchesAt(i, "<?")) {
                state = State::Instruction;
                ++i;
            } else if (i + 1 < units.count && units.at(i + 1) != '/' && units.at(i + 1) != '!') {
                state = State::Name;
                attributes = 0;
            } else {
                // End tags, other "<!" markup such as a document type, and a "<" that ends the
                // input carry no attributes to count.
                state = State::Text;
            }
            continue;
        }
        switch (state) {
        case State::Name:
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                state = State::Tag;
                // The size is measured from the white space after the tag name, so the name itself
                // does not count.
                attributesStart = i;
            } else if (c == '>') {
                state = State::Text;
            }
            break;
        case State::Tag:
            if (c == '>') {
                state = State::Text;
            } else if (c == '"' || c == '\'') {
                // Inside quotes "=" and ">" mean nothing. In a tag with b="x>y=z" one attribute is
                // counted and the tag ends only at the ">" after the closing quote.
                state = State::Value;
                quote = c;
            } else if (c == '=' && ++attributes > limits.maxAttributesPerElement) {
                return makeError(XmlErrorTooManyAttributes,
                                 QStringLiteral("An XML element has more than %1 attributes (line %2)")
                                     .arg(limits.maxAttributesPerElement)
                                     .arg(line));
            }
            break;
        case State::Value:
            if (c == quote)
                state = State::Tag;
            break;
        default:
            break;
        }
        // Comes after the state change, so the closing ">" is not measured. With maxUnits at 4, a
        // tag "a" followed by " bcd" passes, since "d" is at distance 3; one followed by " bcde"
        // is refused at "e", at distance 4.
        if ((state == State::Tag || state == State::Value) && i - attributesStart >= maxUnits) {
            return makeError(
                XmlErrorAttributesTooLarge,
                QStringLiteral("The attributes of an XML element take more than %1 bytes (line %2)")
                    .arg(limits.maxAttributeBytesPerElement)
                    .arg(line));
        }
    }
    // Ending inside a tag, value or comment is no error here; the parser that runs next judges
    // whether the text is well-formed.
    return std::nullopt;
}

// An empty name or namespace matches anything. An empty namespace therefore accepts elements of
// every namespace, unlike in Node::attribute(), where it means no namespace.
bool matches(xmlNodePtr node, const QString& localName, const QString& namespaceUri) {
    if (node->type != XML_ELEMENT_NODE)
        return false;
    if (!localName.isEmpty() && fromXml(node->name) != localName)
        return false;
    if (!namespaceUri.isEmpty() && (!node->ns || fromXml(node->ns->href) != namespaceUri))
        return false;
    return true;
}

} // namespace

bool isValidXmlText(const QString& text) {
    // The first pass checks whole code points: tab, line feed and carriage return are the only
    // characters below 0x20 that pass, so U+0001 is refused. Empty text passes.
    const QList<uint> codePoints = text.toUcs4();
    for (const uint c : codePoints) {
        const bool ok = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
                        (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
        if (!ok)
            return false;
    }
    // Unpaired surrogates come out of toUcs4 as U+FFFD only when replaced; check them directly.
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Walks UTF-16 units: D83D followed by DE00 is one pair and is stepped over together,
        // while either of them alone is refused.
        const QChar ch = text.at(i);
        if (ch.isHighSurrogate()) {
            if (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate())
                return false;
            ++i;
        } else if (ch.isLowSurrogate()) {
            return false;
        }
    }
    return true;
}

// Node ---------------------------------------------------------------------------------------------

Node::Kind Node::kind() const {
    if (!node_)
        return Kind::None;
    switch (node_->type) {
    case XML_ELEMENT_NODE:
        return Kind::Element;
    case XML_ATTRIBUTE_NODE:
        return Kind::Attribute;
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
        return Kind::Text;
    default:
        return Kind::Other;
    }
}

// Text nodes have a name too: libxml2 calls them "text". Check kind() before relying on the name.
QString Node::localName() const {
    return node_ ? fromXml(node_->name) : QString();
}

QString Node::namespaceUri() const {
    return node_ && node_->ns && (node_->type == XML_ELEMENT_NODE || node_->type == XML_ATTRIBUTE_NODE)
               ? fromXml(node_->ns->href)
               : QString();
}

// Empty both for a node without a namespace and for one in a default namespace; namespaceUri()
// tells the two apart.
QString Node::prefix() const {
    return node_ && node_->ns && (node_->type == XML_ELEMENT_NODE || node_->type == XML_ATTRIBUTE_NODE)
               ? fromXml(node_->ns->prefix)
               : QString();
}

QString Node::stringValue() const {
    if (!node_)
        return {};
    // The XPath string value: for an element, the text of all its descendants joined in document
    // order. An element with the text "x" and then a child holding "y" gives "xy".
    return takeXml(xmlXPathCastNodeToString(node_));
}

// nullopt means the attribute is absent; one that is present but empty gives an empty string. With
// an empty namespaceUri only an attribute without a namespace is found.
std::optional<QString> Node::attribute(const QString& localName, const QString& namespaceUri) const {
    if (!node_ || node_->type != XML_ELEMENT_NODE)
        return std::nullopt;
    const QByteArray name = localName.toUtf8();
    xmlChar* value = nullptr;
    if (namespaceUri.isEmpty()) {
        value = xmlGetNoNsProp(node_, utf8(name));
    } else {
        const QByteArray ns = namespaceUri.toUtf8();
        value = xmlGetNsProp(node_, utf8(name), utf8(ns));
    }
    if (!value)
        return std::nullopt;
    return takeXml(value);
}

Node Node::parent() const {
    // The root element's parent is the document node, which is not handed out, so a loop that
    // climbs ends with an empty Node there.
    if (!node_ || !node_->parent || node_->parent->type == XML_DOCUMENT_NODE)
        return {};
    return Node(doc_, node_->parent);
}

// Looks at direct children only and keeps document order; text and comments between them are
// passed over by matches().
std::vector<Node> Node::childElements(const QString& localName, const QString& namespaceUri) const {
    std::vector<Node> result;
    if (!node_ || node_->type != XML_ELEMENT_NODE)
        return result;
    for (xmlNodePtr child = node_->children; child; child = child->next) {
        if (matches(child, localName, namespaceUri))
            result.push_back(Node(doc_, child));
    }
    return result;
}

// Returns an empty Node when nothing matches. Its accessors then give empty results, so lookups
// can be chained without a check at each step.
Node Node::firstChildElement(const QString& localName, const QString& namespaceUri) const {
    if (!node_ || node_->type != XML_ELEMENT_NODE)
        return {};
    for (xmlNodePtr child = node_->children; child; child = child->next) {
        if (matches(child, localName, namespaceUri))
            return Node(doc_, child);
    }
    return {};
}

namespace {
Document::State& stateOf(xmlDocPtr doc);

// The gate in front of each text the builder checks. On false the caller leaves the tree as it
// was, and `what` names the kind of value in the recorded message.
bool acceptValue(xmlDocPtr doc, const QString& text, const char* what) {
    if (isValidXmlText(text))
        return true;
    auto& state = stateOf(doc);
    if (!state.buildError) {
        state.buildError = makeError(
            XmlErrorInvalidCharacter,
            QStringLiteral("A %1 holds characters that XML cannot carry").arg(QString::fromLatin1(what)));
    }
    return false;
}
} // namespace

Node Node::appendElement(const QString& localName, const QString& namespaceUri, bool declareAsDefault) {
    if (!node_ || node_->type != XML_ELEMENT_NODE)
        return {};
    if (!acceptValue(doc_.get(), localName, "element name"))
        return {};
    const QByteArray name = localName.toUtf8();
    xmlNodePtr child = xmlNewDocNode(doc_.get(), nullptr, utf8(name), nullptr);
    if (!child)
        return {};
    // The child is linked in before its namespace is chosen, because the search below climbs from
    // the child through its ancestors and would find nothing on a detached node.
    xmlAddChild(node_, child);
    if (!namespaceUri.isEmpty()) {
        const QByteArray href = namespaceUri.toUtf8();
        // Reuses a declaration already in scope, with its prefix: under a parent that declares p
        // for the same URI the child is written as p:name. If none is found, or declareAsDefault
        // is set, the child gets a default declaration of its own.
        xmlNsPtr ns = declareAsDefault ? nullptr : xmlSearchNsByHref(doc_.get(), child, utf8(href));
        if (!ns)
            ns = xmlNewNs(child, utf8(href), nullptr);
        xmlSetNs(child, ns);
    }
    return Node(doc_, child);
}

// Returns this node even when the text was refused, so chained calls go on and the refusal shows
// only in buildError(). libxml2 merges the new text into a text node that already stands last and
// frees the new one, so the added node must not be kept.
Node& Node::appendText(const QString& text) {
    if (!node_ || node_->type != XML_ELEMENT_NODE || !acceptValue(doc_.get(), text, "text value"))
        return *this;
    const QByteArray bytes = text.toUtf8();
    // Raw text: the serializer escapes "<", "&" and the rest.
    xmlAddChild(node_, xmlNewDocTextLen(doc_.get(), utf8(bytes), static_cast<int>(bytes.size())));
    return *this;
}

// Replaces the value of an attribute that is already there. In a name such as p:id, libxml2 looks
// for the prefix p in scope, so declareNamespace() has to come first for the attribute to land in
// that namespace.
Node& Node::setAttribute(const QString& name, const QString& value) {
    if (!node_ || node_->type != XML_ELEMENT_NODE || !acceptValue(doc_.get(), name, "attribute name") ||
        !acceptValue(doc_.get(), value, "attribute value"))
        return *this;
    const QByteArray n = name.toUtf8();
    const QByteArray v = value.toUtf8();
    // xmlSetProp keeps the value as raw text (no entity references are read from it).
    xmlSetProp(node_, utf8(n), utf8(v));
    return *this;
}

// Only adds the declaration; the element itself stays in the namespace it had until useNamespace()
// is called. An empty prefix is passed as null, which libxml2 takes as the default namespace.
Node& Node::declareNamespace(const QString& prefix, const QString& namespaceUri) {
    if (!node_ || node_->type != XML_ELEMENT_NODE)
        return *this;
    const QByteArray href = namespaceUri.toUtf8();
    const QByteArray p = prefix.toUtf8();
    xmlNewNs(node_, utf8(href), prefix.isEmpty() ? nullptr : utf8(p));
    return *this;
}

// Needs the URI declared on this element or an ancestor beforehand; otherwise the element is left
// unchanged.
Node& Node::useNamespace(const QString& namespaceUri) {
    if (!node_ || node_->type != XML_ELEMENT_NODE)
        return *this;
    const QByteArray href = namespaceUri.toUtf8();
    if (xmlNsPtr ns = xmlSearchNsByHref(doc_.get(), node_, utf8(href)))
        xmlSetNs(node_, ns);
    return *this;
}

// Document -----------------------------------------------------------------------------------------

namespace {
// Made on first use and freed by the deleter from adopt(). As buildError() comes through here too,
// even asking for the error can allocate a State.
Document::State& stateOf(xmlDocPtr doc) {
    if (!doc->_private)
        doc->_private = new Document::State();
    return *static_cast<Document::State*>(doc->_private);
}
} // namespace

Document::Document(std::shared_ptr<_xmlDoc> doc)
    : doc_(std::move(doc)) {}

fnd::Result<Document> Document::parse(QByteArrayView bytes, const ParseLimits& limits) {
    initialise();
    // Tested before anything reads the content, so an oversized input costs no scan. A text of
    // exactly maxBytes is accepted.
    if (bytes.size() > limits.maxBytes) {
        return makeError(XmlErrorTooLarge,
                         QStringLiteral("The XML text is %1 bytes long, more than the limit of %2")
                             .arg(bytes.size())
                             .arg(limits.maxBytes));
    }
    if (bytes.isEmpty())
        return makeError(XmlErrorMalformed, QStringLiteral("The XML text is empty"));
    if (auto refused = checkAttributes(bytes, limits))
        return *std::move(refused);

    std::unique_ptr<xmlParserCtxt, ParserContextDeleter> context(xmlNewParserCtxt());
    if (!context)
        return makeError(XmlErrorMalformed, QStringLiteral("The XML parser could not be created"));
    // The flag belongs to the thread and keeps its value after a refused parse, so without this
    // reset the next document on the thread would be refused as well.
    dtdSeen = false;
    // The handler table belongs to this one context, so other users of libxml2 in the process keep
    // their own hooks.
    context->sax->internalSubset = refuseInternalSubset;
    context->sax->externalSubset = refuseInternalSubset;
    context->sax->entityDecl = refuseEntityDeclaration;
    context->sax->getEntity = noEntity;
    context->sax->getParameterEntity = noEntity;

    // No XML_PARSE_NOENT (no entity substitution), no DTD loading or validation, no network.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;
    // No encoding is passed, so libxml2 works it out from the bytes and the declaration, the same
    // two sources checkAttributes() has examined. XML_PARSE_NOCDATA turns CDATA sections into
    // plain text nodes.
    std::unique_ptr<xmlDoc, DocDeleter> doc(xmlCtxtReadMemory(
        context.get(), bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, options));
    // Must come before the tests for well-formedness: stopping the parser also leaves a failed
    // parse, which would otherwise be reported as malformed text.
    if (dtdSeen) {
        return makeError(
            XmlErrorDtdRefused,
            QStringLiteral("The XML text holds a document type declaration, which is not accepted"));
    }
    // An undeclared prefix, as in p:a without a declaration of p, clears nsWellFormed only:
    // libxml2 still returns a tree and calls it well-formed, so it needs a test of its own.
    if (doc && context->wellFormed && !context->nsWellFormed) {
        const xmlError* last = xmlCtxtGetLastError(context.get());
        return makeError(
            XmlErrorMalformed,
            QStringLiteral("The XML text has a namespace error (line %1): %2")
                .arg(last ? last->line : 0)
                .arg(last && last->message ? QString::fromUtf8(last->message).trimmed() : QString()));
    }
    if (!doc || !context->wellFormed) {
        const xmlError* last = xmlCtxtGetLastError(context.get());
        QString message = last && last->message ? QString::fromUtf8(last->message).trimmed()
                                                : QStringLiteral("not well-formed");
        const int line = last ? last->line : 0;
        return makeError(
            XmlErrorMalformed,
            QStringLiteral("The XML text is not well-formed (line %1): %2").arg(line).arg(message));
    }
    xmlNodePtr root = xmlDocGetRootElement(doc.get());
    if (!root)
        return makeError(XmlErrorMalformed, QStringLiteral("The XML text has no root element"));
    if (levelsOf(root, limits.maxDepth) > limits.maxDepth) {
        return makeError(
            XmlErrorTooDeep,
            QStringLiteral("The XML elements are nested deeper than %1 levels").arg(limits.maxDepth));
    }
    // release() gives up the plain owner at the moment adopt() takes over, so the tree is freed
    // once.
    return Document(adopt(doc.release()));
}

// The new document has no root element: root() gives an empty Node until createRootElement() has
// run.
Document Document::create() {
    initialise();
    return Document(adopt(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"))));
}

Node Document::root() const {
    xmlNodePtr root = xmlDocGetRootElement(doc_.get());
    return root ? Node(doc_, root) : Node();
}

Node Document::createRootElement(const QString& localName, const QString& namespaceUri,
                                 const QString& prefix) {
    // Checked before anything is changed, so a refused name leaves an existing root in place.
    if (!acceptValue(doc_.get(), localName, "element name"))
        return {};
    const QByteArray name = localName.toUtf8();
    xmlNodePtr element = xmlNewDocNode(doc_.get(), nullptr, utf8(name), nullptr);
    // The former root is unlinked from the document and handed back, so it has to be freed here
    // with its whole subtree. Nodes obtained from it earlier must not be used afterwards.
    if (xmlNodePtr old = xmlDocSetRootElement(doc_.get(), element))
        xmlFreeNode(old);
    if (!namespaceUri.isEmpty()) {
        const QByteArray href = namespaceUri.toUtf8();
        const QByteArray p = prefix.toUtf8();
        // Declares the namespace on the element directly, since a root has no ancestors whose
        // declaration could be reused.
        xmlSetNs(element, xmlNewNs(element, utf8(href), prefix.isEmpty() ? nullptr : utf8(p)));
    }
    return Node(doc_, element);
}

fnd::Result<std::vector<Node>> Document::evaluate(const QString& expression,
                                                  const NamespaceMap& namespaces) const {
    std::unique_ptr<xmlXPathContext, XPathContextDeleter> context(xmlXPathNewContext(doc_.get()));
    if (!context)
        return makeError(XmlErrorInvalidXPath, QStringLiteral("The XPath context could not be created"));
    // In XPath 1.0 a name without a prefix matches only elements in no namespace. To reach
    // elements under a default namespace, the caller maps a prefix of its own choice to that URI
    // and uses it in the expression.
    for (auto it = namespaces.cbegin(); it != namespaces.cend(); ++it) {
        const QByteArray prefix = it.key().toUtf8();
        const QByteArray href = it.value().toUtf8();
        if (xmlXPathRegisterNs(context.get(), utf8(prefix), utf8(href)) != 0)
            return makeError(XmlErrorInvalidXPath,
                             QStringLiteral("The prefix \"%1\" cannot be registered").arg(it.key()));
    }
    const QByteArray text = expression.toUtf8();
    // Evaluation errors go to the context's structured handler, not to stderr.
    context->error = [](void*, xmlErrorPtr) {};
    std::unique_ptr<xmlXPathObject, XPathObjectDeleter> object(
        xmlXPathEvalExpression(utf8(text), context.get()));
    if (!object)
        return makeError(XmlErrorInvalidXPath,
                         QStringLiteral("The XPath expression \"%1\" is invalid").arg(expression));
    std::vector<Node> nodes;
    // An expression that yields a number, string or boolean, such as count(//a), gives an empty
    // list and not an error, just like a path that matches nothing. The node set pointer itself
    // can be null when there are no matches.
    if (object->type == XPATH_NODESET && object->nodesetval) {
        for (int i = 0; i < object->nodesetval->nodeNr; ++i)
            nodes.push_back(Node(doc_, object->nodesetval->nodeTab[i]));
    }
    return nodes;
}

fnd::Result<std::optional<QString>> Document::stringValue(const QString& expression,
                                                          const NamespaceMap& namespaces) const {
    // Three outcomes: an error for an expression that cannot be evaluated, an empty optional when
    // no node was selected, and otherwise the text of the first node, which may itself be empty.
    auto nodes = evaluate(expression, namespaces);
    if (!nodes)
        return nodes.error();
    if (nodes->empty())
        return std::optional<QString>();
    return std::optional<QString>(nodes->front().stringValue());
}

QByteArray Document::serialize(bool withDeclaration) const {
    xmlBufferPtr buffer = xmlBufferCreate();
    if (!buffer)
        return {};
    QByteArray result;
    // Only the root element is written: the declaration is added below in the system's own form.
    if (xmlSaveCtxtPtr save = xmlSaveToBuffer(buffer, "UTF-8", XML_SAVE_AS_XML)) {
        if (xmlNodePtr root = xmlDocGetRootElement(doc_.get()))
            xmlSaveTree(save, root);
        // Closing flushes what the save context still holds, so the buffer is read only after it.
        // The bytes are copied into the result before the buffer is freed.
        xmlSaveClose(save);
        result = QByteArray(reinterpret_cast<const char*>(xmlBufferContent(buffer)), xmlBufferLength(buffer));
    }
    xmlBufferFree(buffer);
    // The declared encoding has to agree with the one given to xmlSaveToBuffer() above. For a
    // document without a root the declaration is all that is returned.
    if (withDeclaration)
        result.prepend(QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>"));
    return result;
}

// The reference points into the State stored with the document, so it must not be used once the
// document has been freed.
const std::optional<fnd::Error>& Document::buildError() const {
    return stateOf(doc_.get()).buildError;
}

} // namespace xml
