/*
 * Turns an item's stored busy status, repeat rule and reminder into rows of the option lists, and
 * a chosen repeat row back into rule attributes. The functions keep no state. What ties them
 * together is the row data: the three recurrence functions have to agree on the numbers 0 to 5,
 * and reminderOptionIndex searches the list that reminderOptions builds.
 */
#include "ui/eventdetails/EventEditorOptions.h"

#include "calendar/CalendarItem.h"
#include "platform/foundation/Bundle.h"
#include "util/CalendarSharedCalendar.h"

using namespace Qt::StringLiterals;

namespace EventEditorOptions {

std::vector<RowOption> busyStatusOptions() {
    std::vector<RowOption> options;
    for (qint32 status = 0; status <= 3; ++status)
        options.push_back(RowOption::optionWithText(CalendarItem::busyStatusString(status), status));
    return options;
}

qint64 busyStatusForDisplay(std::optional<qint32> status) {
    const qint32 value = status.value_or(0);
    // 4 is mapped before the clamp, which would otherwise make it 3. Other values outside the
    // range go to the nearest end: 7 shows as 3 and -1 as 0.
    return value == 4 ? 2 : std::clamp(value, 0, 3);
}

std::vector<RowOption> recurrenceOptions() {
    std::vector<RowOption> options;
    qint64 data = 0;
    // The data is the position in this list, so moving or inserting a text shifts the numbers the
    // two functions below work with.
    for (const auto* text :
         {u"Never", u"Every day", u"Every week", u"Every two weeks", u"Every month", u"Every year"})
        options.push_back(RowOption::optionWithText(fnd::localized(QString::fromUtf16(text)), data++));
    return options;
}

qint64 recurrenceOptionIndex(const MeetingRecurrence* recurrence) {
    if (!recurrence || !recurrence->meetingReccurrenceType())
        return 0;
    const qint32 type = *recurrence->meetingReccurrenceType();
    const qint32 interval = recurrence->interval().value_or(0);
    // A missing interval counts as 0 and, like 1, goes on to the switch. Among longer intervals
    // just 2 with type 1 has a row; every third week or every second day gives 0.
    if (interval >= 2)
        return interval == 2 && type == 1 ? 3 : 0;
    switch (type) {
    case 0:
        // A type 0 rule that also carries a day mask is more than a plain "Every day", so it gets
        // the fallback row.
        return recurrence->dayOfWeek().value_or(0) == 0 ? 1 : 0;
    case 1:
        return 2;
    case 2:
        return 4;
    case 5:
        return 5;
    default:
        return 0;
    }
}

std::optional<QVariantMap> recurrenceAttributesForOption(qint64 data, fnd::Date start) {
    const fnd::DateComponents parts = CalendarSharedCalendar::sharedCalendar().components(
        fnd::CalendarUnit::Month | fnd::CalendarUnit::Day | fnd::CalendarUnit::Weekday, start);
    // One bit per weekday, counted from weekday 1: weekday 1 gives 1, weekday 4 gives 1 << 3 = 8.
    const int weekdayBit = 1 << (parts.weekday.value_or(1) - 1);
    using A = _MeetingRecurrenceAttributes;
    switch (data) {
    case 1:
        return QVariantMap{{A::meetingReccurrenceType, 0}, {A::interval, 1}};
    case 2:
        return QVariantMap{{A::meetingReccurrenceType, 1}, {A::dayOfWeek, weekdayBit}, {A::interval, 1}};
    case 3:
        return QVariantMap{{A::meetingReccurrenceType, 1}, {A::interval, 2}, {A::dayOfWeek, weekdayBit}};
    case 4:
        return QVariantMap{
            {A::meetingReccurrenceType, 2}, {A::dayOfMonth, parts.day.value_or(1)}, {A::interval, 1}};
    case 5:
        return QVariantMap{{A::meetingReccurrenceType, 5},
                           {A::dayOfMonth, parts.day.value_or(1)},
                           {A::monthOfYear, parts.month.value_or(1)},
                           {A::interval, 1}};
    default:
        return std::nullopt;
    }
}

std::vector<RowOption> reminderOptions() {
    const std::pair<const char16_t*, const char16_t*> rows[] = {
        {u"NoneReminder", u"-1"},      {u"0 minutes before", u"0"},   {u"5 minutes before", u"5"},
        {u"15 minutes before", u"15"}, {u"30 minutes before", u"30"}, {u"1 hour before", u"60"},
        {u"2 hours before", u"120"},   {u"15 hours before", u"900"},  {u"1 day before", u"1440"},
        {u"2 days before", u"2880"},
    };
    std::vector<RowOption> options;
    for (const auto& [text, minutes] : rows)
        options.push_back(
            RowOption::optionWithText(fnd::localized(QString::fromUtf16(text)), QString::fromUtf16(minutes)));
    return options;
}

qint64 reminderOptionIndex(const QString& minutes) {
    const auto options = reminderOptions();
    // Row 0 is left out of the search because it is also the answer when nothing matches. Texts
    // are compared, not numbers: "15" gives 3, "015" would give 0.
    for (qint64 index = qint64(options.size()) - 1; index >= 1; --index)
        if (options[size_t(index)].data.toString() == minutes)
            return index;
    return 0;
}

QString organizerNote() {
    return fnd::localized(
        u"Only you, the organizer, will see any changes made here.  Attendees’ calendars will not be updated."_s);
}

} // namespace EventEditorOptions
