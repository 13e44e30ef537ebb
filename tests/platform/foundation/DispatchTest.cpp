/*
 * Exercises queues, groups, semaphores, once-guards, delayed performs and timers with real threads
 * and short real delays. The test bodies run on the main thread, so a block posted to the main
 * queue gets its turn while a body is inside waitUntil, MainLoop::runFor or a stop of the workers,
 * and a plain join() holds it back. Locals shared between threads are atomics or sit under a
 * mutex, or are plain where a join, a sync or a group wait orders the accesses. Stopping the
 * workers affects the whole process, yet later tests can go on posting, because new work starts
 * the threads again.
 */
#include "platform/foundation/Dispatch.h"

#include "TestSupport.h"
#include "platform/foundation/EndOfMain.h"

#include <QtCore/QThread>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace dispatch_test {

using namespace fnd;
using testsupport::waitUntil;

TEST(DispatchMainQueue, RunsOnMainThreadInPostingOrder) {
    // Needs no lock: the blocks append on the main thread, and the main thread also reads the size
    // below.
    std::vector<int> order;
    std::atomic<bool> offMain{false};
    std::thread poster([&] {
        for (int i = 0; i < 50; ++i) {
            DispatchQueue::main()->async([&, i] {
                if (!DispatchQueue::isMainThread())
                    offMain = true;
                order.push_back(i);
            });
        }
    });
    // While the main thread sits in this join no posted block can run, so the 50 blocks are queued
    // before the first one starts.
    poster.join();
    ASSERT_TRUE(waitUntil([&] { return order.size() == 50; }));
    EXPECT_FALSE(offMain);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(order[i], i);
}

TEST(DispatchMainQueue, AsyncSafeRunsInlineOnMainAndPostsFromElsewhere) {
    bool ranInline = false;
    // Already on the main thread, so the block must have run by the time the call returns; no loop
    // turn comes in between.
    dispatchMainAsyncSafe([&] { ranInline = true; });
    EXPECT_TRUE(ranInline);

    std::atomic<bool> ran{false};
    std::atomic<bool> returnedBeforeRun{false};
    std::thread worker([&] {
        dispatchMainAsyncSafe([&] { ran = true; });
        returnedBeforeRun = !ran.load(); // the main thread is blocked in join(): nothing ran yet
    });
    worker.join();
    EXPECT_TRUE(returnedBeforeRun);
    // The posted block gets its turn here, once the main thread is free to serve its queue.
    EXPECT_TRUE(waitUntil([&] { return ran.load(); }));
}

