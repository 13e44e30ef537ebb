// Client throttling: when a server answers with a throttling "service unavailable" error, a module
// of the client (the attachment download service) runs fewer requests at a time until the server's
// Retry-After time has passed, then raises its concurrency tick by tick instead of returning to full
// speed at once.
//
// ClientThrottlingHandler is that policy for one module, a state machine
//     Normal --unavailable--> Throttled --Retry-After over, or a success--> Recovery
//     Recovery --a tick reaching the normal concurrency--> Normal
//     Recovery --unavailable--> Throttled
// with the allowed concurrency (fractional during Recovery), a one-shot Retry-After timer and a
// repeating recovery timer. Its owner reports throttling answers and successful requests and reads
// the state; the delegate hears every change of the state and of the allowed concurrency,
// synchronously on the changing thread while the handler's lock is held. With the remote feature
// "dqp-19568-503-throttling-error-handling" off the handler never leaves Normal.
#pragma once

#include "platform/foundation/Date.h"

#include <QtCore/QString>
#include <memory>
#include <mutex>
#include <optional>

class TKTimer;

enum ClientThrottlingState : quint64 {
    ClientThrottlingStateNormal = 0,
    ClientThrottlingStateThrottled = 1,
    ClientThrottlingStateRecovery = 2,
};

// The numbers of one module.
class ClientThrottlingRecoveryConfiguration {
public:
    // The minimum recovery concurrency is 1 and the throttled concurrency 0 until set.
    ClientThrottlingRecoveryConfiguration(quint64 normalStateConcurrency, float concurrencyMultiplier,
                                          double recoveryTimeInterval);

    // Concurrency in Normal, and the level that ends Recovery.
    quint64 normalStateConcurrency = 0;
    quint64 throttledStateConcurrency = 0;
    // Concurrency on entering Recovery.
    quint64 recoveryStateMinConcurrency = 1;
    // Seconds between two recovery ticks.
    double recoveryTimerInterval = 0;
    // The factor each recovery tick applies to the concurrency.
    float recoveryStateConcurrencyMultiplier = 1;

    QString description() const;
};

class ClientThrottlingHandlerUtils {
public:
    // "ClientThrottlingStateNormal", "...Throttled", "...Recovery"; "Unknown State" otherwise.
    static QString descriptionForClientThrottlingState(quint64 state);
    // Normal->Throttled, Throttled->Recovery, Recovery->Normal and Recovery->Throttled.
    static bool isValidStateTransition(quint64 from, quint64 to);
};

class ClientThrottlingHandlerDelegate {
public:
    virtual ~ClientThrottlingHandlerDelegate() = default;
    virtual void onClientThrottlingStateChanged(ClientThrottlingState) {}
    // The new concurrency truncated toward zero.
    virtual void onMaxAllowedConcurrentRequestsChanged(quint64) {}
};

class ClientThrottlingHandler : public std::enable_shared_from_this<ClientThrottlingHandler> {
public:
    // An empty module name becomes "ClientThrottlingDefaultModule".
    static std::shared_ptr<ClientThrottlingHandler>
    create(const QString& moduleName, const ClientThrottlingRecoveryConfiguration& configuration);
    ~ClientThrottlingHandler();
    ClientThrottlingHandler(const ClientThrottlingHandler&) = delete;
    ClientThrottlingHandler& operator=(const ClientThrottlingHandler&) = delete;

    // The owner met a throttling answer asking it to wait `retryAfter` seconds.
    void handleServiceUnavailableWithRetryAfter(double retryAfter, const QString& reason);
    // The owner saw a request succeed.
    void handleServiceAvailable();

    ClientThrottlingState clientThrottlingState() const;
    float currentConcurrency() const;
    // currentConcurrency rounded down.
    quint64 maxAllowedConcurrentRequests() const;
    // Now plus the Retry-After interval while Throttled; nothing otherwise.
    std::optional<fnd::Date> throttledStateRecoveryDate() const;
    const QString& moduleName() const { return moduleName_; }
    const ClientThrottlingRecoveryConfiguration& recoveryConfiguration() const { return configuration_; }
    std::shared_ptr<ClientThrottlingHandlerDelegate> delegate() const;
    void setDelegate(std::weak_ptr<ClientThrottlingHandlerDelegate> delegate);
    // Whether the timers exist (for the owner's diagnostics and tests).
    bool hasRetryAfterTimer() const;
    bool hasRecoveryTimer() const;

    struct Private {};
    ClientThrottlingHandler(Private, QString moduleName, ClientThrottlingRecoveryConfiguration configuration);

private:
    void moveToThrottleStateWithRetryAfterTimeInterval(double retryAfter);
    void moveToRecoveryState();
    void moveToNormalState();
    void onRetryAfterTimerFired();
    void onRecoveryTimerFired();
    void startRetryAfterTimerWithInterval(double interval);
    void startRecoveryTimerWithInterval(double interval);
    void stopRetryAfterTimer();
    void stopRecoveryTimer();
    void resetModelState();
    void setClientThrottlingState(ClientThrottlingState state);
    void setCurrentConcurrency(float concurrency);

    const QString moduleName_;
    const ClientThrottlingRecoveryConfiguration configuration_;
    mutable std::recursive_mutex lock_;
    ClientThrottlingState clientThrottlingState_ = ClientThrottlingStateNormal;
    float currentConcurrency_ = 0;
    std::optional<fnd::Date> throttledStateRecoveryDate_;
    std::weak_ptr<ClientThrottlingHandlerDelegate> delegate_;
    std::shared_ptr<TKTimer> retryAfterTimer_;
    std::shared_ptr<TKTimer> recoveryTimer_;
};
