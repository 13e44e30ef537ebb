// The WBXML writer and reader, checked byte for byte and against libwbxml2.
#include "LogCapture.h"
#include "TestSupport.h"
#include "WbxmlPeer.h"
#include "activesync/exceptions/ASExceptions.h"
#include "activesync/wbxml/ActiveSyncDates.h"
#include "activesync/wbxml/Parser.h"
#include "activesync/wbxml/Serializer.h"
#include "activesync/wbxml/Tags.h"
#include "platform/foundation/DateFormatter.h"
#include "util/DateFormatterUtils.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QStringDecoder>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <random>
#include <vector>

namespace wbxml_codec_test {

namespace {

QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values)
        out.append(static_cast<char>(v));
    return out;
}

const QByteArray kHeader = bytes({0x03, 0x01, 0x6A, 0x00});

QByteArray body(const Serializer& s) {
    return s.getDataBuffer().mid(4);
}

} // namespace

TEST(WbxmlWriter, ByteFormatOfElementsPagesAndValues) {
    {
        Serializer s;
        s.done();
        EXPECT_EQ(s.getDataBuffer(), kHeader);
    }
    {
        // The FolderSync request with sync key "0".
        Serializer s;
        s.startTag(astag::FolderFolderSync);
        s.serializeStringWithTag(QStringLiteral("0"), astag::FolderSyncKey);
        s.endTag();
        s.done();
        EXPECT_EQ(s.getDataBuffer(), kHeader + bytes({0x00, 0x07, 0x56, 0x52, 0x03, 0x30, 0x00, 0x01, 0x01}));
    }
    {
        // Empty element: one byte, no content flag, no END; page switches only when the page changes.
        Serializer s;
        s.startTag(astag::SyncSync);                                      // page 0: no switch
        s.addEmptyTag(astag::FolderFolderSync);                           // page 7
        s.addEmptyTag(astag::FolderSyncKey);                              // still page 7
        s.serializeStringWithTag(QStringLiteral(""), astag::SyncSyncKey); // back to page 0
        s.addEmptyTag(astag::FolderCount);
        s.endTag();
        s.done();
        EXPECT_EQ(body(s), bytes({0x45, 0x00, 0x07, 0x16, 0x12, 0x00, 0x00, 0x4B, 0x03, 0x00, 0x01, 0x00,
                                  0x07, 0x17, 0x01}));
    }
    {
        Serializer s;
        s.serializeIntWithTag(-5, astag::SyncStatus);
        s.serializeIntNumberWithTag(4294967297LL, astag::SyncStatus);
        s.serializeIntNumberWithTag(std::nullopt, astag::SyncStatus);
        s.serializeDoubleWithTag(2, astag::SyncStatus);
        s.serializeBoolNumberWithTag(7, astag::SyncStatus);
        s.optionallyAddStringWithTag(QString(), astag::SyncStatus); // nothing at all
        s.done();
        EXPECT_EQ(body(s), bytes({0x4E, 0x03, '-', '5',  0x00, 0x01, 0x4E, 0x03, '1', 0x00, 0x01,
                                  0x4E, 0x03, '0', 0x00, 0x01, 0x4E, 0x03, '2',  '.', '0',  '0',
                                  '0',  '0',  '0', '0',  0x00, 0x01, 0x4E, 0x03, '1', 0x00, 0x01}));
    }
    {
        Serializer s;
        s.serializeOpaqueDataWithTag(QByteArray(128, 'x'), astag::ComposeMIME);
        s.serializeOpaqueDataWithTag(QByteArray(), astag::ComposeMIME);
        s.serializeStringToOpaqueBase64DataWithTag(QStringLiteral("not base64!"), astag::ComposeMIME);
        s.done();
        const QByteArray out = body(s);
        EXPECT_EQ(out.left(5), bytes({0x00, 0x15, 0x50, 0xC3, 0x81}));
        EXPECT_EQ(out.mid(5, 1), bytes({0x00}));
        EXPECT_EQ(out.right(8), bytes({0x50, 0xC3, 0x00, 0x01, 0x50, 0xC3, 0x00, 0x01}));
    }
}

TEST(WbxmlWriter, StringsStopAtNulAndNilStringsStayWellFormed) {
    Serializer s;
    s.serializeStringWithTag(QStringLiteral("ab") + QChar(0) + QStringLiteral("cd"), astag::SyncSyncKey);
    s.serializeStringWithTag(QString(), astag::SyncSyncKey);
    s.done();
    EXPECT_EQ(body(s), bytes({0x4B, 0x03, 'a', 'b', 0x00, 0x01, 0x4B, 0x03, 0x00, 0x01}));
    EXPECT_EQ(
        testsupport::loggedLinesContaining(QStringLiteral("Not writing string in serializeString:")).size(),
        1u);
}

TEST(WbxmlWriter, TextIsWrittenAsUtf8) {
    const QString text = QStringLiteral("a\u00e9\u20ac") + QString::fromUcs4(U"\U0001F600") + QChar(0xD800) +
                         QStringLiteral("z");
    Serializer s;
    s.serializeStringWithTag(text, astag::SyncSyncKey);
    s.done();
    EXPECT_EQ(body(s), bytes({0x4B, 0x03, 'a', 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80, 0xEF,
                              0xBF, 0xBD, 'z', 0x00, 0x01}));
}

