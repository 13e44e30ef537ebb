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
    if (fnd::dispatchWorkersStopping()) {
        // Armed while the workers stop: the process ends, and the run is dropped (cancelled, so that
        // its timer does not count it as pending).
        cancel();
        return;
    }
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
    static auto* queue = [] {
        auto* made = new fnd::OperationQueue();
        // The waiting runs end when the workers stop, rather than hold the end of the process for
        // the rest of their intervals.
        fnd::addDispatchStopRequest([made] { made->cancelAllOperations(); });
        return made;
    }();
    return *queue;
}

TKTimer::TKTimer(fnd::Block timerCompletionBlock, double timerInterval, TKTimerDisposition timerDisposition)
    : state_(State{.timerInterval = timerInterval,
                   .timerDisposition = timerDisposition,
                   .timerCompletionBlock = std::move(timerCompletionBlock)}) {}

std::shared_ptr<TKTimer> TKTimer::create(fnd::Block timerCompletionBlock, double timerInterval,
                                         TKTimerDisposition timerDisposition) {
    return std::shared_ptr<TKTimer>(
        new TKTimer(std::move(timerCompletionBlock), timerInterval, timerDisposition));
}

TKTimer::~TKTimer() {
    cancel();
}

void TKTimer::start() {
    auto state = state_.lock();
    startLocked(state);
}

void TKTimer::startLocked(Access& state) {
    state->isCancelled = false;
    if (state->timerOperation && !state->timerOperation->isCancelled())
        return;
    std::weak_ptr<TKTimer> weakTimer = weak_from_this();
    const std::uint64_t run = ++state->armedRuns;
    state->timerOperation =
        std::make_shared<TKTimerOperation>(state->timerInterval, [weakTimer, run] { fire(weakTimer, run); });
    timerQueue().addOperation(state->timerOperation);
}

void TKTimer::cancel() {
    std::shared_ptr<TKTimerOperation> operation;
    {
        auto state = state_.lock();
        state->isCancelled = true;
        operation = std::move(state->timerOperation);
        state->timerOperation.reset();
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
        auto state = timer->state_.lock();
        // A run cancelled between the end of its wait and this point does not fire either.
        if (!state->timerOperation || run != state->armedRuns)
            return;
        state->timerOperation.reset();
        // Re-arm before the user's block runs, so the period does not grow by the block's time.
        if (state->timerDisposition == TKTimerDispositionRepeating && !state->isCancelled)
            timer->startLocked(state);
        block = state->timerCompletionBlock;
    }
    if (block)
        block();
}

bool TKTimer::isCancelled() const {
    return state_.get(&State::isCancelled);
}

std::shared_ptr<TKTimerOperation> TKTimer::timerOperation() const {
    auto operation = state_.get(&State::timerOperation);
    // A run the stop of the workers dropped is not pending any more.
    return operation && !operation->isCancelled() ? operation : nullptr;
}

double TKTimer::timerInterval() const {
    return state_.get(&State::timerInterval);
}

void TKTimer::setTimerInterval(double interval) {
    state_.set(&State::timerInterval, interval);
}

TKTimerDisposition TKTimer::timerDisposition() const {
    return state_.get(&State::timerDisposition);
}

void TKTimer::setTimerDisposition(TKTimerDisposition disposition) {
    state_.set(&State::timerDisposition, disposition);
}

fnd::Block TKTimer::timerCompletionBlock() const {
    return state_.get(&State::timerCompletionBlock);
}

void TKTimer::setTimerCompletionBlock(fnd::Block block) {
    state_.set(&State::timerCompletionBlock, std::move(block));
}
