/*
 * Computes dates for months, weekdays, weekends and work weeks on top of fnd::Calendar. The usual
 * path is that a missing date ends the call, resolve() picks the calendar, lockOf() guards it, the
 * date is split into components, and the calendar builds a new date from the changed ones. Larger
 * operations are composed of smaller ones and hand &cal down, so the inner calls take the same
 * recursive lock again. The class-wide calendar is shared state, and the week number operation
 * changes its locale when called without a calendar.
 */
#include "util/DateCalculation.h"

#include "logging/TvnLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/TimeZone.h"

#include <array>
#include <cstdint>
#include <mutex>

using namespace Qt::StringLiterals;
using fnd::Calendar;
using fnd::CalendarUnit;
using fnd::Date;
using fnd::DateComponents;
using U = fnd::CalendarUnit;

namespace {

using OptionalDate = DateCalculation::OptionalDate;

// A unit left out of a set stays unset in the components, so a date built from them loses it:
// kDatePart leads to midnight, kDateToTheMinute clears the seconds.
const fnd::CalendarUnits kDatePart = U::Year | U::Month | U::Day;
const fnd::CalendarUnits kDateToTheMinute = kDatePart | U::Hour | U::Minute;
const fnd::CalendarUnits kDateAndTime = kDateToTheMinute | U::Second;

// The lock of a calendar object: a recursive lock chosen by the object's address, so that every
// operation on one calendar is serialised and operations can call each other while holding it.
std::recursive_mutex& lockOf(const Calendar* calendar) {
    // Two calendars may share one of these mutexes, which costs waiting but mixes nothing up. Keep
    // each operation to one calendar: holding two of these locks at once, in differing order,
    // could deadlock.
    static std::array<std::recursive_mutex, 31> locks;
    const auto address = reinterpret_cast<std::uintptr_t>(calendar);
    return locks[(address / alignof(Calendar)) % locks.size()];
}

// Returns a reference and not a copy because lockOf() works by address: the object that is locked
// must be the one that is queried.
Calendar& resolve(Calendar* calendar) {
    return calendar ? *calendar : DateCalculation::currentUTCCalendar();
}

// Weekday ordinals as the month operations pass them on: 0 to 4 as given, every other value -1.
int normalisedOrdinal(int ordinal) {
    return ordinal >= 0 && ordinal <= 4 ? ordinal : -1;
}

bool isValidWeekDay(int weekDay) {
    return weekDay >= CalendarWeekDaySunday && weekDay <= CalendarWeekDaySaturday;
}

bool isWeekEnd(int weekDay) {
    return weekDay == CalendarWeekDaySaturday || weekDay == CalendarWeekDaySunday;
}

// A weekday number reduced modulo 7, 0 counting as 7 (integer remainder as the language gives it).
int modWeekDay(int weekDay) {
    // 8 gives 1 and 14 gives 7, while a negative remainder is kept: -1 stays -1.
    const int reduced = weekDay % 7;
    return reduced == 0 ? 7 : reduced;
}

// Gives 0, which equals no CalendarWeekDay value, if the calendar supplies no weekday.
int weekDayOf(Date date, Calendar* calendar) {
    int weekDay = 0;
    DateCalculation::weekDayForDateCalendarWeekDayCalendarWeekDayOrdinalInCalendar(date, &weekDay, nullptr,
                                                                                   calendar);
    return weekDay;
}

// Common body of the minute, day, month and year additions. A caller that already holds this
// calendar's lock can come through here because the mutex is recursive.
OptionalDate addingUnit(CalendarUnit unit, int value, OptionalDate date, Calendar* calendar) {
    if (!date)
        return std::nullopt;
    Calendar& cal = resolve(calendar);
    std::lock_guard lock(lockOf(&cal));
    return cal.dateByAddingUnit(unit, value, *date);
}

} // namespace

