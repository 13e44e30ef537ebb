// The Tasks page (9): a task item. TasksParser takes one Tasks element of an item per
// parseElement() call; TaskRecurrenceParser is the compound parser of its Recurrence. Dates are read
// in the text-date format "yyyy-MM-dd'T'HH:mm:ss.SSS'Z'" (GMT); text in another format gives nil.
#pragma once

#include "activesync/elements/ElementParser.h"

#include <QtCore/QStringList>

// Recurrence (9, 0x0F). On this page DayOfMonth (0x15) comes before DayOfWeek (0x16).
class TaskRecurrenceParser : public ElementParser {
public:
    using ElementParser::ElementParser;
    void parseElement(qint64 tag) override;

    std::optional<qint64> type;
    std::optional<qint64> occurrences;
    std::optional<qint64> interval;
    std::optional<qint64> dayOfWeek;
    std::optional<qint64> dayOfMonth;
    std::optional<qint64> weekOfMonth;
    std::optional<qint64> monthOfYear;
    std::optional<qint64> regenerate;
    std::optional<qint64> deadOccur;
    std::optional<qint64> calendarType;
    std::optional<qint64> isLeapMonth;
    std::optional<qint64> firstDayOfWeek;
    std::optional<fnd::Date> start;
    std::optional<fnd::Date> until;
};

// The Tasks elements of one item. A repeated element replaces the earlier value (a new Recurrence a
// new parser); Categories containers append to `categories`, which starts empty.
class TasksParser : public ElementParser {
public:
    using ElementParser::ElementParser;
    void parseElement(qint64 tag) override;

    QString subject;
    // The text as sent, even when it looks like a date.
    QString subOrdinalDate;
    std::optional<qint64> importance;
    std::optional<qint64> complete;
    std::optional<qint64> sensitivity;
    std::optional<qint64> reminderSet;
    std::optional<fnd::Date> utcStartDate;
    std::optional<fnd::Date> startDate;
    std::optional<fnd::Date> utcDueDate;
    std::optional<fnd::Date> dueDate;
    std::optional<fnd::Date> dateCompleted;
    std::optional<fnd::Date> reminderTime;
    std::optional<fnd::Date> ordinalDate;
    std::shared_ptr<TaskRecurrenceParser> recurrence;
    QStringList categories;
};
