#include "activesync/services/BackgroundMailServices.h"

#include "activesync/services/SendCalendarNotificationMail.h"
#include "activesync/services/SendMailService.h"
#include "calendar/CalendarNotificationMails.h"

void BackgroundMailControllerServices::postNotificationEmailForAddedMeeting(
    const std::shared_ptr<CalendarItem>& item, const std::shared_ptr<store::ManagedObjectContext>& context) {
    SendCalendarNotificationMail::postNotificationEmailForAddedMeeting(item, context);
}

void BackgroundMailControllerServices::postNotificationEmailForEditedMeeting(
    const std::shared_ptr<CalendarItem>& item, std::optional<fnd::Date> instanceId,
    const std::shared_ptr<store::ManagedObjectContext>& context) {
    SendCalendarNotificationMail::postNotificationEmailForEditedMeeting(item, instanceId, context);
}

void BackgroundMailControllerServices::postNotificationEmailForCancelledMeeting(
    const std::shared_ptr<CalendarItem>& item, std::optional<fnd::Date> instanceId,
    const std::shared_ptr<store::ManagedObjectContext>& context) {
    SendCalendarNotificationMail::postNotificationEmailForCancelledMeeting(item, instanceId, context);
}

void installBackgroundMailServices() {
    ControllerServices::install(std::make_shared<BackgroundMailControllerServices>());
    CalendarNotificationMails::install(std::make_shared<SendCalendarNotificationMails>());
    CalendarModelServices::installMailModelServices();
    // The meeting mails go out through the outbox like any other message.
    SendCalendarNotificationMail::setOutboxSubmission([](const store::ManagedObjectID& message) {
        SendMailService::sharedInstance()->queueMessageForDeliveryWithMessageId(message);
    });
}
