#include "push/PushRegistrationNotificationManager.h"

#include "activesync/setup/DiagnosticsServices.h"
#include "diagnostics/engine/ConnectivityProbe.h"
#include "logging/TvnLog.h"
#include "management/bridge/ZulManager.h"
#include "management/credentials/SecureCredentialManager.h"
#include "management/features/FeatureManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Json.h"
#include "platform/notifications/UserNotificationCenter.h"
#include "push/UnsubscribeFromPushNotificationsOperation.h"
#include "store/ListenerServiceItem.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "util/StringUtils.h"

#include <condition_variable>

using namespace Qt::StringLiterals;

#define PUSH_LOG(level, ...) TVN_LOG_MODULE(kTvnModuleApns, level, __VA_ARGS__)

namespace {

void logSaveFailure(const fnd::Error& error) {
    PUSH_LOG(TVNLOG_ERROR, u"MOC save failed with Error message=%@, error.domain=%@ and error.code=%ld",
             error.localizedDescription(), error.domain(), error.code());
}

// The account's primary SMTP address, read in a worker context of its own.
QString primaryAddressOfAccount(const QString& accountId) {
    const auto context = ManagedObjectContextUtils::createContext();
    const auto account = TKExchangeAccount::findWithAccountId(accountId, context);
    return account ? account->primarySMTPAddress() : QString();
}

// The stored listener token of the account, or null.
QString storedListenerToken(const QString& accountId) {
    const auto context = ManagedObjectContextUtils::createContext();
    const auto item = ListenerServiceItem::findWithAccountId(accountId, context);
    return item ? item->listenerServiceToken() : QString();
}

// One waiter's answer, waited for with a limit.
struct PushWaiterState {
    std::mutex mutex;
    std::condition_variable cv;
    std::optional<qint64> status;
};

BackgroundFetchResult fetchResultForSubscriptionStatus(qint64 status) {
    if (status == SubscribeToPushNotificationsStatusSuccess)
        return BackgroundFetchResultNewData;
    if (status == SubscribeToPushNotificationsStatusCancelled)
        return BackgroundFetchResultNoData;
    return BackgroundFetchResultFailed;
}

} // namespace

PushRegistrationNotificationManager& PushRegistrationNotificationManager::sharedInstance() {
    static auto* manager = new PushRegistrationNotificationManager;
    return *manager;
}

PushRegistrationNotificationManager::PushRegistrationNotificationManager()
    : pushSubscriptionOperationQueue_(u"pushRegistrationManagerQueue"_s) {
    pushSubscriptionOperationQueue_.setMaxConcurrentOperationCount(1);
}

// ---- Class methods ----------------------------------------------------------------------------------

bool PushRegistrationNotificationManager::isPushNotificationEnabled() {
    return ZulManager::isPushNotificationEnabled() &&
           !ZulManager::pushNotificationListenerServiceHostName().isEmpty();
}

QString PushRegistrationNotificationManager::pushNotificationParametersString() {
    const QString tenant = ZulManager::pushNotificationTenantId();
    const QString host = ZulManager::pushNotificationListenerServiceHostName();
    const QVariantMap parameters{
        {u"Push Enabled"_s, ZulManager::isPushNotificationEnabled()},
        {u"TenantId-sha256"_s, tenant.isEmpty() ? u"(nil)"_s : StringUtils::sha256Hash(tenant)},
        {u"Listener service URL"_s, host.isEmpty() ? u"(nil)"_s : host},
    };
    QString text = QString::fromUtf8(fnd::Json::serialize(QVariant(parameters)).valueOr(QByteArray()));
    text.remove(u'"');
    return text;
}

void PushRegistrationNotificationManager::setPendingPushSubscriptionRegistration(bool pending,
                                                                                 const QString& accountId) {
    const auto context = ManagedObjectContextUtils::createContext();
    const auto account = TKExchangeAccount::findWithAccountId(accountId, context);
    if (!account)
        return;
    account->setHasPendingReRegistrationValue(pending);
    if (const fnd::Status saved = context->save(); !saved)
        logSaveFailure(saved.error());
}

// ---- Delegates and state ----------------------------------------------------------------------------

std::shared_ptr<SubscribeToPushNotificationsOperationDelegate>
PushRegistrationNotificationManager::pushConfigDelegate() const {
    std::lock_guard lock(lock_);
    return pushConfigDelegate_.lock();
}

