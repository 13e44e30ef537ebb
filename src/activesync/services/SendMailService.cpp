// The outbox service: its queue, timer and scan, per-message requests, states and the delegate side
// of its operations.
#include "activesync/services/SendMailService.h"

#include "activesync/ascontroller/ASController.h"
#include "activesync/ascontroller/ControllerServices.h"
#include "logging/TvnLog.h"
#include "mail/MessageItem.h"
#include "mail/OutboxItem.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/FileManager.h"
#include "platform/store/Predicate.h"
#include "store/StoreLog.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "store/TKUserManager.h"
#include "util/FileManagerUtils.h"
#include "util/TKTimer.h"

using namespace Qt::StringLiterals;

namespace {

// Guards the pointer below, both when it is first filled and when a test takes it away.
std::mutex outboxServiceInstanceMutex;
std::shared_ptr<SendMailService> outboxServiceInstance;

void logOutboxLookupFailure(const store::ManagedObjectID& id, const fnd::Error& error) {
    TVN_LOG(TVNLOG_ERROR,
            u"existingObjectWithId for objectId=%@ failed with Error message=%@, error.domain=%@ and "
            u"error.code=%ld",
            id.uriRepresentation(), error.description(), error.domain(), static_cast<long>(error.code()));
}

// The mail model's view of the outbox: it asks the service's states and hands it deletes.
class OutboxServiceForMailModel : public MessageOutboxService {
public:
    // The context passed in is not used; the service opens its own for the lookup. The answer
    // always holds a value, since an item that cannot be found counts as pending.
    std::optional<qint64>
    outboxStateForOutboxItemWithObjectId(const store::ManagedObjectID& outboxItem,
                                         const store::ManagedObjectContextPtr&) override {
        return static_cast<qint64>(
            SendMailService::sharedInstance()->outboxStateForOutboxItemWithObjectId(outboxItem));
    }
    // Empty unless the item is in the failed state, so a cancelled send gives no error here.
    std::optional<qint64>
    outboxErrorStateForItemWithObjectId(const store::ManagedObjectID& outboxItem,
                                        const store::ManagedObjectContextPtr&) override {
        return SendMailService::sharedInstance()->outboxErrorStateForItemWithObjectId(outboxItem);
    }
    // Returns before anything is deleted: the service does the work later on its own queue.
    void deleteMessageWithObjectId(const store::ManagedObjectID& message) override {
        SendMailService::sharedInstance()->deleteMessageWithObjectId(message);
    }
    void removeFilePathForOutboxItemRelativePath(const QString& relativePath) override {
        SendMailService::removeFilePathForOutboxItemRelativePath(relativePath);
    }
};

} // namespace

// A service that took the protected data for unavailable until told otherwise held every message
// that Send accepted in a process whose start-up never told it (one launched into the diagnostics
// tool): the device's own state is the start.
SendMailService::SendMailService()
    : protectedDataAvailable_(fnd::Device::isProtectedDataAvailable()) {}

// The timer's callback holds the service weakly, so a running timer does not keep the service
// alive and has to be stopped here.
SendMailService::~SendMailService() {
    if (timer_)
        timer_->cancel();
}

std::shared_ptr<SendMailService> SendMailService::sharedInstance() {
    std::lock_guard lock(outboxServiceInstanceMutex);
    if (!outboxServiceInstance) {
        outboxServiceInstance = std::shared_ptr<SendMailService>(new SendMailService());
        // The adapter keeps no pointer to the service but asks for the shared instance on each
        // call. It is registered together with a new instance, so after a reset the next call of
        // this method connects the mail model again.
        MailModelServices::setOutbox(std::make_shared<OutboxServiceForMailModel>());
    }
    return outboxServiceInstance;
}

