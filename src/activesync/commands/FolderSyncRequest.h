// The body of the FolderSync command: the client's folder sync key ("0" for the first sync).
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

class FolderSyncRequest {
public:
    // A nil key is "0".
    explicit FolderSyncRequest(const QString& folderSyncKey = QString());
    virtual ~FolderSyncRequest() = default;

    const QString& folderSyncKey() const { return folderSyncKey_; }

    // FolderSync ( SyncKey ).
    QByteArray serializeRequest() const;

private:
    QString folderSyncKey_;
};
