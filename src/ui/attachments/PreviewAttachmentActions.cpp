/*
 * Carries out what a user can do with a previewed attachment: mark it offline or not, attach a
 * copy to a message, or show the message it came from. Callers pass object ids, and each action
 * looks the attachment up afresh, so one that has since gone is noticed. The offline actions hand
 * over to OfflineAttachmentActions, while the others go through the functions in the services,
 * some of which may be unset. Attaching creates a copy in the store before the user has chosen a
 * message, and the callbacks decide what becomes of it.
 */
#include "ui/attachments/PreviewAttachmentActions.h"

#include "logging/TvnLog.h"
#include "mail/FileAttachment.h"
#include "mail/MessageItem.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationController.h"
#include "store/TKExchangeAccount.h"
#include "ui/attachments/FileAttachmentStateManager.h"
#include "ui/attachments/FileAttachmentTableViewController.h"
#include "ui/attachments/OfflineAttachmentActions.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/toolkit/AlertUtils.h"
#include "ui/toolkit/BarButtonItemButtons.h"
#include "ui/toolkit/DeviceUtils.h"
#include "ui/toolkit/ToolbarControllers.h"

PreviewAttachmentActions::PreviewAttachmentActions(AttachmentServices services,
                                                   store::ManagedObjectContextPtr context)
    : services_(std::move(services))
    , context_(std::move(context)) {
    // The previews' own row actions are these: the copy kept here needs none.
    services_.previews.attachmentActions.reset();
}

// The context given at construction wins; otherwise the main context is asked for on each call.
// The result may be null, so callers check it.
store::ManagedObjectContextPtr PreviewAttachmentActions::context() const {
    if (context_)
        return context_;
    return services_.mainContext ? services_.mainContext() : nullptr;
}

std::shared_ptr<FileAttachment> PreviewAttachmentActions::attachment(const store::ManagedObjectID& id) const {
    const auto in = context();
    if (!in)
        return nullptr;
    fnd::Error error;
    // The cast also gives null for an object of another class, so that case is logged and treated
    // like an id that is not found.
    auto object = std::dynamic_pointer_cast<FileAttachment>(in->existingObjectWithID(id, &error));
    if (!object)
        TVN_LOG(TVNLOG_ERROR, u"Couldn't file fileAttachment for objectId=%@", id.uriRepresentation());
    return object;
}

std::optional<DocumentPreviewAttachmentRow> PreviewAttachmentActions::row(const store::ManagedObjectID& id) {
    const auto found = attachment(id);
    if (!found)
        return std::nullopt;
    return DocumentPreviewAttachmentRow{found->isDeleted(), found->isMarkedForOfflineValue()};
}

bool PreviewAttachmentActions::isOfflineDocumentAllowed() {
    return FileAttachmentStateManager::isOfflineDocumentAllowed();
}

void PreviewAttachmentActions::markOffline(ui::ViewController& screen, const store::ManagedObjectID& id) {
    const auto found = attachment(id);
    // Both services are dereferenced for the call, so a missing one makes this do nothing.
    if (found && services_.changes && services_.downloads)
        OfflineAttachmentActions::markAttachmentsAsOffline(screen, {found}, *services_.changes,
                                                           *services_.downloads);
}

// The changes service goes along as a shared pointer, since the removal may happen only once the
// user has confirmed it.
void PreviewAttachmentActions::markNotOffline(ui::ViewController& screen, const store::ManagedObjectID& id,
                                              std::function<void()> removed) {
    if (const auto found = attachment(id))
        OfflineAttachmentActions::markAttachmentsAsNotOffline(screen, {found}, services_.changes,
                                                              std::move(removed));
}

