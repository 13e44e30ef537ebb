// SendMailService: the process-wide outbox. One operation queue holds a SendMailOperation for each
// outgoing message being sent or waiting; the store is scanned for unsent outbox items every 30 s
// and when connectivity returns. It offers queueing a composed message (SendMailService+Submission),
// cancelling, deleting and retrying queued messages, the outbox state that message lists show, and
// observation of the queue; towards its operations it forwards the send and the attachment
// downloads to the account controller and tells whether protected data may be written.
//
// Scans, submissions, cancels, deletes, retries and failure completions run one after another on
// the service's serial queue with its own store context; state queries run on the caller's thread
// with a fresh context. An item is never queued twice: every enqueue first looks at the outbox item
// ids of the operations in the queue.
#pragma once

#include "activesync/services/SendMailOperation.h"
#include "mail/MailModelServices.h"
#include "mail/OutboxItem.h"
#include "platform/foundation/Reachability.h"

#include <QtCore/QMap>
#include <QtCore/QString>
#include <atomic>
#include <memory>
#include <mutex>

class TKExchangeAccount;
class TKTimer;

// The outbox state of a queued item.
enum OutboxState : quint64 {
    OutboxStatePending = 0,
    OutboxStateFailed = 1,
    OutboxStateSending = 2,
};

class SendMailService : public SendMailServiceDelegate, public std::enable_shared_from_this<SendMailService> {
public:
    static constexpr double kScanInterval = 30.0;

    // The one instance; installs itself as the mail model's outbox service when first made.
    static std::shared_ptr<SendMailService> sharedInstance();
    // Tests: waits for the queued work, then forgets the instance (the next call makes a new one).
    static void resetSharedInstanceForTesting();
    ~SendMailService() override;

    // ---- Control ----
    void startSendMailProcessing();
    bool allowQueueAutoStart() const { return allowQueueAutoStart_.load(); }
    void setAllowQueueAutoStart(bool allow);
    // Whether the outbox's files may be written: the device's state when the service is made (a
    // desktop's protected data is available), then what the application tells it as the state changes.
    void setProtectedDataAvailable(bool available) { protectedDataAvailable_ = available; }
    bool protectedDataAvailable() const override { return protectedDataAvailable_.load(); }
    // The reachability object that reported a change.
    void onReachabilityChanged(const fnd::Reachability& reachability);
    void timerCallback();
    // Whether the 30 s timer is armed (tests).
    bool isTimerRunning() const;

    // ---- Queueing ----
    // Items of the service's context (on the service queue).
    void enqueueOutboxItems(const std::vector<std::shared_ptr<OutboxItem>>& items,
                            OperationSubmissionReason reason);
    // The scan (on the service queue).
    void addPendingOutboxItemsToOperationQueue();

    // ---- Per message (the MessageItem's id; each returns at once) ----
    void cancelMessageWithObjectId(const store::ManagedObjectID& messageId);
    void deleteMessageWithObjectId(const store::ManagedObjectID& messageId);
    void retrySendOfMessageWithObjectId(const store::ManagedObjectID& messageId);
    void retryAllOutboxItemsInErrorState();

    // ---- State (the OutboxItem's id; on the caller's thread) ----
    bool outboxItemIsBeingSent(const store::ManagedObjectID& outboxItemId) const;
    OutboxState outboxStateForOutboxItemWithObjectId(const store::ManagedObjectID& outboxItemId) const;
    std::optional<qint64>
    outboxErrorStateForItemWithObjectId(const store::ManagedObjectID& outboxItemId) const;

    // ---- Observation of the queue's "operations" ----
    fnd::ObserverToken addOutboxServiceOperationQueueObserver(fnd::KeyValueObserving::Observer observer);
    std::vector<std::shared_ptr<SendMailOperation>> operations() const;
    // Tests: blocks until the service queue has run what was given to it so far.
    void drainServiceQueue();
    // Tests: a suspended outbox queue starts no operation.
    void setOperationQueueSuspendedForTesting(bool suspended) {
        outboxOperationQueue().setSuspended(suspended);
    }

