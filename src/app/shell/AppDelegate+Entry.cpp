// The delegate's smaller entry points: quick actions, the shared-device user switch, the management
// library's callbacks and incoming URLs. While the store migration runs they do nothing.
#include "activesync/ascontroller/ASController.h"
#include "app/migration/MigrationManager.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/ShellServices.h"
#include "logging/TvnLog.h"
#include "management/analytics/AnalyticsManager.h"
#include "management/bridge/ZulManager.h"
#include "management/credentials/SecureCredentialManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"
#include "store/Folder.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "store/TKUserManager.h"
#include "ui/toolkit/AlertUtils.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

bool isPadIdiom() {
    return ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad;
}

// "%1-%2" of two version texts when both are non-empty, else nothing.
QString versionText(const QVariantMap& info, const char16_t* version, const char16_t* build) {
    // An absent key reads as an empty text, so it counts as an empty value. "1.2" and "34" give
    // "1.2-34"; "1.2" alone gives an empty text, not "1.2-". The two-argument form of arg fills
    // both places in one pass, so a "%2" inside the first text stays as it is.
    const QString a = info.value(QString::fromUtf16(version)).toString();
    const QString b = info.value(QString::fromUtf16(build)).toString();
    return !a.isEmpty() && !b.isEmpty() ? u"%1-%2"_s.arg(a, b) : QString();
}

} // namespace

// ---- Quick actions ----

void AppDelegate::performActionForShortcutItem(const QString& type,
                                               const std::function<void(bool)>& completionHandler) {
    // Reports true on every path, also where the action is dropped. It captures by reference and
    // so must run before this method returns; the block handed to the triage view therefore does
    // not use it.
    const auto done = [&] {
        if (completionHandler)
            completionHandler(true);
    };
    // Tested before the store is asked for its context, which a running migration is still working
    // on.
    if (databaseUpgradeInProgress_) {
        done();
        return;
    }
    const auto context = StoreStack::sharedInstance()->managedObjectContext();
    if (!context || TKExchangeAccount::countOfAccountsInManagedObjectContext(context) == 0) {
        TVN_LOG(TVNLOG_WARNING, u"No accounts found in 3D touch entry point");
        done();
        return;
    }
    // The refresh tears down and rebuilds the screens, so a screen opened for the action now would
    // be lost with the previous user's. The action is dropped and not repeated after the switch.
    if (TKUserManager::sharedInstance().hasLoggedOnUserAccountChanged()) {
        TVN_LOG(
            TVNLOG_INFO,
            u"3D touch entry point invoked with user switch required. Switching user and ignoring 3D touch");
        refreshAppIfLoggedOnUserHasChanged();
        done();
        return;
    }
    // The screen change waits until the triage view has gone; with no dismiss function in the
    // shell the block runs at once. It may outlive the delegate, hence the weak pointer and the
    // copy of type.
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    dismissTriageViewWithCompletion([weak, type] {
        auto self = weak.lock();
        if (!self)
            return;
        const ShellServices& services = *self->shell_;
        if (type == QString::fromUtf16(kShortcutNewMessage)) {
            if (services.presentNewMessage)
                services.presentNewMessage();
        } else if (type == QString::fromUtf16(kShortcutShowInbox)) {
            // On the phone the root controller is exchanged, which setAppRootViewController
            // refuses while the switch lock is on. On the pad the root stays and showInbox alone
            // does the work.
            if (!isPadIdiom() && services.messageFolderNavigationController)
                self->setAppRootViewController(services.messageFolderNavigationController());
            // Read here and not before the dismissal, which may end later. With no context or no
            // inbox, showInbox is still called, with an empty folder id.
            const QString accountId = TKUserManager::sharedInstance().loggedOnAccountId();
            const auto mainContext = StoreStack::sharedInstance()->managedObjectContext();
            const auto inbox = mainContext ? Folder::inboxForAccountId(accountId, mainContext) : nullptr;
            if (services.showInbox)
                services.showInbox(inbox ? inbox->folderId() : QString());
            if (!isPadIdiom())
                self->hideSlideOutMenu();
        } else if (type == QString::fromUtf16(kShortcutShowCalendar)) {
            if (!isPadIdiom() && services.calendarNavigationController)
                self->setAppRootViewController(services.calendarNavigationController());
            if (services.showCalendar)
                services.showCalendar();
            if (!isPadIdiom())
                self->hideSlideOutMenu();
        }
    });
    // Does not wait for the dismissal: the handler may hear true before the screen has changed.
    done();
}

