// Dispatch queues, groups, semaphores and delayed work.
//
// - The main queue runs blocks on the thread of the Qt application object, in the order posted,
//   one event each (so nested event loops keep draining it).
// - Serial queues run one block at a time, in order, on threads of a shared worker pool.
// - Concurrent queues (the global ones and labelled ones) run blocks in parallel on the pool.
// - The pool grows when every worker is busy (blocking work does not starve other queues) and
//   idle workers leave after a while. Its threads are joined, never detached: stopDispatchWorkers
//   ends them when the application object is destroyed and at exit, so a process ends through its
//   static destructors with no worker left running.
// - `asyncAfter` runs a block on a queue once the delay has passed; the returned item cancels it.
//
// Every block runs with its queue as the "current queue", whose label the logs print.
#pragma once

#include "platform/foundation/Date.h"

#include <QtCore/QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace fnd {

using Block = std::function<void()>;

enum class DispatchQoS { Background = 0, Utility = 1, Default = 2, UserInitiated = 3 };

// A handle on a block that was scheduled for later; cancelling stops it if it has not started.
class DispatchWorkItem {
public:
    DispatchWorkItem() = default;
    void cancel();
    bool isCancelled() const;
    bool isValid() const { return state_ != nullptr; }

private:
    friend class DispatchQueue;
    friend class MainLoop;
    explicit DispatchWorkItem(std::shared_ptr<std::atomic<bool>> state)
        : state_(std::move(state)) {}
    std::shared_ptr<std::atomic<bool>> state_;
};

class DispatchQueue : public std::enable_shared_from_this<DispatchQueue> {
public:
    enum class Kind { Main, Serial, Concurrent };

    static std::shared_ptr<DispatchQueue> main();
    static std::shared_ptr<DispatchQueue> global(DispatchQoS qos = DispatchQoS::Default);
    static std::shared_ptr<DispatchQueue> createSerial(const QString& label,
                                                       DispatchQoS qos = DispatchQoS::Default);
    static std::shared_ptr<DispatchQueue> createConcurrent(const QString& label,
                                                           DispatchQoS qos = DispatchQoS::Default);

    ~DispatchQueue();
    DispatchQueue(const DispatchQueue&) = delete;
    DispatchQueue& operator=(const DispatchQueue&) = delete;

    const QString& label() const { return label_; }
    Kind kind() const { return kind_; }
    DispatchQoS qos() const { return qos_; }

    // Queues the block and returns at once.
    void async(Block block);
    // Runs the block and returns when it has finished. On the main queue from the main thread, and
    // on a serial queue from a block of that same queue, the block runs inline rather than
    // deadlocking. On a serial queue from elsewhere it runs on the caller's thread once every earlier
    // block has finished, with this queue current.
    void sync(const Block& block);
    // Runs the block on this queue once `delay` seconds have passed (at once for delay <= 0).
    DispatchWorkItem asyncAfter(TimeInterval delay, Block block);

    // Whether the calling code runs on this queue (for the main queue: on the main thread).
    bool isCurrent() const;

    // The label of the queue the calling code runs on: the main queue's label on the main thread
    // outside any other queue, the empty text on a thread that belongs to no queue.
    static QString currentLabel();
    static bool isMainThread();

private:
    friend struct QueueAccess;
    DispatchQueue(QString label, Kind kind, DispatchQoS qos);
    // A pending serial entry: a block, or the turn of a caller of sync() waiting for the queue.
    struct SerialEntry {
        Block block;
        std::shared_ptr<bool> turn;
    };
    void drainSerial();
    void runSerialSlotOwnedByCaller(const Block& block);

    QString label_;
    Kind kind_;
    DispatchQoS qos_;

    // Serial state.
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<SerialEntry> pending_;
    bool draining_ = false;
};

using DispatchQueuePtr = std::shared_ptr<DispatchQueue>;

// Ends the worker threads and the timer thread: first every stop request (addDispatchStopRequest)
// runs, so that blocks waiting for a long time end now; then blocks already queued run, every worker
// leaves and is joined; delayed blocks not yet due are dropped. A block still running after five
// seconds is reported on stderr and left to finish on its own. Runs by itself when the application
// object is destroyed and at exit; work that arrives later starts the threads again.
void stopDispatchWorkers();

