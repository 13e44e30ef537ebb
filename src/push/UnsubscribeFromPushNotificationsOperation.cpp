#include "push/UnsubscribeFromPushNotificationsOperation.h"

#include "logging/TvnLog.h"

using namespace Qt::StringLiterals;

UnsubscribeFromPushNotificationsOperation::UnsubscribeFromPushNotificationsOperation(
    const QString& listenerServiceToken, const QString& listenerServiceHostName, const QString& tenantId,
    const QString& sharedDeviceSessionId)
    : listenerServiceToken_(listenerServiceToken)
    , sharedDeviceSessionId_(sharedDeviceSessionId)
    , listenerServiceHostname_(listenerServiceHostName)
    , tenantId_(tenantId) {}

QString UnsubscribeFromPushNotificationsOperation::completionStatusAsStringForStatus(qint64 status) {
    switch (status) {
    case UnsubscribeStatusSuccess:
        return u"UnsubscribeStatusSuccess"_s;
    case UnsubscribeStatusFailed:
        return u"UnsubscribeStatusFailed"_s;
    case UnsubscribeStatusCancelled:
        return u"UnsubscribeStatusCancelled"_s;
    default:
        return {};
    }
}

std::optional<fnd::Error> UnsubscribeFromPushNotificationsOperation::completionError() const {
    std::lock_guard lock(stateLock_);
    return completionError_;
}

void UnsubscribeFromPushNotificationsOperation::setFlags(bool executing, bool finished) {
    const auto keep = shared_from_this();
    std::lock_guard lock(stateLock_);
    willChangeValueForKey(u"isExecuting");
    willChangeValueForKey(u"isFinished");
    executing_ = executing;
    finished_ = finished;
    didChangeValueForKey(u"isFinished");
    didChangeValueForKey(u"isExecuting");
}

void UnsubscribeFromPushNotificationsOperation::moveToExecutingState() {
    setFlags(true, false);
}

void UnsubscribeFromPushNotificationsOperation::moveToCompletedStateWithCompletionStatus(qint64 status) {
    {
        std::lock_guard lock(stateLock_);
        if (finished_.load())
            return;
        completionStatus_ = status;
        asyncOperationHandle_.reset();
    }
    setFlags(false, true);
}

void UnsubscribeFromPushNotificationsOperation::failWithError(const fnd::Error& error,
                                                              const QString& message) {
    TVN_LOG_MODULE(kTvnModuleApns, TVNLOG_ERROR, u"%@ error.domain=%@, error.code=%ld, Error message=%@",
                   message, error.domain(), error.code(), error.userInfo());
    {
        std::lock_guard lock(stateLock_);
        completionError_ = error;
    }
    moveToCompletedStateWithCompletionStatus(UnsubscribeStatusFailed);
}

void UnsubscribeFromPushNotificationsOperation::start() {
    if (isCancelled()) {
        TVN_LOG_MODULE(kTvnModuleApns, TVNLOG_INFO,
                       u"Unsubscribe operation was in a cancelled state in -start");
        moveToCompletedStateWithCompletionStatus(UnsubscribeStatusCancelled);
        return;
    }
    moveToExecutingState();
    TVN_LOG_MODULE(kTvnModuleApns, TVNLOG_INFO, u"Unsubscribe  operation - moving to executing state");
    if (listenerServiceToken_.isEmpty()) {
        TVN_LOG_MODULE(kTvnModuleApns, TVNLOG_INFO,
                       u"No token listener service item provided - completing with success");
        moveToCompletedStateWithCompletionStatus(UnsubscribeStatusSuccess);
        return;
    }
    const std::weak_ptr<UnsubscribeFromPushNotificationsOperation> weak =
        std::static_pointer_cast<UnsubscribeFromPushNotificationsOperation>(shared_from_this());
    fnd::Error error;
    auto handle = ListenerServiceManager::deleteDeviceForAPNSWithTenantId(
        tenantId_, listenerServiceHostname_, listenerServiceToken_, QString(kListenerServiceAPIVersion),
        [weak](const std::shared_ptr<TovrinRestParser>&, const HQHTTPRequestPtr&) {
            if (const auto op = weak.lock()) {
                TVN_LOG_MODULE(kTvnModuleApns, TVNLOG_INFO, u"Unsubscribe from listener service succeeded");
                op->moveToCompletedStateWithCompletionStatus(UnsubscribeStatusSuccess);
            }
        },
        [weak](const fnd::Error& failure) {
            if (const auto op = weak.lock())
                op->failWithError(failure, u"Unsubscribe from listener service failed"_s);
        },
        listenerServiceEngine_, &error);
    if (!handle) {
        failWithError(error, u"Failed to unsubscribe request"_s);
        return;
    }
    std::lock_guard lock(stateLock_);
    if (!finished_.load())
        asyncOperationHandle_ = std::move(handle);
}
