#include "contacts/SyncContactsRequestBuilder.h"

namespace SyncContactsRequestBuilder {

ContactForSyncRequest contactForSyncRequest(const ManagedObjectContact& contact) {
    ContactForSyncRequest out;
    out.itemId = contact.itemId();
    out.clientModifiedTime = contact.clientModifiedTime();
    out.contact = contact.activeSyncContact();
    return out;
}

SyncContactsRequest requestForFolderWithChanges(
    SyncRequestFolder folder,
    const BasicContactFolderClientChanges<std::shared_ptr<ManagedObjectContact>>& changes) {
    QList<ContactForSyncRequest> changed;
    for (const auto& contact : changes.changedContacts())
        changed << contactForSyncRequest(*contact);
    QList<ContactForSyncRequest> added;
    for (const auto& contact : changes.addedContacts())
        added << contactForSyncRequest(*contact);
    return SyncContactsRequest(std::move(folder), changed, changes.deletedContactServerIds(), added);
}

} // namespace SyncContactsRequestBuilder
