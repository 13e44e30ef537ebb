/*
 * Downloads one mail attachment as a queued operation: it asks the delegate for the body, writes
 * the chunks to a file as they arrive and records the result on the attachment's row in the store.
 * Control runs from start to run on a serial queue, which also carries the request's callbacks, so
 * the file handle, byte count and store context need no lock. A good reply opens the file, chunks
 * fill it and the success step records it. An open fileHandle_ marks an unfinished file, which
 * failure and cancellation delete. The first completion wins; later steps return at once.
 */
#include "activesync/services/AttachmentDownloadOperation.h"

#include "activesync/ascontroller/ASController.h"
#include "activesync/commands/ItemOperationsResponse.h"
#include "activesync/engine/AsyncRequests.h"
#include "activesync/engine/EasErrors.h"
#include "ews_activesync_shared/AsyncOperationHandle.h"
#include "logging/TvnLog.h"
#include "mail/FileAttachment.h"
#include "mail/FileManagerAttachments.h"
#include "management/bridge/ZulManager.h"
#include "management/dataprotection/DataProtectionManager.h"
#include "net/http/HQHTTPRequest.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "util/FileHash.h"

#include <QtCore/QFile>
#include <cerrno>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Writes every byte of `data` to the file straight through its descriptor (the file is never
// written through its buffer), resuming short and interrupted writes: 0, or the POSIX error that
// stopped it.
int writeAll(QFile& file, const QByteArray& data) {
    // QFile::handle gives -1 for a file that is not open, which is reported as a bad descriptor
    // before a write is tried.
    const int descriptor = file.handle();
    if (descriptor < 0)
        return EBADF;
    const char* next = data.constData();
    qint64 left = data.size();
    // A short write moves the window on: with 10 bytes left and 4 written, next advances by 4 and
    // the loop goes round again for the other 6. Empty data skips the loop and counts as success.
    while (left > 0) {
        const ssize_t written = ::write(descriptor, next, static_cast<size_t>(left));
        if (written < 0) {
            // A signal that interrupted the call before it wrote anything is no failure, so the
            // same bytes are tried again.
            if (errno == EINTR)
                continue;
            return errno;
        }
        // A write that takes nothing sets no errno and would repeat for ever, so it is turned into
        // the no-room error, which the caller can tell apart from other failures.
        if (written == 0)
            return ENOSPC;
        next += written;
        left -= written;
    }
    return 0;
}

// Both domain and code must match, since a code has a meaning only within its domain. The
// request's failure callback uses this to send a cancellation down the cancelled path.
bool isRequestCancelledError(const fnd::Error& error) {
    return error.domain() == QStringView(NetworkRequestErrorDomain) &&
           error.code() == HQRequestCancelledErrorType;
}

void logSaveFailure(const fnd::Error& error) {
    TVN_LOG(TVNLOG_ERROR, u"MOC save failed with Error message=%@, error.domain=%@ and error.code=%ld",
            QVariant(error.userInfo()), error.domain(), static_cast<long>(error.code()));
}

} // namespace

// The operation has to be owned by a shared_ptr from the beginning, because start, cancel, run and
// the completion step all call shared_from_this.
std::shared_ptr<AttachmentDownloadOperation> AttachmentDownloadOperation::create(
    const store::ManagedObjectID& fileAttachmentId, AttachmentDownloadCallbacks callbacks,
    std::weak_ptr<GetAttachmentDelegate> getAttachmentDelegate,
    std::weak_ptr<NetworkActivityIndicatorDelegate> networkActivityDelegate,
    std::weak_ptr<AttachmentDownloadServiceDelegate> serviceDelegate, AttachmentDownloadReason reason,
    quint64 currentRetryCount, const QString& accountId) {
    return std::make_shared<AttachmentDownloadOperation>(
        Private{}, fileAttachmentId, std::move(callbacks), std::move(getAttachmentDelegate),
        std::move(networkActivityDelegate), std::move(serviceDelegate), reason, currentRetryCount, accountId);
}

AttachmentDownloadOperation::AttachmentDownloadOperation(
    Private, const store::ManagedObjectID& fileAttachmentId, AttachmentDownloadCallbacks callbacks,
    std::weak_ptr<GetAttachmentDelegate> getAttachmentDelegate,
    std::weak_ptr<NetworkActivityIndicatorDelegate> networkActivityDelegate,
    std::weak_ptr<AttachmentDownloadServiceDelegate> serviceDelegate, AttachmentDownloadReason reason,
    quint64 currentRetryCount, QString accountId)
    : fileAttachmentId_(fileAttachmentId)
    , callbacks_(std::move(callbacks))
    , getAttachmentDelegate_(std::move(getAttachmentDelegate))
    , networkActivityDelegate_(std::move(networkActivityDelegate))
    , serviceDelegate_(std::move(serviceDelegate))
    , downloadReason_(reason)
    , currentRetryCount_(currentRetryCount)
    , accountId_(std::move(accountId))
    , processingQueue_(fnd::DispatchQueue::createSerial(u"DownloadProcessingQueue"_s)) {
    // The store context is created on the serial queue that later uses it. The call is
    // synchronous, so capturing the bare this is enough and fileReference_ is set before the
    // constructor returns; it keeps its initial value when the row is not found.
    processingQueue_->sync([this] {
        managedObjectContext_ = ManagedObjectContextUtils::createContext();
        if (const auto attachment = lookUpAttachment(false))
            fileReference_ = attachment->fileReference();
    });
}

