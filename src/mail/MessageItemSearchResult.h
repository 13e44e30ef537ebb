// One server mail search result (entity "MessageItemSearchResult", a kind of MessageItem kept apart
// from the synced messages): the search's id and the result's long id on the server.
#pragma once

#include "store/_MessageItemSearchResult.h"

class SearchMailResult;

class MessageItemSearchResult : public _MessageItemSearchResult {
public:
    using _MessageItemSearchResult::_MessageItemSearchResult;
    using ResultPtr = std::shared_ptr<MessageItemSearchResult>;

    // A result in the folder's context and account, filled from the hit's elements, its attachments
    // marked as created from a search result.
    static ResultPtr createFromSearchResult(const SearchMailResult& result, const QString& longID,
                                            const QString& searchUID, const std::shared_ptr<Folder>& folder);
    // Deletes the results with those long ids (a failed fetch is logged and deletes nothing).
    static void deleteSearchResultWithLongIds(const QStringList& longIds,
                                              const store::ManagedObjectContextPtr& context);
    static ResultPtr findSearchResultWithSearchLongId(const QString& longId, const QString& accountId,
                                                      const store::ManagedObjectContextPtr& context);

    bool supportsFlagTrashMoveOperations() const override { return false; }
};

using MessageItemSearchResultPtr = std::shared_ptr<MessageItemSearchResult>;
