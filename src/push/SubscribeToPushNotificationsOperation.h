// SubscribeToPushNotificationsOperation: one complete push subscription of the device for one
// account, as a chain of five asynchronous steps: the device token (DeviceTokenHandOver), the
// registration with the listener service, the EWS push subscription on the inbox (across the
// listed EWS hosts when the policy lists several), the inbox's EWS id and unread count (GetFolder),
// and the listener update with the EWS subscription id and the badge folder. When the last step
// succeeds the listener token, its expiry and the inbox's EWS id are stored.
//
// The delegate hears the progress values 10, 11, 4, 12, 13 in that order, then exactly one failure
// or the success; nothing at all for an operation cancelled before it starts (status 8). The first
// progress call and the did-start block run on the queue's thread; every later callback runs on the
// main thread. An answer that arrives after the operation completed (a late token after the
// time-out, a failure after a success) is ignored, so the operation completes exactly once.
#pragma once

#include "ews/responses/EWSGetFolderResponse.h"
#include "ews/responses/EWSSubscribeResponse.h"
#include "ews_activesync_shared/AsyncOperationHandle.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/OperationQueue.h"
#include "push/ListenerService.h"

#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class TKExchangeAccount;
class TKTimer;

enum SubscribeToPushNotificationsStatus : qint64 {
    SubscribeToPushNotificationsStatusSuccess = 0,
    SubscribeToPushNotificationsStatusFailedAPNSToken = 1,
    SubscribeToPushNotificationsStatusAPNSTokenTimeout = 2,
    SubscribeToPushNotificationsStatusFailedListenerRegistration = 3,
    SubscribeToPushNotificationsStatusSubscribingWithEWS = 4,
    SubscribeToPushNotificationsStatusFailedEWSSubscribe = 5,
    SubscribeToPushNotificationsStatusFailedEWSGetFolder = 6,
    SubscribeToPushNotificationsStatusFailedListenerUpdate = 7,
    SubscribeToPushNotificationsStatusCancelled = 8,
    SubscribeToPushNotificationsStatusFailedSavingRegistration = 9,
    SubscribeToPushNotificationsStatusRequestingAPNSToken = 10,
    SubscribeToPushNotificationsStatusRegisteringWithListener = 11,
    SubscribeToPushNotificationsStatusFetchingInboxFolder = 12,
    SubscribeToPushNotificationsStatusUpdatingListener = 13,
};

class SubscribeToPushNotificationsOperationDelegate {
public:
    virtual ~SubscribeToPushNotificationsOperationDelegate() = default;
    virtual void pushNotificationOperationChangedToNewStatus(qint64 status) = 0;
    virtual void pushNotificationOperationDidFailWithStatus(qint64 status, const QVariantMap& userInfo,
                                                            const std::optional<fnd::Error>& error) = 0;
    virtual void pushNotificationOperationDidFinishedSuccessfully() = 0;
};

class SubscribeToPushNotificationsOperation : public fnd::Operation {
public:
    // The current diagnostics account (if any) titles the progress display and is the account whose
    // EWS host the several-host case changes.
    SubscribeToPushNotificationsOperation(const QString& accountId, const QString& sharedDeviceSessionId,
                                          const QString& tenantId, const QString& listenerServiceHostname,
                                          const QString& appId, const QString& listenerServiceAPIVersion,
                                          const QString& emailAddress, const QString& deviceActiveSyncId,
                                          double apnsRequestTimeout);
    ~SubscribeToPushNotificationsOperation() override;

    void start() override;
    bool isAsynchronous() const override { return true; }
    bool isConcurrent() const override { return true; }
    bool isExecuting() const override { return executing_.load(); }
    bool isFinished() const override { return finished_.load(); }

    const QString& accountId() const { return accountId_; }
    const QString& sharedDeviceSessionId() const { return sharedDeviceSessionId_; }
    const QString& tenantId() const { return tenantId_; }
    const QString& emailAddress() const { return emailAddress_; }
    const QString& deviceActiveSyncId() const { return deviceActiveSyncId_; }
    double apnsRequestTimeout() const { return apnsRequestTimeout_; }

    void setPushNotificationDelegate(std::weak_ptr<SubscribeToPushNotificationsOperationDelegate> delegate);
    void setDidStartExecutionBlock(std::function<void()> block);
    // Runs with the completion status just before the operation announces that it finished (so
    // that what it does is in place before the queue starts the next operation).
    void setWillCompleteBlock(std::function<void(qint64 status)> block);

    // Read after completion.
    qint64 completionStatus() const { return completionStatus_.load(); }
    std::shared_ptr<EWSGetFolderResponse> ewsGetFolderResponse() const;

    void moveToExecutingState();
    void moveToCompletedStateWithCompletionStatus(qint64 status);

private:
    std::shared_ptr<SubscribeToPushNotificationsOperation> self();
    std::shared_ptr<SubscribeToPushNotificationsOperationDelegate> delegate() const;
    bool isCompleted() const { return completed_.load(); }
    void showProgress(const QString& subtitle) const;
    void progress(qint64 status);
    void fail(qint64 status, const QVariantMap& userInfo, const std::optional<fnd::Error>& error);

    void requestAPNSToken();
    void apnsTokenReceived(const QString& token);
    void apnsTokenFailed(const fnd::Error& error);
    void apnsTokenTimedOut();
    void registerNewDeviceWithListenerService();
    void subscribeWithEWSForPushNotificationsWithIndex(qsizetype index);
    bool tryNextEwsHost(qsizetype index);
    void getInboxFolderIdAndUnreadCount();
    void updateListenerServiceWithSubscriptionIdAndDeviceToken();
    void saveRegistration();

    const QString accountId_;
    const QString sharedDeviceSessionId_;
    const QString tenantId_;
    const QString listenerServiceHostname_;
    const QString appId_;
    const QString listenerServiceAPIVersion_;
    const QString emailAddress_;
    const QString deviceActiveSyncId_;
    const double apnsRequestTimeout_;
    const std::shared_ptr<TKExchangeAccount> exchangeAccount_;
    // The account's host name, read once at creation (the title of the progress display).
    const QString progressTitle_;
    ListenerServiceEngine listenerServiceEngine_;

    mutable std::recursive_mutex stateLock_;
    std::atomic<bool> executing_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> completed_{false};
    std::atomic<qint64> completionStatus_{SubscribeToPushNotificationsStatusSuccess};
    std::function<void()> didStartExecutionBlock_;
    std::function<void(qint64)> willCompleteBlock_;
    std::weak_ptr<SubscribeToPushNotificationsOperationDelegate> pushNotificationDelegate_;

    // Main-thread state of the chain.
    QString apnsToken_;
    std::shared_ptr<TKTimer> apnsTokenRequestTimer_;
    std::shared_ptr<ListenerServiceDeviceRegistrationResponse> listenerServiceDeviceRegistrationResponse_;
    std::shared_ptr<EWSSubscribeResponse> ewsSubscribeResponse_;
    std::shared_ptr<EWSGetFolderResponse> ewsGetFolderResponse_;
    std::shared_ptr<AsyncOperationHandle> asyncOperationHandle_;
};
