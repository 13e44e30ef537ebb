/*
 * Applies one contacts collection of a Sync reply to the folder's contacts. Control enters at
 * processSyncContactsResponse, which runs four steps over the same folder: server commands,
 * answers to client adds, answers to client changes, and cleanup of sent deletes. The first step
 * fetches contacts in bulk by server id and matches them in memory, while the answer steps look
 * contacts up one at a time. A contact's client-modified time marks an edit still to be sent, so
 * clearing it is how a change is settled.
 */
#include "activesync/ascontroller/SyncContactsResponseHandler.h"

#include "activesync/commands/SyncCalendarRequest.h"
#include "activesync/commands/SyncResponse.h"
#include "contacts/ContactSideEntities.h"
#include "contacts/IOSAddressBook.h"
#include "contacts/ManagedObjectContact.h"
#include "logging/TvnLog.h"
#include "management/bridge/ZulManager.h"
#include "store/Folder.h"
#include "store/Settings.h"

namespace SyncContactsResponseHandler {

namespace {

// The one authorisation status that addressBookForExport accepts; with any other value nothing is
// exported.
constexpr int kAddressBookAuthorised = 3;

// Lets callers loop without a null check: a collection without commands yields a shared empty
// object. The reference otherwise points into the collection, so it must not outlive it.
const SyncCommands& commandsOf(const SyncCollection& collection) {
    static const SyncCommands none;
    return collection.commands ? *collection.commands : none;
}

// Shared by Change and by an Add whose contact already exists. A command without application data
// leaves the contact's fields as they are, and addressBook may be null, which means no export.
void applyContactCommand(ManagedObjectContact& contact, const SyncApplicationData* data,
                         IOSAddressBook* addressBook) {
    if (!data)
        return;
    contact.processChangeCommand(data->contacts.get(), data->contacts2.get(), data->airSync.get(),
                                 addressBook);
}

} // namespace

// All four conditions must hold, and the result is a new object for each call that the caller
// owns. Null is the normal answer when export is off, not an error.
std::unique_ptr<IOSAddressBook> addressBookForExport() {
    if (!Settings::autoSyncToLocalContacts() || !ZulManager::enableContactExport() ||
        IOSAddressBook::authorizationStatus() != kAddressBookAuthorised ||
        IOSAddressBook::contactsSyncEnabledForExchange())
        return nullptr;
    return std::make_unique<IOSAddressBook>();
}

// Linear search that skips null entries, so with duplicates the earliest one wins.
std::shared_ptr<ManagedObjectContact> findContactWithItemId(const QString& itemId, const Contacts& contacts) {
    for (const auto& contact : contacts) {
        if (contact && contact->itemId() == itemId)
            return contact;
    }
    return nullptr;
}

// An empty id list gives an engaged, empty result without a fetch, which keeps "nothing asked for"
// apart from nullopt, the failed fetch.
std::optional<Contacts> contactsWithServerIds(const QStringList& serverIds,
                                              const std::shared_ptr<Folder>& folder) {
    if (serverIds.isEmpty())
        return Contacts();
    return ManagedObjectContact::existingContactsWithServerIds(serverIds, folder);
}

// The answers to adds come before the answers to changes because they write the server id into
// itemId, and the change step looks contacts up by server id.
void processSyncContactsResponse(const SyncCollection& collection, const SyncContactsRequest& request,
                                 const std::shared_ptr<Folder>& folder) {
    processSyncContactsCommands(collection, folder);
    processSyncContactsAddResponses(collection, folder);
    processSyncContactsChangeResponses(collection, request, folder);
    processSyncContactsClientDeleteRequests(request, folder);
}

// The address book is created once here and lent as a raw pointer to each command, so it lives
// until all of them are applied. Each kind of command collects its ids first, so that the store is
// asked once per kind and not once per command.
void processSyncContactsCommands(const SyncCollection& collection, const std::shared_ptr<Folder>& folder) {
    const SyncCommands& commands = commandsOf(collection);
    const auto addressBook = addressBookForExport();

    // Adds: a second Add of the same server id in one reply updates the contact the first made.
    if (!commands.addedCommands().empty()) {
        QStringList ids;
        for (const auto& add : commands.addedCommands())
            ids.append(add.serverId);
        Contacts working = contactsWithServerIds(ids, folder).value_or(Contacts());
        for (const auto& add : commands.addedCommands()) {
            if (const auto existing = findContactWithItemId(add.serverId, working)) {
                TVN_LOG(TVNLOG_INFO, u"Received add command for existing contact server Id = %@",
                        add.serverId);
                applyContactCommand(*existing, add.applicationData.get(), addressBook.get());
                existing->setServerContactExistsValue(true);
                continue;
            }
            TVN_LOG(TVNLOG_INFO, u"Creating new contact with server Id = %@", add.serverId);
            // createInFolder takes the data by reference, so an Add without data passes this empty
            // object and the contact is still created.
            const SyncApplicationData empty;
            const auto created = ManagedObjectContact::createInFolder(
                folder, add.serverId, add.applicationData ? *add.applicationData : empty, addressBook.get());
            // A contact that could not be created is not put in the working list, so a later Add
            // of the same id tries to create it again.
            if (!created)
                continue;
            created->setServerContactExistsValue(true);
            // Keeps the list in step with the store. With Adds for ids A, B, A and none of them
            // fetched, the third finds the contact made by the first, and two contacts result.
            working.push_back(created);
        }
    }

    if (!commands.deletedCommands().empty()) {
        QStringList ids;
        for (const auto& command : commands.deletedCommands())
            ids.append(command.serverId);
        TVN_LOG(TVNLOG_INFO, u"ContactSyncResponse deleting object ids:%@", ids);
        ManagedObjectContact::clientDeleteContactsWithServerIds(ids, folder);
    }
    // Soft deletes go through the same store call as deletes; only the log text tells them apart.
    if (!commands.softDeletedCommands().empty()) {
        QStringList ids;
        for (const auto& command : commands.softDeletedCommands())
            ids.append(command.serverId);
        TVN_LOG(TVNLOG_INFO, u"ContactSyncResponse: soft deleting object ids:%@", ids);
        ManagedObjectContact::clientDeleteContactsWithServerIds(ids, folder);
    }

    if (!commands.changedCommands().empty()) {
        QStringList ids;
        for (const auto& change : commands.changedCommands())
            ids.append(change.serverId);
        // Fetched after the adds and deletes above have run. A failed fetch reads as an empty
        // list, so no change is applied.
        const Contacts changed = contactsWithServerIds(ids, folder).value_or(Contacts());
        for (const auto& change : commands.changedCommands()) {
            const auto contact = findContactWithItemId(change.serverId, changed);
            if (!contact)
                continue;
            TVN_LOG(TVNLOG_INFO, u"Applying change command to contact with itemId=%@", change.serverId);
            applyContactCommand(*contact, change.applicationData.get(), addressBook.get());
        }
    }
}

void processSyncContactsAddResponses(const SyncCollection& collection,
                                     const std::shared_ptr<Folder>& folder) {
    if (!collection.responses)
        return;
    for (const auto& response : collection.responses->addedResponse()) {
        // Status 1 is success. For any other status the contact keeps the itemId it has and is not
        // marked as existing on the server.
        if (response.status != 1)
            continue;
        // The client id is the key here, because the contact takes its server id only from this
        // answer.
        const auto contact = ManagedObjectContact::findContactInFolder(folder, response.clientId);
        if (!contact) {
            TVN_LOG(TVNLOG_INFO, u"Received server id for contact that no longer exists on the client");
            continue;
        }
        contact->setItemId(response.serverId);
        contact->setServerContactExistsValue(true);
    }
}

void processSyncContactsChangeResponses(const SyncCollection& collection, const SyncContactsRequest& request,
                                        const std::shared_ptr<Folder>& folder) {
    if (!collection.responses) {
        // No answers at all: every sent change counts as accepted.
        for (const auto& sent : request.changedContacts) {
            if (const auto contact = ManagedObjectContact::findContactInFolder(folder, sent.itemId))
                contact->setClientModifiedTime(std::nullopt);
        }
        return;
    }
    for (const auto& response : collection.responses->changedResponse()) {
        // The modification time the request noted for this contact. Sent at 10:00 and edited at
        // 10:05, the two times differ, so the success branch leaves 10:05 in place.
        const auto recorded = request.modifiedDateForChangedContactWithServerId(response.serverId);
        const auto contact = ManagedObjectContact::findContactInFolder(folder, response.serverId);
        if (!contact)
            continue;
        if (response.status == 1) {
            // A contact edited again after the request keeps its newer time and goes out again.
            if (contact->clientModifiedTime() == recorded)
                contact->setClientModifiedTime(std::nullopt);
        } else if (response.status == 6 || response.status == 7) {
            TVN_LOG(
                TVNLOG_ERROR,
                u"change command for contact with itemId=%@ failed with status %ld - will need to refetch "
                u"this contact using ItemOperations",
                response.serverId, static_cast<long>(response.status));
            // Clearing the time on a refusal keeps the same change from being offered again.
            contact->setClientModifiedTime(std::nullopt);
        } else {
            TVN_LOG(TVNLOG_ERROR,
                    u"change command for contact with itemId=%@ failed with status %ld - no other recourse "
                    u"available at this point",
                    response.serverId, static_cast<long>(response.status));
            contact->setClientModifiedTime(std::nullopt);
        }
    }
}

// Depends on the request alone: the records go whatever the reply says about single items.
void processSyncContactsClientDeleteRequests(const SyncContactsRequest& request,
                                             const std::shared_ptr<Folder>& folder) {
    if (!request.deletedContacts.isEmpty())
        ManagedObjectDeletedContact::deleteDeletedContactRecordsWithServerIds(request.deletedContacts,
                                                                              folder);
}

} // namespace SyncContactsResponseHandler
