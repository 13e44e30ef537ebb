#include "ui/settings/SignOnServices.h"

#include "activesync/ascontroller/ASController.h"
#include "activesync/services/ClientChangePushService.h"
#include "activesync/services/MeetingResponseService.h"
#include "activesync/services/SendMailService.h"
#include "ews/EWSController.h"
#include "management/bridge/ZulManager.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Reachability.h"
#include "store/Folder.h"
#include "store/Settings.h"
#include "store/StoreStack.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/settings/ExchangeAccountViewController.h"
#include "ui/settings/ExchangeAccountViewControllerProvisioningParameters.h"

void SignOnServices::firstDownload(const QString& accountId) {
    const auto context = ManagedObjectContextUtils::createContext();
    QStringList folderIds;
    for (const auto& folder :
         {Folder::inboxForAccountId(accountId, context), Folder::calendarForAccountId(accountId, context),
          Folder::defaultContactsForAccount(accountId, context)})
        if (folder && !folder->folderId().isEmpty())
            folderIds.append(folder->folderId());
    if (!folderIds.isEmpty())
        (void)ASController::sharedInstance().syncFolderContentForAccountId(accountId, folderIds, nullptr,
                                                                           nullptr);
    ASController::sharedInstance().asyncPingFoldersForAccountId(accountId);
}

SignOnServices SignOnServices::standard() {
    SignOnServices services;
    services.isNetworkReachable = [] { return fnd::Reachability::forInternetConnection()->isReachable(); };
    services.isPushNotificationEnabled = [] { return ZulManager::isPushNotificationEnabled(); };
    services.changeEwsCredentials = [](const QString& accountId, const QString& username,
                                       const QString& domain, const QString& password) {
        EWSController::sharedInstance().changeCredentialsForEngineWithAccountId(accountId, username, domain,
                                                                                password);
    };
    services.setEwsAcceptAllCertificates = [](const QString& accountId, bool acceptAll) {
        (void)EWSController::sharedInstance().setAcceptAllSSLCertificatesForAccountId(accountId, acceptAll,
                                                                                      nullptr);
    };
    services.startFirstDownload = [](const QString& accountId) {
        if (accountId.isEmpty())
            return;
        fnd::DispatchQueue::global()->async([accountId] { firstDownload(accountId); });
    };
    services.startMailServices = [] {
        ClientChangePushService::sharedInstance().startClientChangePushService();
        SendMailService::sharedInstance()->startSendMailProcessing();
        MeetingResponseService::instance()->startMeetingResponsePushProcessing();
        Settings::writeSettingsToLogFile();
    };
    return services;
}

SignOnScreenMaker signOnScreenFactory(SignOnServices services) {
    return [services](const QString& zulUserName, std::function<void(const QString&)> didCompleteProvisioning)
               -> std::shared_ptr<ui::ViewController> {
        auto parameters =
            std::make_shared<const ExchangeAccountViewControllerProvisioningParameters>(zulUserName);
        auto screen = ExchangeAccountViewController::createForProvisioning(
            parameters, StoreStack::sharedInstance()->managedObjectContext(),
            std::move(didCompleteProvisioning), services);
        auto navigation = std::make_shared<AppNavigationController>(screen);
        navigation->setModalPresentationStyle(ui::ModalPresentationStyle::PageSheet);
        return navigation;
    };
}
