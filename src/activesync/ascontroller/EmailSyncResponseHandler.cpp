/*
 * Applies one collection of a Sync reply to the messages of a folder, in three steps run by
 * processEmailSyncResponse(). The server's commands come first: Adds create messages and join them
 * to conversations, deletes go through one bulk call, and Changes repopulate messages already
 * stored. Next, the status the server gave to each read or flag change of the request settles the
 * local and server copies of that value. Last, the delete records named by the request are
 * removed. Messages are fetched in one query per id list and then matched in memory.
 */
#include "activesync/ascontroller/EmailSyncResponseHandler.h"

#include "activesync/ascontroller/ControllerServices.h"
#include "activesync/commands/EmailSyncRequest.h"
#include "activesync/commands/SyncResponse.h"
#include "activesync/elements/Email2Parser.h"
#include "activesync/elements/EmailParser.h"
#include "logging/TvnLog.h"
#include "mail/FileAttachment.h"
#include "mail/ManagedObjectDeletedMessage.h"
#include "mail/MessageItem.h"
#include "store/Folder.h"
#include "store/ManagedObjectConversation.h"
#include "store/StoreLog.h"
#include "store/TKExchangeAccount.h"
#include "util/StringUtils.h"

using namespace Qt::StringLiterals;

namespace EmailSyncResponseHandler {

namespace {

std::shared_ptr<MessageItem> findMessageWithId(const QString& itemId, const Messages& messages) {
    for (const auto& message : messages) {
        if (message && message->itemId() == itemId)
            return message;
    }
    return nullptr;
}

// A command without application data leaves the message as it is.
void populate(MessageItem& message, const SyncApplicationData* data) {
    if (!data)
        return;
    message.populateWithEmailParser(data->email, data->email2, data->airSync, data->rightsMgmtLic);
}

// Called after a message is repopulated, so that its conversation learns of the new content. A
// message without a conversation needs nothing.
void conversationChanged(const MessageItem& message) {
    if (const auto conversation = message.inverseConversation())
        conversation->didChangeConversation();
}

// The candidate conversations the Adds may join (see processEmailAddCommands).
std::optional<Conversations> existingConversationsForAddCommands(const std::vector<SyncCommandAdd>& adds,
                                                                 const std::shared_ptr<Folder>& folder) {
    const auto account = folder->exchangeAccount();
    // A missing account or an unreadable version gives 0, which selects the thread topic branch
    // below.
    const double version = account ? account->easVersion().toDouble() : 0;
    const bool lotus = account && account->activeSyncServerType() == 1;
    QStringList keys;
    for (const auto& add : adds) {
        const auto* data = add.applicationData.get();
        QString key;
        // The protocol version decides what identifies a conversation. With 12.1 or 14.0 the key
        // is the thread topic, or the undecorated subject for server type 1; with 14.1 it is the
        // conversation id from the Email2 data. Adds lacking the needed element contribute no key.
        if (version <= 14.0) {
            if (!data || !data->email)
                continue;
            if (lotus) {
                // Messages without a subject share this fixed key, so they are still looked up
                // instead of being dropped as a null key.
                key = data->email->subject.isNull()
                          ? u"(No subject)"_s
                          : StringUtils::stringByRemovingEmailDecorations(data->email->subject);
            } else {
                key = data->email->threadTopic;
            }
        } else {
            if (!data || !data->email2)
                continue;
            key = data->email2->conversationId();
        }
        if (!key.isNull() && !keys.contains(key))
            keys.append(key);
    }
    // Without keys there is nothing to look up; the caller turns nullopt into an empty candidate
    // list, and conversations are then created as needed.
    if (keys.isEmpty())
        return std::nullopt;
    return ManagedObjectConversation::conversationsWithConversationIds(keys, folder);
}

void processEmailAddCommands(const std::vector<SyncCommandAdd>& adds, const std::shared_ptr<Folder>& folder,
                             std::vector<std::shared_ptr<FileAttachment>>* fileAttachments) {
    QStringList serverIds;
    for (const auto& add : adds)
        serverIds.append(add.serverId);
    // Messages and candidate conversations are fetched once for the whole batch, before the loop,
    // so the loop runs no lookup query of its own for each Add.
    const Messages existing = existingMessageItemsWithIds(serverIds, folder).value_or(Messages());
    Conversations candidates = existingConversationsForAddCommands(adds, folder).value_or(Conversations());
    std::vector<std::shared_ptr<FileAttachment>> attachments;
    for (const auto& add : adds) {
        // The server may add an id the folder already holds, for instance when an earlier reply is
        // sent again. Updating the stored message avoids a second one with the same id. Its
        // attachments are not reported to the caller, because only created messages count.
        if (const auto message = findMessageWithId(add.serverId, existing)) {
            TVN_LOG(TVNLOG_INFO,
                    u"Add command of serverId=%@ refers to an existing message - performing modification to "
                    u"existing "
                    u"message instead",
                    add.serverId);
            populate(*message, add.applicationData.get());
            conversationChanged(*message);
            continue;
        }
        TVN_LOG(TVNLOG_DETAIL, u"EmailSyncResponse: add item with itemId=%@", add.serverId);
        const auto message = MessageItem::createMessageFromActiveSyncAddCommand(add, folder);
        if (!message)
            continue;
        // The candidate list grows when a conversation is created here. If two Adds share a new
        // key, the first creates the conversation and the second finds it in the list.
        addMessageToConversationId(message, message->conversationStringForSort(), candidates, folder);
        for (const auto& attachment : message->fileAttachments())
            attachments.push_back(attachment);
    }
    if (fileAttachments)
        *fileAttachments = std::move(attachments);
}

} // namespace

// The first candidate with an equal key wins. Returns null, with the message left unattached and
// the list unchanged, when no conversation matches and none can be created.
std::shared_ptr<ManagedObjectConversation>
addMessageToConversationId(const std::shared_ptr<MessageItem>& message, const QString& conversationId,
                           Conversations& conversations, const std::shared_ptr<Folder>& folder) {
    std::shared_ptr<ManagedObjectConversation> conversation;
    for (const auto& candidate : conversations) {
        if (candidate && candidate->conversationId() == conversationId) {
            conversation = candidate;
            break;
        }
    }
    if (!conversation) {
        conversation = ManagedObjectConversation::createWithConversationId(conversationId, folder);
        if (!conversation)
            return nullptr;
        conversations.push_back(conversation);
    }
    conversation->addMessagesObject(message);
    return conversation;
}

std::optional<Messages> existingMessageItemsWithIds(const QStringList& serverIds,
                                                    const std::shared_ptr<Folder>& folder) {
    // No ids or no folder yields an empty list rather than nullopt, so callers can tell "nothing
    // asked" from a failed fetch.
    if (serverIds.isEmpty() || !folder)
        return Messages();
    auto request = store::FetchRequest::withEntityName(MessageItem::entityName());
    // Both conditions must hold: a message with a listed id in another folder is not returned. Ids
    // without a message are simply absent from the result, which is in no promised order, hence
    // the matching by findMessageWithId().
    request.predicate = store::key(_MessageItemRelationships::parentFolder) == folder &&
                        store::key(_MessageItemAttributes::itemId).in(serverIds);
    return StoreLog::fetch<MessageItem>(folder->managedObjectContext(), request);
}

// A Sync reply need not list changes that succeeded, so a missing entry, or no responses at all,
// counts as status 1, success. The first entry for an id decides.
qint64 getStatusForServerIdInResponses(const QString& serverId, const SyncResponses* responses) {
    if (!responses)
        return 1;
    for (const auto& change : responses->changedResponse()) {
        if (change.serverId == serverId)
            return change.status;
    }
    return 1;
}

void processEmailSyncCommands(const SyncCollection& collection, const std::shared_ptr<Folder>& folder,
                              std::vector<std::shared_ptr<FileAttachment>>* fileAttachments) {
    // Cleared before any early return, so the caller never sees attachments left from a previous
    // collection, even when this one has no commands.
    if (fileAttachments)
        fileAttachments->clear();
    const auto commands = collection.commands;
    if (!commands)
        return;
    if (!commands->addedCommands().empty())
        processEmailAddCommands(commands->addedCommands(), folder, fileAttachments);
    // Delete and SoftDelete have the same effect on the store: both kinds of id are removed in one
    // bulk call. They run after the Adds and before the Changes.
    if (!commands->deletedCommands().empty() || !commands->softDeletedCommands().empty()) {
        const QStringList ids = collection.allDeletedServerIds();
        TVN_LOG(TVNLOG_INFO, u"EmailSyncResponse: deleting item ids:%@", ids);
        MessageItem::bulkDeleteMessagesWithServerIds(ids, folder);
    }
    if (!commands->changedCommands().empty()) {
        QStringList ids;
        for (const auto& change : commands->changedCommands())
            ids.append(change.serverId);
        // Fetched after the deletes have run, in one query for all the Changes. A Change whose
        // message is not found is logged and skipped, and the rest still apply.
        const Messages messages = existingMessageItemsWithIds(ids, folder).value_or(Messages());
        for (const auto& change : commands->changedCommands()) {
            TVN_LOG(TVNLOG_INFO, u"EmailSyncResponse: Received change command for serverId=%@",
                    change.serverId);
            const auto message = findMessageWithId(change.serverId, messages);
            if (!message) {
                TVN_LOG(TVNLOG_WARNING, u"Unable to find messageItem for serverId=%@", change.serverId);
                continue;
            }
            populate(*message, change.applicationData.get());
            conversationChanged(*message);
        }
    }
}

// Settles the four change lists of the request. Each message keeps a local value and the last
// known server value; a difference between them marks a pending change, so making them equal ends
// it.
void processEmailSyncChangeResponses(const SyncCollection& collection, const EmailSyncRequest& request,
                                     const std::shared_ptr<Folder>& folder) {
    const SyncResponses* responses = collection.responses.get();
    bool retry = false;
    // One client change list: on status 1 both copies take `confirmed`, on 7 nothing changes (retry),
    // on any other status both take the opposite (the change is undone).
    const auto apply = [&](const QStringList& ids, bool confirmed, bool isReadChange,
                           const char16_t* conflictLog, const char16_t* failureLog) {
        if (ids.isEmpty())
            return;
        const Messages messages = existingMessageItemsWithIds(ids, folder).value_or(Messages());
        for (const QString& id : ids) {
            const auto message = findMessageWithId(id, messages);
            // The message may have gone since the request was built, for instance through a delete
            // in this same reply; there is then nothing to settle.
            if (!message)
                continue;
            const qint64 status = getStatusForServerIdInResponses(id, responses);
            // For a mark-as-unread id, confirmed is false. Status 1 or no entry stores false in
            // both copies; status 8 stores true in both, undoing the change; status 7 leaves local
            // false and server true, the difference EmailFolderChangeBuilder looks for.
            bool value = confirmed;
            if (status == 7) {
                TVN_LOG(TVNLOG_ERROR, conflictLog, id);
                retry = true;
                continue;
            }
            if (status != 1) {
                TVN_LOG(TVNLOG_ERROR, failureLog, static_cast<long>(status), id);
                value = !confirmed;
            }
            if (isReadChange) {
                message->setIsReadValue(value);
                message->setIsServerReadValue(value);
            } else {
                message->setIsFlaggedValue(value);
                message->setIsServerFlaggedValue(value);
            }
        }
    };
    apply(request.markedAsReadServerIds(), true, true,
          u"Received SYNC_COMMAND_STATUS_CLIENT_SERVER_CONFLICT for server ID %@ for mark as read request  "
          u"will retry "
          u"later",
          u"Received status %ld for server Id %@ - setting read flags to NO");
    apply(request.markedAsUnreadServerIds(), false, true,
          u"Recieved SYNC_COMMAND_STATUS_CLIENT_SERVER_CONFLICT for server ID %@ for mark as unread request "
          u"- will "
          u"retry later",
          u"Received status %ld for serverId %@ mark as unread item - resetting read flag to YES");
    // Flag requests are objects rather than bare ids, so their server ids are collected first to
    // fit apply().
    QStringList flagged;
    for (const auto& flag : request.flaggedForFollowupItemIds())
        flagged.append(flag.serverId());
    apply(flagged, true, false,
          u"Recieved SYNC_COMMAND_STATUS_CLIENT_SERVER_CONFLICT for server ID %@ for flag for follup request "
          u"- will "
          u"retry later",
          u"Received status %ld for serverId %@ flag for follow-up - resetting flag to NO");
    apply(request.flagClearedItemIds(), false, false,
          u"Recieved SYNC_COMMAND_STATUS_CLIENT_SERVER_CONFLICT for server ID %@ for clear flag request - "
          u"will retry "
          u"later",
          u"Received status %ld for serverId %@ clear flag - resetting flag to YES");
    // Signalled once after all four lists, however many ids were in conflict. The values left
    // unequal hold the change itself; this call only announces that there is something to send.
    if (retry) {
        TVN_LOG(TVNLOG_INFO, u"Setting client push coordinator retry flag");
        ControllerServices::shared()->registerClientChangeOccurred();
    }
}

// The records go for each id the request deleted, without looking at a status. Once removed, those
// deletes are no longer collected for a later request.
void processEmailSyncClientDeleteRequests(const EmailSyncRequest& request,
                                          const std::shared_ptr<Folder>& folder) {
    if (request.deletedItemIds().isEmpty() || !folder)
        return;
    ManagedObjectDeletedMessage::deleteDeletedMessageObjectsWithIds(request.deletedItemIds(),
                                                                    folder->exchangeAccount());
}

void processEmailSyncResponse(const SyncCollection& collection, const EmailSyncRequest& request,
                              const std::shared_ptr<Folder>& folder,
                              std::vector<std::shared_ptr<FileAttachment>>* fileAttachments) {
    // The steps below use the folder without checking it everywhere, so a null folder ends the
    // work here and leaves fileAttachments untouched.
    if (!folder)
        return;
    processEmailSyncCommands(collection, folder, fileAttachments);
    processEmailSyncChangeResponses(collection, request, folder);
    processEmailSyncClientDeleteRequests(request, folder);
}

} // namespace EmailSyncResponseHandler
