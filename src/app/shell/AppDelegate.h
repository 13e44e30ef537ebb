// The application delegate: the long-lived objects of the user interface.
//
// At launch the delegate does one thing: it hands over to the diagnostics tool's start-up
// (setupEASTest, AppDelegate+EASTest.cpp), which builds the window once the client-certificate
// probe has an answer, and reports success. The launch options are not read.
//
// The crash-reporting service is made on first use and kept; its store follows the management
// policy "requireDataProtection" through isDataPrototectionEnabled. Main thread only.
#pragma once

#include "app/openurl/OpenURLHandler.h"
#include "app/shell/ShellServices.h"
#include "management/bridge/ZulManager.h"
#include "management/features/LaunchDarklyFeatureManager.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/ObserverToken.h"
#include "platform/foundation/Url.h"
#include "platform/notifications/UserNotificationCenter.h"
#include "platform/store/ObjectID.h"
#include "telemetry/crashreporter/CrashReportingService.h"
#include "ui/settings/MigrationToAppStoreGuideVC.h"
#include "ui/toolkit/CustomActionSheet.h"
#include "ui/toolkit/ScreenSwitchLock.h"

#include <QtCore/QPointer>
#include <QtCore/QSizeF>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <functional>
#include <memory>
#include <vector>

class CalendarItem;
class DynamicTypeNotificationController;
class EASTestMainViewController;
class MessageItem;
class EASTestManager;
struct ErrorAlertServices;
class TKExchangeAccount;

namespace fnd {
class Reachability;
struct Notification;
} // namespace fnd

namespace ui {
class View;
class ViewController;
class Window;
} // namespace ui

