// The send operation's life: start, the attachment downloads, the transmission, the server's answer
// and the one completion.
#include "activesync/services/SendMailOperation.h"

#include "activesync/commands/SendMailResponse.h"
#include "activesync/engine/AsyncRequests.h"
#include "activesync/setup/ActiveSyncPolicyManager.h"
#include "ews_activesync_shared/AsyncOperationHandle.h"
#include "logging/TvnLog.h"
#include "mail/FileAttachment.h"
#include "mail/MessageItem.h"
#include "mail/OutboxItem.h"
#include "management/analytics/AnalyticsManager.h"
#include "management/features/FeatureManager.h"
#include "platform/foundation/FileManager.h"
#include "store/RightsManagementTemplate.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"

#include <QtCore/QFileInfo>

using namespace Qt::StringLiterals;

namespace {

// Takes one outbox item from start to a single final status on a serial queue of its own. runStart
// first fetches missing attachments or goes straight to the transmission, which builds and saves
// the RFC 2822 file when the item has none and then hands a request to the delegate. The
// delegate's callbacks are put back on the queue, so the context, the download map and the send
// handle are used there without locks. Each path ends in completeOperationWithStatus, where the
// first status wins: success deletes the item, anything else puts it in its error state.
void logOperationLookupFailure(const store::ManagedObjectID& id, const fnd::Error& error) {
    TVN_LOG(TVNLOG_ERROR,
            u"existingObjectWithId for objectId=%@ failed with Error message=%@, error.domain=%@ and "
            u"error.code=%ld",
            id.uriRepresentation(), error.description(), error.domain(), static_cast<long>(error.code()));
}

} // namespace

// The item must not be null. Without an account the account id and protocol version keep their
// initial values.
std::shared_ptr<SendMailOperation> SendMailOperation::initWithOutboxItem(
    const std::shared_ptr<OutboxItem>& outboxItem, const std::weak_ptr<SendMailServiceDelegate>& delegate,
    OperationSubmissionReason reason, FilePathResolver absoluteFilePathResolver) {
    auto operation = std::shared_ptr<SendMailOperation>(new SendMailOperation());
    // Only the id is kept: the item belongs to the caller's context, and the operation looks it up
    // again in its own.
    operation->outboxItemId_ = outboxItem->objectID();
    if (const auto account = outboxItem->exchangeAccount()) {
        operation->accountId_ = account->accountId();
        operation->activeSyncVersion_ = account->easVersion();
    }
    operation->delegate_ = delegate;
    operation->filePathResolver_ = std::move(absoluteFilePathResolver);
    operation->reason_ = reason;
    operation->processingQueue_ = fnd::DispatchQueue::createSerial(u"OutboxOperationProcessQueue"_s);
    // Creates the context on the queue that will use it, and waits, so that a start() right after
    // this call finds it in place.
    operation->processingQueue_->sync(
        [&] { operation->managedObjectContext_ = ManagedObjectContextUtils::createContext(); });
    return operation;
}

SendMailOperation::~SendMailOperation() = default;

// Works only while a shared_ptr owns the operation, which initWithOutboxItem provides.
std::shared_ptr<SendMailOperation> SendMailOperation::self() {
    return std::static_pointer_cast<SendMailOperation>(shared_from_this());
}

bool SendMailOperation::isExecuting() const {
    return executing_.load();
}

bool SendMailOperation::isFinished() const {
    return finished_.load();
}

// Returns at once. The captured pointer keeps the operation alive until its queue has run the
// block.
void SendMailOperation::start() {
    auto strong = self();
    processingQueue_->async([strong] { strong->runStart(); });
}

