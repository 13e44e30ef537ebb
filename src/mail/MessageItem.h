// One mail message of an account (entity "MessageItem"): its header fields, read and flag state (the
// device's and the server's), body, addresses, attachments, flag item and conversation, and what the
// mail list, the message screen, the sync and the outbox do with it.
//
// The operations work in the message's own context, on that context's thread, and save nothing: the
// caller saves. Local changes that the server must learn (read, flag, moves, deletes) are kept as the
// difference between isRead/isFlagged and their server copies, and as ManagedObjectMoveRequest and
// ManagedObjectDeletedMessage records.
//
// The categories live in files named after them (MessageItem+Parser.cpp, ...).
#pragma once

#include "mail/MessageOrConversation.h"
#include "store/_MessageItem.h"

#include <QtCore/QList>
#include <QtCore/QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AirSyncBodyParser;
class AirSyncParser;
class Email2Parser;
class EmailParser;
class FetchItem;
class Rfc822Attachment;
class Rfc822Message;
class RightsMgmtLic;
struct SyncCommandAdd;

// Recipient types of populateMessageRecipientInformationFromActiveSync.
enum MessageRecipientType : int {
    MessageRecipientTypeTo = 0,
    MessageRecipientTypeCc = 1,
    MessageRecipientTypeBcc = 2, // stores nothing
    MessageRecipientTypeFrom = 3,
    MessageRecipientTypeReplyTo = 4,
};

// Compose message types of recipientsOfType.
enum ComposeMessageType : int {
    ComposeMessageTypeNewFromContent = 0,
    ComposeMessageTypeReply = 1,
    ComposeMessageTypeReplyAll = 2,
    ComposeMessageTypeForward = 3,
};

// AirSyncBase body types.
enum BodyType : qint32 {
    BodyTypePlainText = 1,
    BodyTypeHtml = 2,
    BodyTypeRtf = 3,
    BodyTypeMime = 4,
};

