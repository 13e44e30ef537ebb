/*
 * Checks conversion between bytes and text by charset, the lookup between charset names and
 * numeric encodings, and use of one converter from several threads. Most tests walk a table of
 * rows: a row's charset name becomes a converter, its bytes or text go through decode or encode,
 * and the result is compared with a written-out value or with the starting text. Strict conversion
 * is expected to give an error carrying a code and a position, while substituting conversion is
 * expected to succeed with a replacement in the output. The encoding table is tied to the
 * converters by going from number to name, back to number, and then through a real conversion.
 */
#include "platform/foundation/CharsetConverter.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace charset_converter_test {

using namespace fnd;
using namespace Qt::StringLiterals;

namespace {

// Uses EXPECT because ASSERT returns without a value and so can't be used in a function that
// returns a converter. A name that can't be opened is therefore recorded here, with the name in
// the message, before value() is called.
CharsetConverter converter(const QString& name) {
    auto created = CharsetConverter::create(name);
    EXPECT_TRUE(created.ok()) << name.toStdString();
    return created.value();
}

// Taking unsigned char lets rows spell bytes above 0x7F, such as 0xE9, without a narrowing error
// in the braces. The cast is needed because QByteArray stores plain char.
QByteArray bytes(std::initializer_list<unsigned char> values) {
    QByteArray result;
    for (const unsigned char value : values)
        result.append(static_cast<char>(value));
    return result;
}

} // namespace

