#include "platform/foundation/Dispatch.h"

#include "platform/foundation/EndOfMain.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VESQUOR_DISPATCH_ASAN 1
#endif
#if __has_feature(thread_sanitizer)
#define VESQUOR_DISPATCH_TSAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(VESQUOR_DISPATCH_ASAN)
#define VESQUOR_DISPATCH_ASAN 1
#endif
#if defined(__SANITIZE_THREAD__) && !defined(VESQUOR_DISPATCH_TSAN)
#define VESQUOR_DISPATCH_TSAN 1
#endif
#ifdef VESQUOR_DISPATCH_ASAN
#include <sanitizer/lsan_interface.h>
#endif

namespace fnd {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Recorded during static initialisation, which runs on the process's main thread.
const std::thread::id gMainThreadId = std::this_thread::get_id();

// The queues the calling code runs on, innermost first: a block run by sync() on the caller's
// thread stacks its queue on top of the caller's.
struct QueueFrame {
    DispatchQueue* queue;
    const QueueFrame* outer;
};
thread_local const QueueFrame* tlsQueueFrame = nullptr;

class CurrentQueueScope {
public:
    explicit CurrentQueueScope(DispatchQueue* queue)
        : frame_{queue, tlsQueueFrame} {
        tlsQueueFrame = &frame_;
    }
    ~CurrentQueueScope() { tlsQueueFrame = frame_.outer; }
    CurrentQueueScope(const CurrentQueueScope&) = delete;
    CurrentQueueScope& operator=(const CurrentQueueScope&) = delete;

private:
    QueueFrame frame_;
};

void runGuarded(const Block& block, const QString& label) {
    try {
        block();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Uncaught exception in a block on queue \"%s\": %s\n", qPrintable(label),
                     e.what());
    } catch (...) {
        std::fprintf(stderr, "Uncaught exception in a block on queue \"%s\"\n", qPrintable(label));
    }
}

// How long stopDispatchWorkers waits for blocks still running before it leaves them be.
constexpr auto kStopLimit = std::chrono::seconds(5);

// Whether the calling thread is one of the pool's workers.
thread_local bool tlsIsWorker = false;

// Whether the last stop of the pool left a worker running a block.
std::atomic<bool> gWorkLeftRunning{false};

void armStopAtExit();

// A block a worker waits for on the main queue (DispatchQueue::main()->sync): posted to the main
// thread as usual, and also listed here, so that the main thread runs it while it waits for the
// workers to stop (the worker would otherwise wait for a main loop that does not run then, and the
// stop for the worker). Whoever takes it first runs it; the other finds it taken.
struct MainSyncCall {
    const Block* block = nullptr; // the caller's, valid until `done`
    std::mutex mutex;
    std::condition_variable cv;
    bool taken = false;
    bool done = false;
};

std::mutex gMainSyncMutex;
std::vector<std::shared_ptr<MainSyncCall>> gMainSyncCalls;

void runMainSyncCall(const std::shared_ptr<MainSyncCall>& call, DispatchQueue* mainQueue) {
    {
        std::lock_guard lock(call->mutex);
        if (call->taken)
            return;
        call->taken = true;
    }
    {
        CurrentQueueScope scope(mainQueue);
        runGuarded(*call->block, mainQueue->label());
    }
    {
        std::lock_guard lock(call->mutex);
        call->done = true;
    }
    call->cv.notify_all();
}

// On the main thread: runs the main-queue blocks workers wait for now.
void runWaitingMainSyncCalls() {
    std::vector<std::shared_ptr<MainSyncCall>> calls;
    {
        std::lock_guard lock(gMainSyncMutex);
        calls = gMainSyncCalls;
    }
    for (const auto& call : calls)
        runMainSyncCall(call, DispatchQueue::main().get());
}

// Threads shared by every non-main queue. A new thread starts whenever more jobs wait than threads
// are idle, so a blocked job never keeps another from running; idle threads leave after a while.
// Every thread is joined: a thread that left is joined by the next submit or by stop().
class WorkerPool {
public:
    static WorkerPool& instance() {
        // Never destroyed: a worker left running past stop() may still use it.
        static auto* pool = new WorkerPool;
        return *pool;
    }

