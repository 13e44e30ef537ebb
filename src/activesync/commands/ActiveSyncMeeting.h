// The detached value objects a calendar item is copied into before it is written into a Sync
// request: the meeting with its attendees, exceptions, recurrence, structured location and body.
// They hold no store objects and may be handed to any thread.
//
// Every field may be unset (an empty optional or a null string), and an unset field is not
// written; numbers are kept as optionals so that an unset field and 0 differ. The numbers are the
// ActiveSync encoding and pass through unchanged.
#pragma once

#include "platform/foundation/Date.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>

// An AirSyncBase body: type 1 plain text, 2 HTML, 3 RTF, 4 MIME.
struct ActiveSyncBody {
    // Type 1 with the empty text.
    ActiveSyncBody()
        : type(1)
        , data(QStringLiteral("")) {}
    ActiveSyncBody(std::optional<qint64> type, QString data)
        : type(type)
        , data(std::move(data)) {}

    std::optional<qint64> type;
    // Carried, not written.
    std::optional<qint64> estimatedDataSize;
    std::optional<qint64> truncated;
    QString preview;
    std::optional<qint64> part;
    // The text; a null string writes no body at all, the empty string an empty Data element.
    QString data;
};

struct ActiveSyncMeetingAttendee {
    QString email;
    QString name;
    // 0 no response known, 2 tentative, 3 accepted, 4 declined, 5 not responded.
    std::optional<qint64> attendeeStatus;
    // 1 required, 2 optional, 3 resource.
    std::optional<qint64> attendeeType;
};

struct ActiveSyncMeetingRecurrence {
    // 0 daily, 1 weekly, 2 monthly on a day, 3 monthly on the nth weekday, 5 yearly on a date,
    // 6 yearly on the nth weekday.
    std::optional<qint64> type;
    std::optional<qint64> occurrences;
    std::optional<qint64> interval;
    // 1 to 5, 5 meaning the last.
    std::optional<qint64> weekOfMonth;
    // Bits: Sunday 1, Monday 2, Tuesday 4, Wednesday 8, Thursday 16, Friday 32, Saturday 64.
    std::optional<qint64> dayOfWeek;
    std::optional<qint64> monthOfYear;
    std::optional<fnd::Date> until;
    std::optional<qint64> dayOfMonth;
    std::optional<qint64> calendarType;
    std::optional<qint64> isLeapMonth;
    // 0 Sunday to 6 Saturday.
    std::optional<qint64> firstDayOfWeek;
};

// The AirSyncBase location record.
struct ActiveSyncMeetingLocation {
    std::optional<double> accuracy;
    std::optional<double> altitude;
    std::optional<double> altitudeAccuracy;
    std::optional<double> latitude;
    std::optional<double> longitude;
    QString annotation;
    QString city;
    QString country;
    QString displayName;
    QString locationUri;
    QString postalCode;
    QString state;
    QString street;
};

// A changed or deleted occurrence of a recurring meeting.
struct ActiveSyncMeetingException {
    std::optional<qint64> deleted;
    // The scheduled start of the occurrence before it was changed.
    std::optional<fnd::Date> exceptionStartTime;
    QString subject;
    std::optional<fnd::Date> startTime;
    std::optional<fnd::Date> endTime;
    std::optional<ActiveSyncBody> body;
    // Carried, not written (the written location comes from meetingLocation).
    QString location;
    std::optional<ActiveSyncMeetingLocation> meetingLocation;
    std::optional<QStringList> categories;
    std::optional<qint64> sensitivity;
    std::optional<qint64> busyStatus;
    std::optional<qint64> allDayEvent;
    std::optional<qint64> reminder;
    std::optional<fnd::Date> dtStamp;
    std::optional<qint64> meetingStatus;
    std::optional<QList<ActiveSyncMeetingAttendee>> attendees;
    std::optional<fnd::Date> appointmentReplyTime;
    std::optional<qint64> responseType;
    QString onlineMeetingConfLink;
    QString onlineMeetingExternalLink;
};

struct ActiveSyncMeeting {
    ActiveSyncMeeting() = default;
    // Keeps the body; the native body type is the body's type.
    explicit ActiveSyncMeeting(ActiveSyncBody body)
        : nativeBodyType(body.type)
        , body(std::move(body)) {}
    ActiveSyncMeeting(ActiveSyncBody body, std::optional<qint64> nativeType)
        : nativeBodyType(nativeType)
        , body(std::move(body)) {}

    // The id the Sync command sends the item under; never written inside ApplicationData.
    QString itemId;
    // The time-zone blob as base64 text, as the server sent it.
    QString timezone;
    std::optional<qint64> allDayEvent;
    // 0 free, 1 tentative, 2 busy, 3 out of office, 4 working elsewhere.
    std::optional<qint64> busyStatus;
    QString organizerName;
    QString organizerEmail;
    std::optional<fnd::Date> dtStamp;
    std::optional<fnd::Date> endTime;
    // Carried, not written.
    QString location;
    std::optional<ActiveSyncMeetingLocation> meetingLocation;
    // Minutes before the start; negative means no reminder.
    std::optional<qint64> reminder;
    // 0 normal, 1 personal, 2 private, 3 confidential.
    std::optional<qint64> sensitivity;
    QString subject;
    std::optional<fnd::Date> startTime;
    QString uID;
    std::optional<qint64> meetingStatus;
    std::optional<QList<ActiveSyncMeetingAttendee>> attendees;
    std::optional<QStringList> categories;
    std::optional<ActiveSyncMeetingRecurrence> recurrence;
    std::optional<QList<ActiveSyncMeetingException>> exceptions;
    std::optional<qint64> responseRequested;
    // Carried, not written.
    std::optional<fnd::Date> appointmentReplyTime;
    std::optional<qint64> responseType;
    std::optional<qint64> disallowNewTimeProposal;
    QString onlineMeetingConfLink;
    QString onlineMeetingExternalLink;
    std::optional<qint64> nativeBodyType;
    std::optional<ActiveSyncBody> body;
};
