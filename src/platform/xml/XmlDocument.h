// A small DOM over libxml2: reading untrusted XML, XPath with a prefix map, and building documents
// as trees (every value is escaped by the serializer, so no value can change a document's shape).
//
// Reading is strict and offline: the network is off, a document type declaration (DTD) of any kind
// is refused before anything in it is read (so no entity, internal or external, is ever declared
// or expanded), input size and element depth are bounded, and so are the attributes of each element
// (their number and their bytes). Attributes are counted by a linear scan of the input before
// libxml2 reads it, since libxml2 checks an element's attributes for duplicates pairwise while it
// reads the start tag (100,000 attributes on one element take it many seconds). That scan follows
// the text in the code units the input starts with (UTF-8 and ASCII-based encodings, UTF-16,
// UCS-4), so input in an encoding whose bytes could hide the markup from it (EBCDIC, ISO-2022, the
// double-byte Asian encodings) is refused. Failures are errors of kXmlErrorDomain with a description
// naming the problem (the limit, for input over one; the line, for syntax errors).
//
//   auto doc = xml::Document::parse(bytes);
//   if (!doc) ... doc.error() ...
//   auto code = doc->stringValue(u"//m:ResponseCode", {{u"m"_s, messagesNs}});
//
//   xml::Document out = xml::Document::create();
//   xml::Node root = out.createRootElement(u"Envelope", soapNs, u"soap");
//   root.appendElement(u"Body", soapNs).appendText(userText);
//   QByteArray bytes = out.serialize();
//
// A Node is a light handle that keeps its document alive; handles are not thread-safe, and one
// document is used by one thread at a time.
#pragma once

#include "platform/foundation/Error.h"

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <memory>
#include <optional>
#include <vector>

struct _xmlDoc;
struct _xmlNode;

namespace xml {

inline constexpr auto kXmlErrorDomain = u"VesquorXmlErrorDomain";

enum XmlErrorCode : qint64 {
    XmlErrorTooLarge = 1,           // the input is longer than the limit
    XmlErrorMalformed = 2,          // not well-formed (or empty)
    XmlErrorDtdRefused = 3,         // a document type declaration was present
    XmlErrorTooDeep = 4,            // elements nested deeper than the limit
    XmlErrorInvalidXPath = 5,       // an XPath expression that does not compile or evaluate
    XmlErrorInvalidCharacter = 6,   // a value holding characters XML 1.0 cannot carry
    XmlErrorTooManyAttributes = 7,  // an element with more attributes than the limit
    XmlErrorAttributesTooLarge = 8, // an element whose attributes take more bytes than the limit
    XmlErrorUnsupportedEncoding = 9 // input in an encoding the reader does not follow
};

// The bounds of reading; the defaults are those of every reply reader (see docs/ARCHITECTURE.md).
struct ParseLimits {
    qsizetype maxBytes = 16 * 1024 * 1024;
    int maxDepth = 256;
    // Attributes of one element, namespace declarations included.
    int maxAttributesPerElement = 256;
    // Bytes of one element's start tag after its name (its attributes with their values).
    qsizetype maxAttributeBytesPerElement = 1024 * 1024;
};

// Prefix -> namespace URI, for XPath evaluation.
using NamespaceMap = QMap<QString, QString>;

class Document;

class Node {
public:
    enum class Kind { None, Element, Attribute, Text, Other };

    Node() = default;

    bool isNull() const { return node_ == nullptr; }
    explicit operator bool() const { return node_ != nullptr; }
    Kind kind() const;

    // Local name (without prefix), namespace URI and prefix; empty when there is none.
    QString localName() const;
    QString namespaceUri() const;
    QString prefix() const;

    // The XPath string value: an element's text content (all descendant text), an attribute's value.
    QString stringValue() const;
    // The attribute with that local name and namespace (empty: no namespace), or nothing.
    std::optional<QString> attribute(const QString& localName, const QString& namespaceUri = {}) const;

    Node parent() const;
    // Child elements, optionally only those with that local name (and namespace, when given).
    std::vector<Node> childElements(const QString& localName = {}, const QString& namespaceUri = {}) const;
    Node firstChildElement(const QString& localName = {}, const QString& namespaceUri = {}) const;

    // Building. The namespace of a new element is looked up among the declarations in scope; when
    // none declares it (or `declareAsDefault` is set), the new element declares it as its default
    // namespace. Values are stored as given and escaped when serialized. Characters that XML 1.0
    // cannot carry mark the document (Document::buildError) and are left out.
    Node appendElement(const QString& localName, const QString& namespaceUri = {},
                       bool declareAsDefault = false);
    Node& appendText(const QString& text);
    Node& setAttribute(const QString& name, const QString& value);
    // Declares `prefix` (empty: the default namespace) on this element.
    Node& declareNamespace(const QString& prefix, const QString& namespaceUri);
    // Puts this element into a namespace declared in scope (on it or an ancestor).
    Node& useNamespace(const QString& namespaceUri);

    bool operator==(const Node& other) const { return node_ == other.node_; }

private:
    friend class Document;
    Node(std::shared_ptr<_xmlDoc> doc, _xmlNode* node)
        : doc_(std::move(doc))
        , node_(node) {}

    std::shared_ptr<_xmlDoc> doc_;
    _xmlNode* node_ = nullptr;
};

class Document {
public:
    // Reads a document from bytes (UTF-8 unless the declaration names another encoding).
    [[nodiscard]] static fnd::Result<Document> parse(QByteArrayView bytes, const ParseLimits& limits = {});
    // An empty document to build.
    static Document create();

    Node root() const;
    // Creates the root element; `prefix` (may be empty) is declared for `namespaceUri` on it. Any
    // further declarations on the root come in the order they are added with declareNamespace.
    Node createRootElement(const QString& localName, const QString& namespaceUri = {},
                           const QString& prefix = {});

    // Nodes selected by an XPath 1.0 expression, with the prefixes of `namespaces` registered.
    [[nodiscard]] fnd::Result<std::vector<Node>> evaluate(const QString& expression,
                                                          const NamespaceMap& namespaces = {}) const;
    // The string value of the first node the expression selects; nothing when it selects none.
    [[nodiscard]] fnd::Result<std::optional<QString>> stringValue(const QString& expression,
                                                                  const NamespaceMap& namespaces = {}) const;

    // UTF-8 bytes: the declaration <?xml version="1.0" encoding="utf-8"?> (when asked for), then
    // the root element, with no added white space.
    QByteArray serialize(bool withDeclaration = true) const;

    // Set when a value given to the builder could not be stored (see Node); the document should
    // not be sent.
    const std::optional<fnd::Error>& buildError() const;

    // What the builder keeps beside a libxml2 document (internal).
    struct State;

private:
    explicit Document(std::shared_ptr<_xmlDoc> doc);
    std::shared_ptr<_xmlDoc> doc_;
};

// Whether every character of `text` may appear in an XML 1.0 document.
bool isValidXmlText(const QString& text);

} // namespace xml
