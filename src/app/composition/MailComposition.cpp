// The mail side of the application's composition: the message screen's and the attachment screens'
// services, the mail list's screens and the compose screen's services.
#include "activesync/ascontroller/ASController.h"
#include "activesync/services/BackgroundMailServices.h"
#include "activesync/services/ClientChangePushService.h"
#include "app/composition/CompositionParts.h"
#include "app/shell/ShellServices.h"
#include "management/bridge/ZulManager.h"
#include "platform/foundation/Bundle.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "store/TKUserManager.h"
#include "ui/attachments/AttachmentComposeEntries.h"
#include "ui/attachments/AttachmentDownloads.h"
#include "ui/attachments/AttachmentServices.h"
#include "ui/attachments/FileAttachmentStateManager.h"
#include "ui/attachments/FileAttachmentTableViewController.h"
#include "ui/attachments/MessageAttachmentTable.h"
#include "ui/attachments/PreviewAttachmentActions.h"
#include "ui/compose/ComposeEntries.h"
#include "ui/compose/ComposeServices.h"
#include "ui/contacts/ContactViewController.h"
#include "ui/contacts/GALContactsViewController.h"
#include "ui/eventdetails/EventDetailsViewController.h"
#include "ui/eventdetails/InvitationBlock.h"
#include "ui/maillist/FolderSelectorViewController.h"
#include "ui/maillist/MailListScreens.h"
#include "ui/messageview/MessageViewController.h"
#include "ui/messageview/MessageViewListScreens.h"
#include "ui/messageview/MessageViewServices.h"
#include "ui/settings/SettingsExportImportManager.h"
#include "ui/toolkit/ToolbarControllers.h"
#include "ui/vipstrip/VIPContactBarViewController.h"

using namespace Qt::StringLiterals;

