// The Calendar page (4): a calendar item of a Sync reply, a Search reply or an ItemOperations fetch.
// EasCalendarParser takes one Calendar element of an item per parseElement() call; the attendee,
// recurrence and exception parsers are the compound parsers of those elements. The body,
// attachments and structured location of the item come on the AirSyncBase page (AirSyncParser);
// at protocol 2.5 the body (the item's notes) comes on this page as Body and BodyTruncated, read
// only when the session's version says so (readsProtocol25Bodies).
//
// Every date of this page is read in the compact form "yyyyMMdd'T'HHmmss'Z'" (GMT); a date in any
// other form gives nil and reading goes on. A number with non-digits fails the reply with
// ParserException. An element not listed is skipped with its content.
//
// `reminder` is the number of minutes before the start, -1 when the item carries an empty Reminder
// element (no reminder), nil when it carries none.
#pragma once

#include "activesync/elements/AirSyncParser.h"

#include <QtCore/QList>
#include <QtCore/QStringList>

// Attendee (4, 0x08).
class CalendarAttendeeParser : public ElementParser {
public:
    using ElementParser::ElementParser;
    void parseElement(qint64 tag) override;

    QString email;
    QString name;
    std::optional<qint64> attendeeStatus;
    std::optional<qint64> attendeeType;
};

// Recurrence (4, 0x1B).
class CalendarRecurrenceParser : public ElementParser {
public:
    using ElementParser::ElementParser;
    void parseElement(qint64 tag) override;

    std::optional<qint64> type;
    std::optional<qint64> occurrences;
    std::optional<qint64> interval;
    std::optional<qint64> weekOfMonth;
    std::optional<qint64> dayOfWeek;
    std::optional<qint64> monthOfYear;
    std::optional<qint64> dayOfMonth;
    std::optional<qint64> calendarType;
    std::optional<qint64> firstDayOfWeek;
    std::optional<bool> isLeapMonth;
    std::optional<fnd::Date> until;
};

// Exception (4, 0x13). The occurrence it replaces is named by ExceptionStartTime or by AirSyncBase
// InstanceId; both write exceptionStartTime, whichever comes last winning.
class CalendarExceptionParser : public ElementParser {
public:
    using ElementParser::ElementParser;
    void parseElement(qint64 tag) override;

    std::optional<qint64> deleted;
    std::optional<qint64> sensitivity;
    std::optional<qint64> busyStatus;
    std::optional<qint64> reminder;
    std::optional<qint64> meetingStatus;
    std::optional<qint64> responseType;
    std::optional<bool> allDayEvent;
    std::optional<fnd::Date> exceptionStartTime;
    std::optional<fnd::Date> startTime;
    std::optional<fnd::Date> endTime;
    std::optional<fnd::Date> dtStamp;
    std::optional<fnd::Date> appointmentReplyTime;
    QString subject;
    QString location;
    QString onlineMeetingConfLink;
    QString onlineMeetingExternalLink;
    // From the AirSyncBase Body, or with readsProtocol25Bodies from this page's Body and
    // BodyTruncated (readProtocol25BodyPart).
    std::shared_ptr<AirSyncBodyParser> body;
    std::shared_ptr<AirSyncMeetingLocationParser> meetingLocation;
    // Accumulate over repeated containers; empty until then.
    QList<std::shared_ptr<CalendarAttendeeParser>> attendees;
    QStringList categories;
    QList<std::shared_ptr<AirSyncAttachmentParser>> attachments;
    // Set before parseElement() by a protocol 2.5 session: this page's Body and BodyTruncated are
    // read into `body`; otherwise they are skipped.
    bool readsProtocol25Bodies = false;
};

class EasCalendarParser : public ElementParser {
public:
    using ElementParser::ElementParser;
    void parseElement(qint64 tag) override;

    // Body and BodyTruncated: the item's notes as a protocol 2.5 server sends them. parseElement()
    // skips them (later versions send an AirSyncBase Body); a 2.5 session hands them to
    // parseProtocol25BodyElement() instead.
    static bool isProtocol25BodyElement(qint64 tag);
    // Reads one of those elements into the body of the item's AirSyncBase parser, as the
    // AirSyncBase page would have carried it (readProtocol25BodyPart).
    void parseProtocol25BodyElement(qint64 tag, AirSyncParser& airSync);
    // Set before the first parseElement() by a protocol 2.5 session: the exceptions read then take
    // their notes from this page too (CalendarExceptionParser::readsProtocol25Bodies).
    bool readsProtocol25Bodies = false;

    // The base64 time-zone blob exactly as sent; decoding it belongs to the calendar model.
    QString timezone;
    QString organizerName;
    QString organizerEmail;
    QString location;
    QString subject;
    QString uID;
    QString onlineMeetingConfLink;
    QString onlineMeetingExternalLink;
    std::optional<bool> allDayEvent;
    std::optional<bool> responseRequested;
    std::optional<bool> disallowNewTimeProposal;
    std::optional<qint64> busyStatus;
    std::optional<qint64> reminder;
    std::optional<qint64> sensitivity;
    std::optional<qint64> meetingStatus;
    std::optional<qint64> responseType;
    std::optional<fnd::Date> startTime;
    std::optional<fnd::Date> endTime;
    std::optional<fnd::Date> dtStamp;
    std::optional<fnd::Date> appointmentReplyTime;
    std::shared_ptr<CalendarRecurrenceParser> recurrence;
    // Accumulate over repeated containers; empty until then.
    QList<std::shared_ptr<CalendarAttendeeParser>> attendees;
    QStringList categories;
    // Nil until the first Exceptions element; each Exceptions element starts a new list.
    std::optional<QList<std::shared_ptr<CalendarExceptionParser>>> exceptions;
};