TEST(DispatchMainQueue, SyncFromWorkerWaitsForMainThread) {
    std::atomic<bool> done{false};
    bool ranOnMain = false;
    std::thread worker([&] {
        DispatchQueue::main()->sync([&] { ranOnMain = DispatchQueue::isMainThread(); });
        done = true;
    });
    // This wait must come before the join. The worker is blocked in sync until the main thread
    // runs its block, so joining first would leave each thread waiting for the other.
    EXPECT_TRUE(waitUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_TRUE(ranOnMain);

    bool inlineRun = false;
    DispatchQueue::main()->sync([&] { inlineRun = true; }); // on main: inline, no deadlock
    EXPECT_TRUE(inlineRun);
}

TEST(DispatchSerialQueue, RunsOneAtATimeInOrder) {
    auto queue = DispatchQueue::createSerial(QStringLiteral("com.example.serial"));
    std::mutex m;
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<int> maxRunning{0};
    DispatchGroup group;
    for (int i = 0; i < 200; ++i) {
        group.async(queue, [&, i] {
            // The increment yields 1 when no other block is inside; two overlapping blocks would
            // yield 2 and raise maxRunning.
            int now = ++running;
            maxRunning = std::max(maxRunning.load(), now);
            {
                // The lock keeps the vector intact even if the queue wrongly ran two blocks at
                // once, so such a fault shows up as a failed expectation instead of memory
                // corruption.
                std::lock_guard lock(m);
                order.push_back(i);
            }
            --running;
        });
    }
    ASSERT_TRUE(group.wait(10));
    EXPECT_EQ(maxRunning.load(), 1);
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(order[i], i);
}

TEST(DispatchSerialQueue, SyncWaitsForEarlierBlocksAndRunsWithQueueCurrent) {
    auto queue = DispatchQueue::createSerial(QStringLiteral("com.example.sync"));
    std::atomic<bool> firstDone{false};
    queue->async([&] {
        // The sleep keeps the first block unfinished when sync is called below. A sync that did
        // not wait its turn would read firstDone as false.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        firstDone = true;
    });
    // A plain bool and a plain QString are enough here, because sync returns after its block has
    // finished.
    bool sawFirst = false;
    QString label;
    queue->sync([&] {
        sawFirst = firstDone.load();
        label = DispatchQueue::currentLabel();
        // sync onto the same queue from within it runs inline instead of deadlocking
        queue->sync([] {});
    });
    EXPECT_TRUE(sawFirst);
    EXPECT_EQ(label, QStringLiteral("com.example.sync"));

    // The queue keeps working after the caller gave its slot back.
    std::atomic<bool> later{false};
    queue->async([&] { later = true; });
    EXPECT_TRUE(waitUntil([&] { return later.load(); }));
}

// Eight threads post 100 blocks each. With i % 3 == 0 for i = 0, 3, ..., 99, a thread makes 34
// sync and 66 async calls, so 272 sync and 528 async blocks compete for the one queue.
TEST(DispatchSerialQueue, ManySyncCallersInterleavedWithAsyncKeepOrder) {
    auto queue = DispatchQueue::createSerial(QStringLiteral("com.example.mixed"));
    std::atomic<int> counter{0};
    std::atomic<int> running{0};
    std::atomic<bool> overlap{false};
    auto body = [&] {
        // A result above 1 means another block is between its increment and its decrement, which a
        // serial queue must rule out.
        if (++running > 1)
            overlap = true;
        ++counter;
        --running;
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 100; ++i) {
                if (i % 3 == 0)
                    queue->sync(body);
                else
                    queue->async(body);
            }
        });
    }
    for (auto& t : threads)
        t.join();
    // The joins show that the blocks were posted, not that the async ones have run. This empty
    // sync queues behind them, so once it returns the counter can be read and the captured locals
    // may go.
    queue->sync([] {});
    EXPECT_EQ(counter.load(), 800);
    EXPECT_FALSE(overlap.load());
}

TEST(DispatchQueueLabels, CurrentLabelFollowsTheQueue) {
    EXPECT_EQ(DispatchQueue::currentLabel(), DispatchQueue::main()->label());
    QString serialLabel, globalLabel, threadLabel;
    auto queue = DispatchQueue::createSerial(QStringLiteral("com.tovrin.tekumail.pingqueue"));
    queue->sync([&] { serialLabel = DispatchQueue::currentLabel(); });
    DispatchGroup group;
    group.async(DispatchQueue::global(DispatchQoS::Background),
                [&] { globalLabel = DispatchQueue::currentLabel(); });
    ASSERT_TRUE(group.wait(5));
    // A bare thread belongs to no queue, so its current label is empty rather than that of the
    // queue used last.
    std::thread([&] { threadLabel = DispatchQueue::currentLabel(); }).join();
    EXPECT_EQ(serialLabel, QStringLiteral("com.tovrin.tekumail.pingqueue"));
    EXPECT_EQ(globalLabel, DispatchQueue::global(DispatchQoS::Background)->label());
    EXPECT_TRUE(threadLabel.isEmpty());
}

TEST(DispatchGlobalQueue, BlockedBlocksDoNotStarveOthers) {
    // More blocks wait on each other than the machine has cores: the pool must grow.
    const int n = 32;
    // Starts at zero, so a block that reaches wait stays there until a signal comes. The
    // ten-second limits keep a pool that fails to grow from hanging the test run.
    DispatchSemaphore release(0);
    std::atomic<int> started{0};
    DispatchGroup group;
    for (int i = 0; i < n; ++i) {
        group.async(DispatchQueue::global(), [&] {
            ++started;
            release.wait(10);
        });
    }
    // Nothing has been signalled yet, so a count of 32 means 32 blocks are held at the same
    // moment, each on a thread of its own.
    ASSERT_TRUE(waitUntil([&] { return started.load() == n; }, 10));
    for (int i = 0; i < n; ++i)
        release.signal();
    EXPECT_TRUE(group.wait(10));
}

