// The changes made on the device in one folder that the server has not received yet, as the Sync
// request builders turn them into commands, and the cut that keeps a request within its budget of
// change commands.
//
// Every entry is one change command. limitChangesToMaximumCount() takes the lists in the set's
// order of priority: the first list that does not fit in the maximum keeps the entries that fit,
// every later list is emptied, and the answer says whether anything was cut. What is cut stays
// pending in the store and goes out with a later request. An empty list stands for nil.
//
// The calendar and contacts sets hold the store's objects; they are templates over the entry types
// so that the store models plug in as they are (for example
// BasicCalendarFolderClientChanges<std::shared_ptr<CalendarItem>, std::shared_ptr<MeetingException>>).
#pragma once

#include "activesync/commands/FlagForFollowup.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <initializer_list>
#include <optional>

class FolderClientChanges {
public:
    virtual ~FolderClientChanges() = default;
};

namespace ClientChangeCut {

struct CutPoint {
    qsizetype list = 0; // index of the list that is shortened
    qsizetype keep = 0; // entries it keeps
};

// Where lists of these counts, taken in order, pass `maximum`; nothing when they all fit. Logs
// logLines[list] at INFO when it is not null.
std::optional<CutPoint> findCut(std::initializer_list<qsizetype> counts, quint64 maximum,
                                std::initializer_list<const char16_t*> logLines);

// Applies a cut to the list at position `index`.
template <typename List> void apply(List& list, qsizetype index, const CutPoint& cut) {
    if (index == cut.list && cut.keep < list.size())
        list.erase(list.begin() + cut.keep, list.end());
    else if (index > cut.list)
        list.clear();
}

} // namespace ClientChangeCut

class EmailFolderClientChanges : public FolderClientChanges {
public:
    EmailFolderClientChanges() = default;
    EmailFolderClientChanges(QStringList markedAsReadItems, QStringList markedAsUnreadItems,
                             QList<FlagForFollowup> flagForFollowupItems, QStringList flagClearedItems,
                             QStringList deletedItems);

    const QStringList& markedAsReadServerIds() const { return markedAsReadServerIds_; }
    const QStringList& markedAsUnreadServerIds() const { return markedAsUnreadServerIds_; }
    const QList<FlagForFollowup>& flagForFollowupServerIds() const { return flagForFollowupServerIds_; }
    const QStringList& flagClearedServerIds() const { return flagClearedServerIds_; }
    const QStringList& deletedServerIds() const { return deletedServerIds_; }

    bool hasChanges() const;
    // Order: read, unread, flagged, flag cleared, deleted.
    bool limitChangesToMaximumCount(quint64 maximum);

private:
    QStringList markedAsReadServerIds_;
    QStringList markedAsUnreadServerIds_;
    QList<FlagForFollowup> flagForFollowupServerIds_;
    QStringList flagClearedServerIds_;
    QStringList deletedServerIds_;
};

namespace ClientChangeCut {
std::optional<CutPoint> findCalendarCut(std::initializer_list<qsizetype> counts, quint64 maximum);
std::optional<CutPoint> findContactsCut(std::initializer_list<qsizetype> counts, quint64 maximum);
} // namespace ClientChangeCut

// Calendar items and meeting exceptions of the store; the exceptions and deleted occurrences are
// empty below protocol 16.0.
template <typename CalendarItemT, typename MeetingExceptionT>
class BasicCalendarFolderClientChanges : public FolderClientChanges {
public:
    using CalendarItems = QList<CalendarItemT>;
    using MeetingExceptions = QList<MeetingExceptionT>;

    BasicCalendarFolderClientChanges() = default;
    BasicCalendarFolderClientChanges(CalendarItems editedMeetings, CalendarItems addedMeetings,
                                     CalendarItems deletableMeetings, MeetingExceptions editedExceptions,
                                     CalendarItems deletableOccurrences)
        : editedMeetings_(std::move(editedMeetings))
        , addedMeetings_(std::move(addedMeetings))
        , deletableMeetings_(std::move(deletableMeetings))
        , editedExceptions_(std::move(editedExceptions))
        , deletableOccurrences_(std::move(deletableOccurrences)) {}