AttachmentDownloadOperation::~AttachmentDownloadOperation() {
    // A file still open belongs to a download that never completed.
    if (fileHandle_) {
        // The success step has reset fileHandle_ by then, so a completed download is left on disk.
        // The file is closed first and removed by its absolute path.
        fileHandle_->close();
        QFile::remove(absoluteFilePath_);
    }
}

std::shared_ptr<AsyncOperationHandle> AttachmentDownloadOperation::asyncOperationHandle() const {
    // The lock covers just the copy of the pointer. Callers cancel through their own copy after
    // the lock is released, so a cancellation does not run while handleLock_ is held.
    std::lock_guard lock(handleLock_);
    return asyncOperationHandle_;
}

std::vector<fnd::ObserverToken>
AttachmentDownloadOperation::registerOperationObserver(const fnd::KeyValueObserving::Observer& observer) {
    std::lock_guard lock(observerLock_);
    std::vector<fnd::ObserverToken> tokens;
    tokens.push_back(observeValueForKey(u"downloadProgress", observer));
    tokens.push_back(observeValueForKey(u"isCancelled", observer));
    // A new observer is told about both keys at once, without waiting for a change, so that it can
    // read the present progress and cancel state. These calls happen on the caller's thread with
    // observerLock_ held.
    if (observer) {
        observer(u"downloadProgress"_s, fnd::KeyValuePhase::DidChange);
        observer(u"isCancelled"_s, fnd::KeyValuePhase::DidChange);
    }
    return tokens;
}

// Decides by the "text/" prefix in any letter case: "TEXT/Html" gives true, while
// "application/json" and an empty type give false. The result is passed to the request when run
// builds it.
bool AttachmentDownloadOperation::shouldUseCompressionForMimeType(const QString& mimeType) {
    return !mimeType.isEmpty() && mimeType.startsWith(u"text/"_s, Qt::CaseInsensitive);
}

// Stores the state on the row and saves the row's whole context, so other unsaved changes in that
// context go to the store with it. A missing row is ignored, and a row without a context keeps the
// value in memory. A failed save is logged and does not stop the caller, which still reports its
// own outcome.
void AttachmentDownloadOperation::moveAttachmentToErrorState(
    const std::shared_ptr<FileAttachment>& attachment, qint32 state) {
    if (!attachment)
        return;
    attachment->setLastDownloadErrorValue(state);
    const auto context = attachment->managedObjectContext();
    if (!context)
        return;
    const auto saved = context->save();
    if (!saved.ok())
        logSaveFailure(saved.error());
}

// ---- State ----

void AttachmentDownloadOperation::moveToExecutingState() {
    // Both keys are announced before either flag changes and closed in reverse order afterwards,
    // so an observer told of the change finds the two flags already consistent with each other.
    willChangeValueForKey(u"isExecuting");
    willChangeValueForKey(u"isFinished");
    executing_ = true;
    finished_ = false;
    didChangeValueForKey(u"isFinished");
    didChangeValueForKey(u"isExecuting");
}

// Ends the operation once. A second call, for example from a late callback, is logged and dropped,
// so the first status stays.
void AttachmentDownloadOperation::moveToCompletedState(AttachmentDownloadCompletionStatus status) {
    if (finished_.load()) {
        TVN_LOG(TVNLOG_ERROR, u"AttachmentDownloadOperation already finished; dropping completion %@",
                AttachmentDownloadShared::completionStatusToString(status));
        return;
    }
    // The queue lets go of a finished operation during the announcement.
    const auto self = shared_from_this();
    // The status is stored before isFinished is announced, so an observer reacting to the finish
    // can already read why the operation ended.
    completionStatus_ = status;
    willChangeValueForKey(u"isExecuting");
    willChangeValueForKey(u"isFinished");
    executing_ = false;
    finished_ = true;
    didChangeValueForKey(u"isFinished");
    didChangeValueForKey(u"isExecuting");
}

// indicatorShown_ pairs the calls: the delegate gets one hide for a show, however many endings ask
// for it. The failure step, for instance, hides and may then hand over to the cancelled step,
// which hides again without effect.
void AttachmentDownloadOperation::showNetworkActivityIndicator() {
    if (indicatorShown_)
        return;
    indicatorShown_ = true;
    if (const auto delegate = networkActivityDelegate_.lock())
        delegate->showNetworkActivityIndicator();
}

void AttachmentDownloadOperation::hideNetworkActivityIndicator() {
    if (!indicatorShown_)
        return;
    indicatorShown_ = false;
    if (const auto delegate = networkActivityDelegate_.lock())
        delegate->hideNetworkActivityIndicator();
}

void AttachmentDownloadOperation::setDownloadProgress(float progress) {
    willChangeValueForKey(u"downloadProgress");
    downloadProgress_ = progress;
    didChangeValueForKey(u"downloadProgress");
}

// Gives null for a missing context, an invalid id, a row that no longer exists or an object of
// another class, so callers need a single null test. With resetContext the context is reset first,
// which also gives up unsaved changes; objects obtained earlier should not be used after that.
std::shared_ptr<FileAttachment> AttachmentDownloadOperation::lookUpAttachment(bool resetContext) {
    if (!managedObjectContext_ || !fileAttachmentId_.isValid())
        return nullptr;
    if (resetContext)
        managedObjectContext_->reset();
    const auto object = managedObjectContext_->existingObjectWithID(fileAttachmentId_);
    return std::dynamic_pointer_cast<FileAttachment>(object);
}

