/*
 * Checks how a length of time in seconds is written out in words, in short forms and as clock-like
 * digits. Each case goes through a helper that sets up a new formatter, so no setting passes from
 * one case to the next. Lengths that cannot be expressed give an empty text.
 */
#include "platform/foundation/DateComponentsFormatter.h"

#include <gtest/gtest.h>

namespace date_components_formatter_test {

using namespace Qt::StringLiterals;
using fnd::DateComponentsFormatter;
using Style = fnd::DateComponentsFormatter::UnitsStyle;

namespace {

QString format(Style style, double seconds, const char* locale = "en_US") {
    DateComponentsFormatter formatter;
    formatter.setLocale(fnd::Locale(QString::fromLatin1(locale)));
    formatter.setUnitsStyle(style);
    return formatter.stringFromTimeInterval(seconds);
}

} // namespace

TEST(DateComponentsFormatter, StylesInEnglish) {
    struct Case {
        Style style;
        double seconds;
        const char16_t* expected;
    };
    // 90061 is 86400 + 3600 + 60 + 1, one of each unit. Units that are zero are left out (3605 has
    // no minutes), except in the positional style, which keeps inner ones as "00". Fractions are
    // rounded before the split, so 59.6 becomes a full minute.
    const Case cases[] = {
        {Style::Full, 125, u"2 minutes, 5 seconds"},
        {Style::Full, 3605, u"1 hour, 5 seconds"},
        {Style::Full, 1, u"1 second"},
        {Style::Full, 0, u"0 seconds"},
        {Style::Full, 90061, u"1 day, 1 hour, 1 minute, 1 second"},
        {Style::Full, 14 * 86400, u"2 weeks"},
        {Style::Full, -125, u"-2 minutes, 5 seconds"},
        {Style::Full, 59.6, u"1 minute"},
        {Style::Short, 125, u"2 min, 5 sec"},
        {Style::Abbreviated, 3725, u"1h 2m 5s"},
        {Style::Brief, 3725, u"1h 2m 5s"},
        {Style::SpellOut, 3600 + 21 * 60, u"one hour, twenty-one minutes"},
        {Style::Positional, 3605, u"1:00:05"},
        {Style::Positional, 125, u"2:05"},
        {Style::Positional, 5, u"5"},
        {Style::Positional, 0, u"0"},
        {Style::Positional, 90061, u"1d 1:01:01"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(format(c.style, c.seconds), QString::fromUtf16(c.expected)) << c.seconds;
}

TEST(DateComponentsFormatter, OtherLocalesAndUnusableIntervals) {
    EXPECT_EQ(format(Style::Full, 125, "de_DE"), u"2 Minuten, 5 Sekunden");
    // 3723 is 1 h, 2 min, 3 s, here in Arabic-Indic digits, with padding zeros in the same digits.
    EXPECT_EQ(format(Style::Positional, 3723, "ar_EG"), u"١:٠٢:٠٣");
    EXPECT_EQ(format(Style::Full, std::numeric_limits<double>::infinity()), u"");
    EXPECT_EQ(format(Style::Full, std::nan("")), u"");
    EXPECT_EQ(format(Style::Full, 1e300), u"");
}

} // namespace date_components_formatter_test
