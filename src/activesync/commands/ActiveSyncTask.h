// The detached value object of one task sent in a tasks Sync request, with its recurrence, and the
// writer of its properties inside a Sync Add or Change command's ApplicationData (Tasks page; the
// body through the AirSyncBase body writer). Dates travel in the ActiveSync date-time form
// "yyyy-MM-dd'T'HH:mm:ss.SSS'Z'" (GMT). An unset field is not written unless noted.
#pragma once

#include "activesync/commands/ActiveSyncMeeting.h"

class Serializer;

struct ActiveSyncTaskRecurrence {
    // 0 daily, 1 weekly, 2 monthly on a day, 3 monthly on the nth weekday, 5 yearly on a date,
    // 6 yearly on the nth weekday.
    std::optional<qint64> type;
    // Required by the protocol; a recurrence without one is written with the task's start (see
    // ActiveSyncTaskSerializer::serializeRecurrenceWithSerializer).
    std::optional<fnd::Date> start;
    std::optional<fnd::Date> until;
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
};

struct ActiveSyncTask {
    // Importance 1, sensitivity 0, no reminder; the native body type is the body's type.
    explicit ActiveSyncTask(ActiveSyncBody body)
        : ActiveSyncTask(body, body.type) {}
    ActiveSyncTask(ActiveSyncBody body, std::optional<qint64> nativeType)
        : body(std::move(body))
        , nativeBodyType(nativeType) {}

    // Carried for the caller; not written.
    qint64 updateElementsFlag = 0;
    // The server id (or the device's id of an added task); used by the request, not written.
    QString itemId;
    QString subject;
    // 0 low, 1 normal, 2 high.
    std::optional<qint64> importance = 1;
    std::optional<fnd::Date> utcStartDate;
    std::optional<fnd::Date> startDate;
    std::optional<fnd::Date> utcDueDate;
    std::optional<fnd::Date> dueDate;
    std::optional<QStringList> categories;
    std::optional<ActiveSyncTaskRecurrence> recurrence;
    std::optional<qint64> complete;
    std::optional<fnd::Date> dateCompleted;
    std::optional<qint64> sensitivity = 0;
    std::optional<fnd::Date> reminderTime;
    std::optional<qint64> reminderSet = 0;
    std::optional<fnd::Date> ordinalDate;
    QString subOrdinalDate;
    std::optional<ActiveSyncBody> body;
    std::optional<qint64> nativeBodyType;
};

namespace ActiveSyncTaskSerializer {
void serializeApplicationDataElementsWithSerializer(const ActiveSyncTask& task, Serializer& serializer);
// The Categories element whenever the list is set, even empty.
void serializeCategoriesWithSerializer(const std::optional<QStringList>& categories, Serializer& serializer);
// `fallbackStart` stands in for a recurrence without a start (the protocol requires Start): the
// task's start date, else its due date. With neither, the recurrence is not written at all and the
// omission is logged, since a Recurrence without Start is refused by the server.
void serializeRecurrenceWithSerializer(const std::optional<ActiveSyncTaskRecurrence>& recurrence,
                                       Serializer& serializer,
                                       std::optional<fnd::Date> fallbackStart = std::nullopt);
} // namespace ActiveSyncTaskSerializer
