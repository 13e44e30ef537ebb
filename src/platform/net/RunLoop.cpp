#include "platform/net/RunLoop.h"

#include "platform/net/CurlGlobal.h"

#include <QtCore/QCoreApplication>
#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <curl/curl.h>
#include <mutex>
#include <pthread.h>
#include <span>
#include <thread>

using namespace Qt::StringLiterals;

namespace net {

const QString kDefaultRunLoopMode = u"kCFRunLoopDefaultMode"_s;

namespace {
// The calling thread's loop; told when the thread ends.
struct CurrentLoop {
    std::shared_ptr<RunLoop> loop;
    ~CurrentLoop() {
        if (loop)
            loop->threadEnded();
    }
};
thread_local CurrentLoop tCurrentLoop;

// Whether a source's or timer's mode is `mode`: the same text shared (a mode is copied from one
// text) before comparing the characters.
bool sameMode(const QString& a, const QString& b) {
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}
} // namespace

std::shared_ptr<RunLoop> RunLoop::current() {
    if (!tCurrentLoop.loop)
        tCurrentLoop.loop = std::shared_ptr<RunLoop>(new RunLoop());
    return tCurrentLoop.loop;
}

RunLoop::RunLoop()
    : thread_(std::this_thread::get_id()) {
    ensureCurlInitialised();
    multi_ = curl_multi_init();
}

RunLoop::~RunLoop() {
    // Streams still on the loop hold a strong reference to it, so none is left here.
    curl_multi_cleanup(multi_);
}

void RunLoop::perform(std::function<void()> block) {
    {
        std::lock_guard lock(performMutex_);
        if (!threadEnded_) {
            performs_.push_back(std::move(block));
            hasPerforms_.store(true, std::memory_order_release);
            curl_multi_wakeup(multi_);
            return;
        }
    }
    std::lock_guard work(endedWorkMutex_);
    block();
}

void RunLoop::threadEnded() {
    std::lock_guard work(endedWorkMutex_);
    for (;;) {
        std::vector<std::function<void()>> batch;
        {
            std::lock_guard lock(performMutex_);
            if (performs_.empty()) {
                threadEnded_ = true;
                return;
            }
            batch.swap(performs_);
            hasPerforms_.store(false, std::memory_order_relaxed);
        }
        for (auto& block : batch)
            block();
    }
}

std::uint64_t RunLoop::addTimer(fnd::TimeInterval interval, bool repeats, const QString& mode,
                                std::function<void()> block) {
    const std::uint64_t id = ++nextTimerId_;
    timers_.emplace(id, TimerEntry{fnd::Date::now().addingTimeInterval(interval), interval, repeats, mode,
                                   std::make_shared<std::function<void()>>(std::move(block))});
    return id;
}

void RunLoop::invalidateTimer(std::uint64_t id) {
    timers_.erase(id);
}

void RunLoop::addSource(RunLoopSource* source) {
    if (std::find(sources_.begin(), sources_.end(), source) == sources_.end())
        sources_.push_back(source);
}

void RunLoop::removeSource(RunLoopSource* source) {
    sources_.erase(std::remove(sources_.begin(), sources_.end(), source), sources_.end());
}

bool RunLoop::runPerforms() {
    // A block queued after this load wakes the loop's wait, and the next pass runs it.
    if (!hasPerforms_.load(std::memory_order_acquire))
        return false;
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard lock(performMutex_);
        batch.swap(performs_);
        hasPerforms_.store(false, std::memory_order_relaxed);
    }
    for (auto& block : batch)
        block();
    return !batch.empty();
}

bool RunLoop::fireTimers(const QString& mode) {
    bool fired = false;
    const fnd::Date now = fnd::Date::now();
    std::vector<std::uint64_t> due;
    for (const auto& [id, timer] : timers_) {
        if (timer.fireDate <= now && sameMode(timer.mode, mode))
            due.push_back(id);
    }
    for (const std::uint64_t id : due) {
        auto it = timers_.find(id);
        if (it == timers_.end())
            continue; // ended by an earlier timer of this pass
        auto block = it->second.block;
        if (it->second.repeats) {
            // Keep the phase; skip firings that are already late.
            fnd::Date next = it->second.fireDate.addingTimeInterval(it->second.interval);
            if (next <= now)
                next = now.addingTimeInterval(it->second.interval);
            it->second.fireDate = next;
        } else {
            timers_.erase(it);
        }
        (*block)();
        fired = true;
    }
    return fired;
}

void RunLoop::driveTransfers() {
    int running = 0;
    curl_multi_perform(multi_, &running);
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        CURL* easy = message->easy_handle;
        const int result = message->data.result;
        for (RunLoopSource* source : sources_) {
            if (source->easyHandle() == easy) {
                source->transferDone(result);
                break;
            }
        }
    }
}

