// The conference chooser's rows, without its screen: the entries of one conference kind in their
// sections (online meetings: recurring ones, then the others; user-defined conferences: one section),
// a placeholder row for an empty section, the "Add New" row, the row of the event's current
// conference, and what Save hands back to the event.
#pragma once

#include "meetings/ExternalMeeting.h"
#include "platform/foundation/Date.h"
#include "platform/ui/TableView.h"

#include <QtCore/QString>
#include <memory>
#include <optional>
#include <vector>

// The event's conference choice in the editor.
struct TeleconferenceData {
    QString conferenceType;
    QString conferenceKey;
    QString conferenceLabel;
    QString conferenceInvite;
    bool isPLN() const { return !conferenceType.isEmpty() && conferenceType.toInt() == 1; }
    bool operator==(const TeleconferenceData&) const = default;
};

// What the chooser reads from the event it is opened for.
struct ConferenceEventInfo {
    TeleconferenceData conference;
    QString subject;
    std::optional<fnd::Date> start;
    std::optional<fnd::Date> end;
    bool recurs = false;
    bool allDay = false;
};

class ExternalMeetingsListModel {
public:
    enum Section : qsizetype { First = 0, Second = 1, AddNew = 2 };
    enum class RowKind { Entry, Placeholder, AddNew };

    explicit ExternalMeetingsListModel(int conferenceType)
        : conferenceType_(conferenceType) {}
    int conferenceType() const { return conferenceType_; }
    bool isOnlineMeetings() const;

    // A list as the controller reports it (none on failure): online meetings split by recurrence,
    // order kept; user-defined conferences all in the first section.
    void setEntries(const std::optional<std::vector<std::shared_ptr<ExternalMeeting>>>& entries);

    qsizetype numberOfRows(qsizetype section) const;
    RowKind kindAt(const ui::IndexPath& indexPath) const;
    std::shared_ptr<ExternalMeeting> entryAt(const ui::IndexPath& indexPath) const;
    // The entry's text, "(No subject)" for an empty one, "No scheduled meetings" for a placeholder.
    QString rowText(const ui::IndexPath& indexPath) const;
    // "RECURRING MEETINGS" / "SCHEDULED MEETINGS" for online meetings, "MEETINGS" and none otherwise.
    QString sectionTitle(qsizetype section) const;
    // The first row whose entry the key designates (the first section before the second).
    std::optional<ui::IndexPath> indexPathForKey(const QString& key) const;

    // What Save does with the event's conference.
    enum class SaveAction { Set, Clear, Leave };
    struct SaveResult {
        SaveAction action = SaveAction::Leave;
        TeleconferenceData data;
    };
    // With an entry selected: that entry's four values. With none selected: the event's conference of
    // this kind removed (another kind's left alone). With "Add New" selected: no choice was made, so
    // the event is left as it is.
    SaveResult saveResult(const std::optional<ui::IndexPath>& selected, const QString& currentType) const;
    static QString labelFor(const ExternalMeeting& entry);

private:
    const std::vector<std::shared_ptr<ExternalMeeting>>* listFor(qsizetype section) const;

    int conferenceType_;
    std::vector<std::shared_ptr<ExternalMeeting>> first_;
    std::optional<std::vector<std::shared_ptr<ExternalMeeting>>> second_;
};
