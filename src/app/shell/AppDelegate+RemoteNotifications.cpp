// The delegate's remote notifications (pushes of the listener service: badge, re-registration, a
// background sync of the Inbox), the check of the listener-service subscription, and background
// fetch (a re-registration or a background sync of the logged-on account). Every delivery ends in
// exactly one call of its completion with a fetch result.
#include "activesync/ascontroller/ASController.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/RemoteWorkCalls.h"
#include "logging/TvnLog.h"
#include "platform/foundation/BackgroundFetchScheduler.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/StringFormat.h"
#include "platform/notifications/UserNotificationCenter.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "push/PushRegistrationNotificationManager.h"
#include "store/Folder.h"
#include "store/ListenerServiceItem.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "store/TKUserManager.h"

#include <atomic>

using namespace Qt::StringLiterals;

namespace appdelegate_remote_notifications {

constexpr auto kApsKey = u"aps";
constexpr auto kBadgeKey = u"badge";
constexpr auto kContentAvailableKey = u"content-available";
constexpr auto kIgnoreKey = u"Ignore";
constexpr auto kRegisterKey = u"Register";

#define APNS_LOG(level, ...) TVN_LOG_MODULE(kTvnModuleApns, level, __VA_ARGS__)

store::ManagedObjectContextPtr remoteMainContext() {
    return StoreStack::sharedInstance()->managedObjectContext();
}

// The completion called at most once: a second call is logged and dropped.
AppDelegate::FetchCompletion onceOnlyCompletion(const AppDelegate::FetchCompletion& completion) {
    auto called = std::make_shared<std::atomic<bool>>(false);
    return [completion, called](quint64 result) {
        if (called->exchange(true)) {
            TVN_LOG(TVNLOG_ERROR, u"A fetch completion was called a second time; ignored");
            return;
        }
        if (completion)
            completion(result);
    };
}

void completeFetch(const AppDelegate::FetchCompletion& completion, BackgroundFetchResult result) {
    if (completion)
        completion(static_cast<quint64>(result));
}

double absoluteTimeNow() {
    return fnd::Date::now().timeIntervalSince1970();
}

// "Register" as a non-empty string, else empty.
QString registrationToken(const QVariantMap& userInfo) {
    const QVariant value = userInfo.value(QString::fromUtf16(kRegisterKey));
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

} // namespace appdelegate_remote_notifications

using namespace appdelegate_remote_notifications;

// ---- The calls made elsewhere ----

RemoteWorkCalls& RemoteWorkCalls::shared() {
    static RemoteWorkCalls calls = [] {
        RemoteWorkCalls defaults;
        defaults.isPushNotificationEnabled = [] {
            return PushRegistrationNotificationManager::isPushNotificationEnabled();
        };
        defaults.performDevicePushSubscription = [](const QString& accountId, const QString& sessionId,
                                                    const QString& token) {
            PushRegistrationNotificationManager::sharedInstance().performDevicePushSubscriptionWithAccountId(
                accountId, sessionId, token);
        };
        defaults.performTimeBoxedDevicePushSubscription = [](const QString& accountId,
                                                             const QString& sessionId, const QString& token,
                                                             double absoluteTime,
                                                             FetchCompletion completion) {
            PushRegistrationNotificationManager::sharedInstance().performDevicePushSubscriptionWithAccountId(
                accountId, sessionId, token, absoluteTime, [completion](BackgroundFetchResult result) {
                    if (completion)
                        completion(static_cast<quint64>(result));
                });
        };
        defaults.retrieveTenantId = [](auto completion) {
            PushRegistrationNotificationManager::sharedInstance().retrieveTenantIdWithCompletionBlock(
                std::move(completion));
        };
        defaults.validateSubscription = [](const QString& accountId, const QString& tenantId,
                                           const QString& sessionId) {
            PushRegistrationNotificationManager::sharedInstance()
                .validateCurrentPushNotificationSubscriptionWithAccountId(accountId, tenantId, sessionId);
        };
        defaults.isFolderBeingSynced = [](const QString& folderId, const QString& accountId) {
            return ASController::sharedInstance().isFolderBeingSynced(folderId, accountId);
        };
        defaults.performBackgroundFetch = [](const QString& accountId, fnd::Date date, double absoluteTime,
                                             int mode, FetchCompletion completion) {
            ASController::sharedInstance().asyncPerformBackgroundFetchForAccount(
                accountId, date, absoluteTime, static_cast<BackgroundModeType>(mode),
                [completion](BackgroundFetchResult result) {
                    if (completion)
                        completion(static_cast<quint64>(result));
                });
        };
        return defaults;
    }();
    return calls;
}

void RemoteWorkCalls::reset() {
    static const RemoteWorkCalls defaults = shared();
    shared() = defaults;
}

// ---- Remote notifications ----

void AppDelegate::didReceiveRemoteNotification(const QVariantMap& userInfo, const FetchCompletion& handler) {
    const FetchCompletion completion = onceOnlyCompletion(handler);
    if (!StoreStack::sharedInstance()->havePersistentStoreCoordinator()) {
        APNS_LOG(TVNLOG_WARNING,
                 u"application:didRecieveRemoteNotification:completionHandler called but app not "
                 u"yet initialized - calling completion handler directly");
        completeFetch(completion, BackgroundFetchResultNoData);
        return;
    }
    const auto state = fnd::Device::applicationState();
    const QVariantMap aps = userInfo.value(QString::fromUtf16(kApsKey)).toMap();
    const double absoluteTime = absoluteTimeNow();
    const fnd::Date now = fnd::Date::now();
    if (userInfo.contains(QString::fromUtf16(kIgnoreKey))) {
        APNS_LOG(TVNLOG_INFO, u"didReceiveRemoteNotification - userInfo contained Ignore key - ignoring this "
                              u"notification");
        completeFetch(completion, BackgroundFetchResultNoData);
        return;
    }
    const QString token = registrationToken(userInfo);
    APNS_LOG(
        TVNLOG_INFO,
        u"didReceiveRemoteNotification, application state=%ld, APS dictionary=%@, registration required=%@",
        static_cast<long>(state),
        userInfo.contains(QString::fromUtf16(kApsKey)) ? QVariant(aps) : QVariant(u"(null)"_s),
        token.isEmpty() ? u"NO"_s : u"YES"_s);
    updateApplicationBadgeUsingRemoteNotificationApsDictionary(aps);
    if (!token.isEmpty())
        didReceiveRemoteNotificationWithListenerServiceToken(token, completion, absoluteTime);
    else
        didReceiveRemoteNotificationForSync(completion, aps, absoluteTime, now);
}

void AppDelegate::updateApplicationBadgeUsingRemoteNotificationApsDictionary(const QVariantMap& aps) {
    const QVariant badge = aps.value(QString::fromUtf16(kBadgeKey));
    bool number = false;
    const qint64 count = badge.toLongLong(&number);
    if (!badge.isValid() || !number) {
        APNS_LOG(TVNLOG_INFO, u"Remote notification was received but no badge count key was found in the "
                              u"associated dictionary");
        return;
    }
    APNS_LOG(TVNLOG_INFO, u"Setting application badge count to %ld from remote notification",
             static_cast<long>(count));
    notify::UserNotificationCenter::setApplicationIconBadgeNumber(count);
}

void AppDelegate::didReceiveRemoteNotificationWithListenerServiceToken(const QString& token,
                                                                       const FetchCompletion& completion,
                                                                       double absoluteTime) {
    if (fnd::Device::applicationState() == fnd::ApplicationState::Background) {
        performDevicePushSubscriptionWithAbsoluteTime(absoluteTime, token, completion);
        return;
    }
    auto& users = TKUserManager::sharedInstance();
    if (const auto& subscribe = RemoteWorkCalls::shared().performDevicePushSubscription)
        subscribe(users.loggedOnAccountId(), users.sessionId(), token);
    completeFetch(completion, BackgroundFetchResultNewData);
}

void AppDelegate::didReceiveRemoteNotificationForSync(const FetchCompletion& completion,
                                                      const QVariantMap& aps, double absoluteTime,
                                                      fnd::Date currentTime) {
    const bool contentAvailable = aps.value(QString::fromUtf16(kContentAvailableKey)).toBool();
    if (fnd::Device::applicationState() != fnd::ApplicationState::Background || !contentAvailable) {
        APNS_LOG(
            TVNLOG_INFO,
            u"didReceiveRemoteNotification - Not issuing sync request as app is in foreground or no content "
            u"available. content-available = %d",
            contentAvailable ? 1 : 0);
        completeFetch(completion, BackgroundFetchResultNewData);
        return;
    }
    const QString accountId = TKUserManager::sharedInstance().loggedOnAccountId();
    const auto context = remoteMainContext();
    const auto inbox =
        context && !accountId.isEmpty() ? Folder::inboxForAccountId(accountId, context) : nullptr;
    const auto& calls = RemoteWorkCalls::shared();
    if (inbox && calls.isFolderBeingSynced && calls.isFolderBeingSynced(inbox->folderId(), accountId)) {
        APNS_LOG(
            TVNLOG_INFO,
            u"remoteNotification - Inbox sync is already taking place, not issuing another sync request");
        completeFetch(completion, BackgroundFetchResultNewData);
        return;
    }
    APNS_LOG(TVNLOG_INFO, u"didReceiveRemoteNotification - received remote notification indicating that sync "
                          u"needs to take place. Using background sync for this");
    performBackgroundSync(currentTime, absoluteTime, BackgroundModeTypePushNotification, completion);
}

void AppDelegate::performDevicePushSubscriptionWithAbsoluteTime(double absoluteTime,
                                                                const QString& listenerToken,
                                                                const FetchCompletion& completion) {
    auto& users = TKUserManager::sharedInstance();
    const QString accountId = users.loggedOnAccountId();
    const auto& subscribe = RemoteWorkCalls::shared().performTimeBoxedDevicePushSubscription;
    if (databaseUpgradeInProgress_ || accountId.isEmpty() || !subscribe) {
        APNS_LOG(TVNLOG_WARNING,
                 u"Received a remote notification to register for push notifications when the "
                 u"database is being upgraded or we have no account information - not doing so");
        completeFetch(completion, BackgroundFetchResultNoData);
        return;
    }
    subscribe(accountId, users.sessionId(), listenerToken, absoluteTime, completion);
}

void AppDelegate::asyncValidateListenerServiceSubscription() {
    const auto& calls = RemoteWorkCalls::shared();
    if (!calls.isPushNotificationEnabled || !calls.isPushNotificationEnabled())
        return;
    auto& users = TKUserManager::sharedInstance();
    const QString accountId = users.loggedOnAccountId();
    const QString sessionId = users.sessionId();
    const auto context = remoteMainContext();
    if (accountId.isEmpty() || !context)
        return;
    const auto item = ListenerServiceItem::findWithAccountId(accountId, context);
    if (!item) {
        APNS_LOG(
            TVNLOG_INFO,
            u"Need to register for remote notifications since there is no listener item associated with the "
            u"account");
        if (calls.performDevicePushSubscription)
            calls.performDevicePushSubscription(accountId, sessionId, QString());
        return;
    }
    if (TKExchangeAccount::hasPendingRegistrationForAccountId(accountId, context)) {
        APNS_LOG(TVNLOG_INFO, u"Need to re-register for APNS notifications because we found a pending "
                              u"registration flag that is set on the account");
        if (calls.performDevicePushSubscription)
            calls.performDevicePushSubscription(accountId, sessionId, item->listenerServiceToken());
        return;
    }
    if (!calls.retrieveTenantId)
        return;
    calls.retrieveTenantId(
        [accountId, sessionId](const QString& tenantId, const std::optional<fnd::Error>& error) {
            if (!tenantId.isEmpty() && !error) {
                APNS_LOG(TVNLOG_INFO,
                         u"Successfully retrieved tenantId - validating the push notification subscription");
                if (const auto& validate = RemoteWorkCalls::shared().validateSubscription)
                    validate(accountId, tenantId, sessionId);
                return;
            }
            const fnd::Error failure = error.value_or(fnd::Error());
            APNS_LOG(TVNLOG_ERROR, u"%@",
                     fnd::format(u"%@ error.domain=%@, error.code=%ld, Error message=%@",
                                 u"Failed to obtain the tenantId with error "_s, failure.domain(),
                                 static_cast<long>(failure.code()), failure.userInfo()));
        });
}

// ---- Background fetch ----

void AppDelegate::performFetchWithCompletionHandler(const FetchCompletion& handler) {
    const FetchCompletion completion = onceOnlyCompletion(handler);
    auto stack = StoreStack::sharedInstance();
    if (!stack->havePersistentStoreCoordinator()) {
        TVN_LOG(
            TVNLOG_WARNING,
            u"application:performFetchWithCompletionHandler: was called but application was not initialized");
        completeFetch(completion, BackgroundFetchResultNoData);
        return;
    }
    refreshAppIfLoggedOnUserHasChanged();
    TVN_LOG(TVNLOG_INFO, u"Calling background app refresh");
    const double absoluteTime = absoluteTimeNow();
    const fnd::Date now = fnd::Date::now();
    const QString accountId = TKUserManager::sharedInstance().loggedOnAccountId();
    if (databaseUpgradeInProgress_ || accountId.isEmpty()) {
        completeFetch(completion, BackgroundFetchResultNoData);
        return;
    }
    const auto context = remoteMainContext();
    const auto account = context ? TKExchangeAccount::findWithAccountId(accountId, context) : nullptr;
    if (account) {
        if (account->hasPendingReRegistrationValue() && account->inverseListenerServiceItem()) {
            performDevicePushSubscriptionWithAbsoluteTime(absoluteTime, QString(), completion);
            return;
        }
        performBackgroundSync(now, absoluteTime, BackgroundModeTypeBackgroundFetch, completion);
        return;
    }
    const auto coordinator = stack->persistentStoreCoordinator();
    if (!coordinator || !coordinator->hasPersistentStore()) {
        TVN_LOG(TVNLOG_ERROR, u"Detected serious error condition in perform fetch where persistent store "
                              u"coordinator has no stores - resetting persistent store coordinator to nil");
        // The next use builds both again.
        stack->setManagedObjectContext(nullptr);
        stack->setPersistentStoreCoordinator(nullptr);
    }
    completeFetch(completion, BackgroundFetchResultNoData);
}

void AppDelegate::performBackgroundSync(fnd::Date currentTime, double absoluteTime, int backgroundModeType,
                                        const FetchCompletion& completion) {
    if (databaseUpgradeInProgress_) {
        TVN_LOG(TVNLOG_INFO,
                u"background fetch entry point called when migration in progress - returning no new data");
        completeFetch(completion, BackgroundFetchResultNoData);
        return;
    }
    constexpr auto method = u"-[AppDelegate(BackgroundAppRefresh) "
                            u"performBackgroundSyncWithCurrentTime:absoluteTime:backgroundModeType:"
                            u"dataCompletionHandler:]";
    TVN_LOG(TVNLOG_INFO, u"%@ - entry", QString::fromUtf16(method));
    const QString accountId = TKUserManager::sharedInstance().loggedOnAccountId();
    const auto& fetch = RemoteWorkCalls::shared().performBackgroundFetch;
    if (accountId.isEmpty() || !fetch) {
        TVN_LOG(TVNLOG_INFO,
                u"No account found in background fetch entry point - calling completion handler with "
                u"UIBackgroundFetchResultNoData");
        completeFetch(completion, BackgroundFetchResultNoData);
        return;
    }
    TVN_LOG(TVNLOG_INFO,
            u"%@ - found at least one account - issuing sync requests on background fetch folders",
            QString::fromUtf16(method));
    fetch(accountId, currentTime, absoluteTime, backgroundModeType, completion);
}

void AppDelegate::registerForBackgroundFetch() {
    std::weak_ptr<AppDelegate> weakSelf = weak_from_this();
    fnd::BackgroundFetchScheduler::shared().start(
        [weakSelf](fnd::Date, std::function<void(quint64)> completion) {
            // The scheduler's timer fires on a worker; the entry point belongs to the main thread.
            fnd::DispatchQueue::main()->async([weakSelf, completion] {
                if (auto self = weakSelf.lock()) {
                    self->performFetchWithCompletionHandler(completion);
                    return;
                }
                completion(static_cast<quint64>(BackgroundFetchResultNoData));
            });
        });
}

#undef APNS_LOG
