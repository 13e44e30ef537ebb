// Operations and operation queues.
//
// An `Operation` is a unit of work with a life of its own: ready (its dependencies have finished),
// executing, finished, possibly cancelled. It announces changes of "isExecuting", "isFinished" and
// "isCancelled" through key-value observing (KeyValueObserving.h), and reacts to its own
// did-change of "isFinished": from then on it counts as finished for its waiters, its dependents and
// its queue, and its completion block runs on a worker thread.
//
// An `OperationQueue` runs operations on the shared worker pool of the dispatch layer, at most
// `maxConcurrentOperationCount` at a time, highest queue priority first and in the order added within
// a priority, each once it is ready. The queue calls `start()` on a worker thread (on the main thread
// for `mainQueue()`), and the operation holds its slot until it announces that it finished, whether
// that happens before `start()` returns (the default `start()`, which runs `main()`) or later from
// elsewhere (asynchronous operations).
//
// Writing an asynchronous operation: override `start()`, `isAsynchronous()` (or `isConcurrent()`),
// `isExecuting()` and `isFinished()`, keep the two flags in the subclass, and announce every change:
//     willChangeValueForKey(u"isExecuting"); willChangeValueForKey(u"isFinished");
//     executing_ = false; finished_ = true;
//     didChangeValueForKey(u"isFinished"); didChangeValueForKey(u"isExecuting");
// `start()` must check `isCancelled()` and, when cancelled, finish without executing. The code that
// announces the finish must hold a strong reference to the operation until it is done (capture
// `shared_from_this()` in callbacks): the queue lets go of the operation as soon as it finished.
//
// Everything here is thread-safe: operations are added, cancelled and finish on any thread.
#pragma once

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Guarded.h"
#include "platform/foundation/KeyValueObserving.h"
#include "platform/foundation/ObserverToken.h"

#include <QtCore/QString>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <vector>

namespace fnd {

namespace detail {
class OperationQueueCore;
}

class Operation;
using OperationPtr = std::shared_ptr<Operation>;

class Operation : public KeyValueObserving, public std::enable_shared_from_this<Operation> {
public:
    enum class QueuePriority { VeryLow = -8, Low = -4, Normal = 0, High = 4, VeryHigh = 8 };

    Operation();
    ~Operation() override;

    // Runs the operation. The default: a cancelled operation finishes at once without running main()
    // and without ever executing; otherwise it executes, runs main() on the calling thread and
    // finishes. An operation starts once; later calls are ignored.
    virtual void start();
    // The work of a synchronous operation; the default does nothing. Long work should check
    // isCancelled() now and then and return early.
    virtual void main();
    // Marks the operation cancelled (announced as "isCancelled"); it does not stop running work. A
    // cancelled operation no longer waits for its dependencies; a queue still starts it so that it
    // can finish.
    virtual void cancel();

    virtual bool isCancelled() const;
    // The state of the default start(); asynchronous operations answer from their own flags.
    virtual bool isExecuting() const;
    virtual bool isFinished() const;
    // Whether start() returns before the work is done. Informational: queues treat every operation
    // alike. isAsynchronous() defaults to isConcurrent(), which defaults to false.
    virtual bool isAsynchronous() const;
    virtual bool isConcurrent() const;
    // Whether a queue may start the operation: every dependency has finished, or it is cancelled.
    bool isReady() const;

    // Makes this operation wait until `operation` has finished (on any queue). Refused, with a message
    // on stderr, when it would make a cycle.
    void addDependency(const OperationPtr& operation);
    void removeDependency(const OperationPtr& operation);
    std::vector<OperationPtr> dependencies() const;

    // Set before adding the operation to a queue; the queue reads it when the operation becomes ready.
    QueuePriority queuePriority() const;
    void setQueuePriority(QueuePriority priority);

    // Runs once on a worker thread after the operation finished (also when cancelled), then is
    // released, so it may capture the operation.
    Block completionBlock() const;
    void setCompletionBlock(Block block);

