/*
 * Turns calendar elements into an event with its attendees, recurrence and exceptions. The event
 * parser takes one element per call, while the compound parsers loop over their own children until
 * their end tag. Elements common to events and exceptions go through one template first, and only
 * tags it declines reach each class's own switch. Nested parsers receive the reading state through
 * copyParser or setAndFill before they parse. Notes in the protocol 2.5 form depend on a flag that
 * the event passes on to its exceptions.
 */
#include "activesync/elements/EasCalendarParser.h"

#include "activesync/elements/ElementParserSupport.h"
#include "activesync/wbxml/Tags.h"

namespace {

// Reminder: the number, or -1 for an empty element.
std::optional<qint64> readCalendarReminder(ElementParser& parser) {
    // Has to be asked before the value is read, while the element is still current. A Reminder of
    // "15" gives 15, "0" gives 0 and an empty one gives -1.
    if (!parser.currentTagHasContent()) {
        (void)parser.getStringValue(); // consumes the empty element
        return -1;
    }
    return parser.getNumberValue();
}

void readCalendarAttendees(ElementParser& owner, qint64 tag,
                           QList<std::shared_ptr<CalendarAttendeeParser>>& attendees) {
    ElementParserSupport::readList(owner, tag, astag::CalendarAttendee, [&] {
        auto attendee = std::make_shared<CalendarAttendeeParser>();
        // Hands over the owner's reading state; it must come before parseElement(), which reads
        // through it.
        owner.copyParser(*attendee);
        attendee->parseElement(astag::CalendarAttendee);
        // Appended only after parsing, so an attendee whose number field throws never enters the
        // list.
        attendees.append(std::move(attendee));
    });
}

void readCalendarCategories(ElementParser& owner, qint64 tag, QStringList& categories) {
    ElementParserSupport::readList(owner, tag, astag::CalendarCategory, [&] {
        const QString category = owner.getStringValue();
        if (!category.isNull())
            categories.append(category);
    });
}

// The elements an event and its exceptions share, read into the item's members of the same names;
// false for any other tag (nothing read).
template <class Item> bool readSharedCalendarElement(Item& item, qint64 tag) {
    // A true result means the element has been consumed, and the caller must not read or skip it
    // again. A false result leaves it for the caller to handle.
    switch (tag) {
    case astag::CalendarAllDayEvent:
        item.allDayEvent = item.getBoolNumberValue();
        return true;
    case astag::CalendarAttendees:
        readCalendarAttendees(item, tag, item.attendees);
        return true;
    case astag::CalendarBusyStatus:
        item.busyStatus = item.getNumberValue();
        return true;
    case astag::CalendarCategories:
        readCalendarCategories(item, tag, item.categories);
        return true;
    case astag::CalendarDTStamp:
        item.dtStamp = item.getCalendarStyleDateValue();
        return true;
    case astag::CalendarEndTime:
        item.endTime = item.getCalendarStyleDateValue();
        return true;
    case astag::CalendarLocation:
        item.location = item.getStringValue();
        return true;
    case astag::CalendarMeetingStatus:
        item.meetingStatus = item.getNumberValue();
        return true;
    case astag::CalendarReminder:
        item.reminder = readCalendarReminder(item);
        return true;
    case astag::CalendarSensitivity:
        item.sensitivity = item.getNumberValue();
        return true;
    case astag::CalendarSubject:
        item.subject = item.getStringValue();
        return true;
    case astag::CalendarStartTime:
        item.startTime = item.getCalendarStyleDateValue();
        return true;
    case astag::CalendarAppointmentReplyTime:
        item.appointmentReplyTime = item.getCalendarStyleDateValue();
        return true;
    case astag::CalendarResponseType:
        item.responseType = item.getNumberValue();
        return true;
    case astag::CalendarOnlineMeetingConfLink:
        item.onlineMeetingConfLink = item.getStringValue();
        return true;
    case astag::CalendarOnlineMeetingExternalLink:
        item.onlineMeetingExternalLink = item.getStringValue();
        return true;
    default:
        return false;
    }
}

// Body or BodyTruncated: the part of a protocol 2.5 body it carries.
Protocol25BodyPart protocol25BodyPartOf(qint64 tag) {
    // Everything other than Body maps to Truncated, so callers must have checked the tag already.
    return tag == astag::CalendarBody ? Protocol25BodyPart::Text : Protocol25BodyPart::Truncated;
}

} // namespace

void CalendarAttendeeParser::parseElement(qint64 tag) {
    qint64 child = 0;
    // Each pass has to consume the child it was given, by a getter or skipTag, or the loop would
    // lose its place in the element.
    while (nextTagReturnTag(tag, &child) != Parser::kEnd) {
        switch (child) {
        case astag::CalendarAttendeeEmail:
            email = getStringValue();
            break;
        case astag::CalendarAttendeeName:
            name = getStringValue();
            break;
        case astag::CalendarAttendeeStatus:
            attendeeStatus = getNumberValue();
            break;
        case astag::CalendarAttendeeType:
            attendeeType = getNumberValue();
            break;
        default:
            skipTag();
            break;
        }
    }
}

