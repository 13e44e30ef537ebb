// The MoveItems command: moving messages between folders on the server, and one result per
// message.
#pragma once

#include "activesync/wbxml/Parser.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <vector>

class MoveItemDescriptor {
public:
    MoveItemDescriptor(QString messageId, QString srcFolderId, QString dstFolderId)
        : messageId_(std::move(messageId))
        , srcFolderId_(std::move(srcFolderId))
        , dstFolderId_(std::move(dstFolderId)) {}

    const QString& messageId() const { return messageId_; }
    const QString& srcFolderId() const { return srcFolderId_; }
    const QString& dstFolderId() const { return dstFolderId_; }

private:
    QString messageId_;
    QString srcFolderId_;
    QString dstFolderId_;
};

class MoveItemsRequest {
public:
    explicit MoveItemsRequest(std::vector<MoveItemDescriptor> moveRequests)
        : moveRequests_(std::move(moveRequests)) {}

    const std::vector<MoveItemDescriptor>& moveRequests() const { return moveRequests_; }
    // One Move per descriptor, in order.
    QByteArray serializeRequest() const;

private:
    std::vector<MoveItemDescriptor> moveRequests_;
};

struct MoveItemsResponseElement {
    qint64 status = 0;
    QString srcMsgId;
    QString dstMsgId; // the message's new server id
};

class MoveItemsResponse : public Parser {
public:
    explicit MoveItemsResponse(QByteArray data);
    void parse() override;

    const std::vector<MoveItemsResponseElement>& responses() const { return responses_; }

private:
    // Reads one Response into `element`.
    void parseResponse(MoveItemsResponseElement& element);

    std::vector<MoveItemsResponseElement> responses_;
};
