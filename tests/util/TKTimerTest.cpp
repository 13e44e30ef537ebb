/*
 * Checks TKTimer with real delays on real worker threads: single and repeating runs, cancelling,
 * release of the timer, and a stop of the dispatch workers. Most tests give the timer a block from
 * Firings, which records when, how often and on which thread it ran. They also hold on to the
 * TKTimerOperation of a pending run, because the timer lets go of it and its end could not be seen
 * otherwise. A test waits for a condition first and then compares, so a slow machine delays it but
 * does not change the outcome.
 */
#include "util/TKTimer.h"

#include "TestSupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

namespace tktimer_test {

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock does not jump when the system time is set, so differences stay valid.
double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// What the timer's block saw, shared with the worker threads (held by the block, so that a block
// still running when a test ends touches nothing of the test's stack).
struct Firings : std::enable_shared_from_this<Firings> {
    // Guards `times`. The counter and the flag are atomic, so a test can poll them without the
    // lock.
    std::mutex mutex;
    std::vector<double> times; // seconds after `origin`
    std::atomic<int> count{0};
    std::atomic<bool> onMainThread{false};
    // A test sets this anew without the lock, so it may do so only while no run is pending, that
    // is before start().
    Clock::time_point origin = Clock::now();

    // shared_from_this() throws unless a shared_ptr already owns the object, hence make_shared in
    // the tests and no Firings on the stack.
    fnd::Block block() {
        return [self = shared_from_this()] {
            if (fnd::DispatchQueue::isMainThread())
                self->onMainThread = true;
            std::lock_guard lock(self->mutex);
            self->times.push_back(secondsSince(self->origin));
            // Raised last, so a test that sees the new count and then takes the lock finds the
            // matching entry in `times`, and the thread flag is already set.
            ++self->count;
        };
    }
};

TEST(TKTimerTest, OneShotFiresOnceOffTheMainThreadAndCanBeStartedAgain) {
    auto firingsPtr = std::make_shared<Firings>();
    Firings& firings = *firingsPtr;
    auto timer = TKTimer::create(firings.block(), 0.3, TKTimerDispositionOneShot);
    EXPECT_EQ(timer->timerOperation(), nullptr); // nothing runs before start

    firings.origin = Clock::now();
    timer->start();
    const auto pending = timer->timerOperation();
    ASSERT_NE(pending, nullptr);
    EXPECT_DOUBLE_EQ(pending->timerInterval(), 0.3);
    // A new interval waits for the next start; the pending run keeps its own.
    timer->setTimerInterval(0.1);
    EXPECT_DOUBLE_EQ(pending->timerInterval(), 0.3);

    ASSERT_TRUE(testsupport::waitUntil([&] { return firings.count == 1; }));
    {
        std::lock_guard lock(firings.mutex);
        // Slightly less than the interval, to allow for rounding and timer slack. There is no
        // upper limit, since a busy machine may fire late.
        EXPECT_GE(firings.times[0], 0.28);
    }
    EXPECT_FALSE(firings.onMainThread);
    // Idle again: no run is pending, so none can follow.
    EXPECT_EQ(timer->timerOperation(), nullptr);
    EXPECT_FALSE(timer->isCancelled());

    timer->start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return firings.count == 2; }));
    // Read without waiting, although the block may not have returned yet: the timer has to let go
    // of a run before it calls the block, not afterwards.
    EXPECT_EQ(timer->timerOperation(), nullptr);
}

TEST(TKTimerTest, StartWhilePendingKeepsTheOneRun) {
    auto firingsPtr = std::make_shared<Firings>();
    Firings& firings = *firingsPtr;
    auto timer = TKTimer::create(firings.block(), 0.2, TKTimerDispositionOneShot);
    timer->start();
    const auto first = timer->timerOperation();
    timer->start();
    // The same object shows that the second start neither replaced the run nor began its interval
    // again.
    EXPECT_EQ(timer->timerOperation(), first);

    // Waits for the run to end and not for the count, so that the count below is final for this
    // run.
    ASSERT_TRUE(testsupport::waitUntil([&] { return first->isFinished(); }));
    EXPECT_EQ(firings.count, 1);
    EXPECT_EQ(timer->timerOperation(), nullptr);
}

TEST(TKTimerTest, StartClearsCancelledWithoutRestartingThePendingRun) {
    auto firingsPtr = std::make_shared<Firings>();
    Firings& firings = *firingsPtr;
    auto timer = TKTimer::create(firings.block(), 0.2, TKTimerDispositionOneShot);
    // Cancelling works on a timer that was never started; it just sets the flag, which start()
    // then clears.
    timer->cancel();
    EXPECT_TRUE(timer->isCancelled());
    timer->start();
    EXPECT_FALSE(timer->isCancelled());
    ASSERT_TRUE(testsupport::waitUntil([&] { return firings.count == 1; }));
}