void PushRegistrationNotificationManager::setPushConfigDelegate(
    std::weak_ptr<SubscribeToPushNotificationsOperationDelegate> delegate) {
    std::lock_guard lock(lock_);
    pushConfigDelegate_ = std::move(delegate);
}

std::shared_ptr<TenantRetrievalEASTestDelegate>
PushRegistrationNotificationManager::tenantRetrievalEASTestDelegate() const {
    std::lock_guard lock(lock_);
    return tenantRetrievalEASTestDelegate_.lock();
}

void PushRegistrationNotificationManager::setTenantRetrievalEASTestDelegate(
    std::weak_ptr<TenantRetrievalEASTestDelegate> delegate) {
    std::lock_guard lock(lock_);
    tenantRetrievalEASTestDelegate_ = std::move(delegate);
}

std::optional<fnd::Date> PushRegistrationNotificationManager::lastRegistrationCheckDate() const {
    std::lock_guard lock(lock_);
    return lastRegistrationCheckDate_;
}

void PushRegistrationNotificationManager::setLastRegistrationCheckDate(std::optional<fnd::Date> date) {
    std::lock_guard lock(lock_);
    lastRegistrationCheckDate_ = date;
}

bool PushRegistrationNotificationManager::isStatusCheckInFlight() const {
    std::lock_guard lock(lock_);
    return deviceRegistrationStatusCheckOperationHandle_ != nullptr;
}

void PushRegistrationNotificationManager::setApnsRequestTimeoutForTesting(double seconds) {
    std::lock_guard lock(lock_);
    apnsRequestTimeout_ = seconds;
}

void PushRegistrationNotificationManager::resetForTesting() {
    pushSubscriptionOperationQueue_.cancelAllOperations();
    std::lock_guard lock(lock_);
    tenantRetrievalEASTestDelegate_.reset();
    pushConfigDelegate_.reset();
    lastRegistrationCheckDate_.reset();
    deviceRegistrationStatusCheckOperationHandle_.reset();
    apnsRequestTimeout_ = kApnsRequestTimeout;
}

bool PushRegistrationNotificationManager::hasPendingOperations() const {
    return pushSubscriptionOperationQueue_.operationCount() > 0;
}

// ---- Subscribing ------------------------------------------------------------------------------------

void PushRegistrationNotificationManager::performDevicePushSubscriptionWithAccountId(
    const QString& accountId, const QString& sharedDeviceSessionId, const QString& listenerToken) {
    const auto context = ManagedObjectContextUtils::createContext();
    const auto account = TKExchangeAccount::findWithAccountId(accountId, context);
    if (!account) {
        PUSH_LOG(TVNLOG_ERROR, u"No account was found for the push subscription of accountId=%@", accountId);
        return;
    }
    if (!listenerToken.isEmpty()) {
        PUSH_LOG(TVNLOG_INFO,
                 u"We have a listener token, checking to see if it's the same as the current token");
        const auto item = account->inverseListenerServiceItem();
        const QString stored = item ? item->listenerServiceToken() : QString();
        if (!stored.isEmpty() && stored == listenerToken) {
            PUSH_LOG(
                TVNLOG_INFO,
                u"The received listener token is the same as the current token - resubscribe is required");
            retrieveTenantIdAndQueueSubscribeOperationWithAccountId(accountId, sharedDeviceSessionId,
                                                                    account->primarySMTPAddress(), nullptr);
        }
        return;
    }
    PUSH_LOG(TVNLOG_INFO, u"No listener token was provided - we need to subscribe to APNS");
    retrieveTenantIdAndQueueSubscribeOperationWithAccountId(accountId, sharedDeviceSessionId,
                                                            account->primarySMTPAddress(), nullptr);
}

