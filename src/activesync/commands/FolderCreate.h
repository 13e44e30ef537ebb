// The FolderCreate command: a new folder under a parent, and the reply with the new folder's id.
#pragma once

#include "activesync/commands/FolderCommand.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

class FolderCreateRequest {
public:
    FolderCreateRequest(QString syncKey, QString parentId, QString displayName, qint32 folderType);

    const QString& syncKey() const { return syncKey_; }
    const QString& parentId() const { return parentId_; }
    const QString& displayName() const { return displayName_; }
    qint32 folderType() const { return folderType_; }

    // FolderCreate ( SyncKey, ParentId, DisplayName, Type ).
    QByteArray serializeRequest() const;

private:
    QString syncKey_;
    QString parentId_;
    QString displayName_;
    qint32 folderType_;
};

class FolderCreateResponse : public FolderCommandResponse {
public:
    explicit FolderCreateResponse(QByteArray data);

    // The new folder's id.
    const QString& serverId() const { return folderServerId(); }
};
