/*
 * Compares dates, classifies them by day and rebuilds wall-clock values in another time zone.
 * Questions about the user's own day or year go through the shared calendar or DateDovoAdditions,
 * while zone moves and birthdays use calendars made for the call. The two local-zone
 * transpositions only fill in a zone and forward to the general one, which reads components in the
 * source zone and builds a date from them in the target zone.
 */
#include "util/DateCategory.h"

#include "platform/foundation/Locale.h"
#include "util/CalendarSharedCalendar.h"
#include "util/DateDovoAdditions.h"

using namespace Qt::StringLiterals;
using fnd::Calendar;
using fnd::Date;
using fnd::DateComponents;
using fnd::TimeZone;
using U = fnd::CalendarUnit;

namespace DateCategory {

namespace {

const fnd::CalendarUnits kDatePart = U::Year | U::Month | U::Day;

// A missing `other` counts as a different day, so a failed day addition in dateType falls through
// to the next test.
bool sameDay(Date date, std::optional<Date> other) {
    return other && DateDovoAdditions::representsSameDayAsDate(date, *other);
}

} // namespace

bool isBetweenDateEndDate(Date date, Date start, Date end) {
    return start <= date && date <= end;
}

bool isLaterThanDate(Date date, Date other) {
    return date > other;
}

bool isEarlierThanDate(Date date, Date other) {
    return date < other;
}

bool isFutureDate(Date date) {
    return date > Date::now();
}

std::optional<Date> dateWithoutTimeComponents(Date date) {
    const Calendar& calendar = CalendarSharedCalendar::sharedCalendar();
    return calendar.dateFromComponents(calendar.components(kDatePart, date));
}

bool isInCurrentYear(Date date) {
    const Calendar& calendar = CalendarSharedCalendar::sharedCalendar();
    return calendar.component(U::Year, date) == calendar.component(U::Year, Date::now());
}

int dateType(Date date) {
    // The clock is read once, so that all three comparisons use the same moment even if midnight
    // passes during the call.
    const Date now = Date::now();
    if (sameDay(date, now))
        return kDateTypeToday;
    if (sameDay(date, DateDovoAdditions::dateByAddingDaysInLocalCalendar(now, 1)))
        return kDateTypeTomorrow;
    if (sameDay(date, DateDovoAdditions::dateByAddingDaysInLocalCalendar(now, -1)))
        return kDateTypeYesterday;
    return kDateTypeOther;
}

// Units not requested stay unset and are lost in the move: 14 March 18:30 with the date-part units
// becomes 14 March 00:00 in the target zone. The early return skips this, so for equal or missing
// zones the date keeps its clock time whatever `units` says.
std::optional<Date> transposeDateFromTimeZoneToTimeZoneByRetainingCalendarUnits(
    Date date, const std::optional<TimeZone>& fromZone, const std::optional<TimeZone>& toZone,
    fnd::CalendarUnits units) {
    // Zones of one name are one zone, whether read from the system or made by offset.
    if (!fromZone || !toZone || *fromZone == *toZone || fromZone->name() == toZone->name())
        return date;
    // One locale serves both calendars, so that they differ in time zone alone.
    const fnd::Locale locale = fnd::Locale::current();
    const DateComponents parts = Calendar(locale, *fromZone).components(units, date);
    return Calendar(locale, *toZone).dateFromComponents(parts);
}

std::optional<Date> transposeLocalDateToUTCByRetainingCalendarUnits(Date date, fnd::CalendarUnits units) {
    return transposeDateFromTimeZoneToTimeZoneByRetainingCalendarUnits(
        date, TimeZone::localTimeZone(), TimeZone::withSecondsFromGMT(0), units);
}

std::optional<Date>
transposeDateInTimeZoneToLocalTimeZoneByRetainingCalendarUnits(Date date, const std::optional<TimeZone>& zone,
                                                               fnd::CalendarUnits units) {
    return transposeDateFromTimeZoneToTimeZoneByRetainingCalendarUnits(date, zone, TimeZone::localTimeZone(),
                                                                       units);
}

std::optional<Date> dateFromActiveSyncBirthdayDate(Date date) {
    const Calendar utc(fnd::Locale::current(), TimeZone::withName(u"UTC"_s).value_or(TimeZone::gmt()));
    // A value from 12:00 UTC on was stored for the next day by a client east of GMT. That day is
    // the next UTC day: a day added in the local calendar could be 25 hours long and skip past it.
    const std::optional<Date> day =
        utc.component(U::Hour, date) < 12 ? std::optional(date) : utc.dateByAddingUnit(U::Day, 1, date);
    if (!day)
        return std::nullopt;
    // Splitting and rebuilding both happen in UTC, so the local zone has no influence: 31 December
    // 12:00 UTC moves to 1 January 12:00 and ends as 1 January 00:00, while 11:59 stays on 31
    // December.
    return utc.dateFromComponents(utc.components(kDatePart, *day));
}

} // namespace DateCategory
