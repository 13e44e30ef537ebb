#include "ui/contacts/ContactScreenServices.h"

#include "activesync/ascontroller/ASController.h"
#include "activesync/commands/SearchResponse.h"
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
#include "store/TKExchangeAccount.h"
#include "ui/folderrefresh/BaseFolderRefreshViewController.h"
#include "ui/toolkit/DeviceUtils.h"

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

} // namespace

std::shared_ptr<ContactDirectory> ContactDirectory::of(ASController& controller) {
    return std::make_shared<AccountControllerDirectory>(controller);
}
