/*
 * Creates the rows that track outgoing messages and keeps their send errors and files in order.
 * Both creation overloads share one helper for the common fields, then record the earlier message
 * either by item, folder and meeting ids or by a search long id. The reply-or-forward item id
 * written there is what the later lookup by item ids searches for. No method here saves the
 * context; that is left to the caller.
 */
#include "mail/OutboxItem.h"

#include "logging/TvnLog.h"
#include "mail/MailModelServices.h"
#include "mail/MessageItem.h"
#include "platform/foundation/Codec.h"
#include "store/StoreLog.h"
#include "store/TKExchangeAccount.h"

using namespace store;

namespace {

using OutboxA = _OutboxItemAttributes;
using OutboxR = _OutboxItemRelationships;

// Null when there is no message or the insert fails, and both overloads pass that on. The row goes
// into the message's own context, since a relationship cannot join objects of two contexts.
OutboxItemPtr createOutboxItem(const std::shared_ptr<MessageItem>& message, qint32 messageType,
                               const QString& previousMessageHeaderText, qint32 sMimeOperationType,
                               const OutboxItem::PublicCertificates& recipientsPublicCerts) {
    if (!message)
        return nullptr;
    auto item = OutboxItem::insertInManagedObjectContext(message->managedObjectContext());
    if (!item)
        return nullptr;
    item->setOutboxMessageItem(message);
    item->setExchangeAccount(message->exchangeAccount());
    item->setUniqueMessageClientId(OutboxItem::newUniqueMessageClientId());
    item->setMessageTypeValue(messageType);
    item->setPreviousMessageHeaderText(previousMessageHeaderText);
    item->setSMimeOperationMaskValue(sMimeOperationType);
    item->setRetryCountValue(0);
    if (!recipientsPublicCerts.isEmpty())
        MailModelServices::sMime().addRecipientsPublicCertificates(*item, recipientsPublicCerts);
    return item;
}

} // namespace

OutboxItemPtr OutboxItem::createWithMessageItem(const std::shared_ptr<MessageItem>& message,
                                                qint32 messageType, const QString& previousMessageItemId,
                                                const QString& previousMessageFolderId,
                                                const QString& meetingInstanceId,
                                                const QString& previousMessageHeaderText,
                                                qint32 sMimeOperationType,
                                                const PublicCertificates& recipientsPublicCerts) {
    auto item = createOutboxItem(message, messageType, previousMessageHeaderText, sMimeOperationType,
                                 recipientsPublicCerts);
    if (!item)
        return nullptr;
    item->setReplyOrForwardItemId(previousMessageItemId);
    item->setReplyOrForwardFolderId(previousMessageFolderId);
    item->setAssociatedMeetingInstanceId(meetingInstanceId);
    return item;
}

// For an earlier message known by its search long id. The reply-or-forward item id is not set
// here, so anySmartOperationTargetsWithItemIdsIn() does not match such a row.
OutboxItemPtr OutboxItem::createWithMessageItem(const std::shared_ptr<MessageItem>& message,
                                                qint32 messageType, const QString& searchLongId,
                                                const QString& previousMessageHeaderText,
                                                qint32 sMimeOperationType,
                                                const PublicCertificates& recipientsPublicCerts) {
    auto item = createOutboxItem(message, messageType, previousMessageHeaderText, sMimeOperationType,
                                 recipientsPublicCerts);
    if (item)
        item->setSearchLongId(searchLongId);
    return item;
}

QString OutboxItem::newUniqueMessageClientId() {
    return fnd::createUuidString();
}

bool OutboxItem::anySmartOperationTargetsWithItemIdsIn(const std::optional<QStringList>& itemIds,
                                                       const std::shared_ptr<TKExchangeAccount>& account,
                                                       const ManagedObjectContextPtr& context) {
    // A missing list is logged and answers false, whereas an empty list goes on to the query and
    // matches nothing.
    if (!itemIds) {
        TVN_LOG(TVNLOG_WARNING, u"anySmartOperationTargetsWithItemIdsIn: no item ids");
        return false;
    }
    auto request = FetchRequest::withEntityName(entityName());
    request.predicate =
        key(OutboxR::exchangeAccount) == account && key(OutboxA::replyOrForwardItemId).in(*itemIds);
    // A failed count is taken as zero, so false can also mean that the store could not be read.
    return StoreLog::count(context, request).value_or(0) > 0;
}

void OutboxItem::moveOutboxItemToErrorState(qint32 status, fnd::Date sendMailDate) {
    const auto previous = lastSendMailAttemptError();
    // Counts failures in a row with the same status. From 0, a first error gives 1 and the same
    // error again gives 2; a different one then starts over at 1. The previous status must be read
    // before the next line overwrites it.
    setRetryCountValue(!previous || *previous == status ? retryCountValue() + 1 : 1);
    setLastSendMailAttemptErrorValue(status);
    setLastSendMailAttemptTime(sendMailDate);
}

void OutboxItem::associatedMessageShouldRedisplay() {
    if (const auto message = outboxMessageItem())
        message->didChangeOutboxState();
}

// Removes the item's file along with the row. The path is cleared afterwards, so a second call
// returns early instead of asking for the same file to be removed again.
void OutboxItem::prepareForDeletion() {
    _OutboxItem::prepareForDeletion();
    const QString path = relativeFilePath();
    if (path.isEmpty())
        return;
    MailModelServices::outbox().removeFilePathForOutboxItemRelativePath(path);
    setRelativeFilePath(QString());
}
