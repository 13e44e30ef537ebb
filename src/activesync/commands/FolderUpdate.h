// The FolderUpdate command: renames or moves a folder, and its reply.
#pragma once

#include "activesync/commands/FolderCommand.h"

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

class FolderUpdateResponse : public FolderCommandResponse {
public:
    explicit FolderUpdateResponse(QByteArray data);
};
