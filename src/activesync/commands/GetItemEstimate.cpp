#include "activesync/commands/GetItemEstimate.h"

#include "activesync/wbxml/Serializer.h"
#include "activesync/wbxml/Tags.h"

GetItemEstimateRequest::GetItemEstimateRequest(QString filter, QString syncKey, QString serverId,
                                               QString collectionName)
    : filter_(std::move(filter))
    , syncKey_(std::move(syncKey))
    , serverId_(std::move(serverId))
    , collectionName_(std::move(collectionName)) {}

QByteArray GetItemEstimateRequest::serializeRequest(double version) const {
    Serializer s;
    s.startTag(astag::GIEGetItemEstimate);
    s.startTag(astag::GIECollections);
    s.startTag(astag::GIECollection);
    if (version < 12.0) {
        s.serializeStringWithTag(collectionName_, astag::GIEClass);
        s.serializeStringWithTag(syncKey_, astag::SyncSyncKey);
        s.serializeStringWithTag(serverId_, astag::GIECollectionId);
        s.serializeStringWithTag(filter_, astag::SyncFilterType);
    } else if (version < 14.0) {
        s.serializeStringWithTag(serverId_, astag::GIECollectionId);
        s.serializeStringWithTag(filter_, astag::SyncFilterType);
        s.serializeStringWithTag(syncKey_, astag::SyncSyncKey);
    } else {
        s.serializeStringWithTag(syncKey_, astag::SyncSyncKey);
        s.serializeStringWithTag(serverId_, astag::GIECollectionId);
        s.startTag(astag::SyncOptions);
        s.serializeStringWithTag(filter_, astag::SyncFilterType);
        s.endTag();
    }
    s.endTag();
    s.endTag();
    s.endTag();
    s.done();
    return s.getDataBuffer();
}

GetItemEstimateResponse::GetItemEstimateResponse(QByteArray data)
    : Parser(std::move(data)) {}

void GetItemEstimateResponse::parse() {
    expectRoot(astag::GIEGetItemEstimate);
    while (nextTag(astag::GIEGetItemEstimate) != kEnd) {
        switch (tag()) {
        case astag::GIEStatus:
            status_ = getIntValue();
            break;
        case astag::GIEResponse: {
            GIEResponse response;
            parseResponse(response);
            responses_.push_back(std::move(response));
            break;
        }
        default:
            skipTag();
            break;
        }
    }
}

void GetItemEstimateResponse::parseResponse(GIEResponse& response) {
    while (nextTag(astag::GIEResponse) != kEnd) {
        switch (tag()) {
        case astag::GIECollection:
            response.collection = std::make_shared<GIEResultCollection>();
            parseCollection(*response.collection);
            break;
        case astag::GIEStatus:
            response.status = getIntValue();
            break;
        default:
            skipTag();
            break;
        }
    }
}

void GetItemEstimateResponse::parseCollection(GIEResultCollection& collection) {
    while (nextTag(astag::GIECollection) != kEnd) {
        switch (tag()) {
        case astag::GIECollectionId:
            collection.collectionId = getStringValue();
            break;
        case astag::GIEEstimate:
            collection.estimate = getIntValue();
            break;
        default:
            skipTag();
            break;
        }
    }
}
