// Writes one contacts collection of a Sync reply into the store and, when contact export is on,
// into the device address book: the server's Add, Delete, SoftDelete and Change commands (in that
// order), the server's answers to the contacts the client added and changed, and the removal of
// the client's delete records that were sent. Stateless; runs on the sync thread in the cycle's
// context, which the cycle saves. Reports no error: a failed fetch is logged and read as empty.
#pragma once

#include "platform/foundation/Date.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <memory>
#include <optional>
#include <vector>

class Folder;
class IOSAddressBook;
class ManagedObjectContact;
class SyncContactsRequest;
struct SyncCollection;

namespace SyncContactsResponseHandler {

using Contacts = std::vector<std::shared_ptr<ManagedObjectContact>>;

void processSyncContactsResponse(const SyncCollection& collection, const SyncContactsRequest& request,
                                 const std::shared_ptr<Folder>& folder);
void processSyncContactsCommands(const SyncCollection& collection, const std::shared_ptr<Folder>& folder);
void processSyncContactsAddResponses(const SyncCollection& collection, const std::shared_ptr<Folder>& folder);
void processSyncContactsChangeResponses(const SyncCollection& collection, const SyncContactsRequest& request,
                                        const std::shared_ptr<Folder>& folder);
void processSyncContactsClientDeleteRequests(const SyncContactsRequest& request,
                                             const std::shared_ptr<Folder>& folder);

// The first contact of the list with that itemId, or null.
std::shared_ptr<ManagedObjectContact> findContactWithItemId(const QString& itemId, const Contacts& contacts);
// The folder's contacts whose itemId is in the list; nothing on a failed fetch (logged).
std::optional<Contacts> contactsWithServerIds(const QStringList& serverIds,
                                              const std::shared_ptr<Folder>& folder);
// The device address book to copy contacts into, or null when export is off: the setting
// "autoSyncToLocalContacts" and the contact-export policy on, access authorised, and no source of
// the Exchange kind in the device address book.
std::unique_ptr<IOSAddressBook> addressBookForExport();

} // namespace SyncContactsResponseHandler
