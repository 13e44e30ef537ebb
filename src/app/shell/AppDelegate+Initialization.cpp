// The mail client's start-up chain: once-per-process launch tasks, the user check and the core
// initialisation (observers, shared objects, the account's engines, first sync, services and push
// subscription, or the sign-on screen), the start-up failure path and the small observers it sets up.
#include "activesync/ascontroller/ASController.h"
#include "activesync/services/BackgroundMailServices.h"
#include "activesync/services/ClientChangePushService.h"
#include "activesync/services/MeetingResponseService.h"
#include "activesync/services/SendMailService.h"
#include "app/migration/MigrationManager.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/ShellServices.h"
#include "contacts/ManagedObjectContactSearchResult.h"
#include "contacts/VIPContactEngine.h"
#include "ews/EWSController.h"
#include "ews_activesync_shared/DeviceActiveSync.h"
#include "logging/TvnLog.h"
#include "logging/TvnLogManager.h"
#include "mail/FileManagerAttachments.h"
#include "mail/MessageItemSearchResult.h"
#include "management/bridge/ZulManager.h"
#include "management/credentials/SecureCredentialManager.h"
#include "management/dataprotection/ApplicationAppId.h"
#include "management/features/FeatureManager.h"
#include "net/http/HQHTTPRequest.h"
#include "notifications/calendar/CalendarNotificationScheduler.h"
#include "notifications/mail/MailNotificationManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/TimeZone.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "push/PushRegistrationNotificationManager.h"
#include "store/Settings.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "store/TKUserManager.h"
#include "telemetry/analytics/AnalyticsStartup.h"
#include "telemetry/powerstate/TKPowerStateLogger.h"
#include "ui/erroralerts/DesktopAuthFailedNotificationPresenter.h"
#include "ui/erroralerts/InAppErrorNotifier.h"
#include "ui/toolkit/AlertUtils.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/DeviceUtils.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/ShakeDetectingWindow.h"
#include "util/DateParser.h"
#include "util/StringUtils.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The centre matches by name, so whoever posts these must use exactly the same text.
constexpr auto kTextViewTextDidChangeNotification = u"UITextViewTextDidChangeNotification";
constexpr auto kWindowDidBecomeVisibleNotification = u"UIWindowDidBecomeVisibleNotification";
constexpr auto kProtectedDataWillBecomeUnavailable = u"UIApplicationProtectedDataWillBecomeUnavailable";
constexpr auto kProtectedDataDidBecomeAvailable = u"UIApplicationProtectedDataDidBecomeAvailable";

// One factory for the whole process, not one per delegate. As a static inside the function it is
// built on first use, so it can be set early, whatever the order in which other globals are built.
AppDelegate::SignOnScreenFactory& signOnScreenFactory() {
    static AppDelegate::SignOnScreenFactory factory;
    return factory;
}

// Process-wide like the factory above. Core initialisation passes these to InAppErrorNotifier, so
// they have to be set before that runs.
ErrorAlertServices& errorAlertServices() {
    static ErrorAlertServices services;
    return services;
}

fnd::UserDefaults& defaults() {
    return fnd::UserDefaults::standardUserDefaults();
}

bool isPad() {
    return ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad;
}

// Can be null while there is no usable store; the methods below test it before they query.
store::ManagedObjectContextPtr mainContext() {
    return StoreStack::sharedInstance()->managedObjectContext();
}

void logSaveFailure(const fnd::Error& error) {
    TVN_LOG(TVNLOG_ERROR, u"MOC save failed with Error message=%@, error.domain=%@ and error.code=%ld",
            error.userInfo(), error.domain(), static_cast<long>(error.code()));
}

// The shell's functions are optional, and an unset one is skipped. The arguments are evaluated
// even then. Nothing is returned, so functions whose answer is needed, such as
// pushNotificationParametersString, are tested by hand.
template <typename F, typename... Args> void callIfSet(const F& function, Args&&... args) {
    if (function)
        function(std::forward<Args>(args)...);
}

// An unset factory gives null, which installAppRootViewController takes as "leave the present root
// alone".
std::shared_ptr<ui::ViewController>
screen(const std::function<std::shared_ptr<ui::ViewController>()>& factory) {
    return factory ? factory() : nullptr;
}

} // namespace

// An empty factory is allowed: presentExchangeAccountViewController then shows its blank root with
// nothing over it.
void AppDelegate::setSignOnScreenFactory(SignOnScreenFactory factory) {
    signOnScreenFactory() = std::move(factory);
}

void AppDelegate::setErrorAlertServices(const ErrorAlertServices& services) {
    errorAlertServices() = services;
}

const AppDelegate::SignOnScreenFactory& AppDelegate::installedSignOnScreenFactory() {
    return signOnScreenFactory();
}

const ErrorAlertServices& AppDelegate::installedErrorAlertServices() {
    return errorAlertServices();
}

// ---- Launch tasks ----