// ---- Who is logged on, user switch ----

void AppDelegate::initializeUserState() {
    auto& users = TKUserManager::sharedInstance();
    const auto context = StoreStack::sharedInstance()->managedObjectContext();
    // In a managed app the user comes from the management side, and with no context the state
    // stays as it was. Otherwise the user is the last one logged on in the store.
    if (ZulManager::isAppManaged()) {
        if (context)
            users.refreshLoggedOnUserInformationWithManagedObjectContext(context);
        return;
    }
    const auto account = context ? TKExchangeAccount::lastLoggedOnAccountWithContext(context) : nullptr;
    // With no account or no context both values become empty. An empty account id is what
    // enterMailClient takes as a reason not to start, and what sends core initialisation to the
    // sign-on screen.
    users.setLoggedOnUsername(account ? account->zulUserName() : QString());
    users.setLoggedOnAccountId(account ? account->accountId() : QString());
}

void AppDelegate::refreshAppIfLoggedOnUserHasChanged() {
    // A switch would run the whole initialisation against a store that is being migrated.
    if (databaseUpgradeInProgress_)
        return;
    if (TKUserManager::sharedInstance().hasLoggedOnUserAccountChanged()) {
        TVN_LOG(TVNLOG_INFO, u"User change detected, application will refresh for new loggedin user.");
        refreshAppOnUserSwitchAtRuntime();
    }
}

void AppDelegate::didLogoffActiveUser() {
    // The management library calls from a thread of its own: the switch rebuilds screens.
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    // Queued and not waited for: the library's thread goes on at once, before the switch has
    // happened. If the delegate has gone by then, nothing is done.
    fnd::DispatchQueue::main()->async([weak] {
        if (auto self = weak.lock()) {
            TVN_LOG(TVNLOG_INFO, u"Explicity logoff call received from TekuHome.");
            self->refreshAppOnUserSwitchAtRuntime();
        }
    });
}

void AppDelegate::refreshAppOnUserSwitchAtRuntime() {
    // Kept first, because the initialisation at the end replaces the logged-on account. The ping
    // to cancel and the log line both need the old id.
    const QString previous = TKUserManager::sharedInstance().loggedOnAccountId();
    resetAppUI();
    // A list the previous user was editing is gone with its screen: its lock on switching screens
    // goes too (the guide to the store build keeps its own while it is shown).
    if (!migrationGuideWindow_)
        switchLock_->setLocked(false);
    if (!previous.isEmpty())
        ASController::sharedInstance().cancelPingForAccountId(previous);
    // The previous user's file-sharing exchange ends with the user.
    if (const auto& end = shell_->endOmbrelExchange)
        end();
    // Runs the user check and the core initialisation again; that drops the earlier observers, so
    // none is registered twice. The options are empty, so a notification that launched the
    // application is not handled a second time.
    performApplicationInitializationWithOptions({});
    TVN_LOG(TVNLOG_INFO, u"Application transitioned from current accountID- %@ to accountID- %@", previous,
            TKUserManager::sharedInstance().loggedOnAccountId());
}

void AppDelegate::unSubscribeFromAndDeleteNotificationsForAccountId(const QString& accountId,
                                                                    const QString& sessionId) {
    // The two cancel calls take no account and so are not limited to accountId; the subscription
    // alone is ended for that account and session. Each step is skipped if the shell has not set
    // its function.
    const ShellServices& services = *shell_;
    if (services.cancelAllLocalNotifications)
        services.cancelAllLocalNotifications();
    if (services.cancelAllCurrentMailNotifications)
        services.cancelAllCurrentMailNotifications();
    if (services.unSubscribeForAccount)
        services.unSubscribeForAccount(accountId, sessionId);
}

// ---- Management library ----

