/*
 * Runs the throttling state machine: the two handle methods and the two timer callbacks feed
 * events in, and the moveTo methods carry out the transitions. Each transition sets state and
 * concurrency through setters that notify the delegate, then starts or stops timers so that at
 * most one is left running. One recursive lock guards the mutable fields, because a transition
 * calls further methods that take it again. The timers hold the handler weakly, so it has to be
 * owned by a shared_ptr, as create arranges.
 */
#include "activesync/throttling/ClientThrottlingHandler.h"

#include "logging/TvnLog.h"
#include "management/analytics/AnalyticsManager.h"
#include "management/features/FeatureManager.h"
#include "platform/foundation/StringFormat.h"
#include "util/TKTimer.h"

using namespace Qt::StringLiterals;

namespace {

QString stateName(quint64 state) {
    return ClientThrottlingHandlerUtils::descriptionForClientThrottlingState(state);
}

} // namespace

// Only three of the five numbers come from the caller; with the other two, a throttled module may
// run nothing and then restarts with a single request.
ClientThrottlingRecoveryConfiguration::ClientThrottlingRecoveryConfiguration(quint64 normalStateConcurrency,
                                                                             float concurrencyMultiplier,
                                                                             double recoveryTimeInterval)
    : normalStateConcurrency(normalStateConcurrency)
    , throttledStateConcurrency(0)
    , recoveryStateMinConcurrency(1)
    , recoveryTimerInterval(recoveryTimeInterval)
    , recoveryStateConcurrencyMultiplier(concurrencyMultiplier) {}

QString ClientThrottlingRecoveryConfiguration::description() const {
    return fnd::format(
        u"NormalStateConcurrency - %lu ThrottledStateConcurrency - %lu RecoveryStateConcurrency - %lu "
        u"RecoveryTimerInterval - %f ConcurrencyMultiplier - %f",
        static_cast<unsigned long>(normalStateConcurrency),
        static_cast<unsigned long>(throttledStateConcurrency),
        static_cast<unsigned long>(recoveryStateMinConcurrency), recoveryTimerInterval,
        static_cast<double>(recoveryStateConcurrencyMultiplier));
}

QString ClientThrottlingHandlerUtils::descriptionForClientThrottlingState(quint64 state) {
    switch (state) {
    case ClientThrottlingStateNormal:
        return u"ClientThrottlingStateNormal"_s;
    case ClientThrottlingStateThrottled:
        return u"ClientThrottlingStateThrottled"_s;
    case ClientThrottlingStateRecovery:
        return u"ClientThrottlingStateRecovery"_s;
    default:
        return u"Unknown State"_s;
    }
}

// A state is never a valid successor of itself, which is how repeated reports get ignored. Normal
// to Recovery is missing too, so a success in Normal starts no recovery.
bool ClientThrottlingHandlerUtils::isValidStateTransition(quint64 from, quint64 to) {
    return (from == ClientThrottlingStateNormal && to == ClientThrottlingStateThrottled) ||
           (from == ClientThrottlingStateThrottled && to == ClientThrottlingStateRecovery) ||
           (from == ClientThrottlingStateRecovery && to == ClientThrottlingStateNormal) ||
           (from == ClientThrottlingStateRecovery && to == ClientThrottlingStateThrottled);
}

std::shared_ptr<ClientThrottlingHandler>
ClientThrottlingHandler::create(const QString& moduleName,
                                const ClientThrottlingRecoveryConfiguration& configuration) {
    // Logs the name as given, before an empty one is replaced by the default.
    TVN_LOG(TVNLOG_INFO, u"Initializing throttling handler for module %@ with recovery configuration - %@",
            moduleName, configuration.description());
    return std::make_shared<ClientThrottlingHandler>(
        Private{}, moduleName.isEmpty() ? u"ClientThrottlingDefaultModule"_s : moduleName, configuration);
}

// Sets the concurrency directly, so the starting value is not reported as a change.
ClientThrottlingHandler::ClientThrottlingHandler(Private, QString moduleName,
                                                 ClientThrottlingRecoveryConfiguration configuration)
    : moduleName_(std::move(moduleName))
    , configuration_(configuration)
    , currentConcurrency_(static_cast<float>(configuration.normalStateConcurrency)) {}