void AttachmentDownloadOperation::writeErrorState(qint32 state) {
    moveAttachmentToErrorState(lookUpAttachment(false), state);
}

// ---- Forwarders ----

void AttachmentDownloadOperation::proxyDataCallback(const RequestPtr& request, const QByteArray& data) {
    if (callbacks_.data)
        callbacks_.data(request, data);
}

void AttachmentDownloadOperation::proxyProgressCallback(const RequestPtr& request, float progress) {
    if (callbacks_.progress)
        callbacks_.progress(request, progress);
}

// The partial file goes away before the caller hears of the failure, so a caller that reacts at
// once, perhaps by trying again, does not meet the remains of this attempt. Without an open file
// the cleanup does nothing, which makes this usable before a reply has come.
void AttachmentDownloadOperation::proxyFailureCallback(const RequestPtr& request, const fnd::Error& error) {
    cleanupPartialFile();
    if (callbacks_.failure)
        callbacks_.failure(request, error);
}

void AttachmentDownloadOperation::proxyCancelledCallback(const RequestPtr& request) {
    cleanupPartialFile();
    if (callbacks_.cancelled)
        callbacks_.cancelled(request);
}

// Letting go of the handle is what keeps the finished file: cleanupPartialFile and the destructor
// delete a file just when fileHandle_ is still set. It therefore has to wait until the row has
// been saved.
void AttachmentDownloadOperation::proxySuccessCallback(const RequestPtr& request) {
    if (fileHandle_)
        fileHandle_->close();
    fileHandle_.reset();
    absoluteFilePath_.clear();
    relativeFilePath_.clear();
    if (callbacks_.success)
        callbacks_.success(request);
}

// Without a handle there is nothing to delete, so repeated calls are harmless. When the removal
// fails this is logged and the handle and paths are cleared all the same, so no later step tries
// again.
void AttachmentDownloadOperation::cleanupPartialFile() {
    if (!fileHandle_)
        return;
    fileHandle_->close();
    QFile file(absoluteFilePath_);
    if (file.exists() && !file.remove()) {
        TVN_LOG(
            TVNLOG_ERROR,
            u"Failed to remove attachment file at path %@ error.domain=%@, error.code=%ld, error.userInfo=%@",
            absoluteFilePath_, u"NSCocoaErrorDomain"_s, static_cast<long>(file.error()), file.errorString());
    }
    fileHandle_.reset();
    absoluteFilePath_.clear();
    relativeFilePath_.clear();
}

// Used by the endings that report the failure themselves; it stops the transfer and leaves the
// reporting to them. There may be no handle yet, in which case nothing is cancelled.
void AttachmentDownloadOperation::cancelRequestWithoutCallbacks() {
    if (const auto handle = asyncOperationHandle())
        handle->cancelOperation();
}

// ---- Start ----

void AttachmentDownloadOperation::start() {
    // The queued block holds a strong reference, so the operation lives at least until run has
    // returned, even when its owner drops it in the meantime. start itself returns without
    // waiting.
    const auto self = std::static_pointer_cast<AttachmentDownloadOperation>(shared_from_this());
    processingQueue_->async([self] { self->run(); });
}

