// The byte buffer under the MIME reader and its three decoders.
#include "LogCapture.h"
#include "TestSupport.h"
#include "logging/TvnLog.h"
#include "mime/RFC822StringBuffer.h"

#include <gtest/gtest.h>

namespace string_buffer_test {

namespace {

using namespace Qt::StringLiterals;

// The two expectations are independent. {"a=4", nothing, null} says that the decoder refuses the
// input and logs none of the warnings the test watches for.
struct DecoderCase {
    QByteArray input;
    std::optional<QByteArray> output; // nothing: the decoder refuses the input
    const char* message;              // the warning logged, or null for none
};

// Runs one decoder over each case, checking its output and whether its warning was logged. A marker
// line before each case tells which case logged what (the log is read once, at the end).
template <typename Decode>
void checkDecoder(const std::vector<DecoderCase>& cases, Decode decode,
                  const std::vector<QString>& allMessages) {
    for (size_t i = 0; i < cases.size(); ++i) {
        // The marker has to be logged before the decoder runs, so that a warning the decoder logs
        // lands after the marker of its own case.
        TVN_LOG(TVNLOG_INFO, u"decoder case %ld", static_cast<qint64>(i));
        auto buffer = decode(cases[i].input);
        std::optional<QByteArray> data;
        if (buffer)
            data = buffer->getData();
        // Optionals are compared, so a refusal and an empty result differ: "" must give an engaged
        // optional holding no bytes, while a refused input leaves data without a value.
        EXPECT_EQ(data, cases[i].output) << cases[i].input.toStdString();
    }
    // This closing marker carries an index one past the last case. Lines logged after it fail the
    // range check below and are charged to no case.
    TVN_LOG(TVNLOG_INFO, u"decoder case %ld", static_cast<qint64>(cases.size()));
    std::vector<QStringList> loggedByCase(cases.size());
    // Stays -1 until the first marker is read, so lines logged before the first case are skipped.
    qint64 current = -1;
    for (const auto& line : testsupport::loggedLines()) {
        if (line.text.startsWith(u"decoder case "_s)) {
            // "decoder case " is 13 characters long, so the rest of the line is the index:
            // "decoder case 12" gives 12.
            current = line.text.mid(13).toLongLong();
            continue;
        }
        if (current >= 0 && current < static_cast<qint64>(cases.size()))
            loggedByCase[static_cast<size_t>(current)].append(line.text);
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        const QString logged = loggedByCase[i].join(u'\n');
        for (const QString& message : allMessages) {
            // Each known warning is checked against each case, not just the expected one. A case
            // with a null message therefore fails if any of them was logged, and a case with a
            // message fails if another one shows up as well.
            const bool expected = cases[i].message && message == QString::fromLatin1(cases[i].message);
            EXPECT_EQ(logged.contains(message), expected)
                << cases[i].input.toStdString() << ": " << message.toStdString();
        }
    }
}

} // namespace

// Five bytes go into a buffer for three. The length goes on counting past the capacity, which is
// how the buffer knows it overflowed, and each of the two refused conversions logs the warning
// once, hence two lines.
TEST(StringBuffer, OverflowIsCountedAndRefusesBothConversions) {
    RFC822StringBuffer buffer(3);
    buffer.addChars("abcde");
    EXPECT_EQ(buffer.currentLength(), 5u);
    EXPECT_FALSE(buffer.isValid());
    EXPECT_FALSE(buffer.getStringWithEncoding(fnd::kUTF8StringEncoding));
    EXPECT_FALSE(buffer.getData());
    EXPECT_EQ(testsupport::loggedLinesContaining(u"Buffer overflow: Length = 5, max length = 3"_s).size(),
              2u);
    EXPECT_EQ(buffer.maxLength(), 3u); // unchanged by the refused conversions
}

TEST(StringBuffer, AConversionEmptiesTheBufferAndASecondOneFails) {
    // Both buffers are filled exactly to capacity, which still counts as valid. A successful
    // conversion leaves both lengths at 0 and the buffer invalid, so the contents can be taken
    // only once.
    for (const int length : {255, 256}) {
        RFC822StringBuffer buffer(static_cast<quint64>(length));
        const QByteArray text(length, 'x');
        buffer.addChars(text);
        EXPECT_EQ(buffer.getStringWithEncoding(fnd::kUTF8StringEncoding), QString::fromLatin1(text));
        EXPECT_EQ(buffer.maxLength(), 0u);
        EXPECT_EQ(buffer.currentLength(), 0u);
        EXPECT_FALSE(buffer.isValid());
        EXPECT_FALSE(buffer.getStringWithEncoding(fnd::kUTF8StringEncoding));
    }
}

TEST(StringBuffer, AFailedConversionKeepsTheBytes) {
    RFC822StringBuffer buffer(2);
    // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 cannot continue it, so the UTF-8 conversion
    // fails. Latin-1 maps each byte to a character, so the same two bytes then convert, which
    // shows that the failure did not empty the buffer.
    buffer.addChars("\xC3\x28");
    EXPECT_FALSE(buffer.getStringWithEncoding(fnd::kUTF8StringEncoding));
    EXPECT_EQ(
        testsupport::loggedLinesContaining(u"Failed to convert 2 bytes of buffer data to NSString"_s).size(),
        1u);
    EXPECT_EQ(buffer.getStringWithEncoding(fnd::kISOLatin1StringEncoding), u"\u00C3("_s);
}

TEST(StringBuffer, UnreasonableCapacitiesMakeAnInvalidBuffer) {
    // The value is two below 2^64. The buffer falls back to a capacity of 0, so even a single
    // added character takes the count past the maximum.
    RFC822StringBuffer buffer(~quint64(0) - 1);
    EXPECT_FALSE(buffer.isValid());
    EXPECT_EQ(buffer.maxLength(), 0u);
    EXPECT_EQ(testsupport::loggedLinesContaining(u"Buffer size unreasonably large"_s).size(), 1u);
    buffer.addChar('a'); // counted, not stored
    EXPECT_EQ(buffer.currentLength(), 1u);
}

TEST(StringBuffer, TextInCharsets) {
    // The byte 0xE9 means something else in each charset: U+0418 in koi8-r, U+00E9 in Latin-1,
    // nothing in ASCII, and in UTF-8 the start of a longer sequence that is cut off here.
    EXPECT_EQ(RFC822StringBuffer::decodeText("caf\xE9", 0x80000A02), u"caf\u0418"_s); // koi8-r
    EXPECT_EQ(RFC822StringBuffer::decodeText("caf\xE9", fnd::kISOLatin1StringEncoding), u"caf\u00E9"_s);
    EXPECT_FALSE(RFC822StringBuffer::decodeText("caf\xE9", fnd::kASCIIStringEncoding));
    EXPECT_FALSE(RFC822StringBuffer::decodeText("caf\xE9", fnd::kUTF8StringEncoding));
    EXPECT_FALSE(RFC822StringBuffer::decodeText("x", fnd::kInvalidStringEncoding));
}

TEST(StringBuffer, QuotedPrintable) {
    // A soft break "=" CR LF vanishes, even with blanks after the "=". Blanks before a hard break
    // are dropped but kept at the end of the input. A malformed "=" sequence is refused without a
    // warning, while a stray CR, LF or 8-bit byte is refused with one.
    const std::vector<DecoderCase> cases = {
        {"a=\r\nb", "ab", nullptr},
        {"a =\t \r\nb", "a b", nullptr},
        {"a \t\r\nb", "a\r\nb", nullptr},
        {"a  b", "a  b", nullptr},
        {"tail \t", "tail \t", nullptr},
        {"a=41", "aA", nullptr},
        {"=c3=A9", "\xC3\xA9", nullptr},
        {"a=4", std::nullopt, nullptr},
        {"a=\nb", std::nullopt, nullptr},
        {"=zz", std::nullopt, nullptr},
        {"= x", std::nullopt, nullptr},
        {"a=00b", std::nullopt, "=00 sequence producing nul byte"},
        {"a\nb", std::nullopt, "Invalid character in quoted printable buffer"},
        {"a\rb", std::nullopt, "Invalid character in quoted printable buffer"},
        {"caf\xE9", std::nullopt, "Invalid character in quoted printable buffer"},
        {"", QByteArray(""), nullptr},
    };
    checkDecoder(cases,
                 [](const QByteArray& in) { return RFC822StringBuffer::createWithQuotedPrintable(in); },
                 {u"=00 sequence producing nul byte"_s, u"Invalid character in quoted printable buffer"_s});
}

TEST(StringBuffer, QEncoding) {
    // Underscore stands for a space here, and a literal space or question mark is refused. Unlike
    // in quoted-printable, a bad "=" sequence logs a warning of its own.
    const std::vector<DecoderCase> cases = {
        {"Hello_World=21", "Hello World!", nullptr},
        {"=c3=a9t=C3=A9", "\xC3\xA9t\xC3\xA9", nullptr},
        {"a b", std::nullopt, "Illegal character in Q encoding"},
        {"a?b", std::nullopt, "Illegal character in Q encoding"},
        {"caf\xE9", std::nullopt, "Illegal character in Q encoding"},
        {"=4G", std::nullopt, "= character not followed by two hex digits"},
        {"=G4", std::nullopt, "= character not followed by two hex digits"},
        {"end=", std::nullopt, "= character not followed by two hex digits"},
        {"=00", std::nullopt, "=00 sequence producing nul byte"},
        {"", QByteArray(""), nullptr},
    };
    checkDecoder(cases, [](const QByteArray& in) { return RFC822StringBuffer::createWithQEncoded(in); },
                 {u"Illegal character in Q encoding"_s, u"= character not followed by two hex digits"_s,
                  u"=00 sequence producing nul byte"_s});
}

TEST(StringBuffer, Base64) {
    // CR LF, space and tab are skipped, even between two padding signs, but a lone CR or LF is
    // refused. Wrong lengths such as "QQ", "QUJDR" and "QQ===" are refused silently, while data
    // after the padding is reported as incorrect characters.
    const std::vector<DecoderCase> cases = {
        {"QUJD", "ABC", nullptr},
        {"QUI=", "AB", nullptr},
        {"QQ==", "A", nullptr},
        {"QUJD\r\nREVG", "ABCDEF", nullptr},
        {"QU JD\tREVG", "ABCDEF", nullptr},
        {"QQ=\r\n=", "A", nullptr},
        {"QUJD\nREVG", std::nullopt, "Base 64 buffer containing incorrect characters"},
        {"QUJD\rREVG", std::nullopt, "Base 64 buffer containing incorrect characters"},
        {"QUJ*", std::nullopt, "Base 64 buffer containing incorrect characters"},
        {"QQ", std::nullopt, nullptr},
        {"QUJDR", std::nullopt, nullptr},
        {"QQ==QQ==", std::nullopt, "Base 64 buffer containing incorrect characters"},
        {"QQ===", std::nullopt, nullptr},
        {"", QByteArray(""), nullptr},
    };
    checkDecoder(cases, [](const QByteArray& in) { return RFC822StringBuffer::createWithBase64(in); },
                 {u"Base 64 buffer containing incorrect characters"_s});
}

TEST(StringBuffer, Base64OfEveryByteValueRoundTrips) {
    QByteArray all;
    // 7 is odd, so i * 7 runs through all 256 byte values in each 256 steps. The 770 bytes hold
    // the full set three times, plus two more.
    for (int i = 0; i < 256 * 3 + 2; ++i)
        all.append(static_cast<char>(i * 7));
    // The lengths cover each kind of ending: 0 and 3 need no padding, 1 needs two signs, and 2 and
    // 770 (3 * 256 + 2) need one.
    for (const qsizetype length : {qsizetype(0), qsizetype(1), qsizetype(2), qsizetype(3), all.size()}) {
        const QByteArray data = all.left(length);
        auto buffer = RFC822StringBuffer::createWithBase64(data.toBase64());
        ASSERT_TRUE(buffer);
        EXPECT_EQ(buffer->getData(), data) << length;
    }
}

} // namespace string_buffer_test
