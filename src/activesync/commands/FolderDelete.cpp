#include "activesync/commands/FolderDelete.h"

#include "activesync/wbxml/Serializer.h"
#include "activesync/wbxml/Tags.h"

FolderDeleteRequest::FolderDeleteRequest(QString serverId, QString syncKey)
    : serverId_(std::move(serverId))
    , syncKey_(std::move(syncKey)) {}

QByteArray FolderDeleteRequest::serializeRequest() const {
    Serializer s;
    s.startTag(astag::FolderFolderDelete);
    s.serializeStringWithTag(syncKey_, astag::FolderSyncKey);
    s.serializeStringWithTag(serverId_, astag::FolderServerId);
    s.endTag();
    s.done();
    return s.getDataBuffer();
}

FolderDeleteResponse::FolderDeleteResponse(QByteArray data)
    : Parser(std::move(data)) {}

void FolderDeleteResponse::parse() {
    expectRoot(astag::FolderFolderDelete);
    while (nextTag(astag::FolderFolderDelete) != kEnd) {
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
