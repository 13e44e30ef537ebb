#include "ui/attachments/PreviewAttachmentActions.h"

#include "app/shell/ShellServices.h"
#include "logging/TvnLog.h"
#include "mail/FileAttachment.h"
#include "mail/MessageItem.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "ui/attachments/FileAttachmentStateManager.h"
#include "ui/attachments/FileAttachmentTableViewController.h"
#include "ui/attachments/OfflineAttachmentActions.h"

PreviewAttachmentActions::PreviewAttachmentActions(store::ManagedObjectContextPtr context)
    : context_(std::move(context)) {}

void PreviewAttachmentActions::install() {
    DocumentPreviewServices::setStandardAttachmentActions(std::make_shared<PreviewAttachmentActions>());
}

store::ManagedObjectContextPtr PreviewAttachmentActions::context() const {
    if (context_)
        return context_;
    const auto stack = StoreStack::sharedInstance();
    return stack ? stack->managedObjectContext() : nullptr;
}

std::shared_ptr<FileAttachment> PreviewAttachmentActions::attachment(const store::ManagedObjectID& id) const {
    const auto in = context();
    if (!in)
        return nullptr;
    fnd::Error error;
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
    if (const auto found = attachment(id))
        OfflineAttachmentActions::markAttachmentsAsOffline(screen, {found});
}

void PreviewAttachmentActions::markNotOffline(ui::ViewController& screen, const store::ManagedObjectID& id,
                                              std::function<void()> removed) {
    if (const auto found = attachment(id))
        OfflineAttachmentActions::markAttachmentsAsNotOffline(screen, {found}, std::move(removed));
}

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
    ShellServices& shell = ShellServices::shared();
    ShellServices::MessagePickerCallbacks callbacks;
    callbacks.newMessage = [copy, in, account] {
        auto message = MessageItem::insertInManagedObjectContext(in);
        const auto& compose = ShellServices::shared().presentComposeMessage;
        if (!message || !compose) {
            // Nothing takes the copy: it goes.
            if (message)
                in->deleteObject(message);
            if (!copy->isDeleted())
                in->deleteObject(copy);
            return;
        }
        message->setExchangeAccount(account);
        message->addFileAttachmentsObject(copy);
        compose(message, {}, std::nullopt, std::nullopt);
    };
    callbacks.existingMessage = [copy](const std::shared_ptr<MessageItem>& message) {
        if (const auto& reply = ShellServices::shared().presentReplyAllToMessage)
            reply(message, {copy}, std::nullopt, std::nullopt);
    };
    // The copy made for the chooser goes with it.
    callbacks.cancelled = [copy, in] {
        if (!copy->isDeleted())
            in->deleteObject(copy);
    };
    if (!shell.presentSelectMessage) {
        callbacks.newMessage();
        return;
    }
    shell.presentSelectMessage(account ? account->accountId() : QString(), copy, std::move(callbacks));
}
