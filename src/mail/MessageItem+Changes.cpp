// MessageItem(Attachments), (CreateMessageItem), (DeleteMessage), (MoveMessage) and (Helpers).
#include "activesync/commands/SyncResponse.h"
#include "logging/TvnLog.h"
#include "mail/BodyItem.h"
#include "mail/FileAttachment.h"
#include "mail/MailModelServices.h"
#include "mail/ManagedObjectDeletedMessage.h"
#include "mail/ManagedObjectMoveRequest.h"
#include "mail/MessageEmailAddress.h"
#include "mail/MessageItem.h"
#include "store/Folder.h"
#include "store/ManagedObjectConversation.h"
#include "store/StoreLog.h"
#include "store/TKExchangeAccount.h"

using namespace store;
using namespace Qt::StringLiterals;

namespace {

using MessageA = _MessageItemAttributes;
using MessageR = _MessageItemRelationships;

} // namespace

// ---- MessageItem(Attachments) ----

std::vector<std::shared_ptr<FileAttachment>> MessageItem::nonInlineAttachments() const {
    // Together with inlineAttachments() this splits fileAttachments() in two: every attachment is
    // in exactly one of the lists.
    std::vector<std::shared_ptr<FileAttachment>> result;
    for (const auto& attachment : fileAttachments()) {
        if (!attachment->isInlineValue())
            result.push_back(attachment);
    }
    return result;
}

std::vector<std::shared_ptr<FileAttachment>> MessageItem::inlineAttachments() const {
    std::vector<std::shared_ptr<FileAttachment>> result;
    for (const auto& attachment : fileAttachments()) {
        if (attachment->isInlineValue())
            result.push_back(attachment);
    }
    return result;
}

qint64 MessageItem::nonDownloadedInlineImageCount() const {
    // One count in the store (its unsaved changes included) instead of making an object of each of
    // the message's parts: a newsletter has thousands, and its screen asks on every opening. A
    // message not saved yet has no row its parts could point to: its parts are looked at instead.
    const auto context = managedObjectContext();
    if (context && !objectID().isTemporaryID()) {
        auto request = FetchRequest::withEntityName(FileAttachment::entityName());
        // The same test as the loop below, in terms the store can evaluate: inline, not completely
        // downloaded, and a MIME type starting with "image/" in any case. Change both together, or
        // saved and unsaved messages will be counted differently.
        request.predicate =
            key(_FileAttachmentRelationships::inverseMessageItem)
                .in(QVariantList{detail::predicateValue(objectID())}) &&
            key(_FileAttachmentAttributes::isInline) == true &&
            key(_FileAttachmentAttributes::downloadDidCompleteSucessfully) != true &&
            key(_FileAttachmentAttributes::mimeType).beginsWith(u"image/"_s, kCaseInsensitive);
        // A failed count does not answer 0 but falls through to counting the attachments one by
        // one.
        if (const auto counted = StoreLog::count(context, request))
            return *counted;
    }
    qint64 count = 0;
    for (const auto& attachment : inlineAttachments()) {
        // "IMAGE/PNG" counts while its download is incomplete; an inline "application/pdf" never
        // does.
        if (!attachment->downloadDidCompleteSucessfullyValue() &&
            attachment->mimeType().startsWith(u"image/"_s, Qt::CaseInsensitive))
            ++count;
    }
    return count;
}

std::vector<std::shared_ptr<FileAttachment>> MessageItem::unDownloadedAttachments() const {
    // Covers inline attachments of every type too, so this list can be longer than
    // nonInlineImageCount-style counts of images alone suggest.
    std::vector<std::shared_ptr<FileAttachment>> result;
    for (const auto& attachment : fileAttachments()) {
        if (!attachment->downloadDidCompleteSucessfullyValue())
            result.push_back(attachment);
    }
    return result;
}

QList<Rfc822Attachment> MessageItem::attachmentsAsRfc822Attachments() const {
    QList<Rfc822Attachment> result;
    for (const auto& attachment : fileAttachments())
        result.append(Rfc822Attachment(*attachment));
    return result;
}

