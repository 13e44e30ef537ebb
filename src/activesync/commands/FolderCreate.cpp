#include "activesync/commands/FolderCreate.h"

#include "activesync/wbxml/Serializer.h"
#include "activesync/wbxml/Tags.h"

FolderCreateRequest::FolderCreateRequest(QString syncKey, QString parentId, QString displayName,
                                         qint32 folderType)
    : syncKey_(std::move(syncKey))
    , parentId_(std::move(parentId))
    , displayName_(std::move(displayName))
    , folderType_(folderType) {}

QByteArray FolderCreateRequest::serializeRequest() const {
    return serializeFolderCommand(astag::FolderFolderCreate, [this](Serializer& s) {
        s.serializeStringWithTag(syncKey_, astag::FolderSyncKey);
        s.serializeStringWithTag(parentId_, astag::FolderParentId);
        s.serializeStringWithTag(displayName_, astag::FolderDisplayName);
        s.serializeIntWithTag(folderType_, astag::FolderType);
    });
}

FolderCreateResponse::FolderCreateResponse(QByteArray data)
    : FolderCommandResponse(std::move(data), astag::FolderFolderCreate) {}
