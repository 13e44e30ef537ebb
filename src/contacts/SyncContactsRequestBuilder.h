// The contacts Sync request of a folder from its client changes: each stored contact copied into
// the detached form the request writes (its id, its change time and its fields), on the thread of
// the contact's context.
#pragma once

#include "activesync/commands/FolderClientChanges.h"
#include "activesync/commands/SyncCalendarRequest.h"
#include "contacts/ManagedObjectContact.h"

namespace SyncContactsRequestBuilder {
ContactForSyncRequest contactForSyncRequest(const ManagedObjectContact& contact);
// Changed and added contacts, deleted server ids, in the set's order.
SyncContactsRequest requestForFolderWithChanges(
    SyncRequestFolder folder,
    const BasicContactFolderClientChanges<std::shared_ptr<ManagedObjectContact>>& changes);
} // namespace SyncContactsRequestBuilder