void SendMailOperation::runStart() {
    if (finished_.load())
        return;
    // An operation cancelled before it started must still report itself finished, and its item
    // still gets the cancelled status.
    if (isCancelled()) {
        TVN_LOG(TVNLOG_INFO, u"Operation already cancelled in start - moving to cancelled state");
        completeOperationWithStatus(SendMailStatusSendCancelled);
        return;
    }
    TVN_LOG(TVNLOG_INFO, u"SendMailOperation start entry - key=%@", outboxItemId_.uriRepresentation());
    if (const auto analytics = AnalyticsManager::globalInstance())
        analytics->sendMailTransmissionStartedEvent();
    moveToExecutingState();
    const auto item = fetchOutboxItem();
    if (!item) {
        completeOperationWithStatus(SendMailStatusOther);
        return;
    }
    item->associatedMessageShouldRedisplay();
    // Saved before the paths part: after downloads onAttachmentDownloadEvent resets the context,
    // which would drop an unsaved change.
    saveContext();
    const auto message = item->outboxMessageItem();
    // This test is also what startAttachmentDownloadsForOutboxItem relies on, as it uses the
    // message without a null check. An item without a message takes the other branch, where the
    // file creation refuses it.
    if (message && !OutboxAttachmentDownloads::shared()->unDownloadedAttachments(*message).empty())
        startAttachmentDownloadsForOutboxItem(item);
    else
        startMailTransmissionForOutboxItem(item);
}

// Sets the cancelled flag on the caller's thread and leaves the rest to the queue. It does not
// complete the operation itself: when the cancelled downloads have left the map,
// onAttachmentDownloadEvent sees the flag and completes with SendMailStatusSendCancelled.
void SendMailOperation::cancel() {
    fnd::Operation::cancel();
    auto strong = self();
    processingQueue_->async([strong] {
        if (strong->finished_.load())
            return;
        // Null until the request has been handed to the delegate.
        if (strong->sendMailHandle_)
            strong->sendMailHandle_->cancelOperationWithCancelDelegateInvoked();
        // Copied: a cancel callback may run at once and change the map.
        const auto downloads = strong->attachmentsMap_;
        for (const auto& [id, download] : downloads)
            download->cancel();
    });
}

// Looks the item up by id at each call, so it also works after a reset of the context. Null when
// the lookup fails, for instance because the item was deleted meanwhile.
std::shared_ptr<OutboxItem> SendMailOperation::fetchOutboxItem() {
    fnd::Error error;
    auto item = std::dynamic_pointer_cast<OutboxItem>(
        managedObjectContext_->existingObjectWithID(outboxItemId_, &error));
    if (!item)
        logOperationLookupFailure(outboxItemId_, error);
    return item;
}

// A failure is only logged and the caller goes on. The save that records a new file's path needs
// an undo and therefore does not use this method.
void SendMailOperation::saveContext() {
    const auto saved = managedObjectContext_->save();
    if (!saved.ok()) {
        const auto& error = saved.error();
        TVN_LOG(TVNLOG_ERROR, u"MOC save failed with Error message=%@, error.domain=%@ and error.code=%ld",
                error.description(), error.domain(), static_cast<long>(error.code()));
    }
}

// Both flags have their new values before the first didChange goes out, so an observer of one key
// never sees the other one stale.
void SendMailOperation::moveToExecutingState() {
    willChangeValueForKey(u"isExecuting");
    willChangeValueForKey(u"isFinished");
    executing_ = true;
    finished_ = false;
    didChangeValueForKey(u"isFinished");
    didChangeValueForKey(u"isExecuting");
}

// The one exit of the operation. A late callback or a second failure finds finished_ set and
// changes nothing. If the item is gone, the operation still finishes, just without recording the
// status on it.
void SendMailOperation::completeOperationWithStatus(qint64 status) {
    if (finished_.load())
        return;
    if (const auto item = fetchOutboxItem()) {
        if (status == SendMailStatusSuccess)
            managedObjectContext_->deleteObject(item);
        else
            item->moveOutboxItemToErrorState(static_cast<qint32>(status), fnd::Date::now());
        saveContext();
    }
    // Stored before finished_ changes, so that whoever is told of isFinished can already read the
    // final status.
    completionStatus_ = status;
    auto strong = self(); // the queue lets go of the operation once it finished
    willChangeValueForKey(u"isExecuting");
    willChangeValueForKey(u"isFinished");
    executing_ = false;
    finished_ = true;
    didChangeValueForKey(u"isFinished");
    didChangeValueForKey(u"isExecuting");
}

// ---- Attachments ----

