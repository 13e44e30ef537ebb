/*
 * Schedules operations by priority, readiness and a width limit, and hands their finish on to
 * whatever waits for it. A queue handle forwards to a shared core, whose pump() picks ready
 * entries under the lock and dispatches start() once the lock is free. An operation's did-change
 * of "isFinished" leads to handleFinished(), which wakes dependents through reevaluate(), frees
 * the slot through operationFinished() and then releases waiters; both queue calls end in another
 * pump(). Core and queued operations own each other until that finish breaks the cycle. Locks are
 * taken queue first, then operation, and announcements are made with neither held.
 */
#include "platform/foundation/OperationQueue.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace fnd {

namespace {

// Views, not pointers: their lengths are counted once, by the compiler.
constexpr QStringView kIsExecuting = u"isExecuting";
constexpr QStringView kIsFinished = u"isFinished";
constexpr QStringView kIsCancelled = u"isCancelled";
constexpr auto kOperations = u"operations";
constexpr auto kOperationCount = u"operationCount";

} // namespace

namespace detail {

// The state of a queue, shared by its handle and its unfinished operations, so that the queue keeps
// running them after the handle is gone.
class OperationQueueCore : public KeyValueObserving, public std::enable_shared_from_this<OperationQueueCore> {
public:
    // Leaves the target unset. init() must follow before operations are added, because pump()
    // calls async() on the target.
    explicit OperationQueueCore(bool onMainThread)
        : onMainThread_(onMainThread) {}

    // The fallback label is the core's own address in hexadecimal, so a core at 0x7f20 becomes
    // "OperationQueue 0x7f20". The fallback applies here only; setName() stores an empty name as
    // it is.
    void init(const QString& name) {
        auto state = state_.lock();
        state->name =
            name.isEmpty() ? QStringLiteral("OperationQueue 0x%1").arg(quintptr(this), 0, 16) : name;
        updateTarget(*state);
    }

    QString name() const { return state_.get(&State::name); }

    // Changing the name replaces the dispatch queue. Operations pump() has already handed over
    // stay with the old one, and later starts use the new one.
    void setName(const QString& name) {
        auto state = state_.lock();
        state->name = name;
        updateTarget(*state);
    }

    int maxConcurrent() const { return state_.get(&State::maxConcurrent); }

    // Negative counts collapse to one value, so -5 reads back as -1. After lowering the limit from
    // 4 to 2 with four running, pump() starts nothing until three have finished, because it needs
    // running < 2.
    void setMaxConcurrent(int count) {
        state_.set(&State::maxConcurrent,
                   count < 0 ? OperationQueue::kDefaultMaxConcurrentOperationCount : count);
        pump();
    }

    bool isSuspended() const { return state_.get(&State::suspended); }

    void setSuspended(bool suspended) {
        state_.set(&State::suspended, suspended);
        pump();
    }

    DispatchQoS qos() const { return state_.get(&State::qos); }

    void setQos(DispatchQoS qos) {
        auto state = state_.lock();
        state->qos = qos;
        updateTarget(*state);
    }

    // Adds the acceptable operations as one change; returns those accepted.
    std::vector<OperationPtr> add(const std::vector<OperationPtr>& operations) {
        std::vector<OperationPtr> accepted;
        // Checked before announcing, so that a batch with nothing acceptable causes no
        // announcements. The answer is provisional, since another thread may take an operation
        // before the lock below is held; claim() decides.
        const bool any = std::any_of(operations.begin(), operations.end(),
                                     [](const OperationPtr& op) { return op && acceptable(*op); });
        if (any) {
            willChangeValueForKey(kOperationCount);
            willChangeValueForKey(kOperations);
            {
                // Claiming and inserting share one hold of the queue's lock. An operation that
                // finishes right after it was claimed has to wait for this lock in
                // operationFinished(), and so finds its entry there. A list {a, a, null} with a
                // fresh a yields one accepted: the second claim() sees a as enqueued already.
                auto state = state_.lock();
                for (const auto& op : operations) {
                    if (op && claim(*op)) {
                        insert(*state, op);
                        accepted.push_back(op);
                    }
                }
            }
            didChangeValueForKey(kOperations);
            didChangeValueForKey(kOperationCount);
        }
        if (accepted.size() < operations.size()) {
            std::fprintf(
                stderr,
                "OperationQueue \"%s\": refused %zu operation(s) that were null, already on a queue, "
                "executing or finished\n",
                qPrintable(name()), operations.size() - accepted.size());
        }
        if (!accepted.empty())
            pump();
        return accepted;
    }

