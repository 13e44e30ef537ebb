/*
 * Checks calendar arithmetic on dates: month bounds, adding and replacing components, ordinal
 * weekdays, working and weekend days, week numbers and work week windows. Inputs and expected
 * values are written as UTC instants and turned into dates by iso, so a calendar with another zone
 * shows up as a shifted instant. Calls without a calendar argument work in a shared UTC calendar,
 * while tests that need another zone build one and pass its address. That shared calendar keeps
 * the locale it was last given, and the final test uses it from several threads at once. Two tests
 * also read captured log lines to confirm that bad input is reported.
 */
#include "util/DateCalculation.h"

#include "DatesTestSupport.h"
#include "LogCapture.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace date_calculation_test {

using namespace Qt::StringLiterals;
using datetest::calendarIn;
using datetest::iso;
using fnd::Date;

using DC = DateCalculation;

// The end of a month is its last whole second, 23:59:59, and not the first instant of the next
// month.
TEST(DateCalculationMonths, StartAndEndOfMonthInTheUtcCalendar) {
    // The first instant, the middle and the last second of February 2024 must give the same end,
    // on the 29th because 2024 is a leap year.
    for (const char* day : {"2024-02-01T00:00:00Z", "2024-02-14T13:45:10Z", "2024-02-29T23:59:59Z"})
        EXPECT_EQ(DC::endOfMonthInCalendar(iso(day)), iso("2024-02-29T23:59:59Z")) << day;
    EXPECT_EQ(DC::endOfMonthInCalendar(iso("2023-12-31T10:00:00Z")), iso("2023-12-31T23:59:59Z"));
    EXPECT_EQ(DC::startOfMonthInCalendar(iso("2024-01-31T22:00:00Z")), iso("2024-01-01T00:00:00Z"));
    // The time of day is gone from the result even with the flag false: 15 March 08:30 gives 1
    // March at midnight.
    EXPECT_EQ(DC::firstOfMonthForDateStripTimeInCalendar(iso("2024-03-15T08:30:00Z"), false),
              iso("2024-03-01T00:00:00Z"));
    // The half second is removed along with the hours, minutes and seconds.
    EXPECT_EQ(DC::dateWithoutTimeFromDateInCalendar(iso("2024-03-15T08:30:12.5Z")),
              iso("2024-03-15T00:00:00Z"));

    // A missing date gives a missing result, whichever way the flag is set.
    EXPECT_FALSE(DC::startOfMonthInCalendar(std::nullopt));
    EXPECT_FALSE(DC::endOfMonthInCalendar(std::nullopt));
    EXPECT_FALSE(DC::firstOfMonthForDateStripTimeInCalendar(std::nullopt, true));
}

TEST(DateCalculationMonths, AGivenCalendarsZoneDecidesTheMonth) {
    fnd::Calendar berlin = calendarIn("Europe/Berlin");
    // 31 March 23:30 UTC is already April in Berlin.
    const Date lateMarch = iso("2024-03-31T23:30:00Z");
    // Berlin is at UTC+2 by then, so 1 April 00:00 there is 22:00 UTC on 31 March, and the month
    // ends at 21:59:59 UTC on 30 April.
    EXPECT_EQ(DC::startOfMonthInCalendar(lateMarch, &berlin), iso("2024-03-31T22:00:00Z"));
    EXPECT_EQ(DC::endOfMonthInCalendar(lateMarch, &berlin), iso("2024-04-30T21:59:59Z"));
    // On 1 March Berlin is still at UTC+1, so its midnight is 23:00 UTC on the day before. The
    // offset is that of the resulting date, not of the date passed in.
    EXPECT_EQ(DC::firstOfMonthForDateStripTimeInCalendar(iso("2024-03-15T12:00:00Z"), true, &berlin),
              iso("2024-02-29T23:00:00Z"));
    // Without a calendar the same instant still belongs to March.
    EXPECT_EQ(DC::startOfMonthInCalendar(lateMarch), iso("2024-03-01T00:00:00Z"));
}

