// AttachmentDownloadService: every attachment download of the mail client, each an
// AttachmentDownloadOperation on one operation queue ("attachmentDownloadQueue", 4 at a time, later
// the throttling handler's allowed concurrency), for two kinds of work:
//   - user requests (a screen, the inline-image loader, the outbox): highest priority, replacing any
//     download of the same attachment already queued;
//   - prefetch, while on Wi-Fi with the auto-download setting on and the server not throttling:
//     attachments that arrived by sync, chosen by a scan of the store every 30 s (at most 15 at a
//     time, Inbox first, Sent Items last) and queued as soon as a sync reply brings them.
// A throttling answer ("X-MS-ASThrottle") cancels every download, stops prefetch and narrows the
// queue through a ClientThrottlingHandler; recovery widens it again. When a download finishes its
// prefetch bookkeeping is stored and an analytics event sent.
#pragma once

#include "activesync/services/AttachmentDownloadOperation.h"
#include "activesync/throttling/ClientThrottlingHandler.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/Reachability.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class FileAttachment;
class TKExchangeAccount;
class TKTimer;

class AttachmentDownloadService : public AttachmentDownloadServiceDelegate,
                                  public ClientThrottlingHandlerDelegate,
                                  public std::enable_shared_from_this<AttachmentDownloadService> {
public:
    static constexpr int kDefaultConcurrency = 4;
    static constexpr double kPrefetchTimerInterval = 30.0;
    static constexpr qint32 kMaxPrefetchAttempts = 5;
    static constexpr qint64 kPrefetchFetchLimit = 15;
    static constexpr qint32 kCalendarPrefetchDays = 30;
    static constexpr double kDefaultRetryAfter = 1200.0;

    // Starts the prefetch timer and a scan when the auto-download setting is on.
    static std::shared_ptr<AttachmentDownloadService>
    create(std::shared_ptr<NetworkActivityIndicatorDelegate> networkStatusDelegate,
           std::shared_ptr<GetAttachmentDelegate> getAttachmentDelegate);
    ~AttachmentDownloadService() override;

    std::shared_ptr<AttachmentDownloadOperation>
    queueUserRequestForFileAttachment(const std::shared_ptr<FileAttachment>& attachment,
                                      AttachmentDownloadCallbacks callbacks, const QString& accountId);
    void
    queuePrefetchRequestsForFileAttachments(const std::vector<std::shared_ptr<FileAttachment>>& attachments,
                                            const QString& accountId);
    void cancelDownloadOperation(const std::shared_ptr<fnd::Operation>& operation);
    void cancelDownloadOperationWithFileAttachmentId(const store::ManagedObjectID& fileAttachmentId);
    // Observer of the queue's "operations", told at once of the current value.
    fnd::ObserverToken registerOperationQueueObserver(const fnd::KeyValueObserving::Observer& observer);

    void setAutoDownloadOnWifi(bool on);
    void onReachabilityChanged(fnd::Reachability::Status status);

    bool protectedDataAvailable() const override { return protectedDataAvailable_.load(); }
    void setProtectedDataAvailable(bool available) { protectedDataAvailable_.store(available); }
    bool prefetchConditionsMet() const override;
    bool canScheduleDownloadRequest() const;

    // A prefetch scan on the gather queue; the waiting form returns once it has queued its downloads.
    void addPendingPrefetchDownloadsToQueue();
    void addPendingPrefetchDownloadsToQueueAndWait();

    static std::optional<std::vector<std::shared_ptr<FileAttachment>>> attachmentsRequiringPrefetchForAccount(
        const std::shared_ptr<TKExchangeAccount>& account, qint32 maxPrefetchAttemptCount, qint64 fetchLimit,
        qint32 maxPrefetchDaysForCalendarAttachments, bool shouldPrefetchCalendarAttachments);
    static fnd::Operation::QueuePriority
    priorityForPrefetchAttachment(const std::shared_ptr<FileAttachment>& attachment);
    static ClientThrottlingRecoveryConfiguration attachmentServiceDefaultRecoveryConfiguration();

    // Throttling: called from the callbacks wrapped around every operation.
    void onServiceUnavailableWithError(const fnd::Error& error);
    void onServiceAvailable();
    void onClientThrottlingStateChanged(ClientThrottlingState state) override;
    void onMaxAllowedConcurrentRequestsChanged(quint64 concurrency) override;

    fnd::OperationQueue& attachmentDownloadQueue() { return attachmentDownloadQueue_; }
    const std::shared_ptr<ClientThrottlingHandler>& clientThrottlingHandler() const {
        return clientThrottlingHandler_;
    }
    // Whether the prefetch timer runs.
    bool isPrefetchTimerRunning() const;
    // The queued operation of that attachment, or null.
    std::shared_ptr<AttachmentDownloadOperation>
    existingOperationWithFileAttachmentId(const store::ManagedObjectID& id);
    // Waits until prefetch cancelling queued before has been done (tests).
    void drainGatherQueue();

    struct Private {};
    AttachmentDownloadService(Private,
                              std::shared_ptr<NetworkActivityIndicatorDelegate> networkStatusDelegate,
                              std::shared_ptr<GetAttachmentDelegate> getAttachmentDelegate);

private:
    void scanOnGatherQueue();
    void queuePrefetchRequestForFileAttachment(const std::shared_ptr<FileAttachment>& attachment,
                                               const QString& accountId);
    void addDownloadOperationToQueue(const std::shared_ptr<AttachmentDownloadOperation>& operation);
    void setCompletionBlockForOperation(const std::shared_ptr<AttachmentDownloadOperation>& operation);
    void clearPrefetchDownloadsFromQueue();
    void clearAllDownloadOperationsFromQueue();
    std::shared_ptr<TKTimer> prefetchTimer();

    const std::shared_ptr<NetworkActivityIndicatorDelegate> networkActivityIndicatorDelegate_;
    const std::shared_ptr<GetAttachmentDelegate> getAttachmentDelegate_;
    fnd::OperationQueue attachmentDownloadQueue_;
    fnd::DispatchQueuePtr gatherAttachmentQueue_;
    std::shared_ptr<ClientThrottlingHandler> clientThrottlingHandler_;
    std::atomic<bool> protectedDataAvailable_{false};
    mutable std::recursive_mutex lock_;
    std::shared_ptr<TKTimer> prefetchTimer_;
};

// The account controller as the download operations' delegate: requests through its engines, the
// authentication lockdown, the network-activity indicator.
class ControllerAttachmentDelegate : public GetAttachmentDelegate, public NetworkActivityIndicatorDelegate {
public:
    std::shared_ptr<AsyncOperationHandle>
    getAttachmentForAccountId(const QString& accountId,
                              const std::shared_ptr<AsyncGetAttachmentRequest>& request,
                              fnd::Error* error) override;
    void reportAuthFailedErrorDuringAttachmentDownloadWithAccountId(const QString& accountId) override;
    void showNetworkActivityIndicator() override;
    void hideNetworkActivityIndicator() override;
};