void AppDelegate::zulStateDidChange(const QString& newState) {
    // The new state is logged and steers nothing: whichever state is reported, the clean-up below
    // removes the credentials and the database files. Do not call this for a mere status update.
    TVN_LOG(TVNLOG_INFO, u"Received zulStateDidChange callback from ZUL with new state--%@", newState);
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    fnd::DispatchQueue::main()->async([weak] {
        auto self = weak.lock();
        if (!self)
            return;
        const ShellServices& services = *self->shell_;
        if (services.setBadgeNumber)
            services.setBadgeNumber(0);
        if (services.unregisterForRemoteNotifications)
            services.unregisterForRemoteNotifications();
        if (services.cancelAllLocalNotifications)
            services.cancelAllLocalNotifications();
        if (services.cancelAllCurrentMailNotifications)
            services.cancelAllCurrentMailNotifications();
        // A failure here is logged and does not stop the steps after it, so the database still
        // goes when the credentials could not be removed.
        fnd::Error error;
        if (!SecureCredentialManager::removeAllSecureCredentialsWithError(&error))
            TVN_LOG(TVNLOG_ERROR, u"Error while removing secure credentials - %@",
                    error.localizedDescription());
        MigrationManager::removeFilesFromUnsupportedUpgradeAndDeleteDatabaseWithStoreURL(
            StoreStack::sharedInstance()->storePath());
        (void)CrashReportingService::deleteCrashReportStore();
        if (auto flags = LaunchDarklyFeatureManager::featureManagerGlobalInstance())
            flags->deletePersistentStore();
    });
}

std::optional<QString> AppDelegate::appSpecificResourceFile(const QString& resourceName) const {
    if (resourceName == u"ZulAppNameImage")
        return u"img_tekumail_zul_activationscreen"_s;
    if (resourceName == u"ZulAppBGImage") {
        // The scale is cut to a whole number: 2.0 gives 2, and 1.5 would give 1. The file name
        // built from it therefore holds whole multiples of the screen's size.
        const ui::Screen& screen = ui::Screen::mainScreen();
        return activationScreenBgImageForScreenSize(screen.bounds().size(),
                                                    static_cast<quint64>(screen.scale()), !isPadIdiom());
    }
    return std::nullopt;
}

// Builds the name from the size in pixels: 320 by 568 at scale 2 gives
// "zulAppActivationBgImage_640_1136". Fractions of a pixel are cut off, and the picture files must
// be named to match.
QString AppDelegate::activationScreenBgImageForScreenSize(const QSizeF& size, quint64 scale, bool isIPhone) {
    int width = static_cast<int>(size.width() * static_cast<double>(scale));
    int height = static_cast<int>(size.height() * static_cast<double>(scale));
    // On the phone the shorter side comes first, so both orientations name one picture. A pad
    // keeps the order: 1024 by 768 at scale 2 gives 2048_1536, and upright it gives 1536_2048.
    if (isIPhone && width > height)
        std::swap(width, height);
    return u"zulAppActivationBgImage_%1_%2"_s.arg(width).arg(height);
}

void AppDelegate::zulDidGetCrashWithInfo(const std::optional<ZulCrashInfo>& info) {
    if (!ZulManager::allowCrashReporting()) {
        TVN_LOG(TVNLOG_INFO, u"Crash reporting is disabled.");
        return;
    }
    // The report is written to the database below, so without a mounted store it is dropped, not
    // kept for later.
    if (!StoreStack::sharedInstance()->havePersistentStoreCoordinator()) {
        TVN_LOG(TVNLOG_WARNING,
                u"Ignoring crash report callback because we have no persistent store mounted.");
        return;
    }
    TVN_LOG(TVNLOG_INFO, u"Crash reporting is enabled.");
    // The missing value is tested first, since the other tests read through it. All three texts
    // are needed for a record. The log tells whether there was any content, without printing the
    // report itself.
    if (!info || info->crashUUID.isEmpty() || info->crashReportContent.isEmpty() ||
        info->crashedProcessName.isEmpty()) {
        TVN_LOG(TVNLOG_ERROR,
                u"Crash report parameters Crash UUID: %@, Process name: %@ Crash Report :%@ are not valid.",
                info ? info->crashUUID : QString(), info ? info->crashedProcessName : QString(),
                info && !info->crashReportContent.isEmpty() ? u"non-nil"_s : u"nil"_s);
        return;
    }
    TVN_LOG(TVNLOG_INFO, u"Storing crash report with UUID %@ and process name %@info in database.",
            info->crashUUID, info->crashedProcessName);
    if (auto analytics = AnalyticsManager::globalInstance())
        analytics->sendAnalyticsEventForCrashWithUUID(info->crashUUID);
    // With no version information the map is empty and the three texts come out empty; the crash
    // is recorded all the same.
    const QVariantMap versions = ZulManager::getZulVersionInfo().value_or(QVariantMap());
    const QString library = versionText(versions, mgmt::kZULLibraryVersion, mgmt::kZULLibraryBuildNumber);
    const QString toolkit = versionText(versions, mgmt::kZULToolkitVersion, mgmt::kZULToolkitBuildNumber);
    const QString job = versions.value(QString::fromUtf16(mgmt::kZULBuildJobName)).toString();
    auto service = crashReportingService();
    // The record is created before the service starts, so the new report is already stored when
    // the service begins its work.
    service->createCrashReportRecord(info->crashUUID, info->crashReportContent, info->crashedProcessName,
                                     library, toolkit, job);
    service->startCrashReportingService();
}