// Cancels whatever timer is left. A callback that comes later fails to lock its weak pointer and
// does nothing.
ClientThrottlingHandler::~ClientThrottlingHandler() {
    std::lock_guard lock(lock_);
    if (retryAfterTimer_)
        retryAfterTimer_->cancel();
    if (recoveryTimer_)
        recoveryTimer_->cancel();
}

ClientThrottlingState ClientThrottlingHandler::clientThrottlingState() const {
    std::lock_guard lock(lock_);
    return clientThrottlingState_;
}

float ClientThrottlingHandler::currentConcurrency() const {
    std::lock_guard lock(lock_);
    return currentConcurrency_;
}

quint64 ClientThrottlingHandler::maxAllowedConcurrentRequests() const {
    // The cast drops the fraction: a recovery concurrency of 3.375 allows 3 requests.
    return static_cast<quint64>(currentConcurrency());
}

std::optional<fnd::Date> ClientThrottlingHandler::throttledStateRecoveryDate() const {
    std::lock_guard lock(lock_);
    return throttledStateRecoveryDate_;
}

std::shared_ptr<ClientThrottlingHandlerDelegate> ClientThrottlingHandler::delegate() const {
    std::lock_guard lock(lock_);
    // Null when no delegate was set or when it has been destroyed, since the handler does not keep
    // it alive.
    return delegate_.lock();
}

void ClientThrottlingHandler::setDelegate(std::weak_ptr<ClientThrottlingHandlerDelegate> delegate) {
    std::lock_guard lock(lock_);
    delegate_ = std::move(delegate);
}

bool ClientThrottlingHandler::hasRetryAfterTimer() const {
    std::lock_guard lock(lock_);
    return retryAfterTimer_ != nullptr;
}

bool ClientThrottlingHandler::hasRecoveryTimer() const {
    std::lock_guard lock(lock_);
    return recoveryTimer_ != nullptr;
}

// Acts only in Normal or Recovery. Further throttling answers during Throttled, typical when
// several requests were under way, neither prolong the running wait nor send another analytics
// event.
void ClientThrottlingHandler::handleServiceUnavailableWithRetryAfter(double retryAfter,
                                                                     const QString& reason) {
    std::lock_guard lock(lock_);
    if (!ClientThrottlingHandlerUtils::isValidStateTransition(clientThrottlingState_,
                                                              ClientThrottlingStateThrottled))
        return;
    TVN_LOG(TVNLOG_INFO, u"Service is unavailable with RetryAfter interval - %f", retryAfter);
    // Tested before anything is changed, so with the feature off the handler keeps its state and
    // sends no event.
    if (!FeatureManager::clientThrottlingHandlerEnhancement()) {
        TVN_LOG(TVNLOG_INFO, u"Client throttling handler feature is not enabled");
        return;
    }
    if (const auto analytics = AnalyticsManager::globalInstance())
        analytics->sendClientThrottledEventForModule(moduleName_, reason, retryAfter);
    moveToThrottleStateWithRetryAfterTimeInterval(retryAfter);
}

// Acts only in Throttled, where a success ends the wait before the Retry-After timer does. In
// Recovery a success does not speed up the ticks, which follow the timer alone.
void ClientThrottlingHandler::handleServiceAvailable() {
    std::lock_guard lock(lock_);
    if (!ClientThrottlingHandlerUtils::isValidStateTransition(clientThrottlingState_,
                                                              ClientThrottlingStateRecovery))
        return;
    TVN_LOG(TVNLOG_INFO, u"Service is available. Changing state to recovery");
    moveToRecoveryState();
}

// Entered from Normal or Recovery, with the transition already checked by the caller.
void ClientThrottlingHandler::moveToThrottleStateWithRetryAfterTimeInterval(double retryAfter) {
    std::lock_guard lock(lock_);
    TVN_LOG(TVNLOG_INFO,
            u"Changing state from %@ to ClientThrottlingStateThrottled. RetryAfter time interval - %f",
            stateName(clientThrottlingState_), retryAfter);
    // Stored before the state changes, so a delegate told of Throttled can already read the
    // recovery date.
    throttledStateRecoveryDate_ = fnd::Date::now().addingTimeInterval(retryAfter);
    setClientThrottlingState(ClientThrottlingStateThrottled);
    setCurrentConcurrency(static_cast<float>(configuration_.throttledStateConcurrency));
    // Zero or a negative interval gives nothing to wait for. The handler then passes through
    // Throttled at once, and the delegate hears both state changes in a row.
    if (retryAfter > 0) {
        startRetryAfterTimerWithInterval(retryAfter);
    } else {
        TVN_LOG(TVNLOG_ERROR,
                u"RetryAfter time interval is not valid. Moving to ClientThrottlingStateRecovery state");
        moveToRecoveryState();
    }
}