TEST(WbxmlWriter, DoneWithOpenElementsThrows) {
    Serializer s;
    s.startTag(astag::SyncSync);
    EXPECT_THROW(s.done(), ParserException);
    EXPECT_EQ(testsupport::loggedLinesContaining(
                  QStringLiteral("Parser - found depth of 1 in done - invalid WBXML"))
                  .size(),
              1u);
}

TEST(WbxmlWriter, MultiByteIntegersAsLibwbxml2ReadsThem) {
    for (int length : {0, 1, 127, 128, 300, 16384, 70000}) {
        Serializer s;
        s.startTag(astag::SyncSync);
        s.serializeOpaqueDataWithTag(QByteArray(length, 'a'), astag::SyncApplicationData);
        s.endTag();
        s.done();
        const auto xml = testsupport::wbxmlToXml(s.getDataBuffer());
        ASSERT_TRUE(xml) << length;
        Parser p(s.getDataBuffer());
        ASSERT_EQ(p.nextTag(0), astag::SyncSync);
        ASSERT_EQ(p.nextTag(astag::SyncSync), astag::SyncApplicationData);
        EXPECT_EQ(p.getDataValueFromBytes().size(), length);
        EXPECT_EQ(p.nextTag(astag::SyncSync), Parser::kEnd);
    }
}

TEST(WbxmlReader, WalksElementsValuesAndPages) {
    // FolderSync with Status 1.
    Parser p(kHeader + bytes({0x00, 0x07, 0x56, 0x4C, 0x03, 0x31, 0x00, 0x01, 0x01}));
    EXPECT_EQ(p.nextTag(0), 470);
    EXPECT_EQ(p.nextTag(0), 460);
    EXPECT_EQ(p.getIntValue(), 1);
    EXPECT_EQ(p.nextTag(0), Parser::kEnd);

    // Empty children: "" and 0, skipTag returns at once, and the loop passes over their ends.
    Parser q(kHeader + bytes({0x45, 0x4B, 0x03, 'k',  0x00, 0x01, 0x0E, 0x0D, 0x4F, 0x4E, 0x03,
                              '7',  0x00, 0x01, 0x01, 0x00, 0x07, 0x12, 0x00, 0x00, 0x0E, 0x01}));
    ASSERT_EQ(q.nextTag(0), astag::SyncSync);
    ASSERT_EQ(q.nextTag(astag::SyncSync), astag::SyncSyncKey);
    EXPECT_EQ(q.getStringValue(), QStringLiteral("k"));
    ASSERT_EQ(q.nextTag(astag::SyncSync), astag::SyncStatus);
    EXPECT_TRUE(q.noContent());
    EXPECT_EQ(q.getIntValue(), 0);
    ASSERT_EQ(q.nextTag(astag::SyncSync), astag::SyncServerId);
    EXPECT_EQ(q.getStringValue(), QStringLiteral(""));
    ASSERT_EQ(q.nextTag(astag::SyncSync), astag::SyncCollection);
    ASSERT_EQ(q.nextTag(astag::SyncCollection), astag::SyncStatus);
    EXPECT_EQ(q.getIntValue(), 7);
    EXPECT_EQ(q.nextTag(astag::SyncCollection), Parser::kEnd);
    ASSERT_EQ(q.nextTag(astag::SyncSync), astag::FolderSyncKey); // page 7
    q.skipTag();
    ASSERT_EQ(q.nextTag(astag::SyncSync), astag::SyncStatus); // back on page 0: the bare token
    EXPECT_EQ(q.nextTag(astag::SyncSync), Parser::kEnd);
    EXPECT_EQ(q.nextTag(0), Parser::kEnd);
}

TEST(WbxmlReader, NestedElementsWithTheSameTokenOnAnotherPageDoNotEndTheParent) {
    // Sync:Collection (page 0, token 0F) holding Contacts:BusinessPostalCode (page 1, also token 0F),
    // once empty and once with content, then a Status of its own.
    Parser p(kHeader + bytes({0x4F, 0x00, 0x01, 0x0F, 0x4F, 0x03, 'x', 0x00, 0x01, 0x00, 0x00, 0x4E, 0x03,
                              '3', 0x00, 0x01, 0x01}));
    ASSERT_EQ(p.nextTag(0), astag::SyncCollection);
    ASSERT_EQ(p.nextTag(astag::SyncCollection), astag::ContactsBusinessPostalCode); // empty, token 0F
    ASSERT_EQ(p.nextTag(astag::SyncCollection), astag::ContactsBusinessPostalCode); // with content, token 0F
    p.skipTag();
    ASSERT_EQ(p.nextTag(astag::SyncCollection), astag::SyncStatus);
    EXPECT_EQ(p.getIntValue(), 3);
    EXPECT_EQ(p.nextTag(astag::SyncCollection), Parser::kEnd);
}