TEST(CharsetConverterNames, LookupIgnoresCaseAndKnowsAliases) {
    struct Case {
        const char16_t* name;
        const char16_t* preferred;
    };
    // The expected name is the preferred spelling, not the one asked for: "SJIS" must report
    // "Shift_JIS". The koi8-r row also requires that spaces around a name are ignored.
    const Case cases[] = {
        {u"utf-8", u"UTF-8"},
        {u"UTF8", u"UTF-8"},
        {u"Latin1", u"ISO-8859-1"},
        {u"CP1252", u"windows-1252"},
        {u"SJIS", u"Shift_JIS"},
        {u" koi8-r ", u"KOI8-R"},
        {u"iso-2022-JP", u"ISO-2022-JP"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(converter(QString::fromUtf16(c.name)).name(), QString::fromUtf16(c.preferred));
}

TEST(CharsetConverterNames, UnknownOrMalformedNamesAreErrors) {
    // Covers an unknown name, empty and blank names, a name with a comma option, a path, a
    // non-ASCII dash in place of the hyphen, and a 200-character name. All must give the same
    // error code, so callers need to handle just one case.
    for (const QString& name : {u"x-no-such-set"_s, u""_s, u"   "_s, u"UTF-8,version=1"_s,
                                u"../../etc/passwd"_s, u"utf\u20138"_s, QString(200, u'a')}) {
        const auto created = CharsetConverter::create(name);
        ASSERT_FALSE(created.ok()) << name.toStdString();
        EXPECT_EQ(created.error().domain(), QString::fromUtf16(kCocoaErrorDomain));
        EXPECT_EQ(created.error().code(), CharsetConverter::kUnknownCharsetError);
    }
    // The numeric overload must refuse numbers it has no charset for. kInvalidStringEncoding is
    // also what a failed name lookup returns, so passing that result straight on still ends in an
    // error.
    EXPECT_FALSE(CharsetConverter::create(StringEncoding{12345}).ok());
    EXPECT_FALSE(CharsetConverter::create(kInvalidStringEncoding).ok());
}

TEST(CharsetConverterConversion, KnownBytesDecode) {
    struct Case {
        const char16_t* charset;
        QByteArray bytes;
        const char16_t* text;
    };
    // The first two rows share byte 0x80 to keep two similar charsets apart: it is the euro sign
    // in windows-1252 but the control character U+0080 in iso-8859-1. The iso-2022-jp row switches
    // to two-byte characters with one escape sequence and back with another, so the final 0x41
    // must come out as a plain A and neither escape may appear in the text.
    const Case cases[] = {
        {u"windows-1252", bytes({0x80, 0x20, 0xE9}), u"\u20ac \u00e9"},
        {u"iso-8859-1", bytes({0x80, 0xE9}), u"\u0080\u00e9"},
        {u"shift_jis", bytes({0x93, 0xFA, 0x96, 0x7B}), u"\u65e5\u672c"},
        {u"koi8-r", bytes({0xF0, 0xD2, 0xC9, 0xD7, 0xC5, 0xD4}), u"\u041f\u0440\u0438\u0432\u0435\u0442"},
        {u"gbk", bytes({0xD6, 0xD0, 0xCE, 0xC4}), u"\u4e2d\u6587"},
        {u"big5", bytes({0xA4, 0xA4, 0xA4, 0xE5}), u"\u4e2d\u6587"},
        {u"iso-2022-jp", bytes({0x1B, 0x24, 0x42, 0x46, 0x7C, 0x1B, 0x28, 0x42, 0x41}), u"\u65e5A"},
        {u"utf-16", bytes({0xFF, 0xFE, 0x41, 0x00}), u"A"}, // the byte-order mark decides and goes
    };
    for (const auto& c : cases) {
        const auto text = converter(QString::fromUtf16(c.charset)).decode(c.bytes);
        // ASSERT ends the test at the first failing row, since value() on the next line needs a
        // success. The charset name in the message tells which row it was.
        ASSERT_TRUE(text.ok()) << QString::fromUtf16(c.charset).toStdString();
        EXPECT_EQ(text.value(), QString::fromUtf16(c.text)) << QString::fromUtf16(c.charset).toStdString();
    }
}

TEST(CharsetConverterConversion, TextRoundTripsThroughEveryCharsetThatCanHoldIt) {
    struct Case {
        const char16_t* charset;
        const char16_t* text;
    };
    // U+1F600 takes two UTF-16 units in a QString, so those rows check that surrogate pairs are
    // joined and split correctly. The iso-2022-jp text goes from ASCII to Japanese and back, which
    // needs a mode switch in each direction.
    const Case cases[] = {
        {u"utf-8", u"A\u00e9\u4e2d\U0001F600"},
        {u"gb18030", u"A\u00e9\u4e2d\U0001F600"}, // GB 18030 covers all of Unicode
        {u"utf-16le", u"A\U0001F600"},
        {u"utf-32", u"A\U0001F600"},
        {u"iso-8859-15", u"\u20ac uro"},
        {u"shift_jis", u"\u65e5\u672c\u8a9e \uff76\uff85"},
        {u"euc-jp", u"\u65e5\u672c\u8a9e"},
        {u"iso-2022-jp", u"abc \u65e5\u672c\u8a9e def"},
        {u"euc-kr", u"\ud55c\uad6d\uc5b4"},
        {u"big5-hkscs", u"\u4e2d\u6587"},
        {u"ibm866", u"\u041f\u0440\u0438\u0432\u0435\u0442"},
        {u"windows-1256", u"\u0633\u0644\u0627\u0645"},
    };
    for (const auto& c : cases) {
        const CharsetConverter cv = converter(QString::fromUtf16(c.charset));
        const QString text = QString::fromUtf16(c.text);
        const auto encoded = cv.encode(text);
        ASSERT_TRUE(encoded.ok()) << QString::fromUtf16(c.charset).toStdString();
        // The same converter decodes what it just encoded, so nothing left over from encoding may
        // affect the result. If encoding writes a byte-order mark, decoding has to remove it or
        // the comparison fails.
        const auto decoded = cv.decode(encoded.value());
        ASSERT_TRUE(decoded.ok()) << QString::fromUtf16(c.charset).toStdString();
        EXPECT_EQ(decoded.value(), text) << QString::fromUtf16(c.charset).toStdString();
    }
}

TEST(CharsetConverterConversion, InvalidBytesStopWithTheirOffsetUnlessSubstituting) {
    struct Case {
        const char16_t* charset;
        QByteArray bytes;
        // Index of the first byte of the bad sequence, not of the byte that revealed it. In 'a'
        // 'b' 0xC3 '(' 'c' the parenthesis shows that 0xC3 is incomplete, yet the offset is 2, and
        // the parenthesis itself survives substitution. In the iso-2022-jp row the three escape
        // bytes count too, giving 3.
        qsizetype offset;
        // Null where the exact replacement text is not pinned; such rows only require a U+FFFD
        // somewhere in the output.
        const char16_t* substituted;
    };
    const Case cases[] = {
        {u"utf-8", bytes({'a', 'b', 0xC3, '(', 'c'}), 2, u"ab\ufffd(c"},
        {u"utf-8", bytes({'a', 0xFF, 'b'}), 1, u"a\ufffdb"},
        {u"utf-8", bytes({'a', 'b', 0xE2, 0x82}), 2, u"ab\ufffd"}, // cut off at the end
        {u"utf-8", bytes({0xED, 0xA0, 0x80}), 0, nullptr},         // an encoded surrogate
        {u"us-ascii", bytes({'o', 'k', 0xE9}), 2, u"ok\ufffd"},
        {u"shift_jis", bytes({0x93, 0xFA, 0x81, 0x20}), 2, nullptr},   // bad second byte
        {u"utf-16le", bytes({0x41, 0x00, 0x42}), 2, u"A\ufffd"},       // odd length
        {u"iso-2022-jp", bytes({0x1B, 0x24, 0x42, 0x46}), 3, nullptr}, // ends inside a character
    };
    for (const auto& c : cases) {
        const CharsetConverter cv = converter(QString::fromUtf16(c.charset));
        const auto strict = cv.decode(c.bytes);
        ASSERT_FALSE(strict.ok()) << QString::fromUtf16(c.charset).toStdString() << " "
                                  << c.bytes.toHex().constData();
        EXPECT_EQ(strict.error().domain(), QString::fromUtf16(kCocoaErrorDomain));
        EXPECT_EQ(strict.error().code(), CharsetConverter::kInvalidBytesError);
        // The offset is read from the description, so the wording "at byte N" is fixed by this
        // test and can't be changed on its own.
        EXPECT_TRUE(
            strict.error().localizedDescription().contains(QStringLiteral("at byte %1").arg(c.offset)))
            << strict.error().localizedDescription().toStdString();

        // Reuses the converter whose strict decode just failed, so a failed call must not disturb
        // the next one.
        const auto lenient = cv.decode(c.bytes, CharsetConverter::OnInvalid::Substitute);
        ASSERT_TRUE(lenient.ok());
        EXPECT_TRUE(lenient.value().contains(QChar(0xFFFD)));
        if (c.substituted) {
            EXPECT_EQ(lenient.value(), QString::fromUtf16(c.substituted));
        }
    }
}

TEST(CharsetConverterConversion, UnencodableTextStopsUnlessSubstituting) {
    const CharsetConverter latin1 = converter(u"iso-8859-1"_s);
    const auto strict = latin1.encode(u"caf\u00e9 \u20ac!"_s);
    ASSERT_FALSE(strict.ok());
    EXPECT_EQ(strict.error().code(), CharsetConverter::kUnencodableTextError);
    EXPECT_TRUE(strict.error().localizedDescription().contains(u"character at 5"_s));
    const auto lenient = latin1.encode(u"caf\u00e9 \u20ac!"_s, CharsetConverter::OnInvalid::Substitute);
    ASSERT_TRUE(lenient.ok());
    EXPECT_EQ(lenient.value(), bytes({'c', 'a', 'f', 0xE9, ' ', '?', '!'}));

    // A lone surrogate is not text any Unicode charset can hold.
    const QString broken = u"a"_s + QChar(0xD800) + u"b"_s;
    EXPECT_FALSE(converter(u"utf-8"_s).encode(broken).ok());
    // Empty input is a success with an empty result, not an error, in both directions.
    EXPECT_TRUE(converter(u"utf-8"_s).encode(u""_s).ok());
    EXPECT_TRUE(converter(u"utf-8"_s).decode(QByteArray()).value().isEmpty());
}

TEST(CharsetConverterConversion, OutputLargerThanTheInputGrowsTheBuffer) {
    // Three UTF-8 bytes, or four UTF-32 bytes, per UTF-16 unit of input.
    const QString text = u"\u4e2d"_s.repeated(30000);
    for (const QString& charset : {u"utf-8"_s, u"utf-32le"_s}) {
        const CharsetConverter cv = converter(charset);
        const auto encoded = cv.encode(text);
        ASSERT_TRUE(encoded.ok());
        // 30000 characters at 3 bytes each give 90000, and at 4 bytes each give 120000. The exact
        // size also shows that utf-32le output carries no byte-order mark.
        EXPECT_EQ(encoded->size(), charset == u"utf-8"_s ? 90000 : 120000);
        // valueOr turns a failed decode into an empty string, so it shows up as a mismatch instead
        // of a read of a missing value.
        EXPECT_EQ(cv.decode(encoded.value()).valueOr(QString()), text);
    }
}

TEST(StringEncodingTable, NamesAndNumbers) {
    struct Case {
        const char16_t* name;
        StringEncoding encoding;
    };
    // Several names may lead to one number: ks_c_5601-1987 and cp949 both give
    // kDOSKoreanStringEncoding. Names outside the table give kInvalidStringEncoding, even when a
    // converter could be opened for them.
    const Case cases[] = {
        {u"utf-8", kUTF8StringEncoding},
        {u"UTF8", kUTF8StringEncoding},
        {u"us-ascii", kASCIIStringEncoding},
        {u"ISO-8859-1", kISOLatin1StringEncoding},
        {u"latin1", kISOLatin1StringEncoding}, // through ICU's aliases
        {u"csISOLatin1", kISOLatin1StringEncoding},
        {u"Shift_JIS", kShiftJISStringEncoding},
        {u"x-sjis", kShiftJISStringEncoding},
        {u"GBK", kGBKStringEncoding},
        {u"gb2312", 0x80000930},
        {u"GB18030", kGB18030StringEncoding},
        {u"Big5-HKSCS", kBig5HKSCSStringEncoding},
        {u"ks_c_5601-1987", kDOSKoreanStringEncoding},
        {u"cp949", kDOSKoreanStringEncoding},
        {u"IBM866", kDOSRussianStringEncoding},
        {u"cp850", kDOSLatin1StringEncoding},
        {u"windows-1252", kWindowsCP1252StringEncoding},
        {u"x-no-such-set", kInvalidStringEncoding},
        {u"utf-7", kInvalidStringEncoding}, // ICU knows it, the table does not
        {u"", kInvalidStringEncoding},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stringEncodingForIanaCharsetName(QString::fromUtf16(c.name)), c.encoding)
            << QString::fromUtf16(c.name).toStdString();
    }
    EXPECT_EQ(localizedNameOfStringEncoding(kUTF8StringEncoding), u"Unicode (UTF-8)"_s);
    EXPECT_EQ(localizedNameOfStringEncoding(kDOSRussianStringEncoding), u"Cyrillic (DOS)"_s);
    // An unknown number gives an empty string from both name functions, which callers can test
    // with isEmpty().
    EXPECT_EQ(localizedNameOfStringEncoding(999), QString());
    EXPECT_EQ(ianaCharsetNameForStringEncoding(kShiftJISStringEncoding), u"shift_jis"_s);
    EXPECT_EQ(ianaCharsetNameForStringEncoding(999), QString());
}

TEST(StringEncodingTable, EveryNamedEncodingRoundTripsAndConverts) {
    // Extend this list when an encoding constant is added, or its table entry goes unchecked here.
    const StringEncoding encodings[] = {
        kASCIIStringEncoding,
        kJapaneseEUCStringEncoding,
        kUTF8StringEncoding,
        kISOLatin1StringEncoding,
        kShiftJISStringEncoding,
        kISOLatin2StringEncoding,
        kUnicodeStringEncoding,
        kWindowsCP1251StringEncoding,
        kWindowsCP1252StringEncoding,
        kWindowsCP1253StringEncoding,
        kWindowsCP1254StringEncoding,
        kWindowsCP1250StringEncoding,
        kISO2022JPStringEncoding,
        kMacOSRomanStringEncoding,
        kUTF16BigEndianStringEncoding,
        kUTF16LittleEndianStringEncoding,
        kUTF32StringEncoding,
        kUTF32BigEndianStringEncoding,
        kUTF32LittleEndianStringEncoding,
        kDOSLatin1StringEncoding,
        kDOSRussianStringEncoding,
        kDOSKoreanStringEncoding,
        kGB18030StringEncoding,
        kGBKStringEncoding,
        kBig5StringEncoding,
        kBig5HKSCSStringEncoding,
    };
    for (const StringEncoding encoding : encodings) {
        const QString name = ianaCharsetNameForStringEncoding(encoding);
        EXPECT_FALSE(name.isEmpty()) << encoding;
        EXPECT_FALSE(localizedNameOfStringEncoding(encoding).isEmpty()) << encoding;
        // Each number must come back from its own name. If two listed encodings were given the
        // same name, the lookup could return only one of them and the other would fail here.
        EXPECT_EQ(stringEncodingForIanaCharsetName(name), encoding) << name.toStdString();
        const auto cv = CharsetConverter::create(encoding);
        ASSERT_TRUE(cv.ok()) << encoding;
        // Plain ASCII letters, a space and digits, because every encoding in the list has to be
        // able to hold the sample, including kASCIIStringEncoding.
        const auto encoded = cv->encode(u"Abc 123"_s);
        ASSERT_TRUE(encoded.ok()) << encoding;
        EXPECT_EQ(cv->decode(encoded.value()).valueOr(QString()), u"Abc 123"_s) << encoding;
    }
    // The second encodings the zip and vCard readers try decode what those systems write.
    EXPECT_EQ(CharsetConverter::create(kDOSRussianStringEncoding)->decode(bytes({0x8F, 0xE0, 0xA8})).value(),
              u"\u041f\u0440\u0438"_s);
    EXPECT_EQ(CharsetConverter::create(kDOSLatin1StringEncoding)->decode(bytes({0x82, 0x81})).value(),
              u"\u00e9\u00fc"_s);
    // Two bytes make one Hangul character here, unlike the two DOS checks above, where each byte
    // is a character.
    EXPECT_EQ(CharsetConverter::create(kDOSKoreanStringEncoding)->decode(bytes({0xC7, 0xD1})).value(),
              u"\ud55c"_s);
}

// Six threads call decode and encode on the same const object at once, so any state a conversion
// needs must not leak between concurrent calls.
TEST(CharsetConverterThreads, OneConverterServesManyThreads) {
    const CharsetConverter cv = converter(u"shift_jis"_s);
    const QString text = u"\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8"_s.repeated(50);
    // The expected bytes are produced before any thread starts, so the threads only read the
    // shared text and bytes.
    const QByteArray encoded = cv.encode(text).value();
    // Atomic because all threads may increment it. Each of the 6 x 50 = 300 rounds adds at most
    // one, whichever direction went wrong.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < 50; ++round) {
                if (cv.decode(encoded).valueOr(QString()) != text ||
                    cv.encode(text).valueOr(QByteArray()) != encoded)
                    ++wrong;
            }
        });
    }
    // Joining has to come before the count is read and before the locals captured by reference go
    // away. Destroying a thread that is still joinable would also end the program.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace charset_converter_test
