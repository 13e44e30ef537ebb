/*
 * Tests the calendar: splitting instants into fields and joining them again, stepping by units,
 * the ranges and positions of units, comparisons and differences. Nearly every case writes its
 * instants as UTC text read by iso() and names its locale and zone through calendar(), so the
 * machine's own settings do not matter. The locale decides the week rules, the zone decides where
 * days and hours begin, and many expected values are chosen where one of the two changes the
 * answer.
 */
#include "platform/foundation/Calendar.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace calendar_test {

using namespace fnd;
using namespace Qt::StringLiterals;
using U = CalendarUnit;

namespace {

// Reads a UTC time with or without milliseconds. The check is an EXPECT because ASSERT cannot be
// used in a function that returns a value, so a mistyped text is reported and the test goes on.
Date iso(const char* text) {
    const QDateTime parsed = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
    EXPECT_TRUE(parsed.isValid()) << text;
    return Date::fromQDateTime(parsed);
}

Calendar calendar(const char* locale, const char* zone) {
    return Calendar(Locale(QString::fromLatin1(locale)),
                    TimeZone::withName(QString::fromLatin1(zone)).value());
}

// Seconds, as a double like the intervals they are compared with. Whole numbers of this size are
// exact in a double, so the tests can use EXPECT_EQ.
constexpr double kHour = 3600;
// A day without a clock change. Ranges that hold one are written as 23 or 25 hours, or as seven
// days less an hour.
constexpr double kDay = 24 * kHour;

// Leaves nanoseconds out, so a test that needs the fraction of a second has to ask for it as well.
const CalendarUnits kDateAndTime = U::Year | U::Month | U::Day | U::Hour | U::Minute | U::Second;

} // namespace

TEST(CalendarComponents, SplitInTheCalendarsZone) {
    // Half past midnight on Saturday 2 March in Berlin, an hour ahead, but still Friday 1 March in
    // UTC. Day, hour and weekday must therefore differ between the two calendars below.
    const Date date = iso("2024-03-01T23:30:00.250Z");
    const CalendarUnits all =
        kDateAndTime | U::Era | U::Nanosecond | U::Weekday | U::WeekdayOrdinal | U::Quarter;

    const DateComponents berlin = calendar("en_US", "Europe/Berlin").components(all, date);
    EXPECT_EQ(berlin.era, 1);
    EXPECT_EQ(berlin.year, 2024);
    EXPECT_EQ(berlin.month, 3);
    EXPECT_EQ(berlin.day, 2);
    EXPECT_EQ(berlin.hour, 0);
    EXPECT_EQ(berlin.minute, 30);
    EXPECT_EQ(berlin.second, 0);
    EXPECT_EQ(berlin.nanosecond, 250'000'000);
    EXPECT_EQ(berlin.weekday, 7); // Saturday
    // The ordinal counts this weekday within the month: days 1 to 7 are always the first of their
    // kind, whatever week they lie in.
    EXPECT_EQ(berlin.weekdayOrdinal, 1);
    EXPECT_EQ(berlin.quarter, 1);
    EXPECT_FALSE(berlin.weekOfYear.has_value()); // not asked for

    const DateComponents utc = calendar("en_US", "UTC").components(all, date);
    EXPECT_EQ(utc.day, 1);
    EXPECT_EQ(utc.hour, 23);
    // Friday, as weekdays run from 1 for Sunday to 7 for Saturday in every locale.
    EXPECT_EQ(utc.weekday, 6);
    EXPECT_EQ(calendar("en_US", "UTC").component(U::Month, iso("2024-12-31T12:00:00Z")), 12);
}