    // ---- Submission (SendMailService+Submission.cpp) ----
    using OutboxItemSavedCallback = std::function<void(bool saved, const fnd::Error& error)>;
    void queueMessageForDeliveryWithMessageId(const store::ManagedObjectID& messageId);
    void queueMessageForDeliveryWithMessageId(const store::ManagedObjectID& messageId,
                                              const QString& searchResultLongId, qint32 messageType,
                                              qint32 sMimeOperationType,
                                              const OutboxItem::PublicCertificates& recipientsPublicCerts,
                                              qint64 imageQuality, OutboxItemSavedCallback callback);
    void queueMessageForDeliveryWithMessageId(const store::ManagedObjectID& messageId,
                                              const QString& previousMessageItemId,
                                              const QString& previousMessageFolderId,
                                              const QString& meetingInstanceId, qint32 messageType,
                                              qint32 sMimeOperationType,
                                              const OutboxItem::PublicCertificates& recipientsPublicCerts,
                                              qint64 imageQuality, OutboxItemSavedCallback callback);
    void coreQueueMessageForDeliveryWithMessageId(const store::ManagedObjectID& messageId,
                                                  const QString& searchResultLongId,
                                                  const QString& previousMessageItemId,
                                                  const QString& previousMessageFolderId,
                                                  const QString& meetingInstanceId, qint32 messageType,
                                                  qint32 sMimeOperationMask,
                                                  const OutboxItem::PublicCertificates& recipientsPublicCerts,
                                                  qint64 imageQuality, OutboxItemSavedCallback callback);
    bool saveAndEnqueueOutboxItem(const std::shared_ptr<OutboxItem>& item, fnd::Error* error);
    static void insertMessageIntoOutboxFolder(const std::shared_ptr<MessageItem>& message);
    // The quoted header block of the source of a smart reply or forward (HTML for body type 2).
    static QString headerTextForMessageWithId(const QString& itemId, const QString& accountId,
                                              qint32 bodyType, const store::ManagedObjectContextPtr& context);
    static QString headerTextForSearchResultWithId(const QString& longId, const QString& accountId,
                                                   qint32 bodyType,
                                                   const store::ManagedObjectContextPtr& context);
    static void performAutoSuggestTasksOnMessageItem(const std::shared_ptr<MessageItem>& message);

    // ---- Utilities ----
    static std::vector<std::shared_ptr<OutboxItem>>
    outboxItemsForAccount(const std::shared_ptr<TKExchangeAccount>& account,
                          const std::vector<store::ManagedObjectID>& excludedIds);
    // Removes the Documents-relative file on a worker thread.
    static void removeFilePathForOutboxItemRelativePath(const QString& relativePath);

    // ---- SendMailServiceDelegate ----
    std::shared_ptr<AsyncOperationHandle>
    asyncSendMailForAccountId(const QString& accountId, const std::shared_ptr<AsyncSendMailRequest>& request,
                              fnd::Error* error) override;
    std::shared_ptr<OutboxAttachmentDownload>
    getAttachmentSyncForAccountId(const QString& accountId, const std::shared_ptr<FileAttachment>& attachment,
                                  fnd::Block success, OutboxAttachmentDownloads::FailureCallback failure,
                                  fnd::Block cancelled, fnd::Error* error) override;

private:
    SendMailService();
    fnd::OperationQueue& outboxOperationQueue();
    const fnd::DispatchQueuePtr& serviceDispatchQueue();
    std::shared_ptr<TKTimer> timer();
    // The operation in the queue (waiting or executing) that holds the outbox item.
    std::shared_ptr<SendMailOperation>
    operationForOutboxItemId(const store::ManagedObjectID& outboxItemId) const;
    std::vector<store::ManagedObjectID> queuedOutboxItemIds() const;
    fnd::Block completionBlockForSendMailOperation(const std::shared_ptr<SendMailOperation>& operation);
    void onSendMailOperationFailureForOperation(const std::shared_ptr<SendMailOperation>& operation);
    std::shared_ptr<MessageItem> fetchMessageForRequest(const store::ManagedObjectID& messageId);
    void saveDispatchContext();

    std::atomic<bool> allowQueueAutoStart_{true};
    std::atomic<bool> protectedDataAvailable_;
    mutable std::mutex membersMutex_;
    std::shared_ptr<TKTimer> timer_;
    std::unique_ptr<fnd::OperationQueue> outboxOperationQueue_;
    fnd::DispatchQueuePtr serviceDispatchQueue_;
    store::ManagedObjectContextPtr dispatchContext_; // on the service queue only
};