namespace composition {

namespace {

// Move's folder chooser (the mail list's) and the contact screen of a tapped name (the contacts').
void addMailListAndContactScreens(MessageViewServices& services) {
    // The answer goes straight from the chooser to the caller, as the callback is moved through
    // untouched. It carries an optional folder id, so the receiver has to test it for a value
    // before moving anything.
    services.chooseMoveTargetFolder = [](ui::ViewController& presenter, const QString& accountId,
                                         const QString& highlightedFolderId,
                                         std::function<void(const std::optional<QString>&)> chosen) {
        FolderSelectorViewController::presentMoveTargetChooser(
            presenter, accountId, fnd::localized(u"Move Message"_s), highlightedFolderId, std::move(chosen));
    };
    // The contact screen is built and wired here but not presented; the caller gets it back and
    // decides how to show it. What happens after Save or Cancel reaches the caller only through
    // the two callbacks.
    services.contactScreen = [](const QString& emailAddress, const QString& displayName,
                                const std::shared_ptr<CertificateInfo>& certificate, const QString& accountId,
                                std::function<void()> saved,
                                std::function<void()> cancelled) -> std::shared_ptr<ui::ViewController> {
        auto contact = std::make_shared<ContactViewController>();
        contact->setCertificateInfo(certificate);
        // Turns a callback without arguments into the handler a bar button expects, dropping the
        // button item. The test inside runs at the tap, so a caller may leave out either callback:
        // an empty one gives a handler that does nothing.
        const auto handBack = [](std::function<void()> done) {
            return [done = std::move(done)](MultiActionBarButtonItem&) {
                if (done)
                    done();
            };
        };
        // Save runs the saved callback and Cancel, below, the cancelled one, each under its own
        // action name. Both callbacks are moved from here, so the parameters must not be used
        // again further down.
        contact->saveButton().addSecondaryTarget(contact, u"popContactViewControllerAndUpdateHeader"_s,
                                                 handBack(std::move(saved)));
        contact->cancelButton().addSecondaryTarget(contact, u"popContactViewController"_s,
                                                   handBack(std::move(cancelled)));
        // This call takes the display name before the address, while the enclosing lambda receives
        // the address first. Both are QString, so swapped arguments would still compile and fill
        // the contact wrongly.
        contact->setContactWithDisplayName(displayName, emailAddress, accountId);
        return contact;
    };
}

// Looks the stack up on every call and answers null while there is none. It is handed on as a
// function, so the context is fetched when a screen asks for it and not when the services are put
// together.
store::ManagedObjectContextPtr storeMainContext() {
    const auto stack = StoreStack::sharedInstance();
    return stack ? stack->managedObjectContext() : nullptr;
}

// The shared controller services are held under their base type, and the download service is
// reached only through the background mail type. If nothing is installed, or an object of another
// type, the cast gives null and so does this function.
std::shared_ptr<AttachmentDownloadService> attachmentDownloadService() {
    const auto services = std::dynamic_pointer_cast<BackgroundMailServices>(ControllerServices::shared());
    return services ? services->attachmentDownloadService() : nullptr;
}

// The attachment screens' services, without the message screen (added once that is built).
std::shared_ptr<AttachmentServices> attachmentServices() {
    auto services = std::make_shared<AttachmentServices>();
    services->mainContext = &storeMainContext;
    // Asked anew on each call, so a change of the logged on account after composition is seen by
    // the attachment screens. Storing the id here would freeze the account of start-up.
    services->loggedOnAccountId = [] { return TKUserManager::sharedInstance().loggedOnAccountId(); };
    // The download service is passed as the address of its lookup function, not as a result. The
    // controller's background services therefore need not be installed yet when this line runs.
    services->downloads = std::make_shared<ControllerAttachmentDownloads>(ASController::sharedInstance(),
                                                                          &attachmentDownloadService);
    services->changes = std::make_shared<StoredAttachmentChanges>();
    services->previews.isSharedDevicesInstallation = [] { return ZulManager::isSharedDevicesInstallation(); };
    // The shell's compose and message chooser are read when used: compose installs them later.
    services->composeWithAttachments = [](const std::shared_ptr<MessageItem>& message,
                                          const AttachmentServices::Attachments& attachments) {
        // The hook is bound by reference and tested at the moment of use. While no compose hook is
        // installed the request ends here without a screen and without a report to the caller;
        // reply all below behaves the same.
        if (const auto& present = ShellServices::shared().presentComposeMessage)
            present(message, attachments, std::nullopt, std::nullopt);
    };
    services->replyAllWithAttachments = [](const std::shared_ptr<MessageItem>& message,
                                           const AttachmentServices::Attachments& attachments) {
        if (const auto& reply = ShellServices::shared().presentReplyAllToMessage)
            reply(message, attachments, std::nullopt, std::nullopt);
    };
    // The choice is taken by value because its callbacks are moved on to the chooser. At most one
    // route is followed: the installed chooser, or the fallback to a new message.
    services->selectMessage = [](const QString& accountId, const std::shared_ptr<FileAttachment>& attachment,
                                 AttachmentServices::MessageChoice choice) {
        const auto& select = ShellServices::shared().presentSelectMessage;
        if (!select) {
            // Without a message chooser there is no existing message to pick, so the attachment
            // goes to a new message if that callback is set. The existing message and cancelled
            // callbacks are dropped unused in this case.
            if (choice.newMessage)
                choice.newMessage();
            return;
        }
        // The three callbacks are matched by position: new message, existing message, cancelled.
        // Their order must follow the hook's own structure, since callbacks of the same type could
        // be exchanged without a compile error.
        select(
            accountId, attachment,
            {std::move(choice.newMessage), std::move(choice.existingMessage), std::move(choice.cancelled)});
    };
    services->importSettings = [](const QByteArray& data, const QString& senderAddress,
                                  const std::shared_ptr<ui::ViewController>& presenter,
                                  const std::shared_ptr<TKExchangeAccount>& account) {
        SettingsExportImportManager::sharedInstance()->importSettingsFromData(data, senderAddress, presenter,
                                                                              account);
    };
    return services;
}

} // namespace

// Builds the attachment services and the message screen's services, which refer to each other, and
// returns both. The caller has to keep the returned parts: the attached mail opener holds the
// message services weakly and gives no screen once they are released.
MessageViewParts composeMessageView() {
    MessageViewParts parts;
    parts.attachments = attachmentServices();
    parts.messageView = std::make_shared<MessageViewServices>();
    MessageViewServices& messageView = *parts.messageView;
    // The change writer gets a callback that raises the push service's flag for a client change.
    // The service is looked up when the callback runs, not here.
    messageView.changes = std::make_shared<StoredMessageChanges>(
        [] { ClientChangePushService::sharedInstance().setRegisterClientChangeOccurred(true); });
    // A plain pointer to the shared controller. The services do not own it, so the controller has
    // to outlive them and every screen that uses them.
    messageView.accountController = &ASController::sharedInstance();
    // The installers fill the same structure in place, one after the other. A field set by two of
    // them keeps the value of the later one, so changing the order can change which screen opens.
    compose::installMessageViewServices(messageView);
    addMailListAndContactScreens(messageView);
    messageView.showMoveRefusedByOutbox = &MessageViewServices::moveRefusedAlert;
    messageView.showDeleteRefusedByOutbox = &MessageViewServices::deleteRefusedAlert;

    // The cycle: an attached mail opens in a message screen, and the message screen shows the
    // attachment table. The attachment services hold the message screen's struct weakly (filled
    // below); the composition holds both.
    parts.attachments->messageScreen =
        [weakMessageView = std::weak_ptr<const MessageViewServices>(parts.messageView)](
            const std::shared_ptr<MessageItem>& message, const store::ManagedObjectContextPtr& context,
            const std::shared_ptr<TKExchangeAccount>& account,
            bool throwaway) -> std::shared_ptr<ui::ViewController> {
        // The lock is taken when an attached mail is opened and held until the screen is made, so
        // the services cannot go away during the creation. A released composition or a null
        // message gives no screen.
        const auto services = weakMessageView.lock();
        if (!services || !message)
            return nullptr;
        // The throwaway flag picks the factory: true gives the screen that deletes its message on
        // closing, false the ordinary one. Passing true for a message that is to be kept would
        // lose it.
        return throwaway ? MessageViewController::createWithDeleteOnCloseMessage(message, context, account,
                                                                                 *services)
                         : MessageViewController::createWithMessage(message, context, account, *services);
    };
    // The previews' row actions work on a copy of the services made whole.
    parts.attachments->previews.attachmentActions =
        std::make_shared<PreviewAttachmentActions>(*parts.attachments);

    // Another handle to the same object, read only from here on. The message services' closures
    // below hold it strongly, which makes no ownership ring because the way back, in
    // messageScreen, is weak.
    const std::shared_ptr<const AttachmentServices> attachments = parts.attachments;
    // The event details: the meeting block of an invitation and the screen of a calendar file.
    InvitationBlock::install(messageView, [attachments] {
        // The event details services are put together each time this maker is called, from the
        // standard set with these attachment services added.
        return EventDetailsInstallation::withAttachments(EventDetailsServices::standard(), attachments);
    });
    // The calendar file opener is copied from the message services at this point, so it has to be
    // in place before this statement. An opener assigned to the field later would not reach the
    // attachment table.
    messageView.attachmentTable = [attachments, calendarFileScreen = messageView.calendarFileScreen](
                                      const MessageItemPtr& message, double) -> std::shared_ptr<ui::View> {
        return MessageAttachmentTable::create(message, *attachments, calendarFileScreen);
    };

    // Expired offline files go at start and each time the application becomes active.
    parts.offlineFiles = std::make_shared<FileAttachmentStateManager>(
        [] {
            // Answers true only when a stack exists and has its store coordinator. The null test
            // comes first, so a call before the stack is created gives false instead of a
            // dereference of null.
            const auto stack = StoreStack::sharedInstance();
            return stack && stack->havePersistentStoreCoordinator();
        },
        [] { return ManagedObjectContextUtils::createContext(); });
    return parts;
}

// The installers fill one structure by reference, each adding its own screens. The parts passed in
// must already be complete, that is, come from composeMessageView.
MailListScreens mailListScreens(const MessageViewParts& messageView) {
    MailListScreens screens;
    MessageViewListScreens::install(screens, messageView.messageView);
    compose::installMailListComposeScreen(screens);
    FileAttachmentTableViewController::install(screens, messageView.attachments);
    // Assigned after the installers have run, so this maker replaces whatever they may have put
    // into the same field.
    screens.vipContactStrip = VIPContactBarViewController::makerForMailList(nullptr);
    return screens;
}

// Extends compose services the caller already has, and leaves the fields not touched by these two
// steps as they were.
void installComposeServices(ComposeServices& services, const MessageViewParts& messageView) {
    AttachmentComposeEntries::install(services, messageView.attachments);
    services.directoryPicker =
        [](const QString& superTitle, const QString&,
           ComposeServices::PickedRecipient picked) -> std::shared_ptr<ui::ViewController> {
        // The picker's second text argument is ignored. The screen takes the callback first and
        // the title second, the reverse of the order in which the lambda receives them.
        return std::make_shared<GALContactsViewController>(std::move(picked), superTitle);
    };
}

} // namespace composition