Calendar& DateCalculation::currentUTCCalendar() {
    // The initialiser runs once, so Locale::current() is asked at first use only. GMT stands in if
    // the lookup by name gives no zone.
    static Calendar calendar(fnd::Locale::current(),
                             fnd::TimeZone::withName(u"UTC"_s).value_or(fnd::TimeZone::gmt()));
    return calendar;
}

OptionalDate DateCalculation::startOfMonthInCalendar(OptionalDate date, Calendar* calendar) {
    if (!date)
        return std::nullopt;
    Calendar& cal = resolve(calendar);
    std::lock_guard lock(lockOf(&cal));
    const DateComponents parts = cal.components(U::Year | U::Month, *date);
    // A fresh object takes just year and month; with day and time unset, the calendar settles on
    // the first day at 00:00.
    DateComponents first;
    first.year = parts.year;
    first.month = parts.month;
    return cal.dateFromComponents(first);
}

OptionalDate DateCalculation::firstOfMonthForDateStripTimeInCalendar(OptionalDate date, bool stripTime,
                                                                     Calendar* calendar) {
    if (!date)
        return std::nullopt;
    Calendar& cal = resolve(calendar);
    std::lock_guard lock(lockOf(&cal));
    const std::optional<fnd::DateInterval> month = cal.rangeOfUnit(U::Month, *date);
    if (!month)
        return std::nullopt;
    // The nested call locks the same mutex again on this thread, which a plain std::mutex would
    // not allow.
    return stripTime ? dateWithoutTimeFromDateInCalendar(month->start, &cal) : month->start;
}

OptionalDate DateCalculation::endOfMonthInCalendar(OptionalDate date, Calendar* calendar) {
    // Goes to the start of the next month and steps back one second. For 31 January, adding a
    // month ends on the last day of February, its month start is 1 February, and one second less
    // is 31 January 23:59:59. This relies on the addition stopping at the end of a shorter month:
    // a carry into March would give the end of February.
    const OptionalDate start =
        startOfMonthInCalendar(dateByAddingMonthsToDateInCalendar(1, date, calendar), calendar);
    if (!start)
        return std::nullopt;
    return start->addingTimeInterval(-1);
}

OptionalDate DateCalculation::dateWithoutTimeFromDateInCalendar(OptionalDate date, Calendar* calendar) {
    if (!date)
        return std::nullopt;
    Calendar& cal = resolve(calendar);
    std::lock_guard lock(lockOf(&cal));
    return cal.dateFromComponents(cal.components(kDatePart, *date));
}

OptionalDate DateCalculation::dateByAddingMinutesToDateInCalendar(int minutes, OptionalDate date,
                                                                  Calendar* calendar) {
    return addingUnit(U::Minute, minutes, date, calendar);
}

OptionalDate DateCalculation::dateByAddingDaysToDateInCalendar(int days, OptionalDate date,
                                                               Calendar* calendar) {
    return addingUnit(U::Day, days, date, calendar);
}

OptionalDate DateCalculation::dateByAddingMonthsToDateInCalendar(int months, OptionalDate date,
                                                                 Calendar* calendar) {
    return addingUnit(U::Month, months, date, calendar);
}

OptionalDate DateCalculation::dateByAddingYearsToDateInCalendar(int years, OptionalDate date,
                                                                Calendar* calendar) {
    return addingUnit(U::Year, years, date, calendar);
}

OptionalDate DateCalculation::dateByReplacingTimeComponentsOfWithTimeComponentsOfInCalendar(
    OptionalDate date, OptionalDate timeDate, Calendar* calendar) {
    if (!date || !timeDate) {
        TVN_LOG(TVNLOG_ERROR, u"Calendar can not work with nil date in %s", __func__);
        return std::nullopt;
    }
    Calendar& cal = resolve(calendar);
    std::lock_guard lock(lockOf(&cal));
    DateComponents result = cal.components(kDatePart, *date);
    // The seconds of timeDate are not read: 14 March 09:30:45 combined with a time of 17:05:20
    // gives 14 March 17:05:00.
    const DateComponents time = cal.components(U::Hour | U::Minute, *timeDate);
    result.hour = time.hour;
    result.minute = time.minute;
    result.second = 0;
    return cal.dateFromComponents(result);
}