    void submit(DispatchQoS qos, Block job) {
        std::vector<std::thread> ended;
        bool arm = false;
        {
            std::lock_guard lock(mutex_);
            jobs_[static_cast<size_t>(qos)].push_back(std::move(job));
            ++queued_;
            if (queued_ > idle_ && threads_ < kMaxThreads) {
                ++threads_;
                ++idle_;
                std::thread thread([this] { workerLoop(); });
                workers_.emplace(thread.get_id(), std::move(thread));
                arm = !armed_;
                armed_ = true;
            }
            ended.swap(ended_);
        }
        cv_.notify_one();
        for (auto& thread : ended)
            thread.join();
        if (arm)
            armStopAtExit();
    }

    // Lets the queued jobs run, then ends every worker and joins it. A worker still busy after
    // `limit` is left to finish on its own (reported on stderr). False when one was left.
    bool stop(std::chrono::seconds limit) {
        std::vector<std::thread> ended;
        std::vector<std::thread> leftRunning;
        bool allEnded = false;
        {
            std::unique_lock lock(mutex_);
            stopping_ = true;
            armed_ = false;
            cv_.notify_all();
            // A worker that stops the pool itself (exit() from a block) waits only for the others.
            const int self = tlsIsWorker ? 1 : 0;
            const auto deadline = SteadyClock::now() + limit;
            const bool onMainThread = DispatchQueue::isMainThread();
            for (;;) {
                // In slices on the main thread, which meanwhile runs what a worker waits for there.
                allEnded = allEnded_.wait_until(
                    lock, onMainThread ? std::min(deadline, SteadyClock::now() + kMainSyncSlice) : deadline,
                    [&] { return threads_ == self; });
                if (allEnded || SteadyClock::now() >= deadline)
                    break;
                lock.unlock();
                runWaitingMainSyncCalls();
                lock.lock();
            }
            ended.swap(ended_);
            for (auto& [id, thread] : workers_) {
                if (id != std::this_thread::get_id())
                    leftRunning.push_back(std::move(thread));
            }
            std::erase_if(workers_,
                          [](const auto& entry) { return entry.first != std::this_thread::get_id(); });
            stopping_ = false;
        }
        for (auto& thread : ended)
            thread.join();
        for (auto& thread : leftRunning)
            thread.detach();
        gWorkLeftRunning = !allEnded;
        if (!allEnded) {
            std::fprintf(stderr,
                         "Dispatch: %zu worker thread(s) still running a block after %lld s; left running\n",
                         leftRunning.size(), static_cast<long long>(limit.count()));
        }
        return allEnded;
    }

private:
    static constexpr int kMaxThreads = 256;
    static constexpr auto kMainSyncSlice = std::chrono::milliseconds(10);
    static constexpr auto kIdleTimeout = std::chrono::seconds(20);

    bool takeJob(Block& out) {
        for (size_t i = jobs_.size(); i-- > 0;) {
            if (!jobs_[i].empty()) {
                out = std::move(jobs_[i].front());
                jobs_[i].pop_front();
                --queued_;
                return true;
            }
        }
        return false;
    }

    void workerLoop() {
        pthread_setname_np(pthread_self(), "dispatch-worker");
        tlsIsWorker = true;
        std::unique_lock lock(mutex_);
        for (;;) {
            Block job;
            const bool woken = cv_.wait_for(lock, kIdleTimeout, [&] { return queued_ > 0 || stopping_; });
            if (!woken || queued_ == 0) {
                // Idle for long enough, or stopping with nothing left to run: leave, to be joined.
                --idle_;
                --threads_;
                if (auto self = workers_.extract(std::this_thread::get_id()))
                    ended_.push_back(std::move(self.mapped()));
                allEnded_.notify_all();
                return;
            }
            takeJob(job);
            --idle_;
            lock.unlock();
            job();
            job = nullptr; // release captures before counting as idle again
            lock.lock();
            ++idle_;
        }
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    std::condition_variable allEnded_;
    std::array<std::deque<Block>, 4> jobs_;
    int queued_ = 0;
    int idle_ = 0;
    int threads_ = 0;
    bool stopping_ = false;
    bool armed_ = false; // stopDispatchWorkers is due at the end of the application object or at exit
    std::map<std::thread::id, std::thread> workers_;
    std::vector<std::thread> ended_; // workers that left, not joined yet
};

// One thread that hands delayed blocks to their queues when they fall due.
class Scheduler {
public:
    static Scheduler& instance() {
        static auto* scheduler = new Scheduler;
        return *scheduler;
    }

