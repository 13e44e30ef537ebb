/*
 * Checks an operation queue: how many operations run at once, in what order they start, how
 * cancelling, completion blocks and waiting behave, and which changes are announced. Tests that
 * depend on order suspend the queue, add everything, and then resume it, so that timing cannot
 * decide the result. Helpers count running bodies, log events under a lock, release blocked
 * operations at the end of a test, and provide an operation that finishes when told to. Where
 * nothing should happen, a test runs the main loop briefly so that a wrong start would have time
 * to show.
 */
#include "platform/foundation/OperationQueue.h"

#include "TestSupport.h"

#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace operation_queue_test {

using namespace fnd;
using namespace Qt::StringLiterals;
using testsupport::waitUntil;

namespace {

// Counts how many bodies run at once and the most that ever did.
struct Gauge {
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    // Raises most to the new count unless a larger one is already there. With now at 3 and most at
    // 2, another thread may store 4 first: the exchange then fails, loads 4 into seen, and the
    // loop ends without lowering it.
    void enter() {
        const int now = ++running;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
    }
    void leave() { --running; }
};

// When a test ends, also after a failed assertion: lets operations blocked on `release` go and waits
// for the queue to drain, so that no operation outlives the test's locals.
struct DrainOnExit {
    // Declare this object after the queue, the semaphore and the counters that the operations use.
    // Locals are destroyed in reverse order, so the drain then runs while those are still alive.
    OperationQueue& queue;
    DispatchSemaphore& release;
    // At least as many as the operations that may still be blocked. Signals left over do no harm,
    // since nothing waits on the semaphore afterwards.
    int signals;
    ~DrainOnExit() {
        for (int i = 0; i < signals; ++i)
            release.signal();
        queue.waitUntilAllOperationsAreFinished();
    }
};

// An asynchronous operation: start() only moves it to executing; finish() completes it later, from
// any thread, announcing in the order will isExecuting, will isFinished, did isFinished, did
// isExecuting.
class AsyncOperation : public Operation {
public:
    bool isAsynchronous() const override { return true; }
    bool isExecuting() const override { return executing_.load(); }
    bool isFinished() const override { return done_.load(); }

    void start() override {
        ++startCalls;
        // An operation cancelled before its start must still report itself finished, or its queue
        // would hold it forever. It never was executing, so that key is not announced.
        if (isCancelled()) {
            willChangeValueForKey(u"isFinished");
            done_ = true;
            didChangeValueForKey(u"isFinished");
            return;
        }
        willChangeValueForKey(u"isExecuting");
        // Announced although the value stays false, so an observer has to read isFinished() and
        // must not take the announcement alone as the end.
        willChangeValueForKey(u"isFinished");
        executing_ = true;
        didChangeValueForKey(u"isFinished");
        didChangeValueForKey(u"isExecuting");
    }

    void finish() {
        willChangeValueForKey(u"isExecuting");
        willChangeValueForKey(u"isFinished");
        // Both flags change between the will and the did announcements, so whoever reads them at a
        // did-change sees the final state.
        executing_ = false;
        done_ = true;
        didChangeValueForKey(u"isFinished");
        didChangeValueForKey(u"isExecuting");
    }

    std::atomic<int> startCalls{0};

private:
    // Atomic because start() and finish() may run on different threads while a test polls the
    // state from a third.
    std::atomic<bool> executing_{false};
    std::atomic<bool> done_{false};
};

// Records what happened, from any thread.
class Log {
public:
    void add(QString entry) {
        std::lock_guard lock(mutex_);
        entries_.push_back(std::move(entry));
    }
    // Returns a copy made under the lock, so a test can compare it while other threads go on
    // adding.
    std::vector<QString> entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }
    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return entries_.size();
    }

private:
    mutable std::mutex mutex_;
    std::vector<QString> entries_;
};