OptionalDate DateCalculation::dateByReplacingDayComponentWithInDateInCalendar(int day, OptionalDate date,
                                                                              Calendar* calendar) {
    if (!date)
        return std::nullopt;
    Calendar& cal = resolve(calendar);
    std::lock_guard lock(lockOf(&cal));
    DateComponents parts = cal.components(kDateToTheMinute, *date);
    // Day 31 in an April date becomes 1 May, since the excess carries into the next month.
    parts.day = day;
    return cal.dateFromComponents(parts);
}

OptionalDate DateCalculation::dateByReplacingMonthComponentWithInDateInCalendar(int month, OptionalDate date,
                                                                                Calendar* calendar) {
    if (!date)
        return std::nullopt;
    Calendar& cal = resolve(calendar);
    std::lock_guard lock(lockOf(&cal));
    DateComponents parts = cal.components(kDateToTheMinute, *date);
    // The day of month stays, so 31 March with month 2 reads as 31 February and carries over to 3
    // March, or 2 March in a leap year. Adding months would stop at the end of February instead.
    parts.month = month;
    return cal.dateFromComponents(parts);
}

std::optional<DateComponents> DateCalculation::dateComponentsForDateInCalendar(OptionalDate date,
                                                                               Calendar* calendar) {
    if (!date)
        return std::nullopt;
    Calendar& cal = resolve(calendar);
    std::lock_guard lock(lockOf(&cal));
    return cal.components(kDateAndTime, *date);
}

OptionalDate DateCalculation::dateOnDayMonthYearHourMinutesSecondsInCalendar(int day, int month, int year,
                                                                             int hour, int minutes,
                                                                             int seconds,
                                                                             Calendar* calendar) {
    Calendar& cal = resolve(calendar);
    std::lock_guard lock(lockOf(&cal));
    // The values reach the calendar without a range check here; an empty result means it could not
    // form a date from them.
    DateComponents parts;
    parts.year = year;
    parts.month = month;
    parts.day = day;
    parts.hour = hour;
    parts.minute = minutes;
    parts.second = seconds;
    return cal.dateFromComponents(parts);
}

OptionalDate DateCalculation::dateOnOrdinalOfWeekDayWithYearMonthHourMinutesAndSecondsInCalendar(
    int ordinal, int weekDay, int year, int month, int hour, int minutes, int seconds, Calendar* calendar) {
    if (!isValidWeekDay(weekDay)) {
        TVN_LOG(TVNLOG_ERROR, u"Week day is not one from possible CalendarWeekDay values in %s. Its %ldd",
                __func__, long(weekDay));
        return std::nullopt;
    }
    Calendar& cal = resolve(calendar);
    std::lock_guard lock(lockOf(&cal));
    DateComponents parts;
    // The day stays unset so that weekday and ordinal decide it: ordinal 2 with weekday 3 asks for
    // the second Tuesday, and ordinal 5 arrives as -1, the last one.
    parts.weekdayOrdinal = normalisedOrdinal(ordinal);
    parts.weekday = weekDay;
    if (year == 0) {
        // The current year is read in the same calendar, so around New Year it is the year in that
        // calendar's time zone.
        const std::optional<DateComponents> now = dateComponentsForDateInCalendar(Date::now(), &cal);
        parts.year = now ? now->year : std::nullopt;
    } else {
        parts.year = year;
    }
    parts.month = month;
    parts.hour = hour;
    parts.minute = minutes;
    parts.second = seconds;
    return cal.dateFromComponents(parts);
}

