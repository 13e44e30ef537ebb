// The messages of one folder that share a conversation key: one row of a threaded mail list. It
// keeps its newest message and that message's date (lists sort by it, newest first), derives row
// values from its messages, applies list actions to all of them, and deletes itself at the next save
// once it has no messages. `changeLevel` rises whenever something about one of its messages changes,
// so the conversation itself counts as changed for whoever watches conversations.
#pragma once

#include "mail/MessageItem.h"
#include "mail/MessageOrConversation.h"
#include "store/_ManagedObjectConversation.h"

#include <QtCore/QStringList>

class ManagedObjectConversation : public _ManagedObjectConversation,
                                  public MessageOrConversationData,
                                  public MessageOrConversationAction {
public:
    using _ManagedObjectConversation::_ManagedObjectConversation;
    using ConversationPtr = std::shared_ptr<ManagedObjectConversation>;
    using MessagePtr = std::shared_ptr<MessageItem>;

    // The folder's conversations with those keys, read fully in the folder's context; nullopt when
    // the fetch failed.
    static std::optional<std::vector<ConversationPtr>>
    conversationsWithConversationIds(const QStringList& conversationIds,
                                     const std::shared_ptr<Folder>& folder);
    static ConversationPtr findWithConversationId(const QString& conversationId, const QString& folderId,
                                                  const std::shared_ptr<TKExchangeAccount>& account,
                                                  const store::ManagedObjectContextPtr& context);
    // A new conversation of the folder (and the folder's account), changeLevel 0; unsaved.
    static ConversationPtr createWithConversationId(const QString& conversationId,
                                                    const std::shared_ptr<Folder>& folder);
    static ConversationPtr findOrCreateWithConversationId(const QString& conversationId,
                                                          const std::shared_ptr<Folder>& folder,
                                                          const std::shared_ptr<TKExchangeAccount>& account);
    // The message with the latest receive date (the first of equal ones), or null.
    static MessagePtr findNewestConversationInSet(const std::vector<MessagePtr>& messages);

    // Adds the message; a strictly later message becomes the newest.
    void addMessagesObject(const MessagePtr& message) override;
    // Sets the newest message and its date; null recomputes it from the messages.
    void setNewestMessage(const MessagePtr& message) override;
    // Copies the newest message's date and raises changeLevel by one.
    void didChangeConversation();
    // Deletes the conversation when it has no messages left.
    void willSave() override;

    // The names of the participants: the folder-dependent names of the messages, newest message
    // first, each name once at the place of its newest message.
    QStringList dateSortedUniqueDisplayNamesForConversation() const;

    // ---- Row values (MessageOrConversationData) ----
    // With fewer than two messages the newest message's name; else the participants' first names.
    QString displayName() const override;
    // Subject, preview, meeting state, out-of-office and outbox states: the newest message's.
    QString subject() const override;
    QString preview() const override;
    // Some message has an attachment that is not inline.
    bool hasAttachment() const override;
    std::optional<fnd::Date> sentDate() const override;
    qint64 messageCount() const override;
    bool unread() const override;
    qint64 unreadCount() const;
    bool flagged() const override;
    bool isIRMProtected() const override;
    // The combined reply state of the messages.
    quint32 replyState() const override;
    quint32 meetingState() const override;
    // The highest priority of the messages.
    quint32 mailPriority() const override;
    bool isOutOfOfficeMessage() const override;
    std::optional<qint64> outboxState() const override;
    std::optional<qint64> outboxErrorState() const override;
    // Reply states: 0 none, 1 replied, 2 replied to all, 3 forwarded, 4 replied and forwarded. The
    // combination is the same in any order.
    static qint32 combineReplyStates(qint32 first, qint32 second);
    static qint32 combinedReplyState(const std::vector<qint32>& states);

    // ---- List actions (MessageOrConversationAction), on a snapshot of the messages ----
    void deleteItem() override;
    void moveToFolder(const std::shared_ptr<Folder>& folder) override;
    void markAsRead(bool read) override;
    void markAsFlagged(bool flagged) override;
    // The messages' server item ids, each once, sorted.
    QStringList itemIds() const override;
};

using ManagedObjectConversationPtr = std::shared_ptr<ManagedObjectConversation>;
