#include "calendar/CalendarItem.h"
#include "calendar/EmailMeetingRequestItem.h"
#include "mail/BodyItem.h"
#include "mail/MessageEmailAddress.h"
#include "mail/MessageItem.h"
#include "store/Folder.h"
#include "store/StoreLog.h"
#include "store/TKExchangeAccount.h"

CalendarItemPtr
CalendarItem::calendarItemFromMessageItemManagedObjectContext(const MessageItem& message,
                                                              const store::ManagedObjectContextPtr& context) {
    if (!context)
        return nullptr;
    auto request = store::FetchRequest::withEntityName(EmailMeetingRequestItem::entityName());
    request.predicate = store::key(_EmailMeetingRequestItemRelationships::messageItem) ==
                        std::const_pointer_cast<store::ManagedObject>(message.shared_from_this());
    const auto meeting = StoreLog::fetchFirst<EmailMeetingRequestItem>(context, request);
    if (!meeting)
        return nullptr;
    auto item = insertInManagedObjectContext(context);
    if (!item)
        return nullptr;
    item->setStart(meeting->startTime());
    item->setEnd(meeting->endTime());
    item->setIsAllDayEvent(meeting->allDayEventValue());
    item->setTimeZoneStringFromActiveSync(meeting->timeZone());
    const auto location = meeting->meetingLocation();
    const QString locationText =
        location && !location->displayName().isEmpty() ? location->displayName() : meeting->location();
    item->setLocation(locationText);
    if (!locationText.isEmpty())
        item->setMeetingLocation(
            MeetingLocation::createMeetingLocationFromLocationString(locationText, context));
    item->setSubject(message.subject());
    if (!meeting->organizer().isEmpty() || !meeting->organizerName().isEmpty()) {
        item->setOrganizer(MessageEmailAddress::createWithEmailAddress(meeting->organizer(),
                                                                       meeting->organizerName(), context));
    } else if (const auto from = message.from() ? message.from() : message.sender()) {
        item->setOrganizer(MessageEmailAddress::createCloneFromOther(*from, context));
    }
    item->setSensitivity(QString::number(meeting->sensitivityValue()));
    for (const auto& address : message.toRecipients()) {
        if (auto row = AttendeeItem::attendeeItemFromMessageEmailAddress(*address, AttendeeItem::To, context))
            row->setCalendarItem(item);
    }
    for (const auto& address : message.ccRecipients()) {
        if (auto row = AttendeeItem::attendeeItemFromMessageEmailAddress(*address, AttendeeItem::Cc, context))
            row->setCalendarItem(item);
    }
    item->setMeetingStatus(3); // a meeting the user was invited to
    item->setBusyStatus(meeting->busyStatus() ? meeting->busyStatus() : std::optional<qint32>(2));
    item->setResponseType(message.meetingResponseType() ? message.meetingResponseType()
                                                        : std::optional<qint32>(5));
    if (const auto body = message.itemBody())
        item->setMeetingNotes(body->copyInContext(context));
    item->setItemId(message.itemId());
    item->setFolder(message.parentFolder());
    item->setExchangeAccount(message.exchangeAccount());
    item->setUid(meeting->uId());
    item->setIsResponseRequested(meeting->responseRequested());
    item->setInstanceIdAsDate(meeting->recurrenceId());
    return item;
}