    void scheduleAt(SteadyClock::time_point due, Block fire) {
        bool arm = false;
        {
            std::lock_guard lock(mutex_);
            entries_.emplace(std::make_pair(due, nextSeq_++), std::move(fire));
            if (!thread_.joinable()) {
                thread_ = std::thread([this] { loop(); });
                arm = true;
            }
        }
        cv_.notify_one();
        if (arm)
            armStopAtExit();
    }

    // Ends the thread; blocks not yet due are dropped.
    void stop() {
        std::thread thread;
        std::map<std::pair<SteadyClock::time_point, quint64>, Block> dropped;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            thread = std::move(thread_);
        }
        cv_.notify_all();
        if (thread.joinable())
            thread.join();
        std::lock_guard lock(mutex_);
        stopping_ = false;
        dropped.swap(entries_); // released after the lock, on return
    }

private:
    void loop() {
        pthread_setname_np(pthread_self(), "dispatch-timers");
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            if (entries_.empty()) {
                cv_.wait(lock);
                continue;
            }
            auto first = entries_.begin();
            if (first->first.first > SteadyClock::now()) {
                cv_.wait_until(lock, first->first.first);
                continue;
            }
            Block fire = std::move(first->second);
            entries_.erase(first);
            lock.unlock();
            fire();
            fire = nullptr;
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    std::map<std::pair<SteadyClock::time_point, quint64>, Block> entries_;
    quint64 nextSeq_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

// Stops the workers when the application object is destroyed, and at exit: before the process's
// static objects go, while every block can still use them.
void armStopAtExit() {
    qRemovePostRoutine(stopDispatchWorkers); // once in the list, however often the pool restarts
    qAddPostRoutine(stopDispatchWorkers);
    static std::once_flag atExit;
    std::call_once(atExit, [] { std::atexit(stopDispatchWorkers); });
}

SteadyClock::time_point deadlineAfter(TimeInterval delay) {
    const auto now = SteadyClock::now();
    if (!(delay > 0))
        return now;
    return now + std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(delay));
}

// Main-queue blocks posted before the application object exists wait here.
std::mutex gEarlyMainMutex;
std::deque<Block> gEarlyMainBlocks;

void postToMainThread(Block block) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        std::lock_guard lock(gEarlyMainMutex);
        gEarlyMainBlocks.push_back(std::move(block));
        return;
    }
    std::deque<Block> early;
    {
        std::lock_guard lock(gEarlyMainMutex);
        early.swap(gEarlyMainBlocks);
    }
    for (auto& b : early)
        QMetaObject::invokeMethod(app, std::move(b), Qt::QueuedConnection);
    QMetaObject::invokeMethod(app, std::move(block), Qt::QueuedConnection);
}

DispatchQueuePtr makeGlobal(DispatchQoS qos);

} // namespace

namespace {

// The stop requests, for the life of the process (a worker left running may still add one).
struct StopRequests {
    std::mutex mutex;
    std::vector<Block> requests;
};

StopRequests& stopRequests() {
    static auto* requests = new StopRequests;
    return *requests;
}

} // namespace

void addDispatchStopRequest(Block request) {
    if (!request)
        return;
    StopRequests& all = stopRequests();
    std::lock_guard lock(all.mutex);
    all.requests.push_back(std::move(request));
}

namespace {

std::atomic<int> gStopsUnderWay{0};

// Wakes the sleeps of sleepUnlessWorkersStop when a stop begins.
struct StopWake {
    std::mutex mutex;
    std::condition_variable cv;
};

StopWake& stopWake() {
    static auto* wake = new StopWake; // a worker left running may still sleep on it
    return *wake;
}

} // namespace

