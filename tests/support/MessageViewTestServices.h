// The message screen's and the attachment screens' services over the real model objects (the
// store's main context, the account controller and its download queue, the store writes), the way
// the application's composition builds them, for the tests of one screen's own rules. The other
// areas' screens are left out (a test gives recording ones where it needs them), except what the
// shell's hooks answer when used (compose with attachments, the message chooser), as in the
// application. The two structs open each other's screens: the attachment services hold the message
// screen's weakly, the kit holds both.
#pragma once

#include "MailListTestServices.h"
#include "activesync/ascontroller/ASController.h"
#include "activesync/services/BackgroundMailServices.h"
#include "activesync/services/ClientChangePushService.h"
#include "app/shell/ShellServices.h"
#include "management/bridge/ZulManager.h"
#include "store/StoreStack.h"
#include "store/TKUserManager.h"
#include "ui/attachments/AttachmentDownloads.h"
#include "ui/attachments/AttachmentServices.h"
#include "ui/attachments/MessageAttachmentTable.h"
#include "ui/attachments/PreviewAttachmentActions.h"
#include "ui/contacts/ContactScreenServices.h"
#include "ui/contacts/ContactViewController.h"
#include "ui/messageview/MessageViewController.h"
#include "ui/messageview/MessageViewServices.h"
#include "ui/settings/SettingsExportImportManager.h"

#include <memory>

namespace testsupport {

inline store::ManagedObjectContextPtr storeMainContext() {
    const auto stack = StoreStack::sharedInstance();
    return stack ? stack->managedObjectContext() : nullptr;
}

inline std::shared_ptr<AttachmentDownloadService> backgroundDownloadService() {
    const auto services = std::dynamic_pointer_cast<BackgroundMailServices>(ControllerServices::shared());
    return services ? services->attachmentDownloadService() : nullptr;
}

// The attachment screens' services on the store and the account controller (downloads: the
// controller's queue unless one is given), the mail list's model services for the message chooser,
// the contacts' contact screen and the settings import; no message screen.
inline std::shared_ptr<AttachmentServices>
storeAttachmentServices(std::shared_ptr<AttachmentDownloads> downloads = nullptr) {
    auto services = std::make_shared<AttachmentServices>();
    services->mainContext = &storeMainContext;
    services->loggedOnAccountId = [] { return TKUserManager::sharedInstance().loggedOnAccountId(); };
    services->downloads = downloads ? std::move(downloads)
                                    : std::make_shared<ControllerAttachmentDownloads>(
                                          ASController::sharedInstance(), &backgroundDownloadService);
    services->changes = std::make_shared<StoredAttachmentChanges>();
    // The message chooser over the store's main context and the account controller, as the
    // application's composition gives it the mail list's model services.
    MailListScreens model = withMailListModel(MailListScreens{}, nullptr, accountControllerFolderSync());
    model.mainContext = &storeMainContext; // the store of the moment, as the composition reads it
    services->mailListModel = std::make_shared<const MailListScreens>(std::move(model));
    services->contactScreen = [] {
        return std::make_shared<ContactViewController>(ContactScreenServices::standard());
    };
    services->previews.isSharedDevicesInstallation = [] { return ZulManager::isSharedDevicesInstallation(); };
    services->composeWithAttachments = [](const std::shared_ptr<MessageItem>& message,
                                          const AttachmentServices::Attachments& attachments) {
        if (const auto& present = ShellServices::shared().presentComposeMessage)
            present(message, attachments, std::nullopt, std::nullopt);
    };
    services->replyAllWithAttachments = [](const std::shared_ptr<MessageItem>& message,
                                           const AttachmentServices::Attachments& attachments) {
        if (const auto& reply = ShellServices::shared().presentReplyAllToMessage)
            reply(message, attachments, std::nullopt, std::nullopt);
    };
    services->selectMessage = [](const QString& accountId, const std::shared_ptr<FileAttachment>& attachment,
                                 AttachmentServices::MessageChoice choice) {
        const auto& select = ShellServices::shared().presentSelectMessage;
        if (!select) {
            if (choice.newMessage)
                choice.newMessage();
            return;
        }
        select(
            accountId, attachment,
            {std::move(choice.newMessage), std::move(choice.existingMessage), std::move(choice.cancelled)});
    };
    services->importSettings = [](const QByteArray& data, const QString& sender,
                                  const std::shared_ptr<ui::ViewController>& presenter,
                                  const std::shared_ptr<TKExchangeAccount>& account) {
        SettingsExportImportManager::sharedInstance()->importSettingsFromData(data, sender, presenter,
                                                                              account);
    };
    return services;
}

// The message screen's services on the store and the account controller: the store writes, the
// body's downloads and the plain refusal alerts; no screen of another area.
inline MessageViewServices storeMessageViewServices() {
    MessageViewServices services;
    services.changes = std::make_shared<StoredMessageChanges>(
        [] { ClientChangePushService::sharedInstance().setRegisterClientChangeOccurred(true); });
    services.accountController = &ASController::sharedInstance();
    services.showMoveRefusedByOutbox = &MessageViewServices::moveRefusedAlert;
    services.showDeleteRefusedByOutbox = &MessageViewServices::deleteRefusedAlert;
    return services;
}

struct MessageViewKit {
    std::shared_ptr<MessageViewServices> messageView;
    std::shared_ptr<AttachmentServices> attachments;
};

// Both, joined: the message screen shows the attachment table (an iCalendar file opening
// `calendarFileScreen`'s screen), and an attached or stored mail opens in a message screen with the
// kit's message services. `base` is the message screen's services to start from.
inline MessageViewKit messageViewKit(MessageViewServices base = storeMessageViewServices(),
                                     std::shared_ptr<AttachmentDownloads> downloads = nullptr) {
    MessageViewKit kit;
    kit.attachments = storeAttachmentServices(std::move(downloads));
    kit.messageView = std::make_shared<MessageViewServices>(std::move(base));
    kit.attachments->messageScreen = [weak = std::weak_ptr<const MessageViewServices>(kit.messageView)](
                                         const std::shared_ptr<MessageItem>& message,
                                         const store::ManagedObjectContextPtr& context,
                                         const std::shared_ptr<TKExchangeAccount>& account,
                                         bool throwaway) -> std::shared_ptr<ui::ViewController> {
        const auto services = weak.lock();
        if (!services || !message)
            return nullptr;
        return throwaway ? MessageViewController::createWithDeleteOnCloseMessage(message, context, account,
                                                                                 *services)
                         : MessageViewController::createWithMessage(message, context, account, *services);
    };
    kit.attachments->previews.attachmentActions =
        std::make_shared<PreviewAttachmentActions>(*kit.attachments);
    const std::shared_ptr<const AttachmentServices> attachments = kit.attachments;
    kit.messageView->attachmentTable = [attachments,
                                        messageView = std::weak_ptr<MessageViewServices>(kit.messageView)](
                                           const MessageItemPtr& message, double) {
        const auto services = messageView.lock();
        return std::static_pointer_cast<ui::View>(MessageAttachmentTable::create(
            message, *attachments, services ? services->calendarFileScreen : nullptr));
    };
    return kit;
}

} // namespace testsupport