class MessageItem : public _MessageItem,
                    public MessageOrConversationData,
                    public MessageOrConversationAction {
public:
    using _MessageItem::_MessageItem;
    using MessagePtr = std::shared_ptr<MessageItem>;
    using Messages = std::vector<MessagePtr>;
    using Addresses = std::vector<std::shared_ptr<MessageEmailAddress>>;

    // The item class of out-of-office templates.
    static inline const QString kOutOfOfficeItemClass =
        QStringLiteral("IPM.Note.Rules.OofTemplate.Microsoft");

    // A meeting message (item class "IPM.Schedule.Meeting...") takes its stored meeting request
    // along (MessageCalendar::messageWillBeDeleted).
    void prepareForDeletion() override;

    // Sends removeMessagesObject to the previous conversation, then sets the new one.
    void setInverseConversation(const std::shared_ptr<ManagedObjectConversation>& value) override;

    // ---- MessageOrConversationData: the row values of one message ----
    // The sender's display name, else its address; in Drafts, Sent Items and the Outbox the names of
    // the To, Cc and Bcc recipients joined as for a conversation ("" when none).
    QString displayName() const override;
    QString subject() const override { return _MessageItem::subject(); }
    // The stored body preview.
    QString preview() const override { return bodyPreview(); }
    // Some attachment is not inline.
    bool hasAttachment() const override;
    std::optional<fnd::Date> sentDate() const override { return dateTimeReceived(); }
    bool unread() const override { return !isReadValue(); }
    bool flagged() const override { return isFlaggedValue(); }
    // Drafts and Outbox: has a rights-management template; elsewhere a licence.
    bool isIRMProtected() const override;
    qint64 messageCount() const override { return 1; }
    quint32 replyState() const override { return lastReplyState(); }
    quint32 meetingState() const override;
    // The importance, 1 when none is stored.
    quint32 mailPriority() const override;
    bool isOutOfOfficeMessage() const override;
    // For a message in the Outbox with an outbox item, the outbox service's state; else nothing.
    std::optional<qint64> outboxState() const override;
    std::optional<qint64> outboxErrorState() const override;

    // ---- MessageOrConversationAction ----
    // deleteMessage.
    void deleteItem() override { deleteMessage(); }
    // Moves the message into the folder and records the move for the server; a message gone from
    // the store, or a move into its own folder, is only logged.
    void moveToFolder(const std::shared_ptr<Folder>& folder) override;
    // The local flag (or read) state; the server learns it at the next client-change push. The
    // conversation is told it changed. A message gone from the store is left alone (logged).
    void markAsFlagged(bool flagged) override;
    void markAsRead(bool read) override;
    // The server item id, or nothing when there is none.
    QStringList itemIds() const override;
    // The message itself (a conversation's newest message).
    MessagePtr newestMessage() { return std::static_pointer_cast<MessageItem>(shared_from_this()); }

    bool isInDraftsFolder() const;

    // ---- MessageItem(ActionVerb) ----
    // The later of the server's and the device's last reply or forward; a reply of either kind and a
    // forward make 4.
    quint32 lastReplyState() const;
    // Marks the replied or forwarded message (in Drafts: the message whose itemId is
    // draftOriginalMessageId; else this one) with the device's verb: 3 for compose type 3, 1 for 1,
    // 2 otherwise.
    void updatePriorMessageActionVerbForMessageType(int composeType);

    // ---- MessageItem(Attachments) ----
    std::vector<std::shared_ptr<FileAttachment>> nonInlineAttachments() const;
    std::vector<std::shared_ptr<FileAttachment>> inlineAttachments() const;
    // Inline pictures not yet downloaded: one count in the store for a saved message (its unsaved
    // changes included), its parts looked at for one not saved yet.
    qint64 nonDownloadedInlineImageCount() const;
    std::vector<std::shared_ptr<FileAttachment>> unDownloadedAttachments() const;
    QList<Rfc822Attachment> attachmentsAsRfc822Attachments() const;

    // ---- MessageItem(CreateMessageItem) ----
    // A message of the folder's account with the Add's server id, filled from its application data.
    static MessagePtr createMessageFromActiveSyncAddCommand(const SyncCommandAdd& add,
                                                            const std::shared_ptr<Folder>& folder);
    // A new outgoing message (client-only content): the account, a copy of the body in the
    // context, the subject and the three recipient lists.
    static MessagePtr createWithManagedContext(const store::ManagedObjectContextPtr& context,
                                               const std::shared_ptr<TKExchangeAccount>& account,
                                               const std::shared_ptr<BodyItem>& body, const QString& subject,
                                               const Addresses& toRecipients, const Addresses& ccRecipients,
                                               const Addresses& bccRecipients);

    // ---- MessageItem(DeleteMessage) ----
    // In the Outbox: the outbox service cancels and deletes the queued send. Elsewhere: a delete
    // record for the server (unless the message exists only on the device), then the message is
    // deleted from its context.
    void deleteMessage();
    // Deletes the folder's messages with those server ids; no delete record.
    static void bulkDeleteMessagesWithServerIds(const QStringList& serverIds,
                                                const std::shared_ptr<Folder>& folder);

    // ---- MessageItem(DisplayNames) ----
    // Drafts, Sent Items, Outbox: the recipients' names; else the sender's name (or address).
    QStringList folderDependentUniqueDisplayNames() const;
    // The sender's name, else its address; the reply-to address when there is no sender.
    QString fromDisplayText() const;

    // ---- MessageItem(FetchItem) ----
    // Replaces the body (a fetch without one removes the current body) and/or the licence with
    // those of an ItemOperations fetch.
    void updateWithFetchItem(const FetchItem& fetchItem, bool updateBody, bool updateIRMLicense,
                             const std::shared_ptr<AirSyncBodyParser>& body,
                             const std::shared_ptr<RightsMgmtLic>& license);

    // ---- MessageItem(HeaderSnippet) ----
    // The quoted header block of replies and forwards; every value is HTML-escaped.
    QString getHeaderSnippetAsHtml() const;
    QString getHeaderSnippetAsText() const;

    // ---- MessageItem(Helpers) ----
    // Unread messages (sub-entities excluded) of the account's folder with that id; 0 when the count
    // fails (logged).
    static qint64 unreadMessageCountForFolderId(const QString& folderId,
                                                const std::shared_ptr<TKExchangeAccount>& account,
                                                const store::ManagedObjectContextPtr& context);
    static qint64 flaggedMessageCountForFolder(const std::shared_ptr<Folder>& folder);
    // The account's server messages whose read or flag state differs from the server's.
    static Messages fetchClientChangedMessagesWithAccount(const std::shared_ptr<TKExchangeAccount>& account);
    static std::optional<Messages>
    fetchClientChangedMessagesWithAccount(const std::shared_ptr<TKExchangeAccount>& account,
                                          const QStringList& folderIds,
                                          const store::ManagedObjectContextPtr& context);
    static Messages
    fetchContentExpiredMessagesWithManagedObjectContext(const store::ManagedObjectContextPtr& context);
    static MessagePtr findItemWithItemId(const QString& itemId, const QString& accountId,
                                         const store::ManagedObjectContextPtr& context);
    static MessagePtr findMessageItemNotifyingMeetingWithUid(const QString& uid,
                                                             std::optional<fnd::Date> instanceId,
                                                             const QString& accountId,
                                                             const store::ManagedObjectContextPtr& context);
    // An unread message of that folder has that subject (ignoring case).
    static bool isMailPresentWithSubjectLine(const QString& subject, const QString& folderId,
                                             const std::shared_ptr<TKExchangeAccount>& account,
                                             const store::ManagedObjectContextPtr& context);

    // ---- MessageItem(IRM) ----
    bool hasMessageContentExpired() const;
    bool messageSupportsCopyOfContent() const;
    bool messageSupportsReply() const;
    bool messageSupportsForward() const;
    bool messageSupportsReplyAllBasedOnIRMPolicies() const;
    bool messageSupportsModifyingOfRecipients() const;
    bool messageSupportsExport() const;
    bool messageSupportsSendingToOtherApps() const;
    // Removes the body and the attachments.
    void purgeMessageBodyAndAttachments();

    // ---- MessageItem(Meetings) ----
    bool isMeetingInvitation() const;
    bool isMeetingResponse() const;
    bool isMeetingCancellation() const;
    // Response status 1, 2, 3 gives meetingResponseType 2, 3, 4; other values are logged and ignored.
    void inferAndUpdateMeetingResponseStatusFromMeetingResponseStatus(qint64 status);
    // Meeting response message type 2, 3, 4 to response status 1, 2, 3; any other -1.
    static qint64 meetingResponseStatusFromMeetingResponseMessageType(qint64 type);

    // ---- MessageItem(MessageSupportsQueries) ----
    bool messageSupportsReplyAll() const;
    // More than one recipient, or in Drafts or Sent Items one that is not the account's own address.
    bool messageSupportsReplyAllBasedOnRecipients() const;
    // NO for server search results.
    virtual bool supportsFlagTrashMoveOperations() const { return true; }

    // ---- MessageItem(MoveMessage) ----
    // Into the folder locally (and into its conversation for the message's key); no move record.
    void moveToFolderWithoutMoveRecord(const std::shared_ptr<Folder>& folder);

    // ---- MessageItem(Outbox) ----
    bool isInOutboxFolder() const;
    // Unless the message is gone from the store: outboxChangeLevel + 1, and the conversation changed.
    void didChangeOutboxState();

    // ---- MessageItem(Parser) ----
    // Attributes, addresses, body, attachments, flag, categories, meeting request and conversation
    // fields from whichever parsed elements are present; absent ones leave the message as it is.
    void populateWithEmailParser(const std::shared_ptr<EmailParser>& email,
                                 const std::shared_ptr<Email2Parser>& email2,
                                 const std::shared_ptr<AirSyncParser>& airSync,
                                 const std::shared_ptr<RightsMgmtLic>& rightsMgmtLic);
    // Splits an RFC 822 address list and stores it as the recipients of that type (see
    // MessageRecipientType); an empty list or one without addresses changes nothing. Returns the
    // addresses' display names joined by ", ".
    QString populateMessageRecipientInformationFromActiveSync(const QString& addressList, int recipientType,
                                                              const store::ManagedObjectContextPtr& context);

    // ---- MessageItem(Recipients) ----
    // To, Cc and Bcc without repeated addresses (ignoring case), in that order.
    Addresses uniqueRecipients() const;
    // The same recipients in the same order, each passed to `visit` (an address object) as found.
    void forEachUniqueRecipient(const std::function<void(const store::ManagedObjectPtr&)>& visit) const;
    // The recipients of type 0 To, 1 Cc, 2 Bcc for a compose message type (ComposeMessageType).
    Addresses recipientsOfType(int recipientType, int forMessageType) const;
    void populateToRecipientsFromCalendarItem(const store::ManagedObjectID& calendarItem);

    // ---- MessageItem(RFC822Message) ----
    // The outgoing message: date now + 10 s, subject (with the classification marking when
    // classifications are on), sender, recipients, body, attachments, importance, classification.
    Rfc822Message convertToRfc822MessageWithMessageType(unsigned messageType,
                                                        const QString& replyForwardMessageItemId,
                                                        const QString& previousMessageHeaderText) const;

    // ---- MessageItem(SearchingAndSorting) ----
    // conversationId, else threadTopic, else subject, else "".
    QString conversationStringForSort() const;
    // Rebuilds fromSearchString and recipientSearchString from the names and addresses.
    void updateRecipientSearchFields();

    // ---- MessageItem(SMime) ----
    bool isSigned() const;
    bool isEncrypted() const;
    bool isSMimeMessage() const;
    bool needsSMimeProcessing() const;
    bool isSMimeProcessingInProgress() const;
    bool isSMimeProcessFailed() const;
    bool isSMimeProcessFinishedSuccesfully() const;

    // The message belongs to a store (not deleted, still in a context).
    bool isAlive() const { return !isDeleted() && managedObjectContext() != nullptr; }
    // The folder type of the parent folder, or nothing without one.
    std::optional<qint32> parentFolderType() const;

private:
    // Replaces the recipients of one list with those of an address list.
    void replaceRecipients(int recipientType, const Addresses& addresses);
    // Returns the attachments read from a MIME body.
    std::vector<std::shared_ptr<FileAttachment>> applyBody(const std::shared_ptr<AirSyncBodyParser>& body);
    std::vector<std::shared_ptr<FileAttachment>> applyMimeBody(const QString& mime);
    // The server's attachment list; an attachment already read from the MIME body gets the
    // server's reference instead of a second row.
    void applyAttachments(const AirSyncParser& airSync,
                          const std::vector<std::shared_ptr<FileAttachment>>& fromMime);
    void applyCategories(const QStringList& categories);
};

using MessageItemPtr = std::shared_ptr<MessageItem>;
