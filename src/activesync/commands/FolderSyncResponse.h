// The reply of the FolderSync command: the status, the new folder sync key and the folders added,
// changed and deleted since the key the client sent. The status values are those of the
// FolderHierarchy commands (1 success, 9 the key is no longer valid: start again with "0", ...);
// acting on them is the caller's business.
#pragma once

#include "activesync/wbxml/Parser.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <memory>

// A folder as the server describes it.
class EasFolder {
public:
    virtual ~EasFolder() = default;

    QString serverId;
    QString parentId;
    QString displayName;
    // The folder type number (2 Inbox, 3 Drafts, 4 Deleted Items, 5 Sent Items, 6 Outbox, 8 Calendar,
    // 9 Contacts, 12 user-created mail folder, ...); 0 when absent.
    qint64 type = 0;

    // "DisplayName = ... serverId = ... parentId = ... type = ..."
    QString description() const;
};

class FolderAdded : public EasFolder {};
class FolderUpdated : public EasFolder {};

class FolderDeleted {
public:
    QString serverId;
};

class FolderSyncResponse : public Parser {
public:
    explicit FolderSyncResponse(QByteArray data);

    // Throws ParserException for a root other than FolderSync and for malformed input.
    void parse() override;

    // 0 when absent.
    qint64 status() const { return status_; }
    // The new folder sync key; nil when absent.
    const QString& syncKey() const { return syncKey_; }
    // Changes/Count as the server gives it; 0 when absent.
    qint64 changeCount() const { return changeCount_; }
    // In reply order; never nil.
    const QList<std::shared_ptr<FolderAdded>>& foldersAdded() const { return foldersAdded_; }
    const QList<std::shared_ptr<FolderUpdated>>& foldersUpdated() const { return foldersUpdated_; }
    const QList<std::shared_ptr<FolderDeleted>>& foldersDeleted() const { return foldersDeleted_; }

private:
    void readChanges();
    void readFolder(qint64 elementTag, EasFolder& folder);
    void readDeleted(FolderDeleted& folder);

    qint64 status_ = 0;
    QString syncKey_;
    qint64 changeCount_ = 0;
    QList<std::shared_ptr<FolderAdded>> foldersAdded_;
    QList<std::shared_ptr<FolderUpdated>> foldersUpdated_;
    QList<std::shared_ptr<FolderDeleted>> foldersDeleted_;
};
