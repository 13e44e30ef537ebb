#pragma once
// The background mail services installed as the application installs them (the controller's
// services, the outbox's attachment downloads, the meeting mails posted through the outbox), with
// the outbox sending when asked; everything uninstalled again when the object goes.
#include "activesync/ascontroller/ControllerServices.h"
#include "activesync/services/BackgroundMailServices.h"
#include "activesync/services/OutboxAttachmentDownloads.h"
#include "activesync/services/SendCalendarNotificationMail.h"
#include "activesync/services/SendMailService.h"
#include "calendar/CalendarNotificationMails.h"

namespace testsupport {

class InstalledMailServices {
public:
    enum class Outbox { Idle, Sending };
    explicit InstalledMailServices(Outbox outbox = Outbox::Sending) {
        installBackgroundMailServices();
        // The meeting mails, through the outbox, as the application's composition installs them.
        CalendarNotificationMails::install(std::make_shared<SendCalendarNotificationMails>());
        CalendarModelServices::installMailModelServices();
        SendCalendarNotificationMail::setOutboxSubmission([](const store::ManagedObjectID& message) {
            SendMailService::sharedInstance()->queueMessageForDeliveryWithMessageId(message);
        });
        if (outbox == Outbox::Sending) {
            SendMailService::resetSharedInstanceForTesting();
            SendMailService::sharedInstance()->setProtectedDataAvailable(true);
            SendMailService::sharedInstance()->startSendMailProcessing();
        }
    }
    ~InstalledMailServices() {
        SendCalendarNotificationMail::setOutboxSubmission(nullptr);
        CalendarNotificationMails::install(nullptr);
        OutboxAttachmentDownloads::install(nullptr);
        ControllerServices::install(nullptr);
    }
    InstalledMailServices(const InstalledMailServices&) = delete;
    InstalledMailServices& operator=(const InstalledMailServices&) = delete;
};

} // namespace testsupport
