/*
 * Turns a hit from a server mail search into a stored message row, and finds or deletes such rows
 * by long id. A new row goes into the context of the folder it is given, takes its account from
 * that folder, and is then filled by the parser step inherited from the message classes. Nothing
 * here saves the context, so inserts and deletions stay pending until the caller saves.
 */
#include "mail/MessageItemSearchResult.h"

#include "activesync/commands/SearchResponse.h"
#include "mail/FileAttachment.h"
#include "store/Folder.h"
#include "store/StoreLog.h"
#include "store/TKExchangeAccount.h"

using namespace store;
using namespace Qt::StringLiterals;

MessageItemSearchResultPtr
MessageItemSearchResult::createFromSearchResult(const SearchMailResult& result, const QString& longID,
                                                const QString& searchUID,
                                                const std::shared_ptr<Folder>& folder) {
    if (!folder)
        return nullptr;
    auto message = insertInManagedObjectContext(folder->managedObjectContext());
    if (!message)
        return nullptr;
    message->setLongID(longID);
    message->setSearchUID(searchUID);
    message->setParentFolder(folder);
    message->setExchangeAccount(folder->exchangeAccount());
    message->populateWithEmailParser(result.email, result.email2, result.airSync, result.rightsMgmtLic);
    // Must follow populateWithEmailParser(): an attachment added after this loop would not carry
    // the mark.
    for (const auto& attachment : message->fileAttachments())
        attachment->setIsCreatedFromSearchResultValue(true);
    return message;
}

// Matches by long id alone. An empty list returns before any fetch is made.
void MessageItemSearchResult::deleteSearchResultWithLongIds(const QStringList& longIds,
                                                            const ManagedObjectContextPtr& context) {
    if (longIds.isEmpty())
        return;
    auto request = FetchRequest::withEntityName(entityName());
    request.predicate = key(_MessageItemSearchResultAttributes::longID).in(longIds);
    const auto results = StoreLog::fetch<MessageItemSearchResult>(context, request);
    if (!results)
        return;
    for (const auto& result : *results)
        context->deleteObject(result);
}

MessageItemSearchResultPtr
MessageItemSearchResult::findSearchResultWithSearchLongId(const QString& longId, const QString& accountId,
                                                          const ManagedObjectContextPtr& context) {
    auto request = FetchRequest::withEntityName(entityName());
    // The key path goes through the exchangeAccount relationship, so equal long ids in two
    // accounts stay apart.
    request.predicate = key(_MessageItemSearchResultAttributes::longID) == longId &&
                        key(_MessageItemRelationships::exchangeAccount + u"."_s +
                            _TKExchangeAccountAttributes::accountId) == accountId;
    return StoreLog::fetchFirst<MessageItemSearchResult>(context, request);
}