void PushRegistrationNotificationManager::performDevicePushSubscriptionWithAccountId(
    const QString& accountId, const QString& sharedDeviceSessionId, const QString& listenerToken,
    double systemCallbackTimeAbsolute, FetchCompletionHandler completionHandler) {
    const fnd::Date deadline =
        fnd::Date::fromTimeIntervalSince1970(systemCallbackTimeAbsolute + kBackgroundBudget);
    TimedWorker::asyncPerformWorkForWorkerWithinTimeWorkerBlockWithCompletionBlock(
        u"PushNotification"_s, deadline,
        [this, accountId, sharedDeviceSessionId, listenerToken](double remainingSeconds) {
            QString emailAddress;
            {
                const auto context = ManagedObjectContextUtils::createContext();
                const auto account = TKExchangeAccount::findWithAccountId(accountId, context);
                const auto item = account ? account->inverseListenerServiceItem() : nullptr;
                const QString stored = item ? item->listenerServiceToken() : QString();
                const bool sameToken =
                    !stored.isEmpty() && !listenerToken.isEmpty() && stored == listenerToken;
                if (!account || (!account->hasPendingReRegistrationValue() && !sameToken))
                    return BackgroundFetchResultNewData;
                emailAddress = account->primarySMTPAddress();
            }
            auto waiter = std::make_shared<PushWaiterState>();
            retrieveTenantIdAndQueueSubscribeOperationWithAccountId(accountId, sharedDeviceSessionId,
                                                                    emailAddress, [waiter](qint64 status) {
                                                                        std::lock_guard lock(waiter->mutex);
                                                                        waiter->status = status;
                                                                        waiter->cv.notify_all();
                                                                    });
            // The runner answers the system when the budget ends; the wait ends with it.
            std::unique_lock lock(waiter->mutex);
            waiter->cv.wait_for(lock, std::chrono::duration<double>(std::max(0.0, remainingSeconds)),
                                [&] { return waiter->status.has_value(); });
            return waiter->status ? fetchResultForSubscriptionStatus(*waiter->status)
                                  : BackgroundFetchResultNewData;
        },
        [completionHandler](BackgroundFetchResult result) {
            fnd::DispatchQueue::main()->async([completionHandler, result] {
                if (completionHandler)
                    completionHandler(result);
            });
        });
}

void PushRegistrationNotificationManager::retrieveTenantIdAndQueueSubscribeOperationWithAccountId(
    const QString& accountId, const QString& sharedDeviceSessionId, const QString& emailAddress,
    WaiterCompletionBlock waiterCompletionBlock) {
    PUSH_LOG(TVNLOG_INFO,
             u"Queueing subscribe operation onto operation queue. Current operation count is %ld",
             qint64(pushSubscriptionOperationQueue_.operationCount()));
    QString deviceId;
    {
        const auto context = ManagedObjectContextUtils::createContext();
        const auto account = TKExchangeAccount::findWithAccountId(accountId, context);
        fnd::Error error;
        if (account)
            deviceId = SecureCredentialManager::activeSyncDeviceIdForUsername(account->zulUserName(), &error);
    }
    if (deviceId.isEmpty()) {
        PUSH_LOG(TVNLOG_ERROR,
                 u"Failed to read activesync device id from keychain - not attempting to query the "
                 u"tenantId or subscribe to APNS");
        // Whoever waits for this subscription hears that it failed, at the listener registration
        // it could not make.
        const fnd::Error error = fnd::Error::withDescription(
            QString(kPushRegistrationManagerErrorDomain), 1,
            u"No ActiveSync device id is stored for the account, so the device cannot register for push "
            u"notifications."_s);
        if (const auto delegate = pushConfigDelegate()) {
            const std::weak_ptr<SubscribeToPushNotificationsOperationDelegate> weak = delegate;
            fnd::DispatchQueue::main()->async([weak, error] {
                if (const auto d = weak.lock())
                    d->pushNotificationOperationDidFailWithStatus(
                        SubscribeToPushNotificationsStatusFailedListenerRegistration, {}, error);
            });
        }
        if (waiterCompletionBlock)
            waiterCompletionBlock(SubscribeToPushNotificationsStatusFailedListenerRegistration);
        return;
    }
    if (const auto delegate = tenantRetrievalEASTestDelegate())
        delegate->tenantIDRetrievalStarted();
    retrieveTenantIdWithCompletionBlock([this, accountId, sharedDeviceSessionId, emailAddress,
                                         waiterCompletionBlock, deviceId](
                                            const QString& tenantId, const std::optional<fnd::Error>& error) {
        if (error || tenantId.isEmpty()) {
            PUSH_LOG(TVNLOG_ERROR,
                     u"Received error while retrieving tenant-id, not queuing SubscribeToPush operation %@",
                     error ? error->description() : QString());
            return;
        }
        PUSH_LOG(TVNLOG_INFO,
                 u"TenantID has been retreived successfully, creating and queueing subscribe operation");
        double timeout;
        {
            std::lock_guard lock(lock_);
            timeout = apnsRequestTimeout_;
        }
        const auto operation = subscribeToPushNotificationOperationForAccountId(
            accountId, tenantId, sharedDeviceSessionId, emailAddress, waiterCompletionBlock, deviceId,
            timeout);
        pushSubscriptionOperationQueue_.addOperation(operation);
    });
}

