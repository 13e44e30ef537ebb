// AttachmentDownloadOperation: one attachment of the local store downloaded from the server into a
// protected file of the attachment store, as an asynchronous operation on the download service's
// queue. It decides whether the download may run at all (already downloaded, account policy,
// attachment size, prefetch conditions, protected data), hands the request to its get-attachment
// delegate, writes the body to disk chunk by chunk as it arrives, reports data and progress, and on
// completion records the file, its size and MIME type in the attachment row, or the kind of failure
// in the row's last download error. An attachment already on disk is served from its file, in
// chunks of 128 KiB.
//
// Every piece of its work runs on one private serial queue ("DownloadProcessingQueue") with one
// worker context made there; the engine delivers the request's callbacks on that queue (a callback
// from elsewhere hops onto it first), so each body chunk is written before its delivery returns and
// the network waits while the disk is behind. Once the operation has finished every step that was
// still queued is ignored (no second callback, no second completion).
// The caller's callbacks run on that queue. Each failure path calls either the failure or the
// cancelled callback, never both, and removes the partial file first.
#pragma once

#include "activesync/services/AttachmentDownloadShared.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/ObserverToken.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/ObjectID.h"

#include <QtCore/QFile>
#include <atomic>
#include <memory>
#include <vector>

class FileAttachment;
class ItemOperationsResponse;

class AttachmentDownloadOperation : public fnd::Operation {
public:
    static constexpr qint64 kAlreadyDownloadedChunkSize = 131072;
    // While the body arrives, the attachment row is checked again once per this many bytes.
    static constexpr quint64 kRowCheckInterval = 1024 * 1024;

    static std::shared_ptr<AttachmentDownloadOperation>
    create(const store::ManagedObjectID& fileAttachmentId, AttachmentDownloadCallbacks callbacks,
           std::weak_ptr<GetAttachmentDelegate> getAttachmentDelegate,
           std::weak_ptr<NetworkActivityIndicatorDelegate> networkActivityDelegate,
           std::weak_ptr<AttachmentDownloadServiceDelegate> serviceDelegate, AttachmentDownloadReason reason,
           quint64 currentRetryCount, const QString& accountId);
    ~AttachmentDownloadOperation() override;

    bool isAsynchronous() const override { return true; }
    bool isConcurrent() const override { return true; }
    bool isExecuting() const override { return executing_.load(); }
    bool isFinished() const override { return finished_.load(); }
    void start() override;
    // Asynchronously on the processing queue: the platform cancel, then a cancel of the request in
    // flight, whose failure then takes the cancelled path.
    void cancel() override;

    const store::ManagedObjectID& fileAttachmentId() const { return fileAttachmentId_; }
    AttachmentDownloadCompletionStatus completionStatus() const { return completionStatus_.load(); }
    AttachmentDownloadReason downloadReason() const { return downloadReason_; }
    quint64 currentRetryCount() const { return currentRetryCount_; }
    QString accountId() const { return accountId_; }
    QString fileReference() const { return fileReference_; }
    float downloadProgress() const { return downloadProgress_.load(); }
    std::shared_ptr<AsyncOperationHandle> asyncOperationHandle() const;

    // Waits until the steps queued on the processing queue so far have run.
    void drainProcessingQueue() {
        processingQueue_->sync([] {});
    }

    // Observers of "downloadProgress" and "isCancelled" (told at once of the current values, as with
    // the initial option); the registration ends with the tokens.
    std::vector<fnd::ObserverToken>
    registerOperationObserver(const fnd::KeyValueObserving::Observer& observer);

    // Serves a stored file: data in 128 KiB chunks then success; success alone without a data
    // callback. On a shared-device installation the file's SHA-256 must equal the stored one.
    static void processAlreadyDownloadedAttachment(const std::shared_ptr<FileAttachment>& attachment,
                                                   const AttachmentDownloadCallbacks& callbacks);
    // MIME types beginning with "text/" (any letter case) are requested compressed.
    static bool shouldUseCompressionForMimeType(const QString& mimeType);
    // Sets the row's last download error and saves its context (a failed save logged).
    static void moveAttachmentToErrorState(const std::shared_ptr<FileAttachment>& attachment, qint32 state);

