// Date arithmetic of the whole application: months, weekday ordinals, weekends and work weeks, as
// the recurrence expansion, the calendar screens, the serializers and the sync windows need them.
//
// - Every operation works in the calendar passed last or, when that is null, in the class-wide
//   Gregorian calendar in "UTC" (`currentUTCCalendar`).
// - A calendar is locked (a recursive lock per calendar object) while an operation asks it for
//   components, ranges or dates, so the class-wide calendar and any calendar that callers share may
//   be used from every thread through these operations.
// - A missing date gives no result; so do components the calendar cannot turn into a date.
// - Weekdays are `CalendarWeekDay` numbers (1 Sunday to 7 Saturday). Weekday ordinals 1 to 4 are
//   the first to fourth such weekday of the month, 0 the last such weekday of the month before;
//   every other ordinal (5 and above, negative) is turned into -1, the last such weekday.
#pragma once

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Locale.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <optional>

// Weekday numbers as the Gregorian calendar gives them, whatever the first day of the week.
enum CalendarWeekDay : int {
    CalendarWeekDaySunday = 1,
    CalendarWeekDayMonday = 2,
    CalendarWeekDayTuesday = 3,
    CalendarWeekDayWednesday = 4,
    CalendarWeekDayThursday = 5,
    CalendarWeekDayFriday = 6,
    CalendarWeekDaySaturday = 7,
};

class DateCalculation {
public:
    DateCalculation() = delete;

    using OptionalDate = std::optional<fnd::Date>;

    // The class-wide Gregorian calendar in "UTC", made on first use and kept for the process. It is
    // shared by all threads: hand it to these operations (which lock it) rather than querying it
    // directly; a copy may be used freely.
    static fnd::Calendar& currentUTCCalendar();

    // 00:00 on the first day of the date's month, from its year and month alone.
    static OptionalDate startOfMonthInCalendar(OptionalDate date, fnd::Calendar* calendar = nullptr);
    // The first instant of the date's month as the calendar's month range gives it; with
    // `stripTime`, reduced to its date part.
    static OptionalDate firstOfMonthForDateStripTimeInCalendar(OptionalDate date, bool stripTime,
                                                               fnd::Calendar* calendar = nullptr);
    // 23:59:59 on the last day of the date's month.
    static OptionalDate endOfMonthInCalendar(OptionalDate date, fnd::Calendar* calendar = nullptr);
    // 00:00 of the date's day.
    static OptionalDate dateWithoutTimeFromDateInCalendar(OptionalDate date,
                                                          fnd::Calendar* calendar = nullptr);

    // Wall-clock arithmetic: a day keeps its clock time across a daylight-saving change; a month or
    // year that lands on a missing day ends on the last day of the target month.
    static OptionalDate dateByAddingMinutesToDateInCalendar(int minutes, OptionalDate date,
                                                            fnd::Calendar* calendar = nullptr);
    static OptionalDate dateByAddingDaysToDateInCalendar(int days, OptionalDate date,
                                                         fnd::Calendar* calendar = nullptr);
    static OptionalDate dateByAddingMonthsToDateInCalendar(int months, OptionalDate date,
                                                           fnd::Calendar* calendar = nullptr);
    static OptionalDate dateByAddingYearsToDateInCalendar(int years, OptionalDate date,
                                                          fnd::Calendar* calendar = nullptr);

    // The first date's day at the hour and minute of the second date, seconds 0. Either date
    // missing logs an error and gives no result.
    static OptionalDate
    dateByReplacingTimeComponentsOfWithTimeComponentsOfInCalendar(OptionalDate date, OptionalDate timeDate,
                                                                  fnd::Calendar* calendar = nullptr);
    // The date with its day of month (or month) replaced, to the minute (seconds dropped). Values
    // outside the month (or year) carry over, as the calendar reads components.
    static OptionalDate dateByReplacingDayComponentWithInDateInCalendar(int day, OptionalDate date,
                                                                        fnd::Calendar* calendar = nullptr);
    static OptionalDate dateByReplacingMonthComponentWithInDateInCalendar(int month, OptionalDate date,
                                                                          fnd::Calendar* calendar = nullptr);

