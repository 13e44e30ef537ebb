// The GetItemEstimate command: how many items a Sync of one folder would bring.
#pragma once

#include "activesync/wbxml/Parser.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <memory>
#include <vector>

class GetItemEstimateRequest {
public:
    // `collectionName`: the Sync class name of the folder ("Email", "Calendar", ...).
    GetItemEstimateRequest(QString filter, QString syncKey, QString serverId, QString collectionName);

    const QString& filter() const { return filter_; }
    void setFilter(QString filter) { filter_ = std::move(filter); }
    const QString& syncKey() const { return syncKey_; }
    const QString& serverId() const { return serverId_; }
    const QString& collectionName() const { return collectionName_; }

    // The Collection's children follow the protocol version: below 12.0 Class, SyncKey,
    // CollectionId, FilterType; below 14.0 CollectionId, FilterType, SyncKey; from 14.0 SyncKey,
    // CollectionId, Options with FilterType.
    QByteArray serializeRequest(double version) const;

private:
    QString filter_;
    QString syncKey_;
    QString serverId_;
    QString collectionName_;
};

struct GIEResultCollection {
    QString collectionId;
    qint64 estimate = 0;
};

struct GIEResponse {
    qint64 status = 0;
    std::shared_ptr<GIEResultCollection> collection; // null without a Collection element
};

class GetItemEstimateResponse : public Parser {
public:
    explicit GetItemEstimateResponse(QByteArray data);
    void parse() override;

    qint64 status() const { return status_; }
    const std::vector<GIEResponse>& responses() const { return responses_; }

private:
    void parseResponse(GIEResponse& response);
    void parseCollection(GIEResultCollection& collection);

    qint64 status_ = 0;
    std::vector<GIEResponse> responses_;
};
