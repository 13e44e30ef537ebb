/*
 * Writes the Sync collections of calendar, tasks and contacts folders, with the device's pending
 * changes, as WBXML. The three classes take the same path: serializeRequest calls syncDocument,
 * which opens the envelope and calls back serializeCollectionForVersion, and that writes the head,
 * the options and, if clientChangeCount is above zero, the commands. The helpers at the top hold
 * the parts they share. Output goes straight into one Serializer, so the order of the calls is the
 * order of the elements, and each startTag must be matched by an endTag. Writing changes none of
 * the request's lists.
 */
#include "activesync/commands/SyncCalendarRequest.h"

#include "activesync/commands/ActiveSyncMeetingSerializer.h"
#include "activesync/elements/ItemContainer.h"
#include "activesync/wbxml/Serializer.h"
#include "activesync/wbxml/Tags.h"

namespace {
// 16.0 has an exact double value, so a version given as 16.0 passes the >= test below.
constexpr double kCalendarVersion16_0 = 16.0;
// Truncation "9": the whole body.
const QString kWholeBodyTruncation = QStringLiteral("9");

// The body options of a calendar or contacts collection: at 2.5, whose bodies come on the item's
// own page as plain text, AirSync's Truncation asking for the whole body; from 12.0 on an
// AirSyncBase BodyPreference of body type `type`, without a truncation size (the whole body).
void serializeBodyOptions(Serializer& s, double version, const QString& type) {
    // Exactly one of the two forms is written. Both are children of Options, so the caller must
    // have that element open and closes it afterwards.
    if (ItemContainer::sendsBodiesOnItemPages(version)) {
        s.serializeStringWithTag(kWholeBodyTruncation, astag::SyncTruncation);
        return;
    }
    s.startTag(astag::BaseBodyPreference);
    s.serializeStringWithTag(type, astag::BaseType);
    s.endTag();
}

// Opens the collection with its sync key and id; false when the key is "0" (a first sync asks
// nothing more: the collection is closed then), else the collection asks for the server's changes
// (deletes as moves) and stays open.
bool startCollection(Serializer& s, const SyncRequestFolder& folder) {
    // The result tells who closes the collection: after true the caller owes one endTag, after
    // false it must write nothing more.
    s.startTag(astag::SyncCollection);
    s.serializeStringWithTag(folder.syncKey, astag::SyncSyncKey);
    s.serializeStringWithTag(folder.serverId, astag::SyncCollectionId);
    // Only the exact text "0" counts as a first sync. Pending changes are then not written, even
    // if clientChangeCount is 3; they can go out only in a request with a later key.
    if (folder.syncKey == u"0") {
        s.endTag();
        return false;
    }
    s.addEmptyTag(astag::SyncDeletesAsMoves);
    s.addEmptyTag(astag::SyncGetChanges);
    return true;
}

// The client's changes to items of one kind, inside Commands: each changed item by its server id,
// each deleted server id, each added item by its client id; `writeData` writes an item's
// application data.
template <class Item, class WriteData>
void serializeItemCommands(Serializer& s, const QList<Item>& changed, const QStringList& deleted,
                           const QList<Item>& added, const WriteData& writeData) {
    // Change and Add have the same shape and differ in the command tag and in the tag of the id.
    // writeData runs with ApplicationData open and must close whatever it opens itself, or the two
    // endTag calls would close the wrong elements.
    const auto command = [&](qint64 tag, qint64 idTag, const Item& item) {
        s.startTag(tag);
        s.serializeStringWithTag(item.itemId, idTag);
        s.startTag(astag::SyncApplicationData);
        writeData(item);
        s.endTag();
        s.endTag();
    };
    // Commands go out by kind, each list in its own order: one changed, two deleted and one added
    // item give Change, Delete, Delete, Add.
    for (const Item& item : changed)
        command(astag::SyncChange, astag::SyncServerId, item);
    // A Delete carries only the id, so plain server ids are enough and writeData is not called.
    for (const QString& serverId : deleted) {
        s.startTag(astag::SyncDelete);
        s.serializeStringWithTag(serverId, astag::SyncServerId);
        s.endTag();
    }
    for (const Item& item : added)
        command(astag::SyncAdd, astag::SyncClientId, item);
}
} // namespace

namespace SyncCollectionWriting {
// Wraps one collection in Sync and Collections. The buffer is taken only after both are closed and
// done() has finished the document.
QByteArray syncDocument(const SyncCollectionProtocol& collection, double version) {
    Serializer serializer;
    serializer.startTag(astag::SyncSync);
    serializer.startTag(astag::SyncCollections);
    collection.serializeCollectionForVersion(serializer, version);
    serializer.endTag();
    serializer.endTag();
    serializer.done();
    return serializer.getDataBuffer();
}
} // namespace SyncCollectionWriting