void CalendarRecurrenceParser::parseElement(qint64 tag) {
    qint64 child = 0;
    while (nextTagReturnTag(tag, &child) != Parser::kEnd) {
        switch (child) {
        case astag::CalendarRecurrenceType:
            type = getNumberValue();
            break;
        // An Until in another date form leaves nil, which looks the same as no Until at all.
        // Occurrences is stored independently; nothing here checks that only one of the two is
        // present.
        case astag::CalendarRecurrenceUntil:
            until = getCalendarStyleDateValue();
            break;
        case astag::CalendarRecurrenceOccurrences:
            occurrences = getNumberValue();
            break;
        case astag::CalendarRecurrenceInterval:
            interval = getNumberValue();
            break;
        case astag::CalendarRecurrenceDayOfWeek:
            dayOfWeek = getNumberValue();
            break;
        case astag::CalendarRecurrenceDayOfMonth:
            dayOfMonth = getNumberValue();
            break;
        case astag::CalendarRecurrenceWeekOfMonth:
            weekOfMonth = getNumberValue();
            break;
        case astag::CalendarRecurrenceMonthOfYear:
            monthOfYear = getNumberValue();
            break;
        case astag::CalendarCalendarType:
            calendarType = getNumberValue();
            break;
        case astag::CalendarIsLeapMonth:
            isLeapMonth = getBoolNumberValue();
            break;
        case astag::CalendarFirstDayOfWeek:
            firstDayOfWeek = getNumberValue();
            break;
        default:
            skipTag();
            break;
        }
    }
}

void CalendarExceptionParser::parseElement(qint64 tag) {
    qint64 child = 0;
    while (nextTagReturnTag(tag, &child) != Parser::kEnd) {
        // Without the continue, a shared element such as Subject would be read here and then reach
        // the default branch below, which would skip once more.
        if (readSharedCalendarElement(*this, child))
            continue;
        switch (child) {
        case astag::CalendarExceptionDeleted:
            deleted = getNumberValue();
            break;
        // Names the original occurrence, while startTime holds the new time: a 10:00 meeting moved
        // to 11:00 has 10:00 here and 11:00 there. A later element with an unreadable date resets
        // this to nil.
        case astag::CalendarExceptionStartTime:
        case astag::BaseInstanceId:
            exceptionStartTime = getCalendarStyleDateValue();
            break;
        case astag::BaseBody:
            ElementParserSupport::setAndFill(*this, body, child);
            break;
        case astag::CalendarBody:
        case astag::CalendarBodyTruncated:
            // Both kinds of body end up in the same member, so users of the exception need not
            // know the protocol version.
            if (readsProtocol25Bodies)
                readProtocol25BodyPart(*this, protocol25BodyPartOf(child), body);
            else
                skipTag();
            break;
        case astag::BaseAttachments:
            ElementParserSupport::readList(*this, child, astag::BaseAttachment, [this] {
                auto attachment = std::make_shared<AirSyncAttachmentParser>();
                // Appended before it is filled, unlike attendees; the shared pointer lets the list
                // entry receive the fields, and a throw while parsing leaves a partly filled
                // entry.
                attachments.append(attachment);
                copyParser(*attachment);
                attachment->parseElement(astag::BaseAttachment);
            });
            break;
        case astag::BaseLocation:
            ElementParserSupport::setAndFill(*this, meetingLocation, child);
            break;
        default:
            skipTag();
            break;
        }
    }
}

bool EasCalendarParser::isProtocol25BodyElement(qint64 tag) {
    return tag == astag::CalendarBody || tag == astag::CalendarBodyTruncated;
}

// The body goes into the caller's AirSyncParser because this class has no body member. Other tags
// are skipped, so the element is consumed either way.
void EasCalendarParser::parseProtocol25BodyElement(qint64 tag, AirSyncParser& airSync) {
    if (isProtocol25BodyElement(tag))
        readProtocol25BodyPart(*this, protocol25BodyPartOf(tag), airSync.body);
    else
        skipTag();
}

void EasCalendarParser::parseElement(qint64 tag) {
    if (readSharedCalendarElement(*this, tag))
        return;
    switch (tag) {
    case astag::CalendarTimeZone:
        timezone = getStringValue();
        break;
    case astag::CalendarExceptions:
        // Must precede readList, whose callback dereferences the optional. It also makes an empty
        // Exceptions element give an empty list instead of nil, and drops earlier entries: a
        // container of two followed by one of one leaves one.
        exceptions.emplace();
        ElementParserSupport::readList(*this, tag, astag::CalendarException, [this] {
            auto exception = std::make_shared<CalendarExceptionParser>();
            // Has to be set before parseElement(), since the exception consults its own flag,
            // false by default, when it meets a Body.
            exception->readsProtocol25Bodies = readsProtocol25Bodies;
            exceptions->append(exception);
            copyParser(*exception);
            exception->parseElement(astag::CalendarException);
        });
        break;
    case astag::CalendarOrganizerEmail:
        organizerEmail = getStringValue();
        break;
    case astag::CalendarOrganizerName:
        organizerName = getStringValue();
        break;
    case astag::CalendarRecurrence:
        ElementParserSupport::setAndFill(*this, recurrence, tag);
        break;
    case astag::CalendarUID:
        uID = getStringValue();
        break;
    case astag::CalendarDisallowNewTimeProposal:
        disallowNewTimeProposal = getBoolNumberValue();
        break;
    case astag::CalendarResponseRequested:
        responseRequested = getBoolNumberValue();
        break;
    // Body and BodyTruncated are skipped here even when readsProtocol25Bodies is set, as that flag
    // affects only exceptions. A caller wanting the event's own notes must test
    // isProtocol25BodyElement() before calling parseElement().
    default:
        skipTag();
        break;
    }
}
