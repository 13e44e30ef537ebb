// The reply of the ItemOperations command: the overall status and one result per operation (a
// FetchItem with its FetchProp for each Fetch, an EmptyFolderItem for each EmptyFolderContents, a
// MoveItem for each Move). The legacy attachment download builds the same objects by hand.
//
// The properties of a fetch are read by one of two sets of rules, chosen by the fetch's Class, which
// the reply sends before its Properties: a calendar item ("Calendar") gets its Calendar-page fields,
// body, structured location and attachments; any other fetch (or one whose Class comes late or not
// at all) its body, body part, content type, inline data, range, total, part, version, location and
// rights-management licence, its mail fields and attachments being skipped.
#pragma once

#include "activesync/elements/AirSyncParser.h"
#include "activesync/elements/EasCalendarParser.h"
#include "activesync/elements/RightsMgmtParser.h"
#include "activesync/wbxml/Parser.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <memory>

class FetchProp {
public:
    FetchProp() = default;
    explicit FetchProp(QString contentType)
        : contentType(std::move(contentType)) {}
    explicit FetchProp(std::shared_ptr<AirSyncBodyParser> body)
        : body(std::move(body)) {}
    explicit FetchProp(std::shared_ptr<RightsMgmtLic> license)
        : rightsMgmtLic(std::move(license)) {}

    QString range;
    qint64 total = 0;
    QString data;
    qint64 part = 0;
    QString contentType;
    QString version;
    std::shared_ptr<AirSyncBodyParser> body;
    std::shared_ptr<AirSyncBodyPartParser> bodyPart;
    std::shared_ptr<RightsMgmtLic> rightsMgmtLic;
    // The calendar fields of a fetched calendar item (set, possibly empty, whenever the calendar
    // rules were used).
    std::shared_ptr<EasCalendarParser> calendar;
    std::shared_ptr<AirSyncMeetingLocationParser> meetingLocation;
    QList<std::shared_ptr<AirSyncAttachmentParser>> attachments;
};

class FetchItem {
public:
    FetchItem() = default;
    FetchItem(qint64 status, std::shared_ptr<FetchProp> fetchProperties)
        : status(status)
        , fetchProperties(std::move(fetchProperties)) {}

    qint64 status = 0;
    QString serverId;
    // The CollectionId element.
    QString conversationId;
    QString longId;
    QString classString;
    QString linkId;
    QString fileReference;
    std::shared_ptr<FetchProp> fetchProperties;
};

struct EmptyFolderItem {
    qint64 status = 0;
    QString collectionId;
};

struct MoveItem {
    qint64 status = 0;
    QString converstaionId;
};

class ItemsResponse {
public:
    ItemsResponse() = default;
    explicit ItemsResponse(QList<std::shared_ptr<FetchItem>> fetchItems)
        : fetchItems_(std::move(fetchItems)) {}

    const QList<std::shared_ptr<FetchItem>>& fetchItems() const { return fetchItems_; }
    const QList<EmptyFolderItem>& emptyFolderItems() const { return emptyFolderItems_; }
    const QList<MoveItem>& moveItems() const { return moveItems_; }
    void addFetchItemToFetchItems(std::shared_ptr<FetchItem> item) { fetchItems_.append(std::move(item)); }
    void addEmptyFolderItemToEmptyFolderItems(EmptyFolderItem item) { emptyFolderItems_.append(item); }
    void addMoveItemToMoveItems(MoveItem item) { moveItems_.append(std::move(item)); }

private:
    QList<std::shared_ptr<FetchItem>> fetchItems_;
    QList<EmptyFolderItem> emptyFolderItems_;
    QList<MoveItem> moveItems_;
};

class ItemOperationsResponse : public Parser {
public:
    // A reply to read with parse().
    explicit ItemOperationsResponse(QByteArray data);
    // A reply made from values; not for parse().
    ItemOperationsResponse(qint64 status, std::shared_ptr<ItemsResponse> response);

    // Throws ParserException for a root other than ItemOperations and for malformed input.
    void parse() override;

    qint64 status() const { return status_; }
    // None when the reply has no Response element.
    const std::shared_ptr<ItemsResponse>& response() const { return response_; }

protected:
    // The class a fetch without a Class element is read as (null: the general rules).
    QString defaultFetchClass_;

private:
    void readResponse(ItemsResponse& response);
    void readFetch(FetchItem& item);
    void readProperties(FetchProp& properties);
    void readCalendarProperties(FetchProp& properties);

    qint64 status_ = 0;
    std::shared_ptr<ItemsResponse> response_;
};

// The reply to a calendar item fetch: a fetch that names no Class (as some servers answer) is read
// as a calendar item.
class CalendarItemOperationsResponse : public ItemOperationsResponse {
public:
    explicit CalendarItemOperationsResponse(QByteArray data)
        : ItemOperationsResponse(std::move(data)) {
        defaultFetchClass_ = QStringLiteral("Calendar");
    }
};