SyncCalendarRequest::SyncCalendarRequest(SyncRequestFolder folder)
    : folder_(std::move(folder)) {}

// deletedOccurrences and emailFormat are not parameters: they start as an empty list and 0, and a
// caller that needs them sets the public fields before serializing.
SyncCalendarRequest::SyncCalendarRequest(SyncRequestFolder folder, QList<ActiveSyncMeeting> updateMeetings,
                                         QStringList deleteMeetings, QList<ActiveSyncMeeting> addMeetings,
                                         QList<MeetingExceptionForSyncRequest> updateExceptions,
                                         bool clientWins)
    : changedMeetings(std::move(updateMeetings))
    , deletedMeetingsServerIds(std::move(deleteMeetings))
    , addedMeetings(std::move(addMeetings))
    , changedExceptions(std::move(updateExceptions))
    , clientShouldTakePrecendenceOnConflictWithServer(clientWins)
    , folder_(std::move(folder)) {}

// Adds the sizes of all five lists: 2 changed meetings, 1 deleted meeting and 1 changed occurrence
// give 4. Zero makes serializeCollectionForVersion leave Commands out.
quint64 SyncCalendarRequest::clientChangeCount() const {
    return static_cast<quint64>(changedMeetings.size() + deletedMeetingsServerIds.size() +
                                addedMeetings.size() + changedExceptions.size() + deletedOccurrences.size());
}

QByteArray SyncCalendarRequest::serializeRequest(double version) const {
    return SyncCollectionWriting::syncDocument(*this, version);
}

// Writes only the collection, into a serializer the caller owns. The surrounding Sync and
// Collections elements are the caller's to open and close, unlike in serializeRequest.
void SyncCalendarRequest::serializeCollectionIntoSerializerProtocolVersion(Serializer& serializer,
                                                                           double version) const {
    serializeCollectionForVersion(serializer, version);
}

void SyncCalendarRequest::serializeCollectionForVersion(Serializer& s, double version) const {
    // On false the collection is already closed; another endTag here would close the element
    // around it.
    if (!startCollection(s, folder_))
        return;
    // Tests whether a window size is set, not its value, so a set 0 would still be written.
    if (folder_.itemCountWindowSize)
        s.serializeIntWithTag(*folder_.itemCountWindowSize, astag::SyncWindowSize);
    s.startTag(astag::SyncOptions);
    s.serializeStringWithTag(folder_.filter, astag::SyncFilterType);
    // Conflict is written only when the device is to win. Without it the protocol's default
    // applies, by which the server's version wins.
    if (clientShouldTakePrecendenceOnConflictWithServer)
        s.serializeStringWithTag(QStringLiteral("0"), astag::SyncConflict);
    // 1 gives type "1"; 0, 2 and other values give "2". The type is worked out at every version
    // but used only for the BodyPreference form.
    serializeBodyOptions(s, version, emailFormat == 1 ? QStringLiteral("1") : QStringLiteral("2"));
    s.endTag(); // Options
    if (clientChangeCount() > 0)
        serializeCommands(s, version);
    s.endTag(); // Collection
}

// Expects the collection to be open and at least one change to be pending; the caller checks both.
// Whole meetings come first, then single occurrences.
void SyncCalendarRequest::serializeCommands(Serializer& s, double version) const {
    s.startTag(astag::SyncCommands);
    serializeItemCommands(
        s, changedMeetings, deletedMeetingsServerIds, addedMeetings, [&](const ActiveSyncMeeting& meeting) {
            ActiveSyncMeetingSerializer::serializeApplicationDataElementsWithSerializerForEASProtocolVersion(
                meeting, s, version);
        });
    // Occurrences get commands of their own only from 16.0 on: at 14.1 the block is passed over,
    // at 16.0 and 16.1 it is written.
    if (version >= kCalendarVersion16_0) {
        for (const MeetingExceptionForSyncRequest& record : changedExceptions) {
            s.startTag(astag::SyncChange);
            s.serializeStringWithTag(record.itemId, astag::SyncServerId);
            // The server id names the whole series, so InstanceId is what limits the change to one
            // occurrence. It is taken from instanceIdAsDate, not from the string beside it.
            s.serializeCalendarStyleDateWithTag(record.instanceIdAsDate, astag::BaseInstanceId);
            s.startTag(astag::SyncApplicationData);
            ActiveSyncMeetingSerializer::serializeExceptionWithSerializerForEASProtocolVersion(
                record.meetingException, s, version);
            s.endTag();
            s.endTag();
        }
        for (const MeetingOccurrenceForSyncRequest& record : deletedOccurrences) {
            s.startTag(astag::SyncDelete);
            s.serializeStringWithTag(record.itemId, astag::SyncServerId);
            // Without InstanceId this would be the same command as the one that deletes the whole
            // series.
            s.serializeCalendarStyleDateWithTag(record.instanceIdAsDate, astag::BaseInstanceId);
            s.endTag();
        }
    }
    s.endTag();
}

