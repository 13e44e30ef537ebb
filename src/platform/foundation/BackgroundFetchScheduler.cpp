/*
 * Calls a fetch handler from a repeating timer on the global queue and collects the results its
 * completions report. One mutex guards the handler, the timer, the outstanding mark and the
 * results; handler and timer are called outside it.
 */
#include "platform/foundation/BackgroundFetchScheduler.h"

#include "platform/foundation/UserDefaults.h"

namespace fnd {

BackgroundFetchScheduler& BackgroundFetchScheduler::shared() {
    static auto* scheduler = new BackgroundFetchScheduler;
    return *scheduler;
}

double BackgroundFetchScheduler::interval() {
    const double value = UserDefaults::standardUserDefaults().doubleForKey(kIntervalDefaultsKey);
    return value > 0 ? value : kDefaultInterval;
}

void BackgroundFetchScheduler::start(FetchHandler handler) {
    // Ends the previous timer first, so a restart does not leave two running.
    stop();
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
    timer_ = Timer::scheduled(
        interval(), true, [this](Timer&) { fire(); }, DispatchQueue::global());
}

void BackgroundFetchScheduler::stop() {
    std::shared_ptr<Timer> timer;
    {
        std::lock_guard lock(mutex_);
        timer = std::move(timer_);
        handler_ = nullptr;
    }
    if (timer)
        timer->invalidate();
}

bool BackgroundFetchScheduler::isRunning() const {
    std::lock_guard lock(mutex_);
    return timer_ && timer_->isValid();
}

std::vector<quint64> BackgroundFetchScheduler::results() const {
    std::lock_guard lock(mutex_);
    return results_;
}

void BackgroundFetchScheduler::fire() {
    FetchHandler handler;
    {
        std::lock_guard lock(mutex_);
        if (!handler_ || callOutstanding_)
            return;
        callOutstanding_ = true;
        handler = handler_;
    }
    // The handler may complete before it returns, and the completion locks mutex_, so calling it
    // under the lock would deadlock. Until the completion runs, later firings return early, even
    // after a restart.
    handler(Date::now(), [this](quint64 result) {
        std::lock_guard lock(mutex_);
        callOutstanding_ = false;
        results_.push_back(result);
    });
}

} // namespace fnd
