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

constexpr auto kIsExecuting = u"isExecuting";
constexpr auto kIsFinished = u"isFinished";
constexpr auto kIsCancelled = u"isCancelled";
constexpr auto kOperations = u"operations";
constexpr auto kOperationCount = u"operationCount";

} // namespace

namespace detail {

// The state of a queue, shared by its handle and its unfinished operations, so that the queue keeps
// running them after the handle is gone.
//
// Lock order: a queue's mutex before an operation's mutex; an operation's mutex is never held while
// another operation's or a queue's mutex is taken, nor while user code runs.
class OperationQueueCore : public KeyValueObserving, public std::enable_shared_from_this<OperationQueueCore> {
public:
    explicit OperationQueueCore(bool onMainThread)
        : onMainThread_(onMainThread) {}

    void init(const QString& name) {
        std::lock_guard lock(mutex_);
        name_ = name.isEmpty() ? QStringLiteral("OperationQueue 0x%1").arg(quintptr(this), 0, 16) : name;
        updateTarget();
    }

    QString name() const {
        std::lock_guard lock(mutex_);
        return name_;
    }

    void setName(const QString& name) {
        std::lock_guard lock(mutex_);
        name_ = name;
        updateTarget();
    }

    int maxConcurrent() const {
        std::lock_guard lock(mutex_);
        return maxConcurrent_;
    }

    void setMaxConcurrent(int count) {
        {
            std::lock_guard lock(mutex_);
            maxConcurrent_ = count < 0 ? OperationQueue::kDefaultMaxConcurrentOperationCount : count;
        }
        pump();
    }

    bool isSuspended() const {
        std::lock_guard lock(mutex_);
        return suspended_;
    }

    void setSuspended(bool suspended) {
        {
            std::lock_guard lock(mutex_);
            suspended_ = suspended;
        }
        pump();
    }

    DispatchQoS qos() const {
        std::lock_guard lock(mutex_);
        return qos_;
    }

    void setQos(DispatchQoS qos) {
        std::lock_guard lock(mutex_);
        qos_ = qos;
        updateTarget();
    }