TEST(TKTimerTest, CancelBeforeTheIntervalEndsPreventsTheRun) {
    auto firingsPtr = std::make_shared<Firings>();
    Firings& firings = *firingsPtr;
    auto timer = TKTimer::create(firings.block(), 0.5, TKTimerDispositionOneShot);
    timer->start();
    // Taken before the cancel, which makes the timer forget the run.
    const auto pending = timer->timerOperation();
    timer->cancel();
    EXPECT_TRUE(timer->isCancelled());
    EXPECT_EQ(timer->timerOperation(), nullptr);
    EXPECT_TRUE(pending->isCancelled());

    // A cancelled run still has to come to its end. The count means something only after that,
    // because right after the cancel it would be zero even if the block were still to run.
    ASSERT_TRUE(testsupport::waitUntil([&] { return pending->isFinished(); }));
    EXPECT_EQ(firings.count, 0);
}

TEST(TKTimerTest, ReleasingAPendingTimerCancelsIt) {
    auto firingsPtr = std::make_shared<Firings>();
    Firings& firings = *firingsPtr;
    auto timer = TKTimer::create(firings.block(), 0.3, TKTimerDispositionOneShot);
    timer->start();
    const auto pending = timer->timerOperation();
    // This drops the only owner, so the timer is destroyed here. That works only as long as the
    // pending run does not own its timer.
    timer.reset();

    EXPECT_TRUE(pending->isCancelled());
    ASSERT_TRUE(testsupport::waitUntil([&] { return pending->isFinished(); }));
    EXPECT_EQ(firings.count, 0);
}

// The end of the process: pending runs (a repeating service timer of a minute, a one-shot of ten)
// end without firing when the dispatch workers stop, rather than keep the stop waiting and be left
// running, as does a run that a block started while the workers stop; the timers are idle then, and
// one started again afterwards fires.
TEST(TKTimerTest, StoppingTheWorkersDropsPendingRunsAndAStartArmsAgain) {
    struct Case {
        double interval;
        TKTimerDisposition disposition;
    };
    // Both intervals are far longer than the test should take, so the runs can end here only by
    // being dropped.
    const Case cases[] = {{60, TKTimerDispositionRepeating}, {600, TKTimerDispositionOneShot}};
    std::vector<std::shared_ptr<Firings>> firings;
    std::vector<std::shared_ptr<TKTimer>> timers;
    std::vector<std::shared_ptr<TKTimerOperation>> pending;
    for (const Case& c : cases) {
        firings.push_back(std::make_shared<Firings>());
        timers.push_back(TKTimer::create(firings.back()->block(), c.interval, c.disposition));
        timers.back()->start();
        pending.push_back(timers.back()->timerOperation());
        ASSERT_NE(pending.back(), nullptr);
    }
    // The runs must already be waiting on a worker, not just queued, so that the stop has real
    // waits to break off.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return std::all_of(pending.begin(), pending.end(),
                           [](const auto& run) { return run->isExecuting(); });
    })) << "each run waits on a worker";
    // A block that starts a timer once the stop has begun (held by the block and the request, which
    // outlive the test when the stop fails).
    struct DuringTheStop {
        std::mutex mutex;
        std::condition_variable cv;
        bool begun = false;
        std::atomic<bool> started{false};
    };
    const auto during = std::make_shared<DuringTheStop>();
    firings.push_back(std::make_shared<Firings>());
    timers.push_back(TKTimer::create(firings.back()->block(), 600, TKTimerDispositionOneShot));
    // The request reports that the stop has begun, which releases the block queued below at the
    // right moment.
    fnd::addDispatchStopRequest([during] {
        {
            std::lock_guard lock(during->mutex);
            during->begun = true;
        }
        during->cv.notify_all();
    });
    fnd::DispatchQueue::global()->async([during, timer = timers.back()] {
        std::unique_lock lock(during->mutex);
        // The condition is checked before waiting as well, so a stop that begins first is not
        // missed. The time limit keeps a worker from hanging for good.
        during->cv.wait_for(lock, std::chrono::minutes(10), [&] { return during->begun; });
        timer->start();
        during->started = true;
    });

    fnd::stopDispatchWorkers();
    // Shows that the stop let the running block finish, so its start() really fell within the
    // stop.
    EXPECT_TRUE(during->started.load());
    EXPECT_FALSE(fnd::dispatchWorkLeftRunning());
    for (size_t i = 0; i < timers.size(); ++i) {
        SCOPED_TRACE(i);
        // The third timer was started by the block and its run was not recorded, so `pending` is
        // one shorter than `timers`.
        if (i < pending.size())
            EXPECT_TRUE(pending[i]->isFinished());
        EXPECT_EQ(firings[i]->count, 0);
        EXPECT_EQ(timers[i]->timerOperation(), nullptr) << "idle";
        EXPECT_FALSE(timers[i]->isCancelled()) << "dropped, not cancelled by its owner";
        timers[i]->setTimerInterval(0.05);
        timers[i]->start();
        EXPECT_NE(timers[i]->timerOperation(), nullptr);
        // At least one, because the first timer repeats and may fire again before the count is
        // read. The cancel below ends it.
        EXPECT_TRUE(testsupport::waitUntil([&] { return firings[i]->count >= 1; }));
        timers[i]->cancel();
    }
}