void SendMailOperation::startAttachmentDownloadsForOutboxItem(const std::shared_ptr<OutboxItem>& item) {
    // Without a delegate no download can start: each attachment goes to the failure set, and the
    // call at the end completes the operation as failed.
    const auto delegate = delegate_.lock();
    const auto message = item->outboxMessageItem();
    // The operation holds the downloads in attachmentsMap_; callbacks with a strong pointer back
    // could keep both alive for good.
    const std::weak_ptr<SendMailOperation> weak = self();
    for (const auto& attachment : OutboxAttachmentDownloads::shared()->unDownloadedAttachments(*message)) {
        const QString attachmentId = attachment->objectID().uriRepresentation();
        // Always queues the step, even if the delegate calls back at once. This loop occupies the
        // serial queue, so the step runs after the download was stored in the map. Run directly,
        // it would erase an entry that is not there yet, and the entry added afterwards would
        // never leave.
        auto onQueue = [weak](std::function<void(SendMailOperation&)> step) {
            if (const auto operation = weak.lock())
                operation->processingQueue_->async([operation, step] { step(*operation); });
        };
        fnd::Block success = [onQueue, attachmentId] {
            TVN_LOG(TVNLOG_INFO, u"fileAttachmentObjectId=%@ downloaded successfully", attachmentId);
            onQueue([attachmentId](SendMailOperation& operation) {
                operation.attachmentsMap_.erase(attachmentId);
                operation.onAttachmentDownloadEvent();
            });
        };
        OutboxAttachmentDownloads::FailureCallback failure = [onQueue,
                                                              attachmentId](const fnd::Error& error) {
            TVN_LOG(TVNLOG_INFO,
                    u"fileAttachmentObjectId=%@ failed download with error.domain=%@, "
                    u"error.code=%ld,errro.userInfo=%@",
                    attachmentId, error.domain(), static_cast<long>(error.code()),
                    QVariant(error.userInfo()));
            // The failure is recorded before the event is raised: for the last download that event
            // decides at once between sending and failing.
            onQueue([attachmentId](SendMailOperation& operation) {
                operation.attachmentDownloadFailureSet_.insert(attachmentId);
                operation.attachmentsMap_.erase(attachmentId);
                operation.onAttachmentDownloadEvent();
            });
        };
        // Not counted as a failure. The event that follows finds either the operation's own
        // cancelled flag or an attachment whose file is still missing.
        fnd::Block cancelled = [onQueue, attachmentId] {
            TVN_LOG(TVNLOG_INFO, u"fileAttachmentObjectId=%@ was cancelled", attachmentId);
            onQueue([attachmentId](SendMailOperation& operation) {
                operation.attachmentsMap_.erase(attachmentId);
                operation.onAttachmentDownloadEvent();
            });
        };
        fnd::Error error;
        const auto download = delegate ? delegate->getAttachmentSyncForAccountId(
                                             accountId_, attachment, success, failure, cancelled, &error)
                                       : nullptr;
        if (download) {
            attachmentsMap_[attachmentId] = download;
        } else {
            TVN_LOG(TVNLOG_ERROR, u"%@ error.domain=%@, error.code=%ld, Error message=%@",
                    u"Failed to create attachment download operation, Error = "_s, error.domain(),
                    static_cast<long>(error.code()), QVariant(error.userInfo()));
            // Never enters the map, so it does not hold up the others. With three attachments of
            // which one cannot start, the map holds two; the operation waits for both and only
            // then fails.
            attachmentDownloadFailureSet_.insert(attachmentId);
        }
    }
    // Needed when no download could be started, since no callback would come then. With downloads
    // still in the map it returns at once.
    onAttachmentDownloadEvent();
}