TEST(DateCalculationArithmetic, WallClockDaysAndClampedMonths) {
    // February has no 31st, so the day is clamped to the 29th and does not run over into March.
    // The clock time stays as it was.
    EXPECT_EQ(DC::dateByAddingMonthsToDateInCalendar(1, iso("2024-01-31T10:30:00Z")),
              iso("2024-02-29T10:30:00Z"));
    EXPECT_EQ(DC::dateByAddingMonthsToDateInCalendar(1, iso("2024-01-01T10:30:00Z")),
              iso("2024-02-01T10:30:00Z"));
    EXPECT_EQ(DC::dateByAddingMonthsToDateInCalendar(-1, iso("2024-03-31T00:00:00Z")),
              iso("2024-02-29T00:00:00Z"));
    // The same clamping applies to years: 29 February 2024 plus one year is 28 February 2025.
    EXPECT_EQ(DC::dateByAddingYearsToDateInCalendar(1, iso("2024-02-29T08:00:00Z")),
              iso("2025-02-28T08:00:00Z"));
    // Minutes may be negative and cross a month: 90 minutes before 00:30 on 1 March is 23:00 on 29
    // February.
    EXPECT_EQ(DC::dateByAddingMinutesToDateInCalendar(-90, iso("2024-03-01T00:30:00Z")),
              iso("2024-02-29T23:00:00Z"));
    EXPECT_EQ(DC::dateByAddingDaysToDateInCalendar(3, iso("2024-02-27T12:00:00Z")),
              iso("2024-03-01T12:00:00Z"));

    fnd::Calendar berlin = calendarIn("Europe/Berlin");
    // Across the spring change the day has 23 hours, across the autumn change 25.
    EXPECT_EQ(DC::dateByAddingDaysToDateInCalendar(1, iso("2024-03-30T11:00:00Z"), &berlin),
              iso("2024-03-31T10:00:00Z"));
    EXPECT_EQ(DC::dateByAddingDaysToDateInCalendar(1, iso("2024-10-26T10:00:00Z"), &berlin),
              iso("2024-10-27T11:00:00Z"));
    // Minutes are elapsed time.
    EXPECT_EQ(DC::dateByAddingMinutesToDateInCalendar(60, iso("2024-03-31T00:30:00Z"), &berlin),
              iso("2024-03-31T01:30:00Z"));
    EXPECT_FALSE(DC::dateByAddingDaysToDateInCalendar(1, std::nullopt));
}

TEST(DateCalculationArithmetic, ReplacingComponents) {
    // Takes hour and minute from the second date and sets the seconds to zero, so 17:45:59 becomes
    // 17:45:00 on the day of the first date.
    EXPECT_EQ(DC::dateByReplacingTimeComponentsOfWithTimeComponentsOfInCalendar(iso("2024-03-01T08:15:30Z"),
                                                                                iso("2020-07-09T17:45:59Z")),
              iso("2024-03-01T17:45:00Z"));
    // Replacing the day or the month also clears the seconds: 08:15:30 comes back as 08:15:00.
    EXPECT_EQ(DC::dateByReplacingDayComponentWithInDateInCalendar(20, iso("2024-03-01T08:15:30Z")),
              iso("2024-03-20T08:15:00Z"));
    EXPECT_EQ(DC::dateByReplacingMonthComponentWithInDateInCalendar(11, iso("2024-03-01T08:15:30Z")),
              iso("2024-11-01T08:15:00Z"));
    // Days past the month's end carry over into the next month.
    EXPECT_EQ(DC::dateByReplacingDayComponentWithInDateInCalendar(31, iso("2024-02-10T08:00:00Z")),
              iso("2024-03-02T08:00:00Z"));

    // Reading the components keeps the seconds, unlike the replacing calls above.
    const auto components = DC::dateComponentsForDateInCalendar(iso("2024-03-01T08:15:30Z"));
    ASSERT_TRUE(components);
    fnd::DateComponents expected;
    expected.year = 2024;
    expected.month = 3;
    expected.day = 1;
    expected.hour = 8;
    expected.minute = 15;
    expected.second = 30;
    EXPECT_EQ(*components, expected);
    EXPECT_FALSE(DC::dateComponentsForDateInCalendar(std::nullopt));

    // The arguments run day, month, year and then the time. Swapping day and month would often
    // still give a valid date, so the order needs care at each call.
    EXPECT_EQ(DC::dateOnDayMonthYearHourMinutesSecondsInCalendar(29, 2, 2024, 23, 59, 58),
              iso("2024-02-29T23:59:58Z"));
    // The wall time belongs to the given calendar: 09:00 in Tokyo, at UTC+9, is midnight UTC.
    fnd::Calendar tokyo = calendarIn("Asia/Tokyo");
    EXPECT_EQ(DC::dateOnDayMonthYearHourMinutesSecondsInCalendar(1, 1, 2024, 9, 0, 0, &tokyo),
              iso("2024-01-01T00:00:00Z"));
}

TEST(DateCalculationArithmetic, ReplacingTimeWithAMissingDateLogsAnError) {
    // Either date may be the missing one, and each call gives no result and logs one line.
    EXPECT_FALSE(
        DC::dateByReplacingTimeComponentsOfWithTimeComponentsOfInCalendar(std::nullopt, Date::now()));
    EXPECT_FALSE(
        DC::dateByReplacingTimeComponentsOfWithTimeComponentsOfInCalendar(Date::now(), std::nullopt));
    const auto lines = testsupport::loggedLinesContaining(u"Calendar can not work with nil date in "_s);
    // The exact count holds only if no matching lines are left over from earlier code, because the
    // search covers whatever the log capture currently holds.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines.front().level, 2);
    EXPECT_EQ(lines.front().module, u"Vesquor");
}

