#include "activesync/services/BackgroundMailServices.h"

#include "activesync/services/ClientChangePushService.h"
#include "activesync/services/SendCalendarNotificationMail.h"
#include "activesync/services/SendMailService.h"
#include "calendar/CalendarNotificationMails.h"

void BackgroundMailServices::postNotificationEmailForAddedMeeting(
    const std::shared_ptr<CalendarItem>& item, const std::shared_ptr<store::ManagedObjectContext>& context) {
    SendCalendarNotificationMail::postNotificationEmailForAddedMeeting(item, context);
}

void BackgroundMailServices::postNotificationEmailForEditedMeeting(
    const std::shared_ptr<CalendarItem>& item, std::optional<fnd::Date> instanceId,
    const std::shared_ptr<store::ManagedObjectContext>& context) {
    SendCalendarNotificationMail::postNotificationEmailForEditedMeeting(item, instanceId, context);
}

void BackgroundMailServices::postNotificationEmailForCancelledMeeting(
    const std::shared_ptr<CalendarItem>& item, std::optional<fnd::Date> instanceId,
    const std::shared_ptr<store::ManagedObjectContext>& context) {
    SendCalendarNotificationMail::postNotificationEmailForCancelledMeeting(item, instanceId, context);
}

std::shared_ptr<BackgroundMailServices> BackgroundMailServices::sharedInstance() {
    static const auto instance = [] {
        const auto delegate = std::make_shared<ControllerAttachmentDelegate>();
        return std::make_shared<BackgroundMailServices>(
            AttachmentDownloadService::create(delegate, delegate));
    }();
    return instance;
}

void BackgroundMailServices::install() {
    ControllerServices::install(sharedInstance());
}

BackgroundMailServices::BackgroundMailServices(std::shared_ptr<AttachmentDownloadService> downloads)
    : downloads_(std::move(downloads)) {}

void BackgroundMailServices::registerClientChangeOccurred() {
    ClientChangePushService::sharedInstance().setRegisterClientChangeOccurred(true);
}

void BackgroundMailServices::queuePrefetchRequestsForFileAttachments(
    const std::vector<std::shared_ptr<FileAttachment>>& attachments, const QString& accountId) {
    downloads_->queuePrefetchRequestsForFileAttachments(attachments, accountId);
}

std::shared_ptr<fnd::Operation>
BackgroundMailServices::queueUserRequestForFileAttachment(const std::shared_ptr<FileAttachment>& attachment,
                                                          AttachmentDownloadCallbacks callbacks,
                                                          const QString& accountId) {
    return downloads_->queueUserRequestForFileAttachment(attachment, std::move(callbacks), accountId);
}

void BackgroundMailServices::cancelDownloadOperation(const std::shared_ptr<fnd::Operation>& operation) {
    downloads_->cancelDownloadOperation(operation);
}

void BackgroundMailServices::cancelDownloadOperationWithFileAttachmentId(const store::ManagedObjectID& id) {
    downloads_->cancelDownloadOperationWithFileAttachmentId(id);
}

void installBackgroundMailServices() {
    BackgroundMailServices::install();
    CalendarNotificationMails::install(std::make_shared<SendCalendarNotificationMails>());
    CalendarModelServices::installMailModelServices();
    // The meeting mails go out through the outbox like any other message.
    SendCalendarNotificationMail::setOutboxSubmission([](const store::ManagedObjectID& message) {
        SendMailService::sharedInstance()->queueMessageForDeliveryWithMessageId(message);
    });
}