void AppDelegate::performApplicationDidFinishLaunchingTasks() {
    if (launchTasksDone_)
        return;
    // Set before the work, so a call that comes in while the tasks run returns at once.
    launchTasksDone_ = true;
    registerDelegateWithCurrentNotificationCenter();
    logAndAddAppTargetAndZulManagedStatusDictionaryToAppInfoLogFileAndClearExistingEntries(false);
    TKPowerStateLogger::startSharedInstance();
    AnalyticsAppLaunch::startAnalytics();
    if (isFirstTimeAppLaunch())
        performFirstTimeEverLaunchTasks();
    pingBackgroundTaskIdentifier_ = 0;
    // Decided once here and read later by startMailClientWithOptions. The store stack is told
    // before that method asks it for the coordinator, so it knows of the pending upgrade by then.
    databaseUpgradeRequired_ = MigrationManager::isDatabaseMigrationRequired();
    StoreStack::sharedInstance()->setDatabaseUpgradeRequired(databaseUpgradeRequired_);
    if (reachability_)
        TVN_LOG(TVNLOG_ERROR, u"Reachability being initialized twice");
    // The monitor starts here, while the observer for its notification is added later, in core
    // initialisation. onReachabilityChanged falls back on this one when a notification names no
    // sender.
    reachability_ = fnd::Reachability::forInternetConnection();
    reachability_->startNotifier();
}

void AppDelegate::startMailClientWithOptions(const QVariantMap& launchOptions) {
    performApplicationDidFinishLaunchingTasks();
    // Tested before the coordinator is asked for, so a store that needs migrating is not attached
    // first. The launch options travel with the migration, as this call ends here.
    if (databaseUpgradeRequired_) {
        performDatabaseMigrationWithLaunchOptions(launchOptions);
        return;
    }
    // A store that cannot be attached (damaged, of a newer release) stops the chain before anything
    // reads it: the user is told and may retry; nothing is reset on the way.
    const auto coordinator = StoreStack::sharedInstance()->persistentStoreCoordinator();
    if (!coordinator || !coordinator->hasPersistentStore()) {
        showUnableToStartFatalError();
        return;
    }
    performApplicationInitializationWithOptions(launchOptions);
}

// True means that the start-up ran, not that mail is on screen: a start that led to the failure
// screen or to a migration counts too. False means that nothing was started, because of a running
// migration or because nobody is logged on.
bool AppDelegate::enterMailClient() {
    // Comes before the migration test, so an entry made while the client's own migration runs
    // still brings its window forward.
    if (mailClientStarted_) {
        bringMailClientToFront();
        return true;
    }
    if (databaseUpgradeInProgress_)
        return false;
    // The logged-on account is normally found out inside the start-up chain; it is needed here
    // already, to decide whether to start the chain at all.
    initializeUserState();
    if (TKUserManager::sharedInstance().loggedOnAccountId().isEmpty()) {
        TVN_LOG(TVNLOG_INFO, u"No logged-on account: the mail client does not start");
        return false;
    }
    TVN_LOG(TVNLOG_INFO, u"Entering the mail client: its start-up runs beside the diagnostics window");
    // Set before the chain runs. The completion block in setupEASTest reads it and must then leave
    // window_ to the mail client.
    mailClientStarted_ = true;
    // The chain makes the mail client's window its own; the diagnostics window is kept open.
    if (window_ == diagnosticsWindow_)
        window_.reset();
    startMailClientWithOptions({});
    bringMailClientToFront();
    return true;
}

void AppDelegate::bringMailClientToFront() {
    if (!window_)
        return;
    window_->makeKeyAndVisible();
    // The desktop's window that holds it (on the phone, the surface of the mail and menu windows).
    QWidget* topLevel = window_->QWidget::window();
    // raise changes the stacking order and activateWindow asks for the keyboard focus; neither
    // does the work of the other.
    topLevel->raise();
    topLevel->activateWindow();
}

// Ends the ping and the push service and leaves the windows, the observers and mailClientStarted_
// as they are. A later enterMailClient therefore just brings the window forward and does not
// restart these services.
void AppDelegate::stopMailClient() {
    if (!mailClientStarted_)
        return;
    ASController::sharedInstance().cancelPingForAccountId(
        TKUserManager::sharedInstance().loggedOnAccountId());
    ClientChangePushService::sharedInstance().stopClientChangePushService();
}

bool AppDelegate::isFirstTimeAppLaunch() {
    // A key never written reads as false, so a new installation counts as a first launch. The
    // diagnostics tool's seeding goes by a flag named kLaunchedOnceKey, not by this one.
    return !defaults().boolForKey(QString::fromUtf16(kHasLaunchedOnceKey));
}

void AppDelegate::performFirstTimeEverLaunchTasks() {
    TVN_LOG(TVNLOG_INFO,
            u"This is the first launch ever, cancelling all scheduled notifications previously.");
    callIfSet(shell_->cancelAllLocalNotifications);
    TVN_LOG(TVNLOG_INFO, u"Settings Time zone in the user defaults for the first time");
    defaults().setStringForKey(fnd::TimeZone::localTimeZone().name(), QString::fromUtf16(kLastTimeZoneKey));
    // Set before the credential below is removed: if that fails it is logged, but the next launch
    // does not try again.
    defaults().setBoolForKey(true, QString::fromUtf16(kHasLaunchedOnceKey));
    fnd::Error error;
    // A failure that carries error code 0 passes without a log line.
    if (!SecureCredentialManager::removeCrashReportingAppInstanceIdWithError(&error) && error.code() != 0)
        TVN_LOG(TVNLOG_ERROR,
                u"Failed to delete app UUID with error.domain=%@ and error.code=%ld error.userInfo=%@",
                error.domain(), static_cast<long>(error.code()), error.userInfo());
}