    // Called by handleFinished(), with no lock held. The work is split into three steps: announce,
    // remove the entry under the lock, then announce again and wake the waiters. Observers can
    // therefore call back into the queue without deadlock.
    void operationFinished(const Operation* op) {
        willChangeValueForKey(kOperationCount);
        willChangeValueForKey(kOperations);
        OperationPtr keep; // released after the announcements, not under the lock
        {
            auto state = state_.lock();
            auto it = state->entries.find(op);
            if (it != state->entries.end()) {
                Entry& entry = it->second;
                keep = std::move(entry.op);
                // Only a started entry occupies a slot. An operation can also finish while still
                // ready, for instance when someone called start() on it directly; it then leaves
                // the ready map and the running count stays as it is.
                if (entry.state == EntryState::Ready)
                    state->ready.erase({entry.readyKey, entry.seq});
                else if (entry.state == EntryState::Started)
                    --state->running;
                state->order.erase(entry.seq);
                state->entries.erase(it);
            }
            // Counts removals whose did-announcements are still to come. Without it,
            // waitUntilEmpty() could return as soon as the map is empty, while observers are still
            // being told.
            ++state->announcingRemovals;
        }
        // Observers hear of the removal before the freed slot starts another operation, and before
        // waiters for an empty queue return.
        didChangeValueForKey(kOperations);
        didChangeValueForKey(kOperationCount);
        {
            auto state = state_.lock();
            // With two removals under way on two threads, the first to get here takes the count
            // from 2 to 1 and wakes nobody; the second reaches 0 and notifies, provided no
            // operation was added meanwhile.
            if (--state->announcingRemovals == 0 && state->entries.empty())
                emptied_.notify_all();
        }
        pump();
    }

    // Moves the operation between waiting and ready when its readiness changed.
    void reevaluate(const Operation* op) {
        {
            auto state = state_.lock();
            auto it = state->entries.find(op);
            // The operation may have finished and left the queue between the caller's reading of
            // its queue pointer and this lock.
            if (it == state->entries.end())
                return;
            Entry& entry = it->second;
            // Asked under the queue's lock, so that of two threads reporting changes the later one
            // stores the newer answer. A started entry matches neither branch: a dependency added
            // after the start does not call the operation back.
            const bool readyNow = op->isReady();
            if (entry.state == EntryState::Waiting && readyNow) {
                makeReady(*state, entry);
            } else if (entry.state == EntryState::Ready && !readyNow) {
                state->ready.erase({entry.readyKey, entry.seq});
                entry.state = EntryState::Waiting;
            }
        }
        pump();
    }

    // Walks the order map because the entries map is unordered. The result holds strong
    // references, so callers can use it after operations have left the queue.
    std::vector<OperationPtr> operations() const {
        auto state = state_.lock();
        std::vector<OperationPtr> result;
        result.reserve(state->order.size());
        for (const auto& [seq, op] : state->order)
            result.push_back(state->entries.at(op).op);
        return result;
    }

    std::size_t operationCount() const { return state_.lock()->entries.size(); }

    void waitUntilEmpty() {
        auto state = state_.lock();
        emptied_.wait(state.lock(), [&] { return state->entries.empty() && state->announcingRemovals == 0; });
    }

