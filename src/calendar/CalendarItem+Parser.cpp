/*
 * Fills calendar items from the parsed elements of Sync Add and Change commands. An Add inserts an
 * item and gives it its server id, folder and account; a Change works on the item already stored.
 * Both then pass through populateWithCalendarParser, which overwrites fields and replaces child
 * rows, and finish by building the stored occurrences from the new values. The code here does not
 * save the context itself.
 */
#include "activesync/commands/SyncResponse.h"
#include "activesync/elements/EasCalendarParser.h"
#include "calendar/CalendarItem.h"
#include "calendar/TimeZoneProcessor.h"
#include "mail/BodyItem.h"
#include "mail/FileAttachment.h"
#include "mail/MessageEmailAddress.h"
#include "store/Folder.h"
#include "store/ManagedObjectCategory.h"
#include "store/TKExchangeAccount.h"

namespace {
// Keeps a missing element missing instead of turning it into 0, which would read as a real value
// such as busy status 0, free.
std::optional<qint32> calendarInt(std::optional<qint64> value) {
    return value ? std::optional<qint32>(static_cast<qint32>(*value)) : std::nullopt;
}
} // namespace

// The account must be set beforehand: the attachments receive it, and the organizer test at the
// end compares addresses with it. Most absent elements clear their field; the time zone id and the
// exceptions are kept instead. Old child rows are deleted explicitly before new ones are linked,
// so repeated Changes do not pile them up.
void CalendarItem::populateWithCalendarParser(
    const EasCalendarParser& c, const std::shared_ptr<AirSyncBodyParser>& body,
    const std::shared_ptr<AirSyncMeetingLocationParser>& location,
    const QList<std::shared_ptr<AirSyncAttachmentParser>>& attachmentParsers) {
    const auto context = managedObjectContext();
    const auto self = std::static_pointer_cast<CalendarItem>(shared_from_this());

    setTimeZoneStringFromActiveSync(c.timezone);
    // Without a zone in the element, the id from an earlier fill stays and still decides the
    // calendar day of an all-day item.
    if (!c.timezone.isEmpty())
        setTimeZoneId(TimeZoneProcessor::timezoneFromb64TimeZoneString(c.timezone));
    setIsAllDayEvent(c.allDayEvent.value_or(false));
    setBusyStatus(calendarInt(c.busyStatus));
    setDateTimeStamp(c.dtStamp);
    setStart(c.startTime);
    setEnd(c.endTime);
    setSubject(c.subject);
    setUid(c.uID);
    setMeetingStatus(calendarInt(c.meetingStatus));
    setSensitivity(c.sensitivity ? QString::number(*c.sensitivity) : QString());
    // A missing reminder becomes a null string, which reminderMinutesLabelText shows as "None".
    setReminderMinutesBeforeStart(c.reminder ? QString::number(*c.reminder) : QString());
    setIsResponseRequested(c.responseRequested);
    // The element states the opposite of the stored field, so true is stored as false; a missing
    // element stays missing.
    setAllowNewTimeProposal(c.disallowNewTimeProposal ? std::optional<bool>(!*c.disallowNewTimeProposal)
                                                      : std::nullopt);
    setAppointmentReplyTime(c.appointmentReplyTime);
    setOnlineMeetingConfLink(c.onlineMeetingConfLink);
    setOnlineMeetingExternalLink(c.onlineMeetingExternalLink);
    setLocation(c.location);

    if (const auto old = organizer())
        context->deleteObject(old);
    // Either an address or a name is enough for an organizer row; only when both are null is there
    // none.
    setOrganizer(
        c.organizerEmail.isNull() && c.organizerName.isNull()
            ? nullptr
            : MessageEmailAddress::createWithEmailAddress(c.organizerEmail, c.organizerName, context));

    if (const auto old = meetingLocation())
        context->deleteObject(old);
    // The structured location wins over the plain text, which is used only when no structured one
    // came.
    if (location)
        setMeetingLocation(MeetingLocation::createFromParser(*location, context));
    else if (!c.location.isNull())
        setMeetingLocation(MeetingLocation::createMeetingLocationFromLocationString(c.location, context));
    else
        setMeetingLocation(nullptr);

    // The item's own row, not meetingNotes(): for an occurrence that could answer the row of its
    // series or exception, and deleting it would take the notes from there.
    if (const auto old = ownMeetingNotes())
        context->deleteObject(old);
    setMeetingNotes(body ? BodyItem::createFromActiveSyncBody(*body, context) : nullptr);

    for (const auto& old : categories())
        context->deleteObject(old);
    for (const QString& name : c.categories) {
        if (auto category = ManagedObjectCategory::createWithName(name, context))
            category->setInverseCalendarItem(self);
    }

    // Own rows only, for the same reason as the notes: attendees() may answer rows that belong to
    // the series.
    for (const auto& old : ownAttendees())
        context->deleteObject(old);
    for (const auto& attendee : c.attendees) {
        if (auto row = AttendeeItem::createWithAddress(attendee->email, attendee->name,
                                                       calendarInt(attendee->attendeeType),
                                                       calendarInt(attendee->attendeeStatus), context))
            row->setCalendarItem(self);
    }

    if (const auto old = recurrence())
        context->deleteObject(old);
    // Without a recurrence element a former series becomes a single event, and the later
    // regeneration removes its occurrences.
    setRecurrence(c.recurrence ? MeetingRecurrence::createFromParser(*c.recurrence, context) : nullptr);

    // An absent exceptions element keeps the stored exceptions, while a present but empty list
    // deletes them all.
    if (c.exceptions) {
        for (const auto& old : exceptions())
            context->deleteObject(old);
        for (const auto& exception : *c.exceptions)
            MeetingException::createFromParser(*exception, self);
    }

    for (const auto& old : attachments())
        context->deleteObject(old);
    for (const auto& parsed : attachmentParsers) {
        auto attachment = FileAttachment::insertInManagedObjectContext(context);
        if (!attachment)
            continue;
        attachment->setFileReference(parsed->fileReference);
        attachment->setDisplayName(parsed->displayName);
        if (parsed->method)
            attachment->setMethodValue(static_cast<qint32>(*parsed->method));
        if (parsed->estimatedDataSize)
            attachment->setEstimatedDataSizeValue(static_cast<qint32>(*parsed->estimatedDataSize));
        attachment->setContentId(parsed->contentId);
        attachment->setContentLocation(parsed->contentLocation);
        attachment->setIsInlineValue(parsed->isInline.value_or(false));
        attachment->setExchangeAccount(exchangeAccount());
        // Reads the subject set from the parser above, so the attachments must come after it.
        attachment->setSubject(subject());
        addAttachmentsObject(attachment);
    }

    // Comes last because the organizer test reads the meeting status, organizer and account. With
    // no response type, busy status 2 and another organizer, the response becomes 3.
    updateResponseTypeUsingResponseTypeBusyStatusSelfOrganizer(c.responseType, c.busyStatus,
                                                               isSelfOrganizedMeeting());
}

