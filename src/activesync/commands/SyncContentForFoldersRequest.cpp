/*
 * Gathers several folder requests into one Sync document, each writing its own Collection element
 * through a shared Serializer. An empty list still yields the Sync and Collections elements, with
 * nothing between them.
 */
#include "activesync/commands/SyncContentForFoldersRequest.h"

#include "activesync/wbxml/Serializer.h"
#include "activesync/wbxml/Tags.h"

SyncContentForFoldersRequest::SyncContentForFoldersRequest(
    std::vector<std::shared_ptr<SyncCollectionProtocol>> folderRequests)
    : folderRequests_(std::move(folderRequests)) {}

QByteArray SyncContentForFoldersRequest::serializeRequest(double version) const {
    Serializer serializer;
    serializer.startTag(astag::SyncSync);
    serializer.startTag(astag::SyncCollections);
    const SyncCollectionProtocol* calendar = nullptr;
    for (const auto& request : folderRequests_) {
        // Null entries are allowed in the list and add nothing to the document.
        if (!request)
            continue;
        // Only a borrowed pointer is kept; folderRequests_ owns the request throughout this const
        // call.
        if (request->folder().type == SyncRequestFolder::kTypeDefaultCalendar)
            calendar = request.get();
        else
            request->serializeCollectionForVersion(serializer, version);
    }
    if (calendar)
        calendar->serializeCollectionForVersion(serializer, version);
    serializer.endTag();
    serializer.endTag();
    serializer.done();
    return serializer.getDataBuffer();
}