    // Starts as many ready operations as the width allows.
    void pump() {
        std::vector<OperationPtr> starting;
        DispatchQueuePtr target;
        {
            // Slots are reserved here, before start() runs, so that two threads pumping at once
            // cannot exceed the width. With a width of 2, one running and three ready, the loop
            // takes one. Dispatching waits until the lock is released, and the copied target stays
            // valid if setName() or setQos() replaces it meanwhile.
            auto state = state_.lock();
            while (!state->suspended && (state->maxConcurrent < 0 || state->running < state->maxConcurrent) &&
                   !state->ready.empty()) {
                auto first = state->ready.begin();
                Entry& entry = state->entries.at(first->second);
                state->ready.erase(first);
                entry.state = EntryState::Started;
                ++state->running;
                starting.push_back(entry.op);
            }
            target = state->target;
        }
        for (auto& op : starting) {
            // The block keeps the operation alive while start() runs, even after it finished.
            target->async([op = std::move(op)] {
                // Covers an operation that announced its finish after it was picked but before
                // this block ran. An overridden start() may have no guard of its own against a
                // second call.
                if (!op->hasFinished())
                    op->start();
            });
        }
    }

private:
    // Waiting entries were not ready when last asked, Ready ones are also in the ready map, and
    // Started ones count in running. Started is final: the entry leaves by being removed.
    enum class EntryState { Waiting, Ready, Started };
    struct Entry {
        OperationPtr op;
        std::uint64_t seq = 0;
        EntryState state = EntryState::Waiting;
        int readyKey = 0; // minus the priority, so that higher priorities sort first
    };
    // The entries map owns the operations; order and ready hold bare pointers into it, so an entry
    // must leave all the maps under the same lock. Each entry has one place in order, and running
    // equals the number of Started entries.
    struct State {
        QString name;
        DispatchQoS qos = DispatchQoS::Default;
        int maxConcurrent = OperationQueue::kDefaultMaxConcurrentOperationCount;
        bool suspended = false;
        DispatchQueuePtr target; // the dispatch queue whose label start() runs under
        std::uint64_t nextSeq = 0;
        int running = 0;
        int announcingRemovals = 0;
        std::unordered_map<const Operation*, Entry> entries;
        std::map<std::uint64_t, const Operation*> order;                 // in the order added
        std::map<std::pair<int, std::uint64_t>, const Operation*> ready; // next to start first
    };

    // Calls the virtual state methods before taking the operation's lock, because a subclass may
    // override them with code that takes locks itself.
    static bool acceptable(const Operation& op) {
        if (op.isExecuting() || op.isFinished())
            return false;
        auto state = op.state_.lock();
        return !state->enqueued && !state->finishSeen;
    }

    // Under the queue's lock: ties the operation to this queue unless another queue has it or it
    // finished.
    bool claim(Operation& op) {
        auto state = op.state_.lock();
        if (state->enqueued || state->finishSeen)
            return false;
        // Stays set after the finish, so an operation can be queued once in its life. The queue
        // pointer below is what keeps the core alive without a handle; handleFinished() moves it
        // out, which ends the ownership cycle.
        state->enqueued = true;
        state->queue = shared_from_this();
        return true;
    }

    // The caller holds the queue's lock and has claimed the operation. As the queue pointer is set
    // before readiness is asked, a dependency finishing in between still reaches reevaluate(),
    // which waits for the lock and looks again.
    static void insert(State& state, const OperationPtr& op) {
        const std::uint64_t seq = state.nextSeq++;
        Entry& entry = state.entries.emplace(op.get(), Entry{op, seq, EntryState::Waiting, 0}).first->second;
        state.order.emplace(seq, op.get());
        if (op->isReady())
            makeReady(state, entry);
    }

    static void makeReady(State& state, Entry& entry) {
        // High (4) gives -4 and Low (-4) gives 4, so High sorts first; equal keys fall back to the
        // sequence number. The key is stored because the priority may change later, and erasing
        // from the ready map needs the key used for inserting.
        entry.readyKey = -static_cast<int>(entry.op->queuePriority());
        entry.state = EntryState::Ready;
        state.ready.emplace(std::make_pair(entry.readyKey, entry.seq), entry.op.get());
    }

    // The caller holds the lock. On the main-thread queue, name and QoS are stored without
    // affecting where start() runs, though the QoS still selects the worker class for completion
    // blocks.
    void updateTarget(State& state) const {
        state.target =
            onMainThread_ ? DispatchQueue::main() : DispatchQueue::createConcurrent(state.name, state.qos);
    }

