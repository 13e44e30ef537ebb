#include "activesync/elements/Email2Parser.h"

#include "activesync/wbxml/Tags.h"
#include "platform/foundation/Codec.h"

void Email2Parser::parseElement(qint64 tag) {
    switch (tag) {
    case astag::Email2UmCallerID:
        umCallerID = getStringValue();
        break;
    case astag::Email2UmUserNotes:
        umUserNotes = getStringValue();
        break;
    case astag::Email2UmAttDuration:
        umAttDuration = getNumberValue();
        break;
    case astag::Email2UmAttOrder:
        umAttOrder = getNumberValue();
        break;
    case astag::Email2ConversationId:
        conversationId = fnd::base64EncodeToString(getDataValueFromBytes());
        break;
    case astag::Email2ConversationIndex:
        conversationIndex = fnd::base64EncodeToString(getDataValueFromBytes());
        break;
    case astag::Email2LastVerbExecuted:
        lastVerbExecuted = getNumberValue();
        break;
    case astag::Email2LastVerbExecutionTime:
        lastVerbExecutionTime = getDateValue();
        break;
    case astag::Email2ReceivedAsBcc:
        receivedAsBcc = getNumberValue();
        break;
    case astag::Email2Sender:
        sender = getStringValue();
        break;
    case astag::Email2CalendarType:
        calendarType = getNumberValue();
        break;
    case astag::Email2IsLeapMonth:
        isLeapMonth = getNumberValue();
        break;
    case astag::Email2AccountId:
        accountId = getStringValue();
        break;
    case astag::Email2FirstDayOfWeek:
        firstDayOfWeek = getNumberValue();
        break;
    case astag::Email2MeetingMessageType:
        meetingMessageType = getNumberValue();
        break;
    default:
        skipTag();
        break;
    }
}
