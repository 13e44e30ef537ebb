// Day, week and month arithmetic, range tests and half-hour rounding in the user's local calendar
// (the calling thread's `CalendarSharedCalendar::sharedCalendar()`).
//
// Results that the calendar builds from components or arithmetic are optional: nothing when the
// calendar cannot represent them.
#pragma once

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Date.h"

#include <optional>

namespace DateDovoAdditions {

// The same day at 00:00:00 and at 23:59:59.
std::optional<fnd::Date> dateByMovingBeginningOfDayInLocalCalendar(fnd::Date date);
std::optional<fnd::Date> dateByMovingToEndOfDayInLocalCalendar(fnd::Date date);
// The first instant of the date's month, of the month before and of the month after.
std::optional<fnd::Date> dateOnFirstDayOfMonthInLocalCalendar(fnd::Date date);
std::optional<fnd::Date> dateOnFirstDayOfPreviousMonthInLocalCalendar(fnd::Date date);
std::optional<fnd::Date> dateOnFirstDayOfFollowingMonthInLocalCalendar(fnd::Date date);
// The first instant of the week holding the date (the user's first weekday); logs an error and
// gives nothing when the calendar cannot give the week.
std::optional<fnd::Date> dateOnFirstDayOfWeekInLocalCalendar(fnd::Date date);
// The first day of the week plus 6 days.
std::optional<fnd::Date> dateOnLastDayOfWeekInLocalCalendar(fnd::Date date);
// Wall-clock arithmetic: 12:00 stays 12:00 across a daylight-saving change.
std::optional<fnd::Date> dateByAddingDaysInLocalCalendar(fnd::Date date, int days);
// Year, month and day.
fnd::DateComponents componentsForMonthDayAndYearInLocalCalendar(fnd::Date date);
// The position of the day in its week, 1 to 7, from the user's first weekday.
int ordinalWithinWeekInLocalCalendar(fnd::Date date);
int numberOfDaysInMonthInLocalCalendar(fnd::Date date);

// start <= date <= end, start < date <= end, start <= date < end, start < date < end.
bool isDateBetweenInclusiveEnd(fnd::Date date, fnd::Date start, fnd::Date end);
bool isDateBetweenLeftExclusiveEnd(fnd::Date date, fnd::Date start, fnd::Date end);
bool isDateBetweenRightExclusiveEnd(fnd::Date date, fnd::Date start, fnd::Date end);
bool isDateBetweenExclusiveEnd(fnd::Date date, fnd::Date start, fnd::Date end);

// The date's day at the hour and minute of `timeDate`, seconds 0.
std::optional<fnd::Date> dateWithTimeComponentsOfDate(fnd::Date date, fnd::Date timeDate);
// Hour times 60 plus minute.
int minutesSinceMidnight(fnd::Date date);
// Same day, month and year, in the shared calendar or in `calendar` (the shared one when null).
bool representsSameDayAsDate(fnd::Date date, fnd::Date other);
bool representsSameDayAsDateInCalendarWithTimeZoneSet(fnd::Date date, fnd::Date other,
                                                      const fnd::Calendar* calendar);

// The date cut to the minute and rounded to a half hour: minutes 0-14 and 30-44 down, 15-29 and
// 45-59 up (23:50 becomes 00:00 of the next day).
fnd::Date nearestHalfHour(fnd::Date date);
// nearestHalfHour, plus half an hour when the date is later than it.
fnd::Date startOfNextHalfHour(fnd::Date date);

} // namespace DateDovoAdditions