QString phaseText(const QString& key, KeyValuePhase phase) {
    return (phase == KeyValuePhase::WillChange ? u"will "_s : u"did "_s) + key;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Width

TEST(OperationQueueWidth, FollowsTheLimitWhileItChangesMidRun) {
    DispatchSemaphore release(0);
    std::atomic<int> started{0};
    std::atomic<int> finished{0};
    Gauge gauge;
    OperationQueue queue(QStringLiteral("width"));
    // Eight signals match the eight operations added below, so none stays blocked if an assertion
    // ends the test early.
    DrainOnExit drain{queue, release, 8};
    queue.setMaxConcurrentOperationCount(2);
    for (int i = 0; i < 8; ++i) {
        queue.addOperationWithBlock([&] {
            ++started;
            gauge.enter();
            release.wait(10);
            gauge.leave();
            ++finished;
        });
    }
    ASSERT_TRUE(waitUntil([&] { return started.load() == 2; }));
    // Gives a third operation time to start if the limit were not kept.
    MainLoop::runFor(0.05);
    EXPECT_EQ(started.load(), 2);

    // Raising the width starts waiting operations at once.
    queue.setMaxConcurrentOperationCount(4);
    ASSERT_TRUE(waitUntil([&] { return started.load() == 4; }));
    MainLoop::runFor(0.05);
    EXPECT_EQ(started.load(), 4);
    EXPECT_EQ(gauge.most.load(), 4);

    // Lowering it lets the running ones finish and starts nothing until they are below the limit.
    queue.setMaxConcurrentOperationCount(1);
    // Four are running under a limit of 1. This signal ends one and leaves three, still too many
    // for a new start. The three signals after the checks bring the number to zero, and then a
    // single operation, the fifth, starts.
    release.signal();
    ASSERT_TRUE(waitUntil([&] { return finished.load() == 1; }));
    MainLoop::runFor(0.05);
    EXPECT_EQ(started.load(), 4);
    for (int i = 0; i < 3; ++i)
        release.signal();
    ASSERT_TRUE(waitUntil([&] { return started.load() == 5; }));
    MainLoop::runFor(0.05);
    EXPECT_EQ(started.load(), 5);
    EXPECT_EQ(gauge.running.load(), 1);
    // One operation is running and three are waiting, so these four signals make eight in all, one
    // for each operation.
    for (int i = 0; i < 4; ++i)
        release.signal();
    ASSERT_TRUE(waitUntil([&] { return finished.load() == 8; }));
    EXPECT_EQ(gauge.running.load(), 0);
    EXPECT_EQ(queue.operationCount(), 0u);
}

TEST(OperationQueueWidth, DefaultWidthRunsEveryReadyOperationAtOnce) {
    // Operations that each hold a thread (like pending timers) must not wait for one another.
    const int n = 24;
    DispatchSemaphore release(0);
    std::atomic<int> started{0};
    OperationQueue queue;
    DrainOnExit drain{queue, release, n};
    EXPECT_EQ(queue.maxConcurrentOperationCount(), OperationQueue::kDefaultMaxConcurrentOperationCount);
    for (int i = 0; i < n; ++i) {
        queue.addOperationWithBlock([&] {
            ++started;
            release.wait(10);
        });
    }
    // Nothing signals the semaphore before this point, so the count reaches 24 only if all of them
    // are blocked at the same time, each on a thread of its own.
    EXPECT_TRUE(waitUntil([&] { return started.load() == n; }, 10));
}

TEST(OperationQueueWidth, SuspendedQueueStartsNothingUntilResumed) {
    OperationQueue queue;
    queue.setSuspended(true);
    std::atomic<bool> ran{false};
    queue.addOperationWithBlock([&] { ran = true; });
    MainLoop::runFor(0.05);
    EXPECT_FALSE(ran.load());
    // Operations held back by a suspended queue are part of its count.
    EXPECT_EQ(queue.operationCount(), 1u);
    queue.setSuspended(false);
    EXPECT_TRUE(waitUntil([&] { return ran.load(); }));
}

// ---------------------------------------------------------------------------------------------
// Order: priorities and dependencies

TEST(OperationQueueOrder, HigherPriorityFirstAmongReadyOnesFifoWithinAPriority) {
    OperationQueue queue;
    queue.setMaxConcurrentOperationCount(1);
    // All six are added before the queue may choose, and with a width of 1 the log shows the order
    // in which they started.
    queue.setSuspended(true);
    Log log;
    auto make = [&](const char* name, Operation::QueuePriority priority) {
        auto op = std::make_shared<BlockOperation>([&log, name] { log.add(QString::fromLatin1(name)); });
        op->setQueuePriority(priority);
        return op;
    };
    using P = Operation::QueuePriority;
    auto a = make("a", P::Normal);
    auto b = make("b", P::VeryLow);
    auto c = make("c", P::VeryHigh); // not ready until d finished: must not hold up the others
    auto d = make("d", P::High);
    auto e = make("e", P::Normal);
    auto f = make("f", P::Low);
    c->addDependency(d);
    for (const auto& op : {a, b, c, d, e, f})
        ASSERT_TRUE(queue.addOperation(op));
    queue.setSuspended(false);
    queue.waitUntilAllOperationsAreFinished();
    // At first c cannot start, so d is the highest ready one. Once d has finished, c overtakes the
    // rest. Then a and e follow in the order they were added, and f and b by falling priority.
    const std::vector<QString> expected = {u"d"_s, u"c"_s, u"a"_s, u"e"_s, u"f"_s, u"b"_s};
    EXPECT_EQ(log.entries(), expected);
}

TEST(OperationQueueOrder, DependencyOnAnotherQueueHoldsTheOperationBack) {
    OperationQueue first(QStringLiteral("first"));
    OperationQueue second(QStringLiteral("second"));
    first.setSuspended(true);
    Log log;
    auto producer = std::make_shared<BlockOperation>([&] { log.add(u"producer"_s); });
    auto consumer = std::make_shared<BlockOperation>([&] { log.add(u"consumer"_s); });
    consumer->addDependency(producer);
    // The dependency counts from the moment it is added, before either operation is on a queue.
    EXPECT_FALSE(consumer->isReady());
    ASSERT_TRUE(first.addOperation(producer));
    ASSERT_TRUE(second.addOperation(consumer));
    MainLoop::runFor(0.05);
    EXPECT_EQ(log.size(), 0u);
    first.setSuspended(false);
    // The end of the producer on one queue has to wake the other, which sees no event of its own.
    ASSERT_TRUE(waitUntil([&] { return second.operationCount() == 0; }));
    const std::vector<QString> expected = {u"producer"_s, u"consumer"_s};
    EXPECT_EQ(log.entries(), expected);
}

TEST(OperationQueueOrder, RemovingTheLastUnfinishedDependencyMakesItReady) {
    OperationQueue queue;
    auto never = std::make_shared<BlockOperation>([] {}); // on no queue: never finishes
    std::atomic<bool> ran{false};
    auto op = std::make_shared<BlockOperation>([&] { ran = true; });
    op->addDependency(never);
    ASSERT_TRUE(queue.addOperation(op));
    MainLoop::runFor(0.05);
    EXPECT_FALSE(ran.load());
    // No operation finishes here, so the removal itself must make the queue look again for
    // something to start.
    op->removeDependency(never);
    EXPECT_TRUE(waitUntil([&] { return ran.load(); }));
}

TEST(OperationQueueOrder, DependencyCyclesAreRefused) {
    auto a = std::make_shared<BlockOperation>([] {});
    auto b = std::make_shared<BlockOperation>([] {});
    auto c = std::make_shared<BlockOperation>([] {});
    b->addDependency(a);
    c->addDependency(b);
    // By now b waits for a and c waits for b, so this would close a ring in which none could
    // start. It is refused, as is the dependency of a on itself, and a is left with no
    // dependencies.
    a->addDependency(c); // a -> c -> b -> a
    a->addDependency(a);
    EXPECT_TRUE(a->dependencies().empty());

    // No half-made dependency is left behind: the chain runs through.
    OperationQueue queue;
    // The dependents are handed over first, so the order of starts comes from the dependencies and
    // not from the list. The call would never return if part of the refused ring had been kept.
    ASSERT_TRUE(queue.addOperationsWaitUntilFinished({c, b, a}, true));
    EXPECT_TRUE(a->isFinished() && b->isFinished() && c->isFinished());
}

// ---------------------------------------------------------------------------------------------
// Asynchronous operations and announcements

TEST(OperationQueueAsync, HoldsItsSlotUntilItAnnouncesFinished) {
    OperationQueue queue;
    queue.setMaxConcurrentOperationCount(1);
    auto async = std::make_shared<AsyncOperation>();
    std::atomic<bool> nextRan{false};
    ASSERT_TRUE(queue.addOperation(async));
    queue.addOperationWithBlock([&] { nextRan = true; });

    ASSERT_TRUE(waitUntil([&] { return async->startCalls.load() == 1 && async->isExecuting(); }));
    MainLoop::runFor(0.05); // start() has returned; the slot stays taken
    EXPECT_FALSE(nextRan.load());
    EXPECT_EQ(queue.operationCount(), 2u);

    // Finished from a thread that is not the queue's own; the announcement alone must free the
    // slot for the next operation.
    std::thread([async] { async->finish(); }).join();
    EXPECT_TRUE(waitUntil([&] { return nextRan.load(); }));
    EXPECT_EQ(async->startCalls.load(), 1);
}

TEST(OperationQueueAsync, ObserversSeeTheAnnouncedOrderAndTheQueueReactsToFinished) {
    OperationQueue queue;
    auto async = std::make_shared<AsyncOperation>();
    Log log;
    // The 99 marks that nothing has been recorded yet; with one operation on the queue the real
    // count is 0 or 1.
    std::atomic<std::size_t> countAtLastDid{99};
    auto record = [&](const QString& key, KeyValuePhase phase) {
        log.add(phaseText(key, phase));
        if (key == u"isExecuting" && phase == KeyValuePhase::DidChange)
            countAtLastDid = queue.operationCount();
    };
    ObserverToken executing = async->observeValueForKey(u"isExecuting", record);
    ObserverToken finished = async->observeValueForKey(u"isFinished", record);
    ASSERT_TRUE(queue.addOperation(async));
    // The flag is set before its did-change is announced: wait for the announcement itself.
    ASSERT_TRUE(waitUntil([&] { return countAtLastDid.load() != 99; }));
    EXPECT_TRUE(async->isExecuting());
    // Still 1: start() announced isFinished while its value was false, and the queue did not take
    // that for the end.
    EXPECT_EQ(countAtLastDid.load(), 1u);

    // The observers are called on the finishing thread from within finish(), so after join() the
    // log is complete.
    std::thread([async] { async->finish(); }).join();
    const std::vector<QString> once = {u"will isExecuting"_s, u"will isFinished"_s, u"did isFinished"_s,
                                       u"did isExecuting"_s};
    // start() and finish() make the same four announcements in the same order, so the full log is
    // that sequence twice.
    std::vector<QString> expected = once;
    expected.insert(expected.end(), once.begin(), once.end());
    EXPECT_EQ(log.entries(), expected);
    // The queue let go of the operation at the did-change of "isFinished", before the last did-change.
    EXPECT_EQ(countAtLastDid.load(), 0u);

    finished.reset(); // a removed observer hears nothing more
    // Announced by hand on an operation that has already left the queue. The observer of
    // isExecuting is still registered, but its key is not announced, so the log must not grow.
    async->willChangeValueForKey(u"isFinished");
    async->didChangeValueForKey(u"isFinished");
    EXPECT_EQ(log.size(), expected.size());
}

TEST(OperationQueueAsync, StartRunsUnderTheQueueName) {
    OperationQueue queue(QStringLiteral("com.example.ops"));
    QString label;
    queue.addOperationsWaitUntilFinished(
        {std::make_shared<BlockOperation>([&] { label = DispatchQueue::currentLabel(); })}, true);
    EXPECT_EQ(label, QStringLiteral("com.example.ops"));
    // The new name applies to operations started from now on, without creating another queue.
    queue.setName(QStringLiteral("com.example.renamed"));
    queue.addOperationsWaitUntilFinished(
        {std::make_shared<BlockOperation>([&] { label = DispatchQueue::currentLabel(); })}, true);
    EXPECT_EQ(label, QStringLiteral("com.example.renamed"));
}

TEST(OperationQueueAsync, MainQueueStartsOnTheMainThreadOneAtATime) {
    auto& queue = OperationQueue::mainQueue();
    EXPECT_EQ(queue.maxConcurrentOperationCount(), 1);
    std::atomic<int> onMain{0};
    // The first operation stays executing until finished from elsewhere: the next must wait.
    auto async = std::make_shared<AsyncOperation>();
    ASSERT_TRUE(queue.addOperation(async));
    for (int i = 0; i < 3; ++i) {
        queue.addOperationWithBlock([&] {
            if (DispatchQueue::isMainThread())
                ++onMain;
        });
    }
    ASSERT_TRUE(waitUntil([&] { return async->isExecuting(); }));
    MainLoop::runFor(0.05);
    // The slot is held by the asynchronous operation although its start() returned long ago, so
    // none of the three blocks may have run.
    EXPECT_EQ(onMain.load(), 0);
    DispatchQueue::global()->async([async] { async->finish(); });
    EXPECT_TRUE(waitUntil([&] { return onMain.load() == 3; }));
    // This queue is obtained from the class and not owned by the test, so it is left empty before
    // the test returns.
    EXPECT_TRUE(waitUntil([&] { return queue.operationCount() == 0; }));
}

// ---------------------------------------------------------------------------------------------
// Cancellation

TEST(OperationQueueCancel, CancelledBeforeStartStillStartsFinishesAndCompletes) {
    OperationQueue queue;
    // Keeps both operations waiting until the cancels below are done; otherwise they might start
    // first.
    queue.setSuspended(true);
    std::atomic<bool> mainRan{false};
    std::atomic<int> executingChanges{0};
    std::atomic<int> completions{0};
    auto plain = std::make_shared<BlockOperation>([&] { mainRan = true; });
    auto async = std::make_shared<AsyncOperation>();
    ObserverToken t1 =
        plain->observeValueForKey(u"isExecuting", [&](const QString&, KeyValuePhase) { ++executingChanges; });
    ObserverToken t2 =
        async->observeValueForKey(u"isExecuting", [&](const QString&, KeyValuePhase) { ++executingChanges; });
    std::atomic<int> cancelDids{0};
    ObserverToken t3 = plain->observeValueForKey(u"isCancelled", [&](const QString&, KeyValuePhase phase) {
        if (phase == KeyValuePhase::DidChange)
            ++cancelDids;
    });
    // Both pointers are converted to OperationPtr because a braced list needs one common element
    // type.
    for (const OperationPtr& op : {OperationPtr(plain), OperationPtr(async)}) {
        op->setCompletionBlock([&] { ++completions; });
        ASSERT_TRUE(queue.addOperation(op));
    }
    plain->cancel();
    plain->cancel(); // announced once
    async->cancel();
    queue.setSuspended(false);
    ASSERT_TRUE(waitUntil([&] { return completions.load() == 2; }));
    EXPECT_FALSE(mainRan.load());
    // The queue calls start() on a cancelled operation too, since an asynchronous one has to
    // announce its own end.
    EXPECT_EQ(async->startCalls.load(), 1);
    EXPECT_EQ(executingChanges.load(), 0);
    EXPECT_EQ(cancelDids.load(), 1);
    EXPECT_TRUE(plain->isFinished() && plain->isCancelled());
    EXPECT_EQ(queue.operationCount(), 0u);
    // The wait above ends at the second completion; this short run would reveal a block called
    // twice.
    MainLoop::runFor(0.02);
    EXPECT_EQ(completions.load(), 2);
}

TEST(OperationQueueCancel, CancelAllFlushesWaitingChainsAndDependentsWaitForCancelledOnes) {
    OperationQueue queue;
    queue.setMaxConcurrentOperationCount(1);
    queue.setSuspended(true);
    std::atomic<int> mainRuns{0};
    std::vector<OperationPtr> chain;
    auto never = std::make_shared<BlockOperation>([] {}); // not on any queue: never finishes
    for (int i = 0; i < 5; ++i) {
        auto op = std::make_shared<BlockOperation>([&] { ++mainRuns; });
        // Builds a chain in which each operation waits for the one before and the first waits for
        // one that never finishes. Without the cancel none of them could ever start.
        op->addDependency(i == 0 ? never : chain.back());
        chain.push_back(op);
    }
    // Must not wait here: the queue is suspended, so the call would not return.
    ASSERT_TRUE(queue.addOperationsWaitUntilFinished(chain, false));
    queue.cancelAllOperations();
    queue.setSuspended(false);
    // Cancelled operations stop waiting for their dependencies, so the queue empties.
    ASSERT_TRUE(waitUntil([&] { return queue.operationCount() == 0; }));
    EXPECT_EQ(mainRuns.load(), 0);

    // A live operation that depends on a cancelled one runs once the cancelled one finished.
    OperationQueue other;
    other.setSuspended(true);
    auto cancelled = std::make_shared<BlockOperation>([&] { ++mainRuns; });
    std::atomic<bool> dependentRan{false};
    // Stores the state of the dependency and not just true, so the flag shows both that this block
    // ran and that the cancelled operation had finished by then.
    auto dependent = std::make_shared<BlockOperation>([&] { dependentRan = cancelled->isFinished(); });
    dependent->addDependency(cancelled);
    ASSERT_TRUE(other.addOperation(cancelled));
    cancelled->cancel();
    ASSERT_TRUE(queue.addOperation(dependent));
    // The dependency is cancelled but sits on a suspended queue and has not finished, so being
    // cancelled is not enough to let the dependent go.
    MainLoop::runFor(0.05);
    EXPECT_FALSE(dependentRan.load());
    other.setSuspended(false);
    EXPECT_TRUE(waitUntil([&] { return dependentRan.load(); }));
    EXPECT_EQ(mainRuns.load(), 0);
}

// ---------------------------------------------------------------------------------------------
// Completion blocks and waiting

TEST(OperationQueueCompletion, RunsOnceOnAWorkerWhileTheMainThreadWaits) {
    OperationQueue queue;
    std::atomic<int> runs{0};
    std::atomic<bool> onMain{false};
    std::atomic<bool> sawFinished{false};
    // The sleep keeps the operation running for a moment, so the main thread is normally already
    // waiting when it ends.
    auto op =
        std::make_shared<BlockOperation>([] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
    // Does not keep the operation alive, and so shows later whether its last owner let go.
    std::weak_ptr<Operation> weak = op;
    // The block may capture the operation: it is released after it ran, so nothing leaks.
    op->setCompletionBlock([&, op] {
        onMain = DispatchQueue::isMainThread();
        sawFinished = op->isFinished();
        ++runs;
    });
    ASSERT_TRUE(queue.addOperation(op));
    op->waitUntilFinished(); // blocks the main thread; the completion block must not need it
    // Gives up the test's own reference. What is left is the block's capture, a cycle that ends
    // when the operation drops its block after running it.
    op.reset();
    ASSERT_TRUE(waitUntil([&] { return runs.load() == 1; }));
    EXPECT_FALSE(onMain.load());
    EXPECT_TRUE(sawFinished.load());
    EXPECT_TRUE(waitUntil([&] { return weak.expired(); }));
    MainLoop::runFor(0.02);
    EXPECT_EQ(runs.load(), 1);
}

TEST(OperationQueueCompletion, OperationStartedByHandRunsMainInlineAndCompletesOnAWorker) {
    std::thread::id mainThread;
    // Starts as true so that a block that never ran could not pass the check below.
    std::atomic<bool> completionOnCaller{true};
    std::atomic<bool> completed{false};
    auto op = std::make_shared<BlockOperation>([&] { mainThread = std::this_thread::get_id(); });
    op->setCompletionBlock([&] {
        completionOnCaller = std::this_thread::get_id() == mainThread;
        completed = true;
    });
    op->start();
    // start() ran the block on this thread before returning, so no wait is needed here, whereas
    // the completion block arrives later on another thread.
    EXPECT_EQ(mainThread, std::this_thread::get_id());
    EXPECT_TRUE(op->isFinished());
    EXPECT_FALSE(op->isExecuting());
    ASSERT_TRUE(waitUntil([&] { return completed.load(); }));
    EXPECT_FALSE(completionOnCaller.load());
    op->start(); // a second start is ignored
    EXPECT_TRUE(op->isFinished());
}

TEST(OperationQueueWait, WaitFunctionsReturnOnlyOnceTheWorkIsDone) {
    OperationQueue queue;
    std::atomic<int> done{0};
    auto slow = [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ++done;
    };
    // From a worker thread, with the batch call.
    std::atomic<int> seenAfterBatch{-1};
    std::thread caller([&] {
        std::vector<OperationPtr> batch;
        for (int i = 0; i < 4; ++i)
            batch.push_back(std::make_shared<BlockOperation>(slow));
        queue.addOperationsWaitUntilFinished(batch, true);
        seenAfterBatch = done.load();
    });
    caller.join();
    EXPECT_EQ(seenAfterBatch.load(), 4);

    // From the main thread, for the whole queue, operations added meanwhile included.
    queue.addOperationWithBlock([&] {
        slow();
        // Added while the outer operation is still running, so the queue never becomes empty in
        // between and the wait below covers both. Together with the batch of 4 that makes 6.
        queue.addOperationWithBlock(slow);
    });
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(done.load(), 6);
    EXPECT_EQ(queue.operationCount(), 0u);

    // waitUntilFinished on an asynchronous operation waits for its announcement, not for start().
    auto async = std::make_shared<AsyncOperation>();
    ASSERT_TRUE(queue.addOperation(async));
    ASSERT_TRUE(waitUntil([&] { return async->isExecuting(); }));
    std::atomic<bool> waited{false};
    std::thread waiter([&] {
        async->waitUntilFinished();
        waited = true;
    });
    // The operation has been started but not finished, and the waiting thread must still be
    // blocked after this pause.
    MainLoop::runFor(0.05);
    EXPECT_FALSE(waited.load());
    async->finish();
    waiter.join();
    EXPECT_TRUE(waited.load());

    // An operation of no queue, with no dependent and no completion block (nothing to hand on when
    // it finishes), releases its waiters too, and a finish announced twice is handled once.
    auto alone = std::make_shared<AsyncOperation>();
    // Started by hand because it belongs to no queue; finish() alone must then wake all three
    // waiting threads.
    alone->start();
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            alone->waitUntilFinished();
            ++released;
        });
    MainLoop::runFor(0.05);
    EXPECT_EQ(released.load(), 0);
    alone->finish();
    for (auto& thread : waiters)
        thread.join();
    EXPECT_EQ(released.load(), 3);
    alone->finish();
    // Waiting for an operation that has already finished returns at once.
    alone->waitUntilFinished();
    EXPECT_TRUE(alone->isFinished());
}