// Shuts the service down in an order that leaves no work behind: the timer first so that no new
// scan is posted, then the blocks already queued, which may still add operations, then the
// operations, and last the blocks their completions posted.
void SendMailService::resetSharedInstanceForTesting() {
    std::shared_ptr<SendMailService> previous;
    {
        std::lock_guard lock(outboxServiceInstanceMutex);
        // Taken out under the lock but shut down outside it, because work that is still ending may
        // ask for the shared instance and would block on this mutex.
        previous = std::move(outboxServiceInstance);
    }
    if (!previous)
        return;
    if (previous->timer_)
        previous->timer_->cancel();
    previous->drainServiceQueue();
    if (previous->outboxOperationQueue_) {
        // A suspended queue starts nothing, so operations still waiting in it might never leave
        // and the wait below would run its full 60 seconds.
        previous->outboxOperationQueue_->setSuspended(false);
        previous->outboxOperationQueue_->cancelAllOperations();
        // The main loop keeps running: saves of the operations' contexts are merged on it.
        fnd::MainLoop::runUntil([&] { return previous->outboxOperationQueue_->operationCount() == 0; }, 60);
    }
    // A second drain, since operations that ended during the wait have posted their failure
    // handling to the service queue.
    previous->drainServiceQueue();
    MailModelServices::setOutbox(nullptr);
}

// Created on first use under the lock, so two threads asking at the same moment get the same
// queue.
fnd::OperationQueue& SendMailService::outboxOperationQueue() {
    std::lock_guard lock(membersMutex_);
    if (!outboxOperationQueue_)
        outboxOperationQueue_ =
            std::make_unique<fnd::OperationQueue>(u"com.tovrin.tekumail.outboxservice.operationqueue"_s);
    return *outboxOperationQueue_;
}

// This serial queue is what protects dispatchContext_: the service uses that context inside blocks
// posted here and needs no lock for it.
const fnd::DispatchQueuePtr& SendMailService::serviceDispatchQueue() {
    std::lock_guard lock(membersMutex_);
    if (!serviceDispatchQueue_) {
        serviceDispatchQueue_ =
            fnd::DispatchQueue::createSerial(u"com.tovrin.tekumail.outboxservice.dispatchqueue"_s);
        // Posted before the queue is handed to anyone, so it is the first block to run and each
        // later block finds the context in place.
        serviceDispatchQueue_->async(
            [this] { dispatchContext_ = ManagedObjectContextUtils::createContext(); });
    }
    return serviceDispatchQueue_;
}

std::shared_ptr<TKTimer> SendMailService::timer() {
    std::lock_guard lock(membersMutex_);
    if (!timer_) {
        // The service owns the timer, so a strong reference in the callback would form a cycle and
        // neither would ever be freed. A tick after the service is gone does nothing.
        const std::weak_ptr<SendMailService> weak = weak_from_this();
        timer_ = TKTimer::create(
            [weak] {
                if (const auto service = weak.lock())
                    service->timerCallback();
            },
            kScanInterval, TKTimerDispositionRepeating);
    }
    // The same timer object is cancelled and started again as the network or the auto-start
    // setting changes; it is not replaced.
    return timer_;
}

bool SendMailService::isTimerRunning() const {
    std::lock_guard lock(membersMutex_);
    // Looks without creating: before the first start there is no timer and the answer is false.
    return timer_ && !timer_->isCancelled() && timer_->timerOperation();
}

// Waits until the blocks queued so far have run. Off the main thread there is no time limit; on it
// the wait gives up after 60 seconds. A block on the service queue must not call this, as it would
// wait for work queued behind itself.
void SendMailService::drainServiceQueue() {
    if (!fnd::DispatchQueue::isMainThread()) {
        serviceDispatchQueue()->sync([] {});
        return;
    }
    // On the main thread the main loop keeps running meanwhile.
    auto done = std::make_shared<std::atomic<bool>>(false);
    // The flag is shared with the block because the wait can time out first; the block may then
    // set it after this method has returned.
    serviceDispatchQueue()->async([done] { *done = true; });
    fnd::MainLoop::runUntil([done] { return done->load(); }, 60);
}

// ---- Control ----

void SendMailService::startSendMailProcessing() {
    TVN_LOG(TVNLOG_INFO, u"startSendMailProcessing entry");
    // The timer starts whatever the auto-start setting says; each scan checks the setting itself
    // and does nothing while it is off.
    timer()->start();
    auto self = shared_from_this();
    // Scans at once, so pending mail does not wait for the timer's first interval.
    serviceDispatchQueue()->async([self] { self->addPendingOutboxItemsToOperationQueue(); });
}

