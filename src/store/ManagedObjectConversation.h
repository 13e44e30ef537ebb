// The messages of one folder that share a conversation key: one row of a threaded mail list. It
// keeps its newest message and that message's date (lists sort by it, newest first), derives row
// values from its messages, applies list actions to all of them, and deletes itself at the next save
// once it has no messages. `changeLevel` rises whenever something about one of its messages changes,
// so the conversation itself counts as changed for whoever watches conversations.
#pragma once

#include "store/_ManagedObjectConversation.h"
#include "store/_MessageItem.h"

#include <QtCore/QSet>
#include <QtCore/QStringList>

class ManagedObjectConversation : public _ManagedObjectConversation {
public:
    using _ManagedObjectConversation::_ManagedObjectConversation;
    using ConversationPtr = std::shared_ptr<ManagedObjectConversation>;
    using MessagePtr = std::shared_ptr<_MessageItem>;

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

    // ---- Row values ----
    QString subject() const;
    std::optional<fnd::Date> sentDate() const;
    qint64 messageCount() const;
    bool unread() const;
    qint64 unreadCount() const;
    bool flagged() const;
    // Reply states: 0 none, 1 replied, 2 replied to all, 3 forwarded, 4 replied and forwarded. The
    // combination is the same in any order.
    static qint32 combineReplyStates(qint32 first, qint32 second);
    static qint32 combinedReplyState(const std::vector<qint32>& states);

    // ---- List actions, on a snapshot of the messages ----
    void markAsRead(bool read);
    void markAsFlagged(bool flagged);
    QSet<QString> itemIds() const;
};

using ManagedObjectConversationPtr = std::shared_ptr<ManagedObjectConversation>;