std::shared_ptr<SubscribeToPushNotificationsOperation>
PushRegistrationNotificationManager::subscribeToPushNotificationOperationForAccountId(
    const QString& accountId, const QString& tenantId, const QString& sharedDeviceSessionId,
    const QString& emailAddress, WaiterCompletionBlock waiterCompletionBlock, const QString& deviceId,
    double apnsRequestTimeout) {
    auto operation = std::make_shared<SubscribeToPushNotificationsOperation>(
        accountId, sharedDeviceSessionId, tenantId, ZulManager::pushNotificationListenerServiceHostName(),
        fnd::Bundle::mainBundle().bundleIdentifier(), QString(kListenerServiceAPIVersion), emailAddress,
        deviceId, apnsRequestTimeout);
    operation->setPushNotificationDelegate(pushConfigDelegate());
    operation->setDidStartExecutionBlock([this, accountId] {
        setLastRegistrationCheckDate(fnd::Date::now());
        setPendingPushSubscriptionRegistration(true, accountId);
    });
    // The account's other queued subscriptions are cancelled before this one announces its end, so
    // none of them starts after a success.
    operation->setWillCompleteBlock([this, accountId, sharedDeviceSessionId](qint64 status) {
        if (status == SubscribeToPushNotificationsStatusSuccess) {
            PUSH_LOG(TVNLOG_INFO, u"Subscribe operation with completed successfully - cancelling all other "
                                  u"operations on the queue");
            cancelSubscribeOperationsForAccountId(accountId, sharedDeviceSessionId);
        }
    });
    const std::weak_ptr<SubscribeToPushNotificationsOperation> weak = operation;
    operation->setCompletionBlock([weak, accountId, waiterCompletionBlock] {
        const auto finished = weak.lock();
        if (!finished)
            return;
        const qint64 status = finished->completionStatus();
        if (status == SubscribeToPushNotificationsStatusSuccess) {
            setPendingPushSubscriptionRegistration(false, accountId);
            const auto getFolder = finished->ewsGetFolderResponse();
            if (!getFolder) {
                PUSH_LOG(TVNLOG_WARNING, u"EWS getFolderOperation did not return an unread count - "
                                         u"application badge will not be updated");
            } else if (const auto unread = getFolder->unreadCount()) {
                const qint64 count = *unread;
                fnd::DispatchQueue::main()->async([count] {
                    PUSH_LOG(TVNLOG_INFO,
                             u"Setting application badge count to %ld following subscribe operation "
                             u"completion - this is "
                             u"based on the current inbox unread count as reported from the server",
                             count);
                    notify::UserNotificationCenter::setApplicationIconBadgeNumber(count);
                });
            } else {
                PUSH_LOG(TVNLOG_INFO,
                         u"Not changing the application badge following the subsribe operation because "
                         u"the unread count was not returned");
            }
        }
        if (waiterCompletionBlock)
            waiterCompletionBlock(status);
    });
    return operation;
}

void PushRegistrationNotificationManager::cancelSubscribeOperationsForAccountId(
    const QString& accountId, const QString& sharedDeviceSessionId) {
    if (accountId.isNull() || sharedDeviceSessionId.isNull())
        return;
    for (const fnd::OperationPtr& operation : pushSubscriptionOperationQueue_.operations()) {
        const auto subscribe = std::dynamic_pointer_cast<SubscribeToPushNotificationsOperation>(operation);
        if (subscribe && !subscribe->isExecuting() && subscribe->accountId() == accountId &&
            subscribe->sharedDeviceSessionId() == sharedDeviceSessionId)
            subscribe->cancel();
    }
}

// ---- Checking ---------------------------------------------------------------------------------------

