/*
 * Lists and observes the download queue through a service looked up anew on each call, while
 * starts and cancels go to the account controller.
 */
#include "ui/attachments/AttachmentDownloads.h"

#include "activesync/ascontroller/ASController.h"
#include "activesync/services/AttachmentDownloadOperation.h"
#include "activesync/services/AttachmentDownloadService.h"
#include "mail/FileAttachment.h"
#include "store/TKExchangeAccount.h"

// The controller is held by reference and must outlive this object.
ControllerAttachmentDownloads::ControllerAttachmentDownloads(
    ASController& controller, std::function<std::shared_ptr<AttachmentDownloadService>()> service)
    : controller_(controller)
    , service_(std::move(service)) {}

fnd::ObserverToken ControllerAttachmentDownloads::observeQueue(std::function<void()> changed) {
    const auto service = service_ ? service_() : nullptr;
    // The empty token means nothing was registered; a service that appears later isn't observed
    // until this is called again.
    if (!service)
        return {};
    return service->registerOperationQueueObserver(
        [changed = std::move(changed)](const QString&, fnd::KeyValuePhase phase) {
            // Other phases are skipped so that changed runs after the list has changed, not
            // before.
            if (phase == fnd::KeyValuePhase::DidChange)
                changed();
        });
}

std::vector<AttachmentDownloads::OperationPtr> ControllerAttachmentDownloads::operations() {
    std::vector<OperationPtr> found;
    if (const auto service = service_ ? service_() : nullptr) {
        for (const auto& operation : service->attachmentDownloadQueue().operations())
            if (auto download = std::dynamic_pointer_cast<AttachmentDownloadOperation>(operation))
                found.push_back(std::move(download));
    }
    return found;
}

void ControllerAttachmentDownloads::startDownload(const std::shared_ptr<FileAttachment>& attachment) {
    const auto account = attachment ? attachment->exchangeAccount() : nullptr;
    // Covers both a null attachment and one without an account.
    if (!account)
        return;
    controller_.getAttachmentAsync(attachment, {}, account->accountId(), nullptr);
}

void ControllerAttachmentDownloads::cancel(const OperationPtr& operation) {
    controller_.cancelAttachmentDownload(operation);
}