void SendMailService::setAllowQueueAutoStart(bool allow) {
    // The exchange reads and sets the flag in one step, so of two callers passing the same new
    // value just one starts or stops the timer. Switching it off ends the scans, while operations
    // already queued go on and submissions by the user are still accepted.
    const bool previous = allowQueueAutoStart_.exchange(allow);
    if (previous == allow)
        return;
    if (allow)
        startSendMailProcessing();
    else
        timer()->cancel();
}

void SendMailService::onReachabilityChanged(const fnd::Reachability& reachability) {
    if (reachability.currentStatus() == fnd::Reachability::Status::NotReachable) {
        TVN_LOG(TVNLOG_INFO, u"Network connection lost - stopping the outbox timer");
        // Stops the periodic scans and nothing else; operations in the queue are left to end by
        // themselves.
        timer()->cancel();
        return;
    }
    // Any change to a reachable network brings an immediate scan, even if the timer was already
    // running. Items held by an unfinished operation are left out of it, so repeated changes do
    // not queue them twice.
    if (allowQueueAutoStart_.load())
        startSendMailProcessing();
}

void SendMailService::timerCallback() {
    auto self = shared_from_this();
    // The scan uses dispatchContext_, so the tick moves from the timer's thread to the service
    // queue.
    serviceDispatchQueue()->async([self] {
        TVN_LOG(TVNLOG_INFO, u"Inside outbox service timer callback");
        self->addPendingOutboxItemsToOperationQueue();
    });
}

// ---- Queue ----

std::vector<std::shared_ptr<SendMailOperation>> SendMailService::operations() const {
    std::vector<std::shared_ptr<SendMailOperation>> result;
    std::unique_lock lock(membersMutex_);
    if (!outboxOperationQueue_)
        return result;
    // Copies the list under the lock and goes through it without, so the lock is not held while
    // the operations are examined.
    const auto all = outboxOperationQueue_->operations();
    lock.unlock();
    for (const auto& operation : all) {
        if (auto send = std::dynamic_pointer_cast<SendMailOperation>(operation))
            result.push_back(std::move(send));
    }
    return result;
}

// Finds the operation that is waiting or running for the item, which is the guard against sending
// a message twice. Null means a new one may be added.
std::shared_ptr<SendMailOperation>
SendMailService::operationForOutboxItemId(const store::ManagedObjectID& outboxItemId) const {
    const QString uri = outboxItemId.uriRepresentation();
    for (const auto& operation : operations()) {
        // Ids are compared by URI because they come from different contexts. A finished operation
        // may still be listed and must not count, or a retry right after a failure would be
        // refused.
        if (operation->outboxItemId().uriRepresentation() == uri && !operation->isFinished())
            return operation;
    }
    return nullptr;
}

std::vector<store::ManagedObjectID> SendMailService::queuedOutboxItemIds() const {
    std::vector<store::ManagedObjectID> ids;
    for (const auto& operation : operations()) {
        if (!operation->isFinished())
            ids.push_back(operation->outboxItemId());
    }
    return ids;
}

fnd::ObserverToken
SendMailService::addOutboxServiceOperationQueueObserver(fnd::KeyValueObserving::Observer observer) {
    return outboxOperationQueue().observeValueForKey(u"operations", std::move(observer));
}

// The items live in the account's context, so use them where that context may be used. A null
// account and a failed fetch both give an empty list, the latter with a log line.
std::vector<std::shared_ptr<OutboxItem>>
SendMailService::outboxItemsForAccount(const std::shared_ptr<TKExchangeAccount>& account,
                                       const std::vector<store::ManagedObjectID>& excludedIds) {
    std::vector<std::shared_ptr<OutboxItem>> result;
    if (!account)
        return result;
    auto request = store::FetchRequest::withEntityName(OutboxItem::entityName());
    request.predicate = store::key(_OutboxItemRelationships::exchangeAccount) == account;
    const auto fetched = account->managedObjectContext()->fetch<OutboxItem>(request);
    if (!fetched) {
        TVN_LOG(TVNLOG_ERROR, u"Fetching the outbox items failed: %@", fetched.error().description());
        return result;
    }
    // With items A, B and C stored and A excluded, B and C come back. A set of URIs keeps this to
    // one lookup per item.
    QSet<QString> excluded;
    for (const auto& id : excludedIds)
        excluded.insert(id.uriRepresentation());
    for (const auto& item : *fetched) {
        if (item && !excluded.contains(item->objectID().uriRepresentation()))
            result.push_back(item);
    }
    return result;
}