void PushRegistrationNotificationManager::validateCurrentPushNotificationSubscriptionWithAccountId(
    const QString& accountId, const QString& tenantId, const QString& sharedDeviceSessionId) {
    PUSH_LOG(TVNLOG_INFO, u"Validating APNS subscription for accountId=%@", accountId);
    const QString token = storedListenerToken(accountId);
    if (token.isEmpty()) {
        PUSH_LOG(TVNLOG_INFO, u"Listener service item not found - no current push subscription to validate");
        return;
    }
    // Never the token itself: its part before "$" as SHA-256.
    PUSH_LOG(TVNLOG_DETAIL, u"Complete listener service token tokensha256=%@", listenerTokenLogHash(token));
    const auto last = lastRegistrationCheckDate();
    if (!last || fnd::Date::now().timeIntervalSinceDate(*last) < kRegistrationCheckInterval) {
        PUSH_LOG(TVNLOG_INFO,
                 u"Skipping check for push notification registration status since not enough time has "
                 u"expired since the last check");
        return;
    }
    PUSH_LOG(TVNLOG_INFO, u"Validating push registration token for device with tokensha256=%@",
             listenerTokenLogHash(token));
    fnd::Error error;
    auto handle = ListenerServiceManager::deviceRegistrationStatusWithTenantId(
        tenantId, ZulManager::pushNotificationListenerServiceHostName(), token,
        QString(kListenerServiceAPIVersion),
        [this, accountId, sharedDeviceSessionId](const std::shared_ptr<TovrinRestParser>&,
                                                 const HQHTTPRequestPtr& http) {
            {
                std::lock_guard lock(lock_);
                deviceRegistrationStatusCheckOperationHandle_.reset();
            }
            const int status = http ? http->responseStatusCode() : 0;
            PUSH_LOG(TVNLOG_INFO, u"Validation of push registration token completed with HTTP status %d",
                     status);
            if (status == 401 || status == 404) {
                PUSH_LOG(TVNLOG_INFO,
                         u"APNS validation check indicated that a resubscribe is required - resubscribing "
                         u"now to push notifications");
                retrieveTenantIdAndQueueSubscribeOperationWithAccountId(
                    accountId, sharedDeviceSessionId, primaryAddressOfAccount(accountId), nullptr);
                return;
            }
            PUSH_LOG(TVNLOG_INFO,
                     u"APNS validation check indicated the APNS subscription is still valid - updating "
                     u"time stamp for last validity check");
            setLastRegistrationCheckDate(fnd::Date::now());
        },
        [this](const fnd::Error& failure) {
            PUSH_LOG(TVNLOG_ERROR, u"APNS validation check failed with error %@", failure.description());
            std::lock_guard lock(lock_);
            deviceRegistrationStatusCheckOperationHandle_.reset();
        },
        listenerServiceEngine_, &error);
    if (!handle) {
        PUSH_LOG(TVNLOG_ERROR, u"deviceRegistrationStatusWithAccountId failed with error %@ %ld %@",
                 error.domain(), error.code(), error.userInfo());
        return;
    }
    std::lock_guard lock(lock_);
    deviceRegistrationStatusCheckOperationHandle_ = std::move(handle);
}

// ---- Unsubscribing ----------------------------------------------------------------------------------

void PushRegistrationNotificationManager::unSubscribeForAccountId(const QString& accountId,
                                                                  const QString& sharedDeviceSessionId) {
    if (accountId.isEmpty())
        return;
    PUSH_LOG(TVNLOG_INFO, u"Unsubscribing from push notifications for accountId=%@", accountId);
    const QString token = storedListenerToken(accountId);
    if (token.isEmpty()) {
        PUSH_LOG(
            TVNLOG_WARNING,
            u"No listener service token was found - not queueing an unsubscribe operation for accountId=%@",
            accountId);
        return;
    }
    queueUnsubscribeOperation(accountId, token, sharedDeviceSessionId);
}

void PushRegistrationNotificationManager::queueUnsubscribeOperation(const QString& accountId,
                                                                    const QString& token,
                                                                    const QString& sessionId) {
    auto operation = std::make_shared<UnsubscribeFromPushNotificationsOperation>(
        token, ZulManager::pushNotificationListenerServiceHostName(), ZulManager::pushNotificationTenantId(),
        sessionId);
    const std::weak_ptr<UnsubscribeFromPushNotificationsOperation> weak = operation;
    operation->setCompletionBlock([weak, accountId] {
        const auto finished = weak.lock();
        if (!finished)
            return;
        const qint64 status = finished->completionStatus();
        PUSH_LOG(TVNLOG_INFO, u"Unsubscribe operation completed with status %@",
                 UnsubscribeFromPushNotificationsOperation::completionStatusAsStringForStatus(status));
        if (status != UnsubscribeStatusSuccess) {
            PUSH_LOG(TVNLOG_ERROR, u"Not clearing the listener token as unsubscribe failed");
            return;
        }
        const auto context = ManagedObjectContextUtils::createContext();
        const auto item = ListenerServiceItem::findWithAccountId(accountId, context);
        if (!item)
            return;
        item->setListenerServiceToken(QString());
        item->setListenerServiceTokenExpiry(std::nullopt);
        if (const fnd::Status saved = context->save(); !saved)
            logSaveFailure(saved.error());
    });
    pushSubscriptionOperationQueue_.addOperation(operation);
}

