/*
 * Checks that dates are written and read correctly with fixed patterns, locale styles and
 * templates, and that parsing is strict unless told otherwise. Small helpers build instants from
 * ISO texts and set up formatters, so most tests come down to a pattern, a locale, a zone and the
 * expected text. Formatters take their defaults from the current locale, which is shared state;
 * the fixture pins it before each test and releases it afterwards. Several tests change a
 * formatter after it has been used, because new settings must then replace what was already built.
 * The last test covers the formatters kept per thread.
 */
#include "platform/foundation/DateFormatter.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace date_formatter_test {

using namespace fnd;
using namespace Qt::StringLiterals;
using Style = DateFormatter::Style;

namespace {

// A text that cannot be read is reported as a failure, but EXPECT_TRUE does not stop the helper,
// so the caller still gets a Date and goes on.
Date iso(const char* text) {
    const QDateTime parsed = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
    EXPECT_TRUE(parsed.isValid()) << text;
    return Date::fromQDateTime(parsed);
}

TimeZone zone(const char* name) {
    return TimeZone::withName(QString::fromLatin1(name)).value();
}

// The pattern is set last and read as UTF-8, the other names as Latin-1. Tests that need only a
// style, a template or the symbols pass an empty pattern and set the rest themselves.
DateFormatter formatter(const char* pattern, const char* locale, const char* zoneName) {
    DateFormatter f;
    f.setLocale(Locale(QString::fromLatin1(locale)));
    f.setTimeZone(zone(zoneName));
    f.setDateFormat(QString::fromUtf8(pattern));
    return f;
}

// The set-up every wire and file format of the application goes through.
void setRfc3339GmtFormat(DateFormatter& f, const QString& pattern) {
    // The calendar is replaced only if it is not Gregorian yet, as with a Thai user. This comes
    // before the locale is set, which works because a calendar set explicitly is kept through a
    // change of locale.
    f.setTimeZone(TimeZone::gmt());
    if (f.calendarIdentifier() != u"gregorian"_s)
        f.setCalendar(Calendar(Locale(u"en_US_POSIX"_s), TimeZone::gmt()));
    f.setLocale(Locale(u"en_US_POSIX"_s));
    f.setDateFormat(pattern);
}

bool hasAsciiDigit(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// U+0660 to U+0669 are the digits 0 to 9 used in Arabic texts. Together with the ASCII check this
// tells a localized text from a mixed one.
bool hasArabicIndicDigit(const QString& text) {
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c >= QChar(0x0660) && c <= QChar(0x0669); });
}

// Pins the current locale for one test.
class DateFormatterTest : public testing::Test {
protected:
    // A test may pin another locale in its body. The destructor releases whichever is pinned last,
    // also when an ASSERT has left the test early.
    DateFormatterTest() { Locale::setCurrentForTesting(Locale(u"en_US"_s)); }
    ~DateFormatterTest() override { Locale::setCurrentForTesting(std::nullopt); }
};

} // namespace

TEST_F(DateFormatterTest, NewFormatterUsesCurrentLocaleAndSystemZoneAndFormatsNothing) {
    Locale::setCurrentForTesting(Locale(u"de_DE"_s));
    const DateFormatter f;
    EXPECT_EQ(f.locale(), Locale(u"de_DE"_s));
    EXPECT_EQ(f.timeZone(), TimeZone::systemTimeZone());
    EXPECT_FALSE(f.isLenient());
    EXPECT_EQ(f.dateFormat(), QString());
    // With neither a style nor a pattern set, there is nothing to write and nothing to read, so
    // formatting gives an empty text and parsing gives no date.
    EXPECT_EQ(f.stringFromDate(Date::now()), QString());
    EXPECT_FALSE(f.dateFromString(QString()).has_value());
    EXPECT_FALSE(f.dateFromString(u"2024"_s).has_value());
}

