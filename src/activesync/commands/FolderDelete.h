// The FolderDelete command: removes a folder, and its reply.
#pragma once

#include "activesync/commands/FolderCommand.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

class FolderDeleteRequest {
public:
    FolderDeleteRequest(QString serverId, QString syncKey);

    const QString& serverId() const { return serverId_; }
    const QString& syncKey() const { return syncKey_; }

    // FolderDelete ( SyncKey, ServerId ).
    QByteArray serializeRequest() const;

private:
    QString serverId_;
    QString syncKey_;
};

class FolderDeleteResponse : public FolderCommandResponse {
public:
    explicit FolderDeleteResponse(QByteArray data);
};
