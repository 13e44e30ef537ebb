// The mail side of the application's composition: the compose screens' services, the message
// screen's and the attachment screens' services, and the mail list's screens.
#include "activesync/ascontroller/ASController.h"
#include "activesync/services/ClientChangePushService.h"
#include "activesync/services/OutboxAttachmentDownloads.h"
#include "activesync/services/SendMailService.h"
#include "app/composition/areas/CompositionParts.h"
#include "app/composition/areas/ModelServices.h"
#include "app/shell/ShellServices.h"
#include "platform/foundation/Bundle.h"
#include "platform/media/ImagePicker.h"
#include "smime/SMimeCertsManager.h"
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
#include "ui/contacts/ContactScreenServices.h"
#include "ui/contacts/ContactViewController.h"
#include "ui/contacts/GALContactsViewController.h"
#include "ui/folderrefresh/BaseFolderRefreshViewController.h"
#include "ui/maillist/EmailServerSearchController.h"
#include "ui/maillist/FolderSelectorViewController.h"
#include "ui/maillist/MailListChanges.h"
#include "ui/maillist/MailListScreens.h"
#include "ui/maillist/SendMailOutbox.h"
#include "ui/messageview/MessageViewController.h"
#include "ui/messageview/MessageViewListScreens.h"
#include "ui/messageview/MessageViewServices.h"
#include "ui/settings/SettingsExportImportManager.h"
#include "ui/toolkit/ScreenSwitchLock.h"
#include "ui/toolkit/ToolbarControllers.h"
#include "ui/vipstrip/VIPContactBarViewController.h"

using namespace Qt::StringLiterals;