// Works through the checks in order, from the cheap to the costly, and returns at the first that
// ends the operation: cancelled, row missing, already downloaded, account policy, size limit, then
// the conditions of shouldProceedWithOperation. After a successful send it returns with the
// operation still executing; the request's callbacks finish it later.
void AttachmentDownloadOperation::run() {
    const QString objectId = fileAttachmentId_.uriRepresentation();
    if (isCancelled()) {
        TVN_LOG(TVNLOG_INFO,
                u"Operation already cancelled in start - moving to cancelled state for objectId=%@",
                objectId);
        moveToCompletedState(StatusCancelled);
        return;
    }
    TVN_LOG(TVNLOG_INFO, u"AttachmentDownloadOperation - START - moving to executing state for objectId=%@",
            objectId);
    moveToExecutingState();

    const auto attachment = lookUpAttachment(false);
    if (!attachment) {
        TVN_LOG(TVNLOG_ERROR, u"Attachment with objectId %@ couldn't be found", objectId);
        // There is no row to take a file reference from, so the callback gets a request with an
        // empty one.
        proxyFailureCallback(std::make_shared<AsyncGetAttachmentRequest>(QString()),
                             AttachmentDownloadErrors::error(AttachmentDownloadErrors::kAttachmentMissing));
        moveToCompletedState(StatusFailed);
        return;
    }
    if (attachment->downloadDidCompleteSucessfullyValue()) {
        TVN_LOG(TVNLOG_INFO, u"Attachment with objectId %@ already downloaded", objectId);
        // A file already on disk is served from there, without a request to the server. The
        // callbacks are called directly and not through the proxies, as no partial file exists
        // that would need cleaning up.
        AttachmentDownloadCallbacks served;
        served.data = callbacks_.data;
        served.success = callbacks_.success;
        served.failure = callbacks_.failure;
        processAlreadyDownloadedAttachment(attachment, served);
        moveToCompletedState(StatusSuccess);
        return;
    }

    const auto account = TKExchangeAccount::findWithAccountId(accountId_, managedObjectContext_);
    // A negative estimate is raised to 0 before the cast, since -1 would otherwise turn into
    // 18446744073709551615 and count as a gigantic attachment in the size check. 0 also serves as
    // "unknown" when the progress is worked out.
    const quint64 estimated = static_cast<quint64>(qMax(0, attachment->estimatedDataSizeValue()));
    // An account that cannot be found is treated like one that forbids downloads.
    if (!account || !account->allowedToDownloadAttachments()) {
        updateErrorForAttachment(attachment, AttachmentDownloadErrorBlockedByPolicy);
        return;
    }
    if (!account->isPermittedAttachmentSize(estimated)) {
        updateErrorForAttachment(attachment, AttachmentDownloadErrorTooLarge);
        return;
    }

    AttachmentDownloadCompletionStatus refusal = StatusUndefined;
    if (!shouldProceedWithOperation(&refusal)) {
        TVN_LOG(TVNLOG_ERROR, u"Failing with completion reason = %@",
                AttachmentDownloadShared::completionStatusToString(refusal));
        proxyFailureCallback(std::make_shared<AsyncGetAttachmentRequest>(attachment->fileReference()),
                             AttachmentDownloadErrors::error(AttachmentDownloadErrors::kMayNotProceed));
        moveToCompletedState(refusal);
        return;
    }

    mimeType_ = attachment->mimeType();
    estimatedDataSize_ = estimated;
    // The request's callbacks hold the operation weakly, so a request still known to the engine
    // does not keep it alive. Once the operation is gone, a late callback finds no owner and does
    // nothing.
    const std::weak_ptr<AttachmentDownloadOperation> weakSelf =
        std::static_pointer_cast<AttachmentDownloadOperation>(shared_from_this());
    // The engine delivers on the processing queue (the request's callback queue), so a step runs at
    // once: a body chunk is written before the engine's delivery of it returns, which is what keeps
    // the chunks in flight within the request's receive window. A step from elsewhere hops over.
    const auto onQueue = [weakSelf](auto step) {
        const auto self = weakSelf.lock();
        if (!self)
            return;
        if (self->processingQueue_->isCurrent())
            step(*self);
        else
            self->processingQueue_->async([self, step = std::move(step)] { step(*self); });
    };
    // The callbacks copy their arguments into the step, because a step that has to hop to the
    // queue runs after the callback has returned.
    auto request = std::make_shared<AsyncGetAttachmentRequest>(
        attachment->fileReference(), shouldUseCompressionForMimeType(attachment->mimeType()),
        [onQueue](const RequestPtr& sent, const QByteArray& data) {
            onQueue([sent, data](AttachmentDownloadOperation& self) { self.dataCallback(sent, data); });
        },
        [onQueue](const RequestPtr& sent, const std::shared_ptr<ItemOperationsResponse>& response) {
            onQueue(
                [sent, response](AttachmentDownloadOperation& self) { self.wbxmlCallback(sent, response); });
        },
        [onQueue](const RequestPtr& sent) {
            onQueue([sent](AttachmentDownloadOperation& self) { self.downloadSuccessCallback(sent); });
        },
        [onQueue](const RequestPtr& sent, const fnd::Error& error) {
            onQueue([sent, error](AttachmentDownloadOperation& self) {
                if (isRequestCancelledError(error)) {
                    TVN_LOG(
                        TVNLOG_INFO,
                        u"Detected network operation cancellation in callback - invoking cancelled callback");
                    self.downloadCancelledCallback(sent);
                } else {
                    self.downloadFailureCallback(sent, error);
                }
            });
        });
    request->estimatedDataSize = estimated;
    request->callbackQueue = processingQueue_;

    showNetworkActivityIndicator();
    // Clears the error of an earlier attempt before sending, so that an error found on the row
    // afterwards comes from this one.
    moveAttachmentToErrorState(attachment, AttachmentDownloadErrorNone);

    fnd::Error error;
    const auto delegate = getAttachmentDelegate_.lock();
    std::shared_ptr<AsyncOperationHandle> handle =
        delegate ? delegate->getAttachmentForAccountId(accountId_, request, &error) : nullptr;
    // Without a delegate nobody has filled in the error, so it is set here; otherwise the
    // delegate's own error is passed on.
    if (!delegate)
        error = ASControllerErrors::controllerAccountNotFoundError();
    {
        std::lock_guard lock(handleLock_);
        asyncOperationHandle_ = handle;
    }
    // No handle means that the request was not sent and no callback will end the operation, so the
    // row, the caller, the indicator and the state are all settled here.
    if (!handle) {
        TVN_LOG(TVNLOG_ERROR, u"Request failed with error domain=%@,code=%ld", error.domain(),
                static_cast<long>(error.code()));
        writeErrorState(AttachmentDownloadErrorOther);
        proxyFailureCallback(request, error);
        hideNetworkActivityIndicator();
        moveToCompletedState(StatusFailed);
        return;
    }
    // A cancel that came while the request was being sent.
    if (isCancelled())
        handle->cancelOperationWithCancelDelegateInvoked();
}

// The row's state keeps the two refusals apart, blocked or too large, while the callback gets the
// same policy error for both. No request has been sent and no indicator shown at this point, so
// neither has to be undone.
void AttachmentDownloadOperation::updateErrorForAttachment(const std::shared_ptr<FileAttachment>& attachment,
                                                           qint32 state) {
    moveAttachmentToErrorState(attachment, state);
    TVN_LOG(TVNLOG_INFO, u"Download of attachment with objectId %@ blocked by policy",
            fileAttachmentId_.uriRepresentation());
    proxyFailureCallback(std::make_shared<AsyncGetAttachmentRequest>(attachment->fileReference()),
                         AttachmentDownloadErrors::error(AttachmentDownloadErrors::kBlockedByPolicy));
    moveToCompletedState(StatusFailed);
}