    const CalendarItems& editedMeetings() const { return editedMeetings_; }
    const CalendarItems& addedMeetings() const { return addedMeetings_; }
    const CalendarItems& deletableMeetings() const { return deletableMeetings_; }
    const MeetingExceptions& editedExceptions() const { return editedExceptions_; }
    const CalendarItems& deletableOccurrences() const { return deletableOccurrences_; }
    void setEditedMeetings(CalendarItems items) { editedMeetings_ = std::move(items); }
    void setAddedMeetings(CalendarItems items) { addedMeetings_ = std::move(items); }
    void setDeletableMeetings(CalendarItems items) { deletableMeetings_ = std::move(items); }
    void setEditedExceptions(MeetingExceptions items) { editedExceptions_ = std::move(items); }
    void setDeletableOccurrences(CalendarItems items) { deletableOccurrences_ = std::move(items); }

    bool hasChanges() const {
        return !editedMeetings_.isEmpty() || !addedMeetings_.isEmpty() || !deletableMeetings_.isEmpty() ||
               !editedExceptions_.isEmpty() || !deletableOccurrences_.isEmpty();
    }

    // Order: edited meetings, edited exceptions, added, deleted, deleted occurrences.
    bool limitChangesToMaximumCount(quint64 maximum) {
        const auto cut = ClientChangeCut::findCalendarCut({editedMeetings_.size(), editedExceptions_.size(),
                                                           addedMeetings_.size(), deletableMeetings_.size(),
                                                           deletableOccurrences_.size()},
                                                          maximum);
        if (!cut)
            return false;
        ClientChangeCut::apply(editedMeetings_, 0, *cut);
        ClientChangeCut::apply(editedExceptions_, 1, *cut);
        ClientChangeCut::apply(addedMeetings_, 2, *cut);
        ClientChangeCut::apply(deletableMeetings_, 3, *cut);
        ClientChangeCut::apply(deletableOccurrences_, 4, *cut);
        return true;
    }

private:
    CalendarItems editedMeetings_;
    CalendarItems addedMeetings_;
    CalendarItems deletableMeetings_;
    MeetingExceptions editedExceptions_;
    CalendarItems deletableOccurrences_;
};

// The store queries behind a contacts set, bound to one account and one store context by whoever
// implements it. A query that fails answers an empty list (and logs the failure itself).
template <typename ContactT> class ContactChangeSource {
public:
    virtual ~ContactChangeSource() = default;
    virtual QList<ContactT> arrayOfClientAddedContacts(const QStringList& folderIds) const = 0;
    virtual QStringList deletedContactServerIds(const QString& folderId) const = 0;
    virtual QList<ContactT> arrayOfClientChangesToContacts(const QStringList& folderIds) const = 0;
};

template <typename ContactT> class BasicContactFolderClientChanges : public FolderClientChanges {
public:
    using Contacts = QList<ContactT>;

    BasicContactFolderClientChanges() = default;

    // Asks the store, in this order: added contacts, deleted contact ids, changed contacts.
    static BasicContactFolderClientChanges
    contactChangesForFolder(const QString& folderId, const ContactChangeSource<ContactT>& source) {
        BasicContactFolderClientChanges changes;
        const QStringList folderIds{folderId};
        changes.addedContacts_ = source.arrayOfClientAddedContacts(folderIds);
        changes.deletedContactServerIds_ = source.deletedContactServerIds(folderId);
        changes.changedContacts_ = source.arrayOfClientChangesToContacts(folderIds);
        return changes;
    }

    const Contacts& changedContacts() const { return changedContacts_; }
    const Contacts& addedContacts() const { return addedContacts_; }
    const QStringList& deletedContactServerIds() const { return deletedContactServerIds_; }
    void setChangedContacts(Contacts contacts) { changedContacts_ = std::move(contacts); }
    void setAddedContacts(Contacts contacts) { addedContacts_ = std::move(contacts); }
    void setDeletedContactServerIds(QStringList ids) { deletedContactServerIds_ = std::move(ids); }

    bool hasChanges() const {
        return !changedContacts_.isEmpty() || !addedContacts_.isEmpty() ||
               !deletedContactServerIds_.isEmpty();
    }

    // Order: added, deleted, changed.
    bool limitChangesToMaximumCount(quint64 maximum) {
        const auto cut = ClientChangeCut::findContactsCut(
            {addedContacts_.size(), deletedContactServerIds_.size(), changedContacts_.size()}, maximum);
        if (!cut)
            return false;
        ClientChangeCut::apply(addedContacts_, 0, *cut);
        ClientChangeCut::apply(deletedContactServerIds_, 1, *cut);
        ClientChangeCut::apply(changedContacts_, 2, *cut);
        return true;
    }

private:
    Contacts changedContacts_;
    Contacts addedContacts_;
    QStringList deletedContactServerIds_;
};
