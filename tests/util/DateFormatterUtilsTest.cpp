/*
 * Pins the exact text that DateFormatterUtils' formatters write and accept while the user's
 * locale, calendar and time zone vary around them. Tests that depend on the surroundings put a
 * ScopedSettings in place first and get their formatter or text after it, so that hostile settings
 * have a chance to leak in. Instants are built from UTC text, which keeps the expected values
 * independent of the zone under test. Wire formats are checked in both directions where both
 * matter, while the duration and toolbar texts are only written.
 */
#include "util/DateFormatterUtils.h"

#include "DatesTestSupport.h"

#include <QtCore/QRegularExpression>
#include <gtest/gtest.h>

namespace date_formatter_utils_test {

using namespace Qt::StringLiterals;
using datetest::iso;
using datetest::ScopedSettings;
using fnd::Date;
using fnd::DateFormatter;

namespace {

// Starts from an untouched formatter, which setRFC3339GMTDateFormat changes in place. Call it
// after the ScopedSettings, so that the formatter is created under the locale and zone being
// tested.
DateFormatter rfc3339(const char16_t* format) {
    DateFormatter formatter;
    DateFormatterUtils::setRFC3339GMTDateFormat(formatter, QString::fromUtf16(format));
    return formatter;
}

} // namespace

TEST(DateFormatterUtils, WireFormatsIgnoreTheUsersCalendarDigitsClockAndZone) {
    const char* locales[] = {
        "th_TH@calendar=buddhist;numbers=arab;hours=h12",
        "ja_JP@calendar=japanese;numbers=arab;hours=h12",
        "ar_SA",
        "fa_IR",
        "en_US",
    };
    // Noon in UTC is 21:00 in Tokyo, so a formatter that used the user's zone would show a
    // different hour.
    const Date instant = iso("2024-03-01T12:00:00Z");
    for (const char* locale : locales) {
        ScopedSettings settings(locale, "Asia/Tokyo");
        // Only the two locales that name a calendar go through this check; en_US would fail it,
        // since its plain year is 2024.
        if (QByteArray(locale).contains("calendar=")) {
            // The user's settings really are hostile: another era, other digits.
            DateFormatter plain;
            plain.setDateFormat(u"y"_s);
            EXPECT_NE(plain.calendarIdentifier(), u"gregorian") << locale;
            // The year 2024 is 2567 in the Buddhist calendar and year 6 of the Japanese era.
            EXPECT_NE(plain.stringFromDate(instant), u"2024") << locale;
        }
        const DateFormatter dateTime = rfc3339(DateFormatterUtils::kActiveSyncDateTimeFormat);
        EXPECT_EQ(dateTime.calendarIdentifier(), u"gregorian") << locale;
        EXPECT_EQ(dateTime.stringFromDate(instant), u"2024-03-01T12:00:00.000Z") << locale;
        EXPECT_EQ(dateTime.dateFromString(u"2024-03-01T12:00:00.000Z"_s), instant) << locale;

        // This format has no fraction of a second, so the round trip is exact only because the
        // instant falls on a whole second.
        const DateFormatter compact = rfc3339(DateFormatterUtils::kActiveSyncCompactDateTimeFormat);
        EXPECT_EQ(compact.stringFromDate(instant), u"20240301T120000Z") << locale;
        EXPECT_EQ(compact.dateFromString(u"20240301T120000Z"_s), instant) << locale;

        const DateFormatter instanceId = DateFormatterUtils::dateFormatterForCalendarGMTInstanceId();
        // In Tokyo this instant is already 08:59 on 10 July, so a zone slip would change the day
        // too. The fraction .123 shows that real milliseconds are written, not fixed zeros.
        EXPECT_EQ(instanceId.stringFromDate(iso("2024-07-09T23:59:58.123Z")), u"2024-07-09T23:59:58.123Z")
            << locale;
    }
}

TEST(DateFormatterUtils, FollowUpFlagHourAndRightsManagementNoExpiry) {
    ScopedSettings settings("en_US", "America/New_York");
    const DateFormatter hour = rfc3339(DateFormatterUtils::kFollowUpFlagHourFormat);
    // Minutes, seconds and milliseconds come out as zeros: 12:34:56.789 is cut to 12:00, where
    // rounding would give 13:00. New York's own hour would be 07.
    EXPECT_EQ(hour.stringFromDate(iso("2024-03-01T12:34:56.789Z")), u"2024-03-01T12:00:00.000Z");
    const DateFormatter dateTime = rfc3339(DateFormatterUtils::kActiveSyncDateTimeFormat);
    // The far end of the four-digit years must be read to the last millisecond.
    EXPECT_EQ(dateTime.dateFromString(u"9999-12-30T23:59:59.999Z"_s), iso("9999-12-30T23:59:59.999Z"));
}

TEST(DateFormatterUtils, ParsingTakesTheWholeTextOrNothing) {
    ScopedSettings settings("en_US", "Europe/Berlin");
    const DateFormatter dateTime = rfc3339(DateFormatterUtils::kActiveSyncDateTimeFormat);
    const DateFormatter compact = rfc3339(DateFormatterUtils::kActiveSyncCompactDateTimeFormat);
    // Each entry departs from the format in its own way: text or a space after the end, a space in
    // front, no Z, no milliseconds, a space in place of T, a day or hour that does not exist, the
    // compact form, and nothing at all. February 2024 has 29 days, so a lenient parser would turn
    // the 30th into 1 March.
    const char16_t* badDateTimes[] = {
        u"2024-03-01T12:00:00.000Zjunk",
        u"2024-03-01T12:00:00.000Z ",
        u" 2024-03-01T12:00:00.000Z",
        u"2024-03-01T12:00:00.000",
        u"2024-03-01T12:00:00Z",
        u"2024-03-01 12:00:00.000Z",
        u"2024-02-30T12:00:00.000Z",
        u"2024-03-01T25:00:00.000Z",
        u"20240301T120000Z",
        u"",
    };
    for (const char16_t* text : badDateTimes)
        EXPECT_FALSE(dateTime.dateFromString(QString::fromUtf16(text)))
            << QString::fromUtf16(text).toStdString();
    // The same strictness for the compact form: trailing text, no Z, no seconds, the long form,
    // and month 13.
    const char16_t* badCompact[] = {u"20240301T120000Zjunk", u"20240301T120000", u"20240301T1200Z",
                                    u"2024-03-01T12:00:00.000Z", u"20241301T120000Z"};
    for (const char16_t* text : badCompact)
        EXPECT_FALSE(compact.dateFromString(QString::fromUtf16(text)))
            << QString::fromUtf16(text).toStdString();
}

TEST(DateFormatterUtils, AGregorianCalendarAlreadySetIsKept) {
    ScopedSettings settings("en_US", "UTC");
    // ISO week rules: 1 January 2021 (a Friday) is in week 53.
    fnd::Calendar iso8601 = datetest::calendarIn("UTC");
    // Weekdays count from 1 for Sunday, so 2 is Monday. The week from 28 December 2020 to 3
    // January 2021 has just three days in the new year, fewer than the four asked for, so it stays
    // week 53 of 2020.
    iso8601.setFirstWeekday(2);
    iso8601.setMinimumDaysInFirstWeek(4);
    DateFormatter formatter;
    // The calendar has to be set before the format call, because the test is whether that call
    // leaves it alone.
    formatter.setCalendar(iso8601);
    DateFormatterUtils::setRFC3339GMTDateFormat(formatter, u"w"_s);
    EXPECT_EQ(formatter.stringFromDate(iso("2021-01-01T12:00:00Z")), u"53");

    // Without a calendar of its own the formatter counts the week holding 1 January as week 1,
    // which proves that the 53 above came from the caller's calendar.
    DateFormatter fresh;
    DateFormatterUtils::setRFC3339GMTDateFormat(fresh, u"w"_s);
    EXPECT_EQ(fresh.stringFromDate(iso("2021-01-01T12:00:00Z")), u"1");
}

TEST(DateFormatterUtils, HttpDatesReadAndWrittenTheSameOnAnyDevice) {
    // German names, a Buddhist calendar, an Arabic-script locale, zones east and west of GMT.
    for (const auto& [locale, zone] :
         {std::pair{"de_DE", "Europe/Berlin"}, std::pair{"th_TH", "Asia/Bangkok"},
          std::pair{"ar_EG", "Africa/Cairo"}, std::pair{"en_US", "America/Los_Angeles"}}) {
        SCOPED_TRACE(locale);
        ScopedSettings settings(locale, zone);
        const DateFormatter http = DateFormatterUtils::dateFormatterWithRFC1123DateFormat();
        // The offset in the text decides the instant, not the formatter's GMT zone: 10:00 at +0100
        // is 09:00 UTC, and below 07:28 at -0700 is 14:28 UTC.
        EXPECT_EQ(http.dateFromString(u"Tue, 05 Mar 2024 10:00:00 +0100"_s), iso("2024-03-05T09:00:00Z"));
        EXPECT_EQ(http.dateFromString(u"Wed, 21 Oct 2015 07:28:00 -0700"_s), iso("2015-10-21T14:28:00Z"));
        EXPECT_EQ(http.dateFromString(u"Wed, 21 Oct 2015 07:28:00 GMT"_s), iso("2015-10-21T07:28:00Z"));
        // Written in GMT with English names and Gregorian years, and read back.
        EXPECT_EQ(http.stringFromDate(iso("2024-03-05T23:30:00Z")), u"Tue, 05 Mar 2024 23:30:00 +0000"_s);
        EXPECT_EQ(http.timeZone().name(), u"GMT"_s);
        // German names are refused even under de_DE, as are trailing text, a missing zone and a
        // bare number.
        for (const char16_t* text :
             {u"Di., 05 März 2024 10:00:00 +0100", u"Tue, 05 Mar 2024 10:00:00 +0100 junk",
              u"Tue, 05 Mar 2024 10:00:00", u"120"})
            EXPECT_FALSE(http.dateFromString(QString::fromUtf16(text)))
                << QString::fromUtf16(text).toStdString();
    }
}

TEST(DateFormatterUtils, DurationText) {
    ScopedSettings settings("en_US", "UTC");
    using Style = fnd::DateComponentsFormatter::UnitsStyle;
    const Date from = iso("2024-03-01T12:00:00Z");
    // 125 seconds are 2 * 60 + 5, and the hours, being zero, are left out.
    EXPECT_EQ(DateFormatterUtils::stringByFormattingDateDifferenceWithStyleFromDateToDate(
                  Style::Full, from, from.addingTimeInterval(125)),
              u"2 minutes, 5 seconds");
    // 3605 seconds are 3600 + 5; here the zero minutes must stay as 00, or the text would read as
    // one minute and five seconds.
    EXPECT_EQ(DateFormatterUtils::stringByFormattingDateDifferenceWithStyleFromDateToDate(
                  Style::Positional, from, from.addingTimeInterval(3605)),
              u"1:00:05");
}

TEST(DateFormatterUtils, ToolbarStatusDropsEveryComma) {
    const Date date = iso("2024-03-01T12:00:00Z");
    {
        // Each locale gets its own block, so the first settings end before the next ones begin.
        ScopedSettings settings("en_US", "UTC");
        EXPECT_EQ(DateFormatterUtils::stringByFormattingToolbarStatusDate(date),
                  u"Updated 3/1/24 12:00\u202fPM");
    }
    {
        ScopedSettings settings("de_DE", "Europe/Berlin");
        EXPECT_EQ(DateFormatterUtils::stringByFormattingToolbarStatusDate(date), u"Updated 01.03.24 13:00");
    }
    // Without a date even the word "Updated" is left out.
    EXPECT_EQ(DateFormatterUtils::stringByFormattingToolbarStatusDate(std::nullopt), u"");
}

// In Arabic the status takes the Eastern Arabic digits of the rows beside it, the date and time held
// left to right in their order; other languages keep the locale's digits.
TEST(DateFormatterUtils, ToolbarStatusInArabicTakesTheRowsDigitsInOrder) {
    const Date date = iso("2024-03-01T12:00:00Z");
    ScopedSettings settings("en_US", "UTC");
    // qgetenv gives an empty value both for an unset and for an empty variable, so whether it was
    // set is kept separately for the restore.
    const bool hadLanguage = qEnvironmentVariableIsSet("LANGUAGE");
    const QByteArray language = qgetenv("LANGUAGE");
    qputenv("LANGUAGE", "ar");
    // Announces the changed language before the text is made. The locale stays en_US, so the
    // language alone brings the Arabic digits.
    fnd::Locale::currentLocaleDidChange();
    const QString arabic = DateFormatterUtils::stringByFormattingToolbarStatusDate(date);
    if (hadLanguage)
        qputenv("LANGUAGE", language);
    else
        qunsetenv("LANGUAGE");
    fnd::Locale::currentLocaleDidChange();
    // The isolate from U+2066 to U+2069 wraps only the date and time, with U+200E marks inside to
    // hold the order. The digits read 3/1/24 and 12:00.
    EXPECT_EQ(arabic, u"Updated \u2066\u0663/\u0661/\u0662\u0664\u200e \u200e\u0661\u0662:\u0660\u0660"
                      u"\u200e\u202f\u200ePM\u2069"_s);
    EXPECT_FALSE(arabic.contains(QRegularExpression(u"[0-9]"_s)));
}

} // namespace date_formatter_utils_test