// Asks work that waits on a worker for a long time (a timer's interval, a server's reply) to end when
// the workers stop: `request` runs first in every stopDispatchWorkers, on the thread that stops them,
// before it waits for the blocks still running; requests run in the order they were added. A request
// only asks (cancels, wakes); it never waits for a block of the pool. Kept for the life of the process.
void addDispatchStopRequest(Block request);

// Whether a stopDispatchWorkers is under way (from before its stop requests run until it returns):
// work that would wait for a long time does not begin to wait then.
bool dispatchWorkersStopping();
// Whether the last stopDispatchWorkers left a block running past its bound.
bool dispatchWorkLeftRunning();
// Sleeps for `seconds`, or until a stopDispatchWorkers begins (at once while one is under way): work
// that waits out a time on a worker does so here. False when the stop cut the sleep short.
bool sleepUnlessWorkersStop(TimeInterval seconds);

// Runs inline when already on the main thread, else posts to the main queue without waiting.
void dispatchMainAsyncSafe(Block block);
// Runs on the main thread and, when `wait` is true, returns after it has run.
void performOnMainThread(Block block, bool wait);

// A group of blocks whose completion can be waited for or observed.
class DispatchGroup {
public:
    DispatchGroup();
    void enter();
    void leave();
    void async(const DispatchQueuePtr& queue, Block block);
    // Waits until the group is empty; returns false when `timeout` seconds passed first
    // (a negative timeout waits for ever).
    bool wait(TimeInterval timeout = -1);
    // Runs the block on the queue once the group is empty (at once if it is empty now).
    void notify(const DispatchQueuePtr& queue, Block block);

private:
    struct State;
    std::shared_ptr<State> state_;
};

class DispatchSemaphore {
public:
    explicit DispatchSemaphore(long value = 0);
    void signal();
    // Returns false when `timeout` seconds passed first (negative: waits for ever).
    bool wait(TimeInterval timeout = -1);

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    long value_;
};

// Once-only initialisation.
class DispatchOnce {
public:
    template <typename F> void run(F&& f) { std::call_once(flag_, std::forward<F>(f)); }

private:
    std::once_flag flag_;
};

// Delayed performs on the main loop that can be cancelled by target (and optionally by name),
// like "perform after delay" requests of a run loop.
class MainLoop {
public:
    // Schedules `block` on the main thread after `delay` seconds; it belongs to `target` under `name`.
    static void performAfterDelay(const void* target, const QString& name, TimeInterval delay, Block block);
    // Cancels every pending request of `target` (with `name`, when given).
    static void cancelPreviousPerformRequests(const void* target, const QString& name = {});
    // Processes main-thread events until `predicate` holds or `timeout` seconds passed; returns the
    // predicate's last value. Only for the main thread.
    static bool runUntil(const std::function<bool()>& predicate, TimeInterval timeout);
    // Processes main-thread events for `seconds`.
    static void runFor(TimeInterval seconds);
};

// A one-shot or repeating timer whose block runs on a queue. Repeating timers keep their phase:
// the n-th firing is due at start + n * interval (late firings are not made up).
class Timer : public std::enable_shared_from_this<Timer> {
public:
    using TimerBlock = std::function<void(Timer&)>;

    // Starts a timer; `queue` defaults to the main queue.
    static std::shared_ptr<Timer> scheduled(TimeInterval interval, bool repeats, TimerBlock block,
                                            DispatchQueuePtr queue = nullptr);

    void invalidate();
    bool isValid() const { return valid_.load(); }
    bool repeats() const { return repeats_; }
    TimeInterval interval() const { return interval_; }
    Date fireDate() const;
    // Runs the block now (on the calling thread); a one-shot timer is then invalidated.
    void fire();

private:
    Timer(TimeInterval interval, bool repeats, TimerBlock block, DispatchQueuePtr queue);
    void scheduleNext();

    TimeInterval interval_;
    bool repeats_;
    TimerBlock block_;
    DispatchQueuePtr queue_;
    std::atomic<bool> valid_{true};
    mutable std::mutex mutex_;
    Date fireDate_;
    DispatchWorkItem pending_;
};

} // namespace fnd
