#include "activesync/commands/FolderUpdate.h"

#include "activesync/wbxml/Serializer.h"
#include "activesync/wbxml/Tags.h"

FolderUpdateRequest::FolderUpdateRequest(QString serverId, QString folderSyncKey, QString parentId,
                                         QString displayName)
    : serverId_(std::move(serverId))
    , folderSyncKey_(std::move(folderSyncKey))
    , parentId_(std::move(parentId))
    , displayName_(std::move(displayName)) {}

QByteArray FolderUpdateRequest::serializeRequest() const {
    return serializeFolderCommand(astag::FolderFolderUpdate, [this](Serializer& s) {
        s.serializeStringWithTag(folderSyncKey_, astag::FolderSyncKey);
        s.serializeStringWithTag(serverId_, astag::FolderServerId);
        s.serializeStringWithTag(parentId_, astag::FolderParentId);
        s.serializeStringWithTag(displayName_, astag::FolderDisplayName);
    });
}

FolderUpdateResponse::FolderUpdateResponse(QByteArray data)
    : FolderCommandResponse(std::move(data), astag::FolderFolderUpdate) {}
