// The Email2 page (22) of a mail item: conversation, unified-messaging, sender and meeting-message
// data. Email2Parser takes one Email2 element of an item per parseElement() call; a repeated
// element replaces the earlier value. IsDraft, Bcc and Send are skipped.
#pragma once

#include "activesync/elements/ElementParser.h"

#include <array>

class Email2Parser : public ElementParser {
public:
    using ElementParser::ElementParser;
    void parseElement(qint64 tag) override;

    // The opaque bytes the reply carries, as standard Base64 text (padded, one line), made when asked
    // for; null when the reply has none.
    QString conversationId() const { return conversationId_.base64Text(); }
    QString conversationIndex() const { return conversationIndex_.base64Text(); }
    // Those bytes as the reply carries them; nothing when it has none.
    std::optional<QByteArray> conversationIdBytes() const { return conversationId_.bytes(); }
    std::optional<QByteArray> conversationIndexBytes() const { return conversationIndex_.bytes(); }
    // For items made in code rather than read from a reply.
    void setConversationIdBytes(QByteArrayView bytes) { conversationId_.assign(bytes); }
    void setConversationIndexBytes(QByteArrayView bytes) { conversationIndex_.assign(bytes); }

    QString umCallerID;
    QString umUserNotes;
    QString sender;
    QString accountId;
    std::optional<qint64> umAttDuration;
    std::optional<qint64> umAttOrder;
    std::optional<qint64> lastVerbExecuted;
    std::optional<qint64> receivedAsBcc;
    std::optional<qint64> calendarType;
    std::optional<qint64> isLeapMonth;
    std::optional<qint64> firstDayOfWeek;
    std::optional<qint64> meetingMessageType;
    std::optional<fnd::Date> lastVerbExecutionTime;

private:
    // Opaque bytes, kept inside the parser while they are short (a conversation id has 16 bytes, an
    // index 22 and 5 more per reply in the conversation), on the heap beyond that.
    class OpaqueBytes {
    public:
        void assign(QByteArrayView bytes);
        std::optional<QByteArray> bytes() const;
        QString base64Text() const;

    private:
        QByteArrayView view() const;
        static constexpr qint8 kAbsent = -1;
        static constexpr qint8 kOnHeap = -2;
        static constexpr qsizetype kInlineCapacity = 32;
        qint8 inlineLength_ = kAbsent; // or kOnHeap
        std::array<char, kInlineCapacity> inline_;
        QByteArray heap_;
    };
    OpaqueBytes conversationId_;
    OpaqueBytes conversationIndex_;
};