namespace {

// How many of this process's threads carry `name`.
int threadsNamed(const std::string& name) {
    int count = 0;
    // Linux lists one entry per thread here, and comm holds its name cut to 15 characters.
    // "dispatch-worker" and "dispatch-timers" have exactly 15; a longer name would never match.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        // A thread may exit between the listing and the read; its comm then yields no line and it
        // is not counted.
        if (std::getline(comm, line) && line == name)
            ++count;
    }
    return count;
}

} // namespace

TEST(DispatchWorkers, StopRunsWhatIsQueuedJoinsEveryThreadAndWorkStartsThemAgain) {
    const auto serial = DispatchQueue::createSerial(QStringLiteral("com.example.stopping"));
    std::atomic<int> ran{0};
    for (int i = 0; i < 20; ++i) {
        serial->async([&] {
            // Twenty blocks of 2 ms take at least 40 ms in sequence, so the stop normally finds
            // some of them still queued.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ++ran;
        });
        DispatchQueue::global(DispatchQoS::Utility)->async([&] { ++ran; });
    }
    std::atomic<bool> delayedRan{false};
    // Due in ten minutes, so the stop must neither wait for it nor run it early.
    DispatchQueue::global()->asyncAfter(600, [&] { delayedRan = true; });
    // Shows that the name matches living threads; without this, the zero counts after the stop
    // would prove nothing.
    ASSERT_GT(threadsNamed("dispatch-worker"), 0);

    stopDispatchWorkers();
    EXPECT_EQ(ran.load(), 40) << "blocks queued before the stop run before the workers leave";
    EXPECT_EQ(threadsNamed("dispatch-worker"), 0);
    EXPECT_EQ(threadsNamed("dispatch-timers"), 0);

    std::atomic<bool> later{false};
    // A delayed block needs both a timer and a worker, so it covers the restart of both kinds of
    // thread.
    DispatchQueue::global()->asyncAfter(0.01, [&] { later = true; });
    EXPECT_TRUE(waitUntil([&] { return later.load(); }));
    EXPECT_FALSE(delayedRan.load());
}

// Work that waits on a worker for a long time (a wait only a stop request ends, a sleep of ten
// minutes) ends when the workers stop, rather than holding the stop until its bound and being left
// running; a sleep begun while a stop is under way returns at once, and one outside a stop lasts. A
// block that waits for the main thread meanwhile (a store save merged into the main context) has its
// main-queue block run by the main thread that stops the workers.
TEST(DispatchWorkers, AStopEndsLongWaitsAndLeavesNoBlockRunning) {
    // Held by the blocks and the request, which outlive the test when the stop fails.
    struct Waits {
        std::mutex mutex;
        std::condition_variable cv;
        // Guarded by the mutex above; the counters and flags below are atomics and are used
        // without it.
        bool asked = false;
        std::atomic<int> started{0};
        std::atomic<int> ended{0};
        std::atomic<bool> sleepCutShort{false};
        std::atomic<bool> sleepDuringStopCutShort{false};
        std::atomic<bool> ranOnTheMainThread{false};
    };
    const auto waits = std::make_shared<Waits>();
    addDispatchStopRequest([waits] {
        {
            std::lock_guard lock(waits->mutex);
            // Set under the lock, since otherwise the waiter could find it false, miss the
            // notification and sleep on for its ten minutes.
            waits->asked = true;
        }
        waits->cv.notify_all();
    });
    DispatchQueue::global()->async([waits] {
        ++waits->started;
        std::unique_lock lock(waits->mutex);
        waits->cv.wait_for(lock, std::chrono::minutes(10), [&] { return waits->asked; });
        // The lock is dropped before the sleep and the main-queue call, so neither blocks while
        // holding it.
        lock.unlock();
        // Queued work still runs while the stop waits: a sleep begun now does not wait.
        waits->sleepDuringStopCutShort = !sleepUnlessWorkersStop(600);
        // The main thread is inside stopDispatchWorkers at this point. If the stop did not serve
        // the main queue while waiting, this block and the stop would wait for each other.
        DispatchQueue::main()->sync([waits] { waits->ranOnTheMainThread = DispatchQueue::isMainThread(); });
        // Counted last, so ended reaches 2 when both blocks got through their waits, not merely
        // when they were woken.
        ++waits->ended;
    });
    DispatchQueue::createSerial(QStringLiteral("com.example.sleeping"))->async([waits] {
        ++waits->started;
        // The call returns true after the full time and false when a stop cut it short, hence the
        // negation.
        waits->sleepCutShort = !sleepUnlessWorkersStop(600);
        ++waits->ended;
    });
    // Both blocks must be inside before the stop, or it would meet queued blocks rather than long
    // waits.
    ASSERT_TRUE(waitUntil([&] { return waits->started == 2; }));

    stopDispatchWorkers();
    EXPECT_FALSE(dispatchWorkLeftRunning());
    EXPECT_EQ(waits->ended.load(), 2);
    EXPECT_TRUE(waits->sleepCutShort.load());
    EXPECT_TRUE(waits->sleepDuringStopCutShort.load());
    EXPECT_TRUE(waits->ranOnTheMainThread.load());
    EXPECT_EQ(threadsNamed("dispatch-worker"), 0);
    EXPECT_FALSE(dispatchWorkersStopping());

    // Outside a stop a sleep lasts its time.
    EXPECT_TRUE(sleepUnlessWorkersStop(0.05));
}