TEST_F(DateFormatterTest, FixedFormatsRoundTrip) {
    struct Case {
        const char* pattern;
        const char* locale;
        const char* zone;
        const char* text;
    };
    const Date date = iso("2024-03-01T12:00:00.123Z");
    // All four texts name the same instant, 12:00:00.123 GMT. On that day Berlin is one hour ahead
    // (13:00 +0100) and New York five behind (07:00 -0500), so a wrong zone would show both in the
    // hour and in the offset.
    const Case cases[] = {
        {"yyyy-MM-dd'T'HH:mm:ss.SSS'Z'", "en_US_POSIX", "GMT", "2024-03-01T12:00:00.123Z"},
        {"yyyy-MM-dd'T'HH:mm:ss.SSSZ", "en_US_POSIX", "Europe/Berlin", "2024-03-01T13:00:00.123+0100"},
        {"dd-MMM-yyyy HH:mm:ss:SSS (Z)", "en_US@calendar=gregorian", "GMT",
         "01-Mar-2024 12:00:00:123 (+0000)"},
        {"dd-MMM-yyyy HH:mm:ss:SSS (Z)", "en_US@calendar=gregorian", "America/New_York",
         "01-Mar-2024 07:00:00:123 (-0500)"},
    };
    for (const Case& c : cases) {
        const DateFormatter f = formatter(c.pattern, c.locale, c.zone);
        EXPECT_EQ(f.stringFromDate(date), QString::fromUtf8(c.text)) << c.pattern;
        // A quoted 'Z' is a literal and carries no zone. Such a text is read in the formatter's
        // own zone, and comes back as the same instant only because that zone is GMT.
        EXPECT_EQ(f.dateFromString(QString::fromUtf8(c.text)), date) << c.pattern;
    }

    // Formats without milliseconds round trip to the second.
    const Case seconds[] = {
        {"yyyyMMdd'T'HHmmss'Z'", "en_US_POSIX", "GMT", "20240301T120000Z"},
        {"yyyy-MM-dd-HH-mm-ssZ", "en_US_POSIX", "Asia/Kolkata", "2024-03-01-17-30-00+0530"},
        {"EEE, dd MMM yyyy HH:mm:ss Z", "en_US_POSIX", "GMT", "Fri, 01 Mar 2024 12:00:00 +0000"},
        {"yyyy-MM-dd'T'HH:mm:ss.+0000", "en_US_POSIX", "GMT", "2024-03-01T12:00:00.+0000"},
        {"yyyy-MM-dd'T'HH:00:00.000'Z'", "en_US_POSIX", "GMT", "2024-03-01T12:00:00.000Z"},
    };
    // The formatter is given the date with its 123 ms, but these patterns do not write them, so
    // reading the text back gives the full second. The pattern with "00:00.000" also writes
    // minutes and seconds as fixed characters and round trips only because the time is a full
    // hour.
    const Date second = iso("2024-03-01T12:00:00Z");
    for (const Case& c : seconds) {
        const DateFormatter f = formatter(c.pattern, c.locale, c.zone);
        EXPECT_EQ(f.stringFromDate(date), QString::fromUtf8(c.text)) << c.pattern;
        EXPECT_EQ(f.dateFromString(QString::fromUtf8(c.text)), second) << c.pattern;
    }
}

TEST_F(DateFormatterTest, WireFormatIgnoresTheUsersCalendarDigitsAndClock) {
    const Date date = iso("2024-03-01T12:00:00Z");
    for (const char* region : {"th_TH", "ja_JP@calendar=japanese", "ar_EG"}) {
        Locale::setCurrentForTesting(Locale(QString::fromLatin1(region)));
        // Made after the region is pinned, so it starts out with that region's calendar and
        // digits.
        DateFormatter f;
        f.setDateFormat(u"yyyy-MM-dd"_s);
        const QString local = f.stringFromDate(date);
        EXPECT_NE(local, u"2024-03-01"_s) << region; // Buddhist or Japanese year, or Arabic-Indic digits

        // The same formatter is used again after it has formatted in the user's style. The set-up
        // has to replace the calendar, the digits and the pattern that were in effect.
        setRfc3339GmtFormat(f, u"yyyy-MM-dd'T'HH:mm:ss.SSS'Z'"_s);
        EXPECT_EQ(f.calendarIdentifier(), u"gregorian"_s) << region;
        EXPECT_EQ(f.stringFromDate(date), u"2024-03-01T12:00:00.000Z"_s) << region;
        EXPECT_EQ(f.dateFromString(u"2024-03-01T12:00:00.000Z"_s), date) << region;
    }
    Locale::setCurrentForTesting(Locale(u"th_TH"_s));
    EXPECT_EQ(DateFormatter().calendarIdentifier(), u"buddhist"_s);

    // An explicit Gregorian calendar stays through a later locale change.
    DateFormatter f = formatter("yyyy", "en_US", "GMT");
    f.setCalendar(Calendar(Locale(u"en_US"_s), TimeZone::gmt()));
    f.setLocale(Locale(u"th_TH"_s));
    EXPECT_EQ(f.calendarIdentifier(), u"gregorian"_s);
    // In the Buddhist calendar the year would be 2567, that is 2024 + 543.
    EXPECT_EQ(f.stringFromDate(date), u"2024"_s);
}

