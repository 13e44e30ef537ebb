/*
 * Connects the compose screen to the attachment screens by filling callbacks in ComposeServices.
 * install() stores lambdas that the compose side can run for a preview, the attachments browser or
 * file-sharing links. A preview request goes through openAttachment(), which chooses between
 * contact screen, alert, tablet presentation and phone push, and returns the controller shown or
 * null. A link request is kept in one shared slot until the next one replaces it.
 */
#include "ui/attachments/AttachmentComposeEntries.h"

#include "logging/TvnLog.h"
#include "mail/FileAttachment.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SplitViewController.h"
#include "platform/ui/WeakAction.h"
#include "ui/attachments/AttachmentPreviewScreens.h"
#include "ui/attachments/AttachmentServices.h"
#include "ui/attachments/DocumentPreviewViewControllerFactory.h"
#include "ui/attachments/FileAttachmentTableViewController.h"
#include "ui/attachments/OmbrelManager.h"
#include "ui/compose/ComposeServices.h"
#include "ui/compose/NewMessageViewController.h"
#include "ui/contacts/ContactViewController.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/toolkit/AlertUtils.h"

namespace {

// The compose screen's request waiting for the file-sharing application's links: the manager holds
// its delegate weakly, so the one request waiting at a time is kept here.
class ComposeFileSharingRequest : public OmbrelManagerProtocol {
public:
    explicit ComposeFileSharingRequest(std::function<void(const QString& linksHtml)> returned)
        : returned_(std::move(returned)) {}
    // Turns the links into HTML before passing them on, so the compose side needs no knowledge of
    // OmbrelLink. With an empty callback the answer is dropped.
    void didReceiveOmbrelLinks(const std::vector<OmbrelLink>& links) override {
        if (returned_)
            returned_(OmbrelHelper::htmlStringFromAttachmentLinksReturnedByOmbrelApp(links));
    }

private:
    std::function<void(const QString& linksHtml)> returned_;
};

std::shared_ptr<ComposeFileSharingRequest>& waitingRequest() {
    // Holds the last request strongly. Assigning a new one gives up the earlier request, and the
    // slot isn't cleared when an answer arrives.
    static std::shared_ptr<ComposeFileSharingRequest> request;
    return request;
}

// The contact screen of a card's first contact, pushed on the compose navigation.
std::shared_ptr<ui::ViewController> openContactCard(NewMessageViewController& screen,
                                                    const FileAttachment& attachment,
                                                    const AttachmentServices& services) {
    const auto contact = AttachmentPreviewScreens::contactViewControllerForDisplayingVCardAttachment(
        attachment, services.contactScreen ? services.contactScreen() : nullptr);
    ui::NavigationController* navigation = screen.navigationController();
    // With no navigation to push on, the user sees the same alert as for a card without a contact.
    if (!contact || !navigation) {
        AttachmentPreviewScreens::presentCannotPreviewVCardAlertView(screen);
        return nullptr;
    }
    navigation->pushViewController(contact, true);
    return contact;
}

// The preview shown over the compose screen on the tablet; its Done button closes it.
void presentOnTablet(NewMessageViewController& screen, const std::shared_ptr<ui::ViewController>& preview) {
    // What the compose navigation presents goes (the preview and anything above it).
    auto done = ui::weakAction(&screen, [](NewMessageViewController& compose) {
        // The dismissal is asked of the navigation controller when there is one, else of the
        // compose screen. The screen is held weakly, so the button doesn't keep it alive.
        ui::ViewController* presenter = compose.navigationController()
                                            ? static_cast<ui::ViewController*>(compose.navigationController())
                                            : &compose;
        if (presenter->presentedViewController())
            presenter->dismissViewControllerAnimated(true);
    });
    // A split preview is presented as it is and gets its button inside. Another preview is wrapped
    // in a navigation controller, because its Done button sits in a navigation item. Both paths
    // move from done, so this branch has to return: going on would use an action already given
    // away.
    if (const auto split = std::dynamic_pointer_cast<ui::SplitViewController>(preview)) {
        DocumentPreviewViewControllerFactory::addDoneButtonToSplitPreview(*split, std::move(done));
        screen.presentViewController(split, true);
        return;
    }
    preview->navigationItem().setLeftBarButtonItem(
        ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Done, std::move(done)));
    auto navigation = std::make_shared<AppNavigationController>(preview);
    navigation->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
    screen.presentViewController(navigation, true);
}

} // namespace

