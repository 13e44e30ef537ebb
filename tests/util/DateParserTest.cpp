/*
 * Checks the texts DateParser makes for the screen and how its cached formatters behave when the
 * locale, the zone or the calling threads change. Tests of formatted text first call
 * createSharedInstance, so that formatters cached by an earlier test cannot answer under the new
 * settings. A locale change reaches the cache only through a notification handled later on the
 * main queue, so tests that change the locale poll for the new text. A zone change, in contrast,
 * must show in the very next call.
 */
#include "util/DateParser.h"

#include "DatesTestSupport.h"
#include "LogCapture.h"
#include "TestSupport.h"
#include "logging/TvnLog.h"
#include "logging/TvnLogManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "util/DateDovoAdditions.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace date_parser_test {

using namespace Qt::StringLiterals;
using datetest::iso;
using datetest::ScopedSettings;
using fnd::Date;

namespace {

// The locale is set before the notification goes out, so that formatters rebuilt because of it
// find the new one. On return the cache may still hold the old formatters, and callers have to
// wait for the new text.
void changeLocale(const char* locale) {
    fnd::Locale::setCurrentForTesting(fnd::Locale(QString::fromLatin1(locale)));
    fnd::NotificationCenter::defaultCenter().post(
        QString::fromUtf16(fnd::kCurrentLocaleDidChangeNotification));
}

} // namespace

TEST(DateParser, NoDateGivesTheEmptyText) {
    EXPECT_EQ(DateParser::dateToTimeString(std::nullopt), u"");
    EXPECT_EQ(DateParser::dateToDayNameAndMonthDayAndYearString(std::nullopt), u"");
    EXPECT_EQ(DateParser::stringFromDateUsingFormatString(std::nullopt, u"MMMM d"_s), u"");
    EXPECT_EQ(DateParser::dateToDayNameAndMonthDayString(std::nullopt), u"");
    EXPECT_EQ(DateParser::dateToMonthDayAndYearString(std::nullopt), u"");
    EXPECT_EQ(DateParser::dateToMonthDayString(std::nullopt), u"");
    EXPECT_EQ(DateParser::dateToDayNameAndMonthDayAndShortTimeString(std::nullopt), u"");
    EXPECT_EQ(DateParser::stringForDistinguishedRepresentationOfDate(std::nullopt), u"");
}

TEST(DateParser, ScreenTextsInEnglish) {
    DateParser::createSharedInstance(); // formatters cached under another locale go
    ScopedSettings settings("en_US", "Europe/Berlin");
    const Date date = iso("2024-03-01T11:05:00Z"); // Friday, 12:05 in Berlin
    // 11:05 UTC is 12:05 in Berlin in winter. The space before PM is U+202F, a narrow no-break
    // space, and a plain space would not match.
    EXPECT_EQ(DateParser::dateToTimeString(date), u"12:05\u202fPM");
    // This form has no comma before the year, while the one without the weekday, checked below,
    // keeps it.
    EXPECT_EQ(DateParser::dateToDayNameAndMonthDayAndYearString(date), u"Friday, March 1 2024");
    EXPECT_EQ(DateParser::dateToDayNameAndMonthDayString(date), u"Fri, Mar 1");
    EXPECT_EQ(DateParser::dateToMonthDayAndYearString(date), u"March 1, 2024");
    EXPECT_EQ(DateParser::dateToMonthDayString(date), u"March 1");
    // The format string names the fields, not their order: the year is asked for first, yet the
    // English text puts the month first.
    EXPECT_EQ(DateParser::stringFromDateUsingFormatString(date, u"yyyyMMMM"_s), u"March 2024");
    EXPECT_EQ(DateParser::dateToDayNameAndMonthDayAndShortTimeString(date), u"Fri, Mar 1 12:05\u202fPM");
    // The formatter object must give the same text as the static method above.
    const dateToDayNameAndMonthDayAndShortTimeFormatter formatter;
    EXPECT_EQ(formatter.stringFromDate(date), u"Fri, Mar 1 12:05\u202fPM");
}

