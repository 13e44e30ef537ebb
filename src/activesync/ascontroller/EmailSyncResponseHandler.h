// Writes one mail collection of a Sync reply into the store: the server's Add, Change, Delete and
// SoftDelete commands, the server's answers to the client's read and flag changes, and the clean-up
// of the client's delete records. Runs in the caller's context on the caller's thread; saves
// nothing and posts nothing (the sync cycle does both).
#pragma once

#include <QtCore/QStringList>
#include <memory>
#include <vector>

class EmailSyncRequest;
class FileAttachment;
class Folder;
class ManagedObjectConversation;
class MessageItem;
struct SyncCollection;
class SyncResponses;

namespace EmailSyncResponseHandler {

using Messages = std::vector<std::shared_ptr<MessageItem>>;
using Conversations = std::vector<std::shared_ptr<ManagedObjectConversation>>;

// Commands, then change answers, then delete records. `fileAttachments` (may be null) receives the
// attachments of the messages the Adds created.
void processEmailSyncResponse(const SyncCollection& collection, const EmailSyncRequest& request,
                              const std::shared_ptr<Folder>& folder,
                              std::vector<std::shared_ptr<FileAttachment>>* fileAttachments);
void processEmailSyncCommands(const SyncCollection& collection, const std::shared_ptr<Folder>& folder,
                              std::vector<std::shared_ptr<FileAttachment>>* fileAttachments);
void processEmailSyncChangeResponses(const SyncCollection& collection, const EmailSyncRequest& request,
                                     const std::shared_ptr<Folder>& folder);
void processEmailSyncClientDeleteRequests(const EmailSyncRequest& request,
                                          const std::shared_ptr<Folder>& folder);

// The status the server gave a server id; 1 when it gave none.
qint64 getStatusForServerIdInResponses(const QString& serverId, const SyncResponses* responses);
// The folder's messages with those server ids; nullopt when the fetch failed (logged).
std::optional<Messages> existingMessageItemsWithIds(const QStringList& serverIds,
                                                    const std::shared_ptr<Folder>& folder);
// Puts the message into the conversation with that key (made and appended when none matches).
std::shared_ptr<ManagedObjectConversation>
addMessageToConversationId(const std::shared_ptr<MessageItem>& message, const QString& conversationId,
                           Conversations& conversations, const std::shared_ptr<Folder>& folder);

} // namespace EmailSyncResponseHandler