TEST_F(DateFormatterTest, StrictParsingTakesTheWholeTextOnly) {
    // Each text differs from the pattern in one way or is no date at all: something added before
    // or after, a literal missing or in the wrong case, or a field out of range. Such fields are
    // February 30 and hour 24, as HH goes from 0 to 23. Parsing a valid beginning is not enough;
    // the whole text has to be used up.
    const DateFormatter activeSync = formatter("yyyy-MM-dd'T'HH:mm:ss.SSS'Z'", "en_US_POSIX", "GMT");
    for (const char* text : {
             "2024-03-01T12:00:00.000Zjunk",
             "2024-03-01T12:00:00.000Z ",
             "2024-03-01T12:00:00.000ZZ",
             "2024-03-01T12:00:00.000", // the final literal missing
             " 2024-03-01T12:00:00.000Z",
             "2024-02-30T12:00:00.000Z",
             "2024-03-01T24:00:00.000Z",
             "2024-03-01 12:00:00.000Z",
             "2024-03-01T12:00",
             "2024-03-01T12:00:00.000z",
             "garbage",
             "",
         }) {
        // The quotes make leading and trailing blanks visible in the failure message.
        EXPECT_FALSE(activeSync.dateFromString(QString::fromLatin1(text)).has_value()) << '"' << text << '"';
    }

    // A long run of digits made ICU divide by zero; a shorter overlong fraction still parses.
    EXPECT_FALSE(
        activeSync.dateFromString(u"2024-03-01T12:00:00."_s + QString(120, u'4') + u"Z"_s).has_value());
    EXPECT_TRUE(activeSync.dateFromString(u"2024-03-01T12:00:00.0444Z"_s).has_value());

    // Only letters are fields in a pattern, so "+0000" needs no quotes to be a literal. It has to
    // be there in full, but sets no offset.
    const DateFormatter literalZone = formatter("yyyy-MM-dd'T'HH:mm:ss.+0000", "en_US_POSIX", "GMT");
    for (const char* text : {"2024-03-01T12:00:00.", "2024-03-01T12:00:00.+00", "2024-03-01T12:00:00"})
        EXPECT_FALSE(literalZone.dateFromString(QString::fromLatin1(text)).has_value()) << text;

    const DateFormatter compact = formatter("yyyyMMdd'T'HHmmss'Z'", "en_US_POSIX", "GMT");
    EXPECT_FALSE(compact.dateFromString(u"20240301T120000"_s).has_value());
    // Even a single line break after the last literal counts as left-over text.
    EXPECT_FALSE(compact.dateFromString(u"20240301T120000Z\n"_s).has_value());

    // A pattern that starts with white space may be given it.
    const DateFormatter spaced = formatter(" HH:mm", "en_US_POSIX", "GMT");
    // The blank is part of the pattern here, unlike in the refused text above that starts with
    // one. The date comes from the default for missing fields.
    EXPECT_EQ(spaced.dateFromString(u" 12:30"_s), iso("2000-01-01T12:30:00Z"));
}

TEST_F(DateFormatterTest, LenientParsingAcceptsOutOfRangeFieldsButStillNotTrailingText) {
    DateFormatter f = formatter("yyyy-MM-dd'T'HH:mm:ss.SSS'Z'", "en_US_POSIX", "GMT");
    f.setLenient(true);
    EXPECT_TRUE(f.isLenient());
    // 2024 is a leap year, so February has 29 days and "February 30" runs over by one day, to
    // March 1.
    EXPECT_EQ(f.dateFromString(u"2024-02-30T12:00:00.000Z"_s), iso("2024-03-01T12:00:00Z"));
    // Lenient parsing also forgives the missing final literal, which strict parsing refuses. Text
    // that is left over is refused in both modes, as the next check shows.
    EXPECT_EQ(f.dateFromString(u"2024-03-01T12:00:00.000"_s), iso("2024-03-01T12:00:00Z"));
    EXPECT_FALSE(f.dateFromString(u"2024-03-01T12:00:00.000Zjunk"_s).has_value());
}