TEST(DateParser, LongDatesLoseOnlyTheCommaAfterTheDay) {
    DateParser::createSharedInstance(); // formatters cached under another locale go
    ScopedSettings settings("de_DE", "Europe/Berlin");
    // The German text has a single comma, after the weekday, and it has to survive.
    EXPECT_EQ(DateParser::dateToDayNameAndMonthDayAndYearString(iso("2024-03-01T11:05:00Z")),
              u"Freitag, 1. März 2024");
    EXPECT_EQ(DateParser::dateToTimeString(iso("2024-03-01T11:05:00Z")), u"12:05");
}

TEST(DateParser, CachedFormattersFollowALocaleChange) {
    DateParser::createSharedInstance();
    ScopedSettings settings("en_US", "UTC");
    const Date date = iso("2024-03-01T15:05:00Z");
    // These two calls also fill the cache with English formatters, which the steps below rely on,
    // so a failure ends the test here.
    ASSERT_EQ(DateParser::dateToTimeString(date), u"3:05\u202fPM");
    ASSERT_EQ(DateParser::dateToDayNameAndMonthDayAndYearString(date), u"Friday, March 1 2024");
    // The cache outlives a locale set without notice...
    fnd::Locale::setCurrentForTesting(fnd::Locale(u"de_DE"_s));
    EXPECT_EQ(DateParser::dateToTimeString(date), u"3:05\u202fPM");
    // ... and is dropped on the main queue after the notification.
    changeLocale("de_DE");
    // Calls made before the cache is dropped still give the English text, hence the repeated
    // tries. The first call after the drop builds a German formatter.
    EXPECT_TRUE(testsupport::waitUntil([&] { return DateParser::dateToTimeString(date) == u"15:05"; }));
    // The second cached formatter needs no wait of its own, as the same drop removed it.
    EXPECT_EQ(DateParser::dateToDayNameAndMonthDayAndYearString(date), u"Freitag, 1. März 2024");
    // Three days ahead is past the named days, so the result is the weekday in capitals. It
    // depends on the day the test runs, so it is compared with the EEEE text and not with a
    // literal.
    EXPECT_EQ(DateParser::stringForDistinguishedRepresentationOfDate(
                  *DateDovoAdditions::dateByAddingDaysInLocalCalendar(Date::now(), 3)),
              DateParser::stringFromDateUsingFormatString(
                  *DateDovoAdditions::dateByAddingDaysInLocalCalendar(Date::now(), 3), u"EEEE"_s)
                  .toUpper());
}

TEST(DateParser, CachedFormattersShowTheDevicesCurrentZone) {
    DateParser::createSharedInstance(); // formatters cached under another locale go
    ScopedSettings settings("de_DE", "UTC");
    const Date date = iso("2024-03-01T15:05:00Z");
    // Puts a formatter in the cache while the zone is still UTC.
    ASSERT_EQ(DateParser::dateToTimeString(date), u"15:05");
    qputenv("TZ", "Asia/Tokyo");
    // Makes the changed TZ variable take effect. No notification is posted and nothing waits: the
    // cached formatter must show 15:05 UTC as 00:05 in Tokyo, nine hours ahead, at once.
    fnd::TimeZone::resetSystemTimeZone();
    EXPECT_EQ(DateParser::dateToTimeString(date), u"00:05");
}