namespace AttachmentComposeEntries {

std::shared_ptr<ui::ViewController> openAttachment(NewMessageViewController& screen,
                                                   const std::shared_ptr<FileAttachment>& attachment,
                                                   const AttachmentServices& services) {
    if (!attachment)
        return nullptr;
    // Cards are sorted out first: they go to the contact screen and don't pass through the preview
    // steps below.
    if (attachment->isContactVCardFile())
        return openContactCard(screen, *attachment, services);
    const DocumentPreviewServices& previews = services.previews;
    if (!attachment->previewAllowed()) {
        TVN_LOG(TVNLOG_ERROR, u"Attachment preview not allowed.");
        ViewControllerAlertController::presentCannotOpenAttachmentAlertController(screen);
        return nullptr;
    }
    // The item carries the path, digest, name, type and action setting; the factory is given
    // nothing else about the attachment when it picks a preview.
    auto item = std::make_shared<AttachmentPreviewItem>(
        fnd::Url::fromFilePath(attachment->absoluteFilePath()), attachment->sha256(),
        attachment->displayName(), attachment->mimeType(), attachment->actionEnabled(), std::nullopt, nullptr,
        AttachmentPreviewItem::handOverCopyBlock(), AttachmentPreviewItem::handOverCopyDeleteBlock());
    const auto preview = DocumentPreviewViewControllerFactory::previewControllerForAttachmentPreviewItem(
        item, DocumentPreviewDispositionAttachmentList, previews);
    if (!preview) {
        // The factory logged why (an archive refused by the shared-device digest check); the person
        // who tapped is told, as every other attachment list tells them.
        TVN_LOG(TVNLOG_ERROR, u"Attachment preview not allowed.");
        ViewControllerAlertController::presentCannotOpenAttachmentAlertController(screen);
        return nullptr;
    }
    // The tablet presents over the screen, so this branch needs no navigation controller. The
    // phone pushes, and without a navigation controller it shows the alert and drops the preview
    // it made.
    if (ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad) {
        presentOnTablet(screen, preview);
        return preview;
    }
    ui::NavigationController* navigation = screen.navigationController();
    if (!navigation) {
        ViewControllerAlertController::presentCannotOpenAttachmentAlertController(screen);
        return nullptr;
    }
    navigation->pushViewController(preview, true);
    return preview;
}

// attachments must not be null: the preview and chooser lambdas dereference it when they run, not
// here. They hold shared ownership, so the services live at least as long as these callbacks are
// stored.
void install(ComposeServices& services, std::shared_ptr<const AttachmentServices> attachments) {
    services.attachmentPreview = [attachments](NewMessageViewController& screen,
                                               const std::shared_ptr<FileAttachment>& attachment) {
        return openAttachment(screen, attachment, *attachments);
    };
    services.attachedMailScreen = attachedMailScreenOpener(attachments);
    services.mailAttachmentsChooser =
        [attachments](const QString& accountId,
                      ComposeServices::ChosenAttachments chosen) -> std::shared_ptr<ui::ViewController> {
        FileAttachmentTableViewController::Callbacks callbacks;
        // Both outcomes go to the same function. Picking two files passes a list of two and
        // cancelling passes an empty list, so an empty list has to be read as "add nothing".
        callbacks.chose = [chosen](FileAttachmentTableViewController&,
                                   const FileAttachmentTableViewController::Attachments& picked) {
            if (chosen)
                chosen(picked);
        };
        callbacks.cancelled = [chosen](FileAttachmentTableViewController&) {
            if (chosen)
                chosen({});
        };
        return std::make_shared<FileAttachmentTableViewController>(
            accountId, FileAttachmentTableViewController::Picker, *attachments, std::move(callbacks));
    };
    services.fileSharingLinks = [](NewMessageViewController& screen,
                                   std::function<void(const QString& linksHtml)> returned) {
        auto request = std::make_shared<ComposeFileSharingRequest>(std::move(returned));
        // Stored before the manager is called: its weak reference doesn't keep the request alive,
        // and the local pointer ends with this lambda.
        waitingRequest() = request;
        OmbrelManager::onAttachFromOmbrelAppSelectedWithDelegate(screen, request);
    };
}

} // namespace AttachmentComposeEntries