OptionalDate DateCalculation::dateOnOrdinalOfWeekDayInTheMonthOfInCalendar(int ordinal, int weekDay,
                                                                           OptionalDate date,
                                                                           Calendar* calendar) {
    // Kept in a variable so that both arguments are checked before the call returns: a bad weekday
    // together with a missing date logs two errors.
    const bool validWeekDay = isValidWeekDay(weekDay);
    if (!validWeekDay)
        TVN_LOG(TVNLOG_ERROR, u"Week day is not one from possible CalendarWeekDay values in %s. Its %ld",
                __func__, long(weekDay));
    if (!date) {
        TVN_LOG(TVNLOG_ERROR, u"nil is not a valid date to proceed with in %s", __func__);
        return std::nullopt;
    }
    if (!validWeekDay)
        return std::nullopt;
    Calendar& cal = resolve(calendar);
    std::lock_guard lock(lockOf(&cal));
    const std::optional<DateComponents> month = dateComponentsForDateInCalendar(date, &cal);
    DateComponents parts;
    parts.weekday = weekDay;
    parts.weekdayOrdinal = normalisedOrdinal(ordinal);
    // The optional holds a value here, as it is empty only for a missing date, which was ruled out
    // above. Hour and minute are not copied, which puts the result at 00:00.
    parts.month = month->month;
    parts.year = month->year;
    return cal.dateFromComponents(parts);
}

void DateCalculation::weekDayForDateCalendarWeekDayCalendarWeekDayOrdinalInCalendar(OptionalDate date,
                                                                                    int* weekDay,
                                                                                    int* weekDayOrdinal,
                                                                                    Calendar* calendar) {
    // Without a date these fields stay unset, and value_or(0) below turns them into the 0 that
    // callers see.
    DateComponents parts;
    if (date) {
        Calendar& cal = resolve(calendar);
        std::lock_guard lock(lockOf(&cal));
        parts = cal.components(U::Weekday | U::WeekdayOrdinal, *date);
    }
    if (weekDay)
        *weekDay = parts.weekday.value_or(0);
    if (weekDayOrdinal)
        *weekDayOrdinal = parts.weekdayOrdinal.value_or(0);
}

OptionalDate DateCalculation::dateOnNthNonWeekEndDayForDateValueNInCalendar(OptionalDate date, int n,
                                                                            Calendar* calendar) {
    if (!date)
        return std::nullopt;
    Calendar& cal = resolve(calendar);
    std::lock_guard lock(lockOf(&cal));
    if (n < 5) {
        // Taking the time off first means that the day steps below keep 00:00.
        OptionalDate day = firstOfMonthForDateStripTimeInCalendar(date, true, &cal);
        if (!day)
            return std::nullopt;
        const int weekDay = weekDayOf(*day, &cal);
        // A month that starts on a Saturday has its first working day on the 3rd, one that starts
        // on a Sunday on the 2nd.
        if (weekDay == CalendarWeekDaySaturday)
            day = dateByAddingDaysToDateInCalendar(2, day, &cal);
        else if (weekDay == CalendarWeekDaySunday)
            day = dateByAddingDaysToDateInCalendar(1, day, &cal);
        // The first working day is already in place, so n - 1 steps remain and n of 1 or less
        // takes none. With the 1st on a Thursday and n = 3, the steps lead to Friday the 2nd, then
        // over the weekend to Monday the 5th.
        for (int i = 1; i < n && day; ++i) {
            // Moves at least one day before testing; an addition without result empties `day` and
            // ends both loops.
            do {
                day = dateByAddingDaysToDateInCalendar(1, day, &cal);
            } while (day && isWeekEnd(weekDayOf(*day, &cal)));
        }
        return day;
    }
    OptionalDate last = endOfMonthInCalendar(date, &cal);
    if (!last)
        return std::nullopt;
    const int weekDay = weekDayOf(*last, &cal);
    // When the month ends on Sunday the 31st, two days back is Friday the 29th. The 23:59:59 that
    // endOfMonthInCalendar leaves is removed in the return below.
    if (weekDay == CalendarWeekDaySaturday)
        last = dateByAddingDaysToDateInCalendar(-1, last, &cal);
    else if (weekDay == CalendarWeekDaySunday)
        last = dateByAddingDaysToDateInCalendar(-2, last, &cal);
    return dateWithoutTimeFromDateInCalendar(last, &cal);
}