ZulManager::AppCallbacks AppDelegate::managementCallbacks() {
    // The callbacks hold the delegate weakly, so the library does not keep it alive. Call this
    // once a shared_ptr owns the delegate: before that the weak pointer is empty, and the
    // callbacks would do nothing.
    const std::weak_ptr<AppDelegate> weak = weak_from_this();
    ZulManager::AppCallbacks callbacks;
    callbacks.stateDidChange = [weak](const QString& newState) {
        if (const auto self = weak.lock())
            self->zulStateDidChange(newState);
    };
    callbacks.didGetCrashWithInfo = [weak](const std::optional<ZulManager::CrashInfo>& info) {
        if (const auto self = weak.lock())
            self->zulDidGetCrashWithInfo(info);
    };
    callbacks.didLogoffActiveUser = [weak] {
        if (const auto self = weak.lock())
            self->didLogoffActiveUser();
    };
    callbacks.appSpecificResourceFile = [weak](const QString& resourceName) -> std::optional<QString> {
        // This callback must return a value, so it waits for the main thread where the others can
        // just queue their work. The wait also keeps answer alive while ask writes to it; without
        // a delegate it stays empty.
        std::optional<QString> answer;
        const auto ask = [&] {
            if (const auto self = weak.lock())
                answer = self->appSpecificResourceFile(resourceName);
        };
        // Run directly when already on the main thread: a sync onto the main queue from there
        // would wait for itself.
        if (fnd::DispatchQueue::isMainThread())
            ask();
        else
            fnd::DispatchQueue::main()->sync(ask);
        return answer;
    };
    return callbacks;
}

// ---- Incoming URLs ----

bool AppDelegate::openURL(const fnd::Url& url, const QString& sourceApplication) {
    // Like each return below, this one is true: the caller hears that the URL was taken even when
    // nothing was opened.
    if (databaseUpgradeInProgress_) {
        TVN_LOG(TVNLOG_INFO, u"openURL while database upgrade in progress - taking no action");
        return true;
    }
    const QString scheme = url.scheme().value_or(QString());
    // A URL without a scheme is treated like the store's own scheme: the application has come up,
    // and that is all that was asked.
    if (scheme.isEmpty() || scheme == u"tvnmailappstore") {
        TVN_LOG(TVNLOG_INFO, u"TekuMail opened using AppStore URL scheme");
        return true;
    }
    const QString accountId = TKUserManager::sharedInstance().loggedOnAccountId();
    const auto context = StoreStack::sharedInstance()->managedObjectContext();
    // A missing store context gets the same message as a missing account, since the handler below
    // needs both.
    if (accountId.isEmpty() || !context) {
        const ShellServices& services = *shell_;
        const QString title = fnd::localized(u"Teku Mail"_s);
        const QString message =
            fnd::localized(u"Please configure your email account before using Teku Mail"_s);
        if (services.showAlert) {
            logUserAlert(title, message);
            services.showAlert(title, message);
        } else {
            AlertViewUtils::showAlertViewWithTitleMessage(title, message);
        }
        return true;
    }
    TVN_LOG(TVNLOG_INFO, u"application:openURL: Received URL with scheme %@", scheme);
    auto handler = OpenURLHandler::create(
        url, sourceApplication, accountId,
        std::static_pointer_cast<OpenUrlHandlerDelegate>(shared_from_this()), context, shell_);
    // Stored before process is called. A handler that finishes at once calls
    // didCompleteOpenUrlWorkflowWithHandler from inside it, and adding it afterwards would leave a
    // finished handler in the list. The local pointer keeps it alive until process returns.
    openUrlHandlers_.push_back(handler);
    handler->process();
    return true;
}

void AppDelegate::didCompleteOpenUrlWorkflowWithHandler(const std::shared_ptr<OpenURLHandler>& handler) {
    // Compares pointers, so a handler that is not in the list changes nothing. This drops the
    // delegate's reference; the handler then lives as long as its other holders.
    std::erase(openUrlHandlers_, handler);
}
