// Submission: a saved message becomes an outgoing one. Its outbox item carries what the send needs
// later; the message moves into the account's Outbox, the recipient suggestions learn the
// recipients, and the send is queued at once.
#include "activesync/services/SendMailService.h"
#include "contacts/AutoSuggestListEntry.h"
#include "logging/TvnLog.h"
#include "mail/BodyItem.h"
#include "mail/MessageEmailAddress.h"
#include "mail/MessageItem.h"
#include "mail/MessageItemSearchResult.h"
#include "mail/OutboxItem.h"
#include "platform/foundation/Codec.h"
#include "store/Folder.h"
#include "store/ManagedObjectConversation.h"
#include "store/TKExchangeAccount.h"

#include <QtCore/QSet>

using namespace Qt::StringLiterals;

namespace {

// One fixed error stands for each refusal, so a caller learns that the submission failed but not
// why; the store's own domain and code go to the log.
fnd::Error submissionError() {
    return fnd::Error(kSendMailServiceErrorDomain, 1);
}

// Posts to the main queue even when the caller is already on it, so the callback runs after the
// submitting code has moved on. The arguments are copied into the block. A submission without a
// callback ends here silently.
void invokeSaveCallbackOnMainThread(const SendMailService::OutboxItemSavedCallback& callback, bool saved,
                                    const fnd::Error& error) {
    if (!callback)
        return;
    fnd::DispatchQueue::main()->async([callback, saved, error] { callback(saved, error); });
}

// Type 2 picks the HTML snippet and any other value the plain text one, so a message without a
// body, which the caller counts as type 1, gets text.
QString headerSnippetOf(const MessageItem& message, qint32 bodyType) {
    return bodyType == 2 ? message.getHeaderSnippetAsHtml() : message.getHeaderSnippetAsText();
}

} // namespace

// The plain form for a message that refers to no earlier one: type 0, S/MIME mask 0, no
// certificates, image quality 1 and nobody told about the outcome.
void SendMailService::queueMessageForDeliveryWithMessageId(const store::ManagedObjectID& messageId) {
    coreQueueMessageForDeliveryWithMessageId(messageId, {}, {}, {}, {}, 0, 0, {}, 1, nullptr);
}

// For a source message known just by its search result's long id; the item id, folder id and
// meeting instance stay empty.
void SendMailService::queueMessageForDeliveryWithMessageId(
    const store::ManagedObjectID& messageId, const QString& searchResultLongId, qint32 messageType,
    qint32 sMimeOperationType, const OutboxItem::PublicCertificates& recipientsPublicCerts,
    qint64 imageQuality, OutboxItemSavedCallback callback) {
    coreQueueMessageForDeliveryWithMessageId(messageId, searchResultLongId, {}, {}, {}, messageType,
                                             sMimeOperationType, recipientsPublicCerts, imageQuality,
                                             std::move(callback));
}

// For a source message known by its item and folder ids. The empty long id makes the shared path
// below choose the other createWithMessageItem overload.
void SendMailService::queueMessageForDeliveryWithMessageId(
    const store::ManagedObjectID& messageId, const QString& previousMessageItemId,
    const QString& previousMessageFolderId, const QString& meetingInstanceId, qint32 messageType,
    qint32 sMimeOperationType, const OutboxItem::PublicCertificates& recipientsPublicCerts,
    qint64 imageQuality, OutboxItemSavedCallback callback) {
    coreQueueMessageForDeliveryWithMessageId(messageId, {}, previousMessageItemId, previousMessageFolderId,
                                             meetingInstanceId, messageType, sMimeOperationType,
                                             recipientsPublicCerts, imageQuality, std::move(callback));
}