TEST(DateCalculationOrdinals, OrdinalWeekdayOfAMonth) {
    // The ordinal picks the nth such weekday of the month. Values from 1 to 4 count from the
    // start, 5 and above or any negative value mean the last one, and 0 steps back into the month
    // before.
    struct Case {
        int ordinal;
        int weekDay;
        int year;
        int month;
        const char* expected;
    };
    // March 2024: Fridays on the 1st, 8th, 15th, 22nd and 29th; Sundays on the 3rd ... 31st.
    const Case cases[] = {
        {1, CalendarWeekDayFriday, 2024, 3, "2024-03-01T09:30:15Z"},
        {2, CalendarWeekDayFriday, 2024, 3, "2024-03-08T09:30:15Z"},
        {4, CalendarWeekDayFriday, 2024, 3, "2024-03-22T09:30:15Z"},
        {5, CalendarWeekDayFriday, 2024, 3, "2024-03-29T09:30:15Z"}, // 5 and above: the last
        {9, CalendarWeekDayFriday, 2024, 3, "2024-03-29T09:30:15Z"},
        {-1, CalendarWeekDayFriday, 2024, 3, "2024-03-29T09:30:15Z"},
        {-3, CalendarWeekDayFriday, 2024, 3, "2024-03-29T09:30:15Z"}, // negative: the last
        {5, CalendarWeekDayMonday, 2024, 3, "2024-03-25T09:30:15Z"},  // only four Mondays
        {0, CalendarWeekDayFriday, 2024, 3, "2024-02-23T09:30:15Z"},  // 0: the last of the month before
        {1, CalendarWeekDaySunday, 2024, 3, "2024-03-03T09:30:15Z"},
        {-1, CalendarWeekDaySunday, 2024, 3, "2024-03-31T09:30:15Z"},
        {4, CalendarWeekDaySaturday, 2023, 12, "2023-12-23T09:30:15Z"},
    };
    // Each row is checked through both variants. The first builds the date from year, month and
    // time, and the second starts from a date in the month and returns midnight.
    for (const Case& c : cases) {
        EXPECT_EQ(DC::dateOnOrdinalOfWeekDayWithYearMonthHourMinutesAndSecondsInCalendar(
                      c.ordinal, c.weekDay, c.year, c.month, 9, 30, 15),
                  iso(c.expected))
            << c.ordinal << " " << c.weekDay;
        // The expected date is reused as the date that names the month. That works because, for an
        // ordinal other than 0, it lies in the month of the row.
        const auto midnight =
            DC::dateOnOrdinalOfWeekDayInTheMonthOfInCalendar(c.ordinal, c.weekDay, iso(c.expected));
        // For ordinal 0 the expected date is 23 February, so the second call would look into
        // January and its result cannot be compared with the row.
        if (c.ordinal != 0) { // 0 looks into the month before that of the given date
            EXPECT_EQ(midnight, DC::dateWithoutTimeFromDateInCalendar(iso(c.expected))) << c.ordinal;
        }
    }
    // The given day does not limit the search: from 10 March the last Friday is still the 29th.
    EXPECT_EQ(DC::dateOnOrdinalOfWeekDayInTheMonthOfInCalendar(5, CalendarWeekDayFriday,
                                                               iso("2024-03-10T17:00:00Z")),
              iso("2024-03-29T00:00:00Z"));

    // Year 0 is the current year.
    const int thisYear = *DC::dateComponentsForDateInCalendar(Date::now())->year;
    // The date of the second Tuesday in June changes with the year, so the result is checked by
    // its parts: the year, the weekday and the ordinal read back from it.
    const auto current = DC::dateOnOrdinalOfWeekDayWithYearMonthHourMinutesAndSecondsInCalendar(
        2, CalendarWeekDayTuesday, 0, 6, 0, 0, 0);
    ASSERT_TRUE(current);
    EXPECT_EQ(DC::dateComponentsForDateInCalendar(current)->year, thisYear);
    int weekDay = 0;
    int ordinal = 0;
    DC::weekDayForDateCalendarWeekDayCalendarWeekDayOrdinalInCalendar(current, &weekDay, &ordinal);
    EXPECT_EQ(weekDay, CalendarWeekDayTuesday);
    EXPECT_EQ(ordinal, 2);

    // In a calendar with its own zone the wall time is that zone's.
    fnd::Calendar newYork = calendarIn("America/New_York");
    // The second Sunday of March 2024 is the 10th, the day summer time starts in New York. By
    // 09:00 the zone is at UTC-4, which makes it 13:00 UTC. With the winter offset it would be
    // 14:00.
    EXPECT_EQ(DC::dateOnOrdinalOfWeekDayWithYearMonthHourMinutesAndSecondsInCalendar(
                  2, CalendarWeekDaySunday, 2024, 3, 9, 0, 0, &newYork),
              iso("2024-03-10T13:00:00Z"));
}