// ---- MessageItem(CreateMessageItem) ----

MessageItem::MessagePtr
MessageItem::createMessageFromActiveSyncAddCommand(const SyncCommandAdd& add,
                                                   const std::shared_ptr<Folder>& folder) {
    if (!folder)
        return nullptr;
    // The message is inserted into the folder's context, the one its account and parent folder
    // come from.
    auto message = insertInManagedObjectContext(folder->managedObjectContext());
    if (!message)
        return nullptr;
    message->setExchangeAccount(folder->exchangeAccount());
    message->setItemId(add.serverId);
    message->setParentFolder(folder);
    // A command without application data still yields a message, with just its account, server id
    // and folder set.
    if (const auto& data = add.applicationData)
        message->populateWithEmailParser(data->email, data->email2, data->airSync, data->rightsMgmtLic);
    return message;
}

MessageItem::MessagePtr MessageItem::createWithManagedContext(
    const ManagedObjectContextPtr& context, const std::shared_ptr<TKExchangeAccount>& account,
    const std::shared_ptr<BodyItem>& body, const QString& subject, const Addresses& toRecipients,
    const Addresses& ccRecipients, const Addresses& bccRecipients) {
    auto message = insertInManagedObjectContext(context);
    if (!message)
        return nullptr;
    message->setExchangeAccount(account);
    // A body from another context is copied, so that message and body share one context; a body
    // already in this context is linked itself, not duplicated.
    if (body)
        message->setItemBody(body->managedObjectContext() == context ? body : body->copyInContext(context));
    message->setSubject(subject);
    message->setToRecipients(toRecipients);
    message->setCcRecipients(ccRecipients);
    message->setBccRecipients(bccRecipients);
    // Marks the message as unknown to the server: deleteMessage() and moveToFolder() then write no
    // record for it, and fetchClientChangedMessagesWithAccount() leaves it out.
    message->setIsClientOnlyContentValue(true);
    // Both read values are set alike, so the message does not look like one with a read change to
    // send.
    message->setIsReadValue(true);
    message->setIsServerReadValue(true);
    message->setDateTimeReceived(fnd::Date::now());
    // Read back from the message rather than from the argument, since the linked body may be the
    // copy.
    if (const auto item = message->itemBody())
        message->setBodyPreview(item->preview());
    // Takes no arguments and has only the message to work from, so the recipients must be set
    // before it.
    message->updateRecipientSearchFields();
    return message;
}

// ---- MessageItem(DeleteMessage) ----

void MessageItem::deleteMessage() {
    // Guards against a caller holding an object whose row is already gone; neither a record nor a
    // second delete is made for it.
    if (!isAlive()) {
        TVN_LOG(TVNLOG_INFO, u"deleteMessage: the message is no longer in the store");
        return;
    }
    // A queued message belongs to the outbox service, which cancels the send as well. This method
    // returns without deleting it, so the message may still exist afterwards.
    if (isInOutboxFolder()) {
        MailModelServices::outbox().deleteMessageWithObjectId(objectID());
        return;
    }
    // The server needs telling only about a message it knows, that is, one with a server id that
    // is not client-only. The record comes before the delete because it copies the message's id,
    // folder, account and states.
    if (!isClientOnlyContentValue() && !itemId().isEmpty())
        ManagedObjectDeletedMessage::createFromMessage(*this);
    managedObjectContext()->deleteObject(shared_from_this());
}

void MessageItem::bulkDeleteMessagesWithServerIds(const QStringList& serverIds,
                                                  const std::shared_ptr<Folder>& folder) {
    // Unlike deleteMessage(), this writes no ManagedObjectDeletedMessage records, so the server is
    // not asked to delete anything.
    if (!folder || serverIds.isEmpty())
        return;
    auto request = FetchRequest::withEntityName(entityName());
    // The folder is part of the match: a message with a listed id that has since been moved to
    // another folder on the device is left alone.
    request.predicate = key(MessageR::parentFolder) == folder && key(MessageA::itemId).in(serverIds);
    const auto messages = StoreLog::fetch<MessageItem>(folder->managedObjectContext(), request);
    if (!messages)
        return;
    for (const auto& message : *messages)
        folder->managedObjectContext()->deleteObject(message);
}