// Reached from the Retry-After timer, from a success, or directly from a throttling answer without
// a usable interval.
void ClientThrottlingHandler::moveToRecoveryState() {
    std::lock_guard lock(lock_);
    TVN_LOG(TVNLOG_INFO, u"Changing state from %@ to ClientThrottlingStateRecovery",
            stateName(clientThrottlingState_));
    // The check only logs; the move goes on whatever the state was.
    if (!ClientThrottlingHandlerUtils::isValidStateTransition(clientThrottlingState_,
                                                              ClientThrottlingStateRecovery))
        TVN_LOG(TVNLOG_ERROR, u"Current state should be ClientThrottlingStateThrottled");
    throttledStateRecoveryDate_.reset();
    // Concurrency goes first here, so a delegate told of Recovery already reads the starting
    // level.
    setCurrentConcurrency(static_cast<float>(configuration_.recoveryStateMinConcurrency));
    setClientThrottlingState(ClientThrottlingStateRecovery);
    // Also cancels the Retry-After timer, which may still be running when a success brought the
    // handler here early.
    startRecoveryTimerWithInterval(configuration_.recoveryTimerInterval);
}

// Called by the recovery tick that reaches the normal concurrency.
void ClientThrottlingHandler::moveToNormalState() {
    std::lock_guard lock(lock_);
    TVN_LOG(TVNLOG_INFO, u"Changing state from %@ to ClientThrottlingStateNormal",
            stateName(clientThrottlingState_));
    if (!ClientThrottlingHandlerUtils::isValidStateTransition(clientThrottlingState_,
                                                              ClientThrottlingStateNormal))
        TVN_LOG(TVNLOG_ERROR, u"Current state should be ClientThrottlingStateRecovery");
    if (retryAfterTimer_)
        TVN_LOG(TVNLOG_WARNING, u"Retry After timer should not be running");
    // Goes through the setter so that the delegate hears of it; resetModelState, which follows,
    // writes the fields silently. The final concurrency was already reported by the tick.
    setClientThrottlingState(ClientThrottlingStateNormal);
    resetModelState();
}

void ClientThrottlingHandler::onRetryAfterTimerFired() {
    // The getter takes and releases the lock, so the logging below works on a copy of the state.
    const ClientThrottlingState state = clientThrottlingState();
    TVN_LOG(TVNLOG_INFO, u"RetryAfter timer fired. Current state - %@", stateName(state));
    if (state != ClientThrottlingStateThrottled)
        TVN_LOG(TVNLOG_ERROR,
                u"Client is in incorrect state - %@. Expected in ClientThrottlingStateThrottled state",
                stateName(state));
    moveToRecoveryState();
}

// Raises the concurrency by one step. With a start of 1, a multiplier of 1.5 and a normal level of
// 4, the ticks give 1.5, 2.25, 3.375 and then 5.06 capped to 4, which ends Recovery on the fourth
// tick. The multiplier has to be above 1 for the level to climb.
void ClientThrottlingHandler::onRecoveryTimerFired() {
    std::lock_guard lock(lock_);
    TVN_LOG(TVNLOG_INFO, u"Recovery timer fired. Current state - %@", stateName(clientThrottlingState_));
    if (clientThrottlingState_ != ClientThrottlingStateRecovery)
        TVN_LOG(TVNLOG_ERROR,
                u"Client is in incorrect state - %@. Expected in ClientThrottlingStateRecovery state",
                stateName(clientThrottlingState_));
    const float normal = static_cast<float>(configuration_.normalStateConcurrency);
    // Kept as a float, since rounding each step would hold 1 times 1.5 at 1 for good.
    const float candidate = currentConcurrency_ * configuration_.recoveryStateConcurrencyMultiplier;
    setCurrentConcurrency(candidate < normal ? candidate : normal);
    // Checked even when the value did not change, so a normal level equal to the starting one ends
    // Recovery on the first tick.
    if (currentConcurrency_ >= normal)
        moveToNormalState();
}