// ---------------------------------------------------------------------------------------------
// The queue's contents

TEST(OperationQueueContents, CountAndListChangesAreAnnouncedOnTheChangingThread) {
    OperationQueue queue;
    // One at a time and suspended at first, so both additions come before the first removal and
    // the log has a single possible order.
    queue.setMaxConcurrentOperationCount(1);
    queue.setSuspended(true);
    Log log;
    std::atomic<int> offMainRemovals{0};
    ObserverToken countToken =
        queue.observeValueForKey(u"operationCount", [&](const QString&, KeyValuePhase phase) {
            // The count is read while the change is being announced: will still sees the old
            // number and did the new one, so adding the first operation logs "will count 0" and
            // "did count 1".
            log.add(phaseText(u"count "_s + QString::number(queue.operationCount()), phase));
            if (phase == KeyValuePhase::DidChange && !DispatchQueue::isMainThread())
                ++offMainRemovals;
        });
    std::vector<std::vector<OperationPtr>> lists;
    // Additions are announced on the main thread and removals on a worker, so the list needs a
    // lock.
    std::mutex listsMutex;
    ObserverToken listToken =
        queue.observeValueForKey(u"operations", [&](const QString&, KeyValuePhase phase) {
            if (phase == KeyValuePhase::DidChange) {
                std::lock_guard lock(listsMutex);
                lists.push_back(queue.operations());
            }
        });
    auto a = std::make_shared<BlockOperation>([] {});
    auto b = std::make_shared<BlockOperation>([] {});
    ASSERT_TRUE(queue.addOperation(a));
    ASSERT_TRUE(queue.addOperation(b));
    EXPECT_EQ(queue.operations(), (std::vector<OperationPtr>{a, b}));
    queue.setSuspended(false);
    queue.waitUntilAllOperationsAreFinished();

    const std::vector<QString> expected = {u"will count 0"_s, u"did count 1"_s,  u"will count 1"_s,
                                           u"did count 2"_s,  u"will count 2"_s, u"did count 1"_s,
                                           u"will count 1"_s, u"did count 0"_s};
    EXPECT_EQ(log.entries(), expected);
    EXPECT_EQ(offMainRemovals.load(), 2); // removals are announced by the finishing worker
    std::lock_guard lock(listsMutex);
    // Two additions, then two removals in the order of running: a leaves first, then b, and the
    // final list is empty.
    const std::vector<std::vector<OperationPtr>> expectedLists = {{a}, {a, b}, {b}, {}};
    EXPECT_EQ(lists, expectedLists);
}

