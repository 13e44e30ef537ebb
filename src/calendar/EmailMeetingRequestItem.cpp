/*
 * Keeps the stored meeting request of a mail in step with the parsed element. Rows are found by a
 * query on their message link, and both update and deletion build on that query. An update reuses
 * the existing row and overwrites its fields, including with empty values, so nothing from an
 * earlier parse survives in them. All work happens in the message's own context, and these methods
 * do not save it themselves.
 */
#include "calendar/EmailMeetingRequestItem.h"

#include "activesync/elements/EmailParser.h"
#include "activesync/wbxml/ActiveSyncDates.h"
#include "calendar/MeetingLocation.h"
#include "mail/MessageItem.h"
#include "platform/store/Predicate.h"
#include "store/StoreLog.h"
#include "util/StringMailUtils.h"

std::vector<std::shared_ptr<EmailMeetingRequestItem>>
EmailMeetingRequestItem::meetingRequestsOfMessage(const MessageItem& message) {
    const auto context = message.managedObjectContext();
    if (!context)
        return {};
    auto fetch = store::FetchRequest::withEntityName(entityName());
    fetch.predicate = store::key(_EmailMeetingRequestItemRelationships::messageItem) ==
                      std::const_pointer_cast<store::ManagedObject>(message.shared_from_this());
    // A failed fetch is treated like a message without requests: callers get an empty list and no
    // error.
    return StoreLog::fetch<EmailMeetingRequestItem>(context, fetch)
        .value_or(std::vector<std::shared_ptr<EmailMeetingRequestItem>>{});
}

void EmailMeetingRequestItem::deleteMeetingRequestsOfMessage(const MessageItem& message) {
    const auto context = message.managedObjectContext();
    // The context needs no null check, because without one the list is empty and the loop body
    // does not run.
    for (const auto& request : meetingRequestsOfMessage(message))
        context->deleteObject(request);
}

std::shared_ptr<EmailMeetingRequestItem>
EmailMeetingRequestItem::updateMeetingRequestOfMessage(MessageItem& message,
                                                       const EmailMeetingRequestParser& request) {
    const auto context = message.managedObjectContext();
    if (!context)
        return nullptr;
    const auto messagePtr = std::static_pointer_cast<MessageItem>(message.shared_from_this());
    const auto existing = meetingRequestsOfMessage(message);
    auto item = existing.empty() ? insertInManagedObjectContext(context) : existing.front();
    if (!item)
        return nullptr;
    // Starts at 1 because the row at index 0 is the one being refilled.
    for (size_t i = 1; i < existing.size(); ++i)
        context->deleteObject(existing[i]);

    // Any number other than 0 counts as true; a missing element stays unset instead of becoming
    // false.
    const auto flag = [](std::optional<qint64> value) {
        return value ? std::optional<bool>(*value != 0) : std::nullopt;
    };
    item->setUId(request.globalObjId);
    item->setStartTime(request.startTime);
    item->setEndTime(request.endTime);
    // Two date notations are accepted, the compact one being tried only when the first fails. If
    // there is no id or neither parser reads it, the date is cleared, so a reused row does not
    // keep an old instance.
    std::optional<fnd::Date> instance;
    if (!request.recurrenceId.isEmpty()) {
        instance = ActiveSyncDates::parseDateTime(request.recurrenceId);
        if (!instance)
            instance = ActiveSyncDates::parseCompactDateTime(request.recurrenceId);
    }
    item->setRecurrenceId(instance);
    item->setAllDayEvent(flag(request.allDayEvent));
    item->setTimeZone(request.timeZone);
    item->setLocation(request.location);
    // A new location object is created on each update, so the old one is deleted first to avoid
    // leaving it orphaned. Each branch below then sets the link anew, null included, so the row
    // does not keep pointing at the deleted object. The structured location takes precedence over
    // the plain text.
    if (const auto old = item->meetingLocation())
        context->deleteObject(old);
    if (request.meetingLocation)
        item->setMeetingLocation(MeetingLocation::createFromParser(*request.meetingLocation, context));
    else if (!request.location.isEmpty())
        item->setMeetingLocation(
            MeetingLocation::createMeetingLocationFromLocationString(request.location, context));
    else
        item->setMeetingLocation(nullptr);
    // The organizer as the header text names it: "Name" <address>, or a bare address.
    const auto organizer = StringMailUtils::recipientsFromRfc822AddressString(request.organizer);
    // Only the first parsed address is used. If none is recognised, the trimmed raw text serves as
    // the address and the name is emptied, which removes the name of a previous update.
    if (!organizer.isEmpty()) {
        item->setOrganizer(organizer.first().emailAddress());
        item->setOrganizerName(organizer.first().displayName());
    } else {
        item->setOrganizer(request.organizer.trimmed());
        item->setOrganizerName(QString());
    }
    // Absence is kept here as well; isDelegatedRequest() relies on it, as it looks at the
    // organizer only when the message type is unset.
    const auto int32 = [](std::optional<qint64> value) {
        return value ? std::optional<qint32>(static_cast<qint32>(*value)) : std::nullopt;
    };
    item->setBusyStatus(int32(request.busyStatus));
    item->setSensitivity(int32(request.sensitivity));
    item->setMeetingMessageType(int32(request.meetingMessageType));
    item->setResponseRequested(flag(request.responseRequested));
    // This link is what meetingRequestsOfMessage() searches by; without it the next update would
    // not find a new row and would insert another.
    item->setMessageItem(messagePtr);

    return item;
}