TEST_F(DateFormatterTest, HttpDatesReadWithEnglishNamesWhateverTheUsersLanguage) {
    Locale::setCurrentForTesting(Locale(u"de_DE"_s));
    // No time zone is set, so the formatter has whatever the system uses. The results do not
    // depend on it, because the pattern reads an offset from each text.
    DateFormatter http;
    http.setLocale(Locale(u"en_US_POSIX"_s));
    http.setDateFormat(u"EEE, dd MMM yyyy HH:mm:ss Z"_s);
    // The zone comes from the text.
    EXPECT_EQ(http.dateFromString(u"Fri, 01 Mar 2024 13:00:00 +0100"_s), iso("2024-03-01T12:00:00Z"));
    // An offset of -0500 means five hours behind GMT, so 08:49:37 becomes 13:49:37.
    EXPECT_EQ(http.dateFromString(u"Sun, 06 Nov 1994 08:49:37 -0500"_s), iso("1994-11-06T13:49:37Z"));

    DateFormatter named = formatter("dd MMM yyyy HH:mm z", "en_US_POSIX", "Asia/Tokyo");
    // The zone named in the text wins over the formatter's own. Read as Tokyo time, 12:00 would be
    // 03:00 GMT.
    EXPECT_EQ(named.dateFromString(u"01 Mar 2024 12:00 GMT"_s), iso("2024-03-01T12:00:00Z"));

    // With the user's German names the English text does not parse.
    DateFormatter german = formatter("EEE, dd MMM yyyy HH:mm:ss Z", "de_DE", "GMT");
    EXPECT_FALSE(german.dateFromString(u"Fri, 01 Mar 2024 13:00:00 +0100"_s).has_value());
}

TEST_F(DateFormatterTest, FieldsMissingFromThePatternDefaultToTheYear2000) {
    // A pattern without a date gives January 1, 2000, in the formatter's zone. Berlin is one hour
    // ahead of GMT in winter, so 12:30 there is 11:30 GMT.
    EXPECT_EQ(formatter("HH:mm", "en_US_POSIX", "Europe/Berlin").dateFromString(u"12:30"_s),
              iso("2000-01-01T11:30:00Z"));
    // The year comes from the default, month and day from the text, and the missing time is
    // midnight.
    EXPECT_EQ(formatter("MMM d", "en_US_POSIX", "GMT").dateFromString(u"Mar 5"_s),
              iso("2000-03-05T00:00:00Z"));
    EXPECT_EQ(formatter("h:mm a", "en_US_POSIX", "GMT").dateFromString(u"1:05 PM"_s),
              iso("2000-01-01T13:05:00Z"));
}

TEST_F(DateFormatterTest, DaylightSavingTimeInFormattingAndParsing) {
    DateFormatter f = formatter("yyyy-MM-dd HH:mm", "en_US_POSIX", "Europe/Berlin");
    // Berlin goes from +1 to +2 hours at 01:00 GMT on March 31. The two instants are an hour
    // apart, but the clock goes from 01:30 to 03:30.
    EXPECT_EQ(f.stringFromDate(iso("2024-03-31T00:30:00Z")), u"2024-03-31 01:30"_s);
    EXPECT_EQ(f.stringFromDate(iso("2024-03-31T01:30:00Z")), u"2024-03-31 03:30"_s);
    // On October 27 the clock goes back at 01:00 GMT, so 00:30 (+2 hours) and 01:30 (+1 hour) are
    // both written as 02:30. Without an offset the text cannot tell them apart.
    EXPECT_EQ(f.stringFromDate(iso("2024-10-27T00:30:00Z")), u"2024-10-27 02:30"_s);
    EXPECT_EQ(f.stringFromDate(iso("2024-10-27T01:30:00Z")), u"2024-10-27 02:30"_s);

    EXPECT_FALSE(f.dateFromString(u"2024-03-31 02:30"_s).has_value()); // never shown on a clock here
    EXPECT_EQ(f.dateFromString(u"2024-10-27 02:30"_s), iso("2024-10-27T00:30:00Z")); // the first one
    f.setLenient(true);
    // Lenient parsing counts the skipped 02:30 with the winter offset of +1 hour, which gives
    // 01:30 GMT, the instant the clock shows as 03:30.
    EXPECT_EQ(f.dateFromString(u"2024-03-31 02:30"_s), iso("2024-03-31T01:30:00Z"));

    // An offset in the text settles which of the two it is.
    const DateFormatter offset = formatter("yyyy-MM-dd HH:mm Z", "en_US_POSIX", "Europe/Berlin");
    // +0100 is the offset after the change, so this is the second 02:30, an hour later than the
    // reading without an offset.
    EXPECT_EQ(offset.dateFromString(u"2024-10-27 02:30 +0100"_s), iso("2024-10-27T01:30:00Z"));
}

