#include "activesync/commands/FolderCommand.h"

#include "activesync/wbxml/Serializer.h"
#include "activesync/wbxml/Tags.h"

QByteArray serializeFolderCommand(qint64 root, const std::function<void(Serializer&)>& fields) {
    Serializer s;
    s.startTag(root);
    fields(s);
    s.endTag();
    s.done();
    return s.getDataBuffer();
}

FolderCommandResponse::FolderCommandResponse(QByteArray data, qint64 root)
    : Parser(std::move(data))
    , root_(root) {}

void FolderCommandResponse::parse() {
    expectRoot(root_);
    while (nextTag(root_) != kEnd) {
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
