// The Gregorian calendar: splitting dates into components and back, wall-clock arithmetic, and the
// ranges of days, weeks, months and years, in a time zone and with a locale's week rules.
//
// - Weekdays are numbered 1 (Sunday) to 7 (Saturday) whatever the first weekday is; months 1 to 12.
// - Arithmetic keeps wall-clock time: adding a day across a daylight-saving change keeps 12:00 at
//   12:00 (23 or 25 hours later); adding months or years clamps to the month's end (31 January plus
//   one month is 28 or 29 February). Hours, minutes and seconds are added as elapsed time.
// - A wall time that occurs twice (clocks going back) means its first occurrence; one that does not
//   occur (clocks going forward) is read with the offset from before the change (02:30 becomes 03:30).
// - Components are lenient: month 13 is January of the next year, day 0 the last day of the month
//   before.
//
// Threads: a Calendar is a value (copies are independent) but one object must be used from one
// thread at a time, const members included: every query moves the underlying ICU calendar. Making
// one is cheap (a cached per-locale prototype is cloned).
#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/TimeZone.h"

#include <QtCore/QFlags>
#include <QtCore/QString>
#include <compare>
#include <memory>
#include <optional>
#include <unicode/gregocal.h>

namespace fnd {

enum class CalendarUnit : unsigned {
    Era = 1u << 1,
    Year = 1u << 2,
    Month = 1u << 3,
    Day = 1u << 4,
    Hour = 1u << 5,
    Minute = 1u << 6,
    Second = 1u << 7,
    Weekday = 1u << 9,
    WeekdayOrdinal = 1u << 10,
    Quarter = 1u << 11,
    WeekOfMonth = 1u << 12,
    WeekOfYear = 1u << 13,
    YearForWeekOfYear = 1u << 14,
    Nanosecond = 1u << 15,
};
Q_DECLARE_FLAGS(CalendarUnits, CalendarUnit)
Q_DECLARE_OPERATORS_FOR_FLAGS(CalendarUnits)

// A date split into calendar fields; unset fields are nullopt.
struct DateComponents {
    std::optional<int> era; // 0 before Christ, 1 anno Domini
    std::optional<int> year;
    std::optional<int> month; // 1 to 12
    std::optional<int> day;
    std::optional<int> hour;
    std::optional<int> minute;
    std::optional<int> second;
    std::optional<int> nanosecond; // dates hold milliseconds: a multiple of 1,000,000
    std::optional<int> weekday;    // 1 Sunday to 7 Saturday
    // The n-th such weekday of the month: 1 to 5; -1 the last; 0 the week before the first (the last
    // such weekday of the previous month).
    std::optional<int> weekdayOrdinal;
    std::optional<int> weekOfYear;
    std::optional<int> weekOfMonth;
    std::optional<int> yearForWeekOfYear;
    std::optional<int> quarter; // 1 to 4

    bool operator==(const DateComponents&) const = default;
};

// A span of time: [start, start + duration).
struct DateInterval {
    Date start;
    TimeInterval duration = 0;
    Date end() const { return start.addingTimeInterval(duration); }
    bool operator==(const DateInterval&) const = default;
};

// A run of unit values: location, location + 1, ..., location + length - 1.
struct UnitRange {
    int location = 0;
    int length = 0;
    bool operator==(const UnitRange&) const = default;
};

class Calendar {
public:
    // The Gregorian calendar with the current locale's week rules in the system time zone.
    Calendar();
    Calendar(const Locale& locale, const TimeZone& timeZone);
    Calendar(const Calendar& other);
    Calendar& operator=(const Calendar& other);
    Calendar(Calendar&&) noexcept = default;
    Calendar& operator=(Calendar&&) noexcept = default;
    ~Calendar();

    // "gregorian".
    QString identifier() const;

