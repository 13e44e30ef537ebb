// The XML layer: strict offline reading of hostile input, XPath with prefixes, and documents built
// as trees, checked with python3's ElementTree as an independent reader.
#include "platform/xml/XmlDocument.h"

#include "TestSupport.h"
#include "WbxmlPeer.h"
#include "XmlOutline.h"

#include <gtest/gtest.h>

namespace xml_document_test {

using xml::Document;

namespace {
const QString kM = QStringLiteral("http://schemas.microsoft.com/exchange/services/2006/messages");
const QString kT = QStringLiteral("http://schemas.microsoft.com/exchange/services/2006/types");
const xml::NamespaceMap kPrefixes{{QStringLiteral("m"), kM}, {QStringLiteral("t"), kT}};

QByteArray fixture(const QString& name) {
    return testsupport::readFixture(QStringLiteral("ews/") + name).toUtf8();
}

QByteArray nested(int depth) {
    QByteArray text;
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    return text;
}
} // namespace

TEST(XmlDocument, XPathWithRegisteredPrefixesReadsElementsAndAttributes) {
    auto doc = Document::parse(fixture(QStringLiteral("getfolder-success.xml")));
    ASSERT_TRUE(doc) << doc.error().description().toStdString();
    const QString message =
        QStringLiteral("//m:GetFolderResponse/m:ResponseMessages/m:GetFolderResponseMessage");

    auto responseClass = doc->stringValue(message + QStringLiteral("/@ResponseClass"), kPrefixes);
    ASSERT_TRUE(responseClass);
    EXPECT_EQ(responseClass->value_or(QString()), QStringLiteral("Success"));
    auto unread = doc->stringValue(message + QStringLiteral("/m:Folders/t:Folder/t:UnreadCount"), kPrefixes);
    EXPECT_EQ(unread->value_or(QString()), QStringLiteral("3"));

    // The prefix is the map's, not the document's: "t" bound to the messages namespace finds nothing.
    auto wrongBinding = doc->stringValue(QStringLiteral("//t:ResponseCode"), {{QStringLiteral("t"), kT}});
    ASSERT_TRUE(wrongBinding);
    EXPECT_FALSE(wrongBinding->has_value());

    auto nodes = doc->evaluate(QStringLiteral("//t:Folder/*"), kPrefixes);
    ASSERT_TRUE(nodes);
    ASSERT_EQ(nodes->size(), 5u);
    EXPECT_EQ(nodes->front().localName(), QStringLiteral("FolderId"));
    EXPECT_EQ(nodes->front().namespaceUri(), kT);
    EXPECT_EQ(nodes->front().attribute(QStringLiteral("ChangeKey")).value_or(QString()),
              QStringLiteral("AQAAABYAAACXk9CM0nRmSZLDgnk9fl4HAAAAAAAU"));
    EXPECT_FALSE(nodes->front().attribute(QStringLiteral("Missing")));
    EXPECT_EQ(nodes->front().parent().localName(), QStringLiteral("Folder"));

    xml::Node root = doc->root();
    EXPECT_EQ(root.localName(), QStringLiteral("Envelope"));
    EXPECT_EQ(root.prefix(), QStringLiteral("s"));
    EXPECT_EQ(root.childElements().size(), 2u);
    EXPECT_TRUE(root.firstChildElement(QStringLiteral("Body")));
    EXPECT_FALSE(root.firstChildElement(QStringLiteral("Body"), kM));
}

TEST(XmlDocument, BadXPathIsAnErrorNotACrash) {
    auto doc = Document::parse(QByteArrayLiteral("<a/>"));
    ASSERT_TRUE(doc);
    for (const QString& expression : {QStringLiteral("//m:a"), QStringLiteral("//a[")}) {
        auto result = doc->evaluate(expression);
        ASSERT_FALSE(result) << expression.toStdString();
        EXPECT_EQ(result.error().domain(), QString::fromUtf16(xml::kXmlErrorDomain));
        EXPECT_EQ(result.error().code(), xml::XmlErrorInvalidXPath);
    }
}

struct HostileCase {
    const char* name;
    QByteArray bytes;
    qint64 code;
};

TEST(XmlDocument, HostileAndBrokenInputIsRefusedWithItsReason) {
    const std::vector<HostileCase> cases{
        {"billion laughs", fixture(QStringLiteral("billion-laughs.xml")), xml::XmlErrorDtdRefused},
        {"external entity", fixture(QStringLiteral("external-entity.xml")), xml::XmlErrorDtdRefused},
        {"external DTD over the network",
         QByteArrayLiteral("<?xml version=\"1.0\"?><!DOCTYPE a SYSTEM \"http://127.0.0.1:9/a.dtd\"><a/>"),
         xml::XmlErrorDtdRefused},
        {"parameter entity",
         QByteArrayLiteral("<!DOCTYPE a [<!ENTITY % p SYSTEM \"file:///etc/passwd\"> %p;]><a/>"),
         xml::XmlErrorDtdRefused},
        {"undeclared entity", fixture(QStringLiteral("undeclared-entity.xml")), xml::XmlErrorMalformed},
        {"truncated", fixture(QStringLiteral("malformed-truncated.xml")), xml::XmlErrorMalformed},
        {"plain text", fixture(QStringLiteral("plain-text.txt")), xml::XmlErrorMalformed},
        {"empty", QByteArray(), xml::XmlErrorMalformed},
        {"only a declaration", QByteArrayLiteral("<?xml version=\"1.0\"?>"), xml::XmlErrorMalformed},
        {"two roots", QByteArrayLiteral("<a/><b/>"), xml::XmlErrorMalformed},
        {"unbound prefix", QByteArrayLiteral("<x:a/>"), xml::XmlErrorMalformed},
        {"NUL byte", QByteArray("<a>\0</a>", 8), xml::XmlErrorMalformed},
        {"invalid UTF-8", QByteArrayLiteral("<a>\xff\xfe</a>"), xml::XmlErrorMalformed},
    };
    for (const HostileCase& c : cases) {
        auto doc = Document::parse(c.bytes);
        ASSERT_FALSE(doc) << c.name;
        EXPECT_EQ(doc.error().code(), c.code) << c.name << ": " << doc.error().description().toStdString();
        EXPECT_FALSE(doc.error().localizedDescription().isEmpty()) << c.name;
    }
}

TEST(XmlDocument, SizeAndDepthAreBounded) {
    xml::ParseLimits small;
    small.maxBytes = 64;
    small.maxDepth = 10;
    auto large = Document::parse(QByteArray(QByteArray(65, ' ') + "<a/>"), small);
    ASSERT_FALSE(large);
    EXPECT_EQ(large.error().code(), xml::XmlErrorTooLarge);

    EXPECT_TRUE(Document::parse(nested(10), xml::ParseLimits{1024, 10}));
    auto deep = Document::parse(nested(11), xml::ParseLimits{1024, 10});
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().code(), xml::XmlErrorTooDeep);

