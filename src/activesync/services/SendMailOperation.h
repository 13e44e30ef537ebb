// SendMailOperation: sends one queued outgoing message (one OutboxItem). It waits for the
// attachments of the message replied to or forwarded, writes the message's RFC 2822 file or reuses
// the one an earlier attempt wrote, builds the SendMail, SmartReply or SmartForward request whose
// body is sent from that file (neither the file step nor the send holds the message whole),
// hands the request to its delegate (the outbox service), turns the outcome into a send status and
// records it on the item: success deletes the item, any other status marks it failed.
//
// Asynchronous: start() returns at once and every step runs on the operation's own serial queue,
// with the operation's own store context, until the one completion. The request's and the
// downloads' callbacks hop onto that queue. completionStatus is final once isFinished() is true.
#pragma once

#include "activesync/services/OutboxAttachmentDownloads.h"
#include "activesync/services/SendMailStatus.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/ObjectID.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class AsyncOperationHandle;
class AsyncSendMailRequest;
class FileAttachment;
class MessageItem;
class OutboxItem;
class Parser;
class SMIME;
class SMimeCertificate;
class SMimePublicCertificate;
struct SMimeOperationData;

// What an operation needs from its owner (the outbox service).
class SendMailServiceDelegate {
public:
    virtual ~SendMailServiceDelegate() = default;
    virtual bool protectedDataAvailable() const = 0;
    // The cancel handle of the started request, or null with `error` (no callback runs then).
    virtual std::shared_ptr<AsyncOperationHandle>
    asyncSendMailForAccountId(const QString& accountId, const std::shared_ptr<AsyncSendMailRequest>& request,
                              fnd::Error* error) = 0;
    // The started download of one attachment, or null with `error`.
    virtual std::shared_ptr<OutboxAttachmentDownload>
    getAttachmentSyncForAccountId(const QString& accountId, const std::shared_ptr<FileAttachment>& attachment,
                                  fnd::Block success, OutboxAttachmentDownloads::FailureCallback failure,
                                  fnd::Block cancelled, fnd::Error* error) = 0;
};

class SendMailOperation : public fnd::Operation {
public:
    // Turns a Documents-relative path into an absolute one (nothing when it cannot).
    using FilePathResolver = std::function<std::optional<QString>(const QString&)>;

    // Reads the item's id, its account's id and protocol version (on the item's context's thread).
    static std::shared_ptr<SendMailOperation>
    initWithOutboxItem(const std::shared_ptr<OutboxItem>& outboxItem,
                       const std::weak_ptr<SendMailServiceDelegate>& delegate,
                       OperationSubmissionReason reason, FilePathResolver absoluteFilePathResolver);
    ~SendMailOperation() override;

    void start() override;
    void cancel() override;
    bool isConcurrent() const override { return true; }
    bool isExecuting() const override;
    bool isFinished() const override;

    QString accountId() const { return accountId_; }
    OperationSubmissionReason operationSubmissionReason() const { return reason_; }
    store::ManagedObjectID outboxItemId() const { return outboxItemId_; }
    // SendMailStatusUndefined until the operation finished.
    qint64 completionStatus() const { return completionStatus_.load(); }
    QString activeSyncVersion() const { return activeSyncVersion_; }

    // ---- The RFC 2822 file and S/MIME (the file steps of the send) ----
    // Documents/"MailCompose".
    static QString outboxFolderPath();
    // A new empty file named by a new UUID in the outbox folder, with the protection class; its
    // relative path ("MailCompose/<uuid>") in `relativePath`. Nothing when it cannot be created.
    static std::optional<QString>
    createOutboxRfc2822FileWithFileProtectionKey(std::optional<fnd::FileProtection> protection,
                                                 QString* relativePath);
    static void deleteOutboxDirectory();
    // Writes the item's message as MIME text into a new file, as the writer makes it (never held
    // whole: Rfc822Message::writeToDevice), and makes the file durable (fnd::FileSyncBehind) before
    // it returns: its absolute and relative paths and (on shared-device installations) its SHA-256,
    // digested as it is written; or the send status of the failure, the file removed again.
    static bool createRfc2822MessageFileForOutboxItem(OutboxItem& item, QString* absolutePath,
                                                      QString* relativePath, qint64* status, QString* sha256);
    static bool validateAttachmentHashValuesForMessage(const MessageItem& message);
    // The signer and encrypter of the mask (1 sign, 2 encrypt); with mask 0 an object without
    // either. Null with `error` when a certificate or an engine is missing.
    static std::shared_ptr<SMimeOperationData> prepareSMimeOperationDataForSMimeOperationMask(
        qint32 mask, const std::vector<std::shared_ptr<SMimePublicCertificate>>& recipientsPublicCerts,
        const QString& senderEmailAddress, fnd::Error* error);
    static std::shared_ptr<SMIME> prepareEncryptorWithRecipientsPublicCerts(
        const std::vector<std::shared_ptr<SMimePublicCertificate>>& certs,
        const std::shared_ptr<SMimeCertificate>& senderEncryptionCertificate);
    // The file, read in chunks, against the item's stored SHA-256 (required on shared-device
    // installations).
    static bool validateHashForOutboxItem(const OutboxItem& item, const QString& absoluteFilePath,
                                          fnd::Error* error);
    // Removes the file and clears the item's path (the caller saves).
    static void removeRfcFileForOutboxItem(OutboxItem& item, const QString& absoluteFilePath);

    // The request for an item whose file was validated (the smart-operation promotion of forwards
    // and replies applied): its body is sent from the file (AsyncSendMailRequest::rfc2822FilePath).
    static std::shared_ptr<AsyncSendMailRequest>
    createSendMailRequestForValidatedOutboxItem(const OutboxItem& item, const QString& absoluteFilePath);

private:
    SendMailOperation() = default;
    std::shared_ptr<SendMailOperation> self();

    void moveToExecutingState();
    void completeOperationWithStatus(qint64 status);
    std::shared_ptr<OutboxItem> fetchOutboxItem();
    void saveContext();

    void runStart();
    void startAttachmentDownloadsForOutboxItem(const std::shared_ptr<OutboxItem>& item);
    void onAttachmentDownloadEvent();
    void startMailTransmissionForOutboxItem(const std::shared_ptr<OutboxItem>& item);
    void startAsyncSendMailForOutboxItem(const std::shared_ptr<OutboxItem>& item);
    std::shared_ptr<AsyncSendMailRequest>
    sendMailRequestForOutboxItem(const std::shared_ptr<OutboxItem>& item, fnd::Error* error);
    void onSendMailSuccessCallbackWithResponse(const std::shared_ptr<Parser>& response);
    void onSendMailFailureCallbackWithError(const fnd::Error& error);
    void convertAssociatedOutboxItemToMessageTypeCompose();

    QString accountId_;
    OperationSubmissionReason reason_ = OperationSubmissionReasonUser;
    store::ManagedObjectID outboxItemId_;
    std::atomic<qint64> completionStatus_{SendMailStatusUndefined};
    QString activeSyncVersion_;
    std::weak_ptr<SendMailServiceDelegate> delegate_;
    FilePathResolver filePathResolver_;
    fnd::DispatchQueuePtr processingQueue_;
    std::atomic<bool> executing_{false};
    std::atomic<bool> finished_{false};

    // Used on the processing queue only.
    store::ManagedObjectContextPtr managedObjectContext_;
    QSet<QString> attachmentDownloadFailureSet_;
    std::map<QString, std::shared_ptr<OutboxAttachmentDownload>> attachmentsMap_;
    std::shared_ptr<AsyncOperationHandle> sendMailHandle_;
};