    const bool onMainThread_;
    // Lock order: a queue's lock before an operation's; an operation's lock is never held while
    // another operation's or a queue's lock is taken, nor while user code runs.
    Guarded<State> state_;
    std::condition_variable emptied_;
};

} // namespace detail

// ---------------------------------------------------------------------------------------------
// Operation

Operation::Operation() = default;

Operation::~Operation() = default;

void Operation::start() {
    // The atomic exchange lets exactly one of several simultaneous callers through.
    if (started_.exchange(true)) {
        std::fprintf(stderr, "Operation::start: the operation was already started\n");
        return;
    }
    if (isCancelled()) {
        // The did-change is what triggers handleFinished(), so even an operation that does no work
        // has to announce its finish to free its slot and release waiters.
        willChangeValueForKey(kIsFinished);
        finished_.store(true);
        didChangeValueForKey(kIsFinished);
        return;
    }
    willChangeValueForKey(kIsExecuting);
    executing_.store(true);
    didChangeValueForKey(kIsExecuting);
    // An exception ends here with a message, and the operation still finishes. If it escaped, the
    // finish would not be announced and the slot, dependents and waiters would be stuck.
    try {
        main();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Operation::main threw: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "Operation::main threw\n");
    }
    // Both flags change between the will and did announcements, so an observer told that execution
    // ended already finds the operation finished. The did-change of "isFinished" comes last
    // because it sets off the hand-over.
    willChangeValueForKey(kIsExecuting);
    willChangeValueForKey(kIsFinished);
    executing_.store(false);
    finished_.store(true);
    didChangeValueForKey(kIsExecuting);
    didChangeValueForKey(kIsFinished);
}

void Operation::main() {}

void Operation::cancel() {
    // Two flags are needed: this one admits a single caller, while cancelled_ changes only between
    // the announcements, so that observers of the will-change still see the old value.
    if (cancelRequested_.exchange(true))
        return;
    willChangeValueForKey(kIsCancelled);
    cancelled_.store(true);
    didChangeValueForKey(kIsCancelled);
}

bool Operation::isCancelled() const {
    return cancelled_.load();
}

bool Operation::isExecuting() const {
    return executing_.load();
}

bool Operation::isFinished() const {
    return finished_.load();
}

bool Operation::isAsynchronous() const {
    return isConcurrent();
}

bool Operation::isConcurrent() const {
    return false;
}

// Copies the list and drops its own lock before asking the dependencies, since hasFinished() locks
// each of them in turn. With no dependencies the answer is true.
bool Operation::isReady() const {
    std::vector<OperationPtr> dependencies;
    {
        auto state = state_.lock();
        if (state->cancelSeen)
            return true;
        dependencies = state->dependencies;
    }
    return std::all_of(dependencies.begin(), dependencies.end(),
                       [](const OperationPtr& op) { return op->hasFinished(); });
}

void Operation::addDependency(const OperationPtr& operation) {
    if (!operation)
        return;
    // Also refuses an operation as its own dependency. If a depends on b, then b->addDependency(a)
    // finds b among a's dependencies and is refused.
    if (operation->dependsOn(this)) {
        std::fprintf(stderr, "Operation::addDependency: refused, the dependency would make a cycle\n");
        return;
    }
    {
        auto state = state_.lock();
        if (std::find(state->dependencies.begin(), state->dependencies.end(), operation) !=
            state->dependencies.end())
            return;
        state->dependencies.push_back(operation);
    }
    {
        // A dependency that finished already never needs to tell this one.
        auto other = operation->state_.lock();
        // The dependency was recorded above before this check. A finish before it is noticed by
        // the readiness check below, and a later one finds this operation in the dependents list.
        // The list is weak, so that the two operations do not own each other.
        if (!other->finishSeen)
            other->dependents.push_back(weak_from_this());
    }
    readinessChanged();
}