// One scan: queues the logged-on account's items that no operation holds and whose last error
// still permits an automatic retry. It uses dispatchContext_ and must run on the service queue.
void SendMailService::addPendingOutboxItemsToOperationQueue() {
    // Checked when the scan runs and not when it is posted, so a scan still waiting when
    // auto-start is switched off does nothing.
    if (!allowQueueAutoStart_.load()) {
        TVN_LOG(TVNLOG_INFO,
                u"Not adding pending items to operation queue because self.allowQueueAutoStart is NO");
        return;
    }
    // Reads the errors and retry counts afresh, as the operations stored them through their own
    // contexts.
    dispatchContext_->reset();
    const auto account = TKExchangeAccount::findWithAccountId(
        TKUserManager::sharedInstance().loggedOnAccountId(), dispatchContext_);
    if (!account)
        return;
    TVN_LOG(TVNLOG_INFO, u"SendMailService - scanning for pending outbox items to send");
    const auto items = outboxItemsForAccount(account, queuedOutboxItemIds());
    if (items.empty())
        TVN_LOG(TVNLOG_INFO, u"SendMailService - found no outbox items to send");
    std::vector<std::shared_ptr<OutboxItem>> taken;
    for (const auto& item : items) {
        // An item without a recorded error counts as 0 here.
        const qint64 last = item->lastSendMailAttemptError().value_or(0);
        const QString id = item->objectID().uriRepresentation();
        // These items stay in the outbox, and later scans pass over them too while the error
        // stands. The retry methods further down do not look at it, so the user can still send
        // them.
        if (SendMailStatuses::isNeverRetriedByScans(last)) {
            TVN_LOG(TVNLOG_ERROR, u"Last send error for objectId=%@ was %@ - not attempting retry", id,
                    SendMailStatuses::stringFromSendMailOperationStatus(last));
            continue;
        }
        // HTTP 413 means the request was too large for the server. With a retry count of 0 or 1
        // the item is tried again; from 2 on, scans leave it alone.
        if (last == SendMailStatusHttp413 && item->retryCountValue() >= 2) {
            TVN_LOG(TVNLOG_WARNING,
                    u"Not retrying outboxItem=%@ as max retry count for HTTP 413 errors has been exceeded",
                    id);
            continue;
        }
        TVN_LOG(TVNLOG_INFO, u"Attempting retry of outboxItem=%@", id);
        taken.push_back(item);
    }
    // The scan reason keeps failures quiet: the message is refreshed, but no notification is
    // posted each time a background attempt fails.
    enqueueOutboxItems(taken, OperationSubmissionReasonOutboxScan);
}

// Creates one operation per item and adds them together without waiting for them. It does not look
// for operations that already hold an item, so callers must do that first, on the service queue.
void SendMailService::enqueueOutboxItems(const std::vector<std::shared_ptr<OutboxItem>>& items,
                                         OperationSubmissionReason reason) {
    if (items.empty())
        return;
    std::vector<fnd::OperationPtr> added;
    // Operations get the service as a weak delegate, so a queued send does not keep the service
    // alive.
    const std::weak_ptr<SendMailServiceDelegate> delegate = shared_from_this();
    for (const auto& item : items) {
        TVN_LOG(TVNLOG_INFO, u"Adding operation with outboxItemId=%@ to operation queue",
                item->objectID().uriRepresentation());
        // This reads the item's id and account right here, so the call has to be made where the
        // item's context may be used. Afterwards the operation works from the id and does not need
        // this context.
        auto operation =
            SendMailOperation::initWithOutboxItem(item, delegate, reason, [](const QString& relative) {
                return FileManagerUtils::absoluteFilePathForDocumentsRelativeFilePath(relative);
            });
        // Set before the operation is added, because an operation may start and finish as soon as
        // it is in the queue.
        operation->setCompletionBlock(completionBlockForSendMailOperation(operation));
        added.push_back(operation);
    }
    (void)outboxOperationQueue().addOperationsWaitUntilFinished(added, false);
}

