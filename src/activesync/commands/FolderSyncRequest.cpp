#include "activesync/commands/FolderSyncRequest.h"

#include "activesync/wbxml/Serializer.h"
#include "activesync/wbxml/Tags.h"

FolderSyncRequest::FolderSyncRequest(const QString& folderSyncKey)
    : folderSyncKey_(folderSyncKey.isNull() ? QStringLiteral("0") : folderSyncKey) {}

QByteArray FolderSyncRequest::serializeRequest() const {
    Serializer s;
    s.startTag(astag::FolderFolderSync);
    s.startTag(astag::FolderSyncKey);
    s.serializeString(folderSyncKey_);
    s.endTag();
    s.endTag();
    s.done();
    return s.getDataBuffer();
}
