// The XML layer: strict offline reading of hostile input, XPath with prefixes, and documents built
// as trees, checked with python3's ElementTree as an independent reader.
#include "platform/xml/XmlDocument.h"

#include "TestSupport.h"
#include "WbxmlPeer.h"
#include "XmlOutline.h"

#include <gtest/gtest.h>

namespace xml_document_test {

using xml::Document;
using namespace Qt::StringLiterals;

namespace {
// Namespace URIs are compared as plain strings, so one changed character in either constant would
// make the queries below match nothing.
const QString kM = QStringLiteral("http://schemas.microsoft.com/exchange/services/2006/messages");
const QString kT = QStringLiteral("http://schemas.microsoft.com/exchange/services/2006/types");
const xml::NamespaceMap kPrefixes{{QStringLiteral("m"), kM}, {QStringLiteral("t"), kT}};

// The fixture arrives as text and is encoded here as UTF-8, so cases that depend on exact bytes,
// such as a NUL or invalid UTF-8, are built in the code instead.
QByteArray fixture(const QString& name) {
    return testsupport::readFixture(QStringLiteral("ews/") + name).toUtf8();
}

// Builds depth elements one inside the other, seven bytes for each level: nested(2) is
// `<a><a></a></a>`.
QByteArray nested(int depth) {
    QByteArray text;
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    return text;
}
// A start tag's attributes: ` a0="v" a1="v" ...`.
QByteArray attributes(int count, const QByteArray& value = "v") {
    QByteArray text;
    // Each name carries its index because XML refuses an element with the same attribute twice,
    // which would hide the limit under test. The leading space lets the result follow a tag name
    // directly.
    for (int i = 0; i < count; ++i)
        text += " a" + QByteArray::number(i) + "=\"" + value + '"';
    return text;
}

// The text in UTF-16 with a byte order mark, little or big endian.
QByteArray utf16(const QByteArray& text, bool bigEndian) {
    QByteArray bytes = bigEndian ? QByteArray("\xFE\xFF", 2) : QByteArray("\xFF\xFE", 2);
    // The loop runs over UTF-16 code units, so a character beyond U+FFFF would be written as its
    // two surrogates. A "<" (U+003C) becomes the bytes 00 3C in big endian and 3C 00 in little
    // endian.
    for (const QChar c : QString::fromUtf8(text)) {
        const char high = static_cast<char>(c.unicode() >> 8);
        const char low = static_cast<char>(c.unicode() & 0xFF);
        bytes.append(bigEndian ? high : low).append(bigEndian ? low : high);
    }
    return bytes;
}
} // namespace

TEST(XmlDocument, XPathWithRegisteredPrefixesReadsElementsAndAttributes) {
    auto doc = Document::parse(fixture(QStringLiteral("getfolder-success.xml")));
    // The streamed part of a gtest assertion is evaluated only when it fails, so error() is read
    // here only from a result that holds one.
    ASSERT_TRUE(doc) << doc.error().description().toStdString();
    const QString message =
        QStringLiteral("//m:GetFolderResponse/m:ResponseMessages/m:GetFolderResponseMessage");

    // stringValue() answers on two levels: the outer result fails when the query cannot be run,
    // and the inner optional is empty when the query runs but matches nothing.
    auto responseClass = doc->stringValue(message + QStringLiteral("/@ResponseClass"), kPrefixes);
    ASSERT_TRUE(responseClass);
    EXPECT_EQ(responseClass->value_or(QString()), QStringLiteral("Success"));
    auto unread = doc->stringValue(message + QStringLiteral("/m:Folders/t:Folder/t:UnreadCount"), kPrefixes);
    EXPECT_EQ(unread->value_or(QString()), QStringLiteral("3"));

    // The prefix is the map's, not the document's: "t" bound to the messages namespace finds nothing.
    auto wrongBinding = doc->stringValue(QStringLiteral("//t:ResponseCode"), {{QStringLiteral("t"), kT}});
    ASSERT_TRUE(wrongBinding);
    EXPECT_FALSE(wrongBinding->has_value());

    // The `*` step selects child elements only, not the whitespace or attributes around them, and
    // the nodes are expected in document order, with FolderId at the front.
    auto nodes = doc->evaluate(QStringLiteral("//t:Folder/*"), kPrefixes);
    ASSERT_TRUE(nodes);
    ASSERT_EQ(nodes->size(), 5u);
    EXPECT_EQ(nodes->front().localName(), QStringLiteral("FolderId"));
    EXPECT_EQ(nodes->front().namespaceUri(), kT);
    EXPECT_EQ(nodes->front().attribute(QStringLiteral("ChangeKey")).value_or(QString()),
              QStringLiteral("AQAAABYAAACXk9CM0nRmSZLDgnk9fl4HAAAAAAAU"));
    // An absent attribute gives no value rather than an empty string, so callers can tell the two
    // apart.
    EXPECT_FALSE(nodes->front().attribute(QStringLiteral("Missing")));
    EXPECT_EQ(nodes->front().parent().localName(), QStringLiteral("Folder"));

    xml::Node root = doc->root();
    EXPECT_EQ(root.localName(), QStringLiteral("Envelope"));
    EXPECT_EQ(root.prefix(), QStringLiteral("s"));
    EXPECT_EQ(root.childElements().size(), 2u);
    // Without a namespace the child is found by its local name alone; with one, both must match,
    // and Body is not in the messages namespace.
    EXPECT_TRUE(root.firstChildElement(QStringLiteral("Body")));
    EXPECT_FALSE(root.firstChildElement(QStringLiteral("Body"), kM));
}

TEST(XmlDocument, BadXPathIsAnErrorNotACrash) {
    auto doc = Document::parse(QByteArrayLiteral("<a/>"));
    ASSERT_TRUE(doc);
    // The first expression is well formed but uses a prefix no map registers, as evaluate() gets
    // none here; the second is a syntax error. Both must give the same code.
    for (const QString& expression : {QStringLiteral("//m:a"), QStringLiteral("//a[")}) {
        auto result = doc->evaluate(expression);
        ASSERT_FALSE(result) << expression.toStdString();
        EXPECT_EQ(result.error().domain(), QString::fromUtf16(xml::kXmlErrorDomain));
        EXPECT_EQ(result.error().code(), xml::XmlErrorInvalidXPath);
    }
}

// One input that must be refused, with the error code expected for it; the name only labels a
// failure.
struct HostileCase {
    const char* name;
    QByteArray bytes;
    qint64 code;
};

TEST(XmlDocument, HostileAndBrokenInputIsRefusedWithItsReason) {
    // A DOCTYPE is refused under its own code even where the document uses nothing from it, as
    // with the bare `<a/>` after the external DTD. The NUL case passes its length, 8, because a
    // QByteArray built from a plain C string would end at the NUL and test only `<a>`.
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
        // Besides its code, each refusal must carry a message that can be shown.
        EXPECT_FALSE(doc.error().localizedDescription().isEmpty()) << c.name;
    }
}

