// The Email2 page (22) of a mail item: conversation, unified-messaging, sender and meeting-message
// data. Email2Parser takes one Email2 element of an item per parseElement() call; a repeated
// element replaces the earlier value. IsDraft, Bcc and Send are skipped.
#pragma once

#include "activesync/elements/ElementParser.h"

class Email2Parser : public ElementParser {
public:
    using ElementParser::ElementParser;
    void parseElement(qint64 tag) override;

    QString umCallerID;
    QString umUserNotes;
    // The opaque bytes the reply carries, as standard Base64 text (padded, one line).
    QString conversationId;
    QString conversationIndex;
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
};