TEST_F(DateFormatterTest, StylesFollowTheLocale) {
    struct Case {
        const char* locale;
        Style date;
        Style time;
        const char* expected;
    };
    // The expected texts come from ICU's locale data, down to the narrow no-break space U+202F
    // before "PM", and can change when that data does. The last case sets both styles to None and
    // must give an empty text.
    const Case cases[] = {
        {"en_US", Style::Short, Style::Short, "3/1/24, 1:05\u202fPM"},
        {"en_US", Style::Medium, Style::None, "Mar 1, 2024"},
        {"en_US", Style::None, Style::Short, "1:05\u202fPM"},
        {"en_GB", Style::Short, Style::None, "01/03/2024"},
        {"de_DE", Style::Medium, Style::Short, "01.03.2024, 13:05"},
        {"de_DE", Style::Full, Style::None, "Freitag, 1. M\u00e4rz 2024"},
        {"ja_JP", Style::Long, Style::None, "2024\u5e743\u67081\u65e5"},
        {"ja_JP", Style::None, Style::Short, "13:05"},
        {"en_US", Style::None, Style::None, ""},
    };
    const Date date = iso("2024-03-01T13:05:00Z");
    for (const Case& c : cases) {
        DateFormatter f;
        f.setLocale(Locale(QString::fromLatin1(c.locale)));
        f.setTimeZone(TimeZone::gmt());
        f.setDateStyle(c.date);
        f.setTimeStyle(c.time);
        EXPECT_EQ(f.dateStyle(), c.date);
        EXPECT_EQ(f.timeStyle(), c.time);
        const QString text = f.stringFromDate(date);
        EXPECT_EQ(text, QString::fromUtf8(c.expected)) << c.locale;
        if (!text.isEmpty()) { // reads back to a date the style writes the same way
            const auto parsed = f.dateFromString(text);
            ASSERT_TRUE(parsed.has_value()) << c.locale;
            // The texts are compared, not the dates, because a style drops details: "Mar 1, 2024"
            // reads back as midnight, not as 13:05.
            EXPECT_EQ(f.stringFromDate(*parsed), text) << c.locale;
        }
    }

    DateFormatter arabic;
    arabic.setLocale(Locale(u"ar_EG"_s));
    // No time zone is set here, so the day may depend on the system. Only the kind of digits is
    // checked, which does not.
    arabic.setDateStyle(Style::Short);
    const QString text = arabic.stringFromDate(date);
    EXPECT_TRUE(hasArabicIndicDigit(text)) << text.toStdString();
    EXPECT_FALSE(hasAsciiDigit(text)) << text.toStdString();
}

TEST_F(DateFormatterTest, StyleFormatsFollowLocaleChangesFixedOnesStay) {
    const Date date = iso("2024-03-01T13:05:00Z");
    // The empty pattern leaves the choice to the style set next. The pattern that belongs to the
    // style and locale can then be read back through dateFormat().
    DateFormatter styled = formatter("", "en_US", "GMT");
    styled.setDateStyle(Style::Medium);
    EXPECT_EQ(styled.dateFormat(), u"MMM d, y"_s);
    // Only the locale changes. The style stays Medium, and its pattern has to be worked out again
    // for German.
    styled.setLocale(Locale(u"de_DE"_s));
    EXPECT_EQ(styled.stringFromDate(date), u"01.03.2024"_s);

    DateFormatter fixed = formatter("MMM d", "en_US", "GMT");
    fixed.setLocale(Locale(u"de_DE"_s));
    EXPECT_EQ(fixed.dateFormat(), u"MMM d"_s);

    // A fixed format set after the styles wins over them.
    styled.setDateFormat(u"yyyy"_s);
    // A change of locale after the fixed format must not bring the earlier Medium style back.
    styled.setLocale(Locale(u"en_US"_s));
    EXPECT_EQ(styled.stringFromDate(date), u"2024"_s);
}

