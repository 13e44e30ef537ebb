#include "ui/contacts/ContactScreenServices.h"

#include "activesync/ascontroller/ASController.h"
#include "activesync/commands/SearchResponse.h"
#include "activesync/services/ClientChangePushService.h"
#include "app/shell/ShellServices.h"
#include "contacts/ContactVCard.h"
#include "contacts/ManagedObjectContact.h"
#include "logging/TvnLog.h"
#include "mail/FileAttachment.h"
#include "mail/MessageEmailAddress.h"
#include "mail/MessageItem.h"
#include "management/bridge/ZulManager.h"
#include "platform/foundation/Dispatch.h"
#include "platform/media/ImagePicker.h"
#include "platform/ui/FileSavePanel.h"
#include "store/Settings.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "store/TKUserManager.h"
#include "ui/folderrefresh/BaseFolderRefreshViewController.h"
#include "ui/toolkit/DeviceUtils.h"

#include <mutex>

using namespace Qt::StringLiterals;

bool ContactScreenPolicies::enableContactExport() const {
    return ZulManager::enableContactExport();
}
bool ContactScreenPolicies::allowFaceTime() const {
    return ZulManager::allowFaceTime();
}
bool ContactScreenPolicies::allowFaceTimeAudio() const {
    return ZulManager::allowFaceTimeAudio();
}
bool ContactScreenPolicies::allowMessaging() const {
    return ZulManager::allowMessaging();
}
bool ContactScreenPolicies::hasTelephony() const {
    return DeviceUtils::hasTelephonyCapabilities();
}
bool ContactScreenPolicies::autoSyncToLocalContacts() const {
    return Settings::autoSyncToLocalContacts();
}

namespace {

class AccountControllerDirectory : public ContactDirectory {
public:
    explicit AccountControllerDirectory(ASController& controller)
        : controller_(controller) {}

    std::shared_ptr<AsyncOperationHandle> lookUp(const QString& accountId, const QString& text, qint64 start,
                                                 qint64 limit, bool pictures, Found found, Failed failed,
                                                 fnd::Error* error) override {
        // The controller answers on the engine's queue.
        return controller_.asyncSearchGalForAccountId(
            accountId, text, start, limit, pictures,
            [found](const std::shared_ptr<AsyncOperationRequest>&,
                    const std::shared_ptr<GalResponse>& reply) {
                fnd::DispatchQueue::main()->async([found, reply] { found(reply); });
            },
            [failed](const std::shared_ptr<AsyncOperationRequest>&, const fnd::Error& failure) {
                fnd::DispatchQueue::main()->async([failed, failure] { failed(failure); });
            },
            error);
    }
    std::shared_ptr<AsyncOperationHandle> searchAndStore(const QString& accountId, const QString& text,
                                                         const QString& searchUID, qint64 start, qint64 end,
                                                         bool pictures, Stored stored, Failed failed,
                                                         fnd::Error* error) override {
        return controller_.asyncSearchGalPersistentWithAccountId(
            accountId, text, searchUID, start, end, pictures, std::move(stored), std::move(failed), error);
    }

private:
    ASController& controller_;
};

// A prepared message handed to the shell's compose screen.
class ShellMailComposer : public ContactMailComposer {
public:
    ShellMailComposer(const ShellServices& services,
                      std::function<store::ManagedObjectContextPtr()> mainContext)
        : services_(services)
        , mainContext_(std::move(mainContext)) {}

    void composeMessageWithContacts(ui::ViewController&,
                                    const std::vector<store::ManagedObjectID>& contacts) override {
        if (services_.presentMessageWithContacts) {
            services_.presentMessageWithContacts(contacts);
            return;
        }
        // Without the compose screen's own entry: a prepared message with the cards.
        const auto& present = services_.presentComposeMessage;
        const auto context = mainContext_ ? mainContext_() : nullptr;
        if (!present || !context) {
            TVN_LOG(TVNLOG_WARNING, u"No compose screen to attach contacts to");
            return;
        }
        const auto message = MessageItem::insertInManagedObjectContext(context);
        if (!message)
            return;
        message->setExchangeAccount(
            TKExchangeAccount::currentLoggedOnAccountUsingManagedObjectContext(context));
        for (const auto& id : contacts) {
            const auto contact = std::dynamic_pointer_cast<ManagedObjectContact>(context->objectWithID(id));
            if (!contact)
                continue;
            if (const auto attachment = ContactVCard::fileAttachmentInManagedObjectContext(*contact, context))
                message->addFileAttachmentsObject(attachment);
        }
        present(message, {}, std::nullopt, std::nullopt);
    }

    void composeMessageToRecipient(ui::ViewController&, const QString& accountId, const QString& address,
                                   const QString& displayName, std::function<void()> closed) override {
        const auto& present = services_.presentComposeMessage;
        const auto context = mainContext_ ? mainContext_() : nullptr;
        if (!present || !context) {
            TVN_LOG(TVNLOG_WARNING, u"No compose screen to write to %@", address);
            if (closed)
                closed();
            return;
        }
        const auto message = MessageItem::insertInManagedObjectContext(context);
        if (!message)
            return;
        message->setExchangeAccount(TKExchangeAccount::findWithAccountId(accountId, context));
        if (const auto recipient = MessageEmailAddress::createWithContext(context, address, displayName))
            message->setToRecipients({recipient});
        present(message, {}, std::nullopt, std::nullopt);
        if (closed)
            closed();
    }

private:
    const ShellServices& services_;
    std::function<store::ManagedObjectContextPtr()> mainContext_;
};

std::mutex& standardLock() {
    static std::mutex lock;
    return lock;
}
std::shared_ptr<const ContactScreenServices>& installedStandard() {
    static std::shared_ptr<const ContactScreenServices> services;
    return services;
}

} // namespace

std::shared_ptr<ContactDirectory> ContactDirectory::of(ASController& controller) {
    return std::make_shared<AccountControllerDirectory>(controller);
}

std::shared_ptr<ContactMailComposer>
ContactMailComposer::shell(const ShellServices& services,
                           std::function<store::ManagedObjectContextPtr()> mainContext) {
    return std::make_shared<ShellMailComposer>(services, std::move(mainContext));
}

std::shared_ptr<const ContactScreenServices> ContactScreenServices::standard() {
    std::lock_guard guard(standardLock());
    if (!installedStandard()) {
        auto services = std::make_shared<ContactScreenServices>();
        services->policies = std::make_shared<ContactScreenPolicies>();
        services->directory = ContactDirectory::of(ASController::sharedInstance());
        services->imagePicker = media::ImagePicker::desktop();
        services->shareSheet.savePanel = ui::FileSavePanel::desktop();
        services->registerClientChange = [] {
            ClientChangePushService::sharedInstance().setRegisterClientChangeOccurred(true);
        };
        services->loggedOnAccountId = [] { return TKUserManager::sharedInstance().loggedOnAccountId(); };
        services->mainContext = []() -> store::ManagedObjectContextPtr {
            const auto stack = StoreStack::sharedInstance();
            return stack ? stack->managedObjectContext() : nullptr;
        };
        services->folderSync = FolderSyncService::accountController();
        installedStandard() = services;
    }
    return installedStandard();
}

void ContactScreenServices::setStandard(std::shared_ptr<const ContactScreenServices> services) {
    std::lock_guard guard(standardLock());
    installedStandard() = std::move(services);
}
