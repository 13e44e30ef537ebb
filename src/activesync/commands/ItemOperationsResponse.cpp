#include "activesync/commands/ItemOperationsResponse.h"

#include "activesync/wbxml/Tags.h"

ItemOperationsResponse::ItemOperationsResponse(QByteArray data)
    : Parser(std::move(data)) {}

ItemOperationsResponse::ItemOperationsResponse(qint64 status, std::shared_ptr<ItemsResponse> response)
    : Parser(emptyDocument())
    , status_(status)
    , response_(std::move(response)) {}

void ItemOperationsResponse::parse() {
    expectRoot(astag::ItemsItemOperations);
    while (nextTag(astag::ItemsItemOperations) != kEnd) {
        switch (tag()) {
        case astag::ItemsResponse: {
            auto response = std::make_shared<ItemsResponse>();
            readResponse(*response);
            response_ = std::move(response);
            break;
        }
        case astag::ItemsStatus:
            status_ = getIntValue();
            break;
        default:
            skipTag();
            break;
        }
    }
}

void ItemOperationsResponse::readResponse(ItemsResponse& response) {
    while (nextTag(astag::ItemsResponse) != kEnd) {
        switch (tag()) {
        case astag::ItemsFetch: {
            auto item = std::make_shared<FetchItem>();
            readFetch(*item);
            response.addFetchItemToFetchItems(std::move(item));
            break;
        }
        case astag::ItemsEmptyFolderContents: {
            EmptyFolderItem item;
            while (nextTag(astag::ItemsEmptyFolderContents) != kEnd) {
                if (tag() == astag::SyncCollectionId)
                    item.collectionId = getStringValue();
                else if (tag() == astag::ItemsStatus)
                    item.status = getIntValue();
                else
                    skipTag();
            }
            response.addEmptyFolderItemToEmptyFolderItems(item);
            break;
        }
        case astag::ItemsMove: {
            MoveItem item;
            while (nextTag(astag::ItemsMove) != kEnd) {
                if (tag() == astag::ItemsConversationId)
                    item.converstaionId = getStringValue();
                else if (tag() == astag::ItemsStatus)
                    item.status = getIntValue();
                else
                    skipTag();
            }
            response.addMoveItemToMoveItems(item);
            break;
        }
        default:
            skipTag();
            break;
        }
    }
}

void ItemOperationsResponse::readFetch(FetchItem& item) {
    while (nextTag(astag::ItemsFetch) != kEnd) {
        switch (tag()) {
        case astag::SyncServerId:
            item.serverId = getStringValue();
            break;
        case astag::SyncClass:
            item.classString = getStringValue();
            break;
        case astag::SyncCollectionId:
            item.conversationId = getStringValue();
            break;
        case astag::SearchLongId:
            item.longId = getStringValue();
            break;
        case astag::BaseFileReference:
            item.fileReference = getStringValue();
            break;
        case astag::DocsLinkId:
            item.linkId = getStringValue();
            break;
        case astag::ItemsProperties: {
            auto properties = std::make_shared<FetchProp>();
            if ((item.classString.isEmpty() ? defaultFetchClass_ : item.classString) == u"Calendar")
                readCalendarProperties(*properties);
            else
                readProperties(*properties);
            item.fetchProperties = std::move(properties);
            break;
        }
        case astag::ItemsStatus:
            item.status = getIntValue();
            break;
        default:
            skipTag();
            break;
        }
    }
}

void ItemOperationsResponse::readProperties(FetchProp& properties) {
    while (nextTag(astag::ItemsProperties) != kEnd) {
        switch (tag()) {
        case astag::BaseContentType:
            properties.contentType = getStringValue();
            break;
        case astag::ItemsRange:
            properties.range = getStringValue();
            break;
        case astag::ItemsTotal:
            properties.total = getIntValue();
            break;
        case astag::ItemsData:
            properties.data = getStringValue();
            break;
        case astag::ItemsVersion:
            properties.version = getStringValue();
            break;
        case astag::ItemsPart:
            properties.part = getIntValue();
            break;
        case astag::BaseBody:
            properties.body = std::make_shared<AirSyncBodyParser>(this);
            properties.body->parseElement(astag::BaseBody);
            break;
        case astag::EmailBody:
        case astag::EmailBodySize:
        case astag::EmailBodyTruncated: {
            // A protocol 2.5 server's body, on the item's own page.
            ElementParser reader(this);
            readProtocol25BodyPart(reader,
                                   tag() == astag::EmailBody       ? Protocol25BodyPart::Text
                                   : tag() == astag::EmailBodySize ? Protocol25BodyPart::Size
                                                                   : Protocol25BodyPart::Truncated,
                                   properties.body);
            break;
        }
        case astag::BaseBodyPart:
            properties.bodyPart = std::make_shared<AirSyncBodyPartParser>(this);
            properties.bodyPart->parseElement(astag::BaseBodyPart);
            break;
        case astag::BaseLocation:
            properties.meetingLocation = std::make_shared<AirSyncMeetingLocationParser>(this);
            properties.meetingLocation->parseElement(astag::BaseLocation);
            break;
        case astag::RightsRightsManagementLicense: {
            RightsMgmtParser rights(this);
            rights.parseElement(astag::RightsRightsManagementLicense);
            properties.rightsMgmtLic = rights.rightsMgmtLic;
            break;
        }
        default:
            skipTag();
            break;
        }
    }
}

void ItemOperationsResponse::readCalendarProperties(FetchProp& properties) {
    auto calendar = std::make_shared<EasCalendarParser>(this);
    while (nextTag(astag::ItemsProperties) != kEnd) {
        switch (tag()) {
        case astag::BaseLocation:
            properties.meetingLocation = std::make_shared<AirSyncMeetingLocationParser>(this);
            properties.meetingLocation->parseElement(astag::BaseLocation);
            break;
        case astag::BaseAttachments: {
            AirSyncParser airSync(this);
            airSync.parseElement(astag::BaseAttachments);
            properties.attachments = airSync.attachments;
            break;
        }
        case astag::BaseBody:
            properties.body = std::make_shared<AirSyncBodyParser>(this);
            properties.body->parseElement(astag::BaseBody);
            break;
        default:
            calendar->parseElement(tag());
            break;
        }
    }
    properties.calendar = std::move(calendar);
}
