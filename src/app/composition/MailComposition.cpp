// The mail side of the application's composition: the message screen's hooks, the mail list's
// screens and the compose screen's services.
#include "activesync/ascontroller/ASController.h"
#include "activesync/services/ClientChangePushService.h"
#include "activesync/services/OutboxAttachmentDownloads.h"
#include "activesync/services/SendMailService.h"
#include "app/composition/CompositionParts.h"
#include "management/bridge/ZulManager.h"
#include "mime/EmailClassificationsManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/media/ImagePicker.h"
#include "smime/SMimeCertsManager.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "store/TKUserManager.h"
#include "ui/attachments/AttachmentComposeEntries.h"
#include "ui/attachments/FileAttachmentTableViewController.h"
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
#include "ui/toolkit/ToolbarControllers.h"
#include "ui/vipstrip/VIPContactBarViewController.h"

using namespace Qt::StringLiterals;

namespace composition {

void installMessageViewScreens(MessageViewServices& services,
                               const std::shared_ptr<const ContactScreenServices>& contacts,
                               std::shared_ptr<const MailListScreens> mailList) {
    services.chooseMoveTargetFolder = [mailList](ui::ViewController& presenter, const QString& accountId,
                                                 const QString& highlightedFolderId,
                                                 std::function<void(const std::optional<QString>&)> chosen) {
        FolderSelectorViewController::presentMoveTargetChooser(presenter, *mailList, accountId,
                                                               fnd::localized(u"Move Message"_s),
                                                               highlightedFolderId, std::move(chosen));
    };
    services.contactScreen =
        [contacts](const QString& emailAddress, const QString& displayName,
                   const std::shared_ptr<CertificateInfo>& certificate, const QString& accountId,
                   std::function<void()> saved,
                   std::function<void()> cancelled) -> std::shared_ptr<ui::ViewController> {
        auto contact = std::make_shared<ContactViewController>(contacts);
        contact->setCertificateInfo(certificate);
        const auto handBack = [](std::function<void()> done) {
            return [done = std::move(done)](MultiActionBarButtonItem&) {
                if (done)
                    done();
            };
        };
        contact->saveButton().addSecondaryTarget(contact, u"popContactViewControllerAndUpdateHeader"_s,
                                                 handBack(std::move(saved)));
        contact->cancelButton().addSecondaryTarget(contact, u"popContactViewController"_s,
                                                   handBack(std::move(cancelled)));
        contact->setContactWithDisplayName(displayName, emailAddress, accountId);
        return contact;
    };
}

MailListScreens mailListModelServices() {
    MailListScreens services;
    // Each model service is reached when a screen first asks (none is made earlier than before).
    services.mainContext = &storeMainContext;
    services.loggedOnAccountId = [] { return TKUserManager::sharedInstance().loggedOnAccountId(); };
    const auto accountController = []() -> ASController& { return ASController::sharedInstance(); };
    services.folderSync = std::make_shared<AccountControllerFolderSync>(accountController);
    services.mailboxSearch = std::make_shared<AccountControllerMailboxSearch>(accountController);
    services.outbox = std::make_shared<SendMailOutbox>([] { return SendMailService::sharedInstance(); });
    services.changes = std::make_shared<MailListChanges>(
        [] { ClientChangePushService::sharedInstance().setRegisterClientChangeOccurred(true); },
        [] { return ManagedObjectContextUtils::createContext(); });
    services.syncFolderList = [](const QString& accountId, fnd::Error* error) {
        return ASController::sharedInstance().syncFolderListForAccountId(accountId, error);
    };
    services.syncAutoRefreshFolders = [](const QString& accountId) {
        ASController::sharedInstance().asyncSyncAutoUpdateFoldersForAccount(accountId);
    };
    return services;
}

std::shared_ptr<const MailListScreens>
mailListScreens(const std::shared_ptr<const ContactScreenServices>& contacts,
                const std::shared_ptr<const ComposeServices>& compose) {
    auto screens = std::make_shared<MailListScreens>(mailListModelServices());
    // The other areas' screens.
    MessageViewListScreens::install(*screens);
    compose::installMailListComposeScreen(*screens, compose);
    FileAttachmentTableViewController::install(*screens);
    screens->vipContactStrip = VIPContactBarViewController::makerForMailList([contacts] { return contacts; },
                                                                             screens->loggedOnAccountId);
    VIPContactBarViewController::resetSelectionOnUserChanges(TKUserManager::sharedInstance());
    return screens;
}

std::shared_ptr<const ComposeServices>
composeServices(const std::shared_ptr<const ContactScreenServices>& contacts) {
    auto services = std::make_shared<ComposeServices>();
    services->mainContext = &storeMainContext;
    // The outbox service of the moment (a test may make it anew between screens).
    services->queueForDelivery = [](ComposeServices::OutboxDelivery delivery) {
        const auto outbox = SendMailService::sharedInstance();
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
        [](const QString& accountId, const std::shared_ptr<FileAttachment>& attachment,
           std::function<void()> success, std::function<void(const fnd::Error& error)> failure,
           std::function<void()> cancelled, fnd::Error* error) {
            return OutboxAttachmentDownloads::shared()->downloadAttachment(
                accountId, attachment, std::move(success), std::move(failure), std::move(cancelled), error);
        };
    services->classifications = &EmailClassificationsManager::sharedInstance();
    services->directory = RecipientDirectory::overAccountController(ASController::sharedInstance());
    services->hasOwnEncryptionCertificate = [](const TKExchangeAccount& account) {
        return SMimeCertsManager::certPresentForEncryptionOperationForAccountEmail(
            account.primarySMTPAddress());
    };
    services->imagePicker = media::ImagePicker::desktop();
    services->policies.fileSharingLinks = &ZulManager::isOmbrelEnabled;
    services->policies.sharedDevice = &ZulManager::isSharedDevicesInstallation;
    services->policies.rightsManagement = &ZulManager::isIRMEnabled;
    services->policies.encryptionOptional = &ZulManager::isEncryptionOptional;
    services->policies.draftAutoSave = &ZulManager::enableDraftAutoSave;
    services->policies.classificationMarkings = &EmailClassificationsManager::isEmailClassificationEnabled;
    services->attachedMailScreen =
        [](const std::shared_ptr<MessageItem>& message, const store::ManagedObjectContextPtr& context,
           const std::shared_ptr<TKExchangeAccount>& account) -> std::shared_ptr<ui::ViewController> {
        return MessageViewController::createWithDeleteOnCloseMessage(message, context, account);
    };
    AttachmentComposeEntries::install(*services);
    services->directoryPicker =
        [contacts](const QString& superTitle, const QString&,
                   ComposeServices::PickedRecipient picked) -> std::shared_ptr<ui::ViewController> {
        return std::make_shared<GALContactsViewController>(std::move(picked), superTitle, contacts);
    };
    compose::installOwnHooks(*services);
    return services;
}

} // namespace composition
