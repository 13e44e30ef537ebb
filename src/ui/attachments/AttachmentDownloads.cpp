#include "ui/attachments/AttachmentDownloads.h"

#include "activesync/ascontroller/ASController.h"
#include "activesync/services/BackgroundMailServices.h"
#include "mail/FileAttachment.h"
#include "store/TKExchangeAccount.h"

namespace {

class ControllerDownloads : public AttachmentDownloads {
public:
    fnd::ObserverToken observeQueue(std::function<void()> changed) override {
        const auto service = downloadService();
        if (!service)
            return {};
        return service->registerOperationQueueObserver(
            [changed = std::move(changed)](const QString&, fnd::KeyValuePhase phase) {
                if (phase == fnd::KeyValuePhase::DidChange)
                    changed();
            });
    }
    std::vector<OperationPtr> operations() override {
        std::vector<OperationPtr> found;
        if (const auto service = downloadService()) {
            for (const auto& operation : service->attachmentDownloadQueue().operations())
                if (auto download = std::dynamic_pointer_cast<AttachmentDownloadOperation>(operation))
                    found.push_back(std::move(download));
        }
        return found;
    }
    void startDownload(const std::shared_ptr<FileAttachment>& attachment) override {
        const auto account = attachment ? attachment->exchangeAccount() : nullptr;
        if (!account)
            return;
        ASController::sharedInstance().getAttachmentAsync(attachment, {}, account->accountId(), nullptr);
    }
    void cancel(const OperationPtr& operation) override {
        ASController::sharedInstance().cancelAttachmentDownload(operation);
    }

private:
    static std::shared_ptr<AttachmentDownloadService> downloadService() {
        const auto services = std::dynamic_pointer_cast<BackgroundMailServices>(ControllerServices::shared());
        return services ? services->attachmentDownloadService() : nullptr;
    }
};

} // namespace

std::shared_ptr<AttachmentDownloads> AttachmentDownloads::standard() {
    static const auto downloads = std::make_shared<ControllerDownloads>();
    return downloads;
}