TEST(WbxmlReader, MalformedInputAlwaysEndsInParserException) {
    struct Case {
        const char* what;
        QByteArray data;
    };
    const Case cases[] = {
        {"empty", QByteArray()},
        {"cut header", bytes({0x03, 0x01})},
        {"cut in element", kHeader + bytes({0x45, 0x4B, 0x03, 'a'})},
        {"string without terminator", kHeader + bytes({0x45, 0x4B, 0x03, 'a', 'b'})},
        {"missing END", kHeader + bytes({0x45, 0x4B, 0x03, 'a', 0x00, 0x01})},
        {"opaque longer than the document",
         kHeader + bytes({0x45, 0x5D, 0xC3, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 'a'})},
        {"opaque length of six bytes",
         kHeader + bytes({0x45, 0x5D, 0xC3, 0x81, 0x81, 0x81, 0x81, 0x81, 0x01})},
        {"page 3 has no elements", kHeader + bytes({0x00, 0x03, 0x05})},
        {"page 23 has no elements", kHeader + bytes({0x00, 0x17, 0x45, 0x01})},
        {"page beyond the tables", kHeader + bytes({0x00, 0x40, 0x45, 0x01})},
        {"token beyond its page", kHeader + bytes({0x00, 0x05, 0x3F})},
        {"attribute bit", kHeader + bytes({0xC5, 0x01, 0x01})},
        {"string-table reference", kHeader + bytes({0x45, 0x83, 0x00, 0x01})},
        {"entity", kHeader + bytes({0x45, 0x02, 0x41, 0x01})},
        {"END at the top", kHeader + bytes({0x01})},
        {"switch page at the end", kHeader + bytes({0x00})},
        {"string table past the end", bytes({0x03, 0x01, 0x6A, 0x7F, 0x45})},
    };
    for (const Case& c : cases) {
        EXPECT_THROW(
            {
                Parser p(c.data);
                std::function<void(qint64)> walk = [&](qint64 parent) {
                    while (p.nextTag(parent) != Parser::kEnd) {
                        const qint64 t = p.tag();
                        if (p.noContent())
                            continue;
                        walk(t);
                    }
                };
                walk(0);
            },
            ParserException)
            << c.what;
    }
}

// The reader's own UTF-8 decoding gives what Qt's strict decoder gives (null for bytes that are not
// UTF-8, a BOM at the start dropped), for generated texts: every boundary of each sequence length,
// each form that is not UTF-8 (stray continuation bytes, overlong forms, surrogates, code points above
// U+10FFFF, sequences cut short, bytes that never occur), runs of ASCII longer and shorter than eight
// bytes around them, and random bytes. Each text is read twice in a row, so that the second comes
// from the reader's recent texts, and beside texts of the same length that differ.
TEST(WbxmlReader, TextsDecodeAsQtsStrictUtf8Decoder) {
    const std::vector<QByteArray> pieces = {
        bytes({'a'}),
        bytes({'0', '1', '2', '3', '4', '5', '6', '7', '8'}),
        bytes({0x7F}),
        bytes({0xC2, 0x80}),
        bytes({0xDF, 0xBF}),
        bytes({0xE0, 0xA0, 0x80}),
        bytes({0xED, 0x9F, 0xBF}),
        bytes({0xEE, 0x80, 0x80}),
        bytes({0xEF, 0xBF, 0xBD}),
        bytes({0xEF, 0xBF, 0xBF}),
        bytes({0xEF, 0xBB, 0xBF}), // BOM
        bytes({0xF0, 0x90, 0x80, 0x80}),
        bytes({0xF4, 0x8F, 0xBF, 0xBF}),
        bytes({0x80}),
        bytes({0xBF}),
        bytes({0xC0, 0x80}),
        bytes({0xC1, 0xBF}),
        bytes({0xE0, 0x9F, 0xBF}),
        bytes({0xED, 0xA0, 0x80}),
        bytes({0xED, 0xBF, 0xBF}),
        bytes({0xF0, 0x8F, 0xBF, 0xBF}),
        bytes({0xF4, 0x90, 0x80, 0x80}),
        bytes({0xF5, 0x80, 0x80, 0x80}),
        bytes({0xFE}),
        bytes({0xFF}),
        bytes({0xC3}),
        bytes({0xE2, 0x82}),
        bytes({0xF0, 0x9F, 0x98}),
    };
    const auto qtDecoded = [](const QByteArray& text) {
        if (text.isEmpty())
            return QStringLiteral("");
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = decoder(text);
        if (decoder.hasError())
            return QString();
        return decoded.isNull() ? QStringLiteral("") : decoded;
    };
    std::mt19937 random(72);
    std::vector<QByteArray> texts;
    for (const QByteArray& piece : pieces) {
        texts.push_back(piece);
        texts.push_back("abcdefg" + piece + "hijklmnop");
    }
    texts.push_back(bytes({0xEF, 0xBB, 0xBF})); // a BOM alone
    while (texts.size() < 3000) {
        QByteArray text;
        for (int n = static_cast<int>(random() % 12); n > 0; --n)
            text += pieces[random() % pieces.size()];
        for (int n = random() % 3 == 0 ? static_cast<int>(random() % 4) : 0; n > 0; --n)
            text += static_cast<char>(1 + random() % 255); // no NUL: it ends an inline string
        texts.push_back(text);
    }
    // One document: each text twice, then the next.
    QByteArray document = kHeader + bytes({0x45});
    for (const QByteArray& text : texts)
        for (int twice = 0; twice < 2; ++twice)
            document += bytes({0x4B, 0x03}) + text + bytes({0x00, 0x01});
    document += bytes({0x01});
    Parser p(document);
    ASSERT_EQ(p.nextTag(0), astag::SyncSync);
    for (const QByteArray& text : texts) {
        const QString expected = qtDecoded(text);
        for (int twice = 0; twice < 2; ++twice) {
            ASSERT_NE(p.nextTag(astag::SyncSync), Parser::kEnd);
            const QString read = p.getStringValue();
            ASSERT_EQ(read.isNull(), expected.isNull()) << text.toHex(' ').constData();
            ASSERT_EQ(read, expected) << text.toHex(' ').constData();
        }
    }
    EXPECT_EQ(p.nextTag(astag::SyncSync), Parser::kEnd);
}

