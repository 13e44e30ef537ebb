// What the mail list reads from a row and does to it, whether the row is one message or a
// conversation of messages (MessageItem and ManagedObjectConversation both answer these).
#pragma once

#include "platform/foundation/Date.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <memory>
#include <optional>

class Folder;

// Reply states: the last reply or forward of a message.
enum MessageReplyState : quint32 {
    MessageReplyStateNone = 0,
    MessageReplyStateReplied = 1,
    MessageReplyStateRepliedToAll = 2,
    MessageReplyStateForwarded = 3,
    MessageReplyStateRepliedAndForwarded = 4, // replied (to the sender or to all) and forwarded
};

// Meeting states, by the message class.
enum MessageMeetingState : quint32 {
    MessageMeetingStateNone = 0,
    MessageMeetingStateAccepted = 1,  // "IPM.Schedule.Meeting.Resp.Pos"
    MessageMeetingStateDeclined = 2,  // "IPM.Schedule.Meeting.Resp.Neg"
    MessageMeetingStateTentative = 3, // "IPM.Schedule.Meeting.Resp.Tent"
    MessageMeetingStateCanceled = 4,  // "IPM.Schedule.Meeting.Canceled"
    MessageMeetingStateRequest = 5,   // "IPM.Schedule.Meeting.Request"
};

class MessageOrConversationData {
public:
    virtual ~MessageOrConversationData() = default;
    virtual QString displayName() const = 0;
    virtual QString subject() const = 0;
    virtual QString preview() const = 0;
    virtual bool hasAttachment() const = 0;
    virtual std::optional<fnd::Date> sentDate() const = 0;
    virtual bool unread() const = 0;
    virtual bool flagged() const = 0;
    virtual bool isIRMProtected() const = 0;
    virtual qint64 messageCount() const = 0;
    virtual quint32 replyState() const = 0;
    virtual quint32 meetingState() const = 0;
    // 0 low, 1 normal, 2 high.
    virtual quint32 mailPriority() const = 0;
    virtual bool isOutOfOfficeMessage() const = 0;
    virtual std::optional<qint64> outboxState() const = 0;
    virtual std::optional<qint64> outboxErrorState() const = 0;
};

class MessageOrConversationAction {
public:
    virtual ~MessageOrConversationAction() = default;
    // The list action "delete" ("delete" itself is a word of the language).
    virtual void deleteItem() = 0;
    virtual void moveToFolder(const std::shared_ptr<Folder>& folder) = 0;
    virtual void markAsFlagged(bool flagged) = 0;
    virtual void markAsRead(bool read) = 0;
    virtual QStringList itemIds() const = 0;
};