TEST(CalendarComponents, WeekRulesComeFromTheLocale) {
    struct Case {
        const char* locale;
        const char* date;
        int firstWeekday;
        int minimumDays;
        int weekOfYear;
        // The year the week belongs to, which near New Year can differ from the year of the date.
        int yearForWeekOfYear;
    };
    // 1 January 2021 was a Friday. With weeks from Sunday and one day enough, its week is week 1.
    // With weeks from Monday and four days needed, the week of 28 December has only three days in
    // 2021 and stays week 53 of 2020. The week of Monday 30 December 2024 has five days in 2025
    // and so is already week 1 of that year.
    const Case cases[] = {
        {"en_US", "2021-01-01T12:00:00Z", 1, 1, 1, 2021},
        {"de_DE", "2021-01-01T12:00:00Z", 2, 4, 53, 2020}, // ISO weeks
        {"en_GB", "2021-01-01T12:00:00Z", 2, 4, 53, 2020},
        {"de_DE", "2024-12-30T12:00:00Z", 2, 4, 1, 2025},
        {"en_US", "2024-12-28T12:00:00Z", 1, 1, 52, 2024},
        {"en_US", "2024-12-29T12:00:00Z", 1, 1, 1, 2025},
    };
    for (const Case& c : cases) {
        const Calendar cal = calendar(c.locale, "UTC");
        EXPECT_EQ(cal.firstWeekday(), c.firstWeekday) << c.locale;
        EXPECT_EQ(cal.minimumDaysInFirstWeek(), c.minimumDays) << c.locale;
        const DateComponents parts = cal.components(U::WeekOfYear | U::YearForWeekOfYear, iso(c.date));
        EXPECT_EQ(parts.weekOfYear, c.weekOfYear) << c.locale << ' ' << c.date;
        EXPECT_EQ(parts.yearForWeekOfYear, c.yearForWeekOfYear) << c.locale << ' ' << c.date;
    }
}

TEST(CalendarComponents, ExplicitWeekRulesSurviveALocaleChange) {
    Calendar cal = calendar("en_US", "UTC");
    // Nothing has been set by hand yet, so both rules follow the new locale.
    cal.setLocale(Locale(u"de_DE"_s));
    EXPECT_EQ(cal.firstWeekday(), 2);
    EXPECT_EQ(cal.minimumDaysInFirstWeek(), 4);

    // The two week rules are kept apart: setting this one must not freeze the minimum number of
    // days.
    cal.setFirstWeekday(7);
    cal.setFirstWeekday(0); // ignored
    cal.setFirstWeekday(8); // ignored
    cal.setLocale(Locale(u"en_US"_s));
    EXPECT_EQ(cal.firstWeekday(), 7);
    EXPECT_EQ(cal.minimumDaysInFirstWeek(), 1); // not set: the new locale's
    EXPECT_EQ(cal.locale(), Locale(u"en_US"_s));
}

TEST(CalendarComponents, RoundTripEveryHourOfAYearWithDaylightSavingTime) {
    const Calendar cal = calendar("de_DE", "Europe/Berlin");
    // 02:00 to 03:00 on 27 October occurs twice; the second pass cannot come back from components.
    const Date repeatedStart = iso("2024-10-27T01:00:00Z");
    const Date repeatedEnd = iso("2024-10-27T02:00:00Z");
    int checked = 0;
    // Starting off the full hour gives minutes, seconds and milliseconds that are not zero, so a
    // field lost on the way would show.
    for (Date date = iso("2024-01-01T00:17:23.456Z"); date < iso("2025-01-01T00:00:00Z");
         date = date.addingTimeInterval(kHour)) {
        if (date >= repeatedStart && date < repeatedEnd)
            continue;
        const DateComponents parts = cal.components(kDateAndTime | U::Nanosecond, date);
        // An ASSERT, since one fault would otherwise be reported thousands of times.
        ASSERT_EQ(cal.dateFromComponents(parts), date) << date.toString().toStdString();
        ++checked;
    }
    // 2024 has 366 days, so 8784 hourly steps. Exactly one of them, 01:17:23.456 UTC on 27
    // October, falls into the excluded hour. The count also proves that the loop ran.
    EXPECT_EQ(checked, 366 * 24 - 1);
}

TEST(CalendarComponents, RepeatedWallTimeIsTheFirstAndSkippedIsAfterTheChange) {
    const Calendar cal = calendar("de_DE", "Europe/Berlin");
    // 02:30 happens at 00:30 UTC in summer time and again at 01:30 UTC in winter time.
    DateComponents repeated{.year = 2024, .month = 10, .day = 27, .hour = 2, .minute = 30};
    EXPECT_EQ(cal.dateFromComponents(repeated), iso("2024-10-27T00:30:00Z")); // still summer time
    // Clocks jump from 02:00 to 03:00, so 02:30 does not exist. Taken with the offset before the
    // change, one hour, it is 01:30 UTC, which the clock shows as 03:30.
    DateComponents skipped{.year = 2024, .month = 3, .day = 31, .hour = 2, .minute = 30};
    EXPECT_EQ(cal.dateFromComponents(skipped), iso("2024-03-31T01:30:00Z")); // 03:30 summer time
}

