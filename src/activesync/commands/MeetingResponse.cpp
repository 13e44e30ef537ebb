/*
 * Writes the answer to one meeting request as WBXML and reads the server's reply into a list of
 * results. The request object just holds its values until serializeRequest() nests them in the
 * document. On the reply side, parse() walks the root and lets parseResult() fill one entry for
 * each Result, which results() then exposes.
 */
#include "activesync/commands/MeetingResponse.h"

#include "activesync/wbxml/Serializer.h"
#include "activesync/wbxml/Tags.h"

MeetingResponseRequest::MeetingResponseRequest(qint64 userResponse, QString collectionId, QString requestId,
                                               QString instanceId)
    : userResponse_(userResponse)
    , collectionId_(std::move(collectionId))
    , requestId_(std::move(requestId))
    , instanceId_(std::move(instanceId)) {}

QByteArray MeetingResponseRequest::serializeRequest() const {
    Serializer s;
    s.startTag(astag::MReqMeetingResponse);
    s.startTag(astag::MReqRequest);
    s.serializeIntWithTag(userResponse_, astag::MReqUserResponse);
    s.serializeStringWithTag(collectionId_, astag::MReqCollectionId);
    s.serializeStringWithTag(requestId_, astag::MReqRequestId);
    s.optionallyAddStringWithTag(instanceId_, astag::MReqInstanceId);
    // Elements close innermost first: this ends Request, the next call ends MeetingResponse.
    s.endTag();
    s.endTag();
    s.done();
    return s.getDataBuffer();
}

MeetingResponseResponse::MeetingResponseResponse(QByteArray data)
    : Parser(std::move(data)) {}

void MeetingResponseResponse::parse() {
    expectRoot(astag::MReqMeetingResponse);
    while (nextTag(astag::MReqMeetingResponse) != kEnd) {
        if (tag() == astag::MReqResult) {
            // A new object for each Result, so a missing child leaves status 0 or a null id and
            // not the previous entry's value.
            MeetingResponseResult result;
            parseResult(result);
            results_.push_back(std::move(result));
        } else {
            skipTag();
        }
    }
}

void MeetingResponseResponse::parseResult(MeetingResponseResult& result) {
    while (nextTag(astag::MReqResult) != kEnd) {
        switch (tag()) {
        case astag::MReqRequestId:
            result.requestId = getStringValue();
            break;
        case astag::MReqStatus:
            result.status = getIntValue();
            break;
        case astag::MReqCalendarId:
            result.calendarId = getStringValue();
            break;
        default:
            // Consumes the unknown element with its content, so the loop goes on with the next
            // child of Result.
            skipTag();
            break;
        }
    }
}
