// The background mail services in place of the do-nothing hooks of the areas below them: the
// controller's attachment downloads, client-change flag and organiser meeting mails, the calendar
// model's meeting mails (SendCalendarNotificationMail, handed to the outbox) and the calendar side
// of meeting mail in the mail model.
#pragma once

#include "activesync/ascontroller/ControllerServices.h"
#include "activesync/services/AttachmentDownloadService.h"
#include "activesync/services/OutboxAttachmentDownloads.h"

// The background mail services the account controller calls: the shared download service, sending
// through the controller, the client-change push flag and the organiser's meeting mails.
class BackgroundMailServices : public ControllerServices {
public:
    // Made once, on first use, with the controller as the download delegates.
    static std::shared_ptr<BackgroundMailServices> sharedInstance();
    // Installs the shared instance as the controller's services.
    static void install();
    // The attachment prefetch of the installed services started or stopped, as the auto-download
    // setting now says (nothing when other services are installed).
    static void setAllowAutoDownloadOnWifi(bool on);
    // Whether protected data is available, for the attachment downloads of the installed services
    // (none run while it is not; nothing when other services are installed).
    static void setProtectedDataAvailable(bool available);

    explicit BackgroundMailServices(std::shared_ptr<AttachmentDownloadService> downloads);
    const std::shared_ptr<AttachmentDownloadService>& attachmentDownloadService() const { return downloads_; }

    void registerClientChangeOccurred() override;
    void
    queuePrefetchRequestsForFileAttachments(const std::vector<std::shared_ptr<FileAttachment>>& attachments,
                                            const QString& accountId) override;
    std::shared_ptr<fnd::Operation>
    queueUserRequestForFileAttachment(const std::shared_ptr<FileAttachment>& attachment,
                                      AttachmentDownloadCallbacks callbacks,
                                      const QString& accountId) override;
    void cancelDownloadOperation(const std::shared_ptr<fnd::Operation>& operation) override;
    void cancelDownloadOperationWithFileAttachmentId(const store::ManagedObjectID& id) override;
    void postNotificationEmailForAddedMeeting(
        const std::shared_ptr<CalendarItem>& item,
        const std::shared_ptr<store::ManagedObjectContext>& context) override;
    void postNotificationEmailForEditedMeeting(
        const std::shared_ptr<CalendarItem>& item, std::optional<fnd::Date> instanceId,
        const std::shared_ptr<store::ManagedObjectContext>& context) override;
    void postNotificationEmailForCancelledMeeting(
        const std::shared_ptr<CalendarItem>& item, std::optional<fnd::Date> instanceId,
        const std::shared_ptr<store::ManagedObjectContext>& context) override;

private:
    std::shared_ptr<AttachmentDownloadService> downloads_;
};

// The outbox's attachment downloads answered by the download service: the attachments of a reply or
// forward that are not on the device are downloaded as user requests (queued at once, ahead of
// prefetch), and exactly one of the outbox's three callbacks runs for each, also when the service
// ends the download without calling back (cancelled before it started).
class ServiceOutboxAttachmentDownloads : public OutboxAttachmentDownloads {
public:
    explicit ServiceOutboxAttachmentDownloads(std::shared_ptr<AttachmentDownloadService> service);

    std::shared_ptr<OutboxAttachmentDownload>
    downloadAttachment(const QString& accountId, const std::shared_ptr<FileAttachment>& attachment,
                       fnd::Block success, FailureCallback failure, fnd::Block cancelled,
                       fnd::Error* error) override;

private:
    std::weak_ptr<AttachmentDownloadService> service_;
};

// Installs the controller's services and the outbox's attachment downloads over the shared download
// service. The delegate's start-up chain calls it once the store is open: the download service, made
// here, reads the store's pending prefetches when auto-download is on. (The calendar model's meeting
// mails and their way into the outbox need no store: the application's composition installs them.)
void installBackgroundMailServices();