namespace composition {

namespace {

// Move's folder chooser (the mail list's, over its model services) and the contact screen of a
// tapped name (the contacts', made with `contacts`).
void addMailListAndContactScreens(const ModelServices& model, MessageViewServices& services,
                                  const std::shared_ptr<const ContactScreenServices>& contacts) {
    // The chooser's services are made once here and owned by the lambda, so every Move shares
    // them. They come from mailListModelServices(), which sets no other screens, so the message
    // view's struct doesn't end up holding itself through its own hook.
    services.chooseMoveTargetFolder =
        [mailList = std::make_shared<const MailListScreens>(mailListModelServices(model))](
            ui::ViewController& presenter, const QString& accountId, const QString& highlightedFolderId,
            std::function<void(const std::optional<QString>&)> chosen) {
            // The title is localized at each call, not when the hook is filled. `chosen` takes an
            // optional id, so the receiver must handle an empty one as well as a folder's id.
            FolderSelectorViewController::presentMoveTargetChooser(presenter, *mailList, accountId,
                                                                   fnd::localized(u"Move Message"_s),
                                                                   highlightedFolderId, std::move(chosen));
        };
    services.contactScreen =
        [contacts](const QString& emailAddress, const QString& displayName,
                   const std::shared_ptr<CertificateInfo>& certificate, const QString& accountId,
                   std::function<void()> saved,
                   std::function<void()> cancelled) -> std::shared_ptr<ui::ViewController> {
        // A new contact screen for each tapped name; only the services in `contacts` are shared
        // between them.
        auto contact = std::make_shared<ContactViewController>(contacts);
        contact->setCertificateInfo(certificate);
        // Adapts a plain callback to the shape a button action has, dropping the button argument.
        // Callers may leave `saved` or `cancelled` empty: the check makes that a no-op, where
        // calling an empty std::function would throw std::bad_function_call.
        const auto handBack = [](std::function<void()> done) {
            return [done = std::move(done)](MultiActionBarButtonItem&) {
                if (done)
                    done();
            };
        };
        // Save and Cancel name different actions of the contact screen, and each carries its own
        // callback. Only the Save action is the one that also updates the header, so the two names
        // must not be exchanged.
        contact->saveButton().addSecondaryTarget(contact, u"popContactViewControllerAndUpdateHeader"_s,
                                                 handBack(std::move(saved)));
        contact->cancelButton().addSecondaryTarget(contact, u"popContactViewController"_s,
                                                   handBack(std::move(cancelled)));
        // The hook receives the address first and the name second, while this call takes the name
        // first. Both are QString, so a swap would still compile.
        contact->setContactWithDisplayName(displayName, emailAddress, accountId);
        return contact;
    };
}

// The attachment screens' services, without the message screen (added once that is built).
std::shared_ptr<AttachmentServices> attachmentServices(const ModelServices& model,
                                                       const std::weak_ptr<const ShellServices>& weakShell) {
    // Returned non-const on purpose: composeMessageView() still adds the contact screen, the mail
    // list's model services, the message screen and the previews' row actions.
    auto services = std::make_shared<AttachmentServices>();
    services->mainContext = model.mainContext;
    services->loggedOnAccountId = [users = model.users] { return users->loggedOnAccountId(); };
    // The account controller is dereferenced here, while the services are built, so it must exist
    // by now. The account id hook above reaches the user manager only when called.
    services->downloads =
        std::make_shared<ControllerAttachmentDownloads>(*model.accountController, model.attachmentDownloads);
    services->changes = std::make_shared<StoredAttachmentChanges>();
    services->previews.isSharedDevicesInstallation = model.policies.sharedDevice;
    services->previews.analytics = model.analytics;
    services->switchLock = ScreenSwitchLock::holder(model.switchLock);
    // The shell's compose and message chooser are read when used: they are filled later (step 3).
    services->composeWithAttachments = [weakShell](const std::shared_ptr<MessageItem>& message,
                                                   const AttachmentServices::Attachments& attachments) {
        // The locked pointer lives to the end of the if statement, so the shell's functions can't
        // be destroyed during the call. With the shell gone or its hook not filled yet, the
        // request does nothing.
        if (const auto shell = weakShell.lock(); shell && shell->presentComposeMessage)
            shell->presentComposeMessage(message, attachments, std::nullopt, std::nullopt);
    };
    services->replyAllWithAttachments = [weakShell](const std::shared_ptr<MessageItem>& message,
                                                    const AttachmentServices::Attachments& attachments) {
        // Guarded like the hook above, but on its own function: one of the two can be filled while
        // the other is still empty.
        if (const auto shell = weakShell.lock(); shell && shell->presentReplyAllToMessage)
            shell->presentReplyAllToMessage(message, attachments, std::nullopt, std::nullopt);
    };
    services->selectMessage = [weakShell](const QString& accountId,
                                          const std::shared_ptr<FileAttachment>& attachment,
                                          AttachmentServices::MessageChoice choice) {
        // Unlike the two hooks above, this one has an answer to give when the shell can't be
        // reached, so the lock and the test for the hook are separate steps.
        const auto shell = weakShell.lock();
        // One branch is nullptr, so the expression yields a temporary copy of the hook, not a
        // reference into the shell. Binding it to a const reference keeps that copy alive until
        // the lambda returns.
        const auto& select = shell ? shell->presentSelectMessage : nullptr;
        // Without a chooser the attachment goes to a new message, as if the user had picked that.
        // `existingMessage` and `cancelled` are then never called, and an empty `newMessage`
        // leaves nothing to do.
        if (!select) {
            if (choice.newMessage)
                choice.newMessage();
            return;
        }
        // The three callbacks are matched to the chooser's parameter by position: new message,
        // existing message, cancelled. A change of order there must be made here too.
        select(
            accountId, attachment,
            {std::move(choice.newMessage), std::move(choice.existingMessage), std::move(choice.cancelled)});
    };
    services->importSettings =
        [transfer = model.settingsTransfer](const QByteArray& data, const QString& senderAddress,
                                            const std::shared_ptr<ui::ViewController>& presenter,
                                            const std::shared_ptr<TKExchangeAccount>& account) {
            // transfer() is asked at each import, so the transfer object is not fetched while the
            // services are being built. It has to give a non-null object by then.
            transfer()->importSettingsFromData(data, senderAddress, presenter, account);
        };
    return services;
}

} // namespace

std::shared_ptr<ComposeServices>
composeServices(const ModelServices& model, const std::shared_ptr<const ContactScreenServices>& contacts) {
    auto services = std::make_shared<ComposeServices>();
    services->mainContext = model.mainContext;
    // The outbox service of the moment (a test may make it anew between screens).
    services->queueForDelivery = [outboxOfTheMoment =
                                      model.outbox](ComposeServices::OutboxDelivery delivery) {
        // Held in a local for the whole delivery, so both branches below use the one outbox
        // obtained for this message.
        const auto outbox = outboxOfTheMoment();
        // A long id from a search result decides which overload is used. If it is set, the
        // previous item, folder and meeting instance ids are not passed on, even when they have
        // values. If it is empty, those three go instead. Only one branch runs, so `saved` is
        // moved once.
        if (!delivery.searchResultLongId.isEmpty())
            outbox->queueMessageForDeliveryWithMessageId(
                delivery.message, delivery.searchResultLongId, delivery.messageType, delivery.smimeOperations,
                delivery.recipientCertificates, 1, std::move(delivery.saved));
        else
            outbox->queueMessageForDeliveryWithMessageId(
                delivery.message, delivery.previousItemId, delivery.previousFolderId,
                delivery.meetingInstanceId, delivery.messageType, delivery.smimeOperations,
                delivery.recipientCertificates, 1, std::move(delivery.saved));
    };
    // The downloads installed at the moment (a test may install others).
    services->downloadAttachment =
        [downloads = model.outboxDownloads](
            const QString& accountId, const std::shared_ptr<FileAttachment>& attachment,
            std::function<void()> success, std::function<void(const fnd::Error& error)> failure,
            std::function<void()> cancelled, fnd::Error* error) {
            // The service's own result and `error` go straight back to the caller, next to the
            // three callbacks, which are handed over by move and must not be used here afterwards.
            return downloads()->downloadAttachment(accountId, attachment, std::move(success),
                                                   std::move(failure), std::move(cancelled), error);
        };
    services->classifications = model.classifications;
    services->accountController = model.accountController;
    // Dereferences the account controller at build time, so composeServices() needs it to exist
    // already.
    services->directory = RecipientDirectory::overAccountController(*model.accountController);
    // Asked anew at each call with the account's primary address; no answer is kept in the
    // services.
    services->hasOwnEncryptionCertificate = [](const TKExchangeAccount& account) {
        return SMimeCertsManager::certPresentForEncryptionOperationForAccountEmail(
            account.primarySMTPAddress());
    };
    services->imagePicker = media::ImagePicker::desktop();
    // The policies are copied one by one. A policy added to the model reaches the compose screens
    // only when a line for it is added here.
    services->policies.fileSharingLinks = model.policies.fileSharingLinks;
    services->policies.sharedDevice = model.policies.sharedDevice;
    services->policies.rightsManagement = model.policies.rightsManagement;
    services->policies.encryptionOptional = model.policies.encryptionOptional;
    services->policies.draftAutoSave = model.policies.draftAutoSave;
    services->policies.classificationMarkings = model.policies.classificationMarkings;
    // The second string is ignored by this picker. Each press of an add button gets a new
    // directory screen, which receives the recipient callback by move.
    services->directoryPicker =
        [contacts](const QString& superTitle, const QString&,
                   ComposeServices::PickedRecipient picked) -> std::shared_ptr<ui::ViewController> {
        return std::make_shared<GALContactsViewController>(std::move(picked), superTitle, contacts);
    };
    // Stays after the assignments above: what it reads from the struct is set by then, and an
    // assignment placed below it could overwrite a hook it installed.
    compose::installOwnHooks(*services);
    return services;
}

// Changes the existing struct in place, so screens and hooks that share it by pointer see the
// added entries. It needs the attachment services, so it can run only after composeMessageView(),
// which itself takes the compose services.
void completeComposeServices(ComposeServices& compose, const MessageViewParts& messageView) {
    AttachmentComposeEntries::install(compose, messageView.attachments);
}

MessageViewParts composeMessageView(const ModelServices& model,
                                    const std::shared_ptr<const ShellServices>& shell,
                                    const std::shared_ptr<const ContactScreenServices>& contacts,
                                    const std::shared_ptr<const ComposeServices>& compose) {
    MessageViewParts parts;
    parts.attachments = attachmentServices(model, shell);
    // A factory, not one shared screen: each call makes a new contact screen over the same
    // services.
    parts.attachments->contactScreen = [contacts] {
        return std::make_shared<ContactViewController>(contacts);
    };
    // A second set of the mail list's model services, separate from the one Move's chooser owns.
    // Both rest on the same model services.
    parts.attachments->mailListModel = std::make_shared<const MailListScreens>(mailListModelServices(model));
    parts.messageView = std::make_shared<MessageViewServices>();
    // A reference into the struct that `parts` owns through a shared_ptr. Returning `parts`
    // doesn't move the struct itself, so the weak pointers taken below stay valid.
    MessageViewServices& messageView = *parts.messageView;
    // The callback raises the push service's client-change flag; the same flag is raised by the
    // mail list's changes and the contact screens.
    messageView.changes = std::make_shared<StoredMessageChanges>(
        [push = model.clientChangePush] { push->setRegisterClientChangeOccurred(true); });
    messageView.accountController = model.accountController;
    messageView.rightsManagement = model.policies.rightsManagement;
    compose::installMessageViewServices(messageView, compose);
    addMailListAndContactScreens(model, messageView, contacts);
    // Both alerts are plain functions of the services' type, set as defaults in replaceable hooks.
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
        // Null comes back when the message screen's struct has been released or no message is
        // given, so whoever opens the screen must check the result. The lock also keeps the struct
        // alive while the screen is made.
        const auto services = weakMessageView.lock();
        if (!services || !message)
            return nullptr;
        return throwaway ? MessageViewController::createWithDeleteOnCloseMessage(message, context, account,
                                                                                 *services)
                         : MessageViewController::createWithMessage(message, context, account, *services);
    };
    // The previews' row actions work on a copy of the services made whole.
    parts.attachments->previews.attachmentActions =
        std::make_shared<PreviewAttachmentActions>(*parts.attachments);

