/*
 * Attachment downloads enter one operation queue from two sides: user requests, and a prefetch
 * scan that fetches eligible rows and queues an operation for them. The scan is set off by a
 * repeating timer, by the auto-download setting and by Wi-Fi changes, and it runs on a serial
 * gather queue, which also carries the cancelling of prefetches so that the two never overlap. The
 * callbacks of an operation feed the throttling handler, which in turn calls back to stop or start
 * the timer and to set the queue's concurrency. The completion block of an operation then updates
 * the row's prefetch counters and sends analytics. The lock guards the lazily made timer and the
 * adding of operations, and an operation gets its completion block before it is added.
 */
#include "activesync/services/AttachmentDownloadService.h"

#include "activesync/ascontroller/ASController.h"
#include "activesync/engine/EasErrors.h"
#include "activesync/engine/ResponseHeaders.h"
#include "activesync/services/ClientChangePushService.h"
#include "logging/TvnLog.h"
#include "mail/FileAttachment.h"
#include "mail/MessageItem.h"
#include "management/analytics/AnalyticsManager.h"
#include "management/features/FeatureManager.h"
#include "platform/store/Predicate.h"
#include "store/Folder.h"
#include "store/Settings.h"
#include "store/StoreLog.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "store/TKUserManager.h"
#include "util/ReachabilityUtils.h"
#include "util/TKTimer.h"

using namespace Qt::StringLiterals;

