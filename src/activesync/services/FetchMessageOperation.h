// FetchMessageOperation: one message fetched from the server on demand, as an operation: a stored
// message by its server id and folder, or a server-search hit by its long id. It runs the
// ItemOperations Fetch through the account controller with the caller's body format and
// rights-management and S/MIME choices, checks the reply's global status and the first item's, and
// keeps the fetched item for its owner; it writes nothing to the store.
//
// The owner reads completionStatus(), completionError() and fetchedItem() in the completion block;
// they are written before the operation finishes. Exactly one completion per operation.
#pragma once

#include "activesync/autodiscovery/NetworkRequestOperation.h"
#include "platform/foundation/Error.h"

#include <QtCore/QString>
#include <memory>
#include <optional>

class FetchItem;
class ItemOperationsResponse;

enum FetchMessageCompletionStatus : quint64 {
    FetchMessageCompletionStatusSuccess = 0,
    FetchMessageCompletionStatusFailed = 1,    // completionError() holds the error
    FetchMessageCompletionStatusCancelled = 2, // before start or during networking
    FetchMessageCompletionStatusServerError = 3,
    FetchMessageCompletionStatusNoItems = 4,
};

class FetchMessageOperation : public NetworkRequestOperation {
public:
    static std::shared_ptr<FetchMessageOperation> create(const QString& accountId, bool removeIRMProtection,
                                                         bool irmEnabled, bool smimeEnabled,
                                                         qint32 emailFormat);
    // Fetch of a stored message by server id and folder.
    static std::shared_ptr<FetchMessageOperation>
    createWithMessageItemId(const QString& accountId, const QString& messageItemId, const QString& folderId,
                            bool removeIRMProtection, bool irmEnabled, bool smimeEnabled, qint32 emailFormat);
    // Fetch of a server-search hit by its long id (used only when no server id is set).
    static std::shared_ptr<FetchMessageOperation>
    createWithSearchLongId(const QString& accountId, const QString& searchLongId, bool removeIRMProtection,
                           bool irmEnabled, bool smimeEnabled, qint32 emailFormat);

    void start() override;

    // The name of an ItemOperations status for log lines ("Unknown format %ld" for unknown ones).
    static QString descriptionForItemsOperationStatus(qint64 status);

    QString accountId() const { return accountId_; }
    QString messageItemId() const { return messageItemId_; }
    QString folderId() const { return folderId_; }
    QString searchLongId() const { return searchLongId_; }
    bool removeIRMProtection() const { return removeIRMProtection_; }
    bool irmEnabled() const { return irmEnabled_; }
    bool smimeEnabled() const { return smimeEnabled_; }
    qint32 emailFormat() const { return emailFormat_; }

    FetchMessageCompletionStatus completionStatus() const { return completionStatus_.load(); }
    std::optional<fnd::Error> completionError() const;
    std::shared_ptr<FetchItem> fetchedItem() const;

    // Interprets a reply (the success callback's step).
    void didCompleteFetchOfMessageItemWithResponse(const std::shared_ptr<ItemOperationsResponse>& response);

    struct Private {};
    FetchMessageOperation(Private, QString accountId, bool removeIRMProtection, bool irmEnabled,
                          bool smimeEnabled, qint32 emailFormat);

protected:
    void coreCompleteOperation() override;

private:
    void startMessageFetch();
    void completeWithStatus(FetchMessageCompletionStatus status);

    const QString accountId_;
    QString messageItemId_;
    QString folderId_;
    QString searchLongId_;
    const bool removeIRMProtection_;
    const bool irmEnabled_;
    const bool smimeEnabled_;
    const qint32 emailFormat_;
    std::atomic<FetchMessageCompletionStatus> completionStatus_{FetchMessageCompletionStatusFailed};
    std::atomic<bool> completed_{false};
    mutable std::mutex resultLock_;
    std::optional<fnd::Error> completionError_;
    std::shared_ptr<FetchItem> fetchedItem_;
};
