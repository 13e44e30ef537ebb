// The reply to Ping, the long poll that names the folders with new content.
//
// Status 1: the heartbeat ran out without changes; 2: changes in `folders`; 5: the heartbeat was
// out of range and heartBeatInterval() is the one to use; 6: too many folders; 7: the folder
// hierarchy must be synced again.
#pragma once

#include "activesync/wbxml/Parser.h"

#include <QtCore/QStringList>

class PingResponse : public Parser {
public:
    explicit PingResponse(QByteArray data);
    void parse() override;

    qint64 status() const { return status_; }
    // The ids of the folders with changes, in reply order.
    const QStringList& folders() const { return folders_; }
    qint64 maxFolders() const { return maxFolders_; }
    // Seconds.
    qint64 heartBeatInterval() const { return heartBeatInterval_; }

private:
    qint64 status_ = 0;
    QStringList folders_;
    qint64 maxFolders_ = 0;
    qint64 heartBeatInterval_ = 0;
};
