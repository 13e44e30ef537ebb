// The FolderDelete command: removes a folder, and its reply.
#pragma once

#include "activesync/wbxml/Parser.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

class FolderDeleteRequest {
public:
    FolderDeleteRequest(QString serverId, QString syncKey);

    const QString& serverId() const { return serverId_; }
    const QString& syncKey() const { return syncKey_; }

    // FolderDelete ( SyncKey, ServerId ).
    QByteArray serializeRequest() const;

private:
    QString serverId_;
    QString syncKey_;
};

class FolderDeleteResponse : public Parser {
public:
    explicit FolderDeleteResponse(QByteArray data);

    // Throws ParserException for a root other than FolderDelete and for malformed input.
    void parse() override;

    qint64 status() const { return status_; }
    const QString& syncKey() const { return syncKey_; }

private:
    qint64 status_ = 0;
    QString syncKey_;
};