TEST(XmlDocument, SizeAndDepthAreBounded) {
    xml::ParseLimits small;
    small.maxBytes = 64;
    small.maxDepth = 10;
    // 65 spaces and the four bytes of `<a/>` make 69 bytes, over the limit of 64. White space
    // before the root is legal, so size is the only reason to refuse this text.
    auto large = Document::parse(QByteArray(QByteArray(65, ' ') + "<a/>"), small);
    ASSERT_FALSE(large);
    EXPECT_EQ(large.error().code(), xml::XmlErrorTooLarge);

    // The limits are given as bytes, then depth. Ten levels take 70 bytes, more than the 64 set
    // above, so the byte limit is raised to 1024 to leave depth as the only bound. The root counts
    // as level one: ten nested elements pass and eleven do not.
    EXPECT_TRUE(Document::parse(nested(10), xml::ParseLimits{1024, 10}));
    auto deep = Document::parse(nested(11), xml::ParseLimits{1024, 10});
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().code(), xml::XmlErrorTooDeep);

    // Far deeper than the default limit: refused by the parser itself, without recursion.
    EXPECT_FALSE(Document::parse(nested(100000)));
}

TEST(XmlDocument, AttributesPerElementAreBoundedBeforeLibxml2ReadsThem) {
    struct Case {
        const char* name;
        QByteArray bytes;
        std::optional<qint64> code; // nothing: read
    };
    // 200 namespace declarations, each with its own prefix. With the 57 ordinary attributes added
    // in the table they make 257, one over the limit, though neither group exceeds it alone.
    const QByteArray declarations = [] {
        QByteArray text;
        for (int i = 0; i < 200; ++i)
            text += " xmlns:p" + QByteArray::number(i) + "=\"urn:" + QByteArray::number(i) + '"';
        return text;
    }();
    // Markup inside comments, CDATA and processing instructions is text: its "attributes" do not count.
    const QByteArray hidden = "<b" + attributes(300) + "/>";
    // 100 elements of 256 attributes hold 25,600 in all, yet none is over the limit, so a count
    // that was not reset between elements would wrongly refuse this text.
    QByteArray manyElements = "<r>";
    for (int i = 0; i < 100; ++i)
        manyElements += "<e" + attributes(256) + "/>";
    manyElements += "</r>";
    // The 1000 "=" signs inside one value would pass the limit if the scan counted signs instead
    // of attributes. In the last case mid(2) drops the byte order mark and no encoding is
    // declared, so UTF-16 has to be recognised from the opening characters themselves. The 100,000
    // attributes also take more than the default 1048576 bytes, but the error expected is the one
    // for their number.
    const Case cases[] = {
        {"at the limit", "<a" + attributes(256) + "/>", std::nullopt},
        {"one over the limit", "<a" + attributes(257) + "/>", xml::XmlErrorTooManyAttributes},
        {"over the limit on an inner element", "<r><s/><a" + attributes(257) + "></a></r>",
         xml::XmlErrorTooManyAttributes},
        {"namespace declarations count", "<a" + declarations + attributes(57) + "/>",
         xml::XmlErrorTooManyAttributes},
        {"the limit is per element", manyElements, std::nullopt},
        {"100,000 attributes", "<a" + attributes(100000) + "/>", xml::XmlErrorTooManyAttributes},
        {"\"=\" and \">\" inside values", "<a x=\"" + QByteArray(1000, '=') + "\" y='>\"=' z=\"'='\"/>",
         std::nullopt},
        {"markup in comments, CDATA and instructions",
         "<?pi " + hidden + "?><r><!-- " + hidden + " --><![CDATA[" + hidden + "]]><?pi " + hidden + "?></r>",
         std::nullopt},
        // A "<" where a value should end starts the count afresh, and libxml2 refuses the text.
        {"unclosed value", "<r><a x=\"<b" + attributes(200) + "/>" + "<c" + attributes(200) + "/></r>",
         xml::XmlErrorMalformed},
        {"UTF-16 little endian at the limit", utf16("<a" + attributes(256) + "/>", false), std::nullopt},
        {"UTF-16 big endian over the limit", utf16("<a" + attributes(257) + "/>", true),
         xml::XmlErrorTooManyAttributes},
        {"UTF-16 without a byte order mark",
         utf16("<?xml version=\"1.0\"?><a" + attributes(257) + "/>", false).mid(2),
         xml::XmlErrorTooManyAttributes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = Document::parse(c.bytes);
        if (!c.code) {
            EXPECT_TRUE(doc) << doc.error().description().toStdString();
            continue;
        }
        ASSERT_FALSE(doc);
        EXPECT_EQ(doc.error().code(), *c.code) << doc.error().description().toStdString();
        if (*c.code == xml::XmlErrorTooManyAttributes) {
            // Only the start of the message is compared, since the line number follows it; exact
            // line numbers are checked in the next test.
            EXPECT_TRUE(doc.error().localizedDescription().startsWith(
                QStringLiteral("An XML element has more than 256 attributes (line ")))
                << doc.error().localizedDescription().toStdString();
        }
    }
}

TEST(XmlDocument, AttributeBytesAndTheLimitsThemselvesAreSettings) {
    xml::ParseLimits limits;
    limits.maxAttributesPerElement = 3;
    limits.maxAttributeBytesPerElement = 64;
    // The bytes after the name, up to the ">": ` x="` (4), the value, `"/` (2).
    const auto tag = [](int valueLength) {
        return QByteArray("<a x=\"" + QByteArray(valueLength, 'v') + "\"/>");
    };
    // 58 characters give 4 + 58 + 2 = 64 bytes, exactly the limit; 59 give 65 and are refused.
    EXPECT_TRUE(Document::parse(tag(58), limits));
    auto large = Document::parse(tag(59), limits);
    ASSERT_FALSE(large);
    EXPECT_EQ(large.error().code(), xml::XmlErrorAttributesTooLarge);
    // The message quotes the limit in force, here the 64 set above, and not the default.
    EXPECT_EQ(large.error().localizedDescription(),
              QStringLiteral("The attributes of an XML element take more than 64 bytes (line 1)"));
    // Far over the default: one megabyte of attributes.
    auto huge = Document::parse(QByteArray("<r>\n<a x=\"" + QByteArray(1024 * 1024, 'v') + "\"/></r>"));
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error().localizedDescription(),
              QStringLiteral("The attributes of an XML element take more than 1048576 bytes (line 2)"));

    // Three short attributes and the slash take 22 bytes, well under 64, so only the count decides
    // here and in the case of four below.
    EXPECT_TRUE(Document::parse(QByteArray("<a" + attributes(3) + "/>"), limits));
    auto many = Document::parse(QByteArray("<r>\n\n<a" + attributes(4) + "/></r>"), limits);
    ASSERT_FALSE(many);
    EXPECT_EQ(many.error().localizedDescription(),
              QStringLiteral("An XML element has more than 3 attributes (line 3)"));
}

