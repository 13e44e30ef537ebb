#include "activesync/elements/TasksParser.h"

#include "activesync/elements/ElementParserSupport.h"
#include "activesync/wbxml/Tags.h"

void TaskRecurrenceParser::parseElement(qint64 tag) {
    qint64 child = 0;
    while (nextTagReturnTag(tag, &child) != Parser::kEnd) {
        switch (child) {
        case astag::TaskRecurrenceType:
            type = getNumberValue();
            break;
        case astag::TaskRecurrenceStart:
            start = getDateValue();
            break;
        case astag::TaskRecurrenceUntil:
            until = getDateValue();
            break;
        case astag::TaskRecurrenceOccurrences:
            occurrences = getNumberValue();
            break;
        case astag::TaskRecurrenceInterval:
            interval = getNumberValue();
            break;
        case astag::TaskRecurrenceDayOfMonth:
            dayOfMonth = getNumberValue();
            break;
        case astag::TaskRecurrenceDayOfWeek:
            dayOfWeek = getNumberValue();
            break;
        case astag::TaskRecurrenceWeekOfMonth:
            weekOfMonth = getNumberValue();
            break;
        case astag::TaskRecurrenceMonthOfYear:
            monthOfYear = getNumberValue();
            break;
        case astag::TaskRecurrenceRegenerate:
            regenerate = getNumberValue();
            break;
        case astag::TaskRecurrenceDeadOccur:
            deadOccur = getNumberValue();
            break;
        case astag::TaskCalendarType:
            calendarType = getNumberValue();
            break;
        case astag::TaskIsLeapMonth:
            isLeapMonth = getNumberValue();
            break;
        case astag::TaskFirstDayOfWeek:
            firstDayOfWeek = getNumberValue();
            break;
        default:
            skipTag();
            break;
        }
    }
}

void TasksParser::parseElement(qint64 tag) {
    switch (tag) {
    case astag::TaskCategories:
        ElementParserSupport::readList(*this, tag, astag::TaskCategory, [this] {
            // Opaque or non-UTF-8 content has no text to keep.
            const QString category = getStringValue();
            if (!category.isNull())
                categories.append(category);
        });
        break;
    case astag::TaskComplete:
        complete = getNumberValue();
        break;
    case astag::TaskDateCompleted:
        dateCompleted = getDateValue();
        break;
    case astag::TaskDueDate:
        dueDate = getDateValue();
        break;
    case astag::TaskUTCDueDate:
        utcDueDate = getDateValue();
        break;
    case astag::TaskImportance:
        importance = getNumberValue();
        break;
    case astag::TaskRecurrence:
        // Filled first, stored afterwards.
        recurrence = parseNested<TaskRecurrenceParser>(tag);
        break;
    case astag::TaskReminderSet:
        reminderSet = getNumberValue();
        break;
    case astag::TaskReminderTime:
        reminderTime = getDateValue();
        break;
    case astag::TaskSensitivity:
        sensitivity = getNumberValue();
        break;
    case astag::TaskStartDate:
        startDate = getDateValue();
        break;
    case astag::TaskUTCStartDate:
        utcStartDate = getDateValue();
        break;
    case astag::TaskSubject:
        subject = getStringValue();
        break;
    case astag::TaskOrdinalDate:
        ordinalDate = getDateValue();
        break;
    case astag::TaskSubOrdinalDate:
        subOrdinalDate = getStringValue();
        break;
    default:
        skipTag();
        break;
    }
}
