/*
 * Connects the account controller and the outbox to one shared attachment download service.
 * Controller calls are mostly handed straight on to that service, to the change-push flag or to
 * the meeting mail sender. An outbox download is queued as a user request and wrapped in a small
 * object that listens both to the operation's callbacks and to its "isFinished" value, and reduces
 * them to a single ending. Installation sets up the controller's side first, then the outbox's
 * over the same service.
 */
#include "activesync/services/BackgroundMailServices.h"

#include "activesync/ascontroller/ASController.h"
#include "activesync/services/AttachmentDownloadOperation.h"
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
    // The initializer runs once even if several threads make the first call together, and the
    // static pointer then keeps the services and their download service alive. One delegate object
    // fills both parameters because it implements both interfaces.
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

// Asks for the installed services rather than sharedInstance(), so changing the setting does not
// create the download service as a side effect.
void BackgroundMailServices::setAllowAutoDownloadOnWifi(bool on) {
    if (const auto installed =
            std::dynamic_pointer_cast<BackgroundMailServices>(ControllerServices::shared()))
        installed->attachmentDownloadService()->setAutoDownloadOnWifi(on);
}

// The value is dropped, not kept for later, when other services are installed, so it has to be set
// after install(). Until then the service's flag stays at its initial false.
void BackgroundMailServices::setProtectedDataAvailable(bool available) {
    if (const auto installed =
            std::dynamic_pointer_cast<BackgroundMailServices>(ControllerServices::shared()))
        installed->attachmentDownloadService()->setProtectedDataAvailable(available);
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

namespace {

// One outbox download over a download operation: the first of its endings is passed on, the rest
// are dropped; an operation that finishes without calling back counts as cancelled.
class ServiceOutboxDownload : public OutboxAttachmentDownload,
                              public std::enable_shared_from_this<ServiceOutboxDownload> {
public:
    ServiceOutboxDownload(std::weak_ptr<AttachmentDownloadService> service, fnd::Block success,
                          OutboxAttachmentDownloads::FailureCallback failure, fnd::Block cancelled)
        : service_(std::move(service))
        , success_(std::move(success))
        , failure_(std::move(failure))
        , cancelled_(std::move(cancelled)) {}

    // The callbacks hold weak references, so a queued operation does not keep this object alive;
    // once the outbox lets go of it, later endings are ignored. The object must already be owned
    // by a shared_ptr, or weak_from_this() is empty and no ending gets through.
    AttachmentDownloadCallbacks callbacks() {
        const std::weak_ptr<ServiceOutboxDownload> weak = weak_from_this();
        AttachmentDownloadCallbacks callbacks;
        // The ending is claimed before the callback is tested, so an empty success callback still
        // uses it up and a later finish is not reported as cancelled.
        callbacks.success = [weak](const AttachmentDownloadCallbacks::RequestPtr&) {
            if (const auto self = weak.lock(); self && self->claim() && self->success_)
                self->success_();
        };
        callbacks.failure = [weak](const AttachmentDownloadCallbacks::RequestPtr&, const fnd::Error& error) {
            if (const auto self = weak.lock(); self && self->claim() && self->failure_)
                self->failure_(error);
        };
        callbacks.cancelled = [weak](const AttachmentDownloadCallbacks::RequestPtr&) {
            if (const auto self = weak.lock())
                self->endCancelled();
        };
        return callbacks;
    }

    // Catches an operation that finishes without calling back. This depends on the operation
    // calling back before it announces "isFinished": whichever comes first claims the ending, so a
    // success arriving afterwards would be lost to cancelled.
    void watch(const std::shared_ptr<AttachmentDownloadOperation>& operation) {
        operation_ = operation;
        const std::weak_ptr<ServiceOutboxDownload> weak = weak_from_this();
        const std::weak_ptr<AttachmentDownloadOperation> weakOperation = operation;
        // The operation is captured weakly too, since a strong reference could let it keep itself
        // alive through its own observer.
        finishedToken_ = operation->observeValueForKey(
            u"isFinished", [weak, weakOperation](const QString&, fnd::KeyValuePhase phase) {
                const auto self = weak.lock();
                const auto watched = weakOperation.lock();
                if (self && watched && phase == fnd::KeyValuePhase::DidChange && watched->isFinished())
                    self->endCancelled();
            });
        // An operation that finished before the observer was registered sends no further change,
        // so the value is checked once more. Registering first leaves no gap between the two; if
        // both notice the same finish, the second claim fails.
        if (operation->isFinished())
            endCancelled();
    }

    // Goes through the service while it exists and falls back to the operation itself. No ending
    // is claimed here: the cancelled callback runs when the operation reports back or finishes.
    void cancel() override {
        const auto operation = operation_.lock();
        const auto service = service_.lock();
        if (operation && service)
            service->cancelDownloadOperation(operation);
        else if (operation)
            operation->cancel();
    }

private:
    // exchange() returns the previous value: the first caller gets false and wins, later ones get
    // true and lose. Being atomic, it also settles callbacks racing on different threads.
    bool claim() { return !ended_.exchange(true); }
    void endCancelled() {
        if (claim() && cancelled_)
            cancelled_();
    }

    std::weak_ptr<AttachmentDownloadService> service_;
    std::weak_ptr<AttachmentDownloadOperation> operation_;
    fnd::Block success_;
    OutboxAttachmentDownloads::FailureCallback failure_;
    fnd::Block cancelled_;
    std::atomic<bool> ended_{false};
    fnd::ObserverToken finishedToken_;
};

} // namespace

ServiceOutboxAttachmentDownloads::ServiceOutboxAttachmentDownloads(
    std::shared_ptr<AttachmentDownloadService> service)
    : service_(std::move(service)) {}

// A null return comes with the error set and no handle to cancel; otherwise the caller should keep
// the handle until an ending arrives, as the callbacks reach it weakly.
std::shared_ptr<OutboxAttachmentDownload> ServiceOutboxAttachmentDownloads::downloadAttachment(
    const QString& accountId, const std::shared_ptr<FileAttachment>& attachment, fnd::Block success,
    FailureCallback failure, fnd::Block cancelled, fnd::Error* error) {
    const auto service = service_.lock();
    if (!service || !attachment) {
        fnd::setError(error, ASControllerErrors::controllerFileAttachmentDownloadError());
        return nullptr;
    }
    const auto download = std::make_shared<ServiceOutboxDownload>(service_, std::move(success),
                                                                  std::move(failure), std::move(cancelled));
    const auto operation =
        service->queueUserRequestForFileAttachment(attachment, download->callbacks(), accountId);
    // The local download object is released on this return, so callbacks still held elsewhere find
    // it gone and do nothing.
    if (!operation) {
        fnd::setError(error, ASControllerErrors::controllerFileAttachmentDownloadError());
        return nullptr;
    }
    // Watching has to follow queueing, because the operation is made from the callbacks. It may
    // have finished by now, which watch() allows for.
    download->watch(operation);
    return download;
}

// Both sides use the same shared instance, so outbox and controller downloads go through one
// queue. The outbox side refers to the service weakly and relies on that instance to keep it
// alive.
void installBackgroundMailServices() {
    BackgroundMailServices::install();
    OutboxAttachmentDownloads::install(std::make_shared<ServiceOutboxAttachmentDownloads>(
        BackgroundMailServices::sharedInstance()->attachmentDownloadService()));
}
