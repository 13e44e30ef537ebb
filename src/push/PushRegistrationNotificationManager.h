// PushRegistrationNotificationManager: decides when the device subscribes for push, when an existing
// subscription is checked with the listener service, and when it is removed.
//
// One queue ("pushRegistrationManagerQueue", one operation at a time) runs every push network
// operation: tenant-id retrievals, subscriptions and unsubscriptions; a subscription holds it from
// its start until its last step completes. The manager keeps the time of the last confirmed check or
// subscription start (a check is made at most once per 300 s, and only after one of them), and marks
// an account as pending re-registration while a subscription runs, so that an interrupted one is
// repeated later.
//
// Any thread may call it. Reply callbacks run on the main thread; a subscription's completion block
// runs on a worker thread and sets the badge on the main queue. Each store access uses a worker
// context of its own. Log lines go to the module "TekuMail.APNS"; no line carries a listener token,
// only the SHA-256 of its part before "$".
#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/OperationQueue.h"
#include "push/ListenerService.h"
#include "push/RetrieveTenantIdOperation.h"
#include "push/SubscribeToPushNotificationsOperation.h"
#include "util/TimedWorker.h"

#include <QtCore/QString>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

inline const QString kPushRegistrationManagerErrorDomain =
    QStringLiteral("com.tovrin.mail.PushRegistrationManagerErrorDomain");

// Told about the tenant-id retrieval of a subscription (the diagnostics test manager).
class TenantRetrievalEASTestDelegate {
public:
    virtual ~TenantRetrievalEASTestDelegate() = default;
    virtual void tenantIDRetrievalStarted() = 0;
    virtual void tenatIdRetrievalFailedWithCompletionStatus(quint64 status, const fnd::Error& error) = 0;
};

class PushRegistrationNotificationManager {
public:
    // (the subscription's completion status)
    using WaiterCompletionBlock = std::function<void(qint64 status)>;
    // (tenant id, no error): called only on success.
    using TenantIdCompletionBlock =
        std::function<void(const QString& tenantId, const std::optional<fnd::Error>& error)>;
    // The system's background-fetch handler.
    using FetchCompletionHandler = std::function<void(BackgroundFetchResult result)>;

    static constexpr double kRegistrationCheckInterval = 300;
    static constexpr double kApnsRequestTimeout = 25;
    static constexpr double kBackgroundBudget = 29;

    static PushRegistrationNotificationManager& sharedInstance();

    // The push policy is on and the listener host policy is not empty.
    static bool isPushNotificationEnabled();
    // {"Push Enabled", "TenantId-sha256", "Listener service URL"} as text for logs, quotes removed.
    static QString pushNotificationParametersString();
    // Sets the account's pending re-registration flag in a worker context and saves (a failed save
    // is logged).
    static void setPendingPushSubscriptionRegistration(bool pending, const QString& accountId);

    // A push, the start-up or the diagnostics tool asks for a subscription: with a token only when it
    // equals the stored one, without one always.
    void performDevicePushSubscriptionWithAccountId(const QString& accountId,
                                                    const QString& sharedDeviceSessionId,
                                                    const QString& listenerToken);
    // The background variant: within 29 s of the system's call (seconds since 1970), the handler
    // gets 0 new data, 1 no data, 2 failed, on the main queue.
    void performDevicePushSubscriptionWithAccountId(const QString& accountId,
                                                    const QString& sharedDeviceSessionId,
                                                    const QString& listenerToken,
                                                    double systemCallbackTimeAbsolute,
                                                    FetchCompletionHandler completionHandler);
    // Asks the listener service whether the stored registration is still known (401 or 404:
    // subscribe again; 200: the check date moves).
    void validateCurrentPushNotificationSubscriptionWithAccountId(const QString& accountId,
                                                                  const QString& tenantId,
                                                                  const QString& sharedDeviceSessionId);
    // The common path: device id, tenant id, then the subscription on the queue.
    void retrieveTenantIdAndQueueSubscribeOperationWithAccountId(const QString& accountId,
                                                                 const QString& sharedDeviceSessionId,
                                                                 const QString& emailAddress,
                                                                 WaiterCompletionBlock waiterCompletionBlock);
    // A configured subscription operation, not queued.
    std::shared_ptr<SubscribeToPushNotificationsOperation> subscribeToPushNotificationOperationForAccountId(
        const QString& accountId, const QString& tenantId, const QString& sharedDeviceSessionId,
        const QString& emailAddress, WaiterCompletionBlock waiterCompletionBlock, const QString& deviceId,
        double apnsRequestTimeout);
    // Cancels every queued subscription of that account and session (a null id matches nothing).
    void cancelSubscribeOperationsForAccountId(const QString& accountId,
                                               const QString& sharedDeviceSessionId);
    bool hasPendingOperations() const;
    // Deletes the registration at the listener service and forgets the stored token on success.
    void unSubscribeForAccountId(const QString& accountId, const QString& sharedDeviceSessionId);
    // The tenant id of the build: asked from the listener service (store build) or the policy.
    void retrieveTenantIdWithCompletionBlock(TenantIdCompletionBlock completion);

    std::shared_ptr<SubscribeToPushNotificationsOperationDelegate> pushConfigDelegate() const;
    void setPushConfigDelegate(std::weak_ptr<SubscribeToPushNotificationsOperationDelegate> delegate);
    std::shared_ptr<TenantRetrievalEASTestDelegate> tenantRetrievalEASTestDelegate() const;
    void setTenantRetrievalEASTestDelegate(std::weak_ptr<TenantRetrievalEASTestDelegate> delegate);

    std::optional<fnd::Date> lastRegistrationCheckDate() const;
    void setLastRegistrationCheckDate(std::optional<fnd::Date> date);
    bool isStatusCheckInFlight() const;

    // Tests: the token wait each new subscription gets (25 s), and a manager as at creation.
    void setApnsRequestTimeoutForTesting(double seconds);
    void resetForTesting();

private:
    PushRegistrationNotificationManager();
    void queueUnsubscribeOperation(const QString& accountId, const QString& token, const QString& sessionId);

    fnd::OperationQueue pushSubscriptionOperationQueue_;
    ListenerServiceEngine listenerServiceEngine_;
    mutable std::mutex lock_;
    std::weak_ptr<TenantRetrievalEASTestDelegate> tenantRetrievalEASTestDelegate_;
    std::weak_ptr<SubscribeToPushNotificationsOperationDelegate> pushConfigDelegate_;
    std::optional<fnd::Date> lastRegistrationCheckDate_;
    std::shared_ptr<AsyncOperationHandle> deviceRegistrationStatusCheckOperationHandle_;
    double apnsRequestTimeout_ = kApnsRequestTimeout;
};