// ---- Tenant id --------------------------------------------------------------------------------------

void PushRegistrationNotificationManager::retrieveTenantIdWithCompletionBlock(
    TenantIdCompletionBlock completion) {
    if (FeatureManager::buildTarget() == mgmt::BuildTargetAppStore) {
        const QString bundleId = fnd::Bundle::mainBundle().bundleIdentifier();
        const QString host = ZulManager::pushNotificationListenerServiceHostName();
        if (bundleId.isEmpty() || host.isEmpty()) {
            PUSH_LOG(TVNLOG_CRITICAL, u"bundleIdentifier or listenerServiceHostName was nil");
            if (const auto delegate = tenantRetrievalEASTestDelegate())
                delegate->tenatIdRetrievalFailedWithCompletionStatus(
                    RetrieveTenantIdCompletionStatusFailedInvalidParameters,
                    fnd::Error(QString(kPushRegistrationManagerErrorDomain), 1));
            return;
        }
        auto operation = std::make_shared<RetrieveTenantIdOperation>(bundleId, host);
        const std::weak_ptr<RetrieveTenantIdOperation> weak = operation;
        operation->setCompletionBlock([this, weak, completion] {
            const auto finished = weak.lock();
            if (!finished)
                return;
            const quint64 status = finished->completionStatus();
            if (status == RetrieveTenantIdCompletionStatusSuccess) {
                PUSH_LOG(TVNLOG_INFO, u"Successfully retrieved tenantId");
                setTenantRetrievalEASTestDelegate({});
                if (completion)
                    completion(finished->tenantId(), std::nullopt);
                return;
            }
            PUSH_LOG(TVNLOG_ERROR, u"Failed to obtain tenantId");
            const fnd::Error error = fnd::Error::withDescription(
                QString(kListenerServiceErrorDomain), qint64(status),
                fnd::format(u"Failed to retrieve tenantId with completionStatus=%@",
                            RetrieveTenantIdOperation::descriptionForStatus(status)));
            if (const auto delegate = tenantRetrievalEASTestDelegate())
                delegate->tenatIdRetrievalFailedWithCompletionStatus(status, error);
        });
        pushSubscriptionOperationQueue_.addOperation(operation);
        return;
    }
    const QString tenant = ZulManager::pushNotificationTenantId();
    EASProgressIndicator::displayGlobalProgressIndicatorWithTitle(
        u"Tenant Id Fetch Validation"_s, u"Validating Local Push Notifications Tenant ID"_s);
    auto failure = [this] {
        const fnd::Error error =
            fnd::Error::withDescription(QString(kPushRegistrationManagerErrorDomain), 1,
                                        u"Null or Invalid Push Notification tenant ID in Zul Policy."_s);
        PUSH_LOG(TVNLOG_ERROR, u"Invalidating local  push notification tenant id.");
        if (const auto delegate = tenantRetrievalEASTestDelegate())
            delegate->tenatIdRetrievalFailedWithCompletionStatus(
                RetrieveTenantIdCompletionStatusLocalTenantIdFormatInvalid, error);
    };
    if (tenant.isNull()) {
        failure();
        return;
    }
    ZULPolicyValidator::validateZulPolicyWithOptions(
        tenant,
        ZULPolicyValidator::ZulPolicyValidationNotEmpty | ZULPolicyValidator::ZulPolicyValidationNoWhiteSpace,
        QString(),
        [tenant, completion] {
            PUSH_LOG(TVNLOG_DETAIL, u"Success in validating local  push notification tenant id.");
            EASProgressIndicator::displayGlobalProgressIndicatorWithTitle(
                u"Tenant Id Fetch Validation"_s,
                u"Valid Local Push Notifications Tenant ID Successfully Retrieved."_s);
            if (completion)
                completion(tenant, std::nullopt);
        },
        failure);
}