OptionalDate DateCalculation::dateOnNthWeekEndDayForDateValueNInCalendar(OptionalDate date, int n,
                                                                         Calendar* calendar) {
    if (!date)
        return std::nullopt;
    Calendar& cal = resolve(calendar);
    std::lock_guard lock(lockOf(&cal));
    if (n < 5) {
        OptionalDate day = startOfMonthInCalendar(date, &cal);
        if (!day)
            return std::nullopt;
        const int weekDay = weekDayOf(*day, &cal);
        // From a working day the first weekend day is the coming Saturday: Wednesday is 4, so 7 -
        // 4 moves three days on. A month that opens on a Sunday counts that Sunday as its first.
        if (!isWeekEnd(weekDay))
            day = dateByAddingDaysToDateInCalendar(CalendarWeekDaySaturday - weekDay, day, &cal);
        for (int i = 1; i < n && day; ++i) {
            // Weekend days alternate: Saturday to Sunday is one day, Sunday to the next Saturday
            // six. With the 1st on a Sunday and n = 3, the days visited are the 1st, 7th and 8th.
            const int step = weekDayOf(*day, &cal) == CalendarWeekDaySaturday ? 1 : 6;
            day = dateByAddingDaysToDateInCalendar(step, day, &cal);
        }
        return day;
    }
    OptionalDate last = endOfMonthInCalendar(date, &cal);
    if (!last)
        return std::nullopt;
    const int weekDay = weekDayOf(*last, &cal);
    // Sunday is 1, so the difference is negative from Monday to Friday: a month ending on
    // Wednesday the 31st gives 1 - 4 = -3, Sunday the 28th.
    if (!isWeekEnd(weekDay))
        last = dateByAddingDaysToDateInCalendar(CalendarWeekDaySunday - weekDay, last, &cal);
    return dateWithoutTimeFromDateInCalendar(last, &cal);
}

OptionalDate DateCalculation::dateOnFirstGivenWeekDayAfterWeekDayIdInCalendar(OptionalDate date,
                                                                              int weekDayId,
                                                                              Calendar* calendar) {
    if (!date)
        return std::nullopt;
    // A null `calendar` is passed on as it is, and each helper resolves it to the class-wide one.
    // The helpers lock separately, with no lock held between them.
    const int weekDay = weekDayOf(*date, calendar);
    // From Friday (6) to Monday (2), 2 + 7 - 6 moves three days forward. The id is not reduced
    // here, so it is expected within 1 to 7.
    if (weekDayId < weekDay)
        return dateByAddingDaysToDateInCalendar(weekDayId + 7 - weekDay, date, calendar);
    if (weekDayId > weekDay)
        return dateByAddingDaysToDateInCalendar(weekDayId - weekDay, date, calendar);
    return date;
}

OptionalDate DateCalculation::dateOnFirstGivenWeekDayBeforeWeekDayIdInCalendar(OptionalDate date,
                                                                               int weekDayId,
                                                                               Calendar* calendar) {
    if (!date)
        return std::nullopt;
    const int wanted = modWeekDay(weekDayId);
    const int weekDay = weekDayOf(*date, calendar);
    // Wednesday (4) back to Monday (2) is -2. From Monday back to Friday (6), the second case
    // gives 6 - 2 - 7 = -3.
    if (wanted < weekDay)
        return dateByAddingDaysToDateInCalendar(wanted - weekDay, date, calendar);
    if (wanted > weekDay)
        return dateByAddingDaysToDateInCalendar(wanted - weekDay - 7, date, calendar);
    return date;
}