TEST(CalendarDateFromComponents, UnsetPartsTakeDefaults) {
    const Calendar berlin = calendar("en_US", "Europe/Berlin");
    // The time of day defaults to midnight in the calendar's zone, not in UTC: midnight in Berlin
    // is 23:00 UTC the day before.
    EXPECT_EQ(berlin.dateFromComponents({.year = 2024, .month = 3, .day = 1}), iso("2024-02-29T23:00:00Z"));
    EXPECT_EQ(berlin.dateFromComponents({.year = 2024, .month = 3, .day = 1, .nanosecond = 500'000'000}),
              iso("2024-02-29T23:00:00.500Z"));

    const Calendar utc = calendar("en_US", "UTC");
    const auto onlyHour = utc.dateFromComponents({.hour = 10});
    ASSERT_TRUE(onlyHour.has_value());
    // Splitting the result again shows which defaults were taken without having to write down an
    // instant in the year 1. The whole structure is compared, so fields that were not asked for
    // must be unset.
    const DateComponents parts = utc.components(kDateAndTime | U::Era, *onlyHour);
    EXPECT_EQ(parts, (DateComponents{
                         .era = 1, .year = 1, .month = 1, .day = 1, .hour = 10, .minute = 0, .second = 0}));
}

TEST(CalendarDateFromComponents, LenientFieldsRollOver) {
    const Calendar utc = calendar("en_US", "UTC");
    // A field beyond its range carries into the next larger one: month 13 is January of the next
    // year, and day 0 is the last day of the month before. 29 February 2023 therefore becomes 1
    // March, while adding a month to 31 January stops at the month's end.
    EXPECT_EQ(utc.dateFromComponents({.year = 2024, .month = 13, .day = 1}), iso("2025-01-01T00:00:00Z"));
    EXPECT_EQ(utc.dateFromComponents({.year = 2024, .month = 3, .day = 0}), iso("2024-02-29T00:00:00Z"));
    EXPECT_EQ(utc.dateFromComponents({.year = 2023, .month = 2, .day = 29}), iso("2023-03-01T00:00:00Z"));
    EXPECT_EQ(utc.dateFromComponents({.year = 2024, .month = 1, .day = 1, .hour = 24}),
              iso("2024-01-02T00:00:00Z"));
}

TEST(CalendarDateFromComponents, WeekdayOrdinalsInAMonth) {
    struct Case {
        // Positive numbers count from the start of the month and negative ones from its end. March
        // 2024 has five Fridays, so 5 and -1 name the same day; it has four Mondays, so there 4
        // and -1 do.
        int ordinal;
        int weekday;
        const char* expected;
    };
    // March 2024 starts on a Friday and ends on a Sunday.
    const Case cases[] = {
        {1, 6, "2024-03-01T09:15:00Z"},  {2, 6, "2024-03-08T09:15:00Z"},
        {5, 6, "2024-03-29T09:15:00Z"},  {-1, 6, "2024-03-29T09:15:00Z"},
        {-1, 1, "2024-03-31T09:15:00Z"}, {-1, 2, "2024-03-25T09:15:00Z"},
        {1, 2, "2024-03-04T09:15:00Z"},  {4, 2, "2024-03-25T09:15:00Z"},
        {0, 6, "2024-02-23T09:15:00Z"}, // the week before the first: last Friday of February
    };
    const Calendar utc = calendar("en_US", "UTC");
    for (const Case& c : cases) {
        // The day is left unset, because the weekday and its ordinal are what choose it.
        const DateComponents parts{.year = 2024,
                                   .month = 3,
                                   .hour = 9,
                                   .minute = 15,
                                   .second = 0,
                                   .weekday = c.weekday,
                                   .weekdayOrdinal = c.ordinal};
        EXPECT_EQ(utc.dateFromComponents(parts), iso(c.expected)) << c.ordinal << ' ' << c.weekday;
    }
    // The first weekday does not change which day is "the first Monday".
    Calendar mondayFirst = calendar("de_DE", "UTC");
    // Weekday 1 stays Sunday although this calendar's weeks begin on Monday, so the answer is
    // Sunday 3 March.
    EXPECT_EQ(mondayFirst.dateFromComponents({.year = 2024, .month = 3, .weekday = 1, .weekdayOrdinal = 1}),
              iso("2024-03-03T00:00:00Z"));
}

