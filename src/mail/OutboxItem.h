// A message waiting in the Outbox (entity "OutboxItem"): how it is to be sent (message type, the
// replied or forwarded item, S/MIME operations), its written file, and how the last attempt went.
// Deleting the item deletes its message.
#pragma once

#include "store/_OutboxItem.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QMap>

class OutboxItem : public _OutboxItem {
public:
    using _OutboxItem::_OutboxItem;
    using OutboxPtr = std::shared_ptr<OutboxItem>;
    using PublicCertificates = QMap<QString, QList<QByteArray>>;

    // A new item in the message's context, linked to the message and its account, with a new
    // uniqueMessageClientId; the recipients' public certificates go to the S/MIME side.
    static OutboxPtr
    createWithMessageItem(const std::shared_ptr<MessageItem>& message, qint32 messageType,
                          const QString& previousMessageItemId, const QString& previousMessageFolderId,
                          const QString& meetingInstanceId, const QString& previousMessageHeaderText,
                          qint32 sMimeOperationType, const PublicCertificates& recipientsPublicCerts);
    // The same for a reply to or forward of a server search result.
    static OutboxPtr createWithMessageItem(const std::shared_ptr<MessageItem>& message, qint32 messageType,
                                           const QString& searchLongId,
                                           const QString& previousMessageHeaderText,
                                           qint32 sMimeOperationType,
                                           const PublicCertificates& recipientsPublicCerts);
    // A new client id for a queued message (a UUID).
    static QString newUniqueMessageClientId();
    // A queued item of the account replies to or forwards one of those items. NO when there is none,
    // when the count fails (level 2) or when the ids are null (level 3).
    static bool anySmartOperationTargetsWithItemIdsIn(const std::optional<QStringList>& itemIds,
                                                      const std::shared_ptr<TKExchangeAccount>& account,
                                                      const store::ManagedObjectContextPtr& context);

    // Stores the status and date of a failed attempt: retryCount + 1 when there was no previous
    // status or it is the same, else 1.
    void moveOutboxItemToErrorState(qint32 status, fnd::Date sendMailDate);
    // Tells the message its outbox state changed (list rows redraw).
    void associatedMessageShouldRedisplay();
    // Removes the written message file through the outbox service and clears the path.
    void prepareForDeletion() override;
};

using OutboxItemPtr = std::shared_ptr<OutboxItem>;
