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
    Serializer s;
    s.startTag(astag::FolderFolderUpdate);
    s.serializeStringWithTag(folderSyncKey_, astag::FolderSyncKey);
    s.serializeStringWithTag(serverId_, astag::FolderServerId);
    s.serializeStringWithTag(parentId_, astag::FolderParentId);
    s.serializeStringWithTag(displayName_, astag::FolderDisplayName);
    s.endTag();
    s.done();
    return s.getDataBuffer();
}

FolderUpdateResponse::FolderUpdateResponse(QByteArray data)
    : Parser(std::move(data)) {}

void FolderUpdateResponse::parse() {
    expectRoot(astag::FolderFolderUpdate);
    while (nextTag(astag::FolderFolderUpdate) != kEnd) {
        switch (tag()) {
        case astag::FolderStatus:
            status_ = getIntValue();
            break;
        case astag::FolderSyncKey:
            syncKey_ = getStringValue();
            break;
        default:
            skipTag();
        }
    }
}
