// The message body cleaner as it was before it cleaned in one pass over the parser's events: libxml2's
// HTML parser builds the whole tree, which is then walked, with the same rules and writing
// (messagebody/HtmlCleaning.h). Kept for the tests only, which compare the two cleaners' output
// over generated bodies (HtmlSanitizerTest.cpp).
#include "reference/TreeHtmlSanitizer.h"

#include "messagebody/HtmlCleaning.h"

#include <libxml/HTMLparser.h>
#include <libxml/SAX2.h>
#include <libxml/tree.h>
#include <unordered_map>

using namespace Qt::StringLiterals;
using namespace messagebody;
using namespace messagebody::cleaning;

namespace treecleaner {

namespace {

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

bool writesClosingTag(const ElementKind& kind) {
    return kind.action == Action::Keep && !kind.isVoid && !kind.isStyle;
}

QString attributeValue(const xmlAttr* attribute) {
    xmlChar* value = xmlNodeListGetString(attribute->doc, attribute->children, 1);
    QString text = QString::fromUtf8(value ? reinterpret_cast<const char*>(value) : "");
    xmlFree(value);
    return text;
}

// Appends an attribute's value, escaped, as attributeValue reads it (a value of one text, the
// parser's usual, without a copy).
void appendEscapedAttributeValue(QByteArray& out, const xmlAttr* attribute) {
    const xmlNode* text = attribute->children;
    const bool single = text && !text->next && text->type == XML_TEXT_NODE && text->content;
    xmlChar* joined = single ? nullptr : xmlNodeListGetString(attribute->doc, attribute->children, 1);
    appendEscapedValue(out, single ? reinterpret_cast<const char*>(text->content)
                                   : (joined ? reinterpret_cast<const char*>(joined) : ""));
    xmlFree(joined);
}

std::optional<QString> attributeOf(const xmlNode* node, const char* attributeName) {
    for (const xmlAttr* a = node->properties; a; a = a->next) {
        if (qstricmp(reinterpret_cast<const char*>(a->name), attributeName) == 0)
            return attributeValue(a);
    }
    return std::nullopt;
}

} // namespace

struct TreeHtmlSanitizer::State {
    enum class Phase { Parse, Write, Done };

    explicit State(SanitizerOptions options)
        : writer(options) {}

    QString html;
    Phase phase = Phase::Parse;
    std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> document{nullptr, xmlFreeDoc};
    xmlNode* body = nullptr;
    xmlNode* cursor = nullptr;
    BodyWriter writer;
    QByteArray& out = writer.out;
    QString sheetColor;
    std::optional<fnd::Error> error;
    // By the name's pointer (the parser keeps one copy of each name in its dictionary).
    std::unordered_map<const xmlChar*, ElementKind> kinds;

    const ElementKind& kindOf(const xmlNode* node) {
        auto found = kinds.find(node->name);
        if (found == kinds.end())
            found = kinds.emplace(node->name, elementKind(name(node))).first;
        return found->second;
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

void TreeHtmlSanitizer::State::parse() {
    const QByteArray utf8 = html.toUtf8();
    html.clear();
    if (utf8.size() > HtmlSanitizer::kMaxInputBytes) {
        fail(MessageBodyErrorTooLarge,
             u"The message body has %1 bytes, more than the %2 that are shown"_s.arg(utf8.size())
                 .arg(HtmlSanitizer::kMaxInputBytes));
        return;
    }
    phase = Phase::Write;
    if (utf8.trimmed().isEmpty())
        return;
    const QByteArray capped = HtmlSanitizer::withAttributesCapped(utf8, HtmlSanitizer::kMaxAttributesPerTag);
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
    // stops: what it read is only part of the body.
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

// Style sheets of the head go before the body's content.
void TreeHtmlSanitizer::State::writeHeadStyles(xmlNode* root) {
    for (xmlNode* child = root ? root->children : nullptr; child; child = child->next) {
        if (!isElement(child, "head"))
            continue;
        for (xmlNode* style = child->children; style; style = style->next) {
            if (isElement(style, "style"))
                writeStyleElement(style);
        }
    }
}

void TreeHtmlSanitizer::State::writeStyleElement(xmlNode* style) {
    xmlChar* text = xmlNodeGetContent(style);
    BodyWriter::writeStyleSheet(QByteArray(reinterpret_cast<const char*>(text)), out, sheetColor,
                                writer.remoteReferences);
    xmlFree(text);
}

void TreeHtmlSanitizer::State::writeAttributes(xmlNode* node, const ElementKind& kind) {
    int written = 0;
    for (const xmlAttr* a = node->properties; a && written < HtmlSanitizer::kMaxAttributesPerTag;
         a = a->next) {
        const char* rawName = reinterpret_cast<const char*>(a->name);
        const auto value = [a] { return attributeValue(a); };
        const auto writeRaw = [this, a] { appendEscapedAttributeValue(out, a); };
        if (writer.writeAttribute(QByteArray::fromRawData(rawName, qstrlen(rawName)), kind, value, writeRaw,
                                  value().toUtf8().size()))
            ++written;
    }
}

// Writes the start of a node; true when its children are to be written too.
bool TreeHtmlSanitizer::State::enter(xmlNode* node) {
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

void TreeHtmlSanitizer::State::leave(xmlNode* node) {
    if (node->type == XML_ELEMENT_NODE && writesClosingTag(kindOf(node))) {
        out += "</";
        out += name(node);
        out += '>';
    }
}

// Walks the body's subtree without recursion (depth is not bounded by the parser), from `cursor`.
bool TreeHtmlSanitizer::State::write(const QDeadlineTimer& deadline) {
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

QString TreeHtmlSanitizer::State::backgroundColor() const {
    if (!body)
        return {};
    return BodyWriter::backgroundColor(attributeOf(body, "style"), sheetColor, attributeOf(body, "bgcolor"));
}

TreeHtmlSanitizer::TreeHtmlSanitizer(const QString& html, SanitizerOptions options)
    : state_(std::make_unique<State>(options)) {
    state_->html = html;
}

TreeHtmlSanitizer::~TreeHtmlSanitizer() = default;

bool TreeHtmlSanitizer::advance(const QDeadlineTimer& deadline) {
    if (state_->phase == State::Phase::Parse) {
        state_->parse();
        if (deadline.hasExpired())
            return state_->phase == State::Phase::Done;
    }
    if (state_->phase == State::Phase::Write)
        state_->write(deadline);
    return state_->phase == State::Phase::Done;
}

const std::optional<fnd::Error>& TreeHtmlSanitizer::error() const {
    return state_->error;
}

SanitizedBody TreeHtmlSanitizer::result() const {
    return {QString::fromUtf8(state_->out), state_->backgroundColor(), state_->writer.remoteReferences};
}

std::optional<SanitizedBody> TreeHtmlSanitizer::sanitize(const QString& html, SanitizerOptions options,
                                                         fnd::Error* error) {
    TreeHtmlSanitizer sanitizer(html, options);
    sanitizer.advance(QDeadlineTimer(QDeadlineTimer::Forever));
    if (sanitizer.error()) {
        if (error)
            *error = *sanitizer.error();
        return std::nullopt;
    }
    return sanitizer.result();
}

} // namespace treecleaner
