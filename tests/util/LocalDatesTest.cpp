// The local-calendar date helpers: DateDovoAdditions, DateCategory, the shared calendar, the
// ActiveSync weekday bit and the remaining time before a deadline.
#include "DatesTestSupport.h"
#include "LogCapture.h"
#include "logging/TvnLog.h"
#include "util/CalendarSharedCalendar.h"
#include "util/DateCategory.h"
#include "util/DateComponentsUtils.h"
#include "util/DateDovoAdditions.h"
#include "util/TimeUtils.h"

#include <cmath>
#include <gtest/gtest.h>
#include <thread>

namespace local_dates_test {

using namespace Qt::StringLiterals;
using datetest::calendarIn;
using datetest::iso;
using datetest::ScopedSettings;
using datetest::wall;
using fnd::Date;
using U = fnd::CalendarUnit;

namespace {

// Independent of the system zone. Berlin is at UTC+1 in winter and UTC+2 in summer; in 2024 it
// changed on 31 March and 27 October, and many dates below are chosen around these days.
Date berlin(const char* text) {
    return wall(text, "Europe/Berlin");
}

} // namespace

TEST(SharedCalendar, OnePerThreadFollowingTheDevicesZoneAndLocale) {
    ScopedSettings settings("en_US", "Europe/Berlin");
    fnd::Calendar& calendar = CalendarSharedCalendar::sharedCalendar();
    EXPECT_EQ(&calendar, &CalendarSharedCalendar::sharedCalendar());
    EXPECT_EQ(calendar.timeZone().name(), u"Europe/Berlin");
    // Weekdays count from Sunday as 1, so a US week starts on 1 and a German one, below, on 2.
    EXPECT_EQ(calendar.firstWeekday(), 1);

    // Both settings change here without the locale notification and without running the main
    // queue, so the shared calendar must be up to date by the next call. The end of the scope
    // still restores the TZ value saved at its start.
    qputenv("TZ", "America/New_York");
    fnd::TimeZone::resetSystemTimeZone();
    fnd::Locale::setCurrentForTesting(fnd::Locale(u"de_DE"_s));
    EXPECT_EQ(CalendarSharedCalendar::sharedCalendar().timeZone().name(), u"America/New_York");
    EXPECT_EQ(CalendarSharedCalendar::sharedCalendar().firstWeekday(), 2);

    const fnd::Calendar* other = nullptr;
    std::thread([&other] { other = &CalendarSharedCalendar::sharedCalendar(); }).join();
    // Only the addresses are compared. The other thread has ended, so its calendar must not be
    // used through this pointer.
    EXPECT_NE(other, &calendar);
}

TEST(DateDovoAdditions, DayAndMonthBoundariesInTheLocalCalendar) {
    ScopedSettings settings("en_US", "Europe/Berlin");
    using namespace DateDovoAdditions;
    // This is the day summer time begins, only 23 hours long. It starts at UTC+1 and ends at
    // UTC+2, so adding 24 hours to its start would miss its end.
    const Date date = berlin("2024-03-31T14:25:36.500");
    EXPECT_EQ(dateByMovingBeginningOfDayInLocalCalendar(date), berlin("2024-03-31T00:00:00"));
    // The end of a day is its last whole second; the half second of the input is not carried over.
    EXPECT_EQ(dateByMovingToEndOfDayInLocalCalendar(date), berlin("2024-03-31T23:59:59"));
    EXPECT_EQ(dateOnFirstDayOfMonthInLocalCalendar(date), berlin("2024-03-01T00:00:00"));
    EXPECT_EQ(dateOnFirstDayOfPreviousMonthInLocalCalendar(date), berlin("2024-02-01T00:00:00"));
    // A late hour on the 31st: February has no such day, so the result must be found from the
    // month and not by keeping the day number.
    EXPECT_EQ(dateOnFirstDayOfFollowingMonthInLocalCalendar(berlin("2024-01-31T23:30:00")),
              berlin("2024-02-01T00:00:00"));
    EXPECT_EQ(numberOfDaysInMonthInLocalCalendar(berlin("2024-02-10T00:00:00")), 29);
    EXPECT_EQ(numberOfDaysInMonthInLocalCalendar(berlin("2023-02-10T00:00:00")), 28);
    // 31 March 23:30 UTC is already 1 April in Berlin.
    EXPECT_EQ(numberOfDaysInMonthInLocalCalendar(iso("2024-03-31T23:30:00Z")), 30);

    const fnd::DateComponents parts =
        componentsForMonthDayAndYearInLocalCalendar(iso("2024-03-31T23:30:00Z"));
    EXPECT_EQ(parts.year, 2024);
    EXPECT_EQ(parts.month, 4);
    EXPECT_EQ(parts.day, 1);
    // Only year, month and day are asked for, so the hour has no value at all, which is not the
    // same as 0.
    EXPECT_FALSE(parts.hour);
}

TEST(DateDovoAdditions, WeeksStartOnTheUsersFirstWeekday) {
    using namespace DateDovoAdditions;
    // Built outside the scopes below, which is possible because the zone is named and no setting
    // is read.
    const Date wednesday = berlin("2024-03-13T09:00:00");
    {
        ScopedSettings settings("en_US", "Europe/Berlin");
        // 13 March 2024 is a Wednesday. With Sunday first its week runs from the 10th to the 16th,
        // and Wednesday is day 4.
        EXPECT_EQ(dateOnFirstDayOfWeekInLocalCalendar(wednesday), berlin("2024-03-10T00:00:00"));
        EXPECT_EQ(dateOnLastDayOfWeekInLocalCalendar(wednesday), berlin("2024-03-16T00:00:00"));
        EXPECT_EQ(ordinalWithinWeekInLocalCalendar(wednesday), 4);
    }
    {
        ScopedSettings settings("de_DE", "Europe/Berlin");
        // With Monday first the same Wednesday belongs to the week from the 11th and is day 3.
        EXPECT_EQ(dateOnFirstDayOfWeekInLocalCalendar(wednesday), berlin("2024-03-11T00:00:00"));
        // The week of the change to summer time: the last day is still at 00:00.
        EXPECT_EQ(dateOnLastDayOfWeekInLocalCalendar(berlin("2024-03-27T09:00:00")),
                  berlin("2024-03-31T00:00:00"));
        EXPECT_EQ(ordinalWithinWeekInLocalCalendar(wednesday), 3);
    }
}

TEST(DateDovoAdditions, AddingDaysKeepsTheClockTimeAcrossDaylightSavingChanges) {
    ScopedSettings settings("en_US", "Europe/Berlin");
    using DateDovoAdditions::dateByAddingDaysInLocalCalendar;
    const Date beforeSpring = berlin("2024-03-30T12:00:00");
    EXPECT_EQ(dateByAddingDaysInLocalCalendar(beforeSpring, 1), berlin("2024-03-31T12:00:00"));
    // Noon on the 30th is 11:00 UTC and noon on the 31st is 10:00 UTC, so one calendar day is 23
    // hours. Adding 86400 seconds would give 13:00.
    EXPECT_EQ(dateByAddingDaysInLocalCalendar(beforeSpring, 1)->timeIntervalSinceDate(beforeSpring),
              23 * 3600.0);
    const Date beforeAutumn = berlin("2024-10-26T12:00:00");
    // In autumn it is the other way round: noon moves from 10:00 to 11:00 UTC, which makes 25
    // hours.
    EXPECT_EQ(dateByAddingDaysInLocalCalendar(beforeAutumn, 1)->timeIntervalSinceDate(beforeAutumn),
              25 * 3600.0);
    // A negative count goes back, here across the start of a month.
    EXPECT_EQ(dateByAddingDaysInLocalCalendar(beforeAutumn, -30), berlin("2024-09-26T12:00:00"));
}

TEST(DateDovoAdditions, RangeTests) {
    using namespace DateDovoAdditions;
    const Date start = iso("2024-03-01T10:00:00Z");
    const Date end = iso("2024-03-01T11:00:00Z");
    const Date inside = iso("2024-03-01T10:30:00Z");
    // The flags hold the expected answer of each range test. Left exclusive leaves out the start,
    // right exclusive leaves out the end, and exclusive leaves out both.
    struct Case {
        Date date;
        bool inclusive, leftExclusive, rightExclusive, exclusive;
    };
    // The two ends tell the four variants apart; the points a millisecond outside must fail in all
    // of them.
    const Case cases[] = {
        {start, true, false, true, false},
        {end, true, true, false, false},
        {inside, true, true, true, true},
        {start.addingTimeInterval(-0.001), false, false, false, false},
        {end.addingTimeInterval(0.001), false, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isDateBetweenInclusiveEnd(c.date, start, end), c.inclusive)
            << c.date.toString().toStdString();
        EXPECT_EQ(isDateBetweenLeftExclusiveEnd(c.date, start, end), c.leftExclusive);
        EXPECT_EQ(isDateBetweenRightExclusiveEnd(c.date, start, end), c.rightExclusive);
        EXPECT_EQ(isDateBetweenExclusiveEnd(c.date, start, end), c.exclusive);
        // DateCategory's range counts both ends as inside.
        EXPECT_EQ(DateCategory::isBetweenDateEndDate(c.date, start, end), c.inclusive);
    }
    EXPECT_TRUE(DateCategory::isLaterThanDate(end, start));
    EXPECT_FALSE(DateCategory::isLaterThanDate(start, start));
    EXPECT_TRUE(DateCategory::isEarlierThanDate(start, end));
    EXPECT_FALSE(DateCategory::isEarlierThanDate(end, end));
    // The clock is read again inside the call, so the future date gets a margin of a minute. The
    // past date needs none, since it only gets older.
    EXPECT_TRUE(DateCategory::isFutureDate(Date::now().addingTimeInterval(60)));
    EXPECT_FALSE(DateCategory::isFutureDate(Date::now().addingTimeInterval(-1)));
}

TEST(DateDovoAdditions, TimeOfDayHelpers) {
    ScopedSettings settings("en_US", "Europe/Berlin");
    using namespace DateDovoAdditions;
    // The day comes from the first date, hour and minute from the second. The seconds are set to
    // 0, so 17:45:59 becomes 17:45:00.
    EXPECT_EQ(dateWithTimeComponentsOfDate(berlin("2024-03-05T08:10:20"), berlin("2020-01-01T17:45:59")),
              berlin("2024-03-05T17:45:00"));
    // 17 * 60 + 45 = 1065; the 59 seconds are dropped, not rounded up.
    EXPECT_EQ(minutesSinceMidnight(berlin("2024-03-05T17:45:59")), 17 * 60 + 45);
    EXPECT_EQ(minutesSinceMidnight(iso("2024-03-05T23:30:00Z")), 30); // 00:30 in Berlin

    // 23:30 and 00:30 (UTC) are one day in UTC but two days in Berlin.
    const Date lateUtc = iso("2024-03-01T23:30:00Z");
    const Date earlyUtc = iso("2024-03-01T00:30:00Z");
    // In Berlin these are 00:30 on 2 March and 01:30 on 1 March.
    EXPECT_FALSE(representsSameDayAsDate(lateUtc, earlyUtc));
    EXPECT_TRUE(representsSameDayAsDate(berlin("2024-03-01T00:00:00"), berlin("2024-03-01T23:59:59")));
    const fnd::Calendar utc = calendarIn("UTC");
    EXPECT_TRUE(representsSameDayAsDateInCalendarWithTimeZoneSet(lateUtc, earlyUtc, &utc));
    // A null calendar gives the answer of the local one, hence two days again.
    EXPECT_FALSE(representsSameDayAsDateInCalendarWithTimeZoneSet(lateUtc, earlyUtc, nullptr));
    // Same day and month, but the year counts as well.
    EXPECT_FALSE(representsSameDayAsDate(berlin("2024-03-01T12:00:00"), berlin("2023-03-01T12:00:00")));
}

TEST(DateDovoAdditions, HalfHourRounding) {
    // Full hours here fall on half hours of UTC: 10:00 in Kolkata is 04:30 UTC.
    ScopedSettings settings("en_US", "Asia/Kolkata"); // half-hour offset from UTC
    // All three texts are wall times in Kolkata: the input, the half hour closest to it, and the
    // first half hour that is not before it.
    struct Case {
        const char* date;
        const char* nearest;
        const char* nextStart;
    };
    // For the nearest half hour, minutes 0 to 14 go down to :00, 15 to 44 go to :30, and from 45
    // on the next hour is taken. For the next start a time already on a half hour stays, while one
    // second past 10:00 gives 10:30. The last rows carry into the next day and the next year.
    const Case cases[] = {
        {"2024-03-05T10:00:00", "2024-03-05T10:00:00", "2024-03-05T10:00:00"},
        {"2024-03-05T10:00:01", "2024-03-05T10:00:00", "2024-03-05T10:30:00"},
        {"2024-03-05T10:14:59.999", "2024-03-05T10:00:00", "2024-03-05T10:30:00"},
        {"2024-03-05T10:15:00", "2024-03-05T10:30:00", "2024-03-05T10:30:00"},
        {"2024-03-05T10:20:00", "2024-03-05T10:30:00", "2024-03-05T10:30:00"},
        {"2024-03-05T10:40:00", "2024-03-05T10:30:00", "2024-03-05T11:00:00"},
        {"2024-03-05T10:44:00", "2024-03-05T10:30:00", "2024-03-05T11:00:00"},
        {"2024-03-05T10:45:00", "2024-03-05T11:00:00", "2024-03-05T11:00:00"},
        {"2024-03-05T23:50:00", "2024-03-06T00:00:00", "2024-03-06T00:00:00"},
        {"2024-12-31T23:45:30", "2025-01-01T00:00:00", "2025-01-01T00:00:00"},
    };
    for (const Case& c : cases) {
        const Date date = wall(c.date, "Asia/Kolkata");
        EXPECT_EQ(DateDovoAdditions::nearestHalfHour(date), wall(c.nearest, "Asia/Kolkata")) << c.date;
        EXPECT_EQ(DateDovoAdditions::startOfNextHalfHour(date), wall(c.nextStart, "Asia/Kolkata")) << c.date;
    }
}

TEST(DateDovoAdditions, HalfHourRoundingInTheRepeatedHourStaysInItsOccurrence) {
    ScopedSettings settings("en_US", "Europe/Berlin");
    // 02:20 occurs twice on 27 October 2024; the second time (CET) it is 01:20 UTC.
    EXPECT_EQ(DateDovoAdditions::nearestHalfHour(iso("2024-10-27T01:20:10Z")), iso("2024-10-27T01:30:00Z"));
    // The first 02:20, still in summer time, is 00:20 UTC. Building the result from the wall time
    // 02:30 alone would not tell the two apart and could move one of them by an hour.
    EXPECT_EQ(DateDovoAdditions::nearestHalfHour(iso("2024-10-27T00:20:10Z")), iso("2024-10-27T00:30:00Z"));
}

TEST(DateCategory, DayTypes) {
    ScopedSettings settings("en_US", "Europe/Berlin");
    using namespace DateCategory;
    const Date now = Date::now();
    // The other dates are derived from the first and last second of today, so both edges of each
    // day are tested whatever the time of the run.
    const Date endOfToday = *DateDovoAdditions::dateByMovingToEndOfDayInLocalCalendar(now);
    const Date startOfToday = *DateDovoAdditions::dateByMovingBeginningOfDayInLocalCalendar(now);
    EXPECT_EQ(dateType(endOfToday), kDateTypeToday); // later today, in the future
    EXPECT_EQ(dateType(startOfToday), kDateTypeToday);
    EXPECT_EQ(dateType(*DateDovoAdditions::dateByAddingDaysInLocalCalendar(startOfToday, 1)),
              kDateTypeTomorrow);
    EXPECT_EQ(dateType(*DateDovoAdditions::dateByAddingDaysInLocalCalendar(endOfToday, 1)),
              kDateTypeTomorrow);
    EXPECT_EQ(dateType(*DateDovoAdditions::dateByAddingDaysInLocalCalendar(startOfToday, -1)),
              kDateTypeYesterday);
    // Two days away in either direction has no type of its own.
    EXPECT_EQ(dateType(*DateDovoAdditions::dateByAddingDaysInLocalCalendar(now, 2)), kDateTypeOther);
    EXPECT_EQ(dateType(*DateDovoAdditions::dateByAddingDaysInLocalCalendar(now, -2)), kDateTypeOther);
    // 365 days on usually has the same day and month as today, so comparing without the year would
    // wrongly give today.
    EXPECT_EQ(dateType(*DateDovoAdditions::dateByAddingDaysInLocalCalendar(now, 365)), kDateTypeOther);

    EXPECT_TRUE(isInCurrentYear(now));
    // A year has at most 366 days, so 400 days ahead is in a later year on whichever day the test
    // runs.
    EXPECT_FALSE(isInCurrentYear(*DateDovoAdditions::dateByAddingDaysInLocalCalendar(now, 400)));
    EXPECT_EQ(dateWithoutTimeComponents(berlin("2024-03-05T17:45:59")), berlin("2024-03-05T00:00:00"));
}

TEST(DateCategory, TransposingWallClockValuesBetweenZones) {
    ScopedSettings settings("en_US", "Europe/Berlin");
    using namespace DateCategory;
    const fnd::CalendarUnits datePart = U::Year | U::Month | U::Day;
    const fnd::CalendarUnits dateAndTime = datePart | U::Hour | U::Minute | U::Second;

    // Local midnight of 5 March (UTC+1) becomes midnight UTC of 5 March.
    EXPECT_EQ(transposeLocalDateToUTCByRetainingCalendarUnits(berlin("2024-03-05T00:00:00"), datePart),
              iso("2024-03-05T00:00:00Z"));
    // The clock reading is kept and the instant moves: 09:15 in Berlin in July is 07:15 UTC, and
    // the result is 09:15 UTC, two hours later.
    EXPECT_EQ(transposeLocalDateToUTCByRetainingCalendarUnits(berlin("2024-07-05T09:15:00"), dateAndTime),
              iso("2024-07-05T09:15:00Z"));
    const auto newYork = fnd::TimeZone::withName(u"America/New_York"_s);
    // 22:00 in New York is 03:00 UTC on 6 March, already 04:00 on the 6th in Berlin. The result is
    // still 22:00 on the 5th, so the values must be read in the source zone.
    EXPECT_EQ(transposeDateInTimeZoneToLocalTimeZoneByRetainingCalendarUnits(
                  wall("2024-03-05T22:00:00", "America/New_York"), newYork, dateAndTime),
              berlin("2024-03-05T22:00:00"));

    // The same zone twice, or a missing zone, gives the date itself, whatever the units.
    const Date date = iso("2024-03-05T13:14:15Z");
    // The units cover the date only, so a real transposition would drop 13:14:15. Getting the time
    // back shows that the date passed through untouched.
    EXPECT_EQ(transposeDateFromTimeZoneToTimeZoneByRetainingCalendarUnits(date, newYork, newYork, datePart),
              date);
    EXPECT_EQ(
        transposeDateFromTimeZoneToTimeZoneByRetainingCalendarUnits(date, std::nullopt, newYork, datePart),
        date);
    EXPECT_EQ(transposeDateInTimeZoneToLocalTimeZoneByRetainingCalendarUnits(date, std::nullopt, datePart),
              date);

    // With the device on GMT the local zone and UTC agree, so this too is the case of equal zones
    // and the time of day survives.
    qputenv("TZ", "GMT");
    fnd::TimeZone::resetSystemTimeZone();
    EXPECT_EQ(transposeLocalDateToUTCByRetainingCalendarUnits(date, datePart), date);
}

TEST(DateCategory, ActiveSyncBirthdays) {
    ScopedSettings settings("en_US", "Europe/Berlin");
    struct Case {
        const char* stored;
        const char* day;
    };
    // The result is the closest midnight in UTC: up to 11:59:59 it is the same day's, from
    // 12:00:00 on the next day's. 23:00 on the 14th goes forward to the 15th and 05:00 on the 15th
    // goes back to it. The last rows step over the end of February, in a common and in a leap
    // year, and over the end of a year.
    const Case cases[] = {
        {"1980-05-14T23:00:00Z", "1980-05-15T00:00:00Z"}, // written east of GMT
        {"1980-05-14T22:00:00Z", "1980-05-15T00:00:00Z"},
        {"1980-05-15T05:00:00Z", "1980-05-15T00:00:00Z"}, // written west of GMT
        {"1980-05-15T00:00:00Z", "1980-05-15T00:00:00Z"},
        {"1980-05-15T11:59:59Z", "1980-05-15T00:00:00Z"},
        {"1980-05-15T12:00:00Z", "1980-05-16T00:00:00Z"},
        {"2023-02-28T13:00:00Z", "2023-03-01T00:00:00Z"},
        {"2024-02-28T13:00:00Z", "2024-02-29T00:00:00Z"},
        {"2023-12-31T18:00:00Z", "2024-01-01T00:00:00Z"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DateCategory::dateFromActiveSyncBirthdayDate(iso(c.stored)), iso(c.day)) << c.stored;
}

TEST(DateCategory, ABirthdayNextToTheAutumnChangeStaysOnItsDay) {
    // 23:00 UTC on 26 October is midnight of the 27th at UTC+1. On a device in London that day has
    // 25 hours, so a local day added to 23:00 UTC would reach the 28th.
    ScopedSettings settings("en_GB", "Europe/London");
    EXPECT_EQ(DateCategory::dateFromActiveSyncBirthdayDate(iso("2024-10-26T23:00:00Z")),
              iso("2024-10-27T00:00:00Z"));
    // A stored time half an hour later must lead to the same day.
    EXPECT_EQ(DateCategory::dateFromActiveSyncBirthdayDate(iso("2024-10-26T23:30:00Z")),
              iso("2024-10-27T00:00:00Z"));
}

TEST(DateComponentsUtils, ActiveSyncDayOfWeekBits) {
    // The bit is 1 shifted left by weekday - 1: Sunday, weekday 1, gives 1, and Wednesday, weekday
    // 4, gives 8.
    const int expected[] = {1, 2, 4, 8, 16, 32, 64};
    for (int weekday = 1; weekday <= 7; ++weekday) {
        fnd::DateComponents components;
        components.weekday = weekday;
        EXPECT_EQ(DateComponentsUtils::weekdayNumberForMeetingRecurrence(components), expected[weekday - 1]);
    }
    // 16 March 2024 is a Saturday. Here the weekday comes from a calendar instead of being set by
    // hand, which ties the bit to the calendar's numbering.
    fnd::DateComponents saturday = calendarIn("UTC").components(U::Weekday, iso("2024-03-16T12:00:00Z"));
    EXPECT_EQ(DateComponentsUtils::weekdayNumberForMeetingRecurrence(saturday), 64);
    // A missing weekday or one just outside 1 to 7 sets no bit.
    for (std::optional<int> other : {std::optional<int>(), std::optional<int>(0), std::optional<int>(8)}) {
        fnd::DateComponents components;
        components.weekday = other;
        EXPECT_EQ(DateComponentsUtils::weekdayNumberForMeetingRecurrence(components), 0);
    }
}

TEST(TimeUtils, RemainingWholeSecondsAboveTheMinimum) {
    // Start the logger first: its start must not eat into the time measured below.
    TVN_LOG(TVNLOG_INFO, u"start");
    // Whole seconds, rounded down: 30 unless the machine stalls between the two readings of the clock.
    const double before = Date::now().timeIntervalSinceReferenceDate();
    // The extra 0.9 seconds may pass before the whole seconds fall from 30 to 29.
    const double deadline = before + 30.9;
    const auto remaining = TimeUtils::timeRemainingUntilTimeMinimumTime(deadline, 20);
    const double after = Date::now().timeIntervalSinceReferenceDate();
    ASSERT_TRUE(remaining);
    EXPECT_LE(*remaining, 30u);
    // The second reading is taken after the call, so the time left by then is a lower bound. After
    // a stall of 2 seconds 28.9 are left, and any result from 28 to 30 passes.
    EXPECT_GE(*remaining, static_cast<unsigned>(std::floor(deadline - after)));
    EXPECT_EQ(testsupport::loggedLinesContaining(u"Returning remaining time of %1 seconds"_s.arg(*remaining))
                  .size(),
              1u);

    // A fresh deadline: reading the log back above may take a while on a loaded machine.
    const double secondDeadline = Date::now().timeIntervalSinceReferenceDate() + 30.9;
    // At most 30.9 seconds are left, less than the minimum of 31, so there is no result.
    EXPECT_FALSE(TimeUtils::timeRemainingUntilTimeMinimumTime(secondDeadline, 31));
    const auto short_ = testsupport::loggedLinesContaining(u"not enough - returning nil remaining time"_s);
    ASSERT_EQ(short_.size(), 1u);
    const QString text = short_.front().text;
    ASSERT_TRUE(text.startsWith(u"Time remaining of ")) << text.toStdString();
    // Fields are split at spaces and counted from 0: "Time", "remaining" and "of" are 0 to 2, and
    // the number is 3. It is logged with its fraction, hence the comparison as a double.
    const double logged = text.section(u' ', 3, 3).toDouble();
    EXPECT_GT(logged, 29.0) << text.toStdString();
    EXPECT_LE(logged, 30.9) << text.toStdString();
    EXPECT_EQ(short_.front().level, 4);

    // A deadline in the past gives no result even with a minimum of 0.
    EXPECT_FALSE(
        TimeUtils::timeRemainingUntilTimeMinimumTime(Date::now().timeIntervalSinceReferenceDate() - 1, 0));
    // Comparisons with NaN are false, so it could slip past a plain check for an expired deadline.
    // It must end like one, which is why the count below is 2.
    EXPECT_FALSE(TimeUtils::timeRemainingUntilTimeMinimumTime(std::nan(""), 0));
    EXPECT_EQ(
        testsupport::loggedLinesContaining(u"Time now is already beyond the expiry time - returning nil"_s)
            .size(),
        2u);
}

} // namespace local_dates_test