bool RunLoop::deliverEvents(const QString& mode) {
    bool delivered = false;
    // Sources may be added or removed while events are delivered: walk a snapshot and check that
    // each one is still on the loop before touching it. A loop holds a few sources: the snapshot of
    // those is kept on the stack, not allocated on every pass.
    constexpr std::size_t kInlineSources = 16;
    std::array<RunLoopSource*, kInlineSources> inlineSnapshot{};
    std::vector<RunLoopSource*> heapSnapshot;
    std::span<RunLoopSource* const> snapshot;
    if (sources_.size() <= kInlineSources) {
        std::copy(sources_.begin(), sources_.end(), inlineSnapshot.begin());
        snapshot = std::span<RunLoopSource* const>(inlineSnapshot.data(), sources_.size());
    } else {
        heapSnapshot = sources_;
        snapshot = heapSnapshot;
    }
    for (RunLoopSource* source : snapshot) {
        if (std::find(sources_.begin(), sources_.end(), source) == sources_.end())
            continue;
        if (!sameMode(source->runLoopMode(), mode) || !source->hasPendingEvent())
            continue;
        source->deliverPendingEvent();
        delivered = true;
    }
    return delivered;
}

int RunLoop::waitMilliseconds(const QString& mode, fnd::Date now, fnd::Date deadline) const {
    fnd::Date wake = deadline;
    for (const auto& [id, timer] : timers_) {
        if (timer.fireDate < wake && sameMode(timer.mode, mode))
            wake = timer.fireDate;
    }
    for (RunLoopSource* source : sources_) {
        if (sameMode(source->runLoopMode(), mode) && source->hasPendingEvent())
            return 0;
    }
    const double ms = wake.timeIntervalSinceDate(now) * 1000.0;
    if (ms <= 0)
        return 0;
    return static_cast<int>(std::min(ms + 1.0, static_cast<double>(INT_MAX / 2)));
}

RunLoop::RunResult RunLoop::runInMode(const QString& mode, fnd::TimeInterval seconds,
                                      bool returnAfterSourceHandled) {
    const fnd::Date deadline = seconds > 1e9 ? fnd::Date::distantFuture()
                                             : fnd::Date::now().addingTimeInterval(std::max(seconds, 0.0));
    ++depth_;
    RunResult result = RunResult::TimedOut;
    for (;;) {
        bool handled = runPerforms();
        driveTransfers();
        handled = deliverEvents(mode) || handled;
        handled = fireTimers(mode) || handled;
        if (handled && returnAfterSourceHandled) {
            result = RunResult::HandledSource;
            break;
        }
        // One reading of the clock for the deadline and the wait.
        const fnd::Date now = fnd::Date::now();
        if (now >= deadline)
            break;
        const int waitMs = waitMilliseconds(mode, now, deadline);
        if (waitMs > 0)
            curl_multi_poll(multi_, nullptr, 0, waitMs, nullptr);
    }
    --depth_;
    return result;
}

namespace {

// The network thread runs until stopNetworkThread(), which runs before the process exits: a thread
// still driving transfers while static objects are destroyed would touch freed memory.
struct NetworkThread {
    std::mutex mutex;
    std::condition_variable changed;
    std::shared_ptr<RunLoop> loop;
    std::thread thread;
    bool starting = false;
    bool stopRequested = false;
    bool exited = false;
};

NetworkThread& networkThread() {
    static NetworkThread* shared = new NetworkThread; // never destroyed: used until the very end
    return *shared;
}

} // namespace

std::shared_ptr<RunLoop> networkThreadRunLoop() {
    NetworkThread& nt = networkThread();
    std::unique_lock lock(nt.mutex);
    if (!nt.starting && !nt.stopRequested) {
        nt.starting = true;
        nt.thread = std::thread([&nt] {
            pthread_setname_np(pthread_self(), "HQNetwork");
            auto mine = RunLoop::current();
            {
                std::lock_guard started(nt.mutex);
                nt.loop = mine;
            }
            nt.changed.notify_all();
            for (;;) {
                {
                    std::lock_guard check(nt.mutex);
                    if (nt.stopRequested)
                        break;
                }
                mine->runInMode(kDefaultRunLoopMode, 1e10, true);
            }
            {
                std::lock_guard done(nt.mutex);
                nt.exited = true;
            }
            nt.changed.notify_all();
        });
        // Before static objects go: at exit where there is no application object (the application
        // object's end is registered below, on the main thread).
        std::atexit(stopNetworkThread);
    }
    nt.changed.wait(lock, [&] { return nt.loop != nullptr; });
    return nt.loop;
}

namespace {
// The network thread also ends when the application object is destroyed at the end of main. Its
// post routine is registered as the object is made, on the main thread: the list of post routines is
// the Qt library's, guarded by a lock of its own that thread checkers cannot see.
void stopNetworkThreadWithTheApplication() {
    qAddPostRoutine(stopNetworkThread);
}
Q_COREAPP_STARTUP_FUNCTION(stopNetworkThreadWithTheApplication)
} // namespace

void stopNetworkThread() {
    NetworkThread& nt = networkThread();
    std::shared_ptr<RunLoop> loop;
    {
        std::lock_guard lock(nt.mutex);
        if (nt.stopRequested || !nt.loop)
            return;
        nt.stopRequested = true;
        loop = nt.loop;
    }
    if (loop->isCurrent())
        return; // asked from a callback on the network thread: the loop ends when the callback returns
    loop->perform([] {}); // wakes the loop, which then sees the request
    std::unique_lock lock(nt.mutex);
    // A callback that never returns must not hold the process forever.
    if (nt.changed.wait_for(lock, std::chrono::seconds(5), [&] { return nt.exited; }))
        nt.thread.join();
    else
        nt.thread.detach();
}

} // namespace net