TEST_F(DateFormatterTest, FormatsFromTemplates) {
    struct Case {
        const char* templ;
        const char* locale;
        const char* expected;
    };
    // A template says which fields are wanted; their order and the punctuation come from the
    // locale, so the same template puts the day after the month in English and before it in
    // German. The letter "j" stands for the hour in the form the locale prefers: "h" with a day
    // period in the United States, "HH" in Germany.
    const Case cases[] = {
        {"EEEE, MMMM d yyyy", "en_US", "EEEE, MMMM d, yyyy"},
        {"EEEE, MMMM d yyyy", "de_DE", "EEEE, d. MMMM yyyy"},
        {"EEE, MMM d", "en_US", "EEE, MMM d"},
        {"MMMM d", "fr_FR", "d MMMM"},
        {"yMMMM", "en_US", "MMMM y"},
        {"j", "en_US", "h\u202fa"},
        {"j", "de_DE", "HH 'Uhr'"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DateFormatter::dateFormatFromTemplate(QString::fromUtf8(c.templ),
                                                        Locale(QString::fromLatin1(c.locale))),
                  QString::fromUtf8(c.expected))
            << c.templ << ' ' << c.locale;
    }

    DateFormatter f = formatter("", "de_DE", "GMT");
    // Uses the formatter's own locale, which therefore has to be set before the template.
    f.setLocalizedDateFormatFromTemplate(u"EEEE, MMMM d yyyy"_s);
    EXPECT_EQ(f.stringFromDate(iso("2024-03-01T13:05:00Z")), u"Freitag, 1. M\u00e4rz 2024"_s);
}

TEST_F(DateFormatterTest, SymbolsOfTheLocale) {
    const DateFormatter english = formatter("", "en_US", "GMT");
    EXPECT_EQ(english.amSymbol(), u"AM"_s);
    EXPECT_EQ(english.pmSymbol(), u"PM"_s);
    // An ASSERT on the size, because front() and back() need a list that is not empty.
    ASSERT_EQ(english.monthSymbols().size(), 12);
    EXPECT_EQ(english.monthSymbols().front(), u"January"_s);
    EXPECT_EQ(english.shortMonthSymbols().back(), u"Dec"_s);
    EXPECT_EQ(english.veryShortMonthSymbols().front(), u"J"_s);
    ASSERT_EQ(english.weekdaySymbols().size(), 7);
    // The week starts with Sunday at index 0, so index 1 is Monday and index 2 is Tuesday,
    // whatever day the locale's calendars begin with.
    EXPECT_EQ(english.weekdaySymbols().front(), u"Sunday"_s);
    EXPECT_EQ(english.shortWeekdaySymbols().back(), u"Sat"_s);
    EXPECT_EQ(english.veryShortWeekdaySymbols().at(1), u"M"_s);
    EXPECT_EQ(english.standaloneWeekdaySymbols().at(1), u"Monday"_s);
    EXPECT_EQ(english.shortStandaloneWeekdaySymbols().at(1), u"Mon"_s);
    EXPECT_EQ(english.veryShortStandaloneWeekdaySymbols().at(2), u"T"_s);

    // Russian writes a month differently alone ("январь") and with a day ("1 января").
    const DateFormatter russian = formatter("", "ru_RU", "GMT");
    EXPECT_EQ(russian.monthSymbols().front(), u"\u044f\u043d\u0432\u0430\u0440\u044f"_s);
    EXPECT_EQ(russian.standaloneMonthSymbols().front(), u"\u044f\u043d\u0432\u0430\u0440\u044c"_s);
    EXPECT_EQ(russian.shortStandaloneMonthSymbols().size(), 12);
    EXPECT_EQ(russian.veryShortStandaloneMonthSymbols().front(), u"\u042f"_s);

    const DateFormatter japanese = formatter("", "ja_JP", "GMT");
    EXPECT_EQ(japanese.amSymbol(), u"\u5348\u524d"_s);
    // Sunday is first here too, so an index means the same day in each language tested.
    EXPECT_EQ(japanese.shortWeekdaySymbols().front(), u"\u65e5"_s);
}

