#include "util/TKTimer.h"

#include <chrono>
#include <cmath>

namespace {

// Longer intervals than this (about 30 years) wait until cancelled; they would overflow the clock.
constexpr double kLongestInterval = 1.0e9;

} // namespace

// ---------------------------------------------------------------------------------------------
// TKTimerOperation

TKTimerOperation::TKTimerOperation(double timeInterval, fnd::Block timerCompletionBlock)
    : timerInterval_(timeInterval)
    , timerCompletionBlock_(std::move(timerCompletionBlock)) {}

void TKTimerOperation::main() {
    {
        std::unique_lock lock(waitMutex_);
        const auto cancelled = [this] { return isCancelled(); };
        if (std::isnan(timerInterval_) || timerInterval_ <= 0) {
            // Fires at once.
        } else if (timerInterval_ > kLongestInterval) {
            waitCv_.wait(lock, cancelled);
        } else {
            waitCv_.wait_for(lock, std::chrono::duration<double>(timerInterval_), cancelled);
        }
    }
    if (isCancelled())
        return;
    if (timerCompletionBlock_)
        timerCompletionBlock_();
}

void TKTimerOperation::cancel() {
    fnd::Operation::cancel();
    // Wake the waiting thread so that it ends now rather than after its interval.
    { std::lock_guard lock(waitMutex_); }
    waitCv_.notify_all();
}

// ---------------------------------------------------------------------------------------------
// TKTimer

fnd::OperationQueue& TKTimer::timerQueue() {
    // Lives for the whole process: queued runs may outlive main().
    static auto* queue = new fnd::OperationQueue();
    return *queue;
}

TKTimer::TKTimer(fnd::Block timerCompletionBlock, double timerInterval, TKTimerDisposition timerDisposition)
    : timerInterval_(timerInterval)
    , timerDisposition_(timerDisposition)
    , timerCompletionBlock_(std::move(timerCompletionBlock)) {}

std::shared_ptr<TKTimer> TKTimer::create(fnd::Block timerCompletionBlock, double timerInterval,
                                         TKTimerDisposition timerDisposition) {
    return std::shared_ptr<TKTimer>(
        new TKTimer(std::move(timerCompletionBlock), timerInterval, timerDisposition));
}

TKTimer::~TKTimer() {
    cancel();
}

void TKTimer::start() {
    std::lock_guard lock(mutex_);
    startLocked();
}

void TKTimer::startLocked() {
    isCancelled_ = false;
    if (timerOperation_)
        return;
    std::weak_ptr<TKTimer> weakTimer = weak_from_this();
    const std::uint64_t run = ++armedRuns_;
    timerOperation_ =
        std::make_shared<TKTimerOperation>(timerInterval_, [weakTimer, run] { fire(weakTimer, run); });
    timerQueue().addOperation(timerOperation_);
}

void TKTimer::cancel() {
    std::shared_ptr<TKTimerOperation> operation;
    {
        std::lock_guard lock(mutex_);
        isCancelled_ = true;
        operation = std::move(timerOperation_);
        timerOperation_.reset();
    }
    if (operation)
        operation->cancel();
}

void TKTimer::fire(const std::weak_ptr<TKTimer>& weakTimer, std::uint64_t run) {
    fnd::Block block;
    {
        std::shared_ptr<TKTimer> timer = weakTimer.lock();
        if (!timer)
            return;
        std::lock_guard lock(timer->mutex_);
        // A run cancelled between the end of its wait and this point does not fire either.
        if (!timer->timerOperation_ || run != timer->armedRuns_)
            return;
        timer->timerOperation_.reset();
        // Re-arm before the user's block runs, so the period does not grow by the block's time.
        if (timer->timerDisposition_ == TKTimerDispositionRepeating && !timer->isCancelled_)
            timer->startLocked();
        block = timer->timerCompletionBlock_;
    }
    if (block)
        block();
}

bool TKTimer::isCancelled() const {
    std::lock_guard lock(mutex_);
    return isCancelled_;
}

std::shared_ptr<TKTimerOperation> TKTimer::timerOperation() const {
    std::lock_guard lock(mutex_);
    return timerOperation_;
}

double TKTimer::timerInterval() const {
    std::lock_guard lock(mutex_);
    return timerInterval_;
}

void TKTimer::setTimerInterval(double interval) {
    std::lock_guard lock(mutex_);
    timerInterval_ = interval;
}

TKTimerDisposition TKTimer::timerDisposition() const {
    std::lock_guard lock(mutex_);
    return timerDisposition_;
}

void TKTimer::setTimerDisposition(TKTimerDisposition disposition) {
    std::lock_guard lock(mutex_);
    timerDisposition_ = disposition;
}

fnd::Block TKTimer::timerCompletionBlock() const {
    std::lock_guard lock(mutex_);
    return timerCompletionBlock_;
}

void TKTimer::setTimerCompletionBlock(fnd::Block block) {
    std::lock_guard lock(mutex_);
    timerCompletionBlock_ = std::move(block);
}
