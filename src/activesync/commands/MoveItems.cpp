/*
 * Writes a batch of message moves as one WBXML document and reads back the outcome of each.
 * serializeRequest() emits the descriptors in list order; parse() collects the Response elements
 * in reply order through parseResponse(). The two sides are tied together by the source message
 * id, not by position.
 */
#include "activesync/commands/MoveItems.h"

#include "activesync/wbxml/Serializer.h"
#include "activesync/wbxml/Tags.h"

QByteArray MoveItemsRequest::serializeRequest() const {
    Serializer s;
    s.startTag(astag::MoveMoveItems);
    // An empty list still gives a document: the root element without a Move in it.
    for (const MoveItemDescriptor& move : moveRequests_) {
        s.startTag(astag::MoveMove);
        s.serializeStringWithTag(move.messageId(), astag::MoveSrcMsgId);
        s.serializeStringWithTag(move.srcFolderId(), astag::MoveSrcFldId);
        s.serializeStringWithTag(move.dstFolderId(), astag::MoveDstFldId);
        s.endTag();
    }
    s.endTag();
    s.done();
    return s.getDataBuffer();
}

MoveItemsResponse::MoveItemsResponse(QByteArray data)
    : Parser(std::move(data)) {}

void MoveItemsResponse::parse() {
    expectRoot(astag::MoveMoveItems);
    while (nextTag(astag::MoveMoveItems) != kEnd) {
        if (tag() == astag::MoveResponse) {
            MoveItemsResponseElement element;
            parseResponse(element);
            responses_.push_back(std::move(element));
        } else {
            skipTag();
        }
    }
}

// Children may come in any order, and a repeated one overwrites the earlier value. One that is
// absent leaves its default, so status 0 can also mean that no Status was sent.
void MoveItemsResponse::parseResponse(MoveItemsResponseElement& element) {
    while (nextTag(astag::MoveResponse) != kEnd) {
        switch (tag()) {
        case astag::MoveSrcMsgId:
            element.srcMsgId = getStringValue();
            break;
        case astag::MoveDstMsgId:
            element.dstMsgId = getStringValue();
            break;
        case astag::MoveStatus:
            element.status = getIntValue();
            break;
        default:
            skipTag();
            break;
        }
    }
}
