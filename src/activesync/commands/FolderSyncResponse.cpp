#include "activesync/commands/FolderSyncResponse.h"

#include "activesync/wbxml/Tags.h"
#include "platform/foundation/StringFormat.h"

QString EasFolder::description() const {
    return fnd::format(u"DisplayName = %@ serverId = %@ parentId = %@ type = %ld", displayName, serverId,
                       parentId, static_cast<long>(type));
}

FolderSyncResponse::FolderSyncResponse(QByteArray data)
    : Parser(std::move(data)) {}

void FolderSyncResponse::parse() {
    expectRoot(astag::FolderFolderSync);
    while (nextTag(astag::FolderFolderSync) != kEnd) {
        switch (tag()) {
        case astag::FolderSyncKey:
            syncKey_ = getStringValue();
            break;
        case astag::FolderStatus:
            status_ = getIntValue();
            break;
        case astag::FolderChanges:
            readChanges();
            break;
        default:
            skipTag();
        }
    }
}

void FolderSyncResponse::readChanges() {
    while (nextTag(astag::FolderChanges) != kEnd) {
        switch (tag()) {
        case astag::FolderAdd: {
            auto folder = std::make_shared<FolderAdded>();
            readFolder(astag::FolderAdd, *folder);
            foldersAdded_.append(std::move(folder));
            break;
        }
        case astag::FolderUpdate: {
            auto folder = std::make_shared<FolderUpdated>();
            readFolder(astag::FolderUpdate, *folder);
            foldersUpdated_.append(std::move(folder));
            break;
        }
        case astag::FolderDelete: {
            auto folder = std::make_shared<FolderDeleted>();
            readDeleted(*folder);
            foldersDeleted_.append(std::move(folder));
            break;
        }
        case astag::FolderCount:
            changeCount_ = getIntValue();
            break;
        default:
            skipTag();
        }
    }
}

void FolderSyncResponse::readFolder(qint64 elementTag, EasFolder& folder) {
    while (nextTag(elementTag) != kEnd) {
        switch (tag()) {
        case astag::FolderDisplayName:
            folder.displayName = getStringValue();
            break;
        case astag::FolderServerId:
            folder.serverId = getStringValue();
            break;
        case astag::FolderParentId:
            folder.parentId = getStringValue();
            break;
        case astag::FolderType:
            folder.type = getIntValue();
            break;
        default:
            skipTag();
        }
    }
}

void FolderSyncResponse::readDeleted(FolderDeleted& folder) {
    while (nextTag(astag::FolderDelete) != kEnd) {
        if (tag() == astag::FolderServerId)
            folder.serverId = getStringValue();
        else
            skipTag();
    }
}