TEST(DateCalculationOrdinals, InvalidWeekdaysAndMissingDatesLogErrors) {
    // Weekdays run from 1 for Sunday to 7 for Saturday, so 8 and 0 lie just outside on either
    // side. They are rejected and not wrapped around.
    EXPECT_FALSE(
        DC::dateOnOrdinalOfWeekDayWithYearMonthHourMinutesAndSecondsInCalendar(1, 8, 2024, 3, 0, 0, 0));
    EXPECT_FALSE(
        DC::dateOnOrdinalOfWeekDayWithYearMonthHourMinutesAndSecondsInCalendar(1, 0, 2024, 3, 0, 0, 0));
    EXPECT_FALSE(DC::dateOnOrdinalOfWeekDayInTheMonthOfInCalendar(5, 8, iso("2024-03-10T00:00:00Z")));
    // The weekday is valid here, so this call reports the missing date and adds nothing to the
    // weekday lines.
    EXPECT_FALSE(DC::dateOnOrdinalOfWeekDayInTheMonthOfInCalendar(1, CalendarWeekDayMonday, std::nullopt));

    const auto weekDayLines =
        testsupport::loggedLinesContaining(u"Week day is not one from possible CalendarWeekDay values in "_s);
    // Three calls passed a bad weekday, and the lines are expected in the order of those calls: 8,
    // then 0, then 8 from the variant that takes a date.
    ASSERT_EQ(weekDayLines.size(), 3u);
    EXPECT_TRUE(weekDayLines[0].text.endsWith(u". Its 8d")) << weekDayLines[0].text.toStdString();
    EXPECT_TRUE(weekDayLines[1].text.endsWith(u". Its 0d"));
    EXPECT_TRUE(weekDayLines[2].text.endsWith(u". Its 8"));
    for (const auto& line : weekDayLines)
        EXPECT_EQ(line.level, 2);
    const auto nilLines =
        testsupport::loggedLinesContaining(u"nil is not a valid date to proceed with in "_s);
    ASSERT_EQ(nilLines.size(), 1u);
    EXPECT_EQ(nilLines.front().level, 2);
}

TEST(DateCalculationOrdinals, WeekdayAndOrdinalOfADate) {
    // Both start at -1, which is neither a valid result nor the 0 written for a missing date, so a
    // call that writes nothing would be noticed.
    int weekDay = -1;
    int ordinal = -1;
    DC::weekDayForDateCalendarWeekDayCalendarWeekDayOrdinalInCalendar(iso("2024-03-29T23:00:00Z"), &weekDay,
                                                                      &ordinal);
    EXPECT_EQ(weekDay, CalendarWeekDayFriday);
    // The ordinal counts how often the weekday has come up in the month so far. The 29th is the
    // fifth Friday after the 1st, 8th, 15th and 22nd.
    EXPECT_EQ(ordinal, 5);
    // Either out-parameter may be left out.
    DC::weekDayForDateCalendarWeekDayCalendarWeekDayOrdinalInCalendar(iso("2024-03-03T00:00:00Z"), &weekDay,
                                                                      nullptr);
    EXPECT_EQ(weekDay, CalendarWeekDaySunday);
    DC::weekDayForDateCalendarWeekDayCalendarWeekDayOrdinalInCalendar(iso("2024-03-03T00:00:00Z"), nullptr,
                                                                      &ordinal);
    EXPECT_EQ(ordinal, 1);
    // 23:00 UTC on the 29th is 08:00 on the 30th in Tokyo, so the same instant is a Saturday
    // there, and the fifth one of the month.
    fnd::Calendar tokyo = calendarIn("Asia/Tokyo");
    DC::weekDayForDateCalendarWeekDayCalendarWeekDayOrdinalInCalendar(iso("2024-03-29T23:00:00Z"), &weekDay,
                                                                      &ordinal, &tokyo);
    EXPECT_EQ(weekDay, CalendarWeekDaySaturday);
    EXPECT_EQ(ordinal, 5);
    // A missing date sets both outputs to 0 and does not leave the values of the previous call in
    // them.
    DC::weekDayForDateCalendarWeekDayCalendarWeekDayOrdinalInCalendar(std::nullopt, &weekDay, &ordinal);
    EXPECT_EQ(weekDay, 0);
    EXPECT_EQ(ordinal, 0);
}

