// Date comparisons, the today/tomorrow/yesterday classification, moving wall-clock values between
// time zones and the calendar day of ActiveSync birthdays.
#pragma once

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/TimeZone.h"

#include <optional>

namespace DateCategory {

// The day type of a date (dateType).
inline constexpr int kDateTypeToday = 0;
inline constexpr int kDateTypeTomorrow = 1;
inline constexpr int kDateTypeYesterday = 2;
inline constexpr int kDateTypeOther = 3;

// start <= date <= end.
bool isBetweenDateEndDate(fnd::Date date, fnd::Date start, fnd::Date end);
// Strictly later / earlier than the other date, or than now.
bool isLaterThanDate(fnd::Date date, fnd::Date other);
bool isEarlierThanDate(fnd::Date date, fnd::Date other);
bool isFutureDate(fnd::Date date);
// 00:00 of the date's day in the user's local calendar.
std::optional<fnd::Date> dateWithoutTimeComponents(fnd::Date date);
// Whether the date's year is this year, in the user's local calendar.
bool isInCurrentYear(fnd::Date date);
// kDateTypeToday, kDateTypeTomorrow, kDateTypeYesterday or kDateTypeOther, by the local calendar day.
int dateType(fnd::Date date);

// The date whose `units` in `toZone` equal the date's `units` in `fromZone` (with the date-part
// units, local midnight of a day becomes midnight of that day in the other zone). The date itself
// when either zone is missing or both are the same.
std::optional<fnd::Date> transposeDateFromTimeZoneToTimeZoneByRetainingCalendarUnits(
    fnd::Date date, const std::optional<fnd::TimeZone>& fromZone, const std::optional<fnd::TimeZone>& toZone,
    fnd::CalendarUnits units);
// From the local time zone to GMT.
std::optional<fnd::Date> transposeLocalDateToUTCByRetainingCalendarUnits(fnd::Date date,
                                                                         fnd::CalendarUnits units);
// From `zone` to the local time zone.
std::optional<fnd::Date> transposeDateInTimeZoneToLocalTimeZoneByRetainingCalendarUnits(
    fnd::Date date, const std::optional<fnd::TimeZone>& zone, fnd::CalendarUnits units);

// The calendar day of an ActiveSync birthday or anniversary as 00:00 UTC of that day: a value
// before 12:00 UTC is on its own UTC day, one at 12:00 or later belongs to the next day (the 14th
// at 23:00 UTC and the 15th at 05:00 UTC both give the 15th).
std::optional<fnd::Date> dateFromActiveSyncBirthdayDate(fnd::Date date);

} // namespace DateCategory
