/*
 * Turns submitted answers into stored records and stored records into queued operations. A
 * submission and a timer scan both hop onto the serial dispatch queue and meet in
 * enqueueOperationForMeetingResponseItem, which decides between sending, dropping and leaving
 * alone. Records are saved before they are queued, so pending answers outlive the process and a
 * later scan finds them again. The service is a lazily built shared instance, and its blocks hold
 * it weakly.
 */
#include "activesync/services/MeetingResponseService.h"

#include "activesync/services/MeetingResponseOperation.h"
#include "calendar/MeetingResponseItem.h"
#include "logging/TvnLog.h"
#include "platform/store/Predicate.h"
#include "store/StoreLog.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "util/TKTimer.h"

#include <mutex>

using namespace Qt::StringLiterals;

namespace {

// A function-local static is built on first use, which avoids depending on the initialization
// order of globals in other source files.
std::mutex& meetingResponseInstanceMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<MeetingResponseService>& meetingResponseInstanceSlot() {
    static std::shared_ptr<MeetingResponseService> instance;
    return instance;
}

// The object id an operation of the queue works for.
std::optional<store::ManagedObjectID> recordIdOfOperation(const fnd::OperationPtr& operation) {
    // Both kinds of operation count, so a record waiting for deletion is not queued for sending as
    // well. Any other operation gives no id and matches no record.
    if (const auto response = std::dynamic_pointer_cast<MeetingResponseOperation>(operation))
        return response->objectID();
    if (const auto deletion = std::dynamic_pointer_cast<MeetingResponseItemDeleteOperation>(operation))
        return deletion->objectID();
    return std::nullopt;
}

} // namespace

// Keeps only the object id, because main() runs on the operation queue and must not touch an
// object that belongs to the service's context.
MeetingResponseItemDeleteOperation::MeetingResponseItemDeleteOperation(const MeetingResponseItem& item)
    : objectID_(item.objectID()) {}

void MeetingResponseItemDeleteOperation::main() {
    const auto context = ManagedObjectContextUtils::createContext();
    const auto record = context ? context->existingObjectWithID(objectID_) : nullptr;
    // The record may already have been deleted through another context; that leaves nothing to do,
    // so it is only a warning.
    if (!record) {
        TVN_LOG(TVNLOG_WARNING, u"Meeting response itemId %@ not found", objectID_.uriRepresentation());
        return;
    }
    context->deleteObject(record);
    StoreLog::saveContext(context);
}

// The lock is held through initialization, so no caller gets a half-built service. Code run by
// initSharedInstance must not call instance() on the same thread, as the mutex is not recursive.
std::shared_ptr<MeetingResponseService> MeetingResponseService::instance() {
    std::lock_guard lock(meetingResponseInstanceMutex());
    auto& slot = meetingResponseInstanceSlot();
    if (!slot) {
        // Setup is separate from the constructor because weak_from_this() yields an empty pointer
        // until a shared_ptr owns the object. The private constructor rules out make_shared.
        slot = std::shared_ptr<MeetingResponseService>(new MeetingResponseService());
        slot->initSharedInstance();
    }
    return slot;
}

void MeetingResponseService::resetSharedInstanceForTesting() {
    // The instance is taken out under the lock but shut down after its release, so operations
    // reacting to the cancellation can't block on the instance mutex.
    std::shared_ptr<MeetingResponseService> old;
    {
        std::lock_guard lock(meetingResponseInstanceMutex());
        old = std::exchange(meetingResponseInstanceSlot(), nullptr);
    }
    if (!old)
        return;
    old->timer_->cancel();
    // Running operations keep themselves alive until their reply arrives.
    old->operationQueue_->cancelAllOperations();
}

MeetingResponseService::~MeetingResponseService() {
    // The timer is null if the object goes away before initSharedInstance has created it.
    if (timer_)
        timer_->cancel();
}

// Creates the timer without starting it; scans begin with startMeetingResponsePushProcessing.
void MeetingResponseService::initSharedInstance() {
    operationQueue_ =
        std::make_shared<fnd::OperationQueue>(u"com.tovrin.mail.meetingresponseservice.operationqueue"_s);
    operationQueue_->setMaxConcurrentOperationCount(kMaxConcurrentOperations);
    dispatchQueue_ =
        fnd::DispatchQueue::createSerial(u"com.tovrin.mail.meetingresponseservice.dispatchqueue"_s);
    timer_ = TKTimer::create(timerCompletionBlock(), kGatherInterval, TKTimerDispositionRepeating);
    // The context is created on the queue that uses it. The synchronous call ensures that it
    // exists before the instance is handed out.
    dispatchQueue_->sync([this] { dispatchQueueContext_ = ManagedObjectContextUtils::createContext(); });
}