TEST(DateCalculationWeekEnds, NthMondayToFridayDay) {
    // The day and time in inMonth do not matter, only the month it falls in. Results are at
    // midnight.
    struct Case {
        const char* inMonth;
        int n;
        const char* expected;
    };
    // Values of n from 1 to 4 count Monday to Friday days from the start of the month, and
    // anything below 1 acts as 1. From 5 on the last such day is returned, so in June 2024 n=5
    // gives the 28th and not the 7th, which is the fifth by count.
    const Case cases[] = {
        // June 2024: the 1st is a Saturday, the 30th a Sunday.
        {"2024-06-15T18:00:00Z", 1, "2024-06-03T00:00:00Z"},
        {"2024-06-15T18:00:00Z", 0, "2024-06-03T00:00:00Z"},
        {"2024-06-15T18:00:00Z", -2, "2024-06-03T00:00:00Z"},
        {"2024-06-15T18:00:00Z", 2, "2024-06-04T00:00:00Z"},
        {"2024-06-15T18:00:00Z", 4, "2024-06-06T00:00:00Z"},
        {"2024-06-15T18:00:00Z", 5, "2024-06-28T00:00:00Z"},
        {"2024-06-15T18:00:00Z", 12, "2024-06-28T00:00:00Z"},
        // March 2024: the 1st is a Friday (the next working day is after the weekend), the 31st a Sunday.
        {"2024-03-31T23:59:59Z", 1, "2024-03-01T00:00:00Z"},
        {"2024-03-31T23:59:59Z", 2, "2024-03-04T00:00:00Z"},
        {"2024-03-31T23:59:59Z", 5, "2024-03-29T00:00:00Z"},
        // September 2024 starts on a Sunday; August 2024 ends on a Saturday, July 2024 on a Wednesday.
        {"2024-09-01T00:00:00Z", 1, "2024-09-02T00:00:00Z"},
        {"2024-08-10T00:00:00Z", 5, "2024-08-30T00:00:00Z"},
        {"2024-07-10T00:00:00Z", 5, "2024-07-31T00:00:00Z"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DC::dateOnNthNonWeekEndDayForDateValueNInCalendar(iso(c.inMonth), c.n), iso(c.expected))
            << c.inMonth << " n=" << c.n;
    // No date means no month to search, so there is no result.
    EXPECT_FALSE(DC::dateOnNthNonWeekEndDayForDateValueNInCalendar(std::nullopt, 1));
}

TEST(DateCalculationWeekEnds, NthSaturdayOrSundayDay) {
    // Works like the table for working days: inMonth only names the month, and expected is
    // midnight of the day found.
    struct Case {
        const char* inMonth;
        int n;
        const char* expected;
    };
    // Saturdays and Sundays are counted one by one, so a month that begins on a Sunday has only
    // one such day in its first weekend. September 2024 therefore runs 1st, 7th, 8th, 14th. As
    // before, 0 acts as 1, and 5 or more gives the last: the 29th, not the 15th.
    const Case cases[] = {
        // September 2024: the 1st is a Sunday, the 30th a Monday.
        {"2024-09-20T12:00:00Z", 1, "2024-09-01T00:00:00Z"},
        {"2024-09-20T12:00:00Z", 2, "2024-09-07T00:00:00Z"},
        {"2024-09-20T12:00:00Z", 3, "2024-09-08T00:00:00Z"},
        {"2024-09-20T12:00:00Z", 4, "2024-09-14T00:00:00Z"},
        {"2024-09-20T12:00:00Z", 5, "2024-09-29T00:00:00Z"},
        // June 2024: the 1st is a Saturday, the 30th a Sunday.
        {"2024-06-15T00:00:00Z", 1, "2024-06-01T00:00:00Z"},
        {"2024-06-15T00:00:00Z", 2, "2024-06-02T00:00:00Z"},
        {"2024-06-15T00:00:00Z", 3, "2024-06-08T00:00:00Z"},
        {"2024-06-15T00:00:00Z", 5, "2024-06-30T00:00:00Z"},
        // March 2024 starts on a Friday; August 2024 ends on a Saturday, July 2024 on a Wednesday.
        {"2024-03-15T00:00:00Z", 1, "2024-03-02T00:00:00Z"},
        {"2024-03-15T00:00:00Z", 0, "2024-03-02T00:00:00Z"},
        {"2024-08-15T00:00:00Z", 7, "2024-08-31T00:00:00Z"},
        {"2024-07-15T00:00:00Z", 5, "2024-07-28T00:00:00Z"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DC::dateOnNthWeekEndDayForDateValueNInCalendar(iso(c.inMonth), c.n), iso(c.expected))
            << c.inMonth << " n=" << c.n;
    EXPECT_FALSE(DC::dateOnNthWeekEndDayForDateValueNInCalendar(std::nullopt, 1));
}

TEST(DateCalculationWeekEnds, NthDaysInACalendarWithItsOwnZone) {
    fnd::Calendar newYork = calendarIn("America/New_York");
    // 1 June 2024 00:00 UTC is still Friday 31 May in New York.
    EXPECT_EQ(DC::dateOnNthNonWeekEndDayForDateValueNInCalendar(iso("2024-06-10T12:00:00Z"), 1, &newYork),
              iso("2024-06-03T04:00:00Z"));
    EXPECT_EQ(DC::dateOnNthWeekEndDayForDateValueNInCalendar(iso("2024-06-10T12:00:00Z"), 5, &newYork),
              iso("2024-06-30T04:00:00Z"));
}

TEST(DateCalculationWeekdays, NextAndPreviousGivenWeekday) {
    const Date thursday = iso("2024-03-14T10:00:00Z");
    // Both directions are tested from the same Thursday, and both keep the clock time of 10:00.
    struct Case {
        int weekDayId;
        const char* after;
        const char* before;
    };
    // If the date already falls on the wanted weekday, both directions return the date itself.
    // Otherwise the two results are exactly 7 days apart, for example the 15th and the 8th for
    // Friday.
    const Case cases[] = {
        {CalendarWeekDayThursday, "2024-03-14T10:00:00Z", "2024-03-14T10:00:00Z"},
        {CalendarWeekDayFriday, "2024-03-15T10:00:00Z", "2024-03-08T10:00:00Z"},
        {CalendarWeekDaySaturday, "2024-03-16T10:00:00Z", "2024-03-09T10:00:00Z"},
        {CalendarWeekDaySunday, "2024-03-17T10:00:00Z", "2024-03-10T10:00:00Z"},
        {CalendarWeekDayMonday, "2024-03-18T10:00:00Z", "2024-03-11T10:00:00Z"},
        {CalendarWeekDayWednesday, "2024-03-20T10:00:00Z", "2024-03-13T10:00:00Z"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DC::dateOnFirstGivenWeekDayAfterWeekDayIdInCalendar(thursday, c.weekDayId), iso(c.after))
            << c.weekDayId;
        EXPECT_EQ(DC::dateOnFirstGivenWeekDayBeforeWeekDayIdInCalendar(thursday, c.weekDayId), iso(c.before))
            << c.weekDayId;
    }
    // Before reduces the weekday modulo 7, 0 counting as Saturday.
    EXPECT_EQ(DC::dateOnFirstGivenWeekDayBeforeWeekDayIdInCalendar(thursday, 0), iso("2024-03-09T10:00:00Z"));
    EXPECT_EQ(DC::dateOnFirstGivenWeekDayBeforeWeekDayIdInCalendar(thursday, 14),
              iso("2024-03-09T10:00:00Z"));
    EXPECT_EQ(DC::dateOnFirstGivenWeekDayBeforeWeekDayIdInCalendar(thursday, 9), iso("2024-03-11T10:00:00Z"));

    // Days are added in the given calendar: the clock time stays across the change to summer time.
    fnd::Calendar berlin = calendarIn("Europe/Berlin");
    // Friday 11:00 UTC is noon in Berlin. Three days later noon is 10:00 UTC, because summer time
    // began on the Sunday in between.
    EXPECT_EQ(DC::dateOnFirstGivenWeekDayAfterWeekDayIdInCalendar(iso("2024-03-29T11:00:00Z"),
                                                                  CalendarWeekDayMonday, &berlin),
              iso("2024-04-01T10:00:00Z"));
    EXPECT_FALSE(DC::dateOnFirstGivenWeekDayAfterWeekDayIdInCalendar(std::nullopt, 2));
    EXPECT_FALSE(DC::dateOnFirstGivenWeekDayBeforeWeekDayIdInCalendar(std::nullopt, 2));
}

TEST(DateCalculationWeekdays, OccurrencesOfAWeekdayInAMonth) {
    // The date only selects the month, so its day and time may be anything.
    struct Case {
        int weekDay;
        const char* inMonth;
        int expected;
    };
    // Every weekday occurs at least four times, and the days beyond 28 add a fifth. February 2021
    // and 2023 have 28 days and so exactly four of each. February 2024 starts on a Thursday and
    // has 29, which gives five Thursdays. December 2024 starts on a Sunday and has 31, so Sunday,
    // Monday and Tuesday come five times and Wednesday four.
    const Case cases[] = {
        {CalendarWeekDayFriday, "2024-03-20T00:00:00Z", 5},
        {CalendarWeekDayMonday, "2023-02-01T00:00:00Z", 4},
        {CalendarWeekDayThursday, "2024-02-29T23:00:00Z", 5},
        {CalendarWeekDayFriday, "2024-02-10T00:00:00Z", 4},
        {CalendarWeekDaySunday, "2024-12-31T00:00:00Z", 5},
        {CalendarWeekDayMonday, "2024-12-31T00:00:00Z", 5},
        {CalendarWeekDayWednesday, "2024-12-31T00:00:00Z", 4},
        {CalendarWeekDaySaturday, "2021-02-01T00:00:00Z", 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DC::numberOfOccurrencesOfDayInMonthOfInCalendar(c.weekDay, iso(c.inMonth)), c.expected)
            << c.inMonth << " " << c.weekDay;
    // An invalid weekday and a missing date both count as no occurrences, and no error value is
    // returned.
    EXPECT_EQ(DC::numberOfOccurrencesOfDayInMonthOfInCalendar(8, iso("2024-03-20T00:00:00Z")), 0);
    EXPECT_EQ(DC::numberOfOccurrencesOfDayInMonthOfInCalendar(CalendarWeekDayFriday, std::nullopt), 0);
}

TEST(DateCalculationWeekdays, WeekNumberFollowsTheLocaleAndTheCalendarKeepsIt) {
    const Date newYearsDay = iso("2021-01-01T12:00:00Z"); // a Friday
    // The US week starts on Sunday and week 1 is the one holding 1 January. In Germany the week
    // starts on Monday and needs at least four days in the new year. This one has only Friday to
    // Sunday, so it is still week 53 of 2020.
    EXPECT_EQ(DC::weekNumberForTheWeekOfDateForLocaleInCalendar(newYearsDay, fnd::Locale(u"en_US"_s)), 1);
    EXPECT_EQ(DC::weekNumberForTheWeekOfDateForLocaleInCalendar(newYearsDay, fnd::Locale(u"de_DE"_s)), 53);
    // The call sets the locale on the shared calendar and leaves it there. Its first weekday
    // changes with it, so later users of the shared calendar see German week rules until another
    // locale is set.
    EXPECT_EQ(DC::currentUTCCalendar().locale(), fnd::Locale(u"de_DE"_s));
    EXPECT_EQ(DC::currentUTCCalendar().firstWeekday(), CalendarWeekDayMonday);

    fnd::Locale::setCurrentForTesting(fnd::Locale(u"en_GB"_s));
    // The calendar starts with a US locale, under which the answer would be 1. With no locale
    // passed, the current one replaces it, and the British rules give 53.
    fnd::Calendar own = calendarIn("UTC", "en_US");
    EXPECT_EQ(DC::weekNumberForTheWeekOfDateForLocaleInCalendar(newYearsDay, std::nullopt, &own), 53);
    EXPECT_EQ(own.locale(), fnd::Locale(u"en_GB"_s));
    // Removes the forced locale, which would otherwise reach the tests that follow.
    fnd::Locale::setCurrentForTesting(std::nullopt);
}

TEST(DateCalculationWorkWeek, WeekEndDaysAndValidStarts) {
    // The start is a weekday number, and weekEnd lists the two days after the five working days.
    struct Case {
        int start;
        QList<int> weekEnd;
        bool valid;
    };
    // The weekend days are start + 5 and start + 6, wrapped into the range 1 to 7. A start of 2,
    // Monday, gives 7 and 1, Saturday and Sunday. Only 7, 1 and 2 are accepted as starts. 8 and 9
    // wrap to the same weekends as 1 and 2 but are still refused.
    const Case cases[] = {
        {0, {5, 6}, false}, {1, {6, 7}, true},  {2, {7, 1}, true}, {3, {1, 2}, false}, {4, {2, 3}, false},
        {5, {3, 4}, false}, {6, {4, 5}, false}, {7, {5, 6}, true}, {8, {6, 7}, false}, {9, {7, 1}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DC::weekEndDaysWhenWorkWeekStartsOn(c.start), c.weekEnd) << c.start;
        EXPECT_EQ(DC::isValidWorkWeekStartsOnDay(c.start), c.valid) << c.start;
    }
}

TEST(DateCalculationWorkWeek, WindowStartForASelectedDate) {
    fnd::Calendar utc = calendarIn("UTC");
    // Selected is the day picked, start the first day of the work week, and expected the first day
    // of the window to show. The time of day is carried over.
    struct Case {
        const char* selected;
        int start;
        const char* expected;
    };
    // A working day goes back to the start of its work week: Thursday the 14th to Monday the 11th.
    // A weekend day goes to the start plus 2, so that a five-day window still reaches the end of
    // the weekend: from Wednesday the 13th it runs to Sunday the 17th. With a Saturday start the
    // weekend is Thursday and Friday, so Thursday the 14th gives Monday the 11th.
    const Case cases[] = {
        // Week of Monday 11 March 2024.
        {"2024-03-14T15:00:00Z", CalendarWeekDayMonday, "2024-03-11T15:00:00Z"},   // Thursday
        {"2024-03-11T15:00:00Z", CalendarWeekDayMonday, "2024-03-11T15:00:00Z"},   // Monday itself
        {"2024-03-15T15:00:00Z", CalendarWeekDayMonday, "2024-03-11T15:00:00Z"},   // Friday
        {"2024-03-16T15:00:00Z", CalendarWeekDayMonday, "2024-03-13T15:00:00Z"},   // Saturday: Wednesday
        {"2024-03-17T15:00:00Z", CalendarWeekDayMonday, "2024-03-13T15:00:00Z"},   // Sunday: Wednesday
        {"2024-03-13T15:00:00Z", CalendarWeekDaySunday, "2024-03-10T15:00:00Z"},   // Wednesday
        {"2024-03-15T15:00:00Z", CalendarWeekDaySunday, "2024-03-12T15:00:00Z"},   // Friday: Tuesday
        {"2024-03-16T15:00:00Z", CalendarWeekDaySunday, "2024-03-12T15:00:00Z"},   // Saturday: Tuesday
        {"2024-03-13T15:00:00Z", CalendarWeekDaySaturday, "2024-03-09T15:00:00Z"}, // Wednesday
        {"2024-03-14T15:00:00Z", CalendarWeekDaySaturday, "2024-03-11T15:00:00Z"}, // Thursday: Monday
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            DC::weekStartDateForSelectedDateAndWorkWeekStartsOnDayInCalendar(iso(c.selected), c.start, &utc),
            iso(c.expected))
            << c.selected << " start " << c.start;
    // A null calendar gives no result here. Other calls in these tests fall back to the shared UTC
    // calendar when none is passed.
    EXPECT_FALSE(DC::weekStartDateForSelectedDateAndWorkWeekStartsOnDayInCalendar(iso("2024-03-14T15:00:00Z"),
                                                                                  2, nullptr));
    EXPECT_FALSE(DC::weekStartDateForSelectedDateAndWorkWeekStartsOnDayInCalendar(std::nullopt, 2, &utc));
}

TEST(DateCalculationNames, WeekdayNames) {
    // The names are plain English words, and numbers outside 1 to 7 give Unknown.
    EXPECT_EQ(DC::stringForCalendarWeekday(CalendarWeekDaySunday), u"Sunday");
    EXPECT_EQ(DC::stringForCalendarWeekday(CalendarWeekDayWednesday), u"Wednesday");
    EXPECT_EQ(DC::stringForCalendarWeekday(CalendarWeekDaySaturday), u"Saturday");
    for (int other : {0, 8, -1})
        EXPECT_EQ(DC::stringForCalendarWeekday(other), u"Unknown") << other;
}

TEST(DateCalculationThreads, TheSharedUtcCalendarServesManyThreads) {
    std::vector<std::thread> threads;
    // Mismatches are only counted inside the threads and checked once after they have finished.
    // The counter is atomic because several threads may raise it at the same time.
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        // The counter is captured by reference, which holds because the threads are joined before
        // it goes out of scope. The loop variable is captured by value, since it changes while the
        // threads run.
        threads.emplace_back([&wrong, t] {
            for (int i = 0; i < 150; ++i) {
                // Moves the date by 0 to 9 whole hours, from 18:00 on 15 June to 03:00 on the
                // 16th. The inputs vary but stay in June 2024, so the expected answers are
                // constant. No calendar is passed below, so the four threads work on the same
                // shared one.
                const Date inJune =
                    iso("2024-06-15T18:00:00Z").addingTimeInterval((t * 150 + i) % 10 * 3600.0);
                if (DC::dateOnNthNonWeekEndDayForDateValueNInCalendar(inJune, 5) !=
                    iso("2024-06-28T00:00:00Z"))
                    ++wrong;
                if (DC::dateOnNthWeekEndDayForDateValueNInCalendar(inJune, 3) != iso("2024-06-08T00:00:00Z"))
                    ++wrong;
                if (DC::endOfMonthInCalendar(inJune) != iso("2024-06-30T23:59:59Z"))
                    ++wrong;
                // June 2024 has five Sundays: the 2nd, 9th, 16th, 23rd and 30th.
                if (DC::numberOfOccurrencesOfDayInMonthOfInCalendar(CalendarWeekDaySunday, inJune) != 5)
                    ++wrong;
            }
        });
    }
    // The threads must be joined before the vector is destroyed, as destroying a joinable
    // std::thread ends the program. It also makes the count final before it is read.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace date_calculation_test
