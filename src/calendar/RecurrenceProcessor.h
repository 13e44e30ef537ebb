// Expands an ActiveSync recurrence rule into occurrence starts.
//
// The rule is read in the series' own time zone: every occurrence keeps the wall-clock time of the
// series' start in that zone, across daylight-saving changes. Types: 0 daily (every `interval`
// days, or on the weekday bits when any are set), 1 weekly (every `interval` weeks on the weekday
// bits, weeks starting on `firstDayOfWeek`), 2 monthly on `dayOfMonth`, 3 monthly on the nth
// weekday (`weekOfMonth` 1 to 4, 5 the last; several weekday bits pick the nth of those days),
// 5 yearly on `monthOfYear`/`dayOfMonth`, 6 yearly on the nth weekday of `monthOfYear`. A date that
// does not exist in a period (31 April, 30 February) is passed over in that period. The series ends
// at `until` (inclusive) or after `occurrences` starts, counted from the series' start.
//
// Expansion always ends: an interval of 0 counts as 1, a rule without an end stops at the end of the
// range asked for, and a rule whose day never comes stops there too (and after at most
// kMaxPeriods periods in any case). A daily or weekly rule without a count is expanded from the
// range's start, not from the series' (its cost does not grow with the series' age). Unknown types
// give nothing.
#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/TimeZone.h"

#include <optional>
#include <vector>

class CalendarItem;
class MeetingRecurrence;

struct RecurrenceRule {
    qint32 type = 0;
    qint32 interval = 1;
    qint32 dayOfWeek = 0;
    qint32 weekOfMonth = 0;
    qint32 monthOfYear = 0;
    qint32 dayOfMonth = 0;
    qint32 firstDayOfWeek = 0;
    std::optional<fnd::Date> until;
    std::optional<qint32> occurrences;

    static RecurrenceRule fromMeetingRecurrence(const MeetingRecurrence& recurrence);
};

class RecurrenceProcessor {
public:
    static constexpr qint64 kMaxPeriods = 200000;

    // The starts of the series beginning at `seriesStart` (in `zone`) that lie in [from, to],
    // earliest first.
    static std::vector<fnd::Date> occurrenceStarts(const RecurrenceRule& rule, fnd::Date seriesStart,
                                                   const fnd::TimeZone& zone, fnd::Date from, fnd::Date to);

    // The occurrence starts of the item's recurrence within [from, to], earliest first; nothing
    // without a recurrence or a start. The item's zone is its timeZoneId, else the zone of its
    // time-zone blob, else the device's.
    static std::vector<fnd::Date>
    generateMeetingOccurrenceStartDatesForMeetingFromDateToDate(const CalendarItem& item, fnd::Date from,
                                                                fnd::Date to);
    // The zone a series is expanded in (see above).
    static fnd::TimeZone zoneForItem(const CalendarItem& item);
};