void AppDelegate::logAndAddAppTargetAndZulManagedStatusDictionaryToAppInfoLogFileAndClearExistingEntries(
    bool clear) {
    const QString appId = ApplicationAppId::appUniqueID();
    // An empty id is written as "Undefined", so the support bundle shows that it was looked up and
    // not found.
    const QVariantMap entries{{u"Teku Mail Target"_s, FeatureManager::buildTargetName()},
                              {u"AppManaged"_s, StringUtils::stringFromBOOL(ZulManager::isAppManaged())},
                              {u"Crash Reporting App Id"_s, appId.isEmpty() ? u"Undefined"_s : appId}};
    TvnLogManager::addDictionaryToSupportBundle(entries, clear);
    TVN_LOG(TVNLOG_INFO, u"App target and Zul Managed status dictionary -- %@", entries);
}

// ---- Initialisation ----

void AppDelegate::performApplicationInitializationWithOptions(const QVariantMap& launchOptions) {
    const auto context = mainContext();
    // Read before initializeUserState, which may change who counts as logged on. The two are
    // compared below to find out whether the user has changed since the last run.
    const auto lastAccount = context ? TKExchangeAccount::lastLoggedOnAccountWithContext(context) : nullptr;
    initializeUserState();
    auto& users = TKUserManager::sharedInstance();
    // In a managed app the store may name user A while the management side names user B; A's
    // notifications and subscription then end before B's start-up. In an unmanaged app both names
    // come from the same account, so the branch is not taken. With no last account there is nobody
    // to clean up after.
    if (lastAccount && lastAccount->zulUserName() != users.loggedOnUsername()) {
        unSubscribeFromAndDeleteNotificationsForAccountId(lastAccount->accountId(), users.sessionId());
        sendAnalyticsEventsForCurrentUserWithManagedObjectContext(context);
    }
    performCoreAppInitializationWithOptions(launchOptions);
}

void AppDelegate::startCrashReporting() {
    if (ZulManager::allowCrashReporting()) {
        TVN_LOG(TVNLOG_INFO, u"Crash reporting is enabled.");
        crashReportingService()->startCrashReportingService();
    } else {
        TVN_LOG(TVNLOG_INFO, u"Crash reporting is disabled.");
    }
}

void AppDelegate::cleanupPersistedSearchResults() {
    const auto context = mainContext();
    if (!context)
        return;
    ManagedObjectContextUtils::deleteAllEntitiesWithName(context, u"ManagedObjectContactSearchResult"_s);
    ManagedObjectContextUtils::deleteAllEntitiesWithName(context, u"MessageItemSearchResult"_s);
    // The deletions above are marked in the context and reach the store with the save, which is
    // skipped when nothing is marked. If it fails, the start goes on and the next run tries again.
    if (context->deletedObjects().empty())
        return;
    if (const fnd::Status saved = context->save(); !saved)
        logSaveFailure(saved.error());
}

void AppDelegate::removeObservers() {
    // Three kinds of registration go together here, including the merging of saves. A caller that
    // goes on using the store must register for the merges again, as core initialisation does
    // next.
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
    observers_.clear();
    StoreStack::sharedInstance()->unregisterForSaveMerges();
}