// A block still running when main ends would read static objects while the exit handlers destroy
// them (a sync after a ping reading a status-name table did); the end of main cuts the process short
// instead, with main's status. The child process would otherwise die in the address sanitizer.
TEST(DispatchWorkersDeathTest, AProcessEndingWithABlockStillRunningEndsWithoutStaticDestructors) {
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
    GTEST_SKIP() << "under the thread sanitizer the end of main keeps the exit handlers, where its report "
                    "sets the exit status";
#endif
#endif
    // This style runs the binary afresh for the child instead of carrying on from a bare fork,
    // which would copy just the forking thread while locks may be held by others.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The two exit codes tell the outcomes apart: 3 means that endProcessIfWorkLeftRunning ended
    // the process, 4 that it returned and normal exit followed. The text is matched against the
    // child's stderr.
    EXPECT_EXIT(
        {
            std::atomic<bool> started{false};
            DispatchQueue::global()->async([&] {
                // Its destructor is registered with the exit handlers when the map is built, so a
                // normal exit would destroy it under the loop below.
                static const std::map<int, std::string> names{{1, "one"}, {2, "two"}, {3, "three"}};
                // Raised after the map exists, so the child does not go on to its end before there
                // is a static to protect.
                started = true;
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                size_t total = 0;
                while (std::chrono::steady_clock::now() < until) {
                    total += names.find(2)->second.size();
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                // Printing the total gives the lookups a visible result, so the compiler cannot
                // drop the reads.
                std::printf("%zu\n", total);
            });
            while (!started)
                std::this_thread::yield();
            stopDispatchWorkers(); // leaves the block running after its wait
            endProcessIfWorkLeftRunning(3);
            std::exit(4);
        },
        testing::ExitedWithCode(3), "without its static destructors");

    // Nothing left running: the end of main returns and main's own return follows.
    stopDispatchWorkers();
    endProcessIfWorkLeftRunning(5);
    SUCCEED();
}

TEST(DispatchAfter, RunsAfterDelayAndCanBeCancelled) {
    std::atomic<bool> ran{false};
    std::atomic<bool> cancelledRan{false};
    auto started = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point ranAt;
    DispatchQueue::global()->asyncAfter(0.1, [&] {
        // Written before the atomic flag is set and read after the flag is seen, which makes the
        // plain time point well ordered between the two threads.
        ranAt = std::chrono::steady_clock::now();
        ran = true;
    });
    auto item = DispatchQueue::main()->asyncAfter(0.05, [&] { cancelledRan = true; });
    // The item was meant for the main queue and the main thread has not run its loop since, so the
    // cancel cannot lose a race with the block.
    item.cancel();
    ASSERT_TRUE(waitUntil([&] { return ran.load(); }));
    // Allows 5 ms below the requested 100 ms for timer rounding.
    EXPECT_GE(ranAt - started, std::chrono::milliseconds(95));
    // Keeps the loop running well past the 50 ms of the cancelled item, which would otherwise have
    // had no chance to run and would pass unnoticed.
    MainLoop::runFor(0.1);
    EXPECT_FALSE(cancelledRan.load());
    EXPECT_TRUE(item.isCancelled());
}

TEST(DispatchGroup, WaitTimesOutAndNotifyRunsWhenEmpty) {
    DispatchGroup group;
    group.enter();
    EXPECT_FALSE(group.wait(0.05));
    bool notified = false;
    group.notify(DispatchQueue::main(), [&] { notified = true; });
    // Gives the main queue a chance to run the notification too early, while the one enter is
    // still outstanding.
    MainLoop::runFor(0.05);
    EXPECT_FALSE(notified);
    group.leave();
    EXPECT_TRUE(group.wait(0));
    EXPECT_TRUE(waitUntil([&] { return notified; }));
    group.leave(); // an unbalanced leave is ignored
    EXPECT_TRUE(group.wait(0));
}

TEST(DispatchSemaphore, CountsAndTimesOut) {
    DispatchSemaphore sem(1);
    EXPECT_TRUE(sem.wait(0));
    // The timed-out wait must not take a count. If it left the semaphore at -1, the signal below
    // would raise it just to 0 and the last wait would fail.
    EXPECT_FALSE(sem.wait(0.02));
    std::thread([&] { sem.signal(); }).join();
    EXPECT_TRUE(sem.wait(1));
}

TEST(DispatchOnce, RunsExactlyOnceAcrossThreads) {
    DispatchOnce once;
    std::atomic<int> runs{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] { once.run([&] { ++runs; }); });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(runs.load(), 1);
}