// The service owns the timer and the timer owns this block, so a strong capture would form a cycle
// and the destructor would not run. The block itself only hops to the dispatch queue, where the
// context may be used.
fnd::Block MeetingResponseService::timerCompletionBlock() {
    const std::weak_ptr<MeetingResponseService> weakSelf = weak_from_this();
    return [weakSelf] {
        const auto self = weakSelf.lock();
        if (!self)
            return;
        self->dispatchQueue_->async([weakSelf] {
            if (const auto service = weakSelf.lock())
                service->enqueuePendingMeetingResponseItemsIntoOperationQueue();
        });
    };
}

void MeetingResponseService::startMeetingResponsePushProcessing() {
    const std::weak_ptr<MeetingResponseService> weakSelf = weak_from_this();
    dispatchQueue_->async([weakSelf] {
        const auto self = weakSelf.lock();
        if (!self)
            return;
        self->timer_->start();
        self->enqueuePendingMeetingResponseItemsIntoOperationQueue();
    });
}

// The arguments are captured by value, since the block runs after the caller has returned. An
// unknown account, a missing record or a failed save ends the work with nothing queued.
void MeetingResponseService::sendMeetingResponseWithStatus(qint64 status, const QString& accountId,
                                                           const QString& collectionId,
                                                           const QString& requestId, const QString& uId,
                                                           const QString& instanceId) {
    const std::weak_ptr<MeetingResponseService> weakSelf = weak_from_this();
    dispatchQueue_->async([weakSelf, status, accountId, collectionId, requestId, uId, instanceId] {
        const auto self = weakSelf.lock();
        if (!self || !self->dispatchQueueContext_)
            return;
        const auto& context = self->dispatchQueueContext_;
        const auto account = TKExchangeAccount::findWithAccountId(accountId, context);
        if (!account) {
            TVN_LOG(TVNLOG_ERROR, u"Unable to find accountId=%@", accountId);
            return;
        }
        const auto record = MeetingResponseItem::findOrCreateWithUidAccount(uId, account, context);
        if (!record)
            return;
        record->setResponseValue(static_cast<qint16>(status));
        record->setCollectionId(collectionId);
        record->setRequestId(requestId);
        record->setInstanceId(instanceId.isEmpty() ? QString() : instanceId);
        // The save has to precede queueing: the operation reopens the record by its object id in a
        // different context, which can't see unsaved changes.
        const auto saved = context->save();
        if (!saved.ok()) {
            StoreLog::logSaveFailure(saved.error());
            return;
        }
        self->enqueueOperationForMeetingResponseItem(record);
    });
}

// Offers every record of the account on each scan, and relies on the duplicate check in
// enqueueOperationForMeetingResponseItem to skip those still being worked on.
void MeetingResponseService::enqueuePendingMeetingResponseItemsIntoOperationQueue() {
    const auto& context = dispatchQueueContext_;
    if (!context)
        return;
    // Records deleted or changed by operations in their own contexts are read fresh.
    context->reset();
    const auto account = TKExchangeAccount::currentLoggedOnAccountUsingManagedObjectContext(context);
    if (!account)
        return;
    auto request = store::FetchRequest::withEntityName(MeetingResponseItem::entityName());
    request.predicate = store::key(_MeetingResponseItemRelationships::exchangeAccount) == account;
    const auto records = StoreLog::fetch<MeetingResponseItem>(context, request);
    if (!records)
        return;
    for (const auto& record : *records)
        enqueueOperationForMeetingResponseItem(record);
}

// Checking and adding are separate steps, kept free of races by running on the serial dispatch
// queue.
void MeetingResponseService::enqueueOperationForMeetingResponseItem(
    const std::shared_ptr<MeetingResponseItem>& item) {
    if (!item)
        return;
    const auto id = item->objectID();
    for (const auto& operation : operationQueue_->operations()) {
        // A finished operation may still be listed for a moment and must not hold back the next
        // attempt for its record.
        if (operation->isFinished())
            continue;
        if (recordIdOfOperation(operation) == id)
            return;
    }
    // A count of exactly 10 still gets an attempt. If that ends in status 5 to 8 the count becomes
    // 11, and the next scan queues the deletion instead.
    if (item->retryCountValue() > kMaxRetryCount)
        operationQueue_->addOperation(std::make_shared<MeetingResponseItemDeleteOperation>(*item));
    else
        operationQueue_->addOperation(std::make_shared<MeetingResponseOperation>(*item));
}

// The empty synchronous block returns only after the work queued before it has run, so operations
// added by that work are counted. Calling this from the dispatch queue itself would deadlock.
bool MeetingResponseService::isIdle() {
    // Record work may queue operations.
    dispatchQueue_->sync([] {});
    return operationQueue_->operationCount() == 0;
}