void AppDelegate::performCoreAppInitializationWithOptions(const QVariantMap& launchOptions) {
    // These two tests report and do not stop. Keeping a migration and this method apart is up to
    // the callers; refreshAppIfLoggedOnUserHasChanged and performDidBecomeActiveTasks return early
    // for that reason.
    if (databaseUpgradeInProgress_)
        TVN_LOG(TVNLOG_ERROR, u"initializing application while upgrade in progress");
    if (databaseUpgradeRequired_)
        TVN_LOG(TVNLOG_ERROR, u"Initializing application while database upgrade is required");
    startCrashReporting();
    // Taken once for the whole run. If it is null, the sign-on branch is chosen below even when an
    // account id is known.
    const auto context = mainContext();
    performAnalyticsOnAppInitializationWithManagedObjectContext(context);
    startLaunchDarklyInstanceForCurrentUser();
    cleanupPersistedSearchResults();
    CustomActionSheet::setGlobalActionSheetEventDelegate(actionSheetEventForwarder());
    FileManagerAttachments::deleteUnobfuscatedAttachmentsDirectory();
    // Set before the engines are created further down, so that their first requests already use
    // the managed level.
    HQHTTPRequest::setConnectionSecurityLevel(ZulManager::connectionSecurityLevel());
    installBackgroundMailServices();
    // The badge is not set from the unread count while push registration still has work queued.
    MailNotificationManager::setPushRegistrationBusyQuery(
        [] { return PushRegistrationNotificationManager::sharedInstance().hasPendingOperations(); });
    AuthFailedNotificationHandler::setPresenter(std::make_shared<DesktopAuthFailedNotificationPresenter>());

    // Observers: every earlier registration goes first, so a repeated run leaves one of each.
    removeObservers();
    auto& center = fnd::NotificationCenter::defaultCenter();
    StoreStack::sharedInstance()->registerForSaveMerges();
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    // Turns a method that takes the notification into a callback that holds the delegate weakly.
    // The inner block copies both the weak pointer and the method, so it stays valid after this
    // method ends. Handlers without a parameter need a block of their own, as below.
    const auto forward = [weak](void (AppDelegate::*method)(const fnd::Notification&)) {
        return [weak, method](const fnd::Notification& notification) {
            if (auto self = weak.lock())
                ((*self).*method)(notification);
        };
    };
    // The null object means "from any sender", so onReachabilityChanged looks at the sender
    // itself.
    center.addObserver(this, QString::fromUtf16(fnd::kReachabilityChangedNotification), nullptr,
                       forward(&AppDelegate::onReachabilityChanged));
    center.addObserver(this, QString::fromUtf16(fnd::kSystemTimeZoneDidChangeNotification), nullptr,
                       [weak](const fnd::Notification&) {
                           if (auto self = weak.lock())
                               self->onTimeZoneChanged();
                       });
    center.addObserver(this, QString::fromUtf16(kTextViewTextDidChangeNotification), nullptr,
                       forward(&AppDelegate::onTextViewDidChange));
    // Phone only: there the menu has a window of its own, which the handler puts back on top.
    if (!isPad())
        center.addObserver(this, QString::fromUtf16(kWindowDidBecomeVisibleNotification), nullptr,
                           forward(&AppDelegate::windowDidBecomeVisible));
    // Without the requirement these changes do not matter:
    // updateServicesWithCurrentProtectedDataState then reports the data as available whatever the
    // device says.
    if (ZulManager::isDataProtectionRequired()) {
        center.addObserver(this, QString::fromUtf16(kProtectedDataWillBecomeUnavailable), nullptr,
                           [weak](const fnd::Notification&) {
                               if (auto self = weak.lock())
                                   self->protectedDataWillBecomeUnavailable();
                           });
        center.addObserver(this, QString::fromUtf16(kProtectedDataDidBecomeAvailable), nullptr,
                           [weak](const fnd::Notification&) {
                               if (auto self = weak.lock())
                                   self->protectedDataDidBecomeAvailable();
                           });
    }

    dynamicTypeNotificationController_ = std::make_shared<DynamicTypeNotificationController>();
    // The shared objects, in this order: the reminders' scheduler, the new-mail notifications, the
    // date parser; then the window; then the in-app error alerts.
    CalendarNotificationScheduler::createSharedInstance();
    MailNotificationManager::sharedInstance();
    DateParser::createSharedInstance();
    setWindow(appWindow());
    // The shell gets the window made on the line above. On a user switch this is what moves it
    // from the old window to the new one.
    callIfSet(shell_->setMainWindow, window_);
    InAppErrorNotifier::createSharedInstance(errorAlertServices());

    auto& users = TKUserManager::sharedInstance();
    const QString accountId = users.loggedOnAccountId();
    const ShellServices& services = *shell_;
    // Both are needed: an id without a readable store could not be turned into an account.
    if (!accountId.isEmpty() && context) {
        // Called to bring the shared engine into being; the result is not needed here.
        VIPContactEngine::instance();
        callIfSet(services.requestUserConsentForNotifications);
        // Comes before syncing and sending begin, since the services refuse work while they take
        // the data to be locked.
        updateServicesWithCurrentProtectedDataState();
        // The account's engine instances come before its screens: the Inbox screen syncs a folder
        // never synced as soon as it is shown, and a sync asked for before the engine exists fails
        // ("AccountId was not found as a running engine instance").
        const auto account = TKExchangeAccount::findWithAccountId(accountId, context);
        if (account) {
            fnd::Error error;
            QString deviceId =
                SecureCredentialManager::activeSyncDeviceIdForUsername(account->zulUserName(), &error);
            // The server knows a device by this id, so a stored one is reused and a new one is
            // made just when none can be read. The read error is logged first, because a new id
            // makes this look like a new device.
            if (deviceId.isEmpty()) {
                TVN_LOG(TVNLOG_CRITICAL,
                        u"Failed to read ActiveSync device id with error.domain=%@, error.code=%ld, "
                        u"error.userInfo=%@",
                        error.domain(), static_cast<long>(error.code()), error.userInfo());
                deviceId = DeviceActiveSync::generateActiveSyncDeviceId();
                fnd::Error storeError;
                // If the new id cannot be stored, it still serves this run; the next start finds
                // none and makes another.
                if (!SecureCredentialManager::setActiveSyncDeviceId(deviceId, account->zulUserName(),
                                                                    &storeError))
                    TVN_LOG(TVNLOG_CRITICAL,
                            u"Failed to save a new deviceId to the keychain - this is a critical failure. A "
                            u"reinstall "
                            u"may be required. error.domain=%@, error.code=%ld, error.userInfo=%@",
                            storeError.domain(), static_cast<long>(storeError.code()), storeError.userInfo());
            }
            ASController::createControllerAndEngineForAccount(account, deviceId);
            // A failure to create this engine is passed over, and the start goes on with the
            // engine made above.
            fnd::Error ewsError;
            (void)EWSController::sharedInstance().createControllerAndEngineForAccount(*account, &ewsError);
        }
        // Calls the install method directly, as setAppRootViewController could refuse while the
        // switch lock is on, and start-up must not be held up by it. On the phone the mail folders
        // are the root, on the pad the container is.
        installAppRootViewController(isPad() ? screen(services.containerViewController)
                                             : screen(services.messageFolderNavigationController));
        if (account)
            handlePostUpgradeBrandingAlertForAccount(account);
        window()->makeKeyAndVisible();
        // After the main window is shown, so that the menu's window comes up above it.
        callIfSet(services.showMenuWindow);
        // Needs the engine created above; asked for earlier, the sync would fail for want of a
        // running engine.
        ASController::sharedInstance().asyncSyncAutoUpdateFoldersForAccount(accountId);
        registerForBackgroundFetch();
        ClientChangePushService::sharedInstance().startClientChangePushService();
        SendMailService::sharedInstance()->startSendMailProcessing();
        MeetingResponseService::instance()->startMeetingResponsePushProcessing();
        Settings::writeSettingsToLogFile();
        const QString parameters = services.pushNotificationParametersString
                                       ? services.pushNotificationParametersString()
                                       : QString();
        TVN_LOG(TVNLOG_INFO, u"Push notification parameters in initializeApplication are %@", parameters);
        // A registration still pending for the account will be sent anyway, so a second one is not
        // started beside it.
        if (services.isPushNotificationEnabled && services.isPushNotificationEnabled() &&
            !TKExchangeAccount::hasPendingRegistrationForAccountId(accountId, context))
            callIfSet(services.performDevicePushSubscription, accountId, users.sessionId());
    } else {
        TVN_LOG(TVNLOG_INFO, u"No account found - preparing for FTU");
        window()->makeKeyAndVisible();
        // Comes before the sign-on screen is shown: it may remove the stored credentials, and must
        // not take away those a new sign-on has just saved.
        prepareForFTU();
        presentExchangeAccountViewController();
    }

    // Done once per installation. With no accounts the flag stays unset and the next run tries
    // again. After the sign-on branch above the flag is already set, so this is skipped.
    if (!defaults().boolForKey(QString::fromUtf16(kHasRescheduledNotificationsKey)) && context) {
        if (rescheduleNotificationsForUserForAllAccountsInContext(context))
            defaults().setBoolForKey(true, QString::fromUtf16(kHasRescheduledNotificationsKey));
        else
            TVN_LOG(TVNLOG_INFO, u"No accounts found in context");
    }
    // Comes last, when the window and screens are in place to show what the notification points
    // to. The shell's handler gets the raw value; the delegate's own method gets it converted.
    if (const auto notification =
            launchOptions.constFind(QString::fromUtf16(kLaunchOptionsLocalNotificationKey));
        notification != launchOptions.cend()) {
        if (services.handleLocalNotification)
            services.handleLocalNotification(notification.value());
        else
            handleLocalNotification(localNotificationFromLaunchOption(notification.value()));
    }
}

