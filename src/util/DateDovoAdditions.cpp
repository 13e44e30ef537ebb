/*
 * Answers day, week and month questions by asking the shared calendar on each call, keeping no
 * state of its own. Two private helpers carry the clock-time and month functions: one rewrites a
 * date's time fields, the other takes the start of the calendar's month interval. An empty
 * optional passes through a chain of calls, so a caller need test only the final result. The
 * half-hour functions shift the instant itself instead.
 */
#include "util/DateDovoAdditions.h"

#include "logging/TvnLog.h"
#include "util/CalendarSharedCalendar.h"

#include <cstdint>

using fnd::Calendar;
using fnd::Date;
using fnd::DateComponents;
using U = fnd::CalendarUnit;

namespace DateDovoAdditions {

namespace {

const fnd::CalendarUnits kDatePart = U::Year | U::Month | U::Day;
const fnd::CalendarUnits kDateAndTime = kDatePart | U::Hour | U::Minute | U::Second;

// Goes through calendar fields instead of adding seconds to midnight, so 23:59:59 is the wall time
// asked for even on a day of 23 or 25 hours.
std::optional<Date> atClockTime(Date date, int hour, int minute, int second) {
    const Calendar& calendar = CalendarSharedCalendar::sharedCalendar();
    DateComponents parts = calendar.components(kDateAndTime, date);
    parts.hour = hour;
    parts.minute = minute;
    parts.second = second;
    return calendar.dateFromComponents(parts);
}

// Takes an optional so that the result of a month shift can be passed straight in; a failed shift
// stays empty.
std::optional<Date> firstInstantOfMonth(std::optional<Date> date) {
    if (!date)
        return std::nullopt;
    const std::optional<fnd::DateInterval> month =
        CalendarSharedCalendar::sharedCalendar().rangeOfUnit(U::Month, *date);
    if (!month)
        return std::nullopt;
    return month->start;
}

} // namespace

std::optional<Date> dateByMovingBeginningOfDayInLocalCalendar(Date date) {
    return atClockTime(date, 0, 0, 0);
}

std::optional<Date> dateByMovingToEndOfDayInLocalCalendar(Date date) {
    return atClockTime(date, 23, 59, 59);
}

std::optional<Date> dateOnFirstDayOfMonthInLocalCalendar(Date date) {
    return firstInstantOfMonth(date);
}

std::optional<Date> dateOnFirstDayOfPreviousMonthInLocalCalendar(Date date) {
    // Only the month of the shifted date matters: 31 March less one month may land on any day of
    // February and still gives the start of February.
    return firstInstantOfMonth(CalendarSharedCalendar::sharedCalendar().dateByAddingUnit(U::Month, -1, date));
}

std::optional<Date> dateOnFirstDayOfFollowingMonthInLocalCalendar(Date date) {
    return firstInstantOfMonth(CalendarSharedCalendar::sharedCalendar().dateByAddingUnit(U::Month, 1, date));
}

std::optional<Date> dateOnFirstDayOfWeekInLocalCalendar(Date date) {
    const std::optional<fnd::DateInterval> week =
        CalendarSharedCalendar::sharedCalendar().rangeOfUnit(U::WeekOfYear, date);
    if (!week) {
        TVN_LOG(TVNLOG_ERROR, u"Failed to calculate the first day of the week for %@", date);
        return std::nullopt;
    }
    return week->start;
}

std::optional<Date> dateOnLastDayOfWeekInLocalCalendar(Date date) {
    const std::optional<Date> first = dateOnFirstDayOfWeekInLocalCalendar(date);
    if (!first)
        return std::nullopt;
    // Gives the beginning of the last day, not the end of the week: from Sunday 3 March it is
    // Saturday 9 March at the same clock time.
    return dateByAddingDaysInLocalCalendar(*first, 6);
}

std::optional<Date> dateByAddingDaysInLocalCalendar(Date date, int days) {
    return CalendarSharedCalendar::sharedCalendar().dateByAddingUnit(U::Day, days, date);
}

DateComponents componentsForMonthDayAndYearInLocalCalendar(Date date) {
    return CalendarSharedCalendar::sharedCalendar().components(kDatePart, date);
}

int ordinalWithinWeekInLocalCalendar(Date date) {
    // 0 lies outside the normal 1 to 7 and means the calendar gave no answer.
    return CalendarSharedCalendar::sharedCalendar().ordinalityOfUnit(U::Day, U::WeekOfYear, date).value_or(0);
}

int numberOfDaysInMonthInLocalCalendar(Date date) {
    const std::optional<fnd::UnitRange> days =
        CalendarSharedCalendar::sharedCalendar().rangeOfUnitInUnit(U::Day, U::Month, date);
    return days ? days->length : 0;
}

bool isDateBetweenInclusiveEnd(Date date, Date start, Date end) {
    return start <= date && date <= end;
}

bool isDateBetweenLeftExclusiveEnd(Date date, Date start, Date end) {
    return start < date && date <= end;
}

// Suits ranges laid end to end: with 10:00-11:00 and 11:00-12:00, the instant 11:00 falls in the
// second only.
bool isDateBetweenRightExclusiveEnd(Date date, Date start, Date end) {
    return start <= date && date < end;
}

bool isDateBetweenExclusiveEnd(Date date, Date start, Date end) {
    return start < date && date < end;
}

std::optional<Date> dateWithTimeComponentsOfDate(Date date, Date timeDate) {
    const Calendar& calendar = CalendarSharedCalendar::sharedCalendar();
    const DateComponents time = calendar.components(U::Hour | U::Minute, timeDate);
    return atClockTime(date, time.hour.value_or(0), time.minute.value_or(0), 0);
}

int minutesSinceMidnight(Date date) {
    const DateComponents time =
        CalendarSharedCalendar::sharedCalendar().components(U::Hour | U::Minute, date);
    // 13:45 gives 13 * 60 + 45 = 825. This is the wall clock reading, which differs from the
    // minutes elapsed after a clock change that day.
    return time.hour.value_or(0) * 60 + time.minute.value_or(0);
}

bool representsSameDayAsDate(Date date, Date other) {
    return representsSameDayAsDateInCalendarWithTimeZoneSet(date, other, nullptr);
}

bool representsSameDayAsDateInCalendarWithTimeZoneSet(Date date, Date other, const Calendar* calendar) {
    // Both dates must be read in one calendar, since its time zone decides the day: 23:30 and
    // 00:30 GMT are different days in GMT but the same day at GMT+1.
    const Calendar& cal = calendar ? *calendar : CalendarSharedCalendar::sharedCalendar();
    return cal.components(kDatePart, date) == cal.components(kDatePart, other);
}

Date nearestHalfHour(Date date) {
    // Seconds and fractions are taken off the instant rather than the date rebuilt from its
    // components, so that a wall time that occurs twice stays in the occurrence it was in.
    const DateComponents parts =
        CalendarSharedCalendar::sharedCalendar().components(U::Minute | U::Second | U::Nanosecond, date);
    // In milliseconds: 10:44:20.5 gives 20 * 1000 + 500 = 20500, which leaves 10:44:00.
    const std::int64_t fraction =
        std::int64_t(parts.second.value_or(0)) * 1000 + parts.nanosecond.value_or(0) / 1'000'000;
    const Date toTheMinute = Date::fromMSecsSinceEpoch(date.msecsSinceEpoch() - fraction);
    // Minutes past the last half hour: 10:44 has offset 14 and goes back to 10:30, 10:45 has
    // offset 15 and goes on to 11:00.
    const int offset = parts.minute.value_or(0) % 30;
    if (offset < 15)
        return toTheMinute.addingTimeInterval(-offset * 60.0);
    return toTheMinute.addingTimeInterval((30 - offset) * 60.0);
}

Date startOfNextHalfHour(Date date) {
    const Date nearest = nearestHalfHour(date);
    // 10:10 rounds down to 10:00 and moves on to 10:30; 10:20 has already rounded up to 10:30 and
    // stays. A date exactly on a half hour is returned unchanged.
    return date > nearest ? nearest.addingTimeInterval(1800) : nearest;
}

} // namespace DateDovoAdditions