    // The attachment table, with the calendar-file screen the calendar's part fills later (read when a
    // table is made).
    messageView.attachmentTable = [attachments = std::shared_ptr<const AttachmentServices>(parts.attachments),
                                   weakMessageView =
                                       std::weak_ptr<const MessageViewServices>(parts.messageView)](
                                      const MessageItemPtr& message, double) -> std::shared_ptr<ui::View> {
        // The pointer is weak because this lambda is stored in the very struct it refers to: a
        // shared_ptr would make the struct own itself and never be freed. The calendar-file screen
        // is read at this moment, so a table made before the calendar fills it is created without
        // one.
        const auto services = weakMessageView.lock();
        return MessageAttachmentTable::create(message, *attachments,
                                              services ? services->calendarFileScreen : nullptr);
    };

    // Expired offline files go at start and each time the application becomes active.
    parts.offlineFiles = std::make_shared<FileAttachmentStateManager>(model.storeOpen, model.createContext);
    return parts;
}

MailListScreens mailListModelServices(const ModelServices& model) {
    MailListScreens services;
    // Each model service is reached when a screen first asks (none is made earlier than before).
    services.mainContext = model.mainContext;
    services.loggedOnAccountId = [users = model.users] { return users->loggedOnAccountId(); };
    // The return type is spelled out because a lambda would otherwise deduce a value and try to
    // copy the controller. Folder sync and mailbox search each get a copy of this accessor.
    const auto accountController = [controller = model.accountController]() -> ASController& {
        return *controller;
    };
    services.folderSync = std::make_shared<AccountControllerFolderSync>(accountController);
    services.mailboxSearch = std::make_shared<AccountControllerMailboxSearch>(accountController);
    // Receives the function that gives the outbox, not an outbox, so none is fetched here.
    services.outbox = std::make_shared<SendMailOutbox>(model.outbox);
    services.changes = std::make_shared<MailListChanges>(
        [push = model.clientChangePush] { push->setRegisterClientChangeOccurred(true); },
        model.createContext);
    services.syncFolderList = [controller = model.accountController](const QString& accountId,
                                                                     fnd::Error* error) {
        return controller->syncFolderListForAccountId(accountId, error);
    };
    // The same controller call that the home menus use for their auto-update folders; it reports
    // nothing back to the screen.
    services.syncAutoRefreshFolders = [controller = model.accountController](const QString& accountId) {
        controller->asyncSyncAutoUpdateFoldersForAccount(accountId);
    };
    services.switchLock = ScreenSwitchLock::holder(model.switchLock);
    services.analytics = model.analytics;
    // Returned by value, with the hooks for other screens unset. Each call makes new sync, search,
    // outbox and change objects over the shared model services.
    return services;
}

std::shared_ptr<const MailListScreens>
mailListScreens(const ModelServices& model, const std::shared_ptr<const ContactScreenServices>& contacts,
                const std::shared_ptr<const ComposeServices>& compose, const MessageViewParts& messageView) {
    // Kept mutable while the other areas add their screens; the caller gets it as const, so later
    // changes have to be made here.
    auto screens = std::make_shared<MailListScreens>(mailListModelServices(model));
    // The other areas' screens.
    MessageViewListScreens::install(*screens, messageView.messageView);
    compose::installMailListComposeScreen(*screens, compose);
    FileAttachmentTableViewController::install(*screens, messageView.attachments);
    // Reads loggedOnAccountId from the struct, so it must come after mailListModelServices() has
    // filled it.
    screens->vipContactStrip = VIPContactBarViewController::makerForMailList([contacts] { return contacts; },
                                                                             screens->loggedOnAccountId);
    // Done here and not in mailListModelServices(), so that Move's chooser and the attachments'
    // use of those services don't register for user changes too.
    VIPContactBarViewController::resetSelectionOnUserChanges(*model.users);
    return screens;
}

} // namespace composition
