#include "calendar/CalendarNotificationMails.h"

#include "activesync/elements/EmailParser.h"
#include "calendar/CalendarItem.h"
#include "calendar/EmailMeetingRequestItem.h"
#include "calendar/MeetingResponseMessage.h"
#include "mail/MailModelServices.h"
#include "mail/MessageEmailAddress.h"
#include "mail/MessageItem.h"
#include "platform/store/Predicate.h"
#include "store/StoreLog.h"
#include "store/TKExchangeAccount.h"

#include <mutex>

using namespace Qt::StringLiterals;

namespace {

std::mutex& notificationMailsMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<CalendarNotificationMails>& notificationMailsSlot() {
    static auto* slot =
        new std::shared_ptr<CalendarNotificationMails>(std::make_shared<CalendarNotificationMails>());
    return *slot;
}

class CalendarMessageServices : public MessageCalendar {
public:
    void setMeetingRequest(MessageItem& message,
                           const std::shared_ptr<EmailMeetingRequestParser>& request) override {
        if (request)
            EmailMeetingRequestItem::updateMeetingRequestOfMessage(message, *request);
    }

    void messageWillBeDeleted(MessageItem& message) override {
        EmailMeetingRequestItem::deleteMeetingRequestsOfMessage(message);
    }

    std::shared_ptr<MessageItem>
    findMessageItemNotifyingMeeting(const QString& uid, std::optional<fnd::Date> instanceId,
                                    const QString& accountId,
                                    const store::ManagedObjectContextPtr& context) const override {
        if (!context || uid.isEmpty())
            return nullptr;
        auto request = store::FetchRequest::withEntityName(EmailMeetingRequestItem::entityName());
        const QString accountKey =
            _EmailMeetingRequestItemRelationships::messageItem + u".exchangeAccount.accountId"_s;
        store::Predicate predicate =
            store::key(_EmailMeetingRequestItemAttributes::uId) == uid && store::key(accountKey) == accountId;
        if (instanceId)
            predicate =
                predicate && store::key(_EmailMeetingRequestItemAttributes::recurrenceId) == *instanceId;
        else
            predicate = predicate && store::key(_EmailMeetingRequestItemAttributes::recurrenceId).isNil();
        request.predicate = predicate;
        const auto requests = StoreLog::fetch<EmailMeetingRequestItem>(context, request);
        if (!requests)
            return nullptr;
        for (const auto& meeting : *requests) {
            if (auto message = meeting->messageItem())
                return message;
        }
        return nullptr;
    }

    std::shared_ptr<MessageItem>
    createMeetingResponseMessage(qint64 responseStatus, const std::shared_ptr<CalendarItem>& calendarItem,
                                 bool respondingToOccurrence,
                                 const store::ManagedObjectContextPtr& context) override {
        return MeetingResponseMessage::create(responseStatus, calendarItem, respondingToOccurrence, context);
    }

    void populateToRecipientsFromCalendarItem(MessageItem& message,
                                              const store::ManagedObjectID& calendarItem) override {
        const auto context = message.managedObjectContext();
        const auto item =
            context ? std::dynamic_pointer_cast<CalendarItem>(context->existingObjectWithID(calendarItem))
                    : nullptr;
        if (!item)
            return;
        std::vector<std::shared_ptr<MessageEmailAddress>> to;
        for (const auto& attendee : item->attendees()) {
            const auto address = attendee->emailAddress();
            if (!address || address->emailAddress().isEmpty())
                continue;
            if (auto row = MessageEmailAddress::createWithContext(context, address->emailAddress(),
                                                                  address->displayName()))
                to.push_back(row);
        }
        message.setToRecipients(to);
    }
};

} // namespace

void CalendarNotificationMails::postNotificationEmailForAddedMeeting(const std::shared_ptr<CalendarItem>&,
                                                                     const store::ManagedObjectContextPtr&) {}
void CalendarNotificationMails::postNotificationEmailForEditedMeeting(const std::shared_ptr<CalendarItem>&,
                                                                      std::optional<fnd::Date>,
                                                                      const store::ManagedObjectContextPtr&) {
}
void CalendarNotificationMails::postNotificationEmailForCancelledMeeting(
    const std::shared_ptr<CalendarItem>&, std::optional<fnd::Date>, const store::ManagedObjectContextPtr&) {}
void CalendarNotificationMails::postMeetingMailToRecipients(const CalendarItem&, CalendarOperationParam,
                                                            const QList<MeetingMailRecipient>&) {}

std::shared_ptr<CalendarNotificationMails> CalendarNotificationMails::shared() {
    std::lock_guard lock(notificationMailsMutex());
    return notificationMailsSlot();
}

void CalendarNotificationMails::install(std::shared_ptr<CalendarNotificationMails> mails) {
    std::lock_guard lock(notificationMailsMutex());
    notificationMailsSlot() = mails ? std::move(mails) : std::make_shared<CalendarNotificationMails>();
}

namespace CalendarModelServices {

std::shared_ptr<MessageCalendar> mailModelServices() {
    return std::make_shared<CalendarMessageServices>();
}

void installMailModelServices() {
    MailModelServices::setCalendar(mailModelServices());
}

} // namespace CalendarModelServices
