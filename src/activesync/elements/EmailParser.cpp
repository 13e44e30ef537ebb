/*
 * Turns the Email elements of a mail item into typed fields, with a separate parser object for
 * each nested element. ItemContainer's dispatch() chooses the way in: protocol 2.5 body and
 * attachment elements go to parseProtocol25BodyElement(), which fills the item's AirSyncBase
 * parser, Flag goes straight to its own parser, and the rest go to EmailParser::parseElement().
 * The parsers of one item move the same reader, so each call has to consume exactly the element
 * whose start tag was just read. That is why unknown tags are skipped explicitly and not just
 * ignored.
 */
#include "activesync/elements/EmailParser.h"

#include "activesync/elements/ElementParserSupport.h"
#include "activesync/wbxml/Tags.h"

using ElementParserSupport::readList;
using ElementParserSupport::setAndFill;

// Loops over the children until the end of `tag`. Tag values include their code page, so Email and
// Tasks children can share one switch. Fields are not reset here; a fresh parser per Flag element
// is what keeps old values out.
void EmailFlagPaser::parseElement(qint64 tag) {
    qint64 child = 0;
    while (nextTagReturnTag(tag, &child) != Parser::kEnd) {
        switch (child) {
        case astag::EmailFlagStatus:
            status = getNumberValue();
            break;
        case astag::EmailFlagType:
            flagType = getStringValue();
            break;
        case astag::EmailCompleteTime:
            completeTime = getDateValue();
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
        case astag::TaskReminderSet:
            reminderSet = getNumberValue();
            break;
        case astag::TaskReminderTime:
            reminderTime = getDateValue();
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
            subOrdinalDate = getDateValue();
            break;
        default:
            skipTag();
            break;
        }
    }
}

// Serves both a single Recurrence and the items of a Recurrences list. Numbers are stored as sent,
// without range or cross checks, so until and occurrences may both be set.
void EmailRecurrenceParser::parseElement(qint64 tag) {
    qint64 child = 0;
    while (nextTagReturnTag(tag, &child) != Parser::kEnd) {
        switch (child) {
        case astag::EmailRecurrenceType:
            type = getNumberValue();
            break;
        case astag::EmailRecurrenceUntil:
            until = getDateValue();
            break;
        case astag::EmailRecurrenceOccurrences:
            occurrences = getNumberValue();
            break;
        case astag::EmailRecurrenceInterval:
            interval = getNumberValue();
            break;
        case astag::EmailRecurrenceDayOfWeek:
            dayOfWeek = getNumberValue();
            break;
        case astag::EmailRecurrenceDayOfMonth:
            dayOfMonth = getNumberValue();
            break;
        case astag::EmailRecurrenceWeekOfMonth:
            weekOfMonth = getNumberValue();
            break;
        case astag::EmailRecurrenceMonthOfYear:
            monthOfYear = getNumberValue();
            break;
        // These Email2 tags are consumed inside the recurrence and do not reach the item's
        // Email2Parser, which has fields of the same names for elements at item level.
        case astag::Email2CalendarType:
            calendarType = getNumberValue();
            break;
        case astag::Email2IsLeapMonth:
            isLeapMonth = getNumberValue();
            break;
        case astag::Email2FirstDayOfWeek:
            firstDayOfWeek = getNumberValue();
            break;
        default:
            skipTag();
            break;
        }
    }
}

void EmailMeetingRequestParser::parseElement(qint64 tag) {
    qint64 child = 0;
    while (nextTagReturnTag(tag, &child) != Parser::kEnd) {
        switch (child) {
        case astag::EmailAllDayEvent:
            allDayEvent = getNumberValue();
            break;
        case astag::EmailDTStamp:
            dtStamp = getDateValue();
            break;
        case astag::EmailEndTime:
            endTime = getDateValue();
            break;
        case astag::EmailInstanceType:
            instanceType = getNumberValue();
            break;
        case astag::EmailBusyStatus:
            busyStatus = getNumberValue();
            break;
        case astag::EmailLocation:
            location = getStringValue();
            break;
        case astag::EmailOrganizer:
            organizer = getStringValue();
            break;
        case astag::EmailRecurrenceId:
            recurrenceId = getStringValue();
            break;
        case astag::EmailReminder:
            reminder = getNumberValue();
            break;
        case astag::EmailResponseRequested:
            responseRequested = getNumberValue();
            break;
        case astag::EmailRecurrences: {
            // emplace() drops the list of an earlier container and makes the value present even if
            // no Recurrence follows. The reference stays good during readList(), as nothing in the
            // callback replaces the optional.
            auto& list = recurrences.emplace();
            readList(*this, child, astag::EmailRecurrence, [this, &list] {
                // The item starts without a reader, so copyParser() has to come before
                // parseElement(), whose first read would throw otherwise. It is already in the
                // list while it is read, so an exception leaves a partly filled item there.
                auto item = std::make_shared<EmailRecurrenceParser>();
                list.append(item);
                copyParser(*item);
                item->parseElement(astag::EmailRecurrence);
            });
            break;
        }
        // Recurrences inside a container are consumed by readList() above and do not come here;
        // the two fields are filled independently.
        case astag::EmailRecurrence:
            setAndFill(*this, recurrence, child);
            break;
        case astag::EmailStartTime:
            startTime = getDateValue();
            break;
        case astag::EmailSensitivity:
            sensitivity = getNumberValue();
            break;
        case astag::EmailTimeZone:
            timeZone = getStringValue();
            break;
        case astag::EmailGlobalObjId:
            globalObjId = getUIdFromGlobalObjId();
            break;
        case astag::EmailDisallowNewTimeProposal:
            disallowNewTimeProposal = getNumberValue();
            break;
        case astag::CalendarUID:
            // The assignment is unconditional: a null string read here also replaces the UID taken
            // from an earlier GlobalObjId, and the other way round.
            globalObjId = getStringValue();
            break;
        case astag::BaseLocation:
            setAndFill(*this, meetingLocation, child);
            break;
        case astag::Email2MeetingMessageType:
            meetingMessageType = getNumberValue();
            break;
        default:
            skipTag();
            break;
        }
    }
}