    // Adds the acceptable operations as one change; returns those accepted.
    std::vector<OperationPtr> add(const std::vector<OperationPtr>& operations) {
        std::vector<OperationPtr> accepted;
        const bool any = std::any_of(operations.begin(), operations.end(),
                                     [](const OperationPtr& op) { return op && acceptable(*op); });
        if (any) {
            willChangeValueForKey(kOperationCount);
            willChangeValueForKey(kOperations);
            {
                std::lock_guard lock(mutex_);
                for (const auto& op : operations) {
                    if (op && claim(*op)) {
                        insert(op);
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

    void operationFinished(const Operation* op) {
        willChangeValueForKey(kOperationCount);
        willChangeValueForKey(kOperations);
        OperationPtr keep; // released after the announcements, not under the lock
        {
            std::lock_guard lock(mutex_);
            auto it = entries_.find(op);
            if (it != entries_.end()) {
                Entry& entry = it->second;
                keep = std::move(entry.op);
                if (entry.state == State::Ready)
                    ready_.erase({entry.readyKey, entry.seq});
                else if (entry.state == State::Started)
                    --running_;
                order_.erase(entry.seq);
                entries_.erase(it);
            }
            ++announcingRemovals_;
        }
        // Observers hear of the removal before the freed slot starts another operation, and before
        // waiters for an empty queue return.
        didChangeValueForKey(kOperations);
        didChangeValueForKey(kOperationCount);
        {
            std::lock_guard lock(mutex_);
            if (--announcingRemovals_ == 0 && entries_.empty())
                emptied_.notify_all();
        }
        pump();
    }

    // Moves the operation between waiting and ready when its readiness changed.
    void reevaluate(const Operation* op) {
        {
            std::lock_guard lock(mutex_);
            auto it = entries_.find(op);
            if (it == entries_.end())
                return;
            Entry& entry = it->second;
            const bool readyNow = op->isReady();
            if (entry.state == State::Waiting && readyNow) {
                makeReady(entry);
            } else if (entry.state == State::Ready && !readyNow) {
                ready_.erase({entry.readyKey, entry.seq});
                entry.state = State::Waiting;
            }
        }
        pump();
    }

    std::vector<OperationPtr> operations() const {
        std::lock_guard lock(mutex_);
        std::vector<OperationPtr> result;
        result.reserve(order_.size());
        for (const auto& [seq, op] : order_)
            result.push_back(entries_.at(op).op);
        return result;
    }

    std::size_t operationCount() const {
        std::lock_guard lock(mutex_);
        return entries_.size();
    }

    void waitUntilEmpty() {
        std::unique_lock lock(mutex_);
        emptied_.wait(lock, [&] { return entries_.empty() && announcingRemovals_ == 0; });
    }

    // Starts as many ready operations as the width allows.
    void pump() {
        std::vector<OperationPtr> starting;
        DispatchQueuePtr target;
        {
            std::lock_guard lock(mutex_);
            while (!suspended_ && (maxConcurrent_ < 0 || running_ < maxConcurrent_) && !ready_.empty()) {
                auto first = ready_.begin();
                Entry& entry = entries_.at(first->second);
                ready_.erase(first);
                entry.state = State::Started;
                ++running_;
                starting.push_back(entry.op);
            }
            target = target_;
        }
        for (auto& op : starting) {
            // The block keeps the operation alive while start() runs, even after it finished.
            target->async([op = std::move(op)] {
                if (!op->hasFinished())
                    op->start();
            });
        }
    }

private:
    enum class State { Waiting, Ready, Started };
    struct Entry {
        OperationPtr op;
        std::uint64_t seq = 0;
        State state = State::Waiting;
        int readyKey = 0; // minus the priority, so that higher priorities sort first
    };

    static bool acceptable(const Operation& op) {
        if (op.isExecuting() || op.isFinished())
            return false;
        std::lock_guard lock(op.mutex_);
        return !op.enqueued_ && !op.finishSeen_;
    }

    // Under mutex_: ties the operation to this queue unless another queue has it or it finished.
    bool claim(Operation& op) {
        std::lock_guard lock(op.mutex_);
        if (op.enqueued_ || op.finishSeen_)
            return false;
        op.enqueued_ = true;
        op.queue_ = shared_from_this();
        return true;
    }

    // Under mutex_.
    void insert(const OperationPtr& op) {
        const std::uint64_t seq = nextSeq_++;
        Entry& entry = entries_.emplace(op.get(), Entry{op, seq, State::Waiting, 0}).first->second;
        order_.emplace(seq, op.get());
        if (op->isReady())
            makeReady(entry);
    }

    // Under mutex_.
    void makeReady(Entry& entry) {
        entry.readyKey = -static_cast<int>(entry.op->queuePriority());
        entry.state = State::Ready;
        ready_.emplace(std::make_pair(entry.readyKey, entry.seq), entry.op.get());
    }

    // Under mutex_: the dispatch queue whose label start() runs under.
    void updateTarget() {
        target_ = onMainThread_ ? DispatchQueue::main() : DispatchQueue::createConcurrent(name_, qos_);
    }

    const bool onMainThread_;
    mutable std::mutex mutex_;
    std::condition_variable emptied_;
    QString name_;
    DispatchQoS qos_ = DispatchQoS::Default;
    int maxConcurrent_ = OperationQueue::kDefaultMaxConcurrentOperationCount;
    bool suspended_ = false;
    DispatchQueuePtr target_;
    std::uint64_t nextSeq_ = 0;
    int running_ = 0;
    int announcingRemovals_ = 0;
    std::unordered_map<const Operation*, Entry> entries_;
    std::map<std::uint64_t, const Operation*> order_;                 // in the order added
    std::map<std::pair<int, std::uint64_t>, const Operation*> ready_; // next to start first
};

} // namespace detail

// ---------------------------------------------------------------------------------------------
// Operation

Operation::Operation() = default;

Operation::~Operation() = default;

void Operation::start() {
    if (started_.exchange(true)) {
        std::fprintf(stderr, "Operation::start: the operation was already started\n");
        return;
    }
    if (isCancelled()) {
        willChangeValueForKey(kIsFinished);
        finished_.store(true);
        didChangeValueForKey(kIsFinished);
        return;
    }
    willChangeValueForKey(kIsExecuting);
    executing_.store(true);
    didChangeValueForKey(kIsExecuting);
    try {
        main();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Operation::main threw: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "Operation::main threw\n");
    }
    willChangeValueForKey(kIsExecuting);
    willChangeValueForKey(kIsFinished);
    executing_.store(false);
    finished_.store(true);
    didChangeValueForKey(kIsExecuting);
    didChangeValueForKey(kIsFinished);
}

void Operation::main() {}

void Operation::cancel() {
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

bool Operation::isReady() const {
    std::vector<OperationPtr> dependencies;
    {
        std::lock_guard lock(mutex_);
        if (cancelSeen_)
            return true;
        dependencies = dependencies_;
    }
    return std::all_of(dependencies.begin(), dependencies.end(),
                       [](const OperationPtr& op) { return op->hasFinished(); });
}

void Operation::addDependency(const OperationPtr& operation) {
    if (!operation)
        return;
    if (operation->dependsOn(this)) {
        std::fprintf(stderr, "Operation::addDependency: refused, the dependency would make a cycle\n");
        return;
    }
    {
        std::lock_guard lock(mutex_);
        if (std::find(dependencies_.begin(), dependencies_.end(), operation) != dependencies_.end())
            return;
        dependencies_.push_back(operation);
    }
    {
        // A dependency that finished already never needs to tell this one.
        std::lock_guard lock(operation->mutex_);
        if (!operation->finishSeen_)
            operation->dependents_.push_back(weak_from_this());
    }
    readinessChanged();
}

void Operation::removeDependency(const OperationPtr& operation) {
    if (!operation)
        return;
    {
        std::lock_guard lock(mutex_);
        std::erase(dependencies_, operation);
    }
    {
        std::lock_guard lock(operation->mutex_);
        std::erase_if(operation->dependents_, [this](const std::weak_ptr<Operation>& weak) {
            auto dependent = weak.lock();
            return !dependent || dependent.get() == this;
        });
    }
    readinessChanged();
}

std::vector<OperationPtr> Operation::dependencies() const {
    std::lock_guard lock(mutex_);
    return dependencies_;
}

Operation::QueuePriority Operation::queuePriority() const {
    std::lock_guard lock(mutex_);
    return priority_;
}

void Operation::setQueuePriority(QueuePriority priority) {
    std::lock_guard lock(mutex_);
    priority_ = priority;
}

Block Operation::completionBlock() const {
    std::lock_guard lock(mutex_);
    return completionBlock_;
}

void Operation::setCompletionBlock(Block block) {
    std::lock_guard lock(mutex_);
    completionBlock_ = std::move(block);
}

void Operation::waitUntilFinished() {
    std::unique_lock lock(mutex_);
    finishedCv_.wait(lock, [&] { return finishHandled_; });
}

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
    const OperationPtr self = weak_from_this().lock(); // null for an operation not held by a shared_ptr
    std::vector<std::weak_ptr<Operation>> dependents;
    std::shared_ptr<detail::OperationQueueCore> queue;
    Block completion;
    {
        std::lock_guard lock(mutex_);
        if (finishSeen_)
            return;
        finishSeen_ = true;
        dependents = std::move(dependents_);
        queue = std::move(queue_);
        completion = std::move(completionBlock_);
    }
    // Dependents become ready before the slot is freed, so that the queue picks among them too.
    for (const auto& weak : dependents) {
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
    std::lock_guard lock(mutex_);
    finishHandled_ = true;
    finishedCv_.notify_all();
}

void Operation::handleCancelled() {
    {
        std::lock_guard lock(mutex_);
        if (cancelSeen_)
            return;
        cancelSeen_ = true;
    }
    readinessChanged();
}

void Operation::readinessChanged() {
    std::shared_ptr<detail::OperationQueueCore> queue;
    {
        std::lock_guard lock(mutex_);
        queue = queue_;
    }
    if (queue)
        queue->reevaluate(this);
}

bool Operation::hasFinished() const {
    std::lock_guard lock(mutex_);
    return finishSeen_;
}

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
    Block block;
    {
        std::lock_guard lock(blockMutex_);
        block = std::move(block_);
    }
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
    const auto accepted = core_->add(operations);
    if (waitUntilFinished) {
        for (const auto& op : accepted)
            op->waitUntilFinished();
    }
    return accepted.size() == operations.size();
}

void OperationQueue::cancelAllOperations() {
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