// On false, status says which completion the operation should end with; on true it is left
// untouched, so run starts it as undefined.
bool AttachmentDownloadOperation::shouldProceedWithOperation(AttachmentDownloadCompletionStatus* status) {
    if (isCancelled()) {
        TVN_LOG(TVNLOG_ERROR, u"Operation has been cancelled");
        *status = StatusCancelled;
        return false;
    }
    const auto service = serviceDelegate_.lock();
    // A prefetch depends on the service's conditions, while downloads for other reasons skip them.
    // A service that has gone away counts as conditions not met.
    if (downloadReason_ == DownloadReasonPrefetch && (!service || !service->prefetchConditionsMet())) {
        TVN_LOG(TVNLOG_ERROR, u"Prefetch conditions not met for request");
        *status = StatusPrefetchDisabled;
        return false;
    }
    // Protected data has to be available to create the file; with a file already open the question
    // is not asked.
    if (!fileHandle_ && (!service || !service->protectedDataAvailable())) {
        *status = StatusProtectedDataNotAvailable;
        return false;
    }
    return true;
}

// ---- Request steps ----

void AttachmentDownloadOperation::wbxmlCallback(const RequestPtr& request,
                                                const std::shared_ptr<ItemOperationsResponse>& response) {
    // Handles the reply that precedes the body: it checks the overall status, then that of the
    // first fetched item, and opens the target file. The chunks depend on this, as dataCallback
    // fails when no file is open.
    if (finished_.load())
        return;
    // A missing response counts as status 0 and is refused by the test for 1 below, so the code
    // after that test may use response freely.
    const qint64 status = response ? response->status() : 0;
    TVN_LOG(TVNLOG_INFO, u"Inside wbxmlCallback, status = %ld", static_cast<long>(status));
    const auto attachment = lookUpAttachment(true);
    if (!attachment) {
        TVN_LOG(TVNLOG_ERROR, u"Couldn't file fileAttachment for objectId=%@",
                fileAttachmentId_.uriRepresentation());
        failedInWbxmlCallbackWithRequest(request);
        return;
    }
    if (status != 1) {
        TVN_LOG(TVNLOG_ERROR, u"%s - received status %ld in wbxml callback", "wbxmlCallback",
                static_cast<long>(status));
        moveAttachmentToErrorState(attachment, AttachmentDownloadErrorOther);
        failedInWbxmlCallbackWithRequest(request);
        return;
    }
    const auto& items =
        response->response() ? response->response()->fetchItems() : QList<std::shared_ptr<FetchItem>>();
    const auto item = items.isEmpty() ? nullptr : items.first();
    // An empty item list gives 0, which lands in the default branch. The success cases can thus
    // rely on item being set.
    const qint64 itemStatus = item ? item->status : 0;
    switch (itemStatus) {
    case 1:
    case 10: {
        TVN_LOG(TVNLOG_INFO, u"Attachment download operation reported back success");
        // The server's type replaces the one taken from the row in run, but it reaches the row
        // just when the row has none of its own.
        if (item->fetchProperties && !item->fetchProperties->contentType.isEmpty())
            mimeType_ = item->fetchProperties->contentType;
        QString relative;
        QString absolute;
        // The file is created under the protection meant for a download in progress; the success
        // step switches it to that of a finished attachment.
        auto file = FileManagerAttachments::fileHandleForWritingDataToAttachmentWithDisplayName(
            attachment->displayName(),
            DataProtectionManager::defaultFileProtectionValueForFileCategory(
                FileCategoryDownloadedAttachmentPreDownload),
            &relative, &absolute);
        if (!file) {
            TVN_LOG(TVNLOG_ERROR, u"Could not create file attachment for attachment with reference %@",
                    request ? request->fileReference() : QString());
            moveAttachmentToErrorState(attachment, AttachmentDownloadErrorOther);
            failedInWbxmlCallbackWithRequest(request);
            return;
        }
        DataProtectionManager::assertValidDataProtectionOnFileWithPath(
            absolute, FileCategoryDownloadedAttachmentPreDownload);
        // Handle and paths are taken over together, so that whenever fileHandle_ is set,
        // absoluteFilePath_ names the file which the cleanup has to delete.
        fileHandle_ = std::move(file);
        relativeFilePath_ = relative;
        absoluteFilePath_ = absolute;
        return;
    }
    // The refusals with a known reason are kept on the row as distinct states; the callback error
    // sent below is the same for all of them.
    case 11:
        TVN_LOG(TVNLOG_ERROR, u"Attachment download failed with ITEMOPERATIONS_STATUS_TOOLARGE");
        moveAttachmentToErrorState(attachment, AttachmentDownloadErrorTooLarge);
        break;
    case 6:
        TVN_LOG(TVNLOG_ERROR, u"Attachment download failed with ITEMOPERATIONS_STATUS_NOTFOUND");
        moveAttachmentToErrorState(attachment, AttachmentDownloadErrorNotFound);
        break;
    case 5:
        TVN_LOG(TVNLOG_ERROR, u"Attachment download failed with ITEMOPERATIONS_STATUS_ACCESS_DENIED");
        moveAttachmentToErrorState(attachment, AttachmentDownloadErrorAccessDenied);
        break;
    default:
        TVN_LOG(TVNLOG_ERROR, u"Received status %ld for fetch operation in wbxml callback",
                static_cast<long>(itemStatus));
        moveAttachmentToErrorState(attachment, AttachmentDownloadErrorOther);
        break;
    }
    failedInWbxmlCallbackWithRequest(request);
}