    // Blocks the calling thread until the operation has finished. Never call it from the operation's
    // own work, nor on the main thread while the operation needs the main thread to finish.
    void waitUntilFinished();

protected:
    // Reacts to did-changes of "isFinished" and "isCancelled".
    void didAnnounceChangeForKey(QStringView key) final;

private:
    friend class detail::OperationQueueCore;

    void handleFinished();
    void handleCancelled();
    // Tells the owning queue to look at this operation's readiness again.
    void readinessChanged();
    bool hasFinished() const;
    // Whether `target` is this operation or one it depends on, directly or not.
    bool dependsOn(const Operation* target) const;

    std::atomic<bool> started_{false};
    std::atomic<bool> executing_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> cancelRequested_{false};
    std::atomic<bool> cancelled_{false};

    // The *Seen flags record what the announcements said, whatever the subclass's own flags say
    // later; finishHandled is set once the queue, the dependents and the completion block have been
    // dealt with, and releases the waiters.
    struct State {
        bool finishSeen = false;
        bool finishHandled = false;
        bool cancelSeen = false;
        bool enqueued = false;
        std::shared_ptr<detail::OperationQueueCore> queue; // while on a queue and not finished
        std::vector<OperationPtr> dependencies;
        std::vector<std::weak_ptr<Operation>> dependents;
        QueuePriority priority = QueuePriority::Normal;
        Block completionBlock;
    };
    Guarded<State> state_;
    std::condition_variable finishedCv_;
};

// An operation whose work is one block, run by main() and released afterwards.
class BlockOperation : public Operation {
public:
    explicit BlockOperation(Block block);

protected:
    void main() override;

private:
    Guarded<Block> block_;
};

class OperationQueue {
public:
    // No limit of the queue's own: every ready operation starts at once.
    static constexpr int kDefaultMaxConcurrentOperationCount = -1;

    // A queue on the worker pool; an empty name gets a generated one.
    explicit OperationQueue(const QString& name = {});
    // Operations already added still run to completion (a suspended queue is resumed for that).
    ~OperationQueue();
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    // The queue whose operations start on the main thread, one at a time.
    static OperationQueue& mainQueue();

    // The label of the dispatch queue that start() runs on (DispatchQueue::currentLabel()).
    QString name() const;
    void setName(const QString& name);

    // Negative: no limit; 1: one at a time; 0: none start. Raising it starts waiting operations at
    // once; lowering it lets running ones finish.
    int maxConcurrentOperationCount() const;
    void setMaxConcurrentOperationCount(int count);

    // A suspended queue starts nothing; running operations go on.
    bool isSuspended() const;
    void setSuspended(bool suspended);

    // The worker class that runs start() and the completion blocks.
    DispatchQoS qualityOfService() const;
    void setQualityOfService(DispatchQoS qos);

    // Queues the operation and keeps it alive until it finished. Refused (false, with a message on
    // stderr) for a null operation, one already added to a queue, or one that has finished.
    bool addOperation(const OperationPtr& operation);
    // Queues a block operation running `block` and returns it.
    std::shared_ptr<BlockOperation> addOperationWithBlock(Block block);
    // Adds each operation in turn (false when any was refused); with `waitUntilFinished`, returns
    // once the accepted ones have finished (see waitUntilAllOperationsAreFinished()).
    bool addOperationsWaitUntilFinished(const std::vector<OperationPtr>& operations, bool waitUntilFinished);

    // Cancels every operation now in the queue.
    void cancelAllOperations();
    // Blocks until the queue is empty, operations added meanwhile included, and the observers of its
    // contents were told of the last removal. It does not run the main loop: never call it on the
    // main thread while operations need the main thread to finish, nor on a suspended queue.
    void waitUntilAllOperationsAreFinished();

    // The operations not yet finished, in the order they were added.
    std::vector<OperationPtr> operations() const;
    std::size_t operationCount() const;

    // Observes "operations" and "operationCount": both are announced (will, then did) on the thread
    // that adds or removes an operation, around the change.
    ObserverToken observeValueForKey(QStringView key, KeyValueObserving::Observer observer);

private:
    struct MainTag {};
    explicit OperationQueue(MainTag);

    std::shared_ptr<detail::OperationQueueCore> core_;
};

} // namespace fnd
