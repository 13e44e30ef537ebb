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
    Serializer s;
    s.startTag(astag::FolderFolderCreate);
    s.serializeStringWithTag(syncKey_, astag::FolderSyncKey);
    s.serializeStringWithTag(parentId_, astag::FolderParentId);
    s.serializeStringWithTag(displayName_, astag::FolderDisplayName);
    s.serializeIntWithTag(folderType_, astag::FolderType);
    s.endTag();
    s.done();
    return s.getDataBuffer();
}

FolderCreateResponse::FolderCreateResponse(QByteArray data)
    : Parser(std::move(data)) {}

void FolderCreateResponse::parse() {
    expectRoot(astag::FolderFolderCreate);
    while (nextTag(astag::FolderFolderCreate) != kEnd) {
        switch (tag()) {
        case astag::FolderStatus:
            status_ = getIntValue();
            break;
        case astag::FolderSyncKey:
            syncKey_ = getStringValue();
            break;
        case astag::FolderServerId:
            serverId_ = getStringValue();
            break;
        default:
            skipTag();
        }
    }
}