TEST(MainLoopPerform, CancelByTargetAndName) {
    int a = 0, b = 0, c = 0;
    // The addresses alone identify the targets; the values are not used.
    int targetA = 0, targetB = 0;
    MainLoop::performAfterDelay(&targetA, QStringLiteral("refresh"), 0.02, [&] { ++a; });
    MainLoop::performAfterDelay(&targetA, QStringLiteral("other"), 0.02, [&] { ++b; });
    MainLoop::performAfterDelay(&targetB, QStringLiteral("refresh"), 0.02, [&] { ++c; });
    // Target and name must both match: "other" on the same target and "refresh" on the other
    // target still fire.
    MainLoop::cancelPreviousPerformRequests(&targetA, QStringLiteral("refresh"));
    MainLoop::runFor(0.1);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(c, 1);

    MainLoop::performAfterDelay(&targetB, QStringLiteral("x"), 0.02, [&] { ++c; });
    MainLoop::performAfterDelay(&targetB, QStringLiteral("y"), 0.02, [&] { ++c; });
    // Without a name, both pending requests of the target go, so c stays at 1 instead of reaching
    // 3.
    MainLoop::cancelPreviousPerformRequests(&targetB);
    MainLoop::runFor(0.1);
    EXPECT_EQ(c, 1);
}

TEST(Timer, OneShotFiresOnceOnItsQueue) {
    auto queue = DispatchQueue::createSerial(QStringLiteral("com.example.timer"));
    std::atomic<int> fired{0};
    QString label;
    auto timer = Timer::scheduled(
        0.02, false,
        [&](Timer&) {
            // Stored before the atomic increment, so the main thread may read the label once it
            // has seen the count.
            label = DispatchQueue::currentLabel();
            ++fired;
        },
        queue);
    ASSERT_TRUE(waitUntil([&] { return fired.load() == 1; }));
    // Three further intervals of 20 ms, in which a timer that wrongly repeated would fire again.
    MainLoop::runFor(0.06);
    EXPECT_EQ(fired.load(), 1);
    EXPECT_FALSE(timer->isValid());
    EXPECT_EQ(label, QStringLiteral("com.example.timer"));
}

TEST(Timer, RepeatingFiresUntilInvalidatedFromItsBlock) {
    int fired = 0;
    auto timer = Timer::scheduled(0.01, true, [&](Timer& t) {
        // The timer is invalidated from inside its own block, so this must neither deadlock nor
        // let a fourth firing through.
        if (++fired == 3)
            t.invalidate();
    });
    ASSERT_TRUE(waitUntil([&] { return fired == 3; }));
    // Room for about five more firings if the invalidation had no effect.
    MainLoop::runFor(0.05);
    EXPECT_EQ(fired, 3);
    EXPECT_FALSE(timer->isValid());
}

} // namespace dispatch_test