// The request is cancelled first so that no body is fetched for a reply already given up.
// Callbacks that still arrive find finished_ set and return. The row's error state is the caller's
// task and has to be written before this call.
void AttachmentDownloadOperation::failedInWbxmlCallbackWithRequest(const RequestPtr& request) {
    cancelRequestWithoutCallbacks();
    hideNetworkActivityIndicator();
    proxyFailureCallback(request, AttachmentDownloadErrors::error(AttachmentDownloadErrors::kUnusableReply));
    moveToCompletedState(StatusFailed);
}

void AttachmentDownloadOperation::failWhileWriting(const RequestPtr& request) {
    failWhileWriting(request, AttachmentDownloadErrors::error(AttachmentDownloadErrors::kUnusableReply));
}

// Ends a download that broke while its chunks were being stored. The proxy deletes the partial
// file, and the error given here reaches the caller unchanged, so a write error keeps its POSIX
// cause.
void AttachmentDownloadOperation::failWhileWriting(const RequestPtr& request, const fnd::Error& error) {
    cancelRequestWithoutCallbacks();
    proxyFailureCallback(request, error);
    hideNetworkActivityIndicator();
    moveToCompletedState(StatusFailed);
}

// Stores one chunk, then passes it on and reports the progress. The write comes first, so the
// caller does not receive bytes that failed to reach the file.
void AttachmentDownloadOperation::dataCallback(const RequestPtr& request, const QByteArray& data) {
    if (finished_.load())
        return;
    // The row is looked up again at the first chunk and then once per MiB received (each look-up is
    // a query of the store; the success step looks it up once more before anything is recorded).
    const bool lookUp =
        bytesReceived_ == 0 || bytesReceived_ / kRowCheckInterval !=
                                   (bytesReceived_ + static_cast<quint64>(data.size())) / kRowCheckInterval;
    if (lookUp && !lookUpAttachment(false)) {
        TVN_LOG(TVNLOG_ERROR, u"Couldn't find fileAttachment objectId=%@ in data callback",
                fileAttachmentId_.uriRepresentation());
        failWhileWriting(request);
        return;
    }
    if (!fileHandle_) {
        TVN_LOG(TVNLOG_ERROR, u"Can't open underlying file with path %@ for write", absoluteFilePath_);
        writeErrorState(AttachmentDownloadErrorOther);
        failWhileWriting(request);
        return;
    }
    if (const int failure = writeAll(*fileHandle_, data)) {
        const fnd::Error error = AttachmentDownloadErrors::writeError(failure, absoluteFilePath_);
        TVN_LOG(TVNLOG_CRITICAL, u"Failed to write %lu bytes to file in successblock: %@",
                static_cast<unsigned long>(data.size()), error.localizedDescription());
        // A full disk gets its own state on the row, so it can be told from other write errors
        // later on.
        writeErrorState(AttachmentDownloadErrors::isNoRoomError(failure) ? AttachmentDownloadErrorNoRoom
                                                                         : AttachmentDownloadErrorOther);
        failWhileWriting(request, error);
        return;
    }
    // Counted after the write, so the sum stands for bytes in the file. It drives the progress,
    // the row check and the size recorded at the end.
    bytesReceived_ += static_cast<quint64>(data.size());
    proxyDataCallback(request, data);
    // With 512 of 2048 bytes the result is 25. An unknown size starts at 101 and so falls under
    // the cap below, giving a steady 99. A body larger than estimated, such as 3000 of 2048 bytes,
    // would give about 146 and is also held at 99, so the figure does not pass 100 while data is
    // still coming.
    float progress = estimatedDataSize_ == 0 ? 100.0f + 1.0f
                                             : static_cast<float>(bytesReceived_) /
                                                   static_cast<float>(estimatedDataSize_) * 100.0f;
    if (progress > 100.0f)
        progress = 99.0f;
    proxyProgressCallback(request, progress);
    setDownloadProgress(progress);
}