TEST(WbxmlReader, DepthAndIntegerLimits) {
    QByteArray deep = kHeader;
    for (int i = 0; i < 300; ++i)
        deep.append(static_cast<char>(0x4F));
    Parser p(deep);
    EXPECT_THROW(
        {
            while (p.nextTag(p.tag()) != Parser::kEnd) {
            }
        },
        ParserException);

    Parser big(kHeader + bytes({0x4E, 0x03}) + QByteArray("99999999999999999999") + bytes({0x00, 0x01}));
    ASSERT_EQ(big.nextTag(0), astag::SyncStatus);
    EXPECT_THROW(big.getIntValue(), ParserException);

    Parser negative(kHeader + bytes({0x4E, 0x03, '-', '1', 0x00, 0x01}));
    ASSERT_EQ(negative.nextTag(0), astag::SyncStatus);
    EXPECT_THROW(negative.getIntValue(), ParserException);
}

TEST(WbxmlReader, ValueConversions) {
    auto valueOf = [](const QByteArray& content) -> QByteArray {
        return kHeader + bytes({0x4E}) + content + bytes({0x01});
    };
    {
        Parser p(valueOf(bytes({0x03, ' ', '1', '.', '5', 'e', '2', 'x', 0x00})));
        p.nextTag(0);
        EXPECT_DOUBLE_EQ(p.getDoubleValue(), 150.0);
    }
    {
        Parser p(valueOf(bytes({0x03, 0xC3, 0x28, 0x00}))); // not UTF-8
        p.nextTag(0);
        EXPECT_TRUE(p.getStringValue().isNull());
    }
    {
        Parser p(valueOf(bytes({0xC3, 0x02, 0xAB, 0xCD})));
        p.nextTag(0);
        EXPECT_EQ(p.getDataValueFromBytes(), bytes({0xAB, 0xCD}));
    }
    {
        Parser p(valueOf(QByteArray("\x03") + QByteArray("2016-03-01T10:20:30.456Z") + QByteArray(1, '\0')));
        p.nextTag(0);
        EXPECT_EQ(p.getDateValue(), fnd::Date::fromMSecsSinceEpoch(1456827630456LL));
    }
    {
        Parser p(valueOf(QByteArray("\x03") + QByteArray("20160301T102030Z junk") + QByteArray(1, '\0')));
        p.nextTag(0);
        EXPECT_FALSE(p.getCalendarStyleDateValue());
    }
    EXPECT_EQ(Parser::stringWithBytes("\x48\xE9", 2), QStringLiteral("H\u00e9"));
    EXPECT_EQ(Parser::stringWithBytes("a\x81"
                                      "b",
                                      3),
              QStringLiteral("ab")); // 81 is undefined in Windows-1252
}