// The three public forms end here. It returns at once; lookup, item creation, save and enqueue run
// as one block on the service queue, and the callback later reports `true` once the item is saved
// and an operation holds it, not once the mail has been sent.
void SendMailService::coreQueueMessageForDeliveryWithMessageId(
    const store::ManagedObjectID& messageId, const QString& searchResultLongId,
    const QString& previousMessageItemId, const QString& previousMessageFolderId,
    const QString& meetingInstanceId, qint32 messageType, qint32 sMimeOperationMask,
    const OutboxItem::PublicCertificates& recipientsPublicCerts, qint64 imageQuality,
    OutboxItemSavedCallback callback) {
    // The block holds the service strongly, so the service outlives a submission that is still
    // waiting in the queue.
    auto self = shared_from_this();
    serviceDispatchQueue()->async([=] {
        const auto context = self->dispatchContext_;
        // Operations save through contexts of their own. Starting from an empty context makes the
        // lookups below read what is stored now, and drops whatever an earlier block left behind.
        context->reset();
        fnd::Error lookupError;
        const auto message =
            std::dynamic_pointer_cast<MessageItem>(context->existingObjectWithID(messageId, &lookupError));
        // A missing message and a message without an account end in the same refusal. In the
        // second case the lookup itself succeeded, so the logged error carries no cause.
        const auto account = message ? message->exchangeAccount() : nullptr;
        if (!account) {
            TVN_LOG(TVNLOG_ERROR,
                    u"SendMailService - couldn't find messageItem with objectId %@ with "
                    u"error.domain=%@,error.code=%ld",
                    messageId.uriRepresentation(), lookupError.domain(),
                    static_cast<long>(lookupError.code()));
            invokeSaveCallbackOnMainThread(callback, false, submissionError());
            return;
        }
        // Runs before the outbox item is looked up, so a resubmission also passes its recipients
        // to the suggestions, including those added since the first attempt.
        performAutoSuggestTasksOnMessageItem(message);
        // An item already attached marks a resubmission. It is kept with its message type, source
        // ids and S/MIME settings; of the arguments, only the image quality is written to it
        // again.
        auto item = message->inverseOutboxItem();
        if (item) {
            TVN_LOG(TVNLOG_INFO, u"Detected resubmission of message with itemId=%@",
                    messageId.uriRepresentation());
            // The file of an operation that holds the item (waiting or running) stays: it may be
            // read at this moment.
            if (!item->relativeFilePath().isEmpty() && !self->operationForOutboxItemId(item->objectID())) {
                // The file holds the message as it was at an earlier attempt, and an operation
                // reuses a file it finds recorded. Clearing the path makes the next operation
                // write the message anew, so later edits go out. The deletion runs on another
                // queue with its own copy of the path, so clearing the path here does not disturb
                // it.
                removeFilePathForOutboxItemRelativePath(item->relativeFilePath());
                item->setRelativeFilePath(QString());
            }
        } else {
            TVN_LOG(TVNLOG_INFO, u"SendMailService - creating outboxItem for messageItemID %@",
                    messageId.uriRepresentation());
            QString headerText;
            // Just these two message types carry the header text of the source message. It follows
            // the body type of the new message, not that of the source, so HTML headers are not
            // put into a plain text body.
            if (messageType == 1 || messageType == 3) {
                const auto body = message->itemBody();
                const qint32 bodyType = body ? body->bodyTypeValue() : 1;
                // The long id wins when both ids are set, which matches the choice of overload
                // below. With neither, or with a source that is not in the store, the text stays
                // empty and the submission goes on.
                if (!searchResultLongId.isEmpty())
                    headerText = headerTextForSearchResultWithId(searchResultLongId, account->accountId(),
                                                                 bodyType, context);
                else if (!previousMessageItemId.isEmpty())
                    headerText = headerTextForMessageWithId(previousMessageItemId, account->accountId(),
                                                            bodyType, context);
            }
            item =
                !searchResultLongId.isEmpty()
                    ? OutboxItem::createWithMessageItem(message, messageType, searchResultLongId, headerText,
                                                        sMimeOperationMask, recipientsPublicCerts)
                    : OutboxItem::createWithMessageItem(
                          message, messageType, previousMessageItemId, previousMessageFolderId,
                          meetingInstanceId, headerText, sMimeOperationMask, recipientsPublicCerts);
        }
        if (!item) {
            TVN_LOG(TVNLOG_ERROR, u"Failed to create outbox item for messageItemId=%@",
                    messageId.uriRepresentation());
            invokeSaveCallbackOnMainThread(callback, false, submissionError());
            return;
        }
        item->setImageQualityValue(static_cast<qint32>(imageQuality));
        message->updateRecipientSearchFields();
        fnd::Error error;
        if (!self->saveAndEnqueueOutboxItem(item, &error)) {
            TVN_LOG(TVNLOG_ERROR, u"SendMailService - failed to enqueue outbox item");
            // Drops the new item and the move into the Outbox that could not be saved. The failure
            // handler of a finished operation saves this same context without resetting it first,
            // and would otherwise store them after the caller was told `false`.
            context->reset();
            invokeSaveCallbackOnMainThread(callback, false, error);
            return;
        }
        invokeSaveCallbackOnMainThread(callback, true, fnd::Error());
    });
}