TEST(DateParser, DistinguishedDayNames) {
    DateParser::createSharedInstance(); // formatters cached under another locale go
    ScopedSettings settings("en_US", "Europe/Berlin");
    // Read once, so that all the offsets below count from the same instant.
    const Date now = Date::now();
    EXPECT_EQ(DateParser::stringForDistinguishedRepresentationOfDate(now), u"TODAY");
    // Moves by calendar days, not by 86400 seconds, because a day in Berlin has 23 or 25 hours
    // when the clocks change.
    EXPECT_EQ(DateParser::stringForDistinguishedRepresentationOfDate(
                  *DateDovoAdditions::dateByAddingDaysInLocalCalendar(now, 1)),
              u"TOMORROW");
    EXPECT_EQ(DateParser::stringForDistinguishedRepresentationOfDate(
                  *DateDovoAdditions::dateByAddingDaysInLocalCalendar(now, -1)),
              u"YESTERDAY");
    const char16_t* names[] = {u"SUNDAY",   u"MONDAY", u"TUESDAY", u"WEDNESDAY",
                               u"THURSDAY", u"FRIDAY", u"SATURDAY"};
    const Date inThreeDays = *DateDovoAdditions::dateByAddingDaysInLocalCalendar(now, 3);
    const int weekday =
        datetest::calendarIn("Europe/Berlin").component(fnd::CalendarUnit::Weekday, inThreeDays);
    // Weekday numbers run from 1 for Sunday to 7 for Saturday, while the array starts at 0: Friday
    // is 6 and sits at names[5].
    EXPECT_EQ(DateParser::stringForDistinguishedRepresentationOfDate(inThreeDays),
              QString::fromUtf16(names[weekday - 1]));
}

TEST(DateParser, TraceLinesAtDetailLevel) {
    // The level is raised before the calls, since the lines looked for below are logged at detail
    // level.
    TvnLogManager::sharedInstance()->setLogLevel(TVNLOG_DETAIL);
    // The trace line is expected even when there is no date to format.
    DateParser::dateToTimeString(std::nullopt);
    DateParser::dateToDayNameAndMonthDayAndYearString(Date::now());
    DateParser::dateToMonthDayString(Date::now());
    const auto lines = testsupport::loggedLinesContaining(u" BEGINS..."_s);
    // Stops the test on a wrong count, because the checks below index up to lines[2].
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, u"dateToTimeString BEGINS...");
    EXPECT_EQ(lines[1].text, u"dateToDayNameAndMonthDayAndYearString BEGINS...");
    // The month and day text is made through stringFromDateUsingFormatString, so it is that
    // method's name which appears in the log.
    EXPECT_EQ(lines[2].text, u"stringFromDateUsingFormatString BEGINS...");
    EXPECT_EQ(lines[0].level, TVNLOG_DETAIL);
}

TEST(DateParser, CachedFormattersServeManyThreadsWhileTheLocaleChanges) {
    DateParser::createSharedInstance();
    ScopedSettings settings("en_US", "UTC");
    const Date date = iso("2024-03-01T15:05:00Z");
    // Both are atomic because the worker threads use them while this thread runs.
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&] {
            while (!stop) {
                const QString time = DateParser::dateToTimeString(date);
                // Either locale may be in force at any moment, so both texts are right; anything
                // else, such as a mixture of the two, counts as wrong.
                if (time != u"3:05\u202fPM" && time != u"15:05")
                    ++wrong;
                const QString day = DateParser::dateToDayNameAndMonthDayAndYearString(date);
                if (day != u"Friday, March 1 2024" && day != u"Freitag, 1. März 2024")
                    ++wrong;
            }
        });
    }
    for (int i = 0; i < 20; ++i) {
        // Even rounds switch to German and odd ones to English. Starting from English, each round
        // is a real change, and the last one, 19, ends in English.
        changeLocale(i % 2 ? "en_US" : "de_DE");
        const QString expected = i % 2 ? u"3:05\u202fPM"_s : u"15:05"_s;
        // Waits for this change to show before making the next, so that the cache is rebuilt in
        // each round while the workers read it.
        EXPECT_TRUE(testsupport::waitUntil([&] { return DateParser::dateToTimeString(date) == expected; }));
    }
    // Must come before the joins, as the workers loop until they see it. The joins in turn must
    // finish before the count is read and before the locals the threads refer to go away.
    stop = true;
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace date_parser_test
