// The frame the folder commands (FolderCreate, FolderUpdate, FolderDelete) share: a request is one
// element of the folder hierarchy page holding its fields in order, and a reply carries its status,
// the hierarchy's new sync key and, for FolderCreate, the new folder's id.
#pragma once

#include "activesync/wbxml/Parser.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <functional>

class Serializer;

// The request's document: `root` holding what `fields` writes.
QByteArray serializeFolderCommand(qint64 root, const std::function<void(Serializer&)>& fields);

class FolderCommandResponse : public Parser {
public:
    // Throws ParserException for a root other than the command's and for malformed input.
    void parse() override;

    qint64 status() const { return status_; }
    const QString& syncKey() const { return syncKey_; }

protected:
    FolderCommandResponse(QByteArray data, qint64 root);

    // The new folder's id (FolderCreate's reply only has one).
    const QString& folderServerId() const { return serverId_; }

private:
    qint64 root_;
    qint64 status_ = 0;
    QString syncKey_;
    QString serverId_;
};