// Runs after each download and once after the loop, and acts only when the map is empty. A
// cancelled operation is reported as cancelled even if downloads failed as well.
void SendMailOperation::onAttachmentDownloadEvent() {
    // A callback queued before the operation finished does nothing afterwards.
    if (finished_.load() || !attachmentsMap_.empty())
        return;
    if (isCancelled()) {
        completeOperationWithStatus(SendMailStatusSendCancelled);
        return;
    }
    if (!attachmentDownloadFailureSet_.isEmpty()) {
        completeOperationWithStatus(SendMailStatusAttachmentDownloadFailed);
        return;
    }
    // Drops the objects read before the downloads, so that the check below sees the attachments'
    // present state. Items fetched earlier must not be used after this, hence the new lookup.
    managedObjectContext_->reset();
    const auto item = fetchOutboxItem();
    if (!item) {
        completeOperationWithStatus(SendMailStatusOther);
        return;
    }
    // A download cancelled by someone else (a user, a throttling answer) reports as finished without
    // the file: the message would go out without that attachment.
    const auto message = item->outboxMessageItem();
    if (message && !OutboxAttachmentDownloads::shared()->unDownloadedAttachments(*message).empty()) {
        TVN_LOG(TVNLOG_ERROR, u"An attachment of outboxItem=%@ is still not downloaded - not sending",
                outboxItemId_.uriRepresentation());
        completeOperationWithStatus(SendMailStatusAttachmentDownloadFailed);
        return;
    }
    startMailTransmissionForOutboxItem(item);
}

// ---- Transmission ----

void SendMailOperation::startMailTransmissionForOutboxItem(const std::shared_ptr<OutboxItem>& item) {
    // An item that still has its file, from an earlier attempt for example, is sent from it: the
    // protected data test, the size policy and the MIME generation are skipped. The digest is
    // still checked in sendMailRequestForOutboxItem.
    if (!item->relativeFilePath().isEmpty()) {
        startAsyncSendMailForOutboxItem(item);
        return;
    }
    const auto delegate = delegate_.lock();
    // Asked only when a file has to be written. A delegate that is gone counts as protected data
    // being unavailable.
    if (!delegate || !delegate->protectedDataAvailable()) {
        TVN_LOG(TVNLOG_ERROR,
                u"Protected data is unavailable and RFC2822 file can't be created - will retry later");
        TVN_LOG(TVNLOG_ERROR, u"Could not create RFC2822 file due to protected data not being available");
        completeOperationWithStatus(SendMailProtectedDataNotAvailable);
        return;
    }
    const auto message = item->outboxMessageItem();
    const auto account = item->exchangeAccount();
    // Without a message or an account the policy is skipped; the file creation below then fails
    // with SendMailStatusOther.
    if (message && account) {
        std::vector<AttachmentSizes> sizes;
        for (const auto& attachment : message->fileAttachments())
            sizes.push_back({attachment->clientSize(), attachment->estimatedDataSizeValue()});
        const unsigned outcome =
            ActiveSyncPolicyManager::maxAttachmentSizePolicyOutcomeForFileAttachments(sizes, *account);
        // Only these two outcomes stop the mail, each with its own status; any other lets it go
        // on.
        if (outcome == AttachmentSizeIndividualFileExceeds || outcome == AttachmentSizeSumExceeds) {
            TVN_LOG(TVNLOG_ERROR,
                    u"Unable to send message %@ because the maximum attachment policy check failed with "
                    u"reason %@",
                    outboxItemId_.uriRepresentation(),
                    ActiveSyncPolicyManager::descriptionForAttachmentSizePolicyOutcome(outcome));
            completeOperationWithStatus(outcome == AttachmentSizeIndividualFileExceeds
                                            ? SendMailStatusMaximumAttachmentIndividualAttachmentTooLarge
                                            : SendMailStatusMaximumAttachmentSumOfAttachmentsTooLarge);
            return;
        }
    }
    QString absolutePath;
    QString relativePath;
    QString sha256;
    // A fallback only: the creation sets a status on each of its failures.
    qint64 status = SendMailStatusOther;
    if (!createRfc2822MessageFileForOutboxItem(*item, &absolutePath, &relativePath, &status, &sha256)) {
        completeOperationWithStatus(status);
        return;
    }
    // Path and digest are saved before the request goes out, so that a later attempt finds the
    // file and can check it.
    item->setRelativeFilePath(relativePath);
    item->setSha256(sha256);
    const auto saved = managedObjectContext_->save();
    if (!saved.ok()) {
        const auto& error = saved.error();
        TVN_LOG(TVNLOG_ERROR, u"MOC save failed with Error message=%@, error.domain=%@ and error.code=%ld",
                error.description(), error.domain(), static_cast<long>(error.code()));
        // The stored item does not know this path, so a file left here would belong to nobody.
        const auto removed = fnd::FileManager::removeItem(absolutePath);
        if (!removed.ok()) {
            TVN_LOG(TVNLOG_ERROR,
                    u"Failed to remove file at path %@ with error.domain=%@,error.code=%ld,error.userInfo=%@",
                    absolutePath, removed.error().domain(), static_cast<long>(removed.error().code()),
                    QVariant(removed.error().userInfo()));
        }
        // Must come before the completion, which saves the same context: the item would otherwise
        // be stored with the path of a file just removed.
        managedObjectContext_->rollback();
        completeOperationWithStatus(SendMailStatusCoreDataError);
        return;
    }
    startAsyncSendMailForOutboxItem(item);
}

