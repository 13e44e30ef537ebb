// The MeetingResponse command: accepting, tentatively accepting or declining one meeting request,
// and the server's result.
#pragma once

#include "activesync/wbxml/Parser.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <vector>

class MeetingResponseRequest {
public:
    // `userResponse`: 1 accept, 2 tentatively accept, 3 decline. `instanceId` (the occurrence of a
    // recurring meeting) may be null: then no InstanceId is written.
    MeetingResponseRequest(qint64 userResponse, QString collectionId, QString requestId, QString instanceId);
    virtual ~MeetingResponseRequest() = default;

    qint64 userResponse() const { return userResponse_; }
    const QString& collectionId() const { return collectionId_; }
    const QString& requestId() const { return requestId_; }
    const QString& instanceId() const { return instanceId_; }

    QByteArray serializeRequest() const;

private:
    qint64 userResponse_;
    QString collectionId_;
    QString requestId_;
    QString instanceId_;
};

struct MeetingResponseResult {
    QString requestId;
    qint64 status = 0;
    QString calendarId; // the calendar item the server created or updated
};

class MeetingResponseResponse : public Parser {
public:
    explicit MeetingResponseResponse(QByteArray data);
    void parse() override;

    const std::vector<MeetingResponseResult>& results() const { return results_; }
    void setResults(std::vector<MeetingResponseResult> results) { results_ = std::move(results); }

private:
    // Reads one Result into `result`.
    void parseResult(MeetingResponseResult& result);

    std::vector<MeetingResponseResult> results_;
};