class AppDelegate : public ZULPolicyProvider,
                    public OpenUrlHandlerDelegate,
                    public ActionSheetEventDelegate,
                    public UserFeatureFlagsRefreshProtocol,
                    public LaunchDarklyDataProtectionEnabledProtocol,
                    public std::enable_shared_from_this<AppDelegate> {
public:
    // The user-default keys of the crash-collection service's application identifiers (32 lower-case
    // hex digits each), one per build kind: the default serves the enterprise and debug builds.
    static constexpr auto kCrashCollectionAppIdKey = u"VesquorCrashCollectionAppId";
    static constexpr auto kCrashCollectionStoreAppIdKey = u"VesquorCrashCollectionStoreAppId";
    static constexpr auto kCrashCollectionStoreMainAppIdKey = u"VesquorCrashCollectionStoreMainAppId";
    // The bundle identifier that selects the last of them in the store build.
    static constexpr auto kStoreMainBundleIdentifier = u"com.tovrin.mail.ios";
    static constexpr auto kDefaultBundleIdentifier = u"com.tovrin.mail";
    // The user default naming the public address the client-certificate probe asks at launch (the
    // probe's own default when unset).
    static constexpr auto kClientCertProbeAddressKey = u"VesquorClientCertProbeAddress";
    // "Launched once" flag of the diagnostics tool's first-launch seeding (standard user defaults).
    static constexpr auto kLaunchedOnceKey = u"EASTestAppLaunchedOnce";

    // `shell`: the functions of the areas beside the shell, as the composition filled them (none: an
    // empty set, each doing nothing); `switchLock`: the process's screen switch lock, which the
    // screens hold while they must not be switched away from (none: one of the delegate's own).
    explicit AppDelegate(std::shared_ptr<const ShellServices> shell = nullptr,
                         std::shared_ptr<ScreenSwitchLock> switchLock = nullptr);
    ~AppDelegate() override;

    // The process's delegate (set by the process entry; null before).
    static std::shared_ptr<AppDelegate> applicationDelegate();
    static void setApplicationDelegate(const std::shared_ptr<AppDelegate>& delegate);

    // Hands over to the diagnostics start-up; always true.
    bool didFinishLaunchingWithOptions(const QVariantMap& launchOptions);

    bool isDataPrototectionEnabled() const override;
    bool isDataPrototectionEnabled() override { return std::as_const(*this).isDataPrototectionEnabled(); }
    std::shared_ptr<CrashReportingService> crashReportingService();

    std::shared_ptr<ui::Window> window() const { return window_; }
    void setWindow(const std::shared_ptr<ui::Window>& window) { window_ = window; }

    // ---- Diagnostics start-up (AppDelegate+EASTest.cpp) ----
    void setupEASTest();
    // Seeds the stored device and OS lists on the first launch.
    void initializePersistantStorage();
    // iPad: a plain controller showing the launch image; iPhone: the test screen itself.
    std::shared_ptr<ui::ViewController>
    setBackgroundViewControllerForRootVC(const std::shared_ptr<ui::ViewController>& rootViewController);
    void initialiseNavigationControllerWithBackgroundViewController(
        const std::shared_ptr<ui::ViewController>& backgroundViewController);
    // iPad: presents the test screen as a form sheet over the background; elsewhere nothing.
    void addPopOverForIPadWithBGViewController(const std::shared_ptr<ui::ViewController>& background,
                                               const std::shared_ptr<ui::ViewController>& rootViewController);

    // What the start-up made (null before).
    std::shared_ptr<EASTestManager> testManager() const { return testManager_; }
    std::shared_ptr<EASTestMainViewController> testViewController() const { return testViewController_; }

    // ---- The mail client's start-up chain (AppDelegate+Initialization.cpp) ----
    static constexpr auto kHasLaunchedOnceKey = u"HasLaunchedOnce";
    static constexpr auto kLastTimeZoneKey = u"LastTimeZone";
    static constexpr auto kHasRescheduledNotificationsKey = u"kUserDefaultsKeyHasRescheduledNotifications";
    static constexpr auto kApplicationTimeZoneChangedNotification = u"ApplicationTimeZoneChanged";
    static constexpr auto kLaunchOptionsLocalNotificationKey =
        u"UIApplicationLaunchOptionsLocalNotificationKey";

    // Once per process: logging entries, analytics, the first-launch tasks, the migration check and
    // the reachability monitor. A second call does nothing.
    void performApplicationDidFinishLaunchingTasks();
    // The launch path of the mail client: the launch tasks, then the store migration (when the store
    // is of an older release) or the initialisation directly; the start-up failure alert when the
    // store could not be attached.
    void startMailClientWithOptions(const QVariantMap& launchOptions);
    // An entry into the mail client (a quick action, a URL) in a process that launched into the
    // diagnostics tool: with a logged-on account (a passed run set one up), the mail client's start-up
    // chain runs, once, beside the diagnostics window, which stays open: the account's engines, the
    // outbox and the other background services, the protected-data state, the mail client's own
    // window with its root. The screen the entry opens then works, and what its Send accepts goes out.
    // Without a logged-on account nothing starts (the entry says so itself). Whether the mail client
    // runs now.
    bool enterMailClient();
    bool isMailClientStarted() const { return mailClientStarted_; }
    // At the end of the process: the mail client's long-running work stops (the account's ping is
    // cancelled, the client-change push stopped), so the end does not wait for it.
    void stopMailClient();
    // The diagnostics tool's window (null until its probe ended). It is window() until the mail
    // client starts; then window() is the mail client's.
    std::shared_ptr<ui::Window> diagnosticsWindow() const { return diagnosticsWindow_; }
    // The mail client's window in front of the others and key (it was started, or entered again).
    void bringMailClientToFront();
    void performApplicationInitializationWithOptions(const QVariantMap& launchOptions);
    void performCoreAppInitializationWithOptions(const QVariantMap& launchOptions);
    void cleanupPersistedSearchResults();
    std::shared_ptr<ui::Window> appWindow();
    static bool isFirstTimeAppLaunch();
    void performFirstTimeEverLaunchTasks();
    static void
    logAndAddAppTargetAndZulManagedStatusDictionaryToAppInfoLogFileAndClearExistingEntries(bool clear);
    void startCrashReporting();
    static void handlePostUpgradeBrandingAlertForAccount(const std::shared_ptr<TKExchangeAccount>& account);
    static void showAlertPostBrandingUpgrade();
    bool rescheduleNotificationsForUserForAllAccountsInContext(const store::ManagedObjectContextPtr& context);
    void prepareForFTU();
    void presentExchangeAccountViewController();
    void didCompleteProvisioningWithAccountId(const QString& accountId);
    void showUnableToStartFatalError();
    void performAppInitializationForFatalStartupErrorPath();
    void protectedDataWillBecomeUnavailable();
    void protectedDataDidBecomeAvailable();
    void updateServicesWithCurrentProtectedDataState();
    void onReachabilityChanged(const fnd::Notification& notification);
    void onTimeZoneChanged();
    // Removes the delegate's observers (also at destruction).
    void removeObservers();

    // The delegate operations the screens send: the window's root (kept while the guide to the store
    // build is shown); the slide-out menu; the triage view; the screens of a previous user; the work
    // on becoming active; text and window notices; a locked screen about to show.
    void setAppRootViewController(const std::shared_ptr<ui::ViewController>& controller);
    void hideSlideOutMenu();
    void dismissTriageViewWithCompletion(std::function<void()> completion);
    void resetAppUI();
    void performDidBecomeActiveTasks();
    void onTextViewDidChange(const fnd::Notification& notification);
    void windowDidBecomeVisible(const fnd::Notification& notification);
    void willDisplayLockedViewController(const std::shared_ptr<ui::ViewController>& controller);

    // The process's action-sheet event delegate (the core initialisation sets it, reaching the
    // delegate through actionSheetEventForwarder()): while a sheet is shown in a view, the phone's
    // menu tab is hidden (ShellServices::coverMenuTab), and it comes back once the last such sheet
    // has gone (hidden, or destroyed without hiding).
    void willShowActionSheet(CustomActionSheet& sheet) override;
    void willHideActionSheet(CustomActionSheet& sheet) override;
    std::shared_ptr<ActionSheetEventDelegate> actionSheetEventForwarder();
    // Whether the shown sheets hid the tab, to be restored when they have gone.
    bool restoreGrabTabOnActionSheetDismiss() const { return restoreGrabTabOnActionSheetDismiss_; }

    // The sign-on screen of the first-time use (installed by the account set-up screens); when none
    // is installed the window shows an empty root screen. The callback reports the new account id.
    using SignOnScreenFactory = std::function<std::shared_ptr<ui::ViewController>(
        const QString& zulUserName, std::function<void(const QString& accountId)> didCompleteProvisioning)>;
    static void setSignOnScreenFactory(SignOnScreenFactory factory);
    static const SignOnScreenFactory& installedSignOnScreenFactory();
    // What the in-app error alerts the start-up makes are given (the composition fills it).
    static void setErrorAlertServices(const ErrorAlertServices& services);
    static const ErrorAlertServices& installedErrorAlertServices();

    // ---- Store migration (AppDelegate+Migration.cpp) ----
    void performDatabaseMigrationWithLaunchOptions(const QVariantMap& launchOptions);
    void showMigratingProgressIndicator();
    void dismissMigratingProgressIndicator();

    // ---- Quick actions, user switch, management callbacks, URLs (AppDelegate+Entry.cpp) ----
    static constexpr auto kShortcutNewMessage = u"com.tovrin.3dshortcut.newmessage";
    static constexpr auto kShortcutShowInbox = u"com.tovrin.3dshortcut.showinbox";
    static constexpr auto kShortcutShowCalendar = u"com.tovrin.3dshortcut.showcalendar";
    void performActionForShortcutItem(const QString& type,
                                      const std::function<void(bool)>& completionHandler);
    void didLogoffActiveUser();
    void refreshAppIfLoggedOnUserHasChanged();
    void initializeUserState();
    void refreshAppOnUserSwitchAtRuntime();
    void unSubscribeFromAndDeleteNotificationsForAccountId(const QString& accountId,
                                                           const QString& sessionId);
    void zulStateDidChange(const QString& newState);
    std::optional<QString> appSpecificResourceFile(const QString& resourceName) const;
    static QString activationScreenBgImageForScreenSize(const QSizeF& size, quint64 scale, bool isIPhone);
    using ZulCrashInfo = ZulManager::CrashInfo;
    void zulDidGetCrashWithInfo(const std::optional<ZulCrashInfo>& info);
    // The four callbacks above as the management library calls them (the delegate held weakly: once
    // it is gone they do nothing); the composition registers them (ZulManager::setAppCallbacks). An
    // image name asked off the main thread is answered on it (the screen is read there).
    ZulManager::AppCallbacks managementCallbacks();
    // Always true.
    bool openURL(const fnd::Url& url, const QString& sourceApplication);
    void didCompleteOpenUrlWorkflowWithHandler(const std::shared_ptr<OpenURLHandler>& handler) override;
    const std::vector<std::shared_ptr<OpenURLHandler>>& openUrlHandlers() const { return openUrlHandlers_; }

    // ---- The guide to the store build (AppDelegate+AppStoreMigration.cpp) ----
    // Shows the guide in a window of its own above the application's windows (below alerts) and
    // blocks switching the main window's root while it is shown; a second call while it is shown
    // refreshes it; after its Close button it comes back no earlier than kMigrationGuideMinimumInterval
    // seconds later. The first call stores the day the guide was enabled, from which its grace period
    // runs. Nothing in the application offers it yet: callers decide when.
    static constexpr double kMigrationGuideMinimumInterval = 120;
    void showMigrateToAppStoreGuide();
    // The grace period left at `now`, counted from the day the guide was enabled (from `now` when it
    // was not yet).
    static MigrationToAppStoreGuideVC::MigrationStatus appStoreMigrationStatus(fnd::Date now);
    // The guide's window while it is shown (null otherwise).
    std::shared_ptr<ui::Window> migrationGuideWindow() const { return migrationGuideWindow_; }

    // ---- Start-up analytics and feature flags (AppDelegate+Analytics.cpp) ----
    static constexpr auto kHasSentAnalyticsEventsOnUpgradeKey =
        u"kUserDefaultsKeyHasSentAnalyticsEventsOnUpgrade";
    static constexpr auto kPersonalCalendarOverlayFeatureKey = u"dqp-2621-personal-calendar-overlay";
    // The user defaults holding the feature-flag service's mobile keys (their built-in values when
    // unset), and the build environment placeholder a build step may replace.
    static constexpr auto kFeatureFlagProductionMobileKeyKey = u"VesquorFeatureFlagProductionMobileKey";
    static constexpr auto kFeatureFlagDevelopmentMobileKeyKey = u"VesquorFeatureFlagDevelopmentMobileKey";
    static constexpr auto kBuildEnvironment = u"@@@DEVELOPMENT@@@";
    static void performAnalyticsOnAppInitializationWithManagedObjectContext(
        const store::ManagedObjectContextPtr& context);
    static bool sendEASAnalyticsEventsForAllAccountsInContext(const store::ManagedObjectContextPtr& context);
    static void
    sendAnalyticsEventsForCurrentUserWithManagedObjectContext(const store::ManagedObjectContextPtr& context);
    struct PreferredConfiguration {
        qint64 requestedPreferredProvisioningMechanism = -1;
        qint64 requestedPreferredProvisioningCredentials = -1;
        std::vector<fnd::Error> errors;
    };
    static constexpr auto kProvisioningParametersErrorDomain =
        u"com.tovrin.mail.ExchangeAccountViewControllerProvisioningParameters.errordomain";
    static void sendPreferredConfigurationAnalyticsParameters(const PreferredConfiguration& parameters);
    void startLaunchDarklyInstanceForCurrentUser();
    static QVariantMap featureFlagUserAttributes(QString* userKey);
    static QString launchDarklyMobileKeyForBuildEnvironmentType(const std::optional<QString>& environment);
    void featureManagerDidRefreshFeatureFlagsForUserKey(LaunchDarklyFeatureManager& manager,
                                                        const QString& userKey) override;
    void performCleanupAndInformUserForFeaturesTurnedOffFromOn();
    void presentDisabledFeaturesViewController(const QStringList& keys);
    // The feature-flag client of the service (none here: the flags stay as cached).
    using FeatureFlagClientFactory = std::function<std::shared_ptr<FeatureFlagClient>()>;
    static void setFeatureFlagClientFactory(FeatureFlagClientFactory factory);
    static const FeatureFlagClientFactory& installedFeatureFlagClientFactory();

    // ---- Local notification responses (AppDelegate+LocalNotifications.cpp) ----
    // The delegate answers the notification centre: responses and notifications due while active.
    void registerDelegateWithCurrentNotificationCenter();
    // A response through the notification centre; the completion runs once, after the work.
    void didReceiveNotificationResponse(const notify::NotificationResponse& response,
                                        const std::function<void()>& completion);
    // A notification due while the application is active: a reminder becomes the in-app alert;
    // nothing is presented (PresentationOption bits to the completion).
    void willPresentNotification(const notify::DeliveredNotification& notification,
                                 const std::function<void(unsigned)>& completion);
    // The older callbacks, on a notification named by its request: opened by the user (or handed
    // over at launch); an action button (with the typed text, when the action takes text).
    void didReceiveLocalNotification(const notify::NotificationRequest& notification);
    void handleLocalNotification(const notify::NotificationRequest& notification);
    // The notification of the launch options: a map with "identifier" and "userInfo", or the user
    // info itself.
    static notify::NotificationRequest localNotificationFromLaunchOption(const QVariant& option);
    void handleActionWithIdentifier(const QString& identifier,
                                    const notify::NotificationRequest& notification,
                                    const std::optional<QVariantMap>& responseInfo,
                                    const std::function<void()>& completion);
    // The response info key of the typed text.
    static constexpr auto kActionResponseTypedTextKey = u"UIUserNotificationActionResponseTypedTextKey";
    // The effects the responses end in, on the main context.
    static std::shared_ptr<MessageItem>
    messageItemFromUserInfo(const QVariantMap& userInfo, const store::ManagedObjectContextPtr& context);
    static std::shared_ptr<CalendarItem>
    calendarItemFromUserInfo(const QVariantMap& userInfo, const store::ManagedObjectContextPtr& context);
    void didSelectViewOfMessageItem(const std::shared_ptr<MessageItem>& message,
                                    const store::ManagedObjectContextPtr& context);
    void didSelectDeleteOfMessageItem(const std::shared_ptr<MessageItem>& message,
                                      const store::ManagedObjectContextPtr& context);
    void didSelectReplyToMessage(const std::shared_ptr<MessageItem>& message,
                                 const store::ManagedObjectContextPtr& context);
    // Status 1 accepts, 3 declines; works on a worker context of its own.
    static void didSelectRespondToMeetingItemInMessageItemWithId(const store::ManagedObjectID& messageId,
                                                                 qint64 responseStatus);
    void didSelectCountOnlyNotification();
    void presentNewMessageViewForMessage(const std::shared_ptr<MessageItem>& message);
    void didSelectViewOfCalendarItem(const std::shared_ptr<CalendarItem>& item);
    void didSelectReplyToCalendarItem(const std::shared_ptr<CalendarItem>& item);
    void didReceiveRunningLateNotificationWithUserText(const QString& text,
                                                       const std::shared_ptr<CalendarItem>& item,
                                                       const store::ManagedObjectContextPtr& context);
    // The Done button of the message screen shown for a notification.
    void dismissViewController(ui::ViewController& messageScreen);
    // The last controller of the chain presented from the main window's root (the root itself when
    // it presents nothing); null without a window.
    ui::ViewController* topPresentedOfWindowRoot() const;

    // ---- Remote notifications and background fetch (AppDelegate+RemoteNotifications.cpp) ----
    // Each handler gets exactly one call with a BackgroundFetchResult value.
    using FetchCompletion = std::function<void(quint64 result)>;
    void didReceiveRemoteNotification(const QVariantMap& userInfo, const FetchCompletion& completion);
    static void updateApplicationBadgeUsingRemoteNotificationApsDictionary(const QVariantMap& aps);
    void didReceiveRemoteNotificationWithListenerServiceToken(const QString& token,
                                                              const FetchCompletion& completion,
                                                              double absoluteTime);
    void didReceiveRemoteNotificationForSync(const FetchCompletion& completion, const QVariantMap& aps,
                                             double absoluteTime, fnd::Date currentTime);
    void performDevicePushSubscriptionWithAbsoluteTime(double absoluteTime, const QString& listenerToken,
                                                       const FetchCompletion& completion);
    void asyncValidateListenerServiceSubscription();
    void performFetchWithCompletionHandler(const FetchCompletion& completion);
    void performBackgroundSync(fnd::Date currentTime, double absoluteTime, int backgroundModeType,
                               const FetchCompletion& completion);
    // The repeating background fetch of this platform, calling performFetchWithCompletionHandler.
    void registerForBackgroundFetch();

    // Tests: the store migration's running flag.
    void setDatabaseUpgradeInProgressForTesting(bool inProgress) { databaseUpgradeInProgress_ = inProgress; }

    // State of the chain.
    bool databaseUpgradeRequired() const { return databaseUpgradeRequired_; }
    bool databaseUpgradeInProgress() const { return databaseUpgradeInProgress_; }
    bool preventSwitchBetweenNavigationControllers() const { return switchLock_->isLocked(); }
    // True keeps setAppRootViewController from switching screens while an overlay is up.
    void setPreventSwitchBetweenNavigationControllers(bool prevent) { switchLock_->setLocked(prevent); }
    std::shared_ptr<fnd::Reachability> reachability() const { return reachability_; }
    std::shared_ptr<ui::Window> menuWindowIPhone() const { return menuWindowIPhone_; }
    std::shared_ptr<ui::ViewController> fatalErrorViewController() const { return fatalErrorViewController_; }

private:
    void updateGrabTabForActionSheets(bool dropDetached = false);
    // The window's root as the start-up chain sets it (never blocked).
    void installAppRootViewController(const std::shared_ptr<ui::ViewController>& controller);

    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ui::Window> diagnosticsWindow_;
    bool mailClientStarted_ = false;
    std::shared_ptr<CrashReportingService> crashReportingService_;
    std::shared_ptr<EASTestManager> testManager_;
    std::shared_ptr<EASTestMainViewController> testViewController_;

    bool launchTasksDone_ = false;
    bool databaseUpgradeRequired_ = false;
    bool databaseUpgradeInProgress_ = false;
    std::shared_ptr<const ShellServices> shell_;
    std::shared_ptr<ScreenSwitchLock> switchLock_;
    bool restoreGrabTabOnActionSheetDismiss_ = false;
    // The sheets shown in a view now (a destroyed one drops out).
    std::vector<QPointer<CustomActionSheet>> shownActionSheets_;
    std::unique_ptr<QObject> sheetWatcher_;
    quint64 pingBackgroundTaskIdentifier_ = 0;
    std::shared_ptr<fnd::Reachability> reachability_;
    std::shared_ptr<DynamicTypeNotificationController> dynamicTypeNotificationController_;
    std::shared_ptr<ui::ViewController> fatalErrorViewController_;
    std::shared_ptr<ui::Window> menuWindowIPhone_;
    std::shared_ptr<ui::Window> migrationWindow_;
    std::shared_ptr<ui::Window> migrationGuideWindow_;
    std::shared_ptr<ui::View> progressHud_;
    std::vector<std::shared_ptr<OpenURLHandler>> openUrlHandlers_;
    std::vector<fnd::ObserverToken> observers_;
    std::shared_ptr<notify::UserNotificationCenterDelegate> notificationCenterDelegate_;
};
