// The row model of the event editor: the item being edited (in the editor's own context), its
// pre-edit copy (none for a new event), the durations kept while start, end and the all-day flag
// change, and the rules that tie the fields together. It has no window: the editor screen hands it
// the values its rows report and reloads the rows it answers.
//
// - Rows are addressed by section and row (EventEditorRow); a row that is not wanted keeps its place
//   and gets height 0 (rowIsShown).
// - Value application (apply...): each writes the value into the item, applies the couplings (the
//   duration survives a start change, an end before the start moves the start, the all-day switch
//   moves both and resets the reminder, the recurrence's days and end follow the start) and returns
//   the rows to reload.
// - Validation: the first failing rule of a save (empty title, a repeat shorter than the event, an
//   occurrence moved onto or past a neighbouring occurrence) with its alert texts, and the rows
//   the item's consistency rules find in error (the screen draws a red border round them).
// - Change detection: which fields differ from the pre-edit copy. A new event always counts as
//   changed (its busy status differs from the missing one).
// Main thread only.
#pragma once

#include "calendar/CalendarItem.h"
#include "calendar/CalendarNotificationMails.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/ui/TableView.h"

#include <QtCore/QVariantMap>
#include <optional>
#include <variant>
#include <vector>

namespace EventEditorRow {
enum Section : qsizetype {
    TitleLocation = 0,
    Classification = 1,
    Conference = 2,
    Attendees = 3,
    Schedule = 4,
    Options = 5,
    Attachments = 6,
};
inline constexpr qsizetype kSectionCount = 7;
// Rows of their sections.
enum : qsizetype { Title = 0, Location = 1 };
enum : qsizetype { Invitees = 0, Availability = 1 };
enum : qsizetype { AllDay = 0, Starts = 1, StartPicker = 2, Ends = 3, EndPicker = 4 };
enum : qsizetype { MoreOptions = 0, Repeat = 1, EndRepeat = 2, Reminder = 3, ShowAs = 4, Private = 5 };

inline ui::IndexPath path(qsizetype row, qsizetype section) {
    return ui::IndexPath::forRowInSection(row, section);
}
} // namespace EventEditorRow

class EventEditorModel {
public:
    using Rows = std::vector<ui::IndexPath>;

    struct Refusal {
        QString title;
        QString message;
    };

    // ---- set-up
    // An existing item: all-day items carried to the local zone keeping their days, a location row
    // added when missing, the pre-edit copy given (made by the caller in a context never saved).
    void editExisting(const CalendarItemPtr& item, const CalendarItemPtr& preEditCopy);
    // A new event: start = the next half hour of `start`, 30 minutes long, in the local zone.
    void editNew(const CalendarItemPtr& item, fnd::Date start);

    const CalendarItemPtr& item() const { return item_; }
    const CalendarItemPtr& itemBeforeModification() const { return before_; }
    bool isNewEvent() const { return !before_; }
    double duration() const { return duration_; }
    double allDayDuration() const { return allDayDuration_; }

    // ---- rows
    qsizetype numberOfRowsInSection(qsizetype section, bool classificationEnabled,
                                    bool attachmentsEnabled) const;
    // Whether the row takes room: pickers only while open, Availability only with conflicts,
    // the options while expanded, Repeat and End Repeat not for an occurrence, End Repeat only
    // with a recurrence.
    bool rowIsShown(const ui::IndexPath& path, bool showMoreOptions, std::optional<qsizetype> openPickerRow,
                    bool availabilityShown) const;

    // ---- detail texts
    QString startsDetailText(const fnd::DateFormatter& date, const fnd::DateFormatter& time) const;
    QString endsDetailText(const fnd::DateFormatter& date, const fnd::DateFormatter& time) const;
    // "%d Required, %d Optional", "%d Required", "%d Optional" or "None" (resources not counted).
    QString inviteesDetailText() const;

    // ---- value application (each returns the rows to reload)
    Rows applyTitle(const QString& title);
    Rows applyLocation(const QString& location);
    // The all-day switch. Refused for an occurrence on protocol 16.0 or later: the message of the
    // alert, and nothing changed.
    std::variant<Rows, QString> applyAllDay(bool allDay);
    Rows applyStart(fnd::Date start);
    // An all-day end is stored as the midnight after the picked day; an end before the start
    // moves the start (by the kept duration for a timed event).
    Rows applyEnd(fnd::Date end);
    // Null removes the recurrence; otherwise a new rule from the attributes.
    Rows applyRecurrence(const std::optional<QVariantMap>& attributes);
    // The picked day at the start's hour and minute; null removes the end.
    Rows applyRecurrenceEnd(std::optional<fnd::Date> day);
    Rows applyReminder(const QString& minutes);
    Rows applyBusyStatus(qint32 status);
    Rows applyPrivate(bool isPrivate);
    // The attendees changed (by the invitee screen): the meeting status follows.
    Rows attendeesChanged();

    // ---- the organiser's update mails
    // Who gets which mail, worked out against the pre-edit copy before the save (the attendees as
    // they were when the editor opened): a cancellation to the removed attendees, the update to
    // every attendee (toAll) or to the added ones; on a Lotus Notes server only the cancellations.
    struct UpdateMails {
        QList<MeetingMailRecipient> cancelled;
        QList<MeetingMailRecipient> updated;
    };
    UpdateMails updateMails(bool toAll) const;

    // ---- validation before a save
    std::optional<Refusal> saveRefusal() const;
    // The rows a consistency error of the item names: 1 (missing title) Title, 2 (no start)
    // Starts, 3 and 4 (no end, end before start) Ends, 5 (longer than its repeat) Ends and Repeat,
    // 6 (repeat end before the start) End Repeat; none for another code.
    static Rows rowsForErrorCode(qint64 code);
    // The rows in error by the item's consistency rules now (the first error of several names
    // them); none while the item is sound.
    Rows rowsInError() const;

    // ---- change detection against the pre-edit copy
    bool isCalendarItemFieldsModified() const;
    bool isOnlyAttendeesChanged() const;
    bool isClassificationChanged() const;
    bool isBusyStatusChanged() const;
    bool isMeetingTimeChanged() const;
    bool isSubjectChanged() const;
    bool isLocationChanged() const;
    bool isReminderChanged() const;
    bool isNotesChanged() const;
    bool isPrivacySettingChanged() const;
    bool isRecurrenceChanged() const;
    bool isRecurrenceTypeChanged() const;
    bool isRecurrenceIntervalChanged() const;
    bool isRecurrenceEndDateChanged() const;
    bool areInviteesChanged() const;
    bool isNewInviteeAdded() const;
    bool isInviteeDeleted() const;
    bool isOccurrenceDateModified() const;
    // The moved occurrence's new day lies strictly between the days of its stored neighbours.
    bool isModifiedOccurrenceStartDateValid() const;

private:
    Rows startChanged(fnd::Date start);
    void updateRecurrenceAttributesAccordingToMeetingStartDate(fnd::Date start);
    std::optional<fnd::Date> dayOf(std::optional<fnd::Date> date) const;

    CalendarItemPtr item_;
    CalendarItemPtr before_;
    double duration_ = CalendarItem::kDefaultDurationInSeconds;
    double allDayDuration_ = 86400;
    std::optional<fnd::Date> startBeforeSwitchingToAllDay_;
};