TEST_F(DateFormatterTest, TwoDigitYearsFallInTheCenturyFromTheStartDate) {
    DateFormatter f = formatter("yy-MM-dd", "en_US_POSIX", "GMT");
    // Two digits are placed in the hundred years from the start date, here 1950 to 2049: "49" can
    // only be 2049, and "50" is 1950.
    f.setTwoDigitStartDate(iso("1950-01-01T00:00:00Z"));
    EXPECT_EQ(f.twoDigitStartDate(), iso("1950-01-01T00:00:00Z"));
    EXPECT_EQ(f.dateFromString(u"49-06-01"_s), iso("2049-06-01T00:00:00Z"));
    EXPECT_EQ(f.dateFromString(u"50-06-01"_s), iso("1950-06-01T00:00:00Z"));
    // Moved after the formatter has already parsed, so the new range, 2000 to 2099, has to reach
    // what was built. The same "50" now means 2050.
    f.setTwoDigitStartDate(iso("2000-01-01T00:00:00Z"));
    EXPECT_EQ(f.dateFromString(u"50-06-01"_s), iso("2050-06-01T00:00:00Z"));
}

TEST_F(DateFormatterTest, CopiesAreIndependent) {
    DateFormatter original = formatter("yyyy-MM-dd HH:mm", "en_US_POSIX", "GMT");
    const Date date = iso("2024-03-01T23:30:00Z");
    EXPECT_EQ(original.stringFromDate(date), u"2024-03-01 23:30"_s); // builds the ICU formatter
    DateFormatter copy = original;
    // Tokyo is nine hours ahead, so 23:30 becomes 08:30 on the next day. The original must go on
    // writing 23:30, which it could not if the two shared one ICU formatter.
    copy.setTimeZone(zone("Asia/Tokyo"));
    EXPECT_EQ(copy.stringFromDate(date), u"2024-03-02 08:30"_s);
    EXPECT_EQ(original.stringFromDate(date), u"2024-03-01 23:30"_s);
    // Assignment has to replace the ICU formatter the original has already built, not just its
    // settings; otherwise it would still write GMT.
    original = copy;
    EXPECT_EQ(original.stringFromDate(date), u"2024-03-02 08:30"_s);
}

TEST_F(DateFormatterTest, ThreadLocalFormattersAreMadeOncePerThread) {
    std::atomic<int> setUps{0};
    // Counts its own calls, so the test can tell how often a formatter was really set up. The
    // counter is atomic because the worker threads run this too.
    auto setUp = [&](DateFormatter& f) {
        ++setUps;
        f.setLocale(Locale(u"en_US_POSIX"_s));
        f.setTimeZone(TimeZone::gmt());
        f.setDateFormat(u"yyyy-MM-dd'T'HH:mm:ss.SSS'Z'"_s);
    };
    const QString key = u"test.activesync"_s;
    // The address is kept to show that a second call with the same key returns the same object on
    // this thread and does not run the set-up again.
    DateFormatter* mainOne = &DateFormatter::threadLocal(key, setUp);
    EXPECT_EQ(&DateFormatter::threadLocal(key, setUp), mainOne);
    EXPECT_EQ(setUps.load(), 1);

    // Sized before the threads start, so each one writes only to its own element and needs no
    // lock.
    std::vector<DateFormatter*> perThread(8);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            perThread[t] = &DateFormatter::threadLocal(key, setUp);
            for (int i = 0; i < 200; ++i) {
                // Each step is one day and 123 ms, so the milliseconds change along with the date.
                // The threads work on different dates, since t * 1000 keeps them apart for the 200
                // steps, and a formatter shared by mistake could give another thread's text.
                const Date date =
                    Date::fromMSecsSinceEpoch(1'700'000'000'000LL + (t * 1000 + i) * 86'400'123LL);
                DateFormatter& f = DateFormatter::threadLocal(key, setUp);
                // Checks the round trip and also the text itself, against what Date::toString()
                // writes, so that two errors that cancel each other out do not go unnoticed.
                if (f.dateFromString(f.stringFromDate(date)) != date ||
                    f.stringFromDate(date) != date.toString())
                    ++wrong;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    // One set-up on the main thread and one on each of the 8 workers, although each worker asks
    // for the formatter 201 times.
    EXPECT_EQ(setUps.load(), 9);
    // The workers have ended, so the pointers are only compared and never followed. They are
    // compared with the main thread's formatter alone, because two workers may have had the same
    // address one after the other.
    for (DateFormatter* other : perThread)
        EXPECT_NE(other, mainOne);
}

} // namespace date_formatter_test