void EmailAttachmentParser::parseElement(qint64 tag) {
    qint64 child = 0;
    while (nextTagReturnTag(tag, &child) != Parser::kEnd) {
        switch (child) {
        case astag::EmailAttName:
            fileReference = getStringValue();
            break;
        case astag::EmailAttSize:
            estimatedDataSize = getNumberValue();
            break;
        case astag::EmailAttMethod:
            method = getNumberValue();
            break;
        case astag::EmailDisplayName:
            displayName = getStringValue();
            break;
        default:
            skipTag();
            break;
        }
    }
}

// dispatch() asks this only for versions above 0 and below 12.0: at 2.5 a Body goes to
// parseProtocol25BodyElement(), at 12.0 to parseElement(), which skips it. A tag added here needs
// a branch there too, or it is skipped as well.
bool EmailParser::isProtocol25BodyElement(qint64 tag) {
    return tag == astag::EmailBody || tag == astag::EmailBodySize || tag == astag::EmailBodyTruncated ||
           tag == astag::EmailAttachments;
}

void EmailParser::parseProtocol25BodyElement(qint64 tag, AirSyncParser& airSync) {
    if (tag == astag::EmailAttachments) {
        readList(*this, tag, astag::EmailAttachment, [this, &airSync] {
            auto attachment = std::make_shared<EmailAttachmentParser>();
            airSync.attachments.append(attachment);
            copyParser(*attachment);
            attachment->parseElement(astag::EmailAttachment);
        });
        return;
    }
    switch (tag) {
    case astag::EmailBody:
        readProtocol25BodyPart(*this, Protocol25BodyPart::Text, airSync.body);
        break;
    case astag::EmailBodySize:
        readProtocol25BodyPart(*this, Protocol25BodyPart::Size, airSync.body);
        break;
    case astag::EmailBodyTruncated:
        readProtocol25BodyPart(*this, Protocol25BodyPart::Truncated, airSync.body);
        break;
    default:
        // Not reached for tags that isProtocol25BodyElement() accepts; for others it keeps the
        // reader in step.
        skipTag();
        break;
    }
}

void EmailParser::parseElement(qint64 tag) {
    switch (tag) {
    case astag::EmailDateReceived:
        dateReceived = getDateValue();
        break;
    case astag::EmailDisplayTo:
        displayTo = getStringValue();
        break;
    case astag::EmailImportance:
        importance = getNumberValue();
        break;
    case astag::EmailMessageClass:
        messageClass = getStringValue();
        break;
    case astag::EmailSubject:
        subject = getStringValue();
        break;
    case astag::EmailRead:
        // Kept as an optional number so that an item without a Read element stays distinct from
        // one that says 0.
        read = getNumberValue();
        break;
    case astag::EmailTo:
        to = getStringValue();
        break;
    case astag::EmailCc:
        cc = getStringValue();
        break;
    case astag::EmailFrom:
        from = getStringValue();
        break;
    case astag::EmailReplyTo:
        replyTo = getStringValue();
        break;
    case astag::EmailCategories: {
        // Made only once, unlike the recurrences list: containers with "A", "B" and then "C" give
        // A, B, C. Duplicates are kept, and a container without categories gives an empty list,
        // not nil.
        if (!categories)
            categories.emplace();
        QStringList& list = *categories;
        readList(*this, tag, astag::EmailCategory, [this, &list] {
            // Opaque or non-UTF-8 content has no text to keep.
            const QString category = getStringValue();
            // Tests for null and not for empty, so an empty but non-null string is kept as a
            // category.
            if (!category.isNull())
                list.append(category);
        });
        break;
    }
    case astag::EmailMeetingRequest:
        // A second MeetingRequest is not merged with the first: setAndFill() puts a new parser
        // into the slot before reading, so the earlier one is gone even if the read throws.
        setAndFill(*this, meetingRequest, tag);
        break;
    case astag::EmailThreadTopic:
        threadTopic = getStringValue();
        break;
    case astag::EmailInternetCPID:
        internetCPID = getStringValue();
        break;
    case astag::EmailFlag:
        // dispatch() handles Flag before it would get here, placing the parser in a shared block;
        // this case does the same for direct callers, so both must keep replacing the earlier
        // flag.
        setAndFill(*this, flag, tag);
        break;
    case astag::EmailContentClass:
        contentClass = getStringValue();
        break;
    default:
        skipTag();
        break;
    }
}
