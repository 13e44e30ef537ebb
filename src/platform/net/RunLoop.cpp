#include "platform/net/RunLoop.h"

#include "platform/net/CurlGlobal.h"

#include <curl/curl.h>

#include <algorithm>
#include <condition_variable>
#include <pthread.h>
#include <climits>

using namespace Qt::StringLiterals;

namespace net {

const QString kDefaultRunLoopMode = u"kCFRunLoopDefaultMode"_s;

namespace {
thread_local std::shared_ptr<RunLoop> tCurrentLoop;
} // namespace

std::shared_ptr<RunLoop> RunLoop::current() {
    if (!tCurrentLoop)
        tCurrentLoop = std::shared_ptr<RunLoop>(new RunLoop());
    return tCurrentLoop;
}

RunLoop::RunLoop() : thread_(std::this_thread::get_id()) {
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
        performs_.push_back(std::move(block));
    }
    curl_multi_wakeup(multi_);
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
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard lock(performMutex_);
        batch.swap(performs_);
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
        if (timer.mode == mode && timer.fireDate <= now)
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
    // each one is still on the loop before touching it.
    const std::vector<RunLoopSource*> snapshot = sources_;
    for (RunLoopSource* source : snapshot) {
        if (std::find(sources_.begin(), sources_.end(), source) == sources_.end())
            continue;
        if (source->runLoopMode() != mode || !source->hasPendingEvent())
            continue;
        source->deliverPendingEvent();
        delivered = true;
    }
    return delivered;
}

int RunLoop::waitMilliseconds(const QString& mode, fnd::Date deadline) const {
    const fnd::Date now = fnd::Date::now();
    fnd::Date wake = deadline;
    for (const auto& [id, timer] : timers_) {
        if (timer.mode == mode && timer.fireDate < wake)
            wake = timer.fireDate;
    }
    for (RunLoopSource* source : sources_) {
        if (source->runLoopMode() == mode && source->hasPendingEvent())
            return 0;
    }
    const double ms = wake.timeIntervalSinceDate(now) * 1000.0;
    if (ms <= 0)
        return 0;
    return static_cast<int>(std::min(ms + 1.0, static_cast<double>(INT_MAX / 2)));
}

RunLoop::RunResult RunLoop::runInMode(const QString& mode, fnd::TimeInterval seconds, bool returnAfterSourceHandled) {
    const fnd::Date deadline =
        seconds > 1e9 ? fnd::Date::distantFuture() : fnd::Date::now().addingTimeInterval(std::max(seconds, 0.0));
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
        if (fnd::Date::now() >= deadline)
            break;
        const int waitMs = waitMilliseconds(mode, deadline);
        if (waitMs > 0)
            curl_multi_poll(multi_, nullptr, 0, waitMs, nullptr);
    }
    --depth_;
    return result;
}

std::shared_ptr<RunLoop> networkThreadRunLoop() {
    // The thread and its loop live until the process ends.
    static std::shared_ptr<RunLoop>* loop = [] {
        std::mutex ready;
        std::condition_variable cv;
        std::shared_ptr<RunLoop> created;
        std::thread([&] {
            pthread_setname_np(pthread_self(), "HQNetwork");
            auto mine = RunLoop::current();
            {
                std::lock_guard lock(ready);
                created = mine;
            }
            cv.notify_one();
            for (;;)
                mine->runInMode(kDefaultRunLoopMode, 1e10, true);
        }).detach();
        std::unique_lock lock(ready);
        cv.wait(lock, [&] { return created != nullptr; });
        return new std::shared_ptr<RunLoop>(created);
    }();
    return *loop;
}

} // namespace net