void Operation::removeDependency(const OperationPtr& operation) {
    if (!operation)
        return;
    std::erase(state_.lock()->dependencies, operation);
    {
        auto other = operation->state_.lock();
        // Drops expired dependents in the same pass.
        std::erase_if(other->dependents, [this](const std::weak_ptr<Operation>& weak) {
            auto dependent = weak.lock();
            return !dependent || dependent.get() == this;
        });
    }
    readinessChanged();
}

std::vector<OperationPtr> Operation::dependencies() const {
    return state_.get(&State::dependencies);
}

Operation::QueuePriority Operation::queuePriority() const {
    return state_.get(&State::priority);
}

void Operation::setQueuePriority(QueuePriority priority) {
    state_.set(&State::priority, priority);
}

Block Operation::completionBlock() const {
    return state_.get(&State::completionBlock);
}

// Set it before the finish is announced: handleFinished() takes the block out once and does not
// look again.
void Operation::setCompletionBlock(Block block) {
    state_.set(&State::completionBlock, std::move(block));
}

// Waits for the hand-over, not just the flag. On return the operation has left its queue and its
// completion block has been dispatched, but that block may not have run yet.
void Operation::waitUntilFinished() {
    auto state = state_.lock();
    finishedCv_.wait(state.lock(), [&] { return state->finishHandled; });
}

// An announcement counts only if the flag agrees, so a did-change of "isFinished" while
// isFinished() is still false has no effect.
void Operation::didAnnounceChangeForKey(QStringView key) {
    if (key == kIsFinished) {
        if (isFinished())
            handleFinished();
    } else if (key == kIsCancelled) {
        if (isCancelled())
            handleCancelled();
    }
}

void Operation::handleFinished() {
    std::vector<std::weak_ptr<Operation>> dependents;
    std::shared_ptr<detail::OperationQueueCore> queue;
    Block completion;
    {
        auto state = state_.lock();
        if (state->finishSeen)
            return;
        state->finishSeen = true;
        // No queue, dependent or completion block (an operation run on its own): nothing to hand
        // on, so the finish is handled at once, under the same lock.
        state->finishHandled = !state->queue && state->dependents.empty() && !state->completionBlock;
        if (!state->finishHandled) {
            // Moving these out lets go of the core and of anything the completion block captured,
            // possibly this operation itself.
            dependents = std::move(state->dependents);
            queue = std::move(state->queue);
            completion = std::move(state->completionBlock);
        }
    }
    if (!queue && dependents.empty() && !completion) {
        finishedCv_.notify_all();
        return;
    }
    const OperationPtr self = weak_from_this().lock(); // null for an operation not held by a shared_ptr
    // Dependents become ready before the slot is freed, so that the queue picks among them too.
    for (const auto& weak : dependents) {
        // Example with a width of 1: this operation holds the slot, a Low one is ready and a High
        // one depends on this. The High one becomes ready now but cannot start, as running is
        // still 1; once operationFinished() frees the slot, it goes ahead of the Low one.
        if (auto dependent = weak.lock())
            dependent->readinessChanged();
    }
    DispatchQoS qos = DispatchQoS::Default;
    if (queue) {
        qos = queue->qos();
        queue->operationFinished(this);
    }
    if (completion)
        DispatchQueue::global(qos)->async([self, completion = std::move(completion)] { completion(); });
    state_.lock()->finishHandled = true;
    finishedCv_.notify_all();
}

void Operation::handleCancelled() {
    // The temporary lock ends with the condition, so readinessChanged() can lock the state again.
    if (std::exchange(state_.lock()->cancelSeen, true))
        return;
    readinessChanged();
}

void Operation::readinessChanged() {
    // Copies the pointer and releases the operation's lock before the queue's lock is taken, as
    // the lock order demands. It is null before queuing, when insert() will check readiness
    // itself, and after the finish.
    if (const auto queue = state_.get(&State::queue))
        queue->reevaluate(this);
}

// Answers from the announced finish, not from isFinished(), which a subclass may turn true before
// it announces.
bool Operation::hasFinished() const {
    return state_.get(&State::finishSeen);
}