namespace {

using DownloadAttachmentA = _FileAttachmentAttributes;
using DownloadAttachmentR = _FileAttachmentRelationships;

// Counts finished downloads by outcome, by reason and by mail or calendar. Statuses other than
// success and failure send nothing, and neither does a reason that is neither user request nor
// prefetch. The description goes out with failure events alone.
void sendDownloadAnalytics(AttachmentDownloadCompletionStatus status, AttachmentDownloadReason reason,
                           bool calendar, const QString& description) {
    if (status != StatusSuccess && status != StatusFailed)
        return;
    const auto analytics = AnalyticsManager::globalInstance();
    if (!analytics)
        return;
    const bool success = status == StatusSuccess;
    if (reason == DownloadReasonUserRequest) {
        if (calendar)
            success ? analytics->sendCalendarAttachmentDownloadUserSuccessEvent()
                    : analytics->sendCalendarAttachmentDownloadUserFailureEventWithDescription(description);
        else
            success ? analytics->sendAttachmentDownloadUserSuccessEvent()
                    : analytics->sendAttachmentDownloadUserFailureEventWithDescription(description);
    } else if (reason == DownloadReasonPrefetch) {
        if (calendar)
            success
                ? analytics->sendCalendarAttachmentDownloadPrefetchSuccessEvent()
                : analytics->sendCalendarAttachmentDownloadPrefetchFailureEventWithDescription(description);
        else
            success ? analytics->sendAttachmentDownloadPrefetchSuccessEvent()
                    : analytics->sendAttachmentDownloadPrefetchFailureEventWithDescription(description);
    }
}

// The value of a header in an error's user info, the name matched in any letter case.
QString userInfoHeader(const QVariantMap& userInfo, const QString& name) {
    // QVariantMap looks keys up with exact case, while HTTP header names have none, so the map is
    // walked instead. If two keys differ only in case, the first in the map's sort order wins. No
    // match gives a null string.
    for (auto it = userInfo.begin(); it != userInfo.end(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value().toString();
    }
    return {};
}

} // namespace

std::shared_ptr<AttachmentDownloadService>
AttachmentDownloadService::create(std::shared_ptr<NetworkActivityIndicatorDelegate> networkStatusDelegate,
                                  std::shared_ptr<GetAttachmentDelegate> getAttachmentDelegate) {
    // Setup takes two steps because shared_from_this and weak_from_this work only once a
    // shared_ptr owns the object. The throttling delegate, the timer block and the queued scan all
    // need such a pointer, so none of them can be set up in the constructor.
    auto service = std::make_shared<AttachmentDownloadService>(Private{}, std::move(networkStatusDelegate),
                                                               std::move(getAttachmentDelegate));
    service->clientThrottlingHandler_->setDelegate(
        std::static_pointer_cast<ClientThrottlingHandlerDelegate>(service));
    // With the setting on, a first scan is queued right away instead of being left to the timer.
    // With it off, no timer is made here; prefetchTimer() makes one when it is first asked for.
    if (Settings::autoDownloadAttachmentsOnWifi()) {
        service->prefetchTimer()->start();
        service->addPendingPrefetchDownloadsToQueue();
    }
    return service;
}

AttachmentDownloadService::AttachmentDownloadService(
    Private, std::shared_ptr<NetworkActivityIndicatorDelegate> networkStatusDelegate,
    std::shared_ptr<GetAttachmentDelegate> getAttachmentDelegate)
    : networkActivityIndicatorDelegate_(std::move(networkStatusDelegate))
    , getAttachmentDelegate_(std::move(getAttachmentDelegate))
    , attachmentDownloadQueue_(u"attachmentDownloadQueue"_s)
    , gatherAttachmentQueue_(fnd::DispatchQueue::createSerial(
          u"com.tovrin.mail.attachmentdownloadservice.gatherAttachmentQueue"_s))
    , clientThrottlingHandler_(ClientThrottlingHandler::create(
          u"AttachmentDownloadService"_s, attachmentServiceDefaultRecoveryConfiguration())) {
    // This is the starting value only; onMaxAllowedConcurrentRequestsChanged replaces it when the
    // throttling handler reports a new limit.
    attachmentDownloadQueue_.setMaxConcurrentOperationCount(kDefaultConcurrency);
}

AttachmentDownloadService::~AttachmentDownloadService() {
    // The timer's block holds only a weak reference, so a tick that races with destruction finds
    // no service and does nothing.
    std::lock_guard lock(lock_);
    if (prefetchTimer_)
        prefetchTimer_->cancel();
}

ClientThrottlingRecoveryConfiguration
AttachmentDownloadService::attachmentServiceDefaultRecoveryConfiguration() {
    ClientThrottlingRecoveryConfiguration configuration(4, 1.5f, 600);
    // One download may still run in the throttled state and at the lowest point of recovery. This
    // agrees with the floor of 1 that onMaxAllowedConcurrentRequestsChanged applies to the queue.
    configuration.throttledStateConcurrency = 1;
    configuration.recoveryStateMinConcurrency = 1;
    return configuration;
}

// ---- Conditions ----

bool AttachmentDownloadService::canScheduleDownloadRequest() const {
    // Only the throttled state blocks; any other state, recovery included, lets prefetching go on.
    // User requests are queued without asking here.
    return clientThrottlingHandler_->clientThrottlingState() != ClientThrottlingStateThrottled;
}

bool AttachmentDownloadService::prefetchConditionsMet() const {
    // The answer holds for the moment of the call only. The scan therefore asks again when it runs
    // on the gather queue, since the setting, the network or the throttling may have changed while
    // it waited.
    return Settings::autoDownloadAttachmentsOnWifi() && ReachabilityUtils::isOnWifi() &&
           canScheduleDownloadRequest();
}

// ---- Timer ----

std::shared_ptr<TKTimer> AttachmentDownloadService::prefetchTimer() {
    // Made on first use, under the lock, so that two threads asking at once get the same timer.
    // The caller decides whether to start or cancel it; creating it here does not start it.
    std::lock_guard lock(lock_);
    if (!prefetchTimer_) {
        // The service owns the timer and the timer owns this block, so a strong reference would
        // form a cycle and keep the service alive for good.
        const std::weak_ptr<AttachmentDownloadService> weakSelf = weak_from_this();
        prefetchTimer_ = TKTimer::create(
            [weakSelf] {
                TVN_LOG(TVNLOG_INFO, u"Inside attachment download prefetch timer completion block");
                const auto self = weakSelf.lock();
                // The setting is read at each tick because the timer can be running while
                // auto-download is off: leaving the throttled state starts it without looking at
                // the setting.
                if (self && Settings::autoDownloadAttachmentsOnWifi())
                    self->addPendingPrefetchDownloadsToQueue();
            },
            kPrefetchTimerInterval, TKTimerDispositionRepeating);
    }
    return prefetchTimer_;
}

bool AttachmentDownloadService::isPrefetchTimerRunning() const {
    // Reads the member directly, since prefetchTimer() would create a timer just to answer the
    // question. A timer that was never made counts as not running.
    std::lock_guard lock(lock_);
    return prefetchTimer_ && !prefetchTimer_->isCancelled();
}

// ---- Prefetch ----

void AttachmentDownloadService::addPendingPrefetchDownloadsToQueue() {
    // Returns at once. The gather queue is serial, so a scan sees the operations queued by the
    // scan before it and skips their attachments. The weak reference keeps a waiting scan from
    // prolonging the service's life.
    const std::weak_ptr<AttachmentDownloadService> weakSelf = weak_from_this();
    gatherAttachmentQueue_->async([weakSelf] {
        if (const auto self = weakSelf.lock())
            self->scanOnGatherQueue();
    });
}

void AttachmentDownloadService::addPendingPrefetchDownloadsToQueueAndWait() {
    // The caller is blocked until the scan has run, which is why a plain this is enough. Call it
    // from outside the gather queue, or the scan would wait behind the very block that called it.
    gatherAttachmentQueue_->sync([this] { scanOnGatherQueue(); });
}

void AttachmentDownloadService::drainGatherQueue() {
    // On a serial queue the empty block runs after everything queued earlier, so on return those
    // scans and prefetch cancellations have run. The downloads they queued may still be in
    // progress.
    gatherAttachmentQueue_->sync([] {});
}

void AttachmentDownloadService::scanOnGatherQueue() {
    if (!prefetchConditionsMet())
        return;
    try {
        // The context and the rows fetched through it live for this scan only. Operations are
        // handed the object ID, not the row, and look the attachment up in their own context.
        const auto context = ManagedObjectContextUtils::createContext();
        const auto account = TKExchangeAccount::findWithAccountId(
            TKUserManager::sharedInstance().loggedOnAccountId(), context);
        if (!account)
            return;
        const auto candidates = attachmentsRequiringPrefetchForAccount(
            account, kMaxPrefetchAttempts, kPrefetchFetchLimit, kCalendarPrefetchDays,
            FeatureManager::isCalendarAttachmentsFeatureEnabled());
        // A fetch that failed or was not made gives nullopt, which is treated here like an empty
        // result: the scan ends quietly and a later one tries again.
        for (const auto& attachment : candidates.value_or(std::vector<std::shared_ptr<FileAttachment>>())) {
            if (!attachment || attachment->isDeleted())
                continue;
            const auto owner = attachment->exchangeAccount();
            queuePrefetchRequestForFileAttachment(attachment, owner ? owner->accountId() : QString());
        }
    } catch (const std::exception& exception) {
        // An exception ends this scan but does not escape into the queue. Attachments queued
        // before it stay queued, and the rest keep their prefetch flag for a later scan.
        TVN_LOG(TVNLOG_ERROR, u"Caught NSExeption %@ adding file attachments to operation queue",
                QString::fromUtf8(exception.what()));
    }
}

std::optional<std::vector<std::shared_ptr<FileAttachment>>>
AttachmentDownloadService::attachmentsRequiringPrefetchForAccount(
    const std::shared_ptr<TKExchangeAccount>& account, qint32 maxPrefetchAttemptCount, qint64 fetchLimit,
    qint32 maxPrefetchDaysForCalendarAttachments, bool shouldPrefetchCalendarAttachments) {
    // Nullopt means that no fetch was made or that it failed; an empty vector means the fetch ran
    // and matched nothing. A limit of 0 never reaches the store.
    if (fetchLimit == 0 || !account)
        return std::nullopt;
    using store::key;
    // These operators build a store predicate rather than compare values here. The attempts test
    // includes the maximum: with a limit of 3, rows with 0, 1, 2 or 3 failed attempts still
    // qualify, which allows four tries in all. The completion block uses the matching test.
    const store::Predicate base = key(DownloadAttachmentA::prefetchRequired) == true &&
                                  key(DownloadAttachmentA::downloadDidCompleteSucessfully) == false &&
                                  key(DownloadAttachmentA::prefetchAttempts) <= maxPrefetchAttemptCount &&
                                  key(DownloadAttachmentR::exchangeAccount) == account;
    // A row must belong to a mail message or, with the calendar option on, to a calendar item or
    // meeting exception. An attachment with no such owner is not fetched.
    store::Predicate owners = key(DownloadAttachmentR::inverseMessageItem).isNotNil();
    if (shouldPrefetchCalendarAttachments) {
        // The negative interval moves the date back: 7 days give now minus 604800 seconds. The
        // window limits calendar attachments only; those of mail messages qualify at any age.
        const fnd::Date since = fnd::Date::now().addingTimeInterval(
            -86400.0 * static_cast<double>(maxPrefetchDaysForCalendarAttachments));
        owners = owners ||
                 (key(DownloadAttachmentR::inverseCalendarItems).isNotNil() &&
                  key(DownloadAttachmentA::dateTimeReceived) >= since) ||
                 (key(DownloadAttachmentR::inverseMeetingException).isNotNil() &&
                  key(DownloadAttachmentA::dateTimeReceived) >= since);
    }
    auto request = store::FetchRequest::withEntityName(FileAttachment::entityName());
    request.predicate = base && owners;
    request.fetchLimit = fetchLimit;
    // The predicate refers to the account object itself, so the fetch runs in that object's
    // context, and the returned rows belong to that context too.
    const auto context = account->managedObjectContext();
    if (!context)
        return std::nullopt;
    auto result = context->fetch<FileAttachment>(request);
    if (!result) {
        const fnd::Error& error = result.error();
        TVN_LOG(TVNLOG_ERROR,
                u"executeFetchRequest failed with Error message=%@, error.domain=%@ and error.code=%ld",
                QVariant(error.userInfo()), error.domain(), static_cast<long>(error.code()));
        return std::nullopt;
    }
    return std::move(*result);
}

fnd::Operation::QueuePriority
AttachmentDownloadService::priorityForPrefetchAttachment(const std::shared_ptr<FileAttachment>& attachment) {
    // Each link may be absent, as for a calendar attachment without a message, and the result is
    // then Low. Inbox attachments go ahead of other folders and sent items come last; all of them
    // rank below the VeryHigh of user requests.
    const auto message = attachment ? attachment->inverseMessageItem() : nullptr;
    const auto folder = message ? message->parentFolder() : nullptr;
    if (!folder)
        return fnd::Operation::QueuePriority::Low;
    switch (folder->folderTypeValue()) {
    case FolderTypeInbox:
        return fnd::Operation::QueuePriority::Normal;
    case FolderTypeSentItems:
        return fnd::Operation::QueuePriority::VeryLow;
    default:
        return fnd::Operation::QueuePriority::Low;
    }
}

void AttachmentDownloadService::queuePrefetchRequestsForFileAttachments(
    const std::vector<std::shared_ptr<FileAttachment>>& attachments, const QString& accountId) {
    // The conditions are checked once for the whole batch. queuePrefetchRequestForFileAttachment
    // does not check them itself, so whoever calls it must have done so first, as the scan does.
    if (!prefetchConditionsMet()) {
        if (!attachments.empty())
            TVN_LOG(TVNLOG_INFO, u"Not adding file attachments due to prefetch conditions not being met");
        return;
    }
    for (const auto& attachment : attachments) {
        if (attachment)
            queuePrefetchRequestForFileAttachment(attachment, accountId);
    }
}

void AttachmentDownloadService::queuePrefetchRequestForFileAttachment(
    const std::shared_ptr<FileAttachment>& attachment, const QString& accountId) {
    // A live operation for the same attachment, whether prefetch or user request, makes another
    // one needless. A cancelled one can remain in the queue until it finishes and must not hold
    // back its replacement.
    const auto existing = existingOperationWithFileAttachmentId(attachment->objectID());
    if (existing && !existing->isCancelled())
        return;
    TVN_LOG(TVNLOG_INFO, u"FileReference = %@, attempts = %d", attachment->fileReference(),
            attachment->prefetchAttemptsValue());
    const std::weak_ptr<AttachmentDownloadService> weakSelf = weak_from_this();
    AttachmentDownloadCallbacks callbacks;
    callbacks.success = [weakSelf](const AttachmentDownloadCallbacks::RequestPtr&) {
        if (const auto self = weakSelf.lock())
            self->onServiceAvailable();
    };
    // These callbacks report only the state of the service to the throttling handler. Attempts and
    // flags of the row are dealt with in the completion block, so both routes, user request and
    // prefetch, share that bookkeeping.
    callbacks.failure = [weakSelf](const AttachmentDownloadCallbacks::RequestPtr&, const fnd::Error& error) {
        const auto self = weakSelf.lock();
        if (self && ErrorEasErrors::isActiveSyncServiceUnavailableError(error))
            self->onServiceUnavailableWithError(error);
    };
    // The attempts count is a snapshot taken at queuing time, and the completion block compares it
    // with the maximum. Clamping comes before the cast because -1 as an unsigned number would be
    // huge, and the first failure would then end prefetching for the row.
    const auto operation = AttachmentDownloadOperation::create(
        attachment->objectID(), std::move(callbacks), getAttachmentDelegate_,
        networkActivityIndicatorDelegate_,
        std::static_pointer_cast<AttachmentDownloadServiceDelegate>(shared_from_this()),
        DownloadReasonPrefetch, static_cast<quint64>(qMax(0, attachment->prefetchAttemptsValue())),
        accountId);
    operation->setQueuePriority(priorityForPrefetchAttachment(attachment));
    TVN_LOG(TVNLOG_INFO, u"Adding prefetch request for fileAttachment %@",
            attachment->objectID().uriRepresentation());
    // The block has to be in place before the operation is added: once in the queue it may start
    // and finish at once, and its result would go unrecorded.
    setCompletionBlockForOperation(operation);
    addDownloadOperationToQueue(operation);
}

// ---- User requests ----

std::shared_ptr<AttachmentDownloadOperation> AttachmentDownloadService::queueUserRequestForFileAttachment(
    const std::shared_ptr<FileAttachment>& attachment, AttachmentDownloadCallbacks callbacks,
    const QString& accountId) {
    // A user request is queued whatever the Wi-Fi, setting or throttling state says; those
    // conditions hold back prefetching only. A null attachment gives a null operation and no
    // callback.
    if (!attachment)
        return nullptr;
    TVN_LOG(TVNLOG_INFO, u"queueUserRequest FileReference = %@", attachment->fileReference());
    // An operation's callbacks are fixed when it is created, so a running download cannot be
    // handed over to this caller. It is cancelled and a new one takes its place. The cancel is
    // asynchronous, so the old operation may still be in the queue when the new one is added.
    if (const auto existing = existingOperationWithFileAttachmentId(attachment->objectID())) {
        TVN_LOG(TVNLOG_INFO, u"%s - found existing operation for file reference %@ - cancelling",
                "queueUserRequestForFileAttachment", attachment->fileReference());
        existing->cancel();
    }
    const std::weak_ptr<AttachmentDownloadService> weakSelf = weak_from_this();
    // The caller's callback is copied out before the member is overwritten, and the wrapper calls
    // the copy. The caller is still told if the service is gone by then. Callbacks other than
    // success and failure pass through unchanged.
    const auto success = callbacks.success;
    callbacks.success = [weakSelf, success](const AttachmentDownloadCallbacks::RequestPtr& request) {
        if (const auto self = weakSelf.lock())
            self->onServiceAvailable();
        if (success)
            success(request);
    };
    const auto failure = callbacks.failure;
    callbacks.failure = [weakSelf, failure](const AttachmentDownloadCallbacks::RequestPtr& request,
                                            const fnd::Error& error) {
        // The throttling step comes before the caller's callback because it cancels everything in
        // the queue. If the caller went first and queued a retry from its callback, that retry
        // would be cancelled along with the rest.
        const auto self = weakSelf.lock();
        if (self && ErrorEasErrors::isActiveSyncServiceUnavailableError(error))
            self->onServiceUnavailableWithError(error);
        if (failure)
            failure(request, error);
    };
    const auto operation = AttachmentDownloadOperation::create(
        attachment->objectID(), std::move(callbacks), getAttachmentDelegate_,
        networkActivityIndicatorDelegate_,
        std::static_pointer_cast<AttachmentDownloadServiceDelegate>(shared_from_this()),
        DownloadReasonUserRequest, static_cast<quint64>(qMax(0, attachment->prefetchAttemptsValue())),
        accountId);
    operation->setQueuePriority(fnd::Operation::QueuePriority::VeryHigh);
    setCompletionBlockForOperation(operation);
    addDownloadOperationToQueue(operation);
    return operation;
}

void AttachmentDownloadService::addDownloadOperationToQueue(
    const std::shared_ptr<AttachmentDownloadOperation>& operation) {
    std::lock_guard lock(lock_);
    attachmentDownloadQueue_.addOperation(operation);
}

std::shared_ptr<AttachmentDownloadOperation>
AttachmentDownloadService::existingOperationWithFileAttachmentId(const store::ManagedObjectID& id) {
    // Returns the first match, whatever its reason, and it may already be cancelled; a caller that
    // needs a live one must check. The cast is needed because the queue hands out plain
    // operations.
    for (const auto& operation : attachmentDownloadQueue_.operations()) {
        auto download = std::dynamic_pointer_cast<AttachmentDownloadOperation>(operation);
        if (download && download->fileAttachmentId() == id)
            return download;
    }
    return nullptr;
}

void AttachmentDownloadService::cancelDownloadOperation(const std::shared_ptr<fnd::Operation>& operation) {
    if (operation)
        operation->cancel();
}

void AttachmentDownloadService::cancelDownloadOperationWithFileAttachmentId(
    const store::ManagedObjectID& id) {
    // The ID alone decides, so a prefetch and a user request are cancelled alike. Without a match
    // nothing happens.
    if (const auto operation = existingOperationWithFileAttachmentId(id)) {
        TVN_LOG(TVNLOG_INFO, u"Cancelling operation with fileReference %@", id.uriRepresentation());
        operation->cancel();
    }
}

fnd::ObserverToken
AttachmentDownloadService::registerOperationQueueObserver(const fnd::KeyValueObserving::Observer& observer) {
    // The observer is told of the current state right after it is registered, so it needs no
    // separate first read. The lock keeps addDownloadOperationToQueue from slipping an operation
    // in between the two steps.
    std::lock_guard lock(lock_);
    auto token = attachmentDownloadQueue_.observeValueForKey(u"operations", observer);
    if (observer)
        observer(u"operations"_s, fnd::KeyValuePhase::DidChange);
    return token;
}

// ---- Completion bookkeeping ----

void AttachmentDownloadService::setCompletionBlockForOperation(
    const std::shared_ptr<AttachmentDownloadOperation>& operation) {
    // The operation owns its completion block, so a strong reference to itself in there would keep
    // it alive.
    const std::weak_ptr<AttachmentDownloadOperation> weakOperation = operation;
    operation->setCompletionBlock([weakOperation] {
        const auto finished = weakOperation.lock();
        if (!finished || !finished->isFinished())
            return;
        const auto status = finished->completionStatus();
        TVN_LOG(TVNLOG_INFO, u"downloadReason = %@ completionStatus = %@",
                AttachmentDownloadShared::downloadReasonToString(finished->downloadReason()),
                AttachmentDownloadShared::completionStatusToString(status));
        // A cancelled download counts as no attempt: the row keeps its prefetch flag and its
        // count, so a later scan can pick it up again, and no analytics are sent.
        if (status == StatusCancelled)
            return;
        QString description;
        bool calendar = false;
        // The operation's own context belongs to its processing queue, so the row is looked up
        // again in a fresh one.
        const auto context = ManagedObjectContextUtils::createContext();
        const auto attachment = std::dynamic_pointer_cast<FileAttachment>(
            context->existingObjectWithID(finished->fileAttachmentId()));
        if (!attachment) {
            TVN_LOG(TVNLOG_ERROR, u"Couldn't find attachment with objectId=%@",
                    finished->fileAttachmentId().uriRepresentation());
        } else {
            if (status == StatusSuccess) {
                attachment->setPrefetchRequiredValue(false);
            } else if (status == StatusFailed) {
                // Failed user requests raise the same count as failed prefetches. With a maximum
                // of 3, a failure that started from count 2 stores 3 and the row still qualifies;
                // one that started from 3 stores 4 and also clears the flag, so scans leave the
                // row out.
                attachment->setPrefetchAttemptsValue(attachment->prefetchAttemptsValue() + 1);
                if (finished->currentRetryCount() >= static_cast<quint64>(kMaxPrefetchAttempts))
                    attachment->setPrefetchRequiredValue(false);
            }
            description = attachment->lastDownloadErrorAnalyticsDescription();
            calendar = attachment->isCalendarAttachment();
            // If the save fails, the stored count and flag stay as they were, so this attempt is
            // not counted. The analytics event is sent all the same.
            const auto saved = context->save();
            if (!saved.ok()) {
                const fnd::Error& error = saved.error();
                TVN_LOG(TVNLOG_ERROR,
                        u"MOC save failed with Error message=%@, error.domain=%@ and error.code=%ld",
                        QVariant(error.userInfo()), error.domain(), static_cast<long>(error.code()));
            }
        }
        // Also reached when the row has vanished; the event then goes out as a mail attachment
        // with an empty description.
        sendDownloadAnalytics(status, finished->downloadReason(), calendar, description);
    });
}

// ---- Switching prefetch ----

void AttachmentDownloadService::setAutoDownloadOnWifi(bool on) {
    // The setting is not stored here. The queued scan and the timer's block read it from Settings,
    // so it must already be on there when this is called, or the scan stops at its first check.
    if (on) {
        TVN_LOG(TVNLOG_INFO, u"AutoDownloadWifi ON");
        prefetchTimer()->start();
        addPendingPrefetchDownloadsToQueue();
    } else {
        TVN_LOG(TVNLOG_INFO, u"AutoDownloadWifi OFF");
        // The timer is stopped before the queue is cleared, so that fewer new scans follow the
        // clearing. The same timer object is kept, and start() is called on it again when
        // prefetching resumes.
        prefetchTimer()->cancel();
        clearPrefetchDownloadsFromQueue();
    }
}

void AttachmentDownloadService::onReachabilityChanged(fnd::Reachability::Status status) {
    // The other branch covers a lost connection, a connection that is not Wi-Fi, and Wi-Fi with
    // the setting off. In each case only prefetches are cancelled; user requests carry on.
    if (status == fnd::Reachability::Status::ReachableViaWiFi && Settings::autoDownloadAttachmentsOnWifi()) {
        TVN_LOG(TVNLOG_INFO, u"Wi-FI reachability detected");
        prefetchTimer()->start();
        addPendingPrefetchDownloadsToQueue();
    } else {
        TVN_LOG(TVNLOG_INFO, u"Wi-FI reachability lost - cancelling existing downloads");
        prefetchTimer()->cancel();
        clearPrefetchDownloadsFromQueue();
    }
}

void AttachmentDownloadService::clearPrefetchDownloadsFromQueue() {
    const std::weak_ptr<AttachmentDownloadService> weakSelf = weak_from_this();
    // Going through the gather queue puts this behind any scan already running or waiting, so the
    // operations that scan adds are cancelled too. Cancelled directly, a scan in progress could
    // add more afterwards.
    gatherAttachmentQueue_->async([weakSelf] {
        const auto self = weakSelf.lock();
        if (!self)
            return;
        for (const auto& operation : self->attachmentDownloadQueue_.operations()) {
            const auto download = std::dynamic_pointer_cast<AttachmentDownloadOperation>(operation);
            if (download && download->downloadReason() == DownloadReasonPrefetch)
                download->cancel();
        }
    });
}

void AttachmentDownloadService::clearAllDownloadOperationsFromQueue() {
    TVN_LOG(TVNLOG_INFO, u"Cancelling all download operations. Operation count - %lu",
            static_cast<unsigned long>(attachmentDownloadQueue_.operationCount()));
    // Takes user requests as well as prefetches, unlike clearPrefetchDownloadsFromQueue, and acts
    // at once on the calling thread.
    attachmentDownloadQueue_.cancelAllOperations();
}

// ---- Throttling ----

void AttachmentDownloadService::onServiceUnavailableWithError(const fnd::Error& error) {
    // Other kinds of unavailability are ignored here: the queue keeps running, and the failed
    // download is counted by its completion block.
    if (!ErrorEasErrors::isActiveSyncServiceUnavailableErrorOfTypeThrottle(error))
        return;
    if (!FeatureManager::clientThrottlingHandlerEnhancement()) {
        TVN_LOG(TVNLOG_WARNING,
                u"Can't handle service unavailable error. Client throttling handler feature is disabled");
        return;
    }
    const QString reason = userInfoHeader(error.userInfo(), u"X-MS-ASThrottle"_s);
    TVN_LOG(TVNLOG_INFO, u"Service is unavailable. Error Message - %@. Reason - %@",
            error.userInfo().value(QString::fromUtf16(fnd::kLocalizedDescriptionKey)).toString(), reason);
    // The controller's converted error always carries a Retry-After, 0 when the server named none: a
    // wait that is not in the future counts as none, or the throttling would end at once.
    double retryAfter = 0;
    // A missing header leaves 0 and so falls under the same default as a useless value. A wait of
    // 120 is passed on as 120, while 0 or -5 is replaced.
    if (const auto value = DictionaryResponseHeaders::retryAfterHeaderValue(error.userInfo()))
        retryAfter = StringHttpResponse::numberFromHttpRetryAfterHeaderValue(*value);
    if (retryAfter <= 0) {
        TVN_LOG(
            TVNLOG_ERROR,
            u"RetryAfter time not available in http response headers. Taking default RetryAfter time - %f",
            kDefaultRetryAfter);
        retryAfter = kDefaultRetryAfter;
    }
    // The queue is emptied before the handler is told, so the state and concurrency it then
    // reports apply to a queue whose earlier requests have been cancelled. The cancelled
    // prefetches keep their flag and can return in a later scan.
    clearAllDownloadOperationsFromQueue();
    clientThrottlingHandler_->handleServiceUnavailableWithRetryAfter(retryAfter, reason);
}

void AttachmentDownloadService::onServiceAvailable() {
    clientThrottlingHandler_->handleServiceAvailable();
}

void AttachmentDownloadService::onClientThrottlingStateChanged(ClientThrottlingState state) {
    TVN_LOG(TVNLOG_INFO, u"Client throttling state changed to - %@",
            ClientThrottlingHandlerUtils::descriptionForClientThrottlingState(state));
    // Leaving the throttled state only restarts the timer; no scan is queued here, so prefetching
    // resumes with a tick. Starting it regardless of setting or network does no harm, because the
    // tick and the scan check those themselves.
    if (state == ClientThrottlingStateThrottled) {
        TVN_LOG(TVNLOG_INFO, u"Stopping prefetch timer");
        prefetchTimer()->cancel();
    } else {
        TVN_LOG(TVNLOG_INFO, u"Starting prefetch timer");
        prefetchTimer()->start();
    }
}

void AttachmentDownloadService::onMaxAllowedConcurrentRequestsChanged(quint64 concurrency) {
    TVN_LOG(TVNLOG_INFO,
            u"Attachment download queue concurrency changed. Old concurrency - %ld New concurrency - %lu",
            static_cast<long>(attachmentDownloadQueue_.maxConcurrentOperationCount()),
            static_cast<unsigned long>(concurrency));
    // A limit of 0 is raised to 1, so the queue can still move and a success can reach the
    // throttling handler; 3 stays 3. The maximum is taken on the unsigned value, before the
    // narrowing to int.
    attachmentDownloadQueue_.setMaxConcurrentOperationCount(static_cast<int>(qMax<quint64>(1, concurrency)));
}

// ---- The controller's side ----

std::shared_ptr<AsyncOperationHandle> ControllerAttachmentDelegate::getAttachmentForAccountId(
    const QString& accountId, const std::shared_ptr<AsyncGetAttachmentRequest>& request, fnd::Error* error) {
    // Forwards to the process-wide controller, with the handle and the error passed through
    // unchanged. Operations know only the delegate interface, so they can be run against another
    // implementation.
    return ASController::sharedInstance().getAttachmentForAccountId(accountId, request, error);
}

void ControllerAttachmentDelegate::reportAuthFailedErrorDuringAttachmentDownloadWithAccountId(
    const QString& accountId) {
    ASController::sharedInstance().reportAuthFailedErrorDuringAttachmentDownloadWithAccountId(accountId);
}

void ControllerAttachmentDelegate::showNetworkActivityIndicator() {
    // Nothing is counted here: each show and hide goes straight on, so pairing them is up to the
    // caller.
    ASController::sharedInstance().showNetworkActivityIndicator();
}

void ControllerAttachmentDelegate::hideNetworkActivityIndicator() {
    ASController::sharedInstance().hideNetworkActivityIndicator();
}