// ---- MessageItem(MoveMessage) ----

void MessageItem::moveToFolder(const std::shared_ptr<Folder>& folder) {
    if (!isAlive()) {
        TVN_LOG(TVNLOG_INFO, u"moveToFolder: the message is no longer in the store");
        return;
    }
    const auto source = parentFolder();
    // A null folder ends here too, with the same log line.
    if (!folder || folder == source) {
        TVN_LOG(TVNLOG_INFO, u"moveToFolder: the message is already in that folder");
        return;
    }
    // Only a message the server knows, in a known source folder, needs a move record; other
    // messages just move locally. The lock is released again before the local move below.
    if (!isClientOnlyContentValue() && !itemId().isEmpty() && source) {
        MoveLockHolder lock;
        ManagedObjectMoveRequest::recordMove(itemId(), source->folderId(), folder->folderId(),
                                             exchangeAccount());
    }
    moveToFolderWithoutMoveRecord(folder);
}

// The local half of a move: it changes the folder and conversation but queues nothing for the
// server. moveToFolder() ends here, and a caller with nothing to report to the server can use it
// directly.
void MessageItem::moveToFolderWithoutMoveRecord(const std::shared_ptr<Folder>& folder) {
    if (!folder)
        return;
    // The key is worked out before the folder changes. The old conversation's id is preferred, so
    // the message keeps its thread; without a conversation, or with an empty id, the message's own
    // sort string serves as the key.
    const auto previous = inverseConversation();
    const QString conversationKey = previous && !previous->conversationId().isEmpty()
                                        ? previous->conversationId()
                                        : conversationStringForSort();
    setParentFolder(folder);
    // A message without an account borrows the target folder's for the conversation lookup; its
    // own account stays unset.
    const auto account = exchangeAccount() ? exchangeAccount() : folder->exchangeAccount();
    // The lookup takes the folder as well as the key, so the message joins the target folder's
    // conversation instead of bringing the old one along. If none can be found or made, the
    // message has still moved.
    const auto conversation =
        ManagedObjectConversation::findOrCreateWithConversationId(conversationKey, folder, account);
    if (conversation)
        conversation->addMessagesObject(std::static_pointer_cast<MessageItem>(shared_from_this()));
}

// ---- MessageItem(Helpers) ----

qint64 MessageItem::unreadMessageCountForFolderId(const QString& folderId,
                                                  const std::shared_ptr<TKExchangeAccount>& account,
                                                  const ManagedObjectContextPtr& context) {
    auto request = FetchRequest::withEntityName(entityName());
    request.includesSubentities = false;
    // The folder is matched by its id through the relationship, so the caller needs no Folder
    // object. The account is matched too, which keeps out a folder of the same id in another
    // account.
    request.predicate = key(MessageA::isRead) == false &&
                        key(MessageR::parentFolder + u"."_s + _FolderAttributes::folderId) == folderId &&
                        key(MessageR::exchangeAccount) == account;
    // A failed count also gives 0, so callers cannot tell it from a folder with nothing unread.
    return StoreLog::count(context, request).value_or(0);
}

qint64 MessageItem::flaggedMessageCountForFolder(const std::shared_ptr<Folder>& folder) {
    if (!folder)
        return 0;
    auto request = FetchRequest::withEntityName(entityName());
    request.includesSubentities = false;
    // The folder object already identifies the account, so no separate account condition is
    // needed.
    request.predicate = key(MessageR::parentFolder) == folder && key(MessageA::isFlagged) == true;
    return StoreLog::count(folder->managedObjectContext(), request).value_or(0);
}