// Makes a new window on each call and neither stores nor shows it; callers pass it to setWindow
// and show it themselves.
std::shared_ptr<ui::Window> AppDelegate::appWindow() {
    auto window = std::make_shared<ShakeDetectingWindow>(ui::Screen::mainScreen().bounds());
    window->setTintColor(ColorUtils::AppPrimaryActionColor());
    window->setBackgroundColor(isPad() ? ColorUtils::iPadAppBackgroundColor()
                                       : ColorUtils::AppBackgroundColor());
    return window;
}

void AppDelegate::handlePostUpgradeBrandingAlertForAccount(
    const std::shared_ptr<TKExchangeAccount>& account) {
    // The flag is kept with the account, so the alert comes once per account and not once per
    // device.
    if (!account || account->postUpgradeBrandingChangeAlertShownValue())
        return;
    showAlertPostBrandingUpgrade();
    // Marked after the alert is shown. If the save fails, the alert comes again at a later start.
    account->setPostUpgradeBrandingChangeAlertShownValue(true);
    if (const fnd::Status saved = account->managedObjectContext()->save(); !saved)
        logSaveFailure(saved.error());
}

void AppDelegate::showAlertPostBrandingUpgrade() {
    AlertViewUtils::showAlertViewWithTitleMessageCancelButtonTitle(
        fnd::localized(u"TekuMail is Now Teku Mail"_s),
        fnd::localized(
            u"All Teku apps have new names. Nothing else has changed. Please note that for a short time, "
            u"old names may still appear on your device."_s),
        fnd::localized(u"OK"_s));
}

bool AppDelegate::rescheduleNotificationsForUserForAllAccountsInContext(
    const store::ManagedObjectContextPtr& context) {
    const auto accounts = TKExchangeAccount::allAccountsInManagedObjectContext(context);
    // A store that cannot be read gives no value and an empty one gives an empty list; both return
    // false, so the caller leaves its flag unset.
    if (!accounts || accounts->empty())
        return false;
    for (const auto& account : *accounts)
        callIfSet(shell_->scheduleAllCalendarNotificationsForAccount, account->accountId());
    return true;
}

// ---- First-time use ----

void AppDelegate::prepareForFTU() {
    TVN_LOG(TVNLOG_INFO, u"Setting application badge count to zero in preparation for FTU");
    const ShellServices& services = *shell_;
    callIfSet(services.setBadgeNumber, 0);
    callIfSet(services.unregisterForRemoteNotifications);
    // Credentials go only when the store says there is no account at all (not when it cannot be read).
    const auto context = mainContext();
    const auto accounts =
        context ? TKExchangeAccount::allAccountsInManagedObjectContext(context) : std::nullopt;
    // No value means the store could not be read, an empty list that it was read and holds
    // nothing. Treating the first like the second would lose the credentials of accounts that
    // still exist.
    if (accounts && accounts->empty()) {
        fnd::Error ignored;
        (void)SecureCredentialManager::removeAllSecureCredentialsWithError(&ignored);
    }
    // With no account there are no reminders from earlier to schedule again. Core initialisation
    // tests this flag right after the sign-on screen is up.
    defaults().setBoolForKey(true, QString::fromUtf16(kHasRescheduledNotificationsKey));
}