fnd::Block
SendMailService::completionBlockForSendMailOperation(const std::shared_ptr<SendMailOperation>& operation) {
    const std::weak_ptr<SendMailService> weakService = weak_from_this();
    // Held strongly: the queue lets go of the operation before its completion block runs (the block
    // is released once it ran).
    return [weakService, finished = operation] {
        // The status is final here, since the operation has finished by the time its completion
        // block runs.
        const qint64 status = finished->completionStatus();
        TVN_LOG(TVNLOG_INFO, u"Send of outboxItem=%@ ended with %@",
                finished->outboxItemId().uriRepresentation(),
                SendMailStatuses::stringFromSendMailOperationStatus(status));
        SendMailStatuses::sendMailTransmissionAnalyticsEventForStatus(status);
        // A successful operation has deleted its outbox item, so there is nothing left to refresh.
        // Other outcomes go to the failure handler, cancelling included.
        if (status == SendMailStatusSuccess)
            return;
        if (const auto service = weakService.lock())
            service->onSendMailOperationFailureForOperation(finished);
    };
}

// Runs for each outcome but success. The completion block may come on any thread, so the work
// moves to the service queue, where dispatchContext_ may be used.
void SendMailService::onSendMailOperationFailureForOperation(
    const std::shared_ptr<SendMailOperation>& operation) {
    auto self = shared_from_this();
    serviceDispatchQueue()->async([self, operation] {
        fnd::Error error;
        const auto item = std::dynamic_pointer_cast<OutboxItem>(
            self->dispatchContext_->existingObjectWithID(operation->outboxItemId(), &error));
        // An expected case: deleting a message cancels its operation and removes the item, so when
        // the cancelled operation ends there is no item to refresh and nobody to notify.
        if (!item) {
            TVN_LOG(
                TVNLOG_INFO,
                u"Couldn't find outbox item in completion block of sendmail - it might have been deleted");
            TVN_LOG(TVNLOG_WARNING, u"Error finding outboxItem in completion block");
            return;
        }
        // Done and saved whatever the submission reason, so a failed scan also changes how the
        // message is shown.
        item->associatedMessageShouldRedisplay();
        self->saveDispatchContext();
        const qint64 status = operation->completionStatus();
        // Notifications are for sends the user asked for and did not cancel. An authentication
        // failure in a scan therefore posts nothing, while the same failure after a tap on Send
        // posts the authentication notification in place of the general one.
        if (operation->operationSubmissionReason() != OperationSubmissionReasonUser ||
            status == SendMailStatusSendCancelled)
            return;
        if (status == SendMailStatusAuthFailed)
            NotificationDispatcher::postAuthFailedNotificationForAccountId(operation->accountId());
        else
            NotificationDispatcher::postSendMailFailedNotificationForAccountId(operation->accountId());
    });
}

// A failed save is logged and not reported, so callers carry on as if it had worked.
void SendMailService::saveDispatchContext() {
    const auto saved = dispatchContext_->save();
    if (!saved.ok()) {
        const auto& error = saved.error();
        TVN_LOG(TVNLOG_ERROR, u"MOC save failed with Error message=%@, error.domain=%@ and error.code=%ld",
                error.description(), error.domain(), static_cast<long>(error.code()));
    }
}

// ---- Per message ----

std::shared_ptr<MessageItem>
SendMailService::fetchMessageForRequest(const store::ManagedObjectID& messageId) {
    // The reset discards objects fetched from this context before, so call this first in a block
    // and do not keep using older items after it.
    dispatchContext_->reset();
    fnd::Error error;
    auto message =
        std::dynamic_pointer_cast<MessageItem>(dispatchContext_->existingObjectWithID(messageId, &error));
    if (!message)
        logOutboxLookupFailure(messageId, error);
    return message;
}

