// One result of a directory (global address list) search: a sub-entity of the contact, so it carries
// every contact field, never uploaded and never linked to recipient suggestions.
#pragma once

#include "contacts/ManagedObjectContact.h"
#include "store/_ManagedObjectContactSearchResult.h"

class ManagedObjectContactSearchResult : public _ManagedObjectContactSearchResult {
public:
    using _ManagedObjectContactSearchResult::_ManagedObjectContactSearchResult;

    // A result filled from the directory entry, unsaved; the caller sets its account and saves.
    static std::shared_ptr<ManagedObjectContactSearchResult>
    insertIntoContext(const store::ManagedObjectContextPtr& context, const QString& searchUID,
                      const QString& searchLongId, const GalSearchResult& result);
    // A plain contact (not a result) in the folder, with every field of the result, not yet on the
    // server.
    std::shared_ptr<ManagedObjectContact>
    createAsContactInFolder(const std::shared_ptr<Folder>& folder) const;
    // The stored contacts of the result's account that share one of its e-mail addresses; nullopt when
    // it has none or the fetch failed.
    std::optional<std::vector<std::shared_ptr<ManagedObjectContact>>>
    findMatchingLocalContactsWithAccountId(const QString& accountId) const;
};