void AppDelegate::presentExchangeAccountViewController() {
    // Just a managed app knows the name beforehand; otherwise the sign-on screen starts with an
    // empty one.
    const QString zulUserName =
        ZulManager::isAppManaged() ? TKUserManager::sharedInstance().loggedOnUsername() : QString();
    auto root = std::make_shared<ui::ViewController>();
    // The blank root is there to carry the sign-on screen, which is presented over it. It stays
    // visible if no factory is set or the factory returns nothing.
    window()->setRootViewController(root);
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    if (const auto& factory = signOnScreenFactory()) {
        if (auto signOn = factory(zulUserName, [weak](const QString& accountId) {
                if (auto self = weak.lock())
                    self->didCompleteProvisioningWithAccountId(accountId);
            })) {
            signOn->setModalPresentationStyle(ui::ModalPresentationStyle::PageSheet);
            root->presentViewController(signOn, false);
        }
    }
    PreferredConfiguration parameters;
    sendPreferredConfigurationAnalyticsParameters(parameters);
}

// Does the part of core initialisation's account branch that is left after a sign-on. The
// observers, the window and the shared objects are already there from the run that showed the
// sign-on screen.
void AppDelegate::didCompleteProvisioningWithAccountId(const QString& accountId) {
    VIPContactEngine::instance();
    updateServicesWithCurrentProtectedDataState();
    const ShellServices& services = *shell_;
    const QString parameters =
        services.pushNotificationParametersString ? services.pushNotificationParametersString() : QString();
    TVN_LOG(TVNLOG_INFO, u"Push notification parameters post FTU are %@", parameters);
    if (services.isPushNotificationEnabled && services.isPushNotificationEnabled()) {
        if (const auto context = mainContext()) {
            // The engine is made before the push subscription is requested. If the account or the
            // context is missing, the step is skipped and the subscription is still asked for.
            if (const auto account = TKExchangeAccount::findWithAccountId(accountId, context)) {
                fnd::Error ignored;
                (void)EWSController::sharedInstance().createControllerAndEngineForAccount(*account, &ignored);
            }
        }
        callIfSet(services.performDevicePushSubscription, accountId,
                  TKUserManager::sharedInstance().sessionId());
    }
    if (isPad()) {
        // Replacing the root also takes away the blank controller that carried the sign-on screen.
        installAppRootViewController(screen(services.containerViewController));
    } else {
        installAppRootViewController(screen(services.messageFolderNavigationController));
        callIfSet(services.showMenuWindow);
    }
}

// ---- Start-up failure ----

void AppDelegate::performAppInitializationForFatalStartupErrorPath() {
    setWindow(appWindow());
    // Each failed attempt gets a new window but reuses this controller.
    if (!fatalErrorViewController_)
        fatalErrorViewController_ = std::make_shared<ui::ViewController>();
    installAppRootViewController(fatalErrorViewController_);
    window()->makeKeyAndVisible();
}

void AppDelegate::showUnableToStartFatalError() {
    performAppInitializationForFatalStartupErrorPath();
    const QString title = fnd::localized(u"Can't Open Teku Mail"_s);
    const QString message = fnd::localized(
        u"Teku Mail failed to start properly. Tap Retry to try again or Close to exit.\nYour data is safe."_s);
    auto alert =
        ui::AlertController::alertControllerWithTitle(title, message, ui::AlertControllerStyle::Alert);
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    alert->addAction(ui::AlertAction::actionWithTitle(
        fnd::localized(u"Retry"_s), ui::AlertActionStyle::Default, [weak](ui::AlertAction&) {
            auto self = weak.lock();
            if (!self)
                return;
            // A new attempt at attaching the store.
            auto stack = StoreStack::sharedInstance();
            // Asking for the coordinator again is itself the retry; hasPersistentStore then tells
            // whether it worked.
            auto coordinator = stack->persistentStoreCoordinator();
            if (coordinator && coordinator->hasPersistentStore()) {
                self->performApplicationInitializationWithOptions({});
                // The application is already active at this point, so these tasks are run by hand
                // after the initialisation.
                self->performDidBecomeActiveTasks();
            } else {
                // Shows a new alert from the button's handler, so the user can retry as often as
                // needed.
                self->showUnableToStartFatalError();
            }
        }));
    alert->addAction(ui::AlertAction::actionWithTitle(
        fnd::localized(u"Close"_s), ui::AlertActionStyle::Destructive, [](ui::AlertAction&) {
            TVN_LOG(TVNLOG_CRITICAL,
                    u"Exiting application based on the fact that a persistent store cannot be mounted");
            // Ends the event loop and returns here; the process then leaves through its normal
            // shutdown.
            QCoreApplication::exit(0);
        }));
    ui::ViewController* presenter = ApplicationUtils::rootPresentingViewController();
    // performAppInitializationForFatalStartupErrorPath has set this controller, so the presenter
    // is not null below, even when no other screen is up.
    if (!presenter)
        presenter = fatalErrorViewController_.get();
    presenter->presentViewController(alert, true);
    logUserAlert(title, message);
}