// Turns the written file into a downloaded attachment: protection first, then the row's fields,
// then the save, and the caller is told last. A failure on the way goes through
// proxyFailureCallback, which deletes the file, so a file whose row was not saved does not stay
// behind.
void AttachmentDownloadOperation::downloadSuccessCallback(const RequestPtr& request) {
    if (finished_.load())
        return;
    const QString fileReference = request ? request->fileReference() : QString();
    TVN_LOG(TVNLOG_INFO, u"Received %lu bytes total for attachment with reference %@",
            static_cast<unsigned long>(bytesReceived_), fileReference);
    hideNetworkActivityIndicator();
    if (!fileHandle_) {
        // A success without a usable ItemOperations part: nothing was written.
        TVN_LOG(TVNLOG_ERROR, u"Can't open underlying file with path %@ for write", absoluteFilePath_);
        writeErrorState(AttachmentDownloadErrorOther);
        proxyFailureCallback(request,
                             AttachmentDownloadErrors::error(AttachmentDownloadErrors::kUnusableReply));
        moveToCompletedState(StatusFailed);
        return;
    }
    if (!fileHandle_->flush()) {
        TVN_LOG(TVNLOG_CRITICAL, u"Failed to write %lu bytes to file in successblock", 0ul);
        writeErrorState(AttachmentDownloadErrorOther);
        proxyFailureCallback(request,
                             AttachmentDownloadErrors::error(AttachmentDownloadErrors::kUnusableReply));
        moveToCompletedState(StatusFailed);
        return;
    }
    // When no protection value is defined for the category, the file keeps what it has. Otherwise
    // a failure to set it ends the download, so the attachment is not recorded under the wrong
    // protection.
    if (const auto protection = DataProtectionManager::defaultFileProtectionValueForFileCategory(
            FileCategoryDownloadedAttachment)) {
        const auto set = fnd::FileManager::setProtection(absoluteFilePath_, *protection);
        if (!set.ok()) {
            const fnd::Error& error = set.error();
            TVN_LOG(TVNLOG_ERROR,
                    u"Failed to set data protection attribute of file at path %@ with error.domain=%@, "
                    u"error.code=%ld, "
                    u"error.userInfo=%@",
                    absoluteFilePath_, error.domain(), static_cast<long>(error.code()),
                    QVariant(error.userInfo()));
            proxyFailureCallback(request,
                                 AttachmentDownloadErrors::error(AttachmentDownloadErrors::kUnusableReply));
            moveToCompletedState(StatusFailed);
            return;
        }
    }
    DataProtectionManager::assertValidDataProtectionOnFileWithPath(absoluteFilePath_,
                                                                   FileCategoryDownloadedAttachment);
    // The row may have been deleted since the last periodic look-up, so it is fetched once more
    // before its fields are set.
    const auto attachment = lookUpAttachment(false);
    if (!attachment) {
        TVN_LOG(TVNLOG_ERROR, u"Couldn't find file attachment in successCallback");
        TVN_LOG(TVNLOG_ERROR, u"Failed to create FileAttachment object for fileReference %@", fileReference);
        proxyFailureCallback(request,
                             AttachmentDownloadErrors::error(AttachmentDownloadErrors::kAttachmentMissing));
        moveToCompletedState(StatusFailed);
        return;
    }
    // A type already on the row wins over the server's.
    if (attachment->mimeType().isEmpty())
        attachment->setMimeType(mimeType_);
    // The row gets the relative path, while the absolute one serves the file operations here.
    // These changes stay in the context until the save below.
    attachment->setClientFilePath(relativeFilePath_);
    // The size field is a signed 32-bit number: a file of 3,221,225,472 bytes is recorded as
    // 2,147,483,647 and not as a negative size.
    attachment->setClientSizeValue(static_cast<qint32>(qMin<quint64>(bytesReceived_, INT32_MAX)));
    attachment->setDownloadDidCompleteSucessfullyValue(true);
    // The hash is what processAlreadyDownloadedAttachment compares with on a shared-devices
    // installation. Elsewhere the field is emptied, so no hash of an earlier file stays on the
    // row.
    if (ZulManager::isSharedDevicesInstallation()) {
        fnd::Error error;
        const auto hash = FileHash::sha256HashOfFileAtPath(absoluteFilePath_, &error);
        if (!hash) {
            TVN_LOG(TVNLOG_ERROR,
                    u"Failed to generate sha256 has for file at path %@, error.domain=%@, error.code=%ld",
                    absoluteFilePath_, error.domain(), static_cast<long>(error.code()));
            // Gives up the fields set above, above all the completed mark, so that a later save of
            // this context cannot record a file that is about to be deleted.
            managedObjectContext_->reset();
            proxyFailureCallback(request, error);
            moveToCompletedState(StatusFailed);
            return;
        }
        attachment->setSha256(*hash);
    } else {
        attachment->setSha256(QString());
    }
    const auto saved = managedObjectContext_->save();
    if (!saved.ok()) {
        logSaveFailure(saved.error());
        proxyFailureCallback(request,
                             AttachmentDownloadErrors::error(AttachmentDownloadErrors::kAttachmentMissing));
        moveToCompletedState(StatusFailed);
        return;
    }
    // The row is saved by now, so the file may be released from cleanup, and a caller that looks
    // up the attachment in its callback finds it marked as downloaded.
    proxySuccessCallback(request);
    moveToCompletedState(StatusSuccess);
}

// Sorts the engine's errors: the client-certificate switch ends as a cancellation, throttling as
// "server busy" on the row and as too many requests in the status, and the rest as a plain
// failure.
void AttachmentDownloadOperation::downloadFailureCallback(const RequestPtr& request,
                                                          const fnd::Error& error) {
    if (finished_.load())
        return;
    TVN_LOG(TVNLOG_ERROR, u"ErrorDomain=%@,errorCode=%ld", error.domain(), static_cast<long>(error.code()));
    hideNetworkActivityIndicator();
    // This is treated as a cancellation, so the row gets no error state and the caller's cancelled
    // callback runs in place of the failure one.
    if (ErrorEasErrors::isActiveSyncClientCertFlippedError(error)) {
        TVN_LOG(
            TVNLOG_INFO,
            u"Flipped to TekuHome when requesting attachment download - moving operation to cancelled state");
        downloadCancelledCallback(request);
        return;
    }
    const bool throttled = ErrorEasErrors::isActiveSyncServiceUnavailableErrorOfTypeThrottle(error);
    // The context is reset before the look-up here, so the state is set on a freshly fetched row.
    // If the row has gone, the failure is still reported to the caller.
    if (const auto attachment = lookUpAttachment(true))
        moveAttachmentToErrorState(attachment, throttled ? AttachmentDownloadErrorServerBusy
                                                         : AttachmentDownloadErrorOther);
    else
        TVN_LOG(TVNLOG_ERROR, u"Failed to file fileAttachment with objectId %@ in failureCallback",
                fileAttachmentId_.uriRepresentation());
    proxyFailureCallback(request, error);
    // The account's delegate hears of a failed sign-in in addition to the caller, and after it.
    if (ErrorEasErrors::isAuthFailedError(error)) {
        TVN_LOG(TVNLOG_ERROR, u"Detected auth error in download of file attachment - signalling delegate");
        if (const auto delegate = getAttachmentDelegate_.lock())
            delegate->reportAuthFailedErrorDuringAttachmentDownloadWithAccountId(accountId_);
    }
    moveToCompletedState(throttled ? StatusTooManyRequests : StatusFailed);
}