TEST(CalendarDateFromComponents, OutOfRangeGivesNothing) {
    const Calendar utc = calendar("en_US", "UTC");
    // Extreme fields must give nothing instead of a date that wrapped around in the arithmetic.
    EXPECT_FALSE(utc.dateFromComponents({.year = INT_MAX, .month = 1, .day = 1}).has_value());
    EXPECT_FALSE(utc.dateFromComponents({.year = 2024, .month = INT_MIN}).has_value());
    EXPECT_FALSE(utc.dateFromComponents({.year = 2024, .month = 1, .day = INT_MAX}).has_value());
    EXPECT_FALSE(utc.dateFromComponents({.year = 2024, .weekday = 1, .weekdayOrdinal = INT_MAX}).has_value());
    // The limit lies well beyond four-digit years.
    EXPECT_TRUE(utc.dateFromComponents({.year = 100'000, .month = 1, .day = 1}).has_value());
}

TEST(CalendarArithmetic, MonthsAndYearsClampToTheMonthEnd) {
    struct Case {
        const char* start;
        CalendarUnit unit;
        int value;
        const char* expected;
    };
    // Where the target month is too short the day stops at its end: 31 January goes to 29
    // February, or to the 28th in 2023. A quarter is three months and a weekday is one day. Clock
    // units carry into the date: 90 minutes before 00:30 is 23:00 the day before.
    const Case cases[] = {
        {"2024-01-31T10:20:30Z", U::Month, 1, "2024-02-29T10:20:30Z"},
        {"2023-01-31T10:20:30Z", U::Month, 1, "2023-02-28T10:20:30Z"},
        {"2024-03-31T10:20:30Z", U::Month, -1, "2024-02-29T10:20:30Z"},
        {"2024-02-29T10:20:30Z", U::Year, 1, "2025-02-28T10:20:30Z"},
        {"2024-02-29T10:20:30Z", U::Year, 4, "2028-02-29T10:20:30Z"},
        {"2024-10-31T10:20:30Z", U::Quarter, 1, "2025-01-31T10:20:30Z"},
        {"2024-12-31T10:20:30Z", U::WeekOfYear, 1, "2025-01-07T10:20:30Z"},
        {"2024-12-31T10:20:30Z", U::Weekday, 3, "2025-01-03T10:20:30Z"},
        {"2024-12-31T23:59:59Z", U::Second, 1, "2025-01-01T00:00:00Z"},
        {"2024-03-01T00:30:00Z", U::Minute, -90, "2024-02-29T23:00:00Z"},
        {"2024-03-01T00:00:00Z", U::Day, -1, "2024-02-29T00:00:00Z"},
    };
    const Calendar utc = calendar("en_US", "UTC");
    for (const Case& c : cases)
        EXPECT_EQ(utc.dateByAddingUnit(c.unit, c.value, iso(c.start)), iso(c.expected))
            << c.start << " + " << c.value;

    // Larger units first: 31 January + 1 month is 29 February, + 1 day is 1 March.
    EXPECT_EQ(utc.dateByAddingComponents({.month = 1, .day = 1}, iso("2024-01-31T00:00:00Z")),
              iso("2024-03-01T00:00:00Z"));
    // A count too large for the calendar gives nothing for each of these units.
    for (CalendarUnit unit : {U::Year, U::Quarter, U::Month, U::WeekOfYear, U::Day})
        EXPECT_FALSE(utc.dateByAddingUnit(unit, INT_MAX, iso("2024-01-31T00:00:00Z")).has_value())
            << unsigned(unit);
    // Here the start is the extreme, not the count: even one day more has to be refused.
    EXPECT_FALSE(utc.dateByAddingUnit(U::Day, 1, Date::fromMSecsSinceEpoch(INT64_MAX)).has_value());
}

TEST(CalendarArithmetic, DaysKeepTheWallClockAcrossDaylightSavingChanges) {
    const Calendar berlin = calendar("de_DE", "Europe/Berlin");
    struct Case {
        const char* start;
        CalendarUnit unit;
        const char* expected;
        // The real time between start and result in seconds, which shows that a day is not always
        // 24 hours.
        double elapsed;
    };
    // Days and weeks keep the wall clock, so noon to noon takes 23 hours in spring and 25 in
    // autumn. Hours are real time: one hour after 01:30 the clock shows 03:30. Where the kept time
    // is skipped, as 02:30 is on 31 March, the result is 03:30.
    const Case cases[] = {
        {"2024-03-30T11:00:00Z", U::Day, "2024-03-31T10:00:00Z", 23 * kHour}, // 12:00 -> 12:00
        {"2024-10-26T10:00:00Z", U::Day, "2024-10-27T11:00:00Z", 25 * kHour}, // 12:00 -> 12:00
        {"2024-03-25T11:00:00Z", U::WeekOfYear, "2024-04-01T10:00:00Z", 7 * kDay - kHour},
        {"2024-03-31T00:30:00Z", U::Hour, "2024-03-31T01:30:00Z", kHour},     // 01:30 -> 03:30
        {"2024-03-30T01:30:00Z", U::Day, "2024-03-31T01:30:00Z", 24 * kHour}, // 02:30 does not exist: 03:30
    };
    for (const Case& c : cases) {
        const auto moved = berlin.dateByAddingUnit(c.unit, 1, iso(c.start));
        // Stops here when there is no result, since the next lines read its value.
        ASSERT_TRUE(moved.has_value()) << c.start;
        EXPECT_EQ(*moved, iso(c.expected)) << c.start;
        EXPECT_EQ(moved->timeIntervalSinceDate(iso(c.start)), c.elapsed) << c.start;
    }
}

TEST(CalendarRanges, DaysStartAtTheirFirstExistingInstant) {
    const Calendar berlin = calendar("de_DE", "Europe/Berlin");
    // The day begins at 23:00 UTC with an offset of one hour and ends at 22:00 UTC with an offset
    // of two, hence 23 hours. The October day runs from 22:00 to 23:00 UTC, hence 25.
    EXPECT_EQ(berlin.startOfDay(iso("2024-03-31T13:00:00Z")), iso("2024-03-30T23:00:00Z"));
    EXPECT_EQ(berlin.rangeOfUnit(U::Day, iso("2024-03-31T13:00:00Z")),
              (DateInterval{iso("2024-03-30T23:00:00Z"), 23 * kHour}));
    EXPECT_EQ(berlin.rangeOfUnit(U::Day, iso("2024-10-27T13:00:00Z")),
              (DateInterval{iso("2024-10-26T22:00:00Z"), 25 * kHour}));

    // Brazil moved its clocks forward at midnight: 4 November 2018 began at 01:00.
    const Calendar saoPaulo = calendar("pt_BR", "America/Sao_Paulo");
    // 01:00 local time, two hours behind UTC once the clocks had moved. The day still ends at the
    // next midnight, so it lasts 23 hours.
    EXPECT_EQ(saoPaulo.startOfDay(iso("2018-11-04T14:00:00Z")), iso("2018-11-04T03:00:00Z"));
    EXPECT_EQ(saoPaulo.rangeOfUnit(U::Day, iso("2018-11-04T14:00:00Z"))->duration, 23 * kHour);
}

TEST(CalendarRanges, WeeksStartOnTheFirstWeekday) {
    // The week of this day begins on Sunday the 3rd, Monday the 4th or Saturday the 2nd, depending
    // on the calendar's first weekday.
    const Date thursday = iso("2024-03-07T10:00:00Z");
    EXPECT_EQ(calendar("en_US", "UTC").rangeOfUnit(U::WeekOfYear, thursday),
              (DateInterval{iso("2024-03-03T00:00:00Z"), 7 * kDay}));
    EXPECT_EQ(calendar("de_DE", "UTC").rangeOfUnit(U::WeekOfMonth, thursday),
              (DateInterval{iso("2024-03-04T00:00:00Z"), 7 * kDay}));
    Calendar saturdayFirst = calendar("en_US", "UTC");
    saturdayFirst.setFirstWeekday(7);
    EXPECT_EQ(saturdayFirst.rangeOfUnit(U::WeekOfYear, thursday)->start, iso("2024-03-02T00:00:00Z"));
    // A week that holds the spring change is an hour short.
    EXPECT_EQ(calendar("de_DE", "Europe/Berlin").rangeOfUnit(U::WeekOfYear, iso("2024-03-31T12:00:00Z")),
              (DateInterval{iso("2024-03-24T23:00:00Z"), 7 * kDay - kHour}));
}

TEST(CalendarRanges, MonthsYearsAndClockUnits) {
    const Calendar utc = calendar("en_US", "UTC");
    // The duration reaches to the start of the next unit, so it also counts the unit's days: 29
    // for February and 366 for the year 2024.
    EXPECT_EQ(utc.rangeOfUnit(U::Month, iso("2024-02-10T10:00:00Z")),
              (DateInterval{iso("2024-02-01T00:00:00Z"), 29 * kDay}));
    EXPECT_EQ(utc.rangeOfUnit(U::Year, iso("2024-07-10T10:00:00Z")),
              (DateInterval{iso("2024-01-01T00:00:00Z"), 366 * kDay}));
    // The start drops everything smaller than the unit, here the seconds and milliseconds.
    EXPECT_EQ(utc.rangeOfUnit(U::Minute, iso("2024-07-10T12:34:56.789Z")),
              (DateInterval{iso("2024-07-10T12:34:00Z"), 60}));
    EXPECT_EQ(utc.rangeOfUnit(U::Second, iso("2024-07-10T12:34:56.789Z")),
              (DateInterval{iso("2024-07-10T12:34:56Z"), 1}));
    // Local hours of a half-hour zone: 10:50 in India is in the hour from 10:00 (04:30 UTC).
    EXPECT_EQ(calendar("en_IN", "Asia/Kolkata").rangeOfUnit(U::Hour, iso("2024-03-07T05:20:00Z")),
              (DateInterval{iso("2024-03-07T04:30:00Z"), kHour}));
    // An era has no range to give.
    EXPECT_FALSE(utc.rangeOfUnit(U::Era, iso("2024-07-10T10:00:00Z")).has_value());
}

TEST(CalendarRanges, OrdinalityOfAUnitInALargerOne) {
    struct Case {
        const char* locale;
        CalendarUnit smaller;
        CalendarUnit larger;
        const char* date;
        // Positions count from 1 even where the field itself starts at 0: 00:30 lies in the first
        // hour, and 12:34 in the 35th minute of its hour.
        std::optional<int> expected;
    };
    // 1 March 2024 is day 31 + 29 + 1 = 61 of the year. For 31 March, a Sunday, weeks from Sunday
    // give the sixth week and weeks from Monday the fifth. The short week of 1 to 3 March counts
    // as the first even in German, where a week needs four days to be numbered 1. A larger unit in
    // a smaller one, a unit in itself and a day in an era have no position.
    const Case cases[] = {
        {"en_US", U::Weekday, U::WeekOfYear, "2024-03-07T10:00:00Z", 5}, // Thursday, weeks from Sunday
        {"de_DE", U::Weekday, U::WeekOfYear, "2024-03-07T10:00:00Z", 4}, // weeks from Monday
        {"de_DE", U::Day, U::WeekOfMonth, "2024-03-10T23:59:59Z", 7},
        {"en_US", U::Day, U::Month, "2024-03-07T10:00:00Z", 7},
        {"en_US", U::Day, U::Year, "2024-03-01T10:00:00Z", 61},
        {"en_US", U::WeekOfMonth, U::Month, "2024-03-31T10:00:00Z", 6},
        {"de_DE", U::WeekOfMonth, U::Month, "2024-03-31T10:00:00Z", 5},
        {"en_US", U::WeekOfYear, U::Year, "2024-01-06T10:00:00Z", 1},
        {"en_US", U::WeekOfYear, U::Year, "2024-01-07T10:00:00Z", 2},
        {"en_US", U::Month, U::Year, "2024-03-07T10:00:00Z", 3},
        {"en_US", U::Hour, U::Day, "2024-03-07T00:30:00Z", 1},
        {"en_US", U::Hour, U::Day, "2024-03-07T23:59:00Z", 24},
        {"en_US", U::Minute, U::Hour, "2024-03-07T12:34:56Z", 35},
        {"en_US", U::Year, U::Month, "2024-03-07T10:00:00Z", std::nullopt},
        {"en_US", U::Day, U::Day, "2024-03-07T10:00:00Z", std::nullopt},
        {"en_US", U::Day, U::Era, "2024-03-07T10:00:00Z", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(calendar(c.locale, "UTC").ordinalityOfUnit(c.smaller, c.larger, iso(c.date)), c.expected)
            << c.locale << ' ' << c.date << ' ' << unsigned(c.smaller) << " in " << unsigned(c.larger);
    }
}

TEST(CalendarRanges, ValuesOfAUnitInALargerOne) {
    struct Case {
        CalendarUnit smaller;
        CalendarUnit larger;
        const char* date;
        // The first value and how many there are, not the first and the last: 0 and 24 stand for
        // the hours 0 to 23.
        std::optional<UnitRange> expected;
    };
    // The length of a month or year follows the date given, so February has 29 days in 2024 and 28
    // in 2023. March 2024 touches six weeks that start on Sunday.
    const Case cases[] = {
        {U::Day, U::Month, "2024-02-10T10:00:00Z", UnitRange{1, 29}},
        {U::Day, U::Month, "2023-02-10T10:00:00Z", UnitRange{1, 28}},
        {U::Day, U::Month, "2023-04-10T10:00:00Z", UnitRange{1, 30}},
        {U::Day, U::Year, "2024-02-10T10:00:00Z", UnitRange{1, 366}},
        {U::Month, U::Year, "2024-02-10T10:00:00Z", UnitRange{1, 12}},
        {U::Hour, U::Day, "2024-02-10T10:00:00Z", UnitRange{0, 24}},
        {U::Weekday, U::WeekOfYear, "2024-02-10T10:00:00Z", UnitRange{1, 7}},
        {U::WeekOfMonth, U::Month, "2024-03-10T10:00:00Z", UnitRange{1, 6}},
        {U::Year, U::Day, "2024-03-10T10:00:00Z", std::nullopt},
    };
    const Calendar utc = calendar("en_US", "UTC");
    for (const Case& c : cases)
        EXPECT_EQ(utc.rangeOfUnitInUnit(c.smaller, c.larger, iso(c.date)), c.expected) << c.date;
}

TEST(CalendarComparisons, RelativeDaysAndSameDayDependOnTheZone) {
    const Calendar utc = calendar("en_US", "UTC");
    // Noon lies twelve hours from either midnight, and UTC has no clock changes, so a step of 24
    // hours lands in the middle of the neighbouring day.
    const Date noon = utc.startOfDay(Date::now()).addingTimeInterval(12 * kHour);
    EXPECT_TRUE(utc.isDateInToday(noon));
    EXPECT_FALSE(utc.isDateInToday(noon.addingTimeInterval(kDay)));
    EXPECT_TRUE(utc.isDateInTomorrow(noon.addingTimeInterval(kDay)));
    EXPECT_TRUE(utc.isDateInYesterday(noon.addingTimeInterval(-kDay)));
    EXPECT_FALSE(utc.isDateInYesterday(noon));

    // 23:30 and 00:10 on 1 March in Berlin; 29 February and 1 March in UTC.
    const Date late = iso("2024-03-01T22:30:00Z");
    const Date early = iso("2024-02-29T23:10:00Z");
    EXPECT_TRUE(calendar("de_DE", "Europe/Berlin").isDateInSameDayAsDate(late, early));
    EXPECT_FALSE(utc.isDateInSameDayAsDate(late, early));
}

TEST(CalendarComparisons, CompareAtAGranularity) {
    const Calendar berlin = calendar("de_DE", "Europe/Berlin");
    const Date late = iso("2024-03-01T22:30:00Z");
    const Date early = iso("2024-02-29T23:10:00Z");
    // At a granularity, equal means that both lie in the same unit of the calendar's zone, here 1
    // March in Berlin, though they are almost a day apart.
    EXPECT_EQ(berlin.compareDate(early, late, U::Day), std::strong_ordering::equal);
    EXPECT_EQ(berlin.compareDate(early, late, U::Hour), std::strong_ordering::less);
    EXPECT_EQ(berlin.compareDate(late, early, U::Month), std::strong_ordering::equal);
    // 23:59 on 29 February in Berlin, one minute before the month of the other date begins.
    EXPECT_EQ(berlin.compareDate(iso("2024-02-29T22:59:00Z"), late, U::Month), std::strong_ordering::less);
    EXPECT_EQ(berlin.compareDate(iso("2024-03-01T12:00:00.900Z"), iso("2024-03-01T12:00:00.100Z"), U::Second),
              std::strong_ordering::equal);
    // At this granularity the fractions count, which comparing by seconds ignored.
    EXPECT_EQ(
        berlin.compareDate(iso("2024-03-01T12:00:00.900Z"), iso("2024-03-01T12:00:00.100Z"), U::Nanosecond),
        std::strong_ordering::greater);
}

TEST(CalendarDifferences, LargerUnitsFirst) {
    struct Case {
        const char* zone;
        CalendarUnits units;
        const char* from;
        const char* to;
        DateComponents expected;
    };
    // Each larger unit is taken as often as it fits, then the next is measured from there. From 31
    // January one month leads to 29 February, and one day more to 1 March. Backwards all parts are
    // negative: 15 May less two months is 15 March, less five days is 10 March. Noon to noon
    // across the spring change is one day and no hours, but 23 hours when only hours are asked
    // for. Weekdays and quarters are not measured and stay unset.
    const Case cases[] = {
        {"UTC",
         U::Year | U::Month | U::Day,
         "2024-01-31T00:00:00Z",
         "2024-03-01T00:00:00Z",
         {.year = 0, .month = 1, .day = 1}},
        {"UTC", U::Day, "2024-01-01T00:00:00Z", "2025-01-01T00:00:00Z", {.day = 366}},
        {"UTC", U::Month | U::Day, "2024-05-15T00:00:00Z", "2024-03-10T00:00:00Z", {.month = -2, .day = -5}},
        {"UTC",
         U::WeekOfYear | U::Day,
         "2024-03-01T00:00:00Z",
         "2024-03-20T00:00:00Z",
         {.day = 5, .weekOfYear = 2}},
        {"UTC",
         U::Hour | U::Minute | U::Second | U::Nanosecond,
         "2024-03-01T00:00:00Z",
         "2024-03-01T01:02:03.004Z",
         {.hour = 1, .minute = 2, .second = 3, .nanosecond = 4'000'000}},
        {"Europe/Berlin",
         U::Day | U::Hour,
         "2024-03-30T11:00:00Z",
         "2024-03-31T10:00:00Z",
         {.day = 1, .hour = 0}},
        {"Europe/Berlin", U::Hour, "2024-03-30T11:00:00Z", "2024-03-31T10:00:00Z", {.hour = 23}},
        {"UTC", U::Weekday | U::Quarter, "2024-03-01T00:00:00Z", "2024-09-01T00:00:00Z", {}},
    };
    for (const Case& c : cases) {
        const DateComponents got = calendar("en_US", c.zone).components(c.units, iso(c.from), iso(c.to));
        // A part that is 0 differs from one that is unset, so this also checks that only the
        // requested units are filled in.
        EXPECT_EQ(got, c.expected) << c.from << " -> " << c.to;
    }
}

TEST(CalendarValue, CopiesAreIndependent) {
    const Calendar original = calendar("en_US", "UTC");
    Calendar copy = original;
    // 20:00 UTC is 05:00 on the next day in Tokyo, so the two calendars disagree about the day if,
    // and only if, the copy's zone is its own.
    copy.setTimeZone(TimeZone::withName(u"Asia/Tokyo"_s).value());
    copy.setFirstWeekday(2);
    const Date date = iso("2024-03-01T20:00:00Z");
    EXPECT_EQ(original.component(U::Day, date), 1);
    EXPECT_EQ(copy.component(U::Day, date), 2);
    EXPECT_EQ(original.firstWeekday(), 1);
    EXPECT_EQ(original.timeZone().name(), u"UTC"_s);
    EXPECT_EQ(original.identifier(), u"gregorian"_s);
}

TEST(CalendarValue, OneCalendarPerThreadFromSharedPrototypes) {
    const char* locales[] = {"en_US", "de_DE", "fr_FR", "ja_JP"};
    const Date base = iso("2024-01-01T00:00:00Z");
    // Sized before the threads start and not resized later. Each thread appends only to its own
    // inner vector, so no lock is needed.
    std::vector<std::vector<int>> results(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // The number t is captured by value because the loop goes on changing it. The rest is
        // captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                // The threads start at different locales and move on at each step, so calendars
                // for several locales are being made at once. Their weeks begin on different days,
                // so rules taken from another locale would change the number.
                Calendar cal = calendar(locales[(t + i) % 4], "Europe/Berlin");
                results[t].push_back(
                    *cal.ordinalityOfUnit(U::Weekday, U::WeekOfYear, base.addingTimeInterval(i * kDay)));
            }
        });
    }
    // All threads must have ended before their results are read.
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < 8; ++t) {
        for (int i = 0; i < 50; ++i) {
            // The same calculation on one thread gives the values to expect.
            const Calendar cal = calendar(locales[(t + i) % 4], "Europe/Berlin");
            EXPECT_EQ(results[t][i],
                      *cal.ordinalityOfUnit(U::Weekday, U::WeekOfYear, base.addingTimeInterval(i * kDay)));
        }
    }
}

} // namespace calendar_test
