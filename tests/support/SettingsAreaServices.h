// The settings area's services structs for tests, over the real model objects a test runs (the user
// manager's logged-on account, the store, the account controller, the engines): what the
// application's composition gives, less the hooks into other areas and the shell, which the tests
// that need them fill with recording ones. Header only: for test binaries that link settings_ui.
#pragma once

#include "activesync/ascontroller/ASController.h"
#include "ews/EWSController.h"
#include "management/bridge/ZulManager.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Reachability.h"
#include "store/StoreStack.h"
#include "store/TKUserManager.h"
#include "ui/settings/OutOfOfficeViewController.h"
#include "ui/settings/SettingsViewController.h"
#include "ui/settings/SignOnServices.h"

namespace settingstest {

// The logged-on account and the switches over the store.
inline SettingsScreens accountSettingsScreens() {
    SettingsScreens screens;
    screens.loggedOnAccountId = [] { return TKUserManager::sharedInstance().loggedOnAccountId(); };
    screens.switches = settingsSwitchesOverTheStore();
    return screens;
}

// accountSettingsScreens(), with the account's folder sync after a new period, the out-of-office
// request and screen over the account controller.
inline SettingsScreens loggedOnSettingsScreens() {
    SettingsScreens screens = accountSettingsScreens();
    screens.syncAutoUpdateFolders = [](const QString& accountId) {
        ASController::sharedInstance().asyncSyncAutoUpdateFoldersForAccount(accountId);
    };
    screens.requestOutOfOffice = [](ASController::SettingsCallback success,
                                    ASController::SettingsFailureCallback failure, const QString& accountId,
                                    fnd::Error* error) {
        return ASController::sharedInstance().requestAsyncOutOfOffice(std::move(success), std::move(failure),
                                                                      accountId, error);
    };
    screens.outOfOfficeScreen =
        [](const QString& accountId, const OutOfOfficeWrapper& settings,
           SettingsScreens::OutOfOfficeSaved saved) -> std::shared_ptr<ui::ViewController> {
        return std::make_shared<OutOfOfficeViewController>(accountId, settings, std::move(saved),
                                                           ASController::sharedInstance());
    };
    return screens;
}

// The store's main context, the network and push tests, both engines' share of a credentials change and the
// first download on a worker queue; the mail services, the notification question, the background
// fetch and the tablet's Inbox stay null.
inline SignOnServices engineSignOnServices() {
    SignOnServices services;
    services.mainContext = [] {
        const auto stack = StoreStack::sharedInstance();
        return stack ? stack->managedObjectContext() : nullptr;
    };
    services.isNetworkReachable = [] { return fnd::Reachability::forInternetConnection()->isReachable(); };
    services.isPushNotificationEnabled = [] { return ZulManager::isPushNotificationEnabled(); };
    services.changeCredentials = [](const QString& accountId, const QString& username, const QString& domain,
                                    const QString& password) {
        ASController::sharedInstance().changeCredentialsForEngineWithAccountId(accountId, username, domain,
                                                                               password);
    };
    services.setAcceptAllCertificates = [](const QString& accountId, bool acceptAll) {
        (void)ASController::sharedInstance().setAcceptAllSSLCertificatesForAccountId(accountId, acceptAll,
                                                                                     nullptr);
    };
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
        if (!accountId.isEmpty())
            fnd::DispatchQueue::global()->async(
                [accountId] { SignOnServices::firstDownload(ASController::sharedInstance(), accountId); });
    };
    return services;
}

} // namespace settingstest