TEST(TKTimerTest, ZeroIntervalFiresAtOnceOnAWorkerThread) {
    auto firingsPtr = std::make_shared<Firings>();
    Firings& firings = *firingsPtr;
    // Even without a delay the block is not called from start() on the main thread but handed to a
    // worker.
    auto timer = TKTimer::create(firings.block(), 0, TKTimerDispositionOneShot);
    firings.origin = Clock::now();
    timer->start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return firings.count == 1; }));
    std::lock_guard lock(firings.mutex);
    EXPECT_FALSE(firings.onMainThread);
}

TEST(TKTimerTest, RepeatingTimerWhoseBlockCancelsFiresNoMore) {
    struct State {
        std::atomic<int> count{0};
        std::mutex mutex;
        std::shared_ptr<TKTimerOperation> armedDuringBlock;
    };
    auto state = std::make_shared<State>();
    // Created without a block, because the block needs a pointer to the timer. That pointer is
    // weak: a strong one would make timer and block own each other, and neither would be released.
    std::shared_ptr<TKTimer> timer = TKTimer::create({}, 0.1, TKTimerDispositionRepeating);
    std::weak_ptr<TKTimer> weakTimer = timer;
    timer->setTimerCompletionBlock([state, weakTimer] {
        auto self = weakTimer.lock();
        if (!self)
            return;
        {
            std::lock_guard lock(state->mutex);
            state->armedDuringBlock = self->timerOperation(); // the next run, armed before this block
        }
        // Cancels before counting, so a test that sees the count also sees the cancelled timer.
        self->cancel();
        ++state->count;
    });
    timer->start();

    ASSERT_TRUE(testsupport::waitUntil([&] { return state->count == 1; }));
    std::shared_ptr<TKTimerOperation> armed;
    {
        std::lock_guard lock(state->mutex);
        armed = state->armedDuringBlock;
    }
    // A run found from inside the block proves that the next one is armed before the block is
    // called, so the cancel has to reach that run too.
    ASSERT_NE(armed, nullptr);
    EXPECT_TRUE(armed->isCancelled());
    // Only when this run has ended without raising the count is it certain that nothing follows.
    ASSERT_TRUE(testsupport::waitUntil([&] { return armed->isFinished(); }));
    EXPECT_EQ(state->count, 1);
    EXPECT_TRUE(timer->isCancelled());
    EXPECT_EQ(timer->timerOperation(), nullptr);
}

TEST(TKTimerTest, RepeatingRunsOverlapLongBlocks) {
    constexpr double kInterval = 0.1;
    constexpr int kRuns = 6;
    struct State {
        std::mutex mutex;
        std::vector<double> starts;
        std::atomic<int> running{0}, maxRunning{0}, finished{0};
        Clock::time_point origin = Clock::now();
    };
    auto state = std::make_shared<State>();
    std::shared_ptr<TKTimer> timer = TKTimer::create({}, kInterval, TKTimerDispositionRepeating);
    std::weak_ptr<TKTimer> weakTimer = timer;
    timer->setTimerCompletionBlock([state, weakTimer] {
        size_t started = 0;
        {
            std::lock_guard lock(state->mutex);
            state->starts.push_back(secondsSince(state->origin));
            started = state->starts.size();
        }
        // The number was taken under the lock, so exactly one run gets 6 and cancels, even when
        // several overlap.
        if (started == kRuns)
            if (auto self = weakTimer.lock())
                self->cancel();
        const int now = ++state->running;
        int seen = state->maxRunning.load();
        // Keeps the highest number of blocks seen at once. A failed exchange loads the current
        // value into `seen`, so the loop ends when this thread has stored its number or another
        // has stored one at least as high.
        while (now > seen && !state->maxRunning.compare_exchange_weak(seen, now)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(350)); // the block's own work
        --state->running;
        ++state->finished;
    });
    timer->start();

    // Waits for the blocks to finish, not just to start, so the highest overlap is settled. More
    // than six are allowed, since a further run may have got past the cancel.
    ASSERT_TRUE(testsupport::waitUntil([&] { return state->finished >= kRuns; }, 10));
    std::lock_guard lock(state->mutex);
    ASSERT_GE(state->starts.size(), size_t(kRuns));
    // A run starting while the one before still works (each works 0.35 s, the interval is 0.1 s)
    // shows that none waits for the previous block.
    EXPECT_GE(state->maxRunning.load(), 2);
}

} // namespace

} // namespace tktimer_test