TEST(OperationQueueContents, AnOperationGoesOnOneQueueOnceAndNeverAfterItFinished) {
    OperationQueue queue;
    OperationQueue other;
    // Suspended, so the operation stays on this queue while the refusals are tried.
    queue.setSuspended(true);
    auto op = std::make_shared<BlockOperation>([] {});
    ASSERT_TRUE(queue.addOperation(op));
    EXPECT_FALSE(queue.addOperation(op));
    EXPECT_FALSE(other.addOperation(op));
    EXPECT_FALSE(queue.addOperation(nullptr));
    // One entry is already queued and the other is null, so the batch is refused, and the count
    // stays at 1.
    EXPECT_FALSE(queue.addOperationsWaitUntilFinished({op, nullptr}, false));
    EXPECT_EQ(queue.operationCount(), 1u);

    auto finished = std::make_shared<BlockOperation>([] {});
    finished->start();
    EXPECT_FALSE(other.addOperation(finished));
    EXPECT_EQ(other.operationCount(), 0u);

    queue.setSuspended(false);
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_FALSE(queue.addOperation(op)); // finished now
}

TEST(OperationQueueContents, DestroyingTheQueueLetsItsOperationsRun) {
    // Both flags are declared outside the inner scope because the operation may run after the
    // queue object is gone.
    std::atomic<bool> ran{false};
    std::atomic<bool> completed{false};
    {
        OperationQueue queue;
        queue.setSuspended(true);
        auto op = queue.addOperationWithBlock([&] { ran = true; });
        // Setting the block after adding is no race here, since the suspended queue cannot have
        // started the operation. Nothing resumes the queue later, so it is its destruction that
        // lets the operation run.
        op->setCompletionBlock([&] { completed = true; });
    }
    EXPECT_TRUE(waitUntil([&] { return ran.load() && completed.load(); }));
}

