// The FolderUpdate command: renames or moves a folder, and its reply.
#pragma once

#include "activesync/wbxml/Parser.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

class FolderUpdateRequest {
public:
    FolderUpdateRequest(QString serverId, QString folderSyncKey, QString parentId, QString displayName);

    const QString& serverId() const { return serverId_; }
    const QString& folderSyncKey() const { return folderSyncKey_; }
    const QString& parentId() const { return parentId_; }
    const QString& displayName() const { return displayName_; }

    // FolderUpdate ( SyncKey, ServerId, ParentId, DisplayName ).
    QByteArray serializeRequest() const;

private:
    QString serverId_;
    QString folderSyncKey_;
    QString parentId_;
    QString displayName_;
};

class FolderUpdateResponse : public Parser {
public:
    explicit FolderUpdateResponse(QByteArray data);

    // Throws ParserException for a root other than FolderUpdate and for malformed input.
    void parse() override;

    qint64 status() const { return status_; }
    const QString& syncKey() const { return syncKey_; }

private:
    qint64 status_ = 0;
    QString syncKey_;
};