    // Far deeper than the default limit: refused by the parser itself, without recursion.
    EXPECT_FALSE(Document::parse(nested(100000)));
}

TEST(XmlDocument, BuiltValuesAreEscapedAndReadBackUnchanged) {
    const QString hostile =
        QStringLiteral("</t:URL><t:Injected/>&amp;\"'<![CDATA[x]]>]]> caf\u00e9 \U0001F600");
    Document doc = Document::create();
    xml::Node root = doc.createRootElement(QStringLiteral("Root"), kM, QStringLiteral("m"));
    root.declareNamespace(QStringLiteral("t"), kT);
    root.appendElement(QStringLiteral("Value"), kT).appendText(hostile);
    root.appendElement(QStringLiteral("Id"), kT).setAttribute(QStringLiteral("Id"), hostile);
    ASSERT_FALSE(doc.buildError());
    const QByteArray bytes = doc.serialize();
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?><m:Root "));

    const auto outline = testsupport::readXmlWithPython(bytes);
    ASSERT_TRUE(outline) << bytes.toStdString();
    EXPECT_EQ(outline->name, u'{' + kM + QStringLiteral("}Root"));
    ASSERT_EQ(outline->children.size(), 2u);
    EXPECT_EQ(outline->children[0].name, u'{' + kT + QStringLiteral("}Value"));
    EXPECT_EQ(outline->children[0].text, hostile);
    EXPECT_TRUE(outline->children[0].children.empty());
    EXPECT_EQ(outline->children[1].attributes.value(QStringLiteral("Id")), hostile);

    // Our own reader agrees.
    auto reread = Document::parse(bytes);
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->stringValue(QStringLiteral("//t:Value"), kPrefixes)->value_or(QString()), hostile);
}

TEST(XmlDocument, NamespacesComeFromScopeOrAreDeclaredAsDefault) {
    Document doc = Document::create();
    xml::Node root = doc.createRootElement(QStringLiteral("Envelope"));
    root.declareNamespace(QStringLiteral("m"), kM).declareNamespace(QStringLiteral("t"), kT).useNamespace(kM);
    root.appendElement(QStringLiteral("Prefixed"), kT);
    xml::Node own = root.appendElement(QStringLiteral("Own"), kT, true);
    own.appendElement(QStringLiteral("Inner"), kT);
    root.appendElement(QStringLiteral("Undeclared"), QStringLiteral("urn:other"));
    EXPECT_EQ(doc.serialize(false), QByteArrayLiteral("<m:Envelope xmlns:m=\"") + kM.toUtf8() +
                                        "\" xmlns:t=\"" + kT.toUtf8() + "\"><t:Prefixed/><Own xmlns=\"" +
                                        kT.toUtf8() +
                                        "\"><Inner/></Own><Undeclared xmlns=\"urn:other\"/></m:Envelope>");
}

TEST(XmlDocument, ValuesXmlCannotCarryMarkTheDocument) {
    for (const QString& bad :
         {QStringLiteral("a\u0001b"), QString(QChar(0xD800)), QStringLiteral("\uFFFE")}) {
        Document doc = Document::create();
        xml::Node root = doc.createRootElement(QStringLiteral("r"));
        root.appendText(bad);
        ASSERT_TRUE(doc.buildError());
        EXPECT_EQ(doc.buildError()->code(), xml::XmlErrorInvalidCharacter);
    }
    Document doc = Document::create();
    doc.createRootElement(QStringLiteral("r")).setAttribute(QStringLiteral("a"), QStringLiteral("\u0000"));
    EXPECT_TRUE(doc.buildError());
    EXPECT_TRUE(xml::isValidXmlText(QStringLiteral("tab\tline\ncr\r \U0001F600")));
}

} // namespace xml_document_test