// Gives a request only for a file that is readable and matches the item's digest. In both other
// cases the file is removed and the path cleared, so a later attempt starts with a new file. The
// cleared path is stored by the completion that the caller runs on null.
std::shared_ptr<AsyncSendMailRequest>
SendMailOperation::sendMailRequestForOutboxItem(const std::shared_ptr<OutboxItem>& item, fnd::Error* error) {
    // Without a resolver, or when it finds no path, the path is treated as empty; the clean-up
    // then only clears the item's reference.
    const auto absolutePath = filePathResolver_ ? filePathResolver_(item->relativeFilePath()) : std::nullopt;
    const QFileInfo file(absolutePath.value_or(QString()));
    if (!absolutePath || !file.isFile() || !file.isReadable()) {
        TVN_LOG(TVNLOG_ERROR, u"Failed to read RFC2822 data for outboxItem=%@",
                outboxItemId_.uriRepresentation());
        fnd::setError(error, fnd::Error(kSendMailOperationErrorDomain, 1));
        removeRfcFileForOutboxItem(*item, absolutePath.value_or(QString()));
        return nullptr;
    }
    if (!validateHashForOutboxItem(*item, *absolutePath, error)) {
        removeRfcFileForOutboxItem(*item, *absolutePath);
        return nullptr;
    }
    return createSendMailRequestForValidatedOutboxItem(*item, *absolutePath);
}

void SendMailOperation::startAsyncSendMailForOutboxItem(const std::shared_ptr<OutboxItem>& item) {
    fnd::Error error;
    const auto request = sendMailRequestForOutboxItem(item, &error);
    if (!request) {
        // A digest mismatch ends with this status too, not just a missing or unreadable file.
        completeOperationWithStatus(SendMailStatusFileIOError);
        return;
    }
    const std::weak_ptr<SendMailOperation> weak = self();
    // Both callbacks are set before the request is handed over, as it may be answered at once.
    // They only queue their work, so it runs after this method has stored sendMailHandle_, which
    // the failure handler reads.
    request->setSuccessCallback([weak](const auto&, const std::shared_ptr<Parser>& response) {
        if (const auto operation = weak.lock())
            operation->processingQueue_->async(
                [operation, response] { operation->onSendMailSuccessCallbackWithResponse(response); });
    });
    request->setFailureCallback([weak](const auto&, const fnd::Error& failed) {
        if (const auto operation = weak.lock())
            operation->processingQueue_->async(
                [operation, failed] { operation->onSendMailFailureCallbackWithError(failed); });
    });
    TVN_LOG(TVNLOG_INFO, u"Dispatching SendMail request to delegate with key %@",
            outboxItemId_.uriRepresentation());
    const auto delegate = delegate_.lock();
    sendMailHandle_ = delegate ? delegate->asyncSendMailForAccountId(accountId_, request, &error) : nullptr;
    // No handle means the request was not accepted, or there is no delegate. In the second case
    // error was never filled and the log shows its defaults.
    if (!sendMailHandle_) {
        TVN_LOG(TVNLOG_ERROR, u"%@ error.domain=%@, error.code=%ld, Error message=%@",
                u"SendMailOperation - sendMail failed immediately with Error = "_s, error.domain(),
                static_cast<long>(error.code()), QVariant(error.userInfo()));
        completeOperationWithStatus(SendMailStatusControllerRejected);
    }
}