void stopDispatchWorkers() {
    {
        StopWake& wake = stopWake();
        std::lock_guard lock(wake.mutex);
        ++gStopsUnderWay;
    }
    stopWake().cv.notify_all();
    std::vector<Block> requests;
    {
        StopRequests& all = stopRequests();
        std::lock_guard lock(all.mutex);
        requests = all.requests; // run outside the lock: a request may add another
    }
    for (const Block& request : requests)
        runGuarded(request, QStringLiteral("dispatch stop request"));
    Scheduler::instance().stop();
    WorkerPool::instance().stop(kStopLimit);
    --gStopsUnderWay;
}

bool dispatchWorkersStopping() {
    return gStopsUnderWay.load() > 0;
}

bool dispatchWorkLeftRunning() {
    return gWorkLeftRunning.load();
}

bool sleepUnlessWorkersStop(TimeInterval seconds) {
    StopWake& wake = stopWake();
    std::unique_lock lock(wake.mutex);
    const auto stopping = [] { return gStopsUnderWay.load() > 0; };
    if (!(seconds > 0))
        return !stopping();
    return !wake.cv.wait_until(lock, deadlineAfter(seconds), stopping);
}

void endProcessIfWorkLeftRunning(int status) {
    if (!gWorkLeftRunning)
        return;
#ifndef VESQUOR_DISPATCH_TSAN // ThreadSanitizer sets the exit status of a run with reports at exit
    std::fprintf(stderr, "Dispatch: ending the process without its static destructors, which the block "
                         "still running may use\n");
    std::fflush(nullptr);
#ifdef VESQUOR_DISPATCH_ASAN
    __lsan_do_leak_check(); // the one at exit would not run
#endif
    std::_Exit(status);
#else
    (void)status;
#endif
}

// Grants the pool and scheduler access to queue internals without widening the public interface.
struct QueueAccess {
    static DispatchQueuePtr make(QString label, DispatchQueue::Kind kind, DispatchQoS qos) {
        return DispatchQueuePtr(new DispatchQueue(std::move(label), kind, qos));
    }
    static void drain(DispatchQueue& queue) { queue.drainSerial(); }
};

