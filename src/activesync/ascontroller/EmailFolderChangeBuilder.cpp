/*
 * Compares the local and server copies of each message's read and flag state and sorts the
 * differing ids into lists for the next Sync request. The overload taking an account fetches the
 * changed messages and delete records, then hands both to the overload that works on plain lists.
 * That one calls changeIds() once per kind of change, with a test for live messages and a value
 * reader for delete records.
 */
#include "activesync/ascontroller/EmailFolderChangeBuilder.h"

#include "mail/ManagedObjectDeletedMessage.h"
#include "mail/MessageItem.h"
#include "store/Folder.h"
#include "store/TKExchangeAccount.h"

#include <functional>

namespace EmailFolderChangeBuilder {

namespace {

bool inFolder(const MessageItem& message, const QString& folderId) {
    const auto folder = message.parentFolder();
    return folder && folder->folderId() == folderId;
}

// The ids of the folder's messages matching `test`, joined with the records whose `recordValue`
// is set and equals `recordWanted`; each id once.
QStringList
changeIds(const QString& folderId, const Messages& messages, const DeleteRecords& records,
          const std::function<bool(const MessageItem&)>& test,
          const std::function<std::optional<bool>(const ManagedObjectDeletedMessage&)>& recordValue,
          bool recordWanted) {
    QStringList ids;
    for (const auto& message : messages) {
        if (message && inFolder(*message, folderId) && test(*message) && !message->itemId().isEmpty() &&
            !ids.contains(message->itemId()))
            ids.append(message->itemId());
    }
    for (const auto& record : records) {
        // The value has three states: nullopt means the record holds no change of this kind, so it
        // joins neither the true list nor the false one.
        const auto value = record ? recordValue(*record) : std::nullopt;
        if (value && *value == recordWanted && !record->messageId().isEmpty() &&
            !ids.contains(record->messageId()))
            ids.append(record->messageId());
    }
    return ids;
}

} // namespace

EmailFolderClientChanges
getClientChangesForFolder(const QString& folderId, const std::shared_ptr<TKExchangeAccount>& account,
                          const std::shared_ptr<store::ManagedObjectContext>& context) {
    // A fetch that gives no result counts as an empty list, so what the other fetch found is still
    // reported.
    const auto messages =
        MessageItem::fetchClientChangedMessagesWithAccount(account, QStringList{folderId}, context)
            .value_or(Messages());
    const auto records =
        ManagedObjectDeletedMessage::deletedMessageObjectsForAccount(account, QStringList{folderId})
            .value_or(DeleteRecords());
    return getClientChangesForFolder(folderId, messages, records);
}

EmailFolderClientChanges getClientChangesForFolder(const QString& folderId, const Messages& changedMessages,
                                                   const DeleteRecords& deletedMessageObjects) {
    if (changedMessages.empty() && deletedMessageObjects.empty())
        return EmailFolderClientChanges();
    QStringList deleted;
    for (const auto& record : deletedMessageObjects) {
        if (record && record->folderId() == folderId && !deleted.contains(record->messageId()))
            deleted.append(record->messageId());
    }
    const auto readValue = [](const ManagedObjectDeletedMessage& r) { return r.markAsRead(); };
    const auto flagValue = [](const ManagedObjectDeletedMessage& r) { return r.markAsFlag(); };
    // The two tests exclude each other. A message read here but unread on the server has the
    // values true and false and goes into read; the reverse goes into unread; equal values go into
    // neither.
    const QStringList read = changeIds(
        folderId, changedMessages, deletedMessageObjects,
        [](const MessageItem& m) { return m.isReadValue() && !m.isServerReadValue(); }, readValue, true);
    const QStringList unread = changeIds(
        folderId, changedMessages, deletedMessageObjects,
        [](const MessageItem& m) { return !m.isReadValue() && m.isServerReadValue(); }, readValue, false);
    const QStringList flagged = changeIds(
        folderId, changedMessages, deletedMessageObjects,
        [](const MessageItem& m) { return m.isFlaggedValue() && !m.isServerFlaggedValue(); }, flagValue,
        true);
    const QStringList cleared = changeIds(
        folderId, changedMessages, deletedMessageObjects,
        [](const MessageItem& m) { return !m.isFlaggedValue() && m.isServerFlaggedValue(); }, flagValue,
        false);
    // A flag being set travels as a follow-up object built for today, while a cleared flag needs
    // only its id.
    QList<FlagForFollowup> flags;
    for (const QString& id : flagged)
        flags.append(FlagForFollowup::createForToday(id));
    return EmailFolderClientChanges(read, unread, flags, cleared, deleted);
}

} // namespace EmailFolderChangeBuilder