// ---- Protected data, reachability, time zone ----

void AppDelegate::protectedDataWillBecomeUnavailable() {
    TVN_LOG(TVNLOG_INFO,
            u"UIApplicationProtectedDataWillBecomeUnavailable received - indicating to services that "
            u"protected data is not available");
    // The mail sender and the background services keep separate flags, which must change together;
    // the methods below set both as well.
    SendMailService::sharedInstance()->setProtectedDataAvailable(false);
    BackgroundMailServices::setProtectedDataAvailable(false);
}

void AppDelegate::protectedDataDidBecomeAvailable() {
    TVN_LOG(TVNLOG_INFO,
            u"UIApplicationProtectedDataDidBecomeAvailable received - indicating to services that protected "
            u"data is available");
    SendMailService::sharedInstance()->setProtectedDataAvailable(true);
    BackgroundMailServices::setProtectedDataAvailable(true);
}

void AppDelegate::updateServicesWithCurrentProtectedDataState() {
    // The device is asked just when protection is required: required and locked gives false, not
    // required gives true whatever the device says.
    const bool available = !ZulManager::isDataProtectionRequired() || fnd::Device::isProtectedDataAvailable();
    TVN_LOG(TVNLOG_INFO, u"protectedData_appDidBecomeActive protectedDataAvailable=%d", available ? 1 : 0);
    SendMailService::sharedInstance()->setProtectedDataAvailable(available);
    // The account controller's attachment downloads too: without it every download fails at once.
    BackgroundMailServices::setProtectedDataAvailable(available);
}

void AppDelegate::onReachabilityChanged(const fnd::Notification& notification) {
    if (databaseUpgradeInProgress_) {
        TVN_LOG(TVNLOG_WARNING, u"Ignoring reachability callback because of in-progress database upgrade");
        return;
    }
    const QString accountId = TKUserManager::sharedInstance().loggedOnAccountId();
    if (accountId.isEmpty())
        return;
    // The cast is unchecked, so whoever posts this notification must pass a Reachability object or
    // null. For null the delegate's own monitor is used.
    const auto* monitor = static_cast<const fnd::Reachability*>(notification.object);
    if (!monitor)
        monitor = reachability_.get();
    if (!monitor)
        return;
    // The mail sender hears of both losing and regaining the network; a folder sync is started
    // just when there is one to use.
    SendMailService::sharedInstance()->onReachabilityChanged(*monitor);
    if (monitor->currentStatus() != fnd::Reachability::Status::NotReachable)
        ASController::sharedInstance().asyncSyncAutoUpdateFoldersForAccount(accountId);
}

void AppDelegate::onTimeZoneChanged() {
    TVN_LOG(TVNLOG_INFO, u"Time zone changed for the application");
    // Stored before the notification goes out, so a listener that reads the key finds the new
    // zone.
    defaults().setStringForKey(fnd::TimeZone::localTimeZone().name(), QString::fromUtf16(kLastTimeZoneKey));
    fnd::NotificationCenter::defaultCenter().post(
        QString::fromUtf16(kApplicationTimeZoneChangedNotification));
}

// ---- Delegate operations the screens send ----

void AppDelegate::setAppRootViewController(const std::shared_ptr<ui::ViewController>& controller) {
    // The lock holds just when there is a screen to keep: with no window or no root yet, the new
    // controller goes in regardless. A null controller passes the test and is then ignored by the
    // install method.
    if (switchLock_->isLocked() && controller && window_ && window_->rootViewController()) {
        TVN_LOG(TVNLOG_INFO, u"Switching the main screen is blocked (a list is being edited, or the "
                             u"migration guide is shown)");
        return;
    }
    installAppRootViewController(controller);
}

void AppDelegate::installAppRootViewController(const std::shared_ptr<ui::ViewController>& controller) {
    if (!controller)
        return;
    // Makes a window when none exists but does not show it; the caller must do that.
    if (!window_)
        setWindow(appWindow());
    window_->setRootViewController(controller);
}

void AppDelegate::hideSlideOutMenu() {
    callIfSet(shell_->hideSlideOutMenu);
}

void AppDelegate::dismissTriageViewWithCompletion(std::function<void()> completion) {
    if (const auto& dismiss = shell_->dismissTriageViewWithCompletion) {
        // The completion now belongs to the shell, which decides when to run it, and it must not
        // be touched here after the move. Without such a function it runs at once.
        dismiss(std::move(completion));
        return;
    }
    if (completion)
        completion();
}

void AppDelegate::resetAppUI() {
    if (const auto& reset = shell_->resetAppUI)
        reset();
    // The previous user's screens go with the window; the start-up chain builds a new one.
    if (window_) {
        // A presented sheet is closed before its root is replaced, and without animation, so that
        // it does not outlast the screen it stands on.
        if (auto root = window_->rootViewController(); root && root->presentedViewController())
            root->dismissViewControllerAnimated(false);
        window_->setRootViewController(std::make_shared<ui::ViewController>());
    }
}

void AppDelegate::performDidBecomeActiveTasks() {
    if (databaseUpgradeInProgress_)
        return;
    // Comes first: a switch changes the logged-on account, and the id read below must be the new
    // one.
    refreshAppIfLoggedOnUserHasChanged();
    updateServicesWithCurrentProtectedDataState();
    const QString accountId = TKUserManager::sharedInstance().loggedOnAccountId();
    if (!accountId.isEmpty())
        ASController::sharedInstance().asyncSyncAutoUpdateFoldersForAccount(accountId);
    asyncValidateListenerServiceSubscription();
}

