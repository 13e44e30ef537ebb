#include "util/TimedWorker.h"

#include "LogCapture.h"
#include "TestSupport.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>

namespace timed_worker_test {

namespace {

using Clock = std::chrono::steady_clock;

// What the completion and the worker saw; held by the blocks, which may outlive a test.
struct Outcome {
    std::atomic<int> completions{0};
    std::atomic<int> result{-1};
    std::atomic<bool> completedOnMain{false};
    std::atomic<double> completedAfter{-1};
    std::atomic<int> workerCalls{0};
    std::atomic<double> workerGot{-1};
    std::atomic<bool> workerDone{false};
    fnd::DispatchSemaphore release;
    Clock::time_point origin = Clock::now();

    TimedWorker::CompletionBlock completion(const std::shared_ptr<Outcome>& self) {
        return [self](BackgroundFetchResult value) {
            self->completedAfter = std::chrono::duration<double>(Clock::now() - self->origin).count();
            self->completedOnMain = fnd::DispatchQueue::isMainThread();
            self->result = value;
            ++self->completions;
        };
    }
    // A worker that answers `value`, after waiting for `release` when `waits`.
    TimedWorker::WorkerBlock worker(const std::shared_ptr<Outcome>& self, BackgroundFetchResult value,
                                    bool waits) {
        return [self, value, waits](double remaining) {
            self->workerGot = remaining;
            ++self->workerCalls;
            if (waits)
                self->release.wait();
            self->workerDone = true;
            return value;
        };
    }
};

void perform(const std::shared_ptr<Outcome>& outcome, double secondsAhead, BackgroundFetchResult value,
             bool waits) {
    outcome->origin = Clock::now();
    TimedWorker::asyncPerformWorkForWorkerWithinTimeWorkerBlockWithCompletionBlock(
        QStringLiteral("TestWorker"), fnd::Date::now().addingTimeInterval(secondsAhead),
        outcome->worker(outcome, value, waits), outcome->completion(outcome));
}

TEST(TimedWorkerTest, PassedDeadlineFailsAtOnceWithoutRunningTheWorker) {
    auto outcome = std::make_shared<Outcome>();
    perform(outcome, -1, BackgroundFetchResultNoData, false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return outcome->completions == 1; }));
    EXPECT_EQ(outcome->result, BackgroundFetchResultFailed);
    EXPECT_FALSE(outcome->completedOnMain);
    EXPECT_EQ(outcome->workerCalls, 0);
    const auto lines = testsupport::loggedLinesContaining(
        QStringLiteral("TestWorker time quantum has already expired - invoking callback on main with "
                       "UIBackgroundFetchResultFailed"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, 2);
}

TEST(TimedWorkerTest, WorkerFinishingInTimeGivesItsResult) {
    auto outcome = std::make_shared<Outcome>();
    perform(outcome, 10.5, BackgroundFetchResultNoData, false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return outcome->completions == 1; }));
    EXPECT_EQ(outcome->result, BackgroundFetchResultNoData);
    EXPECT_DOUBLE_EQ(outcome->workerGot, 10.0);
    EXPECT_LT(outcome->completedAfter, 5.0);
    EXPECT_FALSE(outcome->completedOnMain);
    EXPECT_EQ(testsupport::loggedLinesContaining(QStringLiteral("TestWorker - delayAllowed = 10")).size(),
              1u);
    EXPECT_EQ(testsupport::loggedLinesContaining(
                  QStringLiteral("TestWorker completed within time limit - invoking callback"))
                  .size(),
              1u);
}

TEST(TimedWorkerTest, LessThanASecondLeftAnswersNewDataAtOnce) {
    auto outcome = std::make_shared<Outcome>();
    perform(outcome, 0.6, BackgroundFetchResultFailed, true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return outcome->completions == 1; }));
    // Answered while the worker is still held.
    EXPECT_EQ(outcome->result, BackgroundFetchResultNewData);
    EXPECT_FALSE(outcome->workerDone);
    outcome->release.signal();
    ASSERT_TRUE(testsupport::waitUntil([&] { return outcome->workerDone.load(); }));
    EXPECT_DOUBLE_EQ(outcome->workerGot, 0.0);
    EXPECT_EQ(outcome->completions, 1);
}

TEST(TimedWorkerTest, SlowWorkerIsAnsweredForWhenTheTimeRunsOut) {
    auto outcome = std::make_shared<Outcome>();
    perform(outcome, 1.5, BackgroundFetchResultNoData, true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return outcome->completions == 1; }));
    EXPECT_EQ(outcome->result, BackgroundFetchResultNewData);
    // Not before the time ran out, and while the worker is still held.
    EXPECT_GE(outcome->completedAfter, 0.95);
    EXPECT_FALSE(outcome->workerDone);
    EXPECT_EQ(
        testsupport::loggedLinesContaining(
            QStringLiteral("Invoking completion handler with UIBackgroundFetchResultNewData from expiration "
                           "handler"))
            .size(),
        1u);

    // What the worker answers later is dropped.
    outcome->release.signal();
    ASSERT_TRUE(testsupport::waitUntil([&] { return outcome->workerDone.load(); }));
    EXPECT_EQ(outcome->completions, 1);
    EXPECT_EQ(outcome->result, BackgroundFetchResultNewData);
}

} // namespace

} // namespace timed_worker_test
