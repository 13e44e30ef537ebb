#include "ui/attachments/AttachmentComposeEntries.h"

#include "ui/attachments/FileAttachmentTableViewController.h"
#include "ui/attachments/OmbrelManager.h"
#include "ui/compose/ComposeServices.h"
#include "ui/compose/NewMessageViewController.h"

namespace {

// The compose screen's request waiting for the file-sharing application's links: the manager holds
// its delegate weakly, so the one request waiting at a time is kept here.
class ComposeFileSharingRequest : public OmbrelManagerProtocol {
public:
    explicit ComposeFileSharingRequest(std::function<void(const QString& linksHtml)> returned)
        : returned_(std::move(returned)) {}
    void didReceiveOmbrelLinks(const std::vector<OmbrelLink>& links) override {
        if (returned_)
            returned_(OmbrelHelper::htmlStringFromAttachmentLinksReturnedByOmbrelApp(links));
    }

private:
    std::function<void(const QString& linksHtml)> returned_;
};

std::shared_ptr<ComposeFileSharingRequest>& waitingRequest() {
    static std::shared_ptr<ComposeFileSharingRequest> request;
    return request;
}

} // namespace

namespace AttachmentComposeEntries {

void install(ComposeServices& services) {
    services.mailAttachmentsChooser =
        [](const QString& accountId,
           ComposeServices::ChosenAttachments chosen) -> std::shared_ptr<ui::ViewController> {
        FileAttachmentTableViewController::Callbacks callbacks;
        callbacks.chose = [chosen](FileAttachmentTableViewController&,
                                   const FileAttachmentTableViewController::Attachments& attachments) {
            if (chosen)
                chosen(attachments);
        };
        callbacks.cancelled = [chosen](FileAttachmentTableViewController&) {
            if (chosen)
                chosen({});
        };
        return std::make_shared<FileAttachmentTableViewController>(
            accountId, FileAttachmentTableViewController::Picker, std::move(callbacks));
    };
    services.fileSharingLinks = [](NewMessageViewController& screen,
                                   std::function<void(const QString& linksHtml)> returned) {
        auto request = std::make_shared<ComposeFileSharingRequest>(std::move(returned));
        waitingRequest() = request;
        OmbrelManager::onAttachFromOmbrelAppSelectedWithDelegate(screen, request);
    };
}

} // namespace AttachmentComposeEntries