// Stops the send but keeps the outbox item and its message. With no waiting or running operation
// for the item, nothing happens.
void SendMailService::cancelMessageWithObjectId(const store::ManagedObjectID& messageId) {
    auto self = shared_from_this();
    serviceDispatchQueue()->async([self, messageId] {
        self->dispatchContext_->reset();
        fnd::Error error;
        const auto message = std::dynamic_pointer_cast<MessageItem>(
            self->dispatchContext_->existingObjectWithID(messageId, &error));
        // Does its own lookup instead of using fetchMessageForRequest, because a missing message
        // is normal here: the send may have ended before the cancel arrived. It is logged as
        // information, not as an error.
        if (!message) {
            TVN_LOG(TVNLOG_INFO,
                    u"Couldn't find messageItemID=%@ in operation queue with error=%@- likely already sent "
                    u"or failed",
                    messageId.uriRepresentation(), error.description());
            return;
        }
        const auto item = message->inverseOutboxItem();
        if (!item) {
            TVN_LOG(TVNLOG_ERROR, u"outbox message item %@ had no associated outbox item",
                    messageId.uriRepresentation());
            return;
        }
        if (const auto operation = self->operationForOutboxItemId(item->objectID()))
            operation->cancel();
    });
}

void SendMailService::deleteMessageWithObjectId(const store::ManagedObjectID& messageId) {
    auto self = shared_from_this();
    serviceDispatchQueue()->async([self, messageId] {
        const auto message = self->fetchMessageForRequest(messageId);
        if (!message)
            return;
        const auto item = message->inverseOutboxItem();
        if (!item) {
            TVN_LOG(TVNLOG_ERROR,
                    u"Message submitted for deletion does not have a corresponding outbox item");
            return;
        }
        // Cancelled before the item is deleted, so a waiting operation does not go on to send a
        // message the user has removed. Cancelling does not wait for the operation to end; its
        // completion then finds no item and stops there.
        if (const auto operation = self->operationForOutboxItemId(item->objectID()))
            operation->cancel();
        self->dispatchContext_->deleteObject(item);
        self->saveDispatchContext();
    });
}

// Sends again at the user's request whatever the last error was, including errors and 413 counts
// that make scans skip the item.
void SendMailService::retrySendOfMessageWithObjectId(const store::ManagedObjectID& messageId) {
    auto self = shared_from_this();
    serviceDispatchQueue()->async([self, messageId] {
        const auto message = self->fetchMessageForRequest(messageId);
        if (!message)
            return;
        const auto item = message->inverseOutboxItem();
        if (!item) {
            TVN_LOG(TVNLOG_ERROR, u"Submitted message does not have a corresponding outbox item!");
            return;
        }
        // The item is already waiting or being sent, and a second operation would send the message
        // twice.
        if (self->operationForOutboxItemId(item->objectID()))
            return;
        TVN_LOG(TVNLOG_INFO, u"Re-adding messageitem with objectId=%@ to outbox dispatch queue",
                messageId.uriRepresentation());
        self->enqueueOutboxItems({item}, OperationSubmissionReasonUser);
    });
}

// Takes each item of the logged-on account that no unfinished operation holds. The last error is
// not checked, so items that have not been tried yet are queued as well.
void SendMailService::retryAllOutboxItemsInErrorState() {
    auto self = shared_from_this();
    serviceDispatchQueue()->async([self] {
        self->dispatchContext_->reset();
        const auto account = TKExchangeAccount::findWithAccountId(
            TKUserManager::sharedInstance().loggedOnAccountId(), self->dispatchContext_);
        if (!account)
            return;
        // These count as submitted by the user, so each one that fails posts its own notification.
        self->enqueueOutboxItems(outboxItemsForAccount(account, self->queuedOutboxItemIds()),
                                 OperationSubmissionReasonUser);
    });
}

// ---- State ----

bool SendMailService::outboxItemIsBeingSent(const store::ManagedObjectID& outboxItemId) const {
    const QString uri = outboxItemId.uriRepresentation();
    for (const auto& operation : operations()) {
        // Just a running operation counts. An item whose operation still waits in the queue is not
        // being sent yet.
        if (operation->outboxItemId().uriRepresentation() == uri && operation->isExecuting()) {
            TVN_LOG(TVNLOG_INFO, u"Found send in progress state for outboxItemID=%@", uri);
            return true;
        }
    }
    return false;
}