SyncTasksRequest::SyncTasksRequest(SyncRequestFolder folder)
    : folder_(std::move(folder)) {}

SyncTasksRequest::SyncTasksRequest(SyncRequestFolder folder, QList<ActiveSyncTask> updateTasks,
                                   QStringList deleteTasks, QList<ActiveSyncTask> addTasks)
    : changedTasks(std::move(updateTasks))
    , deletedTasks(std::move(deleteTasks))
    , addedTasks(std::move(addTasks))
    , folder_(std::move(folder)) {}

// Counts the three lists that serializeItemCommands writes, so Commands is opened exactly when it
// will have content.
quint64 SyncTasksRequest::clientChangeCount() const {
    return static_cast<quint64>(changedTasks.size() + deletedTasks.size() + addedTasks.size());
}

QByteArray SyncTasksRequest::serializeRequest(double version) const {
    return SyncCollectionWriting::syncDocument(*this, version);
}

void SyncTasksRequest::serializeCollectionIntoSerializerProtocolVersion(Serializer& serializer,
                                                                        double version) const {
    serializeCollectionForVersion(serializer, version);
}

// Of the options only the filter is written; unlike the calendar and contacts collections this one
// has no window size and no body options.
void SyncTasksRequest::serializeCollectionForVersion(Serializer& s, double /*version*/) const {
    if (!startCollection(s, folder_))
        return;
    s.startTag(astag::SyncOptions);
    s.serializeStringWithTag(folder_.filter, astag::SyncFilterType);
    s.endTag();
    if (clientChangeCount() > 0) {
        s.startTag(astag::SyncCommands);
        serializeItemCommands(s, changedTasks, deletedTasks, addedTasks, [&](const ActiveSyncTask& task) {
            // The task serializer takes no version, which is why the version parameter above stays
            // unnamed.
            ActiveSyncTaskSerializer::serializeApplicationDataElementsWithSerializer(task, s);
        });
        s.endTag();
    }
    s.endTag();
}

SyncContactsRequest::SyncContactsRequest(SyncRequestFolder folder)
    : folder_(std::move(folder)) {}

SyncContactsRequest::SyncContactsRequest(SyncRequestFolder folder,
                                         QList<ContactForSyncRequest> updateContacts,
                                         QStringList deleteContacts, QList<ContactForSyncRequest> addContacts)
    : changedContacts(std::move(updateContacts))
    , deletedContacts(std::move(deleteContacts))
    , addedContacts(std::move(addContacts))
    , folder_(std::move(folder)) {}

quint64 SyncContactsRequest::clientChangeCount() const {
    return static_cast<quint64>(changedContacts.size() + deletedContacts.size() + addedContacts.size());
}

QByteArray SyncContactsRequest::serializeRequest(double version) const {
    return SyncCollectionWriting::syncDocument(*this, version);
}

void SyncContactsRequest::serializeCollectionIntoSerializerProtocolVersion(Serializer& serializer,
                                                                           double version) const {
    serializeCollectionForVersion(serializer, version);
}

// Searches the changed contacts only, so the device's id of an added contact is not looked up. An
// empty result can also mean that the contact was found but has no change time.
std::optional<fnd::Date>
SyncContactsRequest::modifiedDateForChangedContactWithServerId(const QString& serverId) const {
    for (const ContactForSyncRequest& contact : changedContacts) {
        if (contact.itemId == serverId)
            return contact.clientModifiedTime;
    }
    return std::nullopt;
}

void SyncContactsRequest::serializeCollectionForVersion(Serializer& s, double version) const {
    if (!startCollection(s, folder_))
        return;
    if (folder_.itemCountWindowSize)
        s.serializeIntWithTag(*folder_.itemCountWindowSize, astag::SyncWindowSize);
    s.startTag(astag::SyncOptions);
    // Contacts always ask for type "1", plain text. At 2.5 the type goes unused and Truncation "9"
    // is written instead.
    serializeBodyOptions(s, version, QStringLiteral("1"));
    s.endTag();
    if (clientChangeCount() > 0) {
        s.startTag(astag::SyncCommands);
        serializeItemCommands(
            s, changedContacts, deletedContacts, addedContacts, [&](const ContactForSyncRequest& contact) {
                // Only the contact's fields go into ApplicationData. The id has already been
                // written by serializeItemCommands, and clientModifiedTime is not sent.
                ActiveSyncContactSerializer::serializeApplicationDataElements(contact.contact, s);
            });
        s.endTag();
    }
    // Closes the Collection element that startCollection left open.
    s.endTag();
}