// Searches depth first with an explicit stack, locking one operation at a time. The visited set
// keeps shared dependencies from being expanded twice: if b and c both depend on a, then a is
// expanded once.
bool Operation::dependsOn(const Operation* target) const {
    if (this == target)
        return true;
    std::vector<OperationPtr> pending = dependencies();
    std::unordered_set<const Operation*> visited;
    while (!pending.empty()) {
        const OperationPtr op = std::move(pending.back());
        pending.pop_back();
        if (op.get() == target)
            return true;
        if (!visited.insert(op.get()).second)
            continue;
        const auto more = op->dependencies();
        pending.insert(pending.end(), more.begin(), more.end());
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// BlockOperation

BlockOperation::BlockOperation(Block block)
    : block_(std::move(block)) {}

void BlockOperation::main() {
    // Released after it ran, by this thread.
    const Block block = std::exchange(*block_.lock(), nullptr);
    // The block was swapped out under a lock that is free again by now, so it may run for long. An
    // empty block, or a second call of main(), does nothing.
    if (block)
        block();
}

// ---------------------------------------------------------------------------------------------
// OperationQueue

OperationQueue::OperationQueue(const QString& name)
    : core_(std::make_shared<detail::OperationQueueCore>(false)) {
    core_->init(name);
}

OperationQueue::OperationQueue(MainTag)
    : core_(std::make_shared<detail::OperationQueueCore>(true)) {
    core_->init(QStringLiteral("main"));
    core_->setMaxConcurrent(1);
}

OperationQueue::~OperationQueue() {
    // Does not wait. The unfinished operations hold the core, which goes on pumping until they are
    // done.
    core_->setSuspended(false);
}

OperationQueue& OperationQueue::mainQueue() {
    static auto* queue = new OperationQueue(MainTag{}); // lives for the whole process, like the main queue
    return *queue;
}

QString OperationQueue::name() const {
    return core_->name();
}

void OperationQueue::setName(const QString& name) {
    core_->setName(name);
}

int OperationQueue::maxConcurrentOperationCount() const {
    return core_->maxConcurrent();
}

void OperationQueue::setMaxConcurrentOperationCount(int count) {
    core_->setMaxConcurrent(count);
}

bool OperationQueue::isSuspended() const {
    return core_->isSuspended();
}

void OperationQueue::setSuspended(bool suspended) {
    core_->setSuspended(suspended);
}

DispatchQoS OperationQueue::qualityOfService() const {
    return core_->qos();
}

void OperationQueue::setQualityOfService(DispatchQoS qos) {
    core_->setQos(qos);
}

bool OperationQueue::addOperation(const OperationPtr& operation) {
    return !core_->add({operation}).empty();
}

std::shared_ptr<BlockOperation> OperationQueue::addOperationWithBlock(Block block) {
    auto operation = std::make_shared<BlockOperation>(std::move(block));
    addOperation(operation);
    return operation;
}

bool OperationQueue::addOperationsWaitUntilFinished(const std::vector<OperationPtr>& operations,
                                                    bool waitUntilFinished) {
    // A refusal does not hold back the rest: of three operations with one already queued, two are
    // added and waited for, and the result is false. An empty list gives true.
    const auto accepted = core_->add(operations);
    if (waitUntilFinished) {
        for (const auto& op : accepted)
            op->waitUntilFinished();
    }
    return accepted.size() == operations.size();
}

void OperationQueue::cancelAllOperations() {
    // Iterates over a snapshot, because cancel() can lead back into reevaluate() and pump(), which
    // take the queue's lock. Operations added during the loop are not cancelled.
    for (const auto& op : core_->operations())
        op->cancel();
}

void OperationQueue::waitUntilAllOperationsAreFinished() {
    core_->waitUntilEmpty();
}

std::vector<OperationPtr> OperationQueue::operations() const {
    return core_->operations();
}

std::size_t OperationQueue::operationCount() const {
    return core_->operationCount();
}

ObserverToken OperationQueue::observeValueForKey(QStringView key, KeyValueObserving::Observer observer) {
    return core_->observeValueForKey(key, std::move(observer));
}

} // namespace fnd