OutboxState
SendMailService::outboxStateForOutboxItemWithObjectId(const store::ManagedObjectID& outboxItemId) const {
    // Asked first because the stored error may be that of an earlier attempt: an item being
    // retried shows as sending, not as failed.
    if (outboxItemIsBeingSent(outboxItemId))
        return OutboxStateSending;
    // A new context for each call keeps this independent of the service queue, so the mail model
    // need not be on that queue to ask.
    const auto context = ManagedObjectContextUtils::createContext();
    fnd::Error error;
    const auto item =
        std::dynamic_pointer_cast<OutboxItem>(context->existingObjectWithID(outboxItemId, &error));
    // An item that is gone, for instance because its send succeeded a moment ago, counts as
    // pending and not as failed.
    if (!item) {
        logOutboxLookupFailure(outboxItemId, error);
        return OutboxStatePending;
    }
    TVN_LOG(TVNLOG_INFO, u"Found not in progress item");
    const auto last = item->lastSendMailAttemptError();
    // No recorded error gives pending, a cancelled send also gives pending, and any other value,
    // such as HTTP 413, gives failed.
    return last && *last != SendMailStatusSendCancelled ? OutboxStateFailed : OutboxStatePending;
}

std::optional<qint64>
SendMailService::outboxErrorStateForItemWithObjectId(const store::ManagedObjectID& outboxItemId) const {
    // Shares the rule of the state query, so an error is returned only for an item that is also
    // shown as failed.
    if (outboxStateForOutboxItemWithObjectId(outboxItemId) != OutboxStateFailed) {
        TVN_LOG(TVNLOG_INFO, u"Outbox error state request for objectId=%@ which is not in the error state",
                outboxItemId.uriRepresentation());
        return std::nullopt;
    }
    const auto context = ManagedObjectContextUtils::createContext();
    fnd::Error error;
    const auto item =
        std::dynamic_pointer_cast<OutboxItem>(context->existingObjectWithID(outboxItemId, &error));
    // The item is read a second time in another context and may have been deleted or changed since
    // the state was worked out, so both the item and its error are checked again.
    if (!item) {
        logOutboxLookupFailure(outboxItemId, error);
        return std::nullopt;
    }
    const auto last = item->lastSendMailAttemptError();
    return last ? std::optional<qint64>(*last) : std::nullopt;
}

// ---- Utilities and delegate ----

void SendMailService::removeFilePathForOutboxItemRelativePath(const QString& relativePath) {
    // The file work is kept off the caller's queue, so the file may still exist when this returns.
    // The block has its own copy of the path, and the caller may clear the item's path at once. A
    // path that cannot be resolved is ignored, and a failed removal is just logged.
    fnd::DispatchQueue::global()->async([relativePath] {
        const auto path = FileManagerUtils::absoluteFilePathForDocumentsRelativeFilePath(relativePath);
        if (!path)
            return;
        const auto removed = fnd::FileManager::removeItem(*path);
        if (!removed.ok()) {
            TVN_LOG(TVNLOG_ERROR,
                    u"Failed to delete outbox file at absolutefilePath=%@ with error.domain=%@ and "
                    u"error.code=%ld",
                    *path, removed.error().domain(), static_cast<long>(removed.error().code()));
        }
    });
}

// Called by a running operation through its delegate pointer. A null result means the request did
// not start and no callback will follow, so the operation has to end the send from `error`.
std::shared_ptr<AsyncOperationHandle> SendMailService::asyncSendMailForAccountId(
    const QString& accountId, const std::shared_ptr<AsyncSendMailRequest>& request, fnd::Error* error) {
    return ASController::sharedInstance().asyncSendMailForAccountId(accountId, request, error);
}

// Passes the callbacks on unchanged and does not switch queues; moving them onto the operation's
// own queue is the operation's task.
std::shared_ptr<OutboxAttachmentDownload> SendMailService::getAttachmentSyncForAccountId(
    const QString& accountId, const std::shared_ptr<FileAttachment>& attachment, fnd::Block success,
    OutboxAttachmentDownloads::FailureCallback failure, fnd::Block cancelled, fnd::Error* error) {
    return OutboxAttachmentDownloads::shared()->downloadAttachment(
        accountId, attachment, std::move(success), std::move(failure), std::move(cancelled), error);
}
