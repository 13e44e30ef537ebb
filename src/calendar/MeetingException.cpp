/*
 * Finds, creates and refills the rows that hold one occurrence's departures from its series. A row
 * is identified by its original start, which stays the key even when the occurrence is moved to
 * another time. Rows come about in two ways: from a synced element, taking only the values sent,
 * or from the series itself, with its values as defaults for a later edit. An edited occurrence is
 * then copied over such a row, and the row and its series are flagged as modified. New rows go
 * into the series' own context, and copied child rows into the exception's.
 */
#include "calendar/MeetingException.h"

#include "activesync/elements/EasCalendarParser.h"
#include "calendar/CalendarItem.h"
#include "mail/BodyItem.h"
#include "mail/MessageEmailAddress.h"
#include "store/Folder.h"
#include "store/StoreLog.h"
#include "store/TKExchangeAccount.h"

using namespace store;

// The start alone does not identify a row, since two series can have occurrences at the same
// instant, so the item id and folder of the owning series must match too. The query runs in the
// folder's context.
MeetingExceptionPtr MeetingException::fetchMeetingExceptionWithOriginalStartTimeItemIdInFolder(
    fnd::Date originalStart, const QString& itemId, const std::shared_ptr<Folder>& folder) {
    if (!folder)
        return nullptr;
    auto request = FetchRequest::withEntityName(entityName());
    request.predicate = key(_MeetingExceptionAttributes::exceptionOriginalStartTime) == originalStart &&
                        key(QStringLiteral("calendarItem.itemId")) == itemId &&
                        key(QStringLiteral("calendarItem.folder")) == folder;
    return StoreLog::fetchFirst<MeetingException>(folder->managedObjectContext(), request);
}

MeetingExceptionPtr MeetingException::findOrCreateWithOriginalStartDateForBaseMeeting(
    fnd::Date originalStart, const std::shared_ptr<CalendarItem>& series) {
    if (!series)
        return nullptr;
    // The match is on the exact original start, not the current start, so an occurrence moved from
    // 10:00 to 14:00 is still found by 10:00 and gets no second row.
    for (const auto& exception : series->exceptions()) {
        if (exception->exceptionOriginalStartTime() == originalStart)
            return exception;
    }
    auto exception = insertInManagedObjectContext(series->managedObjectContext());
    if (!exception)
        return nullptr;
    exception->setExceptionOriginalStartTime(originalStart);
    exception->setExceptionStartTime(originalStart);
    exception->setStartTime(originalStart);
    // The series' length is carried over to the occurrence: a series first held from 9:00 to 9:45
    // gives an occurrence at 9:00 a week later an end of 9:45 that day. Without both series times
    // the end is not set here.
    if (const auto start = series->start(); start && series->end())
        exception->setEndTime(originalStart.addingTimeInterval(series->end()->timeIntervalSinceDate(*start)));
    exception->setSubject(series->subject());
    exception->setBusyStatus(series->busyStatus());
    exception->setMeetingStatus(series->meetingStatus());
    exception->setAllDayEvent(series->isAllDayEvent());
    exception->setDeletedOccurrence(false);
    exception->setCalendarItem(series);
    return exception;
}

// Inserts a new row without searching the series' present exceptions. Values absent from the
// element are not filled in from the series.
MeetingExceptionPtr MeetingException::createFromParser(const CalendarExceptionParser& p,
                                                       const std::shared_ptr<CalendarItem>& series) {
    if (!series)
        return nullptr;
    const auto context = series->managedObjectContext();
    auto e = insertInManagedObjectContext(context);
    if (!e)
        return nullptr;
    // Narrows a 64-bit parsed number to the 32-bit stored one and keeps an absent value absent, so
    // "not sent" stays distinct from 0.
    const auto i32 = [](std::optional<qint64> v) {
        return v ? std::optional<qint32>(static_cast<qint32>(*v)) : std::nullopt;
    };
    // An absent flag counts as 0, so the occurrence is deleted only when a nonzero value was sent.
    e->setDeletedOccurrence(p.deleted.value_or(0) != 0);
    e->setExceptionOriginalStartTime(p.exceptionStartTime);
    e->setExceptionStartTime(p.exceptionStartTime);
    e->setStartTime(p.startTime);
    e->setEndTime(p.endTime);
    e->setDtStamp(p.dtStamp);
    e->setAppointmentReplyTime(p.appointmentReplyTime);
    e->setSubject(p.subject);
    e->setLocation(p.location);
    e->setOnlineMeetingConfLink(p.onlineMeetingConfLink);
    e->setOnlineMeetingExternalLink(p.onlineMeetingExternalLink);
    e->setSensitivity(i32(p.sensitivity));
    e->setBusyStatus(i32(p.busyStatus));
    e->setAllDayEvent(p.allDayEvent);
    e->setReminder(i32(p.reminder));
    e->setMeetingStatus(i32(p.meetingStatus));
    e->setResponseType(i32(p.responseType));
    if (p.body)
        e->setItemBody(BodyItem::createFromActiveSyncBody(*p.body, context));
    if (p.meetingLocation)
        e->setMeetingLocation(MeetingLocation::createFromParser(*p.meetingLocation, context));
    for (const auto& attendee : p.attendees) {
        // Each attendee becomes a row of its own in the same context, tied to the exception from
        // the attendee's side. One that cannot be created is skipped.
        if (auto row =
                AttendeeItem::createWithAddress(attendee->email, attendee->name, i32(attendee->attendeeType),
                                                i32(attendee->attendeeStatus), context))
            row->setMeetingException(e);
    }
    e->setCalendarItem(series);
    return e;
}

void MeetingException::updateWithCalendarItem(const CalendarItem& occurrence) {
    const auto context = managedObjectContext();
    // An occurrence without notes leaves the present body in place; the structured location below
    // is handled the same way, while the plain location text is overwritten regardless.
    if (const auto notes = occurrence.meetingNotes())
        setItemBody(notes->copyInContext(context));
    setSubject(occurrence.subject());
    setClassificationHeader(occurrence.classificationHeader());
    if (const auto location = occurrence.meetingLocation())
        setMeetingLocation(location->copyInContext(context));
    setLocation(occurrence.location());
    setStartTime(occurrence.start());
    setEndTime(occurrence.end());
    setAllDayEvent(occurrence.isAllDayEvent());
    // The occurrence may read this exception's rows: copied before they go.
    std::vector<std::shared_ptr<AttendeeItem>> copies;
    for (const auto& attendee : occurrence.attendees()) {
        if (auto row = attendee->copyInContext(context))
            copies.push_back(row);
    }
    for (const auto& attendee : attendees())
        context->deleteObject(attendee);
    // The relation setter needs a shared pointer to this object, so the exception must already be
    // owned by one when this method is called.
    const auto self = std::static_pointer_cast<MeetingException>(shared_from_this());
    for (const auto& row : copies)
        row->setMeetingException(self);
    const QString reminder = occurrence.reminderMinutesBeforeStart();
    // The occurrence holds its reminder as text: "15" becomes 15 and "0" stays 0, while text that
    // is not a whole number clears the reminder.
    bool ok = false;
    const int minutes = reminder.toInt(&ok);
    setReminder(ok ? std::optional<qint32>(minutes) : std::nullopt);
    setBusyStatus(occurrence.busyStatus());
    setMeetingStatus(occurrence.meetingStatus());
    setIsModified(true);
    if (const auto series = calendarItem())
        series->setIsModified(true);
}
