// The Email page (2): a mail item's header fields, read state, importance, categories, follow-up flag
// and meeting request. EmailParser takes one Email element of an item per parseElement() call; the
// others are compound-element parsers, called with their own element's tag. Every date here is read
// in the text-date format "yyyy-MM-dd'T'HH:mm:ss.SSS'Z'" (GMT); text in another format gives nil.
#pragma once

#include "activesync/elements/AirSyncParser.h"
#include "activesync/elements/ElementParser.h"

#include <QtCore/QList>
#include <QtCore/QStringList>

// Flag (2, 0x3A): the follow-up flag; its dates and subject come from the Tasks page.
class EmailFlagPaser : public ElementParser {
public:
    using ElementParser::ElementParser;
    void parseElement(qint64 tag) override;

    QString subject;
    QString flagType;
    std::optional<qint64> status;
    std::optional<qint64> reminderSet;
    std::optional<fnd::Date> completeTime;
    std::optional<fnd::Date> dateCompleted;
    std::optional<fnd::Date> startDate;
    std::optional<fnd::Date> dueDate;
    std::optional<fnd::Date> utcStartDate;
    std::optional<fnd::Date> utcDueDate;
    std::optional<fnd::Date> reminderTime;
    std::optional<fnd::Date> ordinalDate;
    std::optional<fnd::Date> subOrdinalDate;
};

// Recurrence (2, 0x28) of a meeting request.
class EmailRecurrenceParser : public ElementParser {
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
    std::optional<qint64> calendarType;
    std::optional<qint64> isLeapMonth;
    std::optional<qint64> firstDayOfWeek;
    std::optional<fnd::Date> until;
};

// MeetingRequest (2, 0x22).
class EmailMeetingRequestParser : public ElementParser {
public:
    using ElementParser::ElementParser;
    void parseElement(qint64 tag) override;

    std::optional<qint64> allDayEvent;
    std::optional<qint64> instanceType;
    std::optional<qint64> busyStatus;
    std::optional<qint64> reminder;
    std::optional<qint64> responseRequested;
    std::optional<qint64> sensitivity;
    std::optional<qint64> disallowNewTimeProposal;
    std::optional<qint64> meetingMessageType;
    std::optional<fnd::Date> startTime;
    std::optional<fnd::Date> endTime;
    std::optional<fnd::Date> dtStamp;
    QString location;
    QString organizer;
    QString recurrenceId;
    // The Base64 time-zone blob as sent.
    QString timeZone;
    // The meeting's UID: from the Email GlobalObjId (the UID it carries) or the Calendar UID (as
    // sent), whichever comes last.
    QString globalObjId;
    // A Recurrence directly in the request.
    std::shared_ptr<EmailRecurrenceParser> recurrence;
    // The Recurrence children of the last Recurrences container; nil when there was none.
    std::optional<QList<std::shared_ptr<EmailRecurrenceParser>>> recurrences;
    std::shared_ptr<AirSyncMeetingLocationParser> meetingLocation;
};

// Attachment (2, 0x05): an attachment as a protocol 2.5 server sends it, read into the fields the
// AirSyncBase attachment fills: AttName (the file reference GetAttachment asks for) into
// fileReference, AttSize into estimatedDataSize, AttMethod into method and the Email page's
// DisplayName into displayName. AttOId, AttRemoved and everything else are skipped.
class EmailAttachmentParser : public AirSyncAttachmentParser {
public:
    using AirSyncAttachmentParser::AirSyncAttachmentParser;
    void parseElement(qint64 tag) override;
};

// The Email elements of one item. Address fields hold the header text as sent (all recipients in
// one string). A repeated element replaces the earlier value; Categories containers append to one
// list.
class EmailParser : public ElementParser {
public:
    using ElementParser::ElementParser;
    void parseElement(qint64 tag) override;

    // Protocol 2.5 sends a mail's body and attachments on this page: Body, BodySize, BodyTruncated
    // and Attachments. parseElement() skips them (later versions never send them); a session of
    // version 2.5 hands them to parseProtocol25BodyElement() instead.
    static bool isProtocol25BodyElement(qint64 tag);
    // Reads one of those elements into the body and attachments of the item's AirSyncBase parser, as
    // the AirSyncBase page would have carried them: Body into the body's data, with type 1 (plain
    // text); BodySize into its estimatedDataSize; BodyTruncated into truncated; each Attachment into
    // an attachment appended to the list. The body is made by the first of the three and kept for
    // the others; Attachments containers append.
    void parseProtocol25BodyElement(qint64 tag, AirSyncParser& airSync);

    QString to;
    QString cc;
    QString from;
    QString replyTo;
    QString displayTo;
    QString subject;
    QString threadTopic;
    QString messageClass;
    QString internetCPID;
    QString contentClass;
    std::optional<fnd::Date> dateReceived;
    std::optional<qint64> importance;
    std::optional<qint64> read;
    // Nil until the first Categories element.
    std::optional<QStringList> categories;
    std::shared_ptr<EmailMeetingRequestParser> meetingRequest;
    std::shared_ptr<EmailFlagPaser> flag;
};