    const TimeZone& timeZone() const { return timeZone_; }
    void setTimeZone(const TimeZone& timeZone);
    // Changing the locale also changes the week rules that were not set explicitly.
    const Locale& locale() const { return locale_; }
    void setLocale(const Locale& locale);
    // 1 (Sunday) to 7 (Saturday); the locale's unless set. Values outside 1..7 are ignored.
    int firstWeekday() const;
    void setFirstWeekday(int weekday);
    // How many days of the new year the first week of the year must hold (1 to 7); the locale's
    // unless set. Values outside 1..7 are ignored.
    int minimumDaysInFirstWeek() const;
    void setMinimumDaysInFirstWeek(int days);

    // The requested components of `date`.
    DateComponents components(CalendarUnits units, Date date) const;
    // One component of `date` (0 for a unit that is not a single field).
    int component(CalendarUnit unit, Date date) const;
    // The date the components name. Unset parts default to year 1, January, the 1st, 00:00:00.000;
    // a weekday with a weekday ordinal picks that weekday of the month; nullopt when the fields are
    // out of the calendar's range.
    std::optional<Date> dateFromComponents(const DateComponents& components) const;
    // `date` moved by every set component, largest unit first (era, year, quarter, month, weeks,
    // days, weekday, hour, minute, second, nanosecond); nullopt when the result is out of range.
    // Weekday and weekday ordinal move by days and weeks.
    std::optional<Date> dateByAddingComponents(const DateComponents& components, Date date) const;
    std::optional<Date> dateByAddingUnit(CalendarUnit unit, int value, Date date) const;

    // The first instant of the day of `date` (00:00, or the first wall time that exists that day).
    Date startOfDay(Date date) const;
    // The span of the year, month, week (WeekOfYear or WeekOfMonth, starting on the first weekday),
    // day (Day or Weekday), hour, minute or second containing `date`; nullopt for other units.
    std::optional<DateInterval> rangeOfUnit(CalendarUnit unit, Date date) const;
    // The position of the `smaller` unit containing `date` within the `larger` one, counting from 1:
    // the day of the week (from the first weekday), the week of the month, the day of the year.
    // Weekday counts as Day. Units: Second, Minute, Hour, Day, Weekday, WeekOfMonth, WeekOfYear,
    // Month inside a larger one of Minute, Hour, Day, WeekOfMonth, WeekOfYear, Month, Year.
    std::optional<int> ordinalityOfUnit(CalendarUnit smaller, CalendarUnit larger, Date date) const;
    // The values the `smaller` unit takes within the `larger` one containing `date`: Day in Month
    // (1, 28..31), Day in Year (1, 365/366), Month in Year (1, 12), Hour in Day (0, 24), Minute in
    // Hour and Second in Minute (0, 60), Weekday in a week (1, 7), WeekOfMonth in Month and
    // WeekOfYear in Year (first week number, count). Nullopt for other pairs.
    std::optional<UnitRange> rangeOfUnitInUnit(CalendarUnit smaller, CalendarUnit larger, Date date) const;

    bool isDateInToday(Date date) const;
    bool isDateInYesterday(Date date) const;
    bool isDateInTomorrow(Date date) const;
    bool isDateInSameDayAsDate(Date date, Date other) const;
    // Compares the `granularity` units that contain the two dates (equal when both lie in the same
    // day for Day); units rangeOfUnit does not know compare the exact instants.
    std::strong_ordering compareDate(Date date, Date other, CalendarUnit granularity) const;
    // The difference from `from` to `to` in the requested units, largest first, each unit taking
    // what the larger ones leave (1 month and 2 days). Weekday, weekday ordinal, quarter and year
    // for week of year are not differences and stay unset; WeekOfYear or WeekOfMonth count weeks.
    DateComponents components(CalendarUnits units, Date from, Date to) const;

    // The underlying calendar (for formatters); see the thread note above.
    const icu::GregorianCalendar& icu() const { return *calendar_; }

private:
    void applyWeekRules();

    Locale locale_;
    TimeZone timeZone_;
    std::optional<int> firstWeekday_;
    std::optional<int> minimumDaysInFirstWeek_;
    mutable std::unique_ptr<icu::GregorianCalendar> calendar_;
};

} // namespace fnd