// Returns true when the item is saved and some operation holds it, be it a new one or one already
// there. False means the save failed and nothing was queued. Call it on the service queue: the
// search for a holding operation and the enqueue form one step only while that serial queue keeps
// other submissions and scans out.
bool SendMailService::saveAndEnqueueOutboxItem(const std::shared_ptr<OutboxItem>& item, fnd::Error* error) {
    const auto message = item->outboxMessageItem();
    if (message && !message->isInOutboxFolder()) {
        TVN_LOG(TVNLOG_INFO, u"Inserting messsage id %@ into outbox",
                message->objectID().uriRepresentation());
        insertMessageIntoOutboxFolder(message);
    }
    // The save has to come before the enqueue, because the operation reads the item through its
    // own context and sees only what has reached the store.
    const auto saved = item->managedObjectContext()->save();
    if (!saved.ok()) {
        TVN_LOG(TVNLOG_ERROR, u"MOC save failed with Error message=%@, error.domain=%@ and error.code=%ld",
                saved.error().description(), saved.error().domain(), static_cast<long>(saved.error().code()));
        fnd::setError(error, submissionError());
        return false;
    }
    // A resubmission while an operation holds the item would send the message twice.
    if (const auto holding = operationForOutboxItemId(item->objectID())) {
        TVN_LOG(TVNLOG_INFO, u"outboxItem=%@ already has a send operation - not adding another",
                item->objectID().uriRepresentation());
        return true;
    }
    // The user reason makes a failure post a notification; the same failure in a scan would just
    // update the message.
    enqueueOutboxItems({item}, OperationSubmissionReasonUser);
    return true;
}

void SendMailService::insertMessageIntoOutboxFolder(const std::shared_ptr<MessageItem>& message) {
    const auto account = message->exchangeAccount();
    if (!account)
        return;
    const auto outbox =
        Folder::outboxFolderForAccountId(account->accountId(), message->managedObjectContext());
    message->setDateTimeReceived(fnd::Date::now());
    message->setParentFolder(outbox);
    // A message that already belongs to a conversation takes the whole conversation with it into
    // the Outbox, and no second one is made.
    if (const auto conversation = message->inverseConversation()) {
        conversation->setFolder(outbox);
        return;
    }
    if (!outbox)
        return;
    // A fresh UUID matches no stored conversation, so this creates one that holds just this
    // message.
    if (const auto conversation = ManagedObjectConversation::findOrCreateWithConversationId(
            fnd::createUuidString(), outbox, account))
        conversation->addMessagesObject(message);
}

QString SendMailService::headerTextForMessageWithId(const QString& itemId, const QString& accountId,
                                                    qint32 bodyType,
                                                    const store::ManagedObjectContextPtr& context) {
    const auto source = MessageItem::findItemWithItemId(itemId, accountId, context);
    return source ? headerSnippetOf(*source, bodyType) : QString();
}

QString SendMailService::headerTextForSearchResultWithId(const QString& longId, const QString& accountId,
                                                         qint32 bodyType,
                                                         const store::ManagedObjectContextPtr& context) {
    const auto source = MessageItemSearchResult::findSearchResultWithSearchLongId(longId, accountId, context);
    return source ? headerSnippetOf(*source, bodyType) : QString();
}

void SendMailService::performAutoSuggestTasksOnMessageItem(const std::shared_ptr<MessageItem>& message) {
    QList<QPair<QString, QString>> recipients;
    QSet<QString> seen;
    for (const auto& list : {message->toRecipients(), message->ccRecipients(), message->bccRecipients()}) {
        for (const auto& recipient : list) {
            const QString address = recipient->emailAddress();
            if (address.isEmpty() || seen.contains(address))
                continue;
            seen.insert(address);
            recipients.append({address, recipient->displayName()});
        }
    }
    AutoSuggestListEntry::didQueueMessageToRecipients(recipients, message->exchangeAccount());
}