// ---------------------------------------------------------------------------------------------
// Stress

TEST(OperationQueueStress, ManyOperationsFromManyThreads) {
    OperationQueue queue(QStringLiteral("stress"));
    queue.setMaxConcurrentOperationCount(4);
    Gauge gauge;
    constexpr int kThreads = 8;
    constexpr int kPerThread = 150;
    std::atomic<int> completions{0};
    std::atomic<int> mainRuns{0};
    std::atomic<int> orderViolations{0};
    std::atomic<int> refused{0};
    std::atomic<int> cancelled{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            OperationPtr previous;
            for (int i = 0; i < kPerThread; ++i) {
                // A weak reference, so that the block does not keep the whole chain of earlier
                // operations alive. It is empty for the first operation of each thread and may
                // have expired by the time the block runs, and neither counts as a violation.
                std::weak_ptr<Operation> weakPrevious = previous;
                auto op = std::make_shared<BlockOperation>([&, weakPrevious] {
                    gauge.enter();
                    auto prev = weakPrevious.lock();
                    if (prev && !prev->isFinished())
                        ++orderViolations;
                    ++mainRuns;
                    gauge.leave();
                });
                op->setCompletionBlock([&] { ++completions; });
                // Spreads the priorities over -8, -4, 0, 4 and 8. With i at 3 and t at 4 the sum 7
                // leaves 2, which gives 0. The dependencies have to hold whatever the priority.
                op->setQueuePriority(static_cast<Operation::QueuePriority>(((i + t) % 5 - 2) * 4));
                if (previous)
                    op->addDependency(previous);
                if (!queue.addOperation(op))
                    ++refused;
                // True for i = 3, 10 and so on up to 143, which is 21 operations in each thread
                // and 168 in all. Some of them may already be running or finished by then.
                if (i % 7 == 3) {
                    op->cancel();
                    ++cancelled;
                }
                if (i % 11 == 0 && previous && !queue.addOperation(previous))
                    ++refused; // adding again from another moment is refused, whatever its state
                previous = op;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // An empty queue does not yet mean that all completion blocks have run, so these are waited
    // for separately below.
    queue.waitUntilAllOperationsAreFinished();
    const int total = kThreads * kPerThread;
    ASSERT_TRUE(waitUntil([&] { return completions.load() == total; }, 20));
    EXPECT_LE(gauge.most.load(), 4);
    EXPECT_EQ(orderViolations.load(), 0);
    // Of the 1200 operations at most the 168 cancelled ones may skip their block, so at least 1032
    // must have run. Completion blocks, in contrast, run for the cancelled ones too.
    EXPECT_GE(mainRuns.load(), total - cancelled.load()); // a cancel may come after main ran
    EXPECT_LE(mainRuns.load(), total);
    // The second addition is tried at i = 11, 22 and so on up to 143, not at 0 where there is no
    // previous operation. That is 149 / 11 = 13 for each thread and 104 in all, so no first
    // addition was refused.
    EXPECT_EQ(refused.load(), kThreads * ((kPerThread - 1) / 11));
    EXPECT_EQ(queue.operationCount(), 0u);
    MainLoop::runFor(0.02);
    EXPECT_EQ(completions.load(), total);
}

} // namespace operation_queue_test