// Every shape a value can take (no content, an immediate END, an inline string or opaque data, each
// with or without page switches around it) with every kind of content (short, medium and long ASCII
// text, other UTF-8, bytes that are not UTF-8, texts that share their first and last eight bytes,
// short texts that differ in one byte, repeated texts), read by each getter and compared with what was
// written. The values are checked after the reader is gone.
TEST(WbxmlReader, EveryValueShapeThroughEveryGetter) {
    enum Shape { NoContent, OnlyEnd, Inline, InlineWithSwitches, Opaque, OpaqueWithSwitches };
    struct Element {
        Shape shape;
        QByteArray content; // the inline string's or the opaque data's bytes
        bool utf8;          // the content is valid UTF-8
    };
    const QByteArray texts[] = {
        "k",
        "IPM.Note",
        "\"Anna Berg\" <anna.berg@example.com>",
        "abcdefgh-1-ijklmnop", // these two share length and first and last eight bytes
        "abcdefgh-2-ijklmnop",
        QByteArray(63, 'm') + "!",
        QByteArray(65, 'n'),
        QByteArray(300, 'x') + "end",
        "2016-03-01T10:20:30.456Z",
        "12345",
        "0",
        // Integers: the longest read in one go (18 digits), the largest (19, read as any value is),
        // and digits followed by a letter.
        "123456789012345678",
        "9223372036854775807",
        "12a",
        QStringLiteral("Gr\u00fc\u00dfe \u20ac ").toUtf8() + QString::fromUcs4(U"\U0001F600").toUtf8(),
        QByteArray(40, 'a') + QStringLiteral("\u00e9").toUtf8(),
        QByteArray(70, 'b') + QStringLiteral("\u00e9").toUtf8(), // beyond the first 64 bytes
        // Short texts of one length that differ in one byte, and two of 17 bytes that differ only
        // in the ninth (their first and last eight bytes are the same).
        "ab",
        "ac",
        "abc",
        "axc",
        "abcde",
        "abxde",
        "abcdefg",
        "abcxefg",
        "abcdefgh1ijklmnop",
        "abcdefgh2ijklmnop",
        // Long texts: the NUL at several offsets, a byte beyond ASCII inside one.
        QByteArray(100, 'r'),
        QByteArray(117, 's'),
        QByteArray(47, 'p') + QStringLiteral("\u00e9").toUtf8() + QByteArray(50, 'q'),
        QByteArray(2000, 't') + QStringLiteral("\u00e9").toUtf8(),
    };
    const QByteArray notUtf8[] = {
        bytes({0xC3, 0x28}), bytes({'a', 0x80, 'b'}), QByteArray(20, 'c') + bytes({0xFF}),
        QByteArray(90, 'd') + bytes({0xE2, 0x82}), QByteArray(60, 'e') + bytes({0xFF}) + QByteArray(60, 'f')};
    const QByteArray opaque[] = {QByteArray(), bytes({0x00, 0x01, 0xFF}), QByteArray(16, '\x5A'),
                                 QByteArray(200, '\x7E')};

    std::mt19937 random(16);
    std::vector<Element> elements;
    for (int i = 0; i < 400; ++i) {
        const auto shape = static_cast<Shape>(random() % 6);
        if (shape == Opaque || shape == OpaqueWithSwitches)
            elements.push_back({shape, opaque[random() % std::size(opaque)], false});
        else if (random() % 5 == 0)
            elements.push_back({shape, notUtf8[random() % std::size(notUtf8)], false});
        else
            elements.push_back({shape, texts[random() % std::size(texts)], true});
    }
    // Status elements (page 0, token 0E) under Sync.
    QByteArray document = kHeader + bytes({0x45});
    for (const Element& e : elements) {
        switch (e.shape) {
        case NoContent:
            document += bytes({0x0E});
            break;
        case OnlyEnd:
            document += bytes({0x4E, 0x01});
            break;
        case Inline:
            document += bytes({0x4E, 0x03}) + e.content + bytes({0x00, 0x01});
            break;
        case InlineWithSwitches:
            document += bytes({0x4E, 0x00, 0x00, 0x03}) + e.content + bytes({0x00, 0x00, 0x00, 0x01});
            break;
        case Opaque:
        case OpaqueWithSwitches: {
            QByteArray length;
            quint32 n = static_cast<quint32>(e.content.size());
            length.prepend(static_cast<char>(n & 0x7F));
            while (n >>= 7)
                length.prepend(static_cast<char>(0x80 | (n & 0x7F)));
            const QByteArray around = e.shape == Opaque ? QByteArray() : bytes({0x00, 0x00});
            document += bytes({0x4E}) + around + bytes({0xC3}) + length + e.content + around + bytes({0x01});
            break;
        }
        }
    }
    document += bytes({0x01});

    auto isText = [](const Element& e) { return e.shape == Inline || e.shape == InlineWithSwitches; };
    auto isOpaque = [](const Element& e) { return e.shape == Opaque || e.shape == OpaqueWithSwitches; };
    auto expectedText = [&](const Element& e) {
        if (isOpaque(e) || (isText(e) && !e.utf8))
            return QString();
        return isText(e) ? QString::fromUtf8(e.content) : QStringLiteral("");
    };
    // Reads every element with `read`, then lets `check` see each value with the reader gone.
    auto readAll = [&](auto read, auto check) {
        std::vector<decltype(read(std::declval<Parser&>(), elements[0]))> values;
        {
            // A copy of its own that nothing else holds: only the texts keep it once the reader goes.
            Parser p(QByteArray(document.constData(), document.size()));
            ASSERT_EQ(p.nextTag(0), astag::SyncSync);
            for (const Element& e : elements) {
                ASSERT_EQ(p.nextTag(astag::SyncSync), astag::SyncStatus);
                values.push_back(read(p, e));
            }
            ASSERT_EQ(p.nextTag(astag::SyncSync), Parser::kEnd);
            ASSERT_EQ(p.nextTag(0), Parser::kEnd);
        }
        for (size_t i = 0; i < elements.size(); ++i) {
            SCOPED_TRACE(::testing::Message() << "element " << i << " shape " << elements[i].shape
                                              << " content " << elements[i].content.toHex().toStdString());
            check(elements[i], values[i]);
        }
    };

    readAll([](Parser& p, const Element&) { return p.getStringValue(); },
            [&](const Element& e, const QString& value) {
                const QString expected = expectedText(e);
                EXPECT_EQ(value, expected);
                EXPECT_EQ(value.isNull(), expected.isNull());
            });
    // The same text left in the reply, read once the reader is gone.
    readAll([](Parser& p, const Element&) { return p.getTextValue(); },
            [&](const Element& e, const ReplyText& value) {
                const QString expected = expectedText(e);
                const QString text = value.toString();
                EXPECT_EQ(text, expected);
                EXPECT_EQ(text.isNull(), expected.isNull());
                EXPECT_EQ(value.isNull(), expected.isNull());
                EXPECT_EQ(value.isEmpty(), expected.isEmpty());
                EXPECT_EQ(QString(value), expected);
            });
    readAll([](Parser& p, const Element&) { return p.getDataValueFromBytes(); },
            [&](const Element& e, const QByteArray& value) {
                EXPECT_EQ(value, isOpaque(e) ? e.content : expectedText(e).toUtf8());
            });
    readAll([](Parser& p, const Element&) { return p.getDataValueView().toByteArray(); },
            [&](const Element& e, const QByteArray& value) {
                EXPECT_EQ(value, isOpaque(e) ? e.content : expectedText(e).toUtf8());
            });
    readAll([](Parser& p, const Element&) { return p.getBase64TextValue(); },
            [&](const Element& e, const QString& value) {
                EXPECT_EQ(value, isOpaque(e) ? QString::fromLatin1(e.content.toBase64()) : expectedText(e));
            });
    // Integers: digits as their number; no content and opaque content as 0; other text is refused.
    readAll(
        [](Parser& p, const Element& e) -> std::optional<qint64> {
            const bool digits =
                !e.content.isEmpty() &&
                std::all_of(e.content.begin(), e.content.end(), [](char c) { return c >= '0' && c <= '9'; });
            if ((e.shape == Inline || e.shape == InlineWithSwitches) && !digits) {
                EXPECT_THROW(p.getIntValue(), ParserException);
                return std::nullopt;
            }
            return p.getIntValue();
        },
        [&](const Element& e, const std::optional<qint64>& value) {
            if (isText(e) && value) {
                EXPECT_EQ(*value, e.content.toLongLong());
            } else if (!isText(e)) {
                EXPECT_EQ(value, 0);
            }
        });
    readAll([](Parser& p, const Element&) { return p.getDateValue(); },
            [&](const Element& e, const std::optional<fnd::Date>& value) {
                if (isText(e) && e.content == "2016-03-01T10:20:30.456Z") {
                    EXPECT_EQ(value, fnd::Date::fromMSecsSinceEpoch(1456827630456LL));
                } else {
                    EXPECT_FALSE(value);
                }
            });
}

