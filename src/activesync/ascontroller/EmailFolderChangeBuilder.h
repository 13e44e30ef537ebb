// The local changes of one mail folder that the next Sync request must carry: read and unread marks,
// follow-up flags set and cleared, and deletes. Only reads the store: a change stays pending until
// the answer to the Sync request is applied (EmailSyncResponseHandler), so one that is not
// acknowledged is collected again. No limit is applied here; the request builder cuts the set.
#pragma once

#include "activesync/commands/FolderClientChanges.h"

#include <QtCore/QString>
#include <memory>
#include <vector>

class ManagedObjectDeletedMessage;
class MessageItem;
class TKExchangeAccount;
namespace store {
class ManagedObjectContext;
}

namespace EmailFolderChangeBuilder {

using Messages = std::vector<std::shared_ptr<MessageItem>>;
using DeleteRecords = std::vector<std::shared_ptr<ManagedObjectDeletedMessage>>;

EmailFolderClientChanges
getClientChangesForFolder(const QString& folderId, const std::shared_ptr<TKExchangeAccount>& account,
                          const std::shared_ptr<store::ManagedObjectContext>& context);
// Deleted: the records of the folder. Read/unread/flagged/cleared: the folder's messages whose
// state differs from the server's, joined with the pending changes kept on delete records; each id
// once.
EmailFolderClientChanges getClientChangesForFolder(const QString& folderId, const Messages& changedMessages,
                                                   const DeleteRecords& deletedMessageObjects);

} // namespace EmailFolderChangeBuilder