void ClientThrottlingHandler::startRetryAfterTimerWithInterval(double interval) {
    std::lock_guard lock(lock_);
    TVN_LOG(TVNLOG_INFO, u"Starting RetryAfter timer for interval - %f. Current state - %@", interval,
            stateName(clientThrottlingState_));
    // A throttling answer during Recovery arrives with the recovery ticks running; left alone,
    // they would raise the concurrency during the wait.
    stopRecoveryTimer();
    stopRetryAfterTimer();
    // The handler owns the timer and the timer its callback, so a strong pointer here would form a
    // cycle and keep both alive.
    const std::weak_ptr<ClientThrottlingHandler> weakSelf = weak_from_this();
    retryAfterTimer_ = TKTimer::create(
        [weakSelf] {
            if (const auto self = weakSelf.lock())
                self->onRetryAfterTimerFired();
        },
        interval, TKTimerDispositionOneShot);
    // Started while the lock is held, so a callback on another thread waits until this transition
    // is complete.
    retryAfterTimer_->start();
}

void ClientThrottlingHandler::startRecoveryTimerWithInterval(double interval) {
    std::lock_guard lock(lock_);
    TVN_LOG(TVNLOG_INFO, u"Starting recovery timer for interval - %f. Current state - %@", interval,
            stateName(clientThrottlingState_));
    stopRetryAfterTimer();
    // Happens when an interval of zero or less arrives during Recovery: that path starts no
    // Retry-After timer, so the old ticks are still running here and are replaced.
    if (recoveryTimer_)
        TVN_LOG(TVNLOG_WARNING, u"Recovery timer should not be running");
    stopRecoveryTimer();
    const std::weak_ptr<ClientThrottlingHandler> weakSelf = weak_from_this();
    recoveryTimer_ = TKTimer::create(
        [weakSelf] {
            if (const auto self = weakSelf.lock())
                self->onRecoveryTimerFired();
        },
        interval, TKTimerDispositionRepeating);
    // Repeats until moveToNormalState or a new throttling wait cancels it.
    recoveryTimer_->start();
}

// Does nothing when there is no timer, so callers need not check; clearing the pointer is what
// makes hasRetryAfterTimer false.
void ClientThrottlingHandler::stopRetryAfterTimer() {
    std::lock_guard lock(lock_);
    if (retryAfterTimer_)
        retryAfterTimer_->cancel();
    retryAfterTimer_.reset();
}

void ClientThrottlingHandler::stopRecoveryTimer() {
    std::lock_guard lock(lock_);
    if (recoveryTimer_)
        recoveryTimer_->cancel();
    recoveryTimer_.reset();
}

// Returns to the starting values and writes the fields directly, without telling the delegate.
// Whoever calls it has to report the change first.
void ClientThrottlingHandler::resetModelState() {
    std::lock_guard lock(lock_);
    stopRecoveryTimer();
    stopRetryAfterTimer();
    clientThrottlingState_ = ClientThrottlingStateNormal;
    currentConcurrency_ = static_cast<float>(configuration_.normalStateConcurrency);
    throttledStateRecoveryDate_.reset();
}

void ClientThrottlingHandler::setClientThrottlingState(ClientThrottlingState state) {
    std::lock_guard lock(lock_);
    // Setting the same state again neither logs nor notifies, so the delegate hears real changes
    // only.
    if (state == clientThrottlingState_)
        return;
    TVN_LOG(TVNLOG_INFO, u"Client throttling state changed %@ -> %@", stateName(clientThrottlingState_),
            stateName(state));
    // Assigned before the delegate is called, so reading the state back from the callback gives
    // the new value.
    clientThrottlingState_ = state;
    if (const auto receiver = delegate_.lock())
        receiver->onClientThrottlingStateChanged(state);
}

void ClientThrottlingHandler::setCurrentConcurrency(float concurrency) {
    std::lock_guard lock(lock_);
    // Compares the fractional values, so a step from 1 to 1.5 still notifies although the delegate
    // gets 1 both times.
    if (concurrency == currentConcurrency_)
        return;
    TVN_LOG(TVNLOG_INFO, u"Client throttling concurrency changed %f -> %f",
            static_cast<double>(currentConcurrency_), static_cast<double>(concurrency));
    currentConcurrency_ = concurrency;
    if (const auto receiver = delegate_.lock())
        receiver->onMaxAllowedConcurrentRequestsChanged(static_cast<quint64>(concurrency));
}
