// UnsubscribeFromPushNotificationsOperation: deletes the device's registration at the listener
// service (HTTP 204 is success). The EWS subscription on the server is not touched. Runs on the push
// registration manager's queue; the manager clears the stored token when it succeeds.
#pragma once

#include "ews_activesync_shared/AsyncOperationHandle.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/OperationQueue.h"
#include "push/ListenerService.h"

#include <QtCore/QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

enum UnsubscribeStatus : qint64 {
    UnsubscribeStatusSuccess = 0,
    UnsubscribeStatusFailed = 1,
    UnsubscribeStatusCancelled = 2,
};

class UnsubscribeFromPushNotificationsOperation : public fnd::Operation {
public:
    // The session id is kept and not used further.
    UnsubscribeFromPushNotificationsOperation(const QString& listenerServiceToken,
                                              const QString& listenerServiceHostName, const QString& tenantId,
                                              const QString& sharedDeviceSessionId);

    // "UnsubscribeStatusSuccess", "UnsubscribeStatusFailed", "UnsubscribeStatusCancelled" or null.
    static QString completionStatusAsStringForStatus(qint64 status);

    void start() override;
    bool isAsynchronous() const override { return true; }
    bool isConcurrent() const override { return true; }
    bool isExecuting() const override { return executing_.load(); }
    bool isFinished() const override { return finished_.load(); }

    qint64 completionStatus() const { return completionStatus_.load(); }
    std::optional<fnd::Error> completionError() const;
    const QString& sharedDeviceSessionId() const { return sharedDeviceSessionId_; }

    void moveToExecutingState();
    void moveToCompletedStateWithCompletionStatus(qint64 status);

private:
    void setFlags(bool executing, bool finished);
    void failWithError(const fnd::Error& error, const QString& message);

    const QString listenerServiceToken_;
    const QString sharedDeviceSessionId_;
    const QString listenerServiceHostname_;
    const QString tenantId_;
    ListenerServiceEngine listenerServiceEngine_;
    mutable std::recursive_mutex stateLock_;
    std::atomic<bool> executing_{false};
    std::atomic<bool> finished_{false};
    std::atomic<qint64> completionStatus_{UnsubscribeStatusSuccess};
    std::optional<fnd::Error> completionError_;
    std::shared_ptr<AsyncOperationHandle> asyncOperationHandle_;
};
