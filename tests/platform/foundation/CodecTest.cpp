/*
 * Checks Base64 encoding and decoding, UUID creation and SHA-256 against fixed texts, round trips
 * and rules of shape. The Base64 tests build on one another: the RFC table fixes the plain form,
 * the round trip adds line wrapping, and the later ones settle which texts strict decoding refuses
 * and what the tolerant mode skips. A refusal is an empty optional, so decoding to no bytes and
 * failing to decode stay distinct. The tests share no changing state and can run in any order.
 */
#include "platform/foundation/Codec.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <gtest/gtest.h>

namespace codec_test {

using namespace fnd;

namespace {

struct Base64Case {
    const char* plain;
    const char* encoded;
};

// RFC 4648, section 10.
const Base64Case kRfcVectors[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
};

} // namespace

TEST(CodecBase64, RfcVectorsEncodeAndDecode) {
    for (const auto& [plain, encoded] : kRfcVectors) {
        SCOPED_TRACE(plain);
        EXPECT_EQ(base64Encode(QByteArray(plain)), QByteArray(encoded));
        EXPECT_EQ(base64EncodeToString(QByteArray(plain)), QString::fromLatin1(encoded));
        const auto decoded = base64Decode(QByteArray(encoded));
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, QByteArray(plain));
    }
}

TEST(CodecBase64, EveryByteValueAndLengthRoundTrips) {
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    // Growing by one byte goes through all three remainders of length / 3, so endings with no, one
    // and two padding signs are covered. At length 256 the data holds each byte value once.
    for (int length = 0; length <= 256; length += 1) {
        const QByteArray data = all.left(length);
        for (const int lineLength : {0, 64, 76}) {
            const QByteArray encoded = base64Encode(data, {lineLength});
            // Strict decoding refuses line breaks, so wrapped text needs the tolerant mode.
            // Unwrapped output (line length 0) is decoded strictly, which also shows that no break
            // was put into it.
            const auto decoded = base64Decode(encoded, /*ignoreUnknownCharacters=*/lineLength != 0);
            ASSERT_TRUE(decoded.has_value()) << length << " " << lineLength;
            EXPECT_EQ(*decoded, data);
        }
    }
}

TEST(CodecBase64, LineBreaksGoBetweenFullLinesOnly) {
    const QByteArray data(120, 'x'); // 160 Base64 characters
    const QByteArray mime = base64Encode(data, {76});
    // The 160 characters split into 76 + 76 + 8. Splitting at LF leaves the CR at the end of the
    // first two pieces.
    const QList<QByteArray> lines = mime.split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].size(), 77); // 76 + CR
    EXPECT_TRUE(lines[0].endsWith('\r'));
    EXPECT_EQ(lines[1].size(), 77);
    EXPECT_EQ(lines[2].size(), 8); // no line ending after the last line
    EXPECT_FALSE(mime.endsWith('\n'));

    const QByteArray pem = base64Encode(data, {64, QByteArrayLiteral("\n")});
    // Here 160 = 64 + 64 + 32, and the ending passed in takes the place of CR LF.
    EXPECT_EQ(pem.split('\n').size(), 3);
    EXPECT_EQ(pem.indexOf('\n'), 64);
    EXPECT_EQ(pem.indexOf('\r'), -1);

    // Exactly one full line: no line ending at all.
    EXPECT_EQ(base64Encode(QByteArray(57, 'x'), {76}).size(), 76);
}

TEST(CodecBase64, StrictDecodingRefusesAnythingMalformed) {
    const char* const bad[] = {
        "Zg",          // missing padding
        "Zg=",         // incomplete padding
        "Zg===",       // too much padding
        "Z===",        // padding after one digit
        "====",        // padding only
        "=Zg=",        // padding first
        "Zm=v",        // digit after padding
        "Zg==Zg==",    // two padded groups
        "Zm9",         // length not a multiple of four
        "Zm9v\n",      // line break
        "Zm 9v",       // space
        "Zm9v!",       // outside the alphabet
        "Zm9-",        // URL-safe alphabet
        "Zm9\xC3\xA9", // non-ASCII
    };
    for (const char* text : bad)
        EXPECT_FALSE(base64Decode(QByteArray(text)).has_value()) << text;
}

TEST(CodecBase64, IgnoringUnknownCharactersSkipsNoiseButKeepsTheRules) {
    EXPECT_EQ(base64Decode(QByteArray("Zm9v\r\nYmFy"), true), QByteArray("foobar"));
    EXPECT_EQ(base64Decode(QByteArray(" Zm9v YmE=\n"), true), QByteArray("fooba"));
    EXPECT_EQ(base64Decode(QByteArray("Zm9v*!YmFy"), true), QByteArray("foobar"));
    // Noise alone decodes to a present but empty array, not to a refusal.
    EXPECT_EQ(base64Decode(QByteArray("\n\t "), true), QByteArray());
    // Padding is not noise: its rules still hold.
    EXPECT_FALSE(base64Decode(QByteArray("Zg=\n"), true).has_value());
    EXPECT_FALSE(base64Decode(QByteArray("Zg==\nZg=="), true).has_value());
    // The skipped space does not stand in for a digit: three digits remain, which is no full
    // group.
    EXPECT_FALSE(base64Decode(QByteArray("Zm9 "), true).has_value());
}

TEST(CodecUuid, UpperCaseVersion4AndUnique) {
    // The third group must start with the version digit 4 and the fourth with 8, 9, A or B, the
    // variant bits. Static, so the expression is built once.
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$"));
    QSet<QString> seen;
    for (int i = 0; i < 1000; ++i) {
        const QString uuid = createUuidString();
        ASSERT_TRUE(pattern.match(uuid).hasMatch()) << uuid.toStdString();
        seen.insert(uuid);
    }
    // The set drops duplicates, so a single repeated UUID would leave fewer than 1000 entries.
    EXPECT_EQ(seen.size(), 1000);
}

TEST(CodecSha256, KnownDigests) {
    const struct {
        QByteArray input;
        const char* hex;
    } cases[] = {
        {QByteArray(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {QByteArray("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {QByteArray("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sha256Hex(c.input), QString::fromLatin1(c.hex));
        // The raw digest is checked against the same hex text turned back into bytes, so one table
        // serves both functions.
        EXPECT_EQ(sha256(c.input), QByteArray::fromHex(c.hex));
    }
}

} // namespace codec_test