    // Year, month, day, hour, minute and second of the date.
    static std::optional<fnd::DateComponents>
    dateComponentsForDateInCalendar(OptionalDate date, fnd::Calendar* calendar = nullptr);
    static OptionalDate dateOnDayMonthYearHourMinutesSecondsInCalendar(int day, int month, int year, int hour,
                                                                       int minutes, int seconds,
                                                                       fnd::Calendar* calendar = nullptr);

    // The ordinal-th weekday of the month at that time; year 0 means the current year. A weekday
    // outside 1 to 7 logs an error and gives no result.
    static OptionalDate dateOnOrdinalOfWeekDayWithYearMonthHourMinutesAndSecondsInCalendar(
        int ordinal, int weekDay, int year, int month, int hour, int minutes, int seconds,
        fnd::Calendar* calendar = nullptr);
    // The ordinal-th weekday in the month of the date, at 00:00.
    static OptionalDate dateOnOrdinalOfWeekDayInTheMonthOfInCalendar(int ordinal, int weekDay,
                                                                     OptionalDate date,
                                                                     fnd::Calendar* calendar = nullptr);
    // Writes the date's weekday and weekday ordinal (1 to 5) into the out-parameters that are not
    // null; 0 into both for a missing date.
    static void weekDayForDateCalendarWeekDayCalendarWeekDayOrdinalInCalendar(
        OptionalDate date, int* weekDay, int* weekDayOrdinal, fnd::Calendar* calendar = nullptr);

    // The n-th Monday-to-Friday day (or Saturday-or-Sunday day) of the date's month at 00:00;
    // n of 5 or more gives the last one, n of 1 or less the first.
    static OptionalDate dateOnNthNonWeekEndDayForDateValueNInCalendar(OptionalDate date, int n,
                                                                      fnd::Calendar* calendar = nullptr);
    static OptionalDate dateOnNthWeekEndDayForDateValueNInCalendar(OptionalDate date, int n,
                                                                   fnd::Calendar* calendar = nullptr);

    // The date itself when it falls on the weekday, else the next (previous) such weekday at the
    // same clock time. `Before` first reduces the weekday modulo 7, 0 counting as 7.
    static OptionalDate dateOnFirstGivenWeekDayAfterWeekDayIdInCalendar(OptionalDate date, int weekDayId,
                                                                        fnd::Calendar* calendar = nullptr);
    static OptionalDate dateOnFirstGivenWeekDayBeforeWeekDayIdInCalendar(OptionalDate date, int weekDayId,
                                                                         fnd::Calendar* calendar = nullptr);

    // How often the weekday occurs in the date's month (4 or 5); 0 for a missing date or a weekday
    // outside 1 to 7.
    static int numberOfOccurrencesOfDayInMonthOfInCalendar(int weekDay, OptionalDate date,
                                                           fnd::Calendar* calendar = nullptr);
    // The week of year under the locale's week rules (the current locale when none is given). The
    // calendar keeps that locale afterwards. 0 for a missing date.
    static int weekNumberForTheWeekOfDateForLocaleInCalendar(OptionalDate date,
                                                             const std::optional<fnd::Locale>& locale,
                                                             fnd::Calendar* calendar = nullptr);

    // The two weekend days of a five-day work week starting on that weekday: Monday gives
    // [Saturday, Sunday], Sunday [Friday, Saturday], Saturday [Thursday, Friday].
    static QList<int> weekEndDaysWhenWorkWeekStartsOn(int weekDay);
    // True only for Sunday, Monday and Saturday.
    static bool isValidWorkWeekStartsOnDay(int weekDay);
    // The first day of the five-day window that shows the date: the work week's first day, or for
    // a weekend date the window ending on the last weekend day (Wednesday for a Monday start).
    // Requires a calendar; nothing when the date or the calendar is missing.
    static OptionalDate weekStartDateForSelectedDateAndWorkWeekStartsOnDayInCalendar(OptionalDate date,
                                                                                     int workWeekStartsOnDay,
                                                                                     fnd::Calendar* calendar);

    // The localized "Sunday" to "Saturday"; "Unknown" for any other number.
    static QString stringForCalendarWeekday(int weekDay);
};