void AppDelegate::onTextViewDidChange(const fnd::Notification&) {
    // Typing counts as activity: nothing else to do on this platform.
}

void AppDelegate::windowDidBecomeVisible(const fnd::Notification&) {
    // A window of another screen came up over the main window; the menu window stays above it.
    if (menuWindowIPhone_ && menuWindowIPhone_->isVisibleWindow())
        menuWindowIPhone_->makeKeyAndVisible();
}

void AppDelegate::willDisplayLockedViewController(const std::shared_ptr<ui::ViewController>&) {
    hideSlideOutMenu();
}

std::shared_ptr<ActionSheetEventDelegate> AppDelegate::actionSheetEventForwarder() {
    // The process's slot holds what it is given: the delegate itself is reached weakly, so that the
    // slot does not keep it (and its windows) beyond the application object.
    class Forwarder : public ActionSheetEventDelegate {
    public:
        explicit Forwarder(std::weak_ptr<AppDelegate> delegate)
            : delegate_(std::move(delegate)) {}
        void willShowActionSheet(CustomActionSheet& sheet) override {
            if (const auto delegate = delegate_.lock())
                delegate->willShowActionSheet(sheet);
        }
        void willHideActionSheet(CustomActionSheet& sheet) override {
            if (const auto delegate = delegate_.lock())
                delegate->willHideActionSheet(sheet);
        }

    private:
        std::weak_ptr<AppDelegate> delegate_;
    };
    // A new forwarder on each core initialisation replaces the one in the slot. Once the delegate
    // has gone, its calls do nothing.
    return std::make_shared<Forwarder>(weak_from_this());
}

namespace {

// Told when a watched sheet leaves its view (taken out of the hierarchy, its view torn down) or
// goes away.
class SheetWatcher : public QObject {
public:
    explicit SheetWatcher(std::function<void()> changed)
        : changed_(std::move(changed)) {}
    // A sheet shown again after being hidden is watched again. Qt keeps one copy of the filter but
    // adds another connection, so a recount may be queued twice; the second finds nothing to
    // change.
    void watch(QObject& sheet) {
        sheet.installEventFilter(this);
        // Told once the sheet has gone (while it goes, its pointers still reach it).
        QObject::connect(&sheet, &QObject::destroyed, this, [this] { later(); });
    }
    bool eventFilter(QObject*, QEvent* event) override {
        // Returns false below so that the sheet still gets its event. The report is queued because
        // the filter runs before the sheet has handled the change.
        if (event->type() == QEvent::ParentChange || event->type() == QEvent::Hide)
            later();
        return false;
    }
    void later() {
        // Copies the function, so a queued call still works if the watcher is destroyed before it
        // runs.
        fnd::DispatchQueue::main()->async([changed = changed_] { changed(); });
    }

private:
    std::function<void()> changed_;
};

} // namespace

void AppDelegate::willShowActionSheet(CustomActionSheet& sheet) {
    // A sheet announced twice is held once, so a single hide is enough to remove it.
    if (std::find(shownActionSheets_.begin(), shownActionSheets_.end(), &sheet) == shownActionSheets_.end()) {
        shownActionSheets_.emplace_back(&sheet);
        // A sheet that goes without being hidden (its view torn down, a change of user) counts as
        // hidden.
        if (!sheetWatcher_) {
            // Made with the first sheet and then kept for later ones. It holds the delegate
            // weakly, as its queued calls may come after the delegate has gone.
            std::weak_ptr<AppDelegate> weak = weak_from_this();
            sheetWatcher_ = std::make_unique<SheetWatcher>([weak] {
                if (const auto self = weak.lock())
                    self->updateGrabTabForActionSheets(true);
            });
        }
        // The member has a more general type because SheetWatcher is known in this file alone. The
        // cast holds as long as sheetWatcher_ is filled just above and nowhere else.
        static_cast<SheetWatcher&>(*sheetWatcher_).watch(sheet);
    }
    // Called without dropping detached sheets: the one just added would be taken for gone, since
    // it is not in its view yet.
    updateGrabTabForActionSheets();
}

void AppDelegate::willHideActionSheet(CustomActionSheet& sheet) {
    std::erase_if(shownActionSheets_,
                  [&sheet](const QPointer<CustomActionSheet>& shown) { return shown == &sheet; });
    updateGrabTabForActionSheets();
}

void AppDelegate::updateGrabTabForActionSheets(bool dropDetached) {
    // A sheet about to show is not in its view yet; one that left its view later has gone.
    std::erase_if(shownActionSheets_, [dropDetached](const QPointer<CustomActionSheet>& shown) {
        // The pointers become null when a sheet is destroyed, and such entries go in either mode.
        return shown.isNull() || (dropDetached && (!shown->window() || shown->isHidden()));
    });
    const bool covered = !shownActionSheets_.empty();
    // The flag holds what the shell was last told, so it hears of changes alone. With two sheets,
    // the first sends true, the second nothing, hiding one nothing, and hiding the last false.
    if (covered == restoreGrabTabOnActionSheetDismiss_)
        return;
    restoreGrabTabOnActionSheetDismiss_ = covered;
    callIfSet(shell_->coverMenuTab, covered);
}