// Reached by a cancelled request and by the certificate switch. The partial file is deleted by the
// proxy, and the row's error state is left as it is.
void AttachmentDownloadOperation::downloadCancelledCallback(const RequestPtr& request) {
    if (finished_.load())
        return;
    TVN_LOG(TVNLOG_INFO, u"Inside cancel callback");
    hideNetworkActivityIndicator();
    proxyCancelledCallback(request);
    moveToCompletedState(StatusCancelled);
}

void AttachmentDownloadOperation::cancel() {
    const auto self = std::static_pointer_cast<AttachmentDownloadOperation>(shared_from_this());
    // The whole cancellation runs on the serial queue, so it falls before run or after it. Before,
    // run finds the flag set and ends at once; after, the handle is stored and the request can be
    // cancelled. The operation is not completed here: run or the request's callbacks do that.
    processingQueue_->async([self] {
        self->fnd::Operation::cancel();
        TVN_LOG(TVNLOG_INFO, u"Received cancel request for objectId=%@",
                self->fileAttachmentId_.uriRepresentation());
        if (const auto handle = self->asyncOperationHandle())
            handle->cancelOperationWithCancelDelegateInvoked();
    });
}

// ---- Already downloaded ----

void AttachmentDownloadOperation::processAlreadyDownloadedAttachment(
    const std::shared_ptr<FileAttachment>& attachment, const AttachmentDownloadCallbacks& callbacks) {
    // This is logged and not fatal: the checks below still run, with nobody to tell of their
    // result.
    if (!callbacks.data && !callbacks.success && !callbacks.failure)
        TVN_LOG(TVNLOG_ERROR, u"At least one callback must be provided");
    // This request is not sent; it exists to give the callbacks the file reference they expect.
    const auto request = std::make_shared<AsyncGetAttachmentRequest>(attachment->fileReference());
    const QString path = attachment->absoluteFilePath();
    if (ZulManager::isSharedDevicesInstallation()) {
        fnd::Error error;
        const auto hash = FileHash::sha256HashOfFileAtPath(path, &error);
        // A file that cannot be hashed, a row without a stored hash and a differing hash are all
        // refused. A file recorded while the installation was not a shared-devices one has an
        // empty hash and so fails here as well.
        if (!hash || attachment->sha256().isEmpty() || *hash != attachment->sha256()) {
            TVN_LOG(TVNLOG_ERROR,
                    u"sha256 did not match for attachment at path %@. expected sha256=%@, obtained sha256=%@,"
                    u"error.domain=%@,error.code=%ld",
                    path, attachment->sha256(), hash.value_or(QString()), error.domain(),
                    static_cast<long>(error.code()));
            if (callbacks.failure)
                callbacks.failure(request,
                                  AttachmentDownloadErrors::error(AttachmentDownloadErrors::kHashMismatch));
            return;
        }
    }
    // A caller that wants no bytes gets its success without the file being opened.
    if (!callbacks.data) {
        if (callbacks.success)
            callbacks.success(request);
        return;
    }
    QFile file(path);
    // The path is tested first, since a row without one has nothing that could be opened.
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        TVN_LOG(TVNLOG_ERROR, u"Couldn't find FileAttachment for reference %@", attachment->fileReference());
        if (callbacks.failure)
            callbacks.failure(request, ASControllerErrors::controllerFileAttachmentDownloadError());
        return;
    }
    for (;;) {
        const QByteArray chunk = file.read(kAlreadyDownloadedChunkSize);
        // The error is tested before the empty chunk, because QFile::read returns an empty array
        // both at the end of the file and on an error; the other order would report a broken read
        // as success.
        if (file.error() != QFileDevice::NoError) {
            TVN_LOG(TVNLOG_ERROR, u"ReadDataOfLength threw exception - failing");
            if (callbacks.failure)
                callbacks.failure(request, ASControllerErrors::controllerFileAttachmentDownloadError());
            return;
        }
        // The end of the file is the way to success. An empty file gets here on the first round,
        // so the caller receives success without having been given data.
        if (chunk.isEmpty()) {
            TVN_LOG(TVNLOG_INFO, u"Done loading attachment from disk for contentId %@",
                    attachment->contentId());
            if (callbacks.success)
                callbacks.success(request);
            return;
        }
        TVN_LOG(TVNLOG_INFO, u"Read %lu bytes from %@", static_cast<unsigned long>(chunk.size()), path);
        // Chunks go out in file order, one call after another, so the whole file is not held in
        // memory at once. A read error further on can still follow chunks already delivered, so
        // the caller may count the data as complete just after success.
        callbacks.data(request, chunk);
    }
}
