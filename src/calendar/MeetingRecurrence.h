// The recurrence rule of a series (entity "MeetingRecurrence"), in the ActiveSync encoding: type
// 0 daily, 1 weekly, 2 monthly on a day, 3 monthly on the nth weekday, 5 yearly on a date, 6 yearly
// on the nth weekday; weekday bits Sunday 1 ... Saturday 64; week of month 1 to 5 (5 the last);
// first day of week 0 Sunday to 6 Saturday.
#pragma once

#include "platform/foundation/DateFormatter.h"
#include "store/_MeetingRecurrence.h"

#include <QtCore/QVariantMap>

class CalendarItem;
class CalendarRecurrenceParser;

class MeetingRecurrence : public _MeetingRecurrence {
public:
    using _MeetingRecurrence::_MeetingRecurrence;
    using RecurrencePtr = std::shared_ptr<MeetingRecurrence>;

    // A default rule (daily, every day) linked to the item.
    static RecurrencePtr createWithCalendarItem(const std::shared_ptr<CalendarItem>& item,
                                                const store::ManagedObjectContextPtr& context);
    // A default rule, then the dictionary's values under the attribute names.
    static RecurrencePtr createWithAttributes(const QVariantMap& attributes,
                                              const store::ManagedObjectContextPtr& context);
    // A new rule from a synced Recurrence element.
    static RecurrencePtr createFromParser(const CalendarRecurrenceParser& parser,
                                          const store::ManagedObjectContextPtr& context);
    RecurrencePtr copyInContext(const store::ManagedObjectContextPtr& context) const;

    // Whether the event editor can edit this rule: daily, monthly on a day and yearly on a date;
    // weekly when the interval is 1 or 2 and exactly one weekday bit is set. Asking changes nothing.
    bool isEditRecurrenceSupportedByTekuMail() const;

    // "Every day"; "Every week" (interval 1), "Every two weeks" (2), else "Never"; "Every month";
    // "Every year"; "Never" for other types.
    QString recurrenceFrequencyString() const;
    // The formatter's text of `until`, or "Never" without one.
    QString endRecurrenceWithDateFormatter(const fnd::DateFormatter& formatter) const;
};

namespace MeetingRecurrenceFormatter {
// Readable text of a rule: "Every day", "Every weekday", "Every 3 days", "Every week on Monday",
// "Every 2 weeks on Monday, Friday", "Every month on day 15", "Every month on the last Friday",
// "Every year on 3/14", "Every year on the second Sunday of 5"; "Never" for an unknown type.
QString stringForMeetingRecurrence(const MeetingRecurrence& recurrence);
} // namespace MeetingRecurrenceFormatter

using MeetingRecurrencePtr = std::shared_ptr<MeetingRecurrence>;