namespace {

// True when the local read or flag state differs from the server's, with each direction spelled
// out as a pair. Read locally and unread on the server matches; read on both sides with equal
// flags does not. ManagedObjectDeletedMessage::createFromMessage() makes the same comparison on a
// single message.
Predicate clientChangedPredicate() {
    return (key(MessageA::isRead) == true && key(MessageA::isServerRead) == false) ||
           (key(MessageA::isRead) == false && key(MessageA::isServerRead) == true) ||
           (key(MessageA::isFlagged) == true && key(MessageA::isServerFlagged) == false) ||
           (key(MessageA::isFlagged) == false && key(MessageA::isServerFlagged) == true);
}

} // namespace

// The short form: all folders, in the account's own context. A missing account and a failed fetch
// both come back as an empty list; use the longer form where a failure must be noticed.
MessageItem::Messages
MessageItem::fetchClientChangedMessagesWithAccount(const std::shared_ptr<TKExchangeAccount>& account) {
    if (!account)
        return {};
    return fetchClientChangedMessagesWithAccount(account, QStringList(), account->managedObjectContext())
        .value_or(Messages());
}

std::optional<MessageItem::Messages>
MessageItem::fetchClientChangedMessagesWithAccount(const std::shared_ptr<TKExchangeAccount>& account,
                                                   const QStringList& folderIds,
                                                   const ManagedObjectContextPtr& context) {
    if (!account)
        return std::nullopt;
    auto request = FetchRequest::withEntityName(entityName());
    request.includesSubentities = false;
    Predicate predicate = key(MessageR::exchangeAccount) == account &&
                          key(MessageA::isClientOnlyContent) == false && clientChangedPredicate();
    // An empty list means no folder condition at all, so changes from every folder are returned.
    if (!folderIds.isEmpty())
        predicate =
            predicate && key(MessageR::parentFolder + u"."_s + _FolderAttributes::folderId).in(folderIds);
    request.predicate = predicate;
    return StoreLog::fetch<MessageItem>(context, request);
}

MessageItem::Messages
MessageItem::fetchContentExpiredMessagesWithManagedObjectContext(const ManagedObjectContextPtr& context) {
    // With no rights-management service installed the default answers, and the list is empty.
    return MailModelServices::rightsManagement().contentExpiredMessages(context);
}

MessageItem::MessagePtr MessageItem::findItemWithItemId(const QString& itemId, const QString& accountId,
                                                        const ManagedObjectContextPtr& context) {
    // Messages made by createWithManagedContext() are given no server id there, so an empty id
    // would not identify one message.
    if (itemId.isEmpty())
        return nullptr;
    auto request = FetchRequest::withEntityName(entityName());
    // The id is looked up within one account, as the same server id may occur in another.
    request.predicate =
        key(MessageA::itemId) == itemId &&
        key(MessageR::exchangeAccount + u"."_s + _TKExchangeAccountAttributes::accountId) == accountId;
    return StoreLog::fetchFirst<MessageItem>(context, request);
}

MessageItem::MessagePtr
MessageItem::findMessageItemNotifyingMeetingWithUid(const QString& uid, std::optional<fnd::Date> instanceId,
                                                    const QString& accountId,
                                                    const ManagedObjectContextPtr& context) {
    // Null both when no message matches and when no calendar service is installed.
    return MailModelServices::calendar().findMessageItemNotifyingMeeting(uid, instanceId, accountId, context);
}

bool MessageItem::isMailPresentWithSubjectLine(const QString& subject, const QString& folderId,
                                               const std::shared_ptr<TKExchangeAccount>& account,
                                               const ManagedObjectContextPtr& context) {
    auto request = FetchRequest::withEntityName(entityName());
    // Only unread messages count, so a read message with this subject gives false. The whole
    // subject must be equal, ignoring case: "lunch" finds "Lunch" but not "Re: Lunch".
    request.predicate = key(MessageA::isRead) == false &&
                        key(MessageR::parentFolder + u"."_s + _FolderAttributes::folderId) == folderId &&
                        key(MessageR::exchangeAccount) == account &&
                        key(MessageA::subject).equals(subject, kCaseInsensitive);
    // A failed count is treated as no such mail.
    return StoreLog::count(context, request).value_or(0) > 0;
}