// Expects a file that has passed the checks of sendMailRequestForOutboxItem; nothing is tested
// again here.
std::shared_ptr<AsyncSendMailRequest>
SendMailOperation::createSendMailRequestForValidatedOutboxItem(const OutboxItem& item,
                                                               const QString& absoluteFilePath) {
    qint32 messageType = item.messageTypeValue();
    bool replaceMime = false;
    const auto account = item.exchangeAccount();
    // ReplaceMime exists only in the WBXML form of 14.0 on: below it a promoted complete message would
    // get the replied or forwarded message appended by the server a second time.
    if (FeatureManager::dqp21690_allowReplaceMimeInSmartOperations() && account &&
        account->accountSupportsSmartOperations() && account->easVersion().toDouble() >= 14.0) {
        if (messageType == MESSAGE_TYPE_FORWARD) {
            TVN_LOG(TVNLOG_INFO, u"Promoting MESSAGE_TYPE_FORWARD to MESSAGE_TYPE_SMARTFORWARD");
            messageType = MESSAGE_TYPE_SMARTFORWARD;
            replaceMime = true;
        } else if (messageType == MESSAGE_TYPE_REPLY) {
            TVN_LOG(TVNLOG_INFO, u"Promoting MESSAGE_TYPE_REPLY to MESSAGE_TYPE_SMARTREPLY");
            messageType = MESSAGE_TYPE_SMARTREPLY;
            replaceMime = true;
        }
    }
    const auto message = item.outboxMessageItem();
    const auto rightsTemplate = message ? message->inverseRightsManagementTemplate() : nullptr;
    const QString templateId = rightsTemplate ? rightsTemplate->templateID() : QString();
    // A search id takes precedence: the request then names the original message by it alone,
    // without the item id, folder id or meeting instance.
    const auto request =
        !item.searchLongId().isEmpty()
            ? AsyncSendMailRequest::createWithSearchLongId(QString(), messageType, item.searchLongId(),
                                                           item.uniqueMessageClientId(), templateId,
                                                           replaceMime)
            : std::make_shared<AsyncSendMailRequest>(
                  QString(), messageType, item.replyOrForwardItemId(), item.replyOrForwardFolderId(),
                  item.associatedMeetingInstanceId(), item.uniqueMessageClientId(), templateId, replaceMime);
    // The request gets the path and not the text, so the message is not loaded here.
    request->rfc2822FilePath = absoluteFilePath;
    return request;
}

void SendMailOperation::onSendMailSuccessCallbackWithResponse(const std::shared_ptr<Parser>& response) {
    if (finished_.load())
        return;
    managedObjectContext_->reset();
    const auto reply = std::dynamic_pointer_cast<SendMailResponse>(response);
    // A reply that is null or of another type counts as sent, like the statuses 0 and 118. Any
    // other status is a failure.
    if (!reply || reply->status() == 118 || reply->status() == 0) {
        completeOperationWithStatus(SendMailStatusSuccess);
        return;
    }
    const qint64 wbxml = reply->status();
    TVN_LOG(TVNLOG_ERROR, u"SendMail failed with wbxml status %ld (%@)", static_cast<long>(wbxml),
            SendMailStatuses::stringForWbxmlErrorCode(wbxml));
    // Has to precede the completion, because the changed type is stored by the completion's save.
    if (wbxml == 150)
        convertAssociatedOutboxItemToMessageTypeCompose();
    completeOperationWithStatus(SendMailStatuses::statusForWbxmlStatus(wbxml));
}

void SendMailOperation::onSendMailFailureCallbackWithError(const fnd::Error& error) {
    if (finished_.load())
        return;
    TVN_LOG(TVNLOG_ERROR,
            u"SendMailOperation - inside error callback for itemId=%@, error.domain=%@, error.code=%ld",
            outboxItemId_.uriRepresentation(), error.domain(), static_cast<long>(error.code()));
    // With no handle the HTTP status is passed as 0, and the mapping rests on the error and the
    // protocol version.
    const int httpStatus = sendMailHandle_ ? sendMailHandle_->responseHttpStatus() : 0;
    completeOperationWithStatus(
        SendMailStatuses::statusForRequestError(error, httpStatus, activeSyncVersion_));
}

// Changes the type in the context without saving, and leaves the ids of the replied or forwarded
// message on the item. If the item is gone it does nothing.
void SendMailOperation::convertAssociatedOutboxItemToMessageTypeCompose() {
    if (const auto item = fetchOutboxItem())
        item->setMessageTypeValue(0);
}
