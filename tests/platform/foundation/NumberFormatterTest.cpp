/*
 * Checks how numbers and byte counts become text and how text is read back as a number, for
 * several locales, styles, rounding modes and digit sets. Most tests run a table of cases through
 * a formatter and compare whole strings, including the special spaces some locales use. Settings
 * are made on a formatter object and hold for its later calls, which the tests on fraction digits,
 * rounding and numbering systems rely on. A last test shares one constant formatter between
 * threads and checks that each number survives the trip to text and back.
 */
#include "platform/foundation/NumberFormatter.h"

#include <atomic>
#include <gtest/gtest.h>
#include <limits>
#include <thread>
#include <vector>

namespace number_formatter_test {

using namespace fnd;
using namespace Qt::StringLiterals;

using Style = NumberFormatter::Style;
using RoundingMode = NumberFormatter::RoundingMode;

TEST(NumberFormatterFormatting, StylesFollowTheLocale) {
    struct Case {
        Style style;
        const char16_t* locale;
        double value;
        const char16_t* expected;
    };
    // Percent multiplies by 100 before rounding: 0.256 becomes 25.6 and then 26%. French groups
    // digits with a narrow no-break space and German puts a no-break space before the percent
    // sign, so an ordinary space would not match. A negative value that rounds to zero keeps its
    // sign.
    const Case cases[] = {
        {Style::Decimal, u"en_US", 1234567.891, u"1,234,567.891"},
        {Style::Decimal, u"en_US", 1.23456, u"1.235"}, // at most 3 fraction digits
        {Style::Decimal, u"en_US", 2.0, u"2"},
        {Style::Decimal, u"de_DE", 1234.5, u"1.234,5"},
        {Style::Decimal, u"fr_FR", 1234.5, u"1\u202f234,5"},
        {Style::None, u"en_US", 1234.6, u"1235"}, // whole, no grouping
        {Style::None, u"en_US", -0.4, u"-0"},
        {Style::Percent, u"en_US", 0.256, u"26%"},
        {Style::Percent, u"de_DE", 0.5, u"50\u00a0%"},
    };
    for (const auto& c : cases) {
        const NumberFormatter formatter(c.style, QString::fromUtf16(c.locale));
        EXPECT_EQ(formatter.stringFromNumber(c.value), QString::fromUtf16(c.expected))
            << QString::fromUtf16(c.locale).toStdString() << " " << c.value;
    }
    // This value needs 63 bits and a double holds 53, so a detour through double would end in 808
    // and not 807.
    EXPECT_EQ(
        NumberFormatter(Style::Decimal, u"en_US"_s).stringFromNumber(std::numeric_limits<qint64>::max()),
        u"9,223,372,036,854,775,807"_s); // integers are exact
}

TEST(NumberFormatterFormatting, FractionDigitsGroupingAndRounding) {
    NumberFormatter formatter(Style::Decimal, u"en_US"_s);
    formatter.setMinimumFractionDigits(2);
    EXPECT_EQ(formatter.stringFromNumber(3.0), u"3.00"_s);
    // The minimum of 2 set above would exceed the new maximum, so it drops to 1, and 1234.56 is
    // then rounded to one fraction digit.
    formatter.setMaximumFractionDigits(1); // pulls the minimum down with it
    EXPECT_EQ(formatter.minimumFractionDigits(), 1);
    EXPECT_EQ(formatter.stringFromNumber(1234.56), u"1,234.6"_s);
    formatter.setUsesGroupingSeparator(false);
    EXPECT_EQ(formatter.stringFromNumber(1234.56), u"1234.6"_s);

    struct Case {
        RoundingMode mode;
        double value;
        const char16_t* expected;
    };
    // The halves are exact in binary, so these are true ties: HalfEven takes 2.5 to 2 and 3.5 to
    // 4. The negative values tell Ceiling and Floor, which go by direction on the number line,
    // from Up and Down, which go by distance from zero.
    const Case cases[] = {
        {RoundingMode::HalfEven, 2.5, u"2"},  {RoundingMode::HalfEven, 3.5, u"4"},
        {RoundingMode::HalfUp, 2.5, u"3"},    {RoundingMode::HalfDown, 2.5, u"2"},
        {RoundingMode::Down, 2.9, u"2"},      {RoundingMode::Up, 2.1, u"3"},
        {RoundingMode::Ceiling, -2.5, u"-2"}, {RoundingMode::Floor, -2.1, u"-3"},
    };
    NumberFormatter whole(Style::None, u"en_US"_s);
    for (const auto& c : cases) {
        // The same formatter is used throughout, so a mode must also take effect after the
        // formatter has already been used.
        whole.setRoundingMode(c.mode);
        EXPECT_EQ(whole.stringFromNumber(c.value), QString::fromUtf16(c.expected)) << c.value;
    }
}

TEST(NumberFormatterParsing, OnlyTextThatIsWhollyANumber) {
    struct Case {
        Style style;
        const char16_t* locale;
        const char16_t* text;
        std::optional<double> expected;
    };
    // A number at the start of the text is not enough: "12abc" and "1 2" give no value, not 12 or
    // 1. Empty text gives no value either, not zero. The percent style divides by 100, so "25%"
    // reads as 0.25.
    const Case cases[] = {
        {Style::Decimal, u"en_US", u"1", 1.0},
        {Style::Decimal, u"en_US", u"1,234.5", 1234.5},
        {Style::Decimal, u"en_US", u"-0.25", -0.25},
        {Style::Decimal, u"de_DE", u"1.234,5", 1234.5},
        {Style::Percent, u"en_US", u"25%", 0.25},
        {Style::Decimal, u"en_US", u"12abc", std::nullopt},
        {Style::Decimal, u"en_US", u"abc", std::nullopt},
        {Style::Decimal, u"en_US", u"", std::nullopt},
        {Style::Decimal, u"en_US", u"1 2", std::nullopt},
        {Style::Decimal, u"en_US", u"pdf", std::nullopt},
        {Style::Decimal, u"ar_EG", u"\u0661\u0662\u0663", 123.0},
    };
    for (const auto& c : cases) {
        const NumberFormatter formatter(c.style, QString::fromUtf16(c.locale));
        EXPECT_EQ(formatter.numberFromString(QString::fromUtf16(c.text)), c.expected)
            << QString::fromUtf16(c.text).toStdString();
    }
}

TEST(NumberFormatterDigits, EasternArabicAndOtherNumberingSystems) {
    // The Eastern Arabic form: no style, an Arabic locale.
    EXPECT_EQ(NumberFormatter(Style::None, u"ar_AW"_s).stringFromNumber(1234567),
              u"\u0661\u0662\u0663\u0664\u0665\u0666\u0667"_s);
    EXPECT_EQ(NumberFormatter(Style::None, u"ar_EG"_s).stringFromNumber(7), u"\u0667"_s);

    NumberFormatter formatter(Style::None, u"en_US"_s);
    // The numbering system overrides the digits of the en_US locale for formatting, and the text
    // in those digits can be read back too.
    ASSERT_TRUE(formatter.setNumberingSystem(u"deva"_s).ok());
    EXPECT_EQ(formatter.stringFromNumber(2024), u"\u0968\u0966\u0968\u096a"_s);
    EXPECT_EQ(formatter.numberFromString(u"\u0968\u0966"_s), 20.0);
    ASSERT_TRUE(formatter.setNumberingSystem(u"arab"_s).ok());
    EXPECT_EQ(formatter.stringFromNumber(45), u"\u0664\u0665"_s);

    // Unknown and non-decimal systems are refused and leave the digits as they were.
    for (const QString& name : {u"nosuch"_s, u"roman"_s, u"latn; rm -rf"_s}) {
        // "arab" is in force when the loop starts, so the checks after it can tell an untouched
        // setting from one that fell back to the locale's digits.
        const Status status = formatter.setNumberingSystem(name);
        ASSERT_FALSE(status.ok()) << name.toStdString();
        EXPECT_EQ(status.error().code(), NumberFormatter::kInvalidNumberingSystemError);
    }
    EXPECT_EQ(formatter.numberingSystem(), u"arab"_s);
    EXPECT_EQ(formatter.stringFromNumber(45), u"\u0664\u0665"_s);

    // A null name is accepted and returns the formatter to its locale's own digits, so 45 is
    // written in ASCII again for en_US.
    ASSERT_TRUE(formatter.setNumberingSystem(QString()).ok());
    EXPECT_EQ(NumberFormatter(Style::None, u"ar_EG"_s).stringFromNumber(45), u"\u0664\u0665"_s);
    EXPECT_EQ(formatter.stringFromNumber(45), u"45"_s);
}

TEST(NumberFormatterDigits, ConvertDigitsToAscii) {
    EXPECT_EQ(convertDigitsToAscii(u"\u0661\u0662 of \u0663\u0664\u0665"_s), u"12 of 345"_s);
    // Several digit sets may be mixed in one string. The last character lies outside the 16-bit
    // range and takes two QString units, which are replaced by a single "0".
    EXPECT_EQ(convertDigitsToAscii(u"\u06f1\u06f2 \u0968\u0966 \uff11\uff12 \U0001D7CE"_s), u"12 20 12 0"_s);
    EXPECT_EQ(convertDigitsToAscii(u"x\u00b2\u2167\U0001F600"_s),
              u"x\u00b2\u2167\U0001F600"_s); // not decimal digits
}

TEST(ByteCountFormatter, FileAndMemoryStyles) {
    using CountStyle = ByteCountFormatter::CountStyle;
    struct Case {
        qint64 count;
        CountStyle style;
        const char16_t* expected;
    };
    // File and Decimal step by 1000, Memory and Binary by 1024. KB is shown whole, MB with up to
    // one fraction digit and GB with up to two: 12,345,678 gives 12.3 MB and 1,250,000,000 gives
    // 1.25 GB. Negative counts round like positive ones, so -1500 is -2 KB.
    const Case cases[] = {
        {0, CountStyle::File, u"Zero KB"},
        {1, CountStyle::File, u"1 byte"},
        {999, CountStyle::File, u"999 bytes"},
        {1000, CountStyle::File, u"1 KB"},
        {1499, CountStyle::File, u"1 KB"},
        {1501, CountStyle::File, u"2 KB"},
        {235'000, CountStyle::File, u"235 KB"},
        {999'600, CountStyle::File, u"1 MB"}, // 999.6 KB rounds to 1,000 KB: shown in the next unit
        {1'000'000, CountStyle::File, u"1 MB"},
        {12'345'678, CountStyle::File, u"12.3 MB"},
        {1'250'000'000, CountStyle::File, u"1.25 GB"},
        {1'000'000'000'000, CountStyle::Decimal, u"1 TB"},
        {std::numeric_limits<qint64>::max(), CountStyle::File, u"9.22 EB"},
        {-1500, CountStyle::File, u"-2 KB"},
        {1000, CountStyle::Memory, u"1,000 bytes"},
        {1024, CountStyle::Memory, u"1 KB"},
        {1'048'576, CountStyle::Binary, u"1 MB"},
        {1'572'864, CountStyle::Memory, u"1.5 MB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ByteCountFormatter::stringFromByteCount(c.count, c.style, u"en_US"_s),
                  QString::fromUtf16(c.expected))
            << c.count;
    }
    EXPECT_EQ(ByteCountFormatter::stringFromByteCount(12'345'678, CountStyle::File, u"de_DE"_s),
              u"12,3 MB"_s);
}

TEST(NumberFormatterThreads, OneFormatterServesManyThreads) {
    const NumberFormatter formatter(Style::Decimal, u"en_US"_s);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                // The value is different for each thread and step, so a result mixed up between
                // threads would parse to another number. Thread 3 at step 42 has 3042.5; the half
                // is exact in binary and fits the three fraction digits, so comparing for equality
                // is sound.
                const double value = t * 1000.0 + i + 0.5;
                const QString text = formatter.stringFromNumber(value);
                if (formatter.numberFromString(text) != value)
                    ++wrong;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace number_formatter_test
