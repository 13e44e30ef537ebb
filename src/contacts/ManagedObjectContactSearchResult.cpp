/*
 * Turns directory search entries into stored rows, and such rows into ordinary contacts. A row is
 * filled from the directory entry first; from then on its own fields and account link are the
 * source for making a contact or finding the contacts that match it.
 */
#include "contacts/ManagedObjectContactSearchResult.h"

#include "contacts/ContactMatching.h"
#include "store/Folder.h"

using namespace store;

std::shared_ptr<ManagedObjectContactSearchResult>
ManagedObjectContactSearchResult::insertIntoContext(const ManagedObjectContextPtr& context,
                                                    const QString& searchUID, const QString& searchLongId,
                                                    const GalSearchResult& result) {
    auto row = insertInManagedObjectContext(context);
    if (!row)
        return nullptr;
    row->setSearchUID(searchUID);
    row->setLongID(searchLongId);
    row->setContactPropertiesWithGalSearchResult(result);
    return row;
}

std::shared_ptr<ManagedObjectContact>
ManagedObjectContactSearchResult::createAsContactInFolder(const std::shared_ptr<Folder>& folder) const {
    if (!folder)
        return nullptr;
    auto contact = ManagedObjectContact::insertInManagedObjectContext(folder->managedObjectContext());
    if (!contact)
        return nullptr;
    // Folder and account come from the target folder, in whose context the contact is inserted.
    contact->setFolder(folder);
    contact->setExchangeAccount(folder->exchangeAccount());
    contact->setContactPropertiesFromContact(*this);
    // Set after the copy, so that no copied value can mark the new contact as known to the server.
    contact->setServerContactExistsValue(false);
    return contact;
}

std::optional<std::vector<std::shared_ptr<ManagedObjectContact>>>
ManagedObjectContactSearchResult::findMatchingLocalContactsWithAccountId(const QString&) const {
    const auto predicate =
        ContactMatching::predicateToMatchOnCompoundEmail(email1Address(), email2Address(), email3Address());
    // Without a usable address there is nothing to match, so no fetch is made.
    if (!predicate)
        return std::nullopt;
    auto request = FetchRequest::withEntityName(ManagedObjectContact::entityName());
    // Search results are a sub-entity of the contact; this keeps them out of the matches.
    request.includesSubentities = false;
    request.predicate =
        *predicate && key(_ManagedObjectContactRelationships::exchangeAccount) == exchangeAccount();
    const auto context = managedObjectContext();
    if (!context)
        return std::nullopt;
    auto rows = context->fetch<ManagedObjectContact>(request);
    if (!rows)
        return std::nullopt;
    return std::move(*rows);
}