    struct Private {};
    AttachmentDownloadOperation(Private, const store::ManagedObjectID& fileAttachmentId,
                                AttachmentDownloadCallbacks callbacks,
                                std::weak_ptr<GetAttachmentDelegate> getAttachmentDelegate,
                                std::weak_ptr<NetworkActivityIndicatorDelegate> networkActivityDelegate,
                                std::weak_ptr<AttachmentDownloadServiceDelegate> serviceDelegate,
                                AttachmentDownloadReason reason, quint64 currentRetryCount,
                                QString accountId);

private:
    using RequestPtr = std::shared_ptr<AsyncGetAttachmentRequest>;

    void run();
    std::shared_ptr<FileAttachment> lookUpAttachment(bool resetContext);
    bool shouldProceedWithOperation(AttachmentDownloadCompletionStatus* status);
    void wbxmlCallback(const RequestPtr& request, const std::shared_ptr<ItemOperationsResponse>& response);
    void dataCallback(const RequestPtr& request, const QByteArray& data);
    void downloadSuccessCallback(const RequestPtr& request);
    void downloadFailureCallback(const RequestPtr& request, const fnd::Error& error);
    void downloadCancelledCallback(const RequestPtr& request);
    void failedInWbxmlCallbackWithRequest(const RequestPtr& request);
    void failWhileWriting(const RequestPtr& request);
    void failWhileWriting(const RequestPtr& request, const fnd::Error& error);
    void updateErrorForAttachment(const std::shared_ptr<FileAttachment>& attachment, qint32 state);
    void writeErrorState(qint32 state);
    void cleanupPartialFile();
    void cancelRequestWithoutCallbacks();
    void proxyDataCallback(const RequestPtr& request, const QByteArray& data);
    void proxyProgressCallback(const RequestPtr& request, float progress);
    void proxyFailureCallback(const RequestPtr& request, const fnd::Error& error);
    void proxyCancelledCallback(const RequestPtr& request);
    void proxySuccessCallback(const RequestPtr& request);
    void moveToExecutingState();
    void moveToCompletedState(AttachmentDownloadCompletionStatus status);
    void showNetworkActivityIndicator();
    void hideNetworkActivityIndicator();
    void setDownloadProgress(float progress);

    const store::ManagedObjectID fileAttachmentId_;
    const AttachmentDownloadCallbacks callbacks_;
    const std::weak_ptr<GetAttachmentDelegate> getAttachmentDelegate_;
    const std::weak_ptr<NetworkActivityIndicatorDelegate> networkActivityDelegate_;
    const std::weak_ptr<AttachmentDownloadServiceDelegate> serviceDelegate_;
    const AttachmentDownloadReason downloadReason_;
    const quint64 currentRetryCount_;
    const QString accountId_;
    QString fileReference_;

    std::atomic<AttachmentDownloadCompletionStatus> completionStatus_{StatusUndefined};
    std::atomic<bool> executing_{false};
    std::atomic<bool> finished_{false};
    std::atomic<float> downloadProgress_{0};
    mutable std::mutex handleLock_;
    std::shared_ptr<AsyncOperationHandle> asyncOperationHandle_;
    std::mutex observerLock_;

    // Touched on the processing queue only.
    fnd::DispatchQueuePtr processingQueue_;
    store::ManagedObjectContextPtr managedObjectContext_;
    QString mimeType_;
    quint64 bytesReceived_ = 0;
    quint64 estimatedDataSize_ = 0;
    std::unique_ptr<QFile> fileHandle_;
    QString absoluteFilePath_;
    QString relativeFilePath_;
    bool indicatorShown_ = false;
};