// A text left in the reply reads as the string getter reads it, a byte-order mark at its start too,
// and holds its bytes: also when the reader's bytes were not its own (QByteArray::fromRawData), and
// are changed once the reader is gone.
TEST(WbxmlReader, TextLeftInTheReplyOutlivesTheReadersBytes) {
    const QByteArray bom = bytes({0xEF, 0xBB, 0xBF});
    const QByteArray contents[] = {bom, bom + "abc", "plain", QByteArray(100, 'z') + bom};
    for (const QByteArray& content : contents) {
        SCOPED_TRACE(content.toHex().toStdString());
        const QByteArray document = kHeader + bytes({0x45, 0x4E, 0x03}) + content +
                                    bytes({0x00, 0x01, 0x4E, 0x03}) + content + bytes({0x00, 0x01, 0x01});
        QByteArray raw = document; // detached below: a buffer the reader does not own
        raw.detach();
        ReplyText inOwnBytes;
        ReplyText inRawBytes;
        QString asString;
        {
            // A copy of its own that nothing else holds: only the texts keep it once the reader goes.
            Parser own(QByteArray(document.constData(), document.size()));
            ASSERT_EQ(own.nextTag(0), astag::SyncSync);
            ASSERT_EQ(own.nextTag(astag::SyncSync), astag::SyncStatus);
            asString = own.getStringValue();
            ASSERT_EQ(own.nextTag(astag::SyncSync), astag::SyncStatus);
            inOwnBytes = own.getTextValue();
            Parser onRaw(QByteArray::fromRawData(raw.constData(), raw.size()));
            ASSERT_EQ(onRaw.nextTag(0), astag::SyncSync);
            ASSERT_EQ(onRaw.nextTag(astag::SyncSync), astag::SyncStatus);
            inRawBytes = onRaw.getTextValue();
        }
        raw.fill('\x7F');
        for (const ReplyText* text : {&inOwnBytes, &inRawBytes}) {
            EXPECT_EQ(text->toString(), asString);
            EXPECT_EQ(text->isNull(), asString.isNull());
            EXPECT_EQ(text->isEmpty(), asString.isEmpty());
        }
    }
}

// Short texts share blocks of the reader's: each reads as its own string, ends in a NUL as a
// QString does, outlives the reader, and a change to one (in place, appended, or to a copy) leaves
// every other text as it was read, whether the reader and the other texts are still there or gone.
TEST(WbxmlReader, TextsSharingABlockStayApartWhenOneChanges) {
    const QStringList words = {QStringLiteral("Anna"), QStringLiteral("Σοφία"),
                               QStringLiteral("太郎"), QStringLiteral("Ødegård"),
                               QStringLiteral("😀"),    QStringLiteral("user@example.com")};
    QStringList expected;
    for (int i = 0; expected.size() < 60; ++i) {
        QString text = QString::number(i);
        for (int w = 0; w <= i % 9; ++w)
            text += QLatin1Char(' ') + words[(i + w) % words.size()];
        expected << text; // 2 to about 110 bytes, several blocks in all
    }
    expected << QString(200, QLatin1Char('y')) << QStringLiteral("") << QStringLiteral("last");
    QByteArray document = kHeader + bytes({0x45});
    for (const QString& text : expected)
        document += bytes({0x4B, 0x03}) + text.toUtf8() + bytes({0x00, 0x01});
    document += bytes({0x4B, 0x03, 0xC3, 0x00, 0x01}); // not UTF-8: null, between texts of a block
    document += bytes({0x4B, 0x03, 'z', 0x00, 0x01, 0x01});
    expected << QString() << QStringLiteral("z");

    for (const bool readerGone : {false, true}) {
        SCOPED_TRACE(readerGone ? "the reader gone" : "the reader still there");
        QStringList texts;
        auto reader = std::make_unique<Parser>(document);
        ASSERT_EQ(reader->nextTag(0), astag::SyncSync);
        while (reader->nextTag(astag::SyncSync) != Parser::kEnd)
            texts << reader->getStringValue();
        if (readerGone)
            reader.reset();
        ASSERT_EQ(texts, expected);
        for (qsizetype i = 0; i < texts.size(); ++i) {
            ASSERT_EQ(texts[i].isNull(), expected[i].isNull()) << i;
            if (!texts[i].isNull())
                EXPECT_EQ(texts[i].utf16()[texts[i].size()], 0) << i;
        }
        QStringList changed = expected;
        texts[0][0] = QLatin1Char('#');
        changed[0][0] = QLatin1Char('#');
        texts[1].append(QStringLiteral(" and more text than the block has room for after it, ") +
                        QString(300, QLatin1Char('x')));
        changed[1].append(QStringLiteral(" and more text than the block has room for after it, ") +
                          QString(300, QLatin1Char('x')));
        QString copy = texts[2];
        copy.append(QStringLiteral("!"));
        texts[3].truncate(1);
        changed[3].truncate(1);
        texts[4].prepend(QStringLiteral("Re: "));
        changed[4].prepend(QStringLiteral("Re: "));
        EXPECT_EQ(texts, changed);
        EXPECT_EQ(copy, expected[2] + QStringLiteral("!"));
        // A text left alone with its block (the reader gone, or on to later blocks): it may grow in place.
        QString alone = texts[5];
        texts.clear();
        alone.append(QString(40, QLatin1Char('w')));
        EXPECT_EQ(alone, expected[5] + QString(40, QLatin1Char('w')));
    }
}