// Checks the file, copies it, then offers the choice of message. The check comes before the copy,
// so a refused file leaves nothing behind in the context.
void PreviewAttachmentActions::attachToMessage(ui::ViewController& screen, const store::ManagedObjectID& id) {
    const auto found = attachment(id);
    const auto in = context();
    if (!found || !in)
        return;
    // The browser's gate: a file changed since its download does not leave.
    if (!FileAttachmentBrowserRules::containsFileAttachmentsWithValidHashValues({found})) {
        FileAttachmentBrowserRules::presentFileChangedSinceDownloadAlert(screen);
        return;
    }
    const auto copy = found->createCopy(in);
    if (!copy)
        return;
    const auto account = found->exchangeAccount();
    AttachmentServices::MessageChoice callbacks;
    // The callbacks capture the copy, the context and the service functions by value and not this
    // object, so they can run after it is gone.
    callbacks.newMessage = [copy, in, account, compose = services_.composeWithAttachments] {
        auto message = MessageItem::insertInManagedObjectContext(in);
        if (!message || !compose) {
            // Nothing takes the copy: it goes.
            if (message)
                in->deleteObject(message);
            // The copy may already have been deleted by the time this runs, hence the test.
            if (!copy->isDeleted())
                in->deleteObject(copy);
            return;
        }
        message->setExchangeAccount(account);
        message->addFileAttachmentsObject(copy);
        // The copy already belongs to the new message, so the list is empty; the reply path hands
        // the copy over in its list instead.
        compose(message, {});
    };
    callbacks.existingMessage =
        [copy, reply = services_.replyAllWithAttachments](const std::shared_ptr<MessageItem>& message) {
            if (reply)
                reply(message, {copy});
        };
    // The copy made for the chooser goes with it.
    callbacks.cancelled = [copy, in] {
        if (!copy->isDeleted())
            in->deleteObject(copy);
    };
    // Without a chooser there is nothing to ask, and the copy goes straight into a new message.
    if (!services_.selectMessage) {
        callbacks.newMessage();
        return;
    }
    services_.selectMessage(account ? account->accountId() : QString(), copy, std::move(callbacks));
}

void PreviewAttachmentActions::showMessage(ui::ViewController& screen, const store::ManagedObjectID& id,
                                           bool modal) {
    const auto found = attachment(id);
    const auto message = found ? found->inverseMessageItem() : nullptr;
    // An unknown attachment, one without a message and one whose message is deleted all end in the
    // same alert. Past this point the attachment is known to exist.
    if (!message || message->isDeleted()) {
        ViewControllerAlertController::presentEmailNotAvailableAlertController(screen);
        return;
    }
    const auto shown =
        services_.messageScreen
            ? services_.messageScreen(message, found->managedObjectContext(), found->exchangeAccount(), false)
            : nullptr;
    if (!shown)
        return;
    ui::NavigationController* navigation = screen.navigationController();
    // Pushing needs a navigation controller. Without one the message is presented modally even
    // when the caller did not ask for that, and then needs the Done button added below.
    if (!modal && navigation) {
        navigation->pushViewController(shown, true);
        return;
    }
    auto wrapped = std::make_shared<AppNavigationController>(shown);
    wrapped->setModalPresentationStyle(DeviceUtils::iPad() ? ui::ModalPresentationStyle::PageSheet
                                                           : ui::ModalPresentationStyle::FullScreen);
    // Done dismisses what the asking screen's navigation presents.
    std::weak_ptr<ui::ViewController> weakScreen = screen.weak_from_this();
    // The button refers to the asking screen weakly, so the shown message does not keep it alive.
    // The navigation controller is looked up again at the tap, and the choice between it and the
    // screen mirrors the one made for presenting, so the dismissal goes to the presenter.
    auto done = BarButtonItemUtils::doneButton([weakScreen](ui::BarButtonItem&) {
        const auto asking = weakScreen.lock();
        if (!asking)
            return;
        ui::NavigationController* under = asking->navigationController();
        (under ? static_cast<ui::ViewController&>(*under) : *asking).dismissViewControllerAnimated(true);
    });
    done->setAccessibilityIdentifier(QStringLiteral("originalEmailDone"));
    shown->navigationItem().setRightBarButtonItem(done);
    (navigation ? static_cast<ui::ViewController&>(*navigation) : screen)
        .presentViewController(wrapped, true);
}