CalendarItemPtr
CalendarItem::createCalendarItemFromActiveSyncAddCommandFolder(const SyncCommandAdd& add,
                                                               const std::shared_ptr<Folder>& folder) {
    // Checked before the insert, so that a command without a calendar part leaves no empty item in
    // the context.
    if (!folder || !add.applicationData || !add.applicationData->calendar)
        return nullptr;
    auto item = insertInManagedObjectContext(folder->managedObjectContext());
    if (!item)
        return nullptr;
    item->setItemId(add.serverId);
    item->setFolder(folder);
    item->setExchangeAccount(folder->exchangeAccount());
    const auto& airSync = add.applicationData->airSync;
    item->populateWithCalendarParser(*add.applicationData->calendar, airSync ? airSync->body : nullptr,
                                     airSync ? airSync->location : nullptr,
                                     airSync ? airSync->attachments
                                             : QList<std::shared_ptr<AirSyncAttachmentParser>>{});
    // Needs the start, recurrence and exceptions just filled in. Nothing has been generated from a
    // new item yet, so there is no deletion step.
    item->generateOccurrences();
    return item;
}

void CalendarItem::updateUsingSyncChangeCommand(const SyncCommandChange& change) {
    if (!change.applicationData || !change.applicationData->calendar)
        return;
    const auto& airSync = change.applicationData->airSync;
    populateWithCalendarParser(*change.applicationData->calendar, airSync ? airSync->body : nullptr,
                               airSync ? airSync->location : nullptr,
                               airSync ? airSync->attachments
                                       : QList<std::shared_ptr<AirSyncAttachmentParser>>{});
    // The item now holds the server's values, so it no longer counts as edited on the device.
    setIsModified(false);
    regenerateAllOccurrences();
}