TEST(WbxmlReader, OpaqueContentReadAsAnIntegerIsZero) {
    // Status 7, then a Status holding opaque data: the second reads as 0, not as the value before it.
    Parser p(kHeader + bytes({0x45, 0x4E, 0x03, '7',  0x00, 0x01, 0x4E, 0xC3, 0x01, '9', 0x01,
                              0x4E, 0x00, 0x00, 0xC3, 0x01, '9',  0x00, 0x00, 0x01, 0x01}));
    ASSERT_EQ(p.nextTag(0), astag::SyncSync);
    ASSERT_EQ(p.nextTag(astag::SyncSync), astag::SyncStatus);
    EXPECT_EQ(p.getIntValue(), 7);
    ASSERT_EQ(p.nextTag(astag::SyncSync), astag::SyncStatus);
    EXPECT_EQ(p.getIntValue(), 0);
    ASSERT_EQ(p.nextTag(astag::SyncSync), astag::SyncStatus);
    EXPECT_EQ(p.getIntValue(), 0); // the same with page switches around it
    EXPECT_EQ(p.nextTag(astag::SyncSync), Parser::kEnd);
}

TEST(WbxmlReader, MeetingIdentifierFromGlobalObjId) {
    auto globalObjIdValue = [](const QByteArray& raw) -> QByteArray {
        return kHeader + bytes({0x00, 0x02, 0x74, 0x03}) + raw.toBase64() + bytes({0x00, 0x01});
    };
    // With the vCal-Uid marker: S = 12 + length of the identifier, + 1 when a NUL ends it (as
    // Exchange writes it; SOGo writes none).
    for (const bool nulEnded : {true, false}) {
        SCOPED_TRACE(nulEnded);
        QByteArray withMarker(40, '\x11');
        const QByteArray uid = "abc-123";
        const quint32 s = 12 + static_cast<quint32>(uid.size()) + (nulEnded ? 1 : 0);
        withMarker[36] = static_cast<char>(s & 0xFF);
        withMarker[37] = withMarker[38] = withMarker[39] = 0;
        withMarker += QByteArray("vCal-Uid") + QByteArray("\x01\x00\x00\x00", 4) + uid;
        if (nulEnded)
            withMarker += QByteArray(1, '\0');
        Parser p(globalObjIdValue(withMarker));
        ASSERT_EQ(p.nextTag(0), astag::EmailGlobalObjId);
        EXPECT_EQ(p.getUIdFromGlobalObjId(), QStringLiteral("abc-123"));
    }

    // Without it: hexadecimal with bytes 16 to 19 written as 00.
    Parser q(globalObjIdValue(QByteArray(40, '\xAB')));
    ASSERT_EQ(q.nextTag(0), astag::EmailGlobalObjId);
    const QString hex = q.getUIdFromGlobalObjId();
    EXPECT_EQ(hex.size(), 80);
    EXPECT_EQ(hex.mid(32, 8), QStringLiteral("00000000"));
    EXPECT_EQ(hex.left(2), QStringLiteral("AB"));
}

TEST(WbxmlTags, PagesAndNames) {
    const auto& pages = Tags::getPages();
    ASSERT_EQ(pages.size(), 26u);
    const int counts[26] = {37, 58, 59, 0,  56, 8,  10, 20, 14, 34, 25, 6,  10,
                            9,  55, 31, 14, 41, 39, 8,  21, 20, 19, 0,  20, 20};
    for (int p = 0; p < 26; ++p)
        EXPECT_EQ(pages[static_cast<size_t>(p)].size(), static_cast<size_t>(counts[p])) << p;
    EXPECT_EQ(Tags::stringForTag(470), QStringLiteral("Folder:FolderSync"));
    EXPECT_EQ(Tags::stringForTag(197), QStringLiteral("tag3:5"));
    EXPECT_EQ(Tags::stringForTag(1097), QStringLiteral("tag17:9"));
    EXPECT_EQ(testsupport::loggedLinesContaining(QStringLiteral("Unexpected tag value tag3:5")).size(), 1u);
    EXPECT_EQ(astag::MReqInstanceId, 526);
}

