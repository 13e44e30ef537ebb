// A whole Sync document for several folder requests at once. The default calendar folder (type 8)
// is written after all the others; of several such requests only the last one is written.
#pragma once

#include "activesync/commands/SyncRequestProtocol.h"

#include <QtCore/QByteArray>
#include <memory>
#include <vector>

class SyncContentForFoldersRequest {
public:
    explicit SyncContentForFoldersRequest(
        std::vector<std::shared_ptr<SyncCollectionProtocol>> folderRequests);

    const std::vector<std::shared_ptr<SyncCollectionProtocol>>& folderRequests() const {
        return folderRequests_;
    }
    QByteArray serializeRequest(double version) const;

private:
    std::vector<std::shared_ptr<SyncCollectionProtocol>> folderRequests_;
};
