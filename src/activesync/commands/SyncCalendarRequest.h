// The Sync collections of calendar, tasks and contacts folders, the counterparts of the mail
// collection: folder, sync key, options and the commands that carry the device's own changes. All
// are written inside the engine's Sync envelope like the mail collection. A folder whose sync key is "0" gets
// only its SyncKey and CollectionId.
//
// Calendar: changed meetings (Change, by server id), deleted meetings (Delete), added meetings (Add,
// by the device's id) and, from protocol 16.0 on, changed and deleted single occurrences of series
// (by the series' server id and the occurrence's InstanceId). Tasks: changed, deleted and added
// tasks, the same at every version.
#pragma once

#include "activesync/commands/ActiveSyncContactSerializer.h"
#include "activesync/commands/ActiveSyncMeeting.h"
#include "activesync/commands/ActiveSyncTask.h"
#include "activesync/commands/SyncRequestProtocol.h"

#include <QtCore/QList>
#include <QtCore/QStringList>

// A changed occurrence of a recurring meeting.
struct MeetingExceptionForSyncRequest {
    // The server id of the series.
    QString itemId;
    // The start the occurrence has in the series' pattern, "yyyyMMdd'T'HHmmss'Z'" (GMT).
    QString instanceIdAsString;
    std::optional<fnd::Date> instanceIdAsDate;
    ActiveSyncMeetingException meetingException;
};

// A deleted occurrence of a recurring meeting.
struct MeetingOccurrenceForSyncRequest {
    QString itemId;
    QString instanceIdAsString;
    std::optional<fnd::Date> instanceIdAsDate;
};

class SyncCalendarRequest : public SyncRequestProtocol {
public:
    explicit SyncCalendarRequest(SyncRequestFolder folder);
    SyncCalendarRequest(SyncRequestFolder folder, QList<ActiveSyncMeeting> updateMeetings,
                        QStringList deleteMeetings, QList<ActiveSyncMeeting> addMeetings,
                        QList<MeetingExceptionForSyncRequest> updateExceptions,
                        bool clientShouldTakePrecendenceOnConflictWithServer);

    const SyncRequestFolder& folder() const override { return folder_; }
    void setFolder(SyncRequestFolder folder) override { folder_ = std::move(folder); }

    // Edited on the device; each itemId is the server id.
    QList<ActiveSyncMeeting> changedMeetings;
    QStringList deletedMeetingsServerIds;
    // Created on the device; each itemId is the device's id.
    QList<ActiveSyncMeeting> addedMeetings;
    QList<MeetingExceptionForSyncRequest> changedExceptions;
    QList<MeetingOccurrenceForSyncRequest> deletedOccurrences;
    // From 12.0 on, 1 asks for plain-text bodies, any other value for HTML; at 2.5 the options ask
    // for whole bodies, which that version sends as plain text.
    qint32 emailFormat = 0;
    // Conflict "0": the device's version wins.
    bool clientShouldTakePrecendenceOnConflictWithServer = false;

    quint64 clientChangeCount() const override;
    QByteArray serializeRequest(double version) const override;
    void serializeCollectionForVersion(Serializer& serializer, double version) const override;
    void serializeCollectionIntoSerializerProtocolVersion(Serializer& serializer,
                                                          double version) const override;

private:
    void serializeCommands(Serializer& serializer, double version) const;
    SyncRequestFolder folder_;
};

class SyncTasksRequest : public SyncRequestProtocol {
public:
    explicit SyncTasksRequest(SyncRequestFolder folder);
    SyncTasksRequest(SyncRequestFolder folder, QList<ActiveSyncTask> updateTasks, QStringList deleteTasks,
                     QList<ActiveSyncTask> addTasks);

    const SyncRequestFolder& folder() const override { return folder_; }
    void setFolder(SyncRequestFolder folder) override { folder_ = std::move(folder); }

    QList<ActiveSyncTask> changedTasks;
    QStringList deletedTasks;
    QList<ActiveSyncTask> addedTasks;

    quint64 clientChangeCount() const override;
    QByteArray serializeRequest(double version) const override;
    // The version is not consulted: the tasks collection is the same at every version.
    void serializeCollectionForVersion(Serializer& serializer, double version) const override;
    void serializeCollectionIntoSerializerProtocolVersion(Serializer& serializer,
                                                          double version) const override;

private:
    SyncRequestFolder folder_;
};

namespace SyncCollectionWriting {
// A complete Sync document holding only the collection.
QByteArray syncDocument(const SyncCollectionProtocol& collection, double version);
} // namespace SyncCollectionWriting

// One contact of a contacts Sync request: the id it is sent under (the server id of a changed
// contact, the device's id of an added one), when the device last changed it, and its fields.
struct ContactForSyncRequest {
    QString itemId;
    std::optional<fnd::Date> clientModifiedTime;
    ActiveSyncContact contact;
};

// The Sync collection of a contacts folder. Options carry no filter and ask for whole plain-text
// bodies (at 2.5 with Truncation, from 12.0 on with a BodyPreference); changed contacts go as Change
// by server id, deleted ones as Delete, added ones as Add by the device's id.
class SyncContactsRequest : public SyncRequestProtocol {
public:
    explicit SyncContactsRequest(SyncRequestFolder folder);
    SyncContactsRequest(SyncRequestFolder folder, QList<ContactForSyncRequest> updateContacts,
                        QStringList deleteContacts, QList<ContactForSyncRequest> addContacts);

    const SyncRequestFolder& folder() const override { return folder_; }
    void setFolder(SyncRequestFolder folder) override { folder_ = std::move(folder); }

    QList<ContactForSyncRequest> changedContacts;
    QStringList deletedContacts;
    QList<ContactForSyncRequest> addedContacts;

    quint64 clientChangeCount() const override;
    QByteArray serializeRequest(double version) const override;
    // The version chooses only the form of the body options.
    void serializeCollectionForVersion(Serializer& serializer, double version) const override;
    void serializeCollectionIntoSerializerProtocolVersion(Serializer& serializer,
                                                          double version) const override;
    // The device's change time of the first changed contact with that server id; nothing when none.
    std::optional<fnd::Date> modifiedDateForChangedContactWithServerId(const QString& serverId) const;

private:
    SyncRequestFolder folder_;
};