TEST(WbxmlTags, EveryNamedTokenIsTheElementLibwbxml2Knows) {
    // Each named token, written alone, decodes with libwbxml2 to an element of the same name.
    const auto& pages = Tags::getPages();
    int checked = 0;
    for (int page = 0; page < 25; ++page) {
        for (size_t i = 0; i < pages[static_cast<size_t>(page)].size(); ++i) {
            const QString name = pages[static_cast<size_t>(page)][i];
            if (name.contains(QStringLiteral("unused")) || page == 25)
                continue;
            const QString label = name.section(QLatin1Char(':'), 1);
            Serializer s;
            s.addEmptyTag(page * 64 + static_cast<qint64>(i) + 5);
            s.done();
            const auto xml = testsupport::wbxmlToXml(s.getDataBuffer());
            ASSERT_TRUE(xml) << name.toStdString();
            const QString element =
                xml->section(QLatin1Char('<'), 1).section(QRegularExpression(QStringLiteral("[ />]")), 0, 0);
            // libwbxml2 spells a few labels differently; compare without separators.
            auto plain = [](QString t) {
                return t.remove(QLatin1Char('_')).remove(QLatin1Char('-')).toLower();
            };
            if (plain(element) != plain(label) && !(label == QStringLiteral("RightsManagementInformation")) &&
                !(label == QStringLiteral("ReplyTo")) && !(label == QStringLiteral("ProposedStartTime")) &&
                !(label == QStringLiteral("ProposedEndTime")) &&
                !(label == QStringLiteral("AccountOnlyRemoteWipe")))
                ADD_FAILURE() << name.toStdString() << " decodes as " << element.toStdString();
            ++checked;
        }
    }
    EXPECT_GT(checked, 500);
}

TEST(ActiveSyncDates, AgreeWithTheGeneralFormatterOnBothFormats) {
    // The hand-written reader and writer against an ICU formatter set up the standard way.
    fnd::DateFormatter full;
    DateFormatterUtils::setRFC3339GMTDateFormat(full, ActiveSyncDates::kDateTimeFormat);
    fnd::DateFormatter compact;
    DateFormatterUtils::setRFC3339GMTDateFormat(compact, ActiveSyncDates::kCompactDateTimeFormat);
    std::mt19937_64 random(7);
    for (int i = 0; i < 2000; ++i) {
        // Years 1 to 9999, whole milliseconds.
        const qint64 ms = static_cast<qint64>(random() % 315537897600000ULL) - 62135596800000LL;
        const fnd::Date date = fnd::Date::fromMSecsSinceEpoch(ms);
        const QString text = ActiveSyncDates::formatDateTime(date);
        ASSERT_EQ(text, full.stringFromDate(date)) << ms;
        ASSERT_EQ(ActiveSyncDates::parseDateTime(text), date);
        const QByteArray latin1 = text.toLatin1(); // the reader's bytes, read without a QString
        ASSERT_EQ(ActiveSyncDates::parseDateTime(QLatin1StringView(latin1)), date) << latin1.constData();
        const QString compactText = ActiveSyncDates::formatCompactDateTime(date);
        ASSERT_EQ(compactText, compact.stringFromDate(date)) << ms;
        ASSERT_EQ(ActiveSyncDates::parseCompactDateTime(compactText),
                  fnd::Date::fromMSecsSinceEpoch(ms - ((ms % 1000) + 1000) % 1000));
    }
    for (const char* bad :
         {"2016-02-30T10:20:30.456Z", "2016-13-01T10:20:30.456Z", "2016-03-01T24:00:00.000Z",
          "2016-03-01T10:20:30.456Z ", "2016-03-01 10:20:30.456Z", "+016-03-01T10:20:30.456Z", ""}) {
        EXPECT_FALSE(ActiveSyncDates::parseDateTime(QString::fromLatin1(bad))) << bad;
        EXPECT_FALSE(ActiveSyncDates::parseDateTime(QLatin1StringView(bad))) << bad;
    }
    // Each byte of the usual form in turn replaced by one next to the digits or the separators.
    const QByteArray usual = "2016-03-01T10:20:30.456Z";
    for (qsizetype at = 0; at < usual.size(); ++at) {
        for (const char other : {'/', ':', '0', '9', '-', 'T', '.', 'Z', '\xB9'}) {
            QByteArray changed = usual;
            changed[at] = other;
            EXPECT_EQ(ActiveSyncDates::parseDateTime(QLatin1StringView(changed)),
                      ActiveSyncDates::parseDateTime(QString::fromLatin1(changed)))
                << changed.constData();
        }
    }
    // Unusual forms are read as the formatter reads them.
    for (const char* odd :
         {"2016-03-01T10:20:30.45Z", "2016-03-01T10:20:30.4567Z", "1500-03-01T10:20:30.456Z"}) {
        EXPECT_EQ(ActiveSyncDates::parseDateTime(QString::fromLatin1(odd)),
                  full.dateFromString(QString::fromLatin1(odd)))
            << odd;
        EXPECT_EQ(ActiveSyncDates::parseDateTime(QLatin1StringView(odd)),
                  full.dateFromString(QString::fromLatin1(odd)))
            << odd;
    }
    EXPECT_EQ(ActiveSyncDates::parseCompactDateTime(QStringLiteral("20240229T235959Z")),
              compact.dateFromString(QStringLiteral("20240229T235959Z")));
    EXPECT_FALSE(ActiveSyncDates::parseCompactDateTime(QStringLiteral("20230229T235959Z")));
}

} // namespace wbxml_codec_test
