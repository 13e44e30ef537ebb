/*
 * Reads Email2 elements into fields, one element per parseElement() call. The two conversation
 * values are bytes rather than text: OpaqueBytes copies them out of the reader's view and makes
 * Base64 from them on request. A negative inlineLength_ is a state and not a length, so it has to
 * be tested before it is used as one.
 */
#include "activesync/elements/Email2Parser.h"

#include "activesync/wbxml/Tags.h"
#include "platform/foundation/Codec.h"

#include <cstring>

void Email2Parser::OpaqueBytes::assign(QByteArrayView bytes) {
    // An index after two replies has 22 + 2 * 5 = 32 bytes and still fits inline; a third reply
    // makes 37 and goes to the heap.
    if (bytes.size() <= kInlineCapacity) {
        // An empty view may hold a null pointer, which memcpy() must not get even for zero bytes.
        if (!bytes.isEmpty())
            std::memcpy(inline_.data(), bytes.data(), static_cast<size_t>(bytes.size()));
        inlineLength_ = static_cast<qint8>(bytes.size());
        heap_ = QByteArray();
    } else {
        heap_ = bytes.toByteArray();
        inlineLength_ = kOnHeap;
    }
}

QByteArrayView Email2Parser::OpaqueBytes::view() const {
    // Callers rule out kAbsent first; its -1 would otherwise become the size of the view.
    if (inlineLength_ == kOnHeap)
        return heap_;
    return QByteArrayView(inline_.data(), inlineLength_);
}

std::optional<QByteArray> Email2Parser::OpaqueBytes::bytes() const {
    // Absent and empty differ: after assign() with no bytes the length is 0, and this returns an
    // empty array, not nullopt.
    if (inlineLength_ == kAbsent)
        return std::nullopt;
    return view().toByteArray();
}

QString Email2Parser::OpaqueBytes::base64Text() const {
    if (inlineLength_ == kAbsent)
        return QString();
    return fnd::base64EncodeToString(view());
}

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
        conversationId_.assign(getDataValueView());
        break;
    case astag::Email2ConversationIndex:
        conversationIndex_.assign(getDataValueView());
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
