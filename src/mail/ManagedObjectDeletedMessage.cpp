/*
 * Writes, finds and removes the records that remember a deleted message until the server has been
 * told. MessageItem::deleteMessage() has a record made just before the message goes; later the
 * records are fetched by account and folder, and removed by message id. Nothing is saved here:
 * inserts and deletes stay in the context for its owner to save.
 */
#include "mail/ManagedObjectDeletedMessage.h"

#include "mail/MessageItem.h"
#include "store/Folder.h"
#include "store/StoreLog.h"
#include "store/TKExchangeAccount.h"

using namespace store;

namespace {

using DeletedA = _ManagedObjectDeletedMessageAttributes;
using DeletedR = _ManagedObjectDeletedMessageRelationships;

} // namespace

// Must run while the message is still intact, as everything is read from it. The record goes into
// the message's own context, so both changes can be saved together.
ManagedObjectDeletedMessagePtr ManagedObjectDeletedMessage::createFromMessage(const MessageItem& message) {
    auto record = insertInManagedObjectContext(message.managedObjectContext());
    if (!record)
        return nullptr;
    record->setMessageId(message.itemId());
    if (const auto folder = message.parentFolder())
        record->setFolderId(folder->folderId());
    record->setExchangeAccount(message.exchangeAccount());
    // Set only on a difference: read here but unread on the server stores true, while equal states
    // leave the value unset.
    if (message.isReadValue() != message.isServerReadValue())
        record->setMarkAsReadValue(message.isReadValue());
    if (message.isFlaggedValue() != message.isServerFlaggedValue())
        record->setMarkAsFlagValue(message.isFlaggedValue());
    return record;
}

void ManagedObjectDeletedMessage::deleteDeletedMessageObjectsWithIds(
    const QStringList& messageIds, const std::shared_ptr<TKExchangeAccount>& account) {
    if (!account || messageIds.isEmpty())
        return;
    auto request = FetchRequest::withEntityName(entityName());
    request.predicate = key(DeletedR::exchangeAccount) == account && key(DeletedA::messageId).in(messageIds);
    const auto context = account->managedObjectContext();
    const auto records = StoreLog::fetch<ManagedObjectDeletedMessage>(context, request);
    // A failed fetch ends here, leaving the records in place.
    if (!records)
        return;
    for (const auto& record : *records)
        context->deleteObject(record);
}

std::optional<std::vector<ManagedObjectDeletedMessagePtr>>
ManagedObjectDeletedMessage::deletedMessageObjectsForAccount(
    const std::shared_ptr<TKExchangeAccount>& account, const QStringList& folderIds) {
    if (!account)
        return std::nullopt;
    auto request = FetchRequest::withEntityName(entityName());
    // The folder condition always applies; an empty list does not stand for all folders.
    request.predicate = key(DeletedR::exchangeAccount) == account && key(DeletedA::folderId).in(folderIds);
    return StoreLog::fetch<ManagedObjectDeletedMessage>(account->managedObjectContext(), request);
}
