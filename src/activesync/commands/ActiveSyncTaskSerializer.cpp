#include "activesync/commands/ActiveSyncMeetingSerializer.h"
#include "activesync/commands/ActiveSyncTask.h"
#include "activesync/wbxml/Serializer.h"
#include "activesync/wbxml/Tags.h"
#include "logging/TvnLog.h"

namespace ActiveSyncTaskSerializer {

void serializeApplicationDataElementsWithSerializer(const ActiveSyncTask& t, Serializer& s) {
    ActiveSyncBaseSerializer::serializeBodyWithSerializer(t.body, s);
    const qint64 importance = t.importance.value_or(0);
    if (importance != 1)
        s.serializeIntNumberWithTag(importance, astag::TaskImportance);
    const auto date = [&s](const std::optional<fnd::Date>& value, qint64 tag) {
        if (value)
            s.serializeDateWithTag(value, tag);
    };
    date(t.utcStartDate, astag::TaskUTCStartDate);
    date(t.startDate, astag::TaskStartDate);
    date(t.utcDueDate, astag::TaskUTCDueDate);
    date(t.dueDate, astag::TaskDueDate);
    serializeCategoriesWithSerializer(t.categories, s);
    serializeRecurrenceWithSerializer(t.recurrence, s, t.startDate ? t.startDate : t.dueDate);
    s.serializeBoolNumberWithTag(t.complete, astag::TaskComplete);
    date(t.dateCompleted, astag::TaskDateCompleted);
    if (t.sensitivity.value_or(0) != 0)
        s.serializeIntNumberWithTag(t.sensitivity, astag::TaskSensitivity);
    date(t.reminderTime, astag::TaskReminderTime);
    if (t.reminderSet.value_or(0) != 0)
        s.serializeBoolWithTag(true, astag::TaskReminderSet);
    date(t.ordinalDate, astag::TaskOrdinalDate);
    s.optionallyAddStringWithTag(t.subOrdinalDate, astag::TaskSubOrdinalDate);
    s.optionallyAddStringWithTag(t.subject, astag::TaskSubject);
}

void serializeCategoriesWithSerializer(const std::optional<QStringList>& categories, Serializer& s) {
    if (!categories)
        return;
    if (categories->isEmpty()) {
        s.addEmptyTag(astag::TaskCategories);
        return;
    }
    s.startTag(astag::TaskCategories);
    for (const QString& category : *categories)
        s.serializeStringWithTag(category, astag::TaskCategory);
    s.endTag();
}

void serializeRecurrenceWithSerializer(const std::optional<ActiveSyncTaskRecurrence>& recurrence,
                                       Serializer& s, std::optional<fnd::Date> fallbackStart) {
    if (!recurrence)
        return;
    const ActiveSyncTaskRecurrence& r = *recurrence;
    const auto start = r.start ? r.start : fallbackStart;
    if (!start) {
        TVN_LOG(TVNLOG_ERROR, u"Task recurrence without a start date is not sent");
        return;
    }
    const qint64 type = r.type.value_or(0);
    const auto integer = [&s](std::optional<qint64> value, qint64 tag) {
        if (value)
            s.serializeIntNumberWithTag(value, tag);
    };
    s.startTag(astag::TaskRecurrence);
    s.serializeDateWithTag(start, astag::TaskRecurrenceStart);
    if (r.until && r.occurrences.value_or(0) == 0)
        s.serializeDateWithTag(r.until, astag::TaskRecurrenceUntil);
    s.serializeIntNumberWithTag(type, astag::TaskRecurrenceType);
    integer(r.occurrences, astag::TaskRecurrenceOccurrences);
    integer(r.interval, astag::TaskRecurrenceInterval);
    if (type == 1 || type == 3 || type == 6 || (type == 0 && r.interval.value_or(0) != 1))
        s.serializeIntNumberWithTag(r.dayOfWeek.value_or(0), astag::TaskRecurrenceDayOfWeek);
    if (type == 2 || type == 5)
        integer(r.dayOfMonth, astag::TaskRecurrenceDayOfMonth);
    if (type == 3 || type == 6)
        integer(r.weekOfMonth, astag::TaskRecurrenceWeekOfMonth);
    if (type == 5 || type == 6)
        integer(r.monthOfYear, astag::TaskRecurrenceMonthOfYear);
    integer(r.regenerate, astag::TaskRecurrenceRegenerate);
    integer(r.deadOccur, astag::TaskRecurrenceDeadOccur);
    integer(r.calendarType, astag::TaskCalendarType);
    if (r.isLeapMonth)
        s.serializeBoolNumberWithTag(r.isLeapMonth, astag::TaskIsLeapMonth);
    if (type == 1)
        s.serializeIntNumberWithTag(r.firstDayOfWeek.value_or(0), astag::TaskFirstDayOfWeek);
    s.endTag();
}

} // namespace ActiveSyncTaskSerializer