TEST(XmlDocument, EncodingsTheAttributeScanCannotFollowAreRefused) {
    struct Case {
        const char* name;
        QByteArray bytes;
        QString encoding; // empty: read
    };
    // The accepted encodings are all read a byte at a time or as UTF-8. The UCS-4 case shows that
    // the declared name counts even when the bytes and their byte order mark are plain UTF-16.
    const Case cases[] = {
        {"UTF-8 declared", "<?xml version=\"1.0\" encoding=\"utf-8\"?><a x=\"caf\xC3\xA9\"/>", {}},
        {"Latin-1 declared", "<?xml version='1.0' encoding = 'ISO-8859-1'?><a x=\"caf\xE9\"/>", {}},
        {"Windows code page", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><a x=\"\x80\"/>", {}},
        {"ISO-2022-JP", "<?xml version=\"1.0\" encoding=\"ISO-2022-JP\"?><a/>", u"ISO-2022-JP"_s},
        {"Shift_JIS", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><a/>", u"Shift_JIS"_s},
        {"UTF-16 text labelled UCS-4", utf16("<?xml version=\"1.0\" encoding=\"UCS-4\"?><a/>", false),
         u"UCS-4"_s},
        {"EBCDIC", QByteArray("\x4C\x6F\xA7\x94\x93\x40\x6F\x6E", 8), u"EBCDIC"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = Document::parse(c.bytes);
        if (c.encoding.isEmpty()) {
            ASSERT_TRUE(doc) << doc.error().description().toStdString();
            // Checks that the value was decoded, not merely accepted: "café" is four characters
            // whether its last letter took two bytes in UTF-8 or one in Latin-1, and the code
            // page's single byte is one character.
            EXPECT_EQ(doc->root().attribute(u"x"_s)->size(), c.bytes.contains("caf") ? 4 : 1);
            continue;
        }
        ASSERT_FALSE(doc);
        EXPECT_EQ(doc.error().code(), xml::XmlErrorUnsupportedEncoding);
        EXPECT_EQ(
            doc.error().localizedDescription(),
            QStringLiteral("The XML text is in the encoding \"%1\", which is not read").arg(c.encoding));
    }
}

TEST(XmlDocument, BuiltValuesAreEscapedAndReadBackUnchanged) {
    // The value holds what could break out of text or an attribute: a closing tag, both quotes and
    // a CDATA end. Its `&amp;` must come back as those five characters, so the ampersand has to be
    // escaped again on writing.
    const QString hostile =
        QStringLiteral("</t:URL><t:Injected/>&amp;\"'<![CDATA[x]]>]]> caf\u00e9 \U0001F600");
    Document doc = Document::create();
    xml::Node root = doc.createRootElement(QStringLiteral("Root"), kM, QStringLiteral("m"));
    // Declared on the root before the children are added, so that both find the types namespace in
    // scope.
    root.declareNamespace(QStringLiteral("t"), kT);
    root.appendElement(QStringLiteral("Value"), kT).appendText(hostile);
    root.appendElement(QStringLiteral("Id"), kT).setAttribute(QStringLiteral("Id"), hostile);
    // The calls that build the tree do not report bad values themselves; the document keeps the
    // error, so it is checked once before serializing.
    ASSERT_FALSE(doc.buildError());
    const QByteArray bytes = doc.serialize();
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?><m:Root "));

    // ElementTree gives a name as `{uri}local`, which makes the comparison independent of the
    // prefixes written.
    const auto outline = testsupport::readXmlWithPython(bytes);
    ASSERT_TRUE(outline) << bytes.toStdString();
    EXPECT_EQ(outline->name, u'{' + kM + QStringLiteral("}Root"));
    ASSERT_EQ(outline->children.size(), 2u);
    EXPECT_EQ(outline->children[0].name, u'{' + kT + QStringLiteral("}Value"));
    EXPECT_EQ(outline->children[0].text, hostile);
    // No child elements means the `<t:Injected/>` in the value stayed text.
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
    // Each call returns the node, so the whole chain acts on the root. It was created without a
    // namespace and takes the prefix m from its own declaration of kM.
    root.declareNamespace(QStringLiteral("m"), kM).declareNamespace(QStringLiteral("t"), kT).useNamespace(kM);
    root.appendElement(QStringLiteral("Prefixed"), kT);
    // The last argument makes the element declare its namespace as the default instead of using
    // the t prefix in scope. Inner then takes that nearer default, so it is written with neither
    // prefix nor declaration.
    xml::Node own = root.appendElement(QStringLiteral("Own"), kT, true);
    own.appendElement(QStringLiteral("Inner"), kT);
    // No declaration in scope covers this namespace, so the element has to declare it itself.
    root.appendElement(QStringLiteral("Undeclared"), QStringLiteral("urn:other"));
    // Passing false leaves out the XML declaration. The comparison is byte for byte, so the order
    // of the namespace declarations counts too.
    EXPECT_EQ(doc.serialize(false), QByteArrayLiteral("<m:Envelope xmlns:m=\"") + kM.toUtf8() +
                                        "\" xmlns:t=\"" + kT.toUtf8() + "\"><t:Prefixed/><Own xmlns=\"" +
                                        kT.toUtf8() +
                                        "\"><Inner/></Own><Undeclared xmlns=\"urn:other\"/></m:Envelope>");
}

TEST(XmlDocument, ValuesXmlCannotCarryMarkTheDocument) {
    // A control character, half of a surrogate pair and a noncharacter: XML 1.0 allows none of
    // them, not even as a character reference, so escaping cannot help.
    for (const QString& bad :
         {QStringLiteral("a\u0001b"), QString(QChar(0xD800)), QStringLiteral("\uFFFE")}) {
        // Each value gets a new document, because the error stays with the document and would
        // otherwise carry over to the next value.
        Document doc = Document::create();
        xml::Node root = doc.createRootElement(QStringLiteral("r"));
        root.appendText(bad);
        ASSERT_TRUE(doc.buildError());
        EXPECT_EQ(doc.buildError()->code(), xml::XmlErrorInvalidCharacter);
    }
    Document doc = Document::create();
    // QStringLiteral takes its length from the literal, so this is a string of one NUL character,
    // not an empty one. Attribute values must mark the document just as text does.
    doc.createRootElement(QStringLiteral("r")).setAttribute(QStringLiteral("a"), QStringLiteral("\u0000"));
    EXPECT_TRUE(doc.buildError());
    // Tab, line feed and carriage return are the only characters below U+0020 that XML 1.0 allows,
    // and a complete surrogate pair is valid where the lone half above is not.
    EXPECT_TRUE(xml::isValidXmlText(QStringLiteral("tab\tline\ncr\r \U0001F600")));
}

} // namespace xml_document_test
