#include "activesync/commands/FolderDelete.h"

#include "activesync/wbxml/Serializer.h"
#include "activesync/wbxml/Tags.h"

FolderDeleteRequest::FolderDeleteRequest(QString serverId, QString syncKey)
    : serverId_(std::move(serverId))
    , syncKey_(std::move(syncKey)) {}

QByteArray FolderDeleteRequest::serializeRequest() const {
    return serializeFolderCommand(astag::FolderFolderDelete, [this](Serializer& s) {
        s.serializeStringWithTag(syncKey_, astag::FolderSyncKey);
        s.serializeStringWithTag(serverId_, astag::FolderServerId);
    });
}

FolderDeleteResponse::FolderDeleteResponse(QByteArray data)
    : FolderCommandResponse(std::move(data), astag::FolderFolderDelete) {}
