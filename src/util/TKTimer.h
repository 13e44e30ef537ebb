// A timer that runs a block once after a delay, or again and again with that delay between runs,
// off the main thread and without a run loop.
//
// Every pending run is one TKTimerOperation on one class-wide operation queue (no limit of its own on
// concurrent operations): the operation waits out the interval on its own worker thread and then
// fires. The user's block runs on that worker thread, never on the main thread; a repeating timer is
// re-armed before its block runs, so runs start one interval apart whatever the block takes, and
// blocks of successive runs may overlap.
//
// The end of the process drops every pending run: when the dispatch workers stop
// (fnd::stopDispatchWorkers) the waiting runs end at once without firing, and a run armed while they
// stop does not wait; a timer started again afterwards arms a new run.
//
// start(), cancel() and a firing run serialise on the timer's own lock; the user's block is called
// outside it. Timers are made with create() and held by shared pointer: a pending run refers to its
// timer weakly, and releasing the last reference cancels the timer.
#pragma once

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Guarded.h"
#include "platform/foundation/OperationQueue.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

enum TKTimerDisposition : std::uint64_t {
    TKTimerDispositionOneShot = 0,
    TKTimerDispositionRepeating = 1,
};

// One pending run: waits `timerInterval` seconds on a worker thread, then calls its block unless it
// was cancelled meanwhile. A cancelled operation ends as soon as it notices, without firing, as does
// one that would begin to wait while the dispatch workers stop.
class TKTimerOperation : public fnd::Operation {
public:
    TKTimerOperation(double timeInterval, fnd::Block timerCompletionBlock);

    double timerInterval() const { return timerInterval_; }
    const fnd::Block& timerCompletionBlock() const { return timerCompletionBlock_; }

    void main() override;
    void cancel() override;

private:
    const double timerInterval_;
    const fnd::Block timerCompletionBlock_;
    std::mutex waitMutex_;
    std::condition_variable waitCv_;
};

class TKTimer : public std::enable_shared_from_this<TKTimer> {
public:
    // Stores the block, interval (seconds) and disposition; nothing runs before start().
    static std::shared_ptr<TKTimer> create(fnd::Block timerCompletionBlock, double timerInterval,
                                           TKTimerDisposition timerDisposition);
    // Cancels the timer: a pending run never fires.
    ~TKTimer();
    TKTimer(const TKTimer&) = delete;
    TKTimer& operator=(const TKTimer&) = delete;

    // Clears isCancelled and arms a run after the interval, unless one is already pending (a pending
    // run is never restarted or postponed; one the stop of the workers dropped is not pending).
    void start();
    // Sets isCancelled and drops the pending run, which then never fires.
    void cancel();

    bool isCancelled() const;
    // The pending run; null while idle and from the moment a run fires.
    std::shared_ptr<TKTimerOperation> timerOperation() const;

    // Changes take effect with the next start(); a pending run keeps its interval.
    double timerInterval() const;
    void setTimerInterval(double interval);
    TKTimerDisposition timerDisposition() const;
    void setTimerDisposition(TKTimerDisposition disposition);
    fnd::Block timerCompletionBlock() const;
    void setTimerCompletionBlock(fnd::Block block);

    // The class-wide queue of the pending runs.
    static fnd::OperationQueue& timerQueue();

private:
    TKTimer(fnd::Block timerCompletionBlock, double timerInterval, TKTimerDisposition timerDisposition);
    struct State {
        bool isCancelled = false;
        std::shared_ptr<TKTimerOperation> timerOperation;
        std::uint64_t armedRuns =
            0; // numbers the runs armed, so a firing run knows it is still the pending one
        double timerInterval = 0;
        TKTimerDisposition timerDisposition = TKTimerDispositionOneShot;
        fnd::Block timerCompletionBlock;
    };
    using Access = fnd::Guarded<State>::Access;

    // Arms a run unless one is pending.
    void startLocked(Access& state);
    static void fire(const std::weak_ptr<TKTimer>& weakTimer, std::uint64_t run);

    fnd::Guarded<State> state_;
};