namespace {
DispatchQueuePtr makeGlobal(DispatchQoS qos) {
    static const char* const names[] = {"global.background", "global.utility", "global.default",
                                        "global.user-initiated"};
    return QueueAccess::make(QString::fromLatin1(names[static_cast<int>(qos)]),
                             DispatchQueue::Kind::Concurrent, qos);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// DispatchWorkItem

void DispatchWorkItem::cancel() {
    if (state_)
        state_->store(true);
}

bool DispatchWorkItem::isCancelled() const {
    return state_ && state_->load();
}

// ---------------------------------------------------------------------------------------------
// DispatchQueue

DispatchQueue::DispatchQueue(QString label, Kind kind, DispatchQoS qos)
    : label_(std::move(label))
    , kind_(kind)
    , qos_(qos) {}

DispatchQueue::~DispatchQueue() = default;

// The main and global queues outlive the exit handlers, as the worker pool does: a block still
// running on a worker when the process exits may yet post to them.
DispatchQueuePtr DispatchQueue::main() {
    static const auto* queue = new DispatchQueuePtr(
        QueueAccess::make(QStringLiteral("main"), Kind::Main, DispatchQoS::UserInitiated));
    return *queue;
}

DispatchQueuePtr DispatchQueue::global(DispatchQoS qos) {
    static const auto* queues = new std::array<DispatchQueuePtr, 4>{
        makeGlobal(DispatchQoS::Background), makeGlobal(DispatchQoS::Utility),
        makeGlobal(DispatchQoS::Default), makeGlobal(DispatchQoS::UserInitiated)};
    return (*queues)[static_cast<size_t>(qos)];
}

DispatchQueuePtr DispatchQueue::createSerial(const QString& label, DispatchQoS qos) {
    return QueueAccess::make(label, Kind::Serial, qos);
}

DispatchQueuePtr DispatchQueue::createConcurrent(const QString& label, DispatchQoS qos) {
    return QueueAccess::make(label, Kind::Concurrent, qos);
}

bool DispatchQueue::isMainThread() {
    if (QCoreApplication* app = QCoreApplication::instance())
        return QThread::currentThread() == app->thread();
    return std::this_thread::get_id() == gMainThreadId;
}

QString DispatchQueue::currentLabel() {
    if (tlsQueueFrame)
        return tlsQueueFrame->queue->label();
    if (isMainThread())
        return main()->label();
    return {};
}

bool DispatchQueue::isCurrent() const {
    if (kind_ == Kind::Main)
        return isMainThread();
    for (const QueueFrame* frame = tlsQueueFrame; frame; frame = frame->outer) {
        if (frame->queue == this)
            return true;
    }
    return false;
}

void DispatchQueue::async(Block block) {
    if (!block)
        return;
    auto self = shared_from_this();
    switch (kind_) {
    case Kind::Main:
        postToMainThread([self, block = std::move(block)] {
            CurrentQueueScope scope(self.get());
            runGuarded(block, self->label_);
        });
        return;
    case Kind::Concurrent:
        WorkerPool::instance().submit(qos_, [self, block = std::move(block)] {
            CurrentQueueScope scope(self.get());
            runGuarded(block, self->label_);
        });
        return;
    case Kind::Serial: {
        bool startDrain = false;
        {
            std::lock_guard lock(mutex_);
            pending_.push_back(SerialEntry{std::move(block), nullptr});
            if (!draining_) {
                draining_ = true;
                startDrain = true;
            }
        }
        if (startDrain)
            WorkerPool::instance().submit(qos_, [self] { QueueAccess::drain(*self); });
        return;
    }
    }
}

void DispatchQueue::drainSerial() {
    CurrentQueueScope scope(this);
    auto self = shared_from_this();
    for (int ran = 0;; ++ran) {
        Block block;
        {
            std::lock_guard lock(mutex_);
            if (pending_.empty()) {
                draining_ = false;
                return;
            }
            if (ran >= 64) {
                // Give other queues a turn; the slot stays taken.
                WorkerPool::instance().submit(qos_, [self] { QueueAccess::drain(*self); });
                return;
            }
            SerialEntry entry = std::move(pending_.front());
            pending_.pop_front();
            if (entry.turn) {
                // The slot passes to the waiting sync() caller; it restarts draining when done.
                *entry.turn = true;
                cv_.notify_all();
                return;
            }
            block = std::move(entry.block);
        }
        runGuarded(block, label_);
    }
}

void DispatchQueue::runSerialSlotOwnedByCaller(const Block& block) {
    {
        CurrentQueueScope scope(this);
        runGuarded(block, label_);
    }
    bool restart = false;
    {
        std::lock_guard lock(mutex_);
        if (pending_.empty())
            draining_ = false;
        else
            restart = true;
    }
    if (restart) {
        auto self = shared_from_this();
        WorkerPool::instance().submit(qos_, [self] { QueueAccess::drain(*self); });
    }
}

void DispatchQueue::sync(const Block& block) {
    if (!block)
        return;
    switch (kind_) {
    case Kind::Main: {
        if (isMainThread()) {
            CurrentQueueScope scope(this);
            runGuarded(block, label_);
            return;
        }
        auto call = std::make_shared<MainSyncCall>();
        call->block = &block;
        {
            std::lock_guard lock(gMainSyncMutex);
            gMainSyncCalls.push_back(call);
        }
        DispatchQueuePtr self = shared_from_this();
        async([call, self] { runMainSyncCall(call, self.get()); });
        {
            std::unique_lock lock(call->mutex);
            call->cv.wait(lock, [&] { return call->done; });
        }
        std::lock_guard lock(gMainSyncMutex);
        std::erase(gMainSyncCalls, call);
        return;
    }
    case Kind::Concurrent: {
        CurrentQueueScope scope(this);
        runGuarded(block, label_);
        return;
    }
    case Kind::Serial: {
        if (isCurrent()) {
            runGuarded(block, label_);
            return;
        }
        {
            std::unique_lock lock(mutex_);
            if (!draining_) {
                draining_ = true;
            } else {
                // The drainer hands over the slot when it reaches this entry.
                auto turn = std::make_shared<bool>(false);
                pending_.push_back(SerialEntry{Block{}, turn});
                cv_.wait(lock, [&] { return *turn; });
            }
        }
        runSerialSlotOwnedByCaller(block);
        return;
    }
    }
}

namespace {
// The cancel flag of a delayed block, in a holder of its own type: the web engine's library exports
// the shared-pointer block of a bare std::atomic<bool> (built without type information), to which
// the dynamic linker would bind a bare make_shared here.
struct CancelFlag {
    std::atomic<bool> value{false};
};
} // namespace

DispatchWorkItem DispatchQueue::asyncAfter(TimeInterval delay, Block block) {
    const auto holder = std::make_shared<CancelFlag>();
    std::shared_ptr<std::atomic<bool>> cancelled(holder, &holder->value);
    if (!block)
        return DispatchWorkItem(cancelled);
    auto self = shared_from_this();
    Block fire = [self, cancelled, block = std::move(block)]() mutable {
        if (cancelled->load())
            return;
        self->async([cancelled, block = std::move(block)] {
            if (!cancelled->load())
                block();
        });
    };
    if (!(delay > 0))
        fire();
    else
        Scheduler::instance().scheduleAt(deadlineAfter(delay), std::move(fire));
    return DispatchWorkItem(cancelled);
}

// ---------------------------------------------------------------------------------------------
// Main-thread helpers

void dispatchMainAsyncSafe(Block block) {
    if (!block)
        return;
    if (DispatchQueue::isMainThread())
        block();
    else
        DispatchQueue::main()->async(std::move(block));
}

void performOnMainThread(Block block, bool wait) {
    if (wait)
        DispatchQueue::main()->sync(block);
    else
        DispatchQueue::main()->async(std::move(block));
}

// ---------------------------------------------------------------------------------------------
// DispatchGroup

struct DispatchGroup::State {
    std::mutex mutex;
    std::condition_variable cv;
    long count = 0;
    std::vector<std::pair<DispatchQueuePtr, Block>> notifications;
};

DispatchGroup::DispatchGroup()
    : state_(std::make_shared<State>()) {}

void DispatchGroup::enter() {
    std::lock_guard lock(state_->mutex);
    ++state_->count;
}

void DispatchGroup::leave() {
    std::vector<std::pair<DispatchQueuePtr, Block>> ready;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->count <= 0)
            return; // unbalanced leave: ignored rather than corrupting the count
        if (--state_->count == 0) {
            ready.swap(state_->notifications);
            state_->cv.notify_all();
        }
    }
    for (auto& [queue, block] : ready)
        queue->async(std::move(block));
}