// Works from the distance between the first such weekday and the start of the next month, not by
// stepping through the weeks.
int DateCalculation::numberOfOccurrencesOfDayInMonthOfInCalendar(int weekDay, OptionalDate date,
                                                                 Calendar* calendar) {
    if (!date || !isValidWeekDay(weekDay))
        return 0;
    Calendar& cal = resolve(calendar);
    std::lock_guard lock(lockOf(&cal));
    const DateComponents month = cal.components(U::Year | U::Month, *date);
    DateComponents first;
    first.year = month.year;
    first.month = month.month;
    first.weekday = weekDay;
    first.weekdayOrdinal = 1;
    DateComponents next;
    next.year = month.year;
    // December makes this month 13, which the calendar carries into January of the following year.
    next.month = month.month.value_or(0) + 1;
    next.day = 1;
    const OptionalDate firstDay = cal.dateFromComponents(first);
    const OptionalDate nextMonth = cal.dateFromComponents(next);
    if (!firstDay || !nextMonth)
        return 0;
    const int days = cal.components(U::Day, *firstDay, *nextMonth).day.value_or(0);
    // Rounding up counts a started week as one more occurrence. In a 30-day month, a first
    // occurrence on the 1st leaves 30 days and (30 + 6) / 7 = 5; one on the 7th leaves 24 days and
    // gives 4.
    return (days + 6) / 7;
}

int DateCalculation::weekNumberForTheWeekOfDateForLocaleInCalendar(OptionalDate date,
                                                                   const std::optional<fnd::Locale>& locale,
                                                                   Calendar* calendar) {
    Calendar& cal = resolve(calendar);
    std::lock_guard lock(lockOf(&cal));
    // Comes before the date check, so even a call without a date changes the calendar's locale.
    // The lock spans this line and the query, so a concurrent call cannot set another locale in
    // between.
    cal.setLocale(locale.value_or(fnd::Locale::current()));
    if (!date)
        return 0;
    return cal.component(U::WeekOfYear, *date);
}

QList<int> DateCalculation::weekEndDaysWhenWorkWeekStartsOn(int weekDay) {
    const int start = modWeekDay(weekDay);
    // A start of Monday (2) gives 7 and 8, and the reduction wraps 8 round to Sunday (1).
    return {modWeekDay(start + 5), modWeekDay(start + 6)};
}

bool DateCalculation::isValidWorkWeekStartsOnDay(int weekDay) {
    return weekDay == CalendarWeekDaySunday || weekDay == CalendarWeekDayMonday ||
           weekDay == CalendarWeekDaySaturday;
}

OptionalDate DateCalculation::weekStartDateForSelectedDateAndWorkWeekStartsOnDayInCalendar(
    OptionalDate date, int workWeekStartsOnDay, Calendar* calendar) {
    if (!date || !calendar)
        return std::nullopt;
    const int weekDay = weekDayOf(*date, calendar);
    int wanted = workWeekStartsOnDay;
    // Starting two days later makes the five days end with the weekend. With a Monday start (2)
    // and a Sunday date, `wanted` is 4, and the search backwards finds the Wednesday four days
    // earlier. With a Saturday start, 7 + 2 = 9 is reduced to 2, Monday.
    if (weekEndDaysWhenWorkWeekStartsOn(workWeekStartsOnDay).contains(weekDay))
        wanted = modWeekDay(workWeekStartsOnDay + 2);
    // The result keeps the clock time of `date`; it is not reduced to midnight.
    return dateOnFirstGivenWeekDayBeforeWeekDayIdInCalendar(date, wanted, calendar);
}

QString DateCalculation::stringForCalendarWeekday(int weekDay) {
    // Holds the lookup keys with Sunday first, to match the index weekDay - 1; the range check
    // must therefore precede the access. Localization runs on each call.
    static const std::array<QString, 7> kNames = {u"Sunday"_s,   u"Monday"_s, u"Tuesday"_s, u"Wednesday"_s,
                                                  u"Thursday"_s, u"Friday"_s, u"Saturday"_s};
    if (!isValidWeekDay(weekDay))
        return u"Unknown"_s;
    return fnd::localized(kNames[static_cast<size_t>(weekDay - 1)]);
}
