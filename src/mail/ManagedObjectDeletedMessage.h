// A message deleted on the device that the server must delete too (entity
// "ManagedObjectDeletedMessage"), with any read or flag change to send with the delete.
#pragma once

#include "store/_ManagedObjectDeletedMessage.h"

class MessageItem;

class ManagedObjectDeletedMessage : public _ManagedObjectDeletedMessage {
public:
    using _ManagedObjectDeletedMessage::_ManagedObjectDeletedMessage;
    using DeletedPtr = std::shared_ptr<ManagedObjectDeletedMessage>;

    // The record of a message about to be deleted: its server id, folder and account, and its read
    // and flag states when they differ from the server's.
    static DeletedPtr createFromMessage(const MessageItem& message);
    // Deletes the account's records of those message ids.
    static void deleteDeletedMessageObjectsWithIds(const QStringList& messageIds,
                                                   const std::shared_ptr<TKExchangeAccount>& account);
    // The account's records of those folders; nothing when the fetch fails (logged).
    static std::optional<std::vector<DeletedPtr>>
    deletedMessageObjectsForAccount(const std::shared_ptr<TKExchangeAccount>& account,
                                    const QStringList& folderIds);
};

using ManagedObjectDeletedMessagePtr = std::shared_ptr<ManagedObjectDeletedMessage>;