void DispatchGroup::async(const DispatchQueuePtr& queue, Block block) {
    enter();
    queue->async([state = state_, block = std::move(block)] {
        block();
        DispatchGroup group;
        group.state_ = state;
        group.leave();
    });
}

bool DispatchGroup::wait(TimeInterval timeout) {
    std::unique_lock lock(state_->mutex);
    auto empty = [&] { return state_->count == 0; };
    if (timeout < 0) {
        state_->cv.wait(lock, empty);
        return true;
    }
    return state_->cv.wait_until(lock, deadlineAfter(timeout), empty);
}

void DispatchGroup::notify(const DispatchQueuePtr& queue, Block block) {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->count > 0) {
            state_->notifications.emplace_back(queue, std::move(block));
            return;
        }
    }
    queue->async(std::move(block));
}

// ---------------------------------------------------------------------------------------------
// DispatchSemaphore

DispatchSemaphore::DispatchSemaphore(long value)
    : value_(value) {}

void DispatchSemaphore::signal() {
    // Notified under the lock: a waiter that returns at once may destroy the semaphore (one on its
    // stack, as sync() to the main queue has), so nothing may touch it once the lock is released.
    std::lock_guard lock(mutex_);
    ++value_;
    cv_.notify_one();
}

bool DispatchSemaphore::wait(TimeInterval timeout) {
    std::unique_lock lock(mutex_);
    auto available = [&] { return value_ > 0; };
    if (timeout < 0)
        cv_.wait(lock, available);
    else if (!cv_.wait_until(lock, deadlineAfter(timeout), available))
        return false;
    --value_;
    return true;
}

// ---------------------------------------------------------------------------------------------
// MainLoop

namespace {
struct PerformRequest {
    QString name;
    quint64 id;
    DispatchWorkItem item;
};
std::mutex gPerformMutex;
std::multimap<const void*, PerformRequest> gPerformRequests;
quint64 gNextPerformId = 1;
} // namespace

void MainLoop::performAfterDelay(const void* target, const QString& name, TimeInterval delay, Block block) {
    std::lock_guard lock(gPerformMutex);
    const quint64 id = gNextPerformId++;
    DispatchWorkItem item = DispatchQueue::main()->asyncAfter(delay, [target, id, block = std::move(block)] {
        {
            std::lock_guard inner(gPerformMutex);
            auto range = gPerformRequests.equal_range(target);
            bool found = false;
            for (auto it = range.first; it != range.second; ++it) {
                if (it->second.id == id) {
                    gPerformRequests.erase(it);
                    found = true;
                    break;
                }
            }
            if (!found)
                return; // cancelled meanwhile
        }
        block();
    });
    gPerformRequests.emplace(target, PerformRequest{name, id, item});
}

void MainLoop::cancelPreviousPerformRequests(const void* target, const QString& name) {
    std::lock_guard lock(gPerformMutex);
    auto range = gPerformRequests.equal_range(target);
    for (auto it = range.first; it != range.second;) {
        if (name.isEmpty() || it->second.name == name) {
            it->second.item.cancel();
            it = gPerformRequests.erase(it);
        } else {
            ++it;
        }
    }
}

bool MainLoop::runUntil(const std::function<bool()>& predicate, TimeInterval timeout) {
    if (predicate())
        return true;
    QElapsedTimer elapsed;
    elapsed.start();
    const qint64 limitMs = static_cast<qint64>(timeout * 1000.0);
    while (!predicate()) {
        if (elapsed.elapsed() >= limitMs)
            return predicate();
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

void MainLoop::runFor(TimeInterval seconds) {
    QElapsedTimer elapsed;
    elapsed.start();
    runUntil([&] { return elapsed.elapsed() >= static_cast<qint64>(seconds * 1000.0); }, seconds + 1.0);
}

// ---------------------------------------------------------------------------------------------
// Timer

Timer::Timer(TimeInterval interval, bool repeats, TimerBlock block, DispatchQueuePtr queue)
    : interval_(interval > 0.0001 ? interval : 0.0001)
    , repeats_(repeats)
    , block_(std::move(block))
    , queue_(queue ? std::move(queue) : DispatchQueue::main()) {}

std::shared_ptr<Timer> Timer::scheduled(TimeInterval interval, bool repeats, TimerBlock block,
                                        DispatchQueuePtr queue) {
    std::shared_ptr<Timer> timer(new Timer(interval, repeats, std::move(block), std::move(queue)));
    timer->fireDate_ = Date::now().addingTimeInterval(timer->interval_);
    timer->scheduleNext();
    return timer;
}

void Timer::scheduleNext() {
    // Deadlines are kept on the monotonic clock; fireDate_ mirrors them on the wall clock.
    std::lock_guard lock(mutex_);
    if (!valid_.load())
        return;
    const TimeInterval delay = fireDate_.timeIntervalSinceNow();
    // The scheduled block holds the timer: like a timer on a run loop, it lives until invalidated.
    auto self = shared_from_this();
    pending_ = queue_->asyncAfter(delay, [self] {
        if (!self->valid_.load())
            return;
        self->block_(*self);
        if (!self->repeats_) {
            self->invalidate();
            return;
        }
        {
            std::lock_guard inner(self->mutex_);
            const Date now = Date::now();
            Date next = self->fireDate_.addingTimeInterval(self->interval_);
            if (next <= now) {
                const double behind = now.timeIntervalSinceDate(next);
                const double skip = std::floor(behind / self->interval_) + 1;
                next = next.addingTimeInterval(skip * self->interval_);
            }
            self->fireDate_ = next;
        }
        self->scheduleNext();
    });
}

void Timer::invalidate() {
    valid_.store(false);
    std::lock_guard lock(mutex_);
    pending_.cancel();
}

Date Timer::fireDate() const {
    std::lock_guard lock(mutex_);
    return fireDate_;
}

void Timer::fire() {
    if (!valid_.load())
        return;
    block_(*this);
    if (!repeats_)
        invalidate();
}

} // namespace fnd
