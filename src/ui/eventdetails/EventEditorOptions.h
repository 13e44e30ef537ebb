// The option lists the event editor opens from its Repeat, Reminder and Show As rows: their rows
// (text and data), the row that shows an item's stored value, and what a chosen row writes back.
// A stored value no row shows (busy status 4, a recurrence outside the six patterns, a reminder
// outside the ten values) selects the list's fallback row; the editor writes a choice back only
// when the user moved the selection, so such a value stays as it is when the list is left untouched.
// Main thread only.
#pragma once

#include "calendar/MeetingRecurrence.h"
#include "platform/foundation/Date.h"
#include "ui/toolkit/SelectOptionsViewController.h"

#include <optional>
#include <vector>

namespace EventEditorOptions {

// "Free", "Tentative", "Busy", "Out of Office" with the busy statuses 0 to 3.
std::vector<RowOption> busyStatusOptions();
// The item's status, 4 (working elsewhere) shown as 2 (Busy).
qint64 busyStatusForDisplay(std::optional<qint32> status);

// "Never", "Every day", "Every week", "Every two weeks", "Every month", "Every year" with 0 to 5.
std::vector<RowOption> recurrenceOptions();
// The row of a stored rule; 0 ("Never") for none and for patterns the list cannot show.
qint64 recurrenceOptionIndex(const MeetingRecurrence* recurrence);
// The rule's attributes for a row's data at that start (weekday bit, day, month from the start in
// the shared calendar); none for 0 and unknown values.
std::optional<QVariantMap> recurrenceAttributesForOption(qint64 data, fnd::Date start);

// "NoneReminder" ("-1"), 0, 5, 15, 30 minutes, 1, 2, 15 hours, 1, 2 days before.
std::vector<RowOption> reminderOptions();
// The row whose minutes equal the stored text, else 0.
qint64 reminderOptionIndex(const QString& minutes);

// The header of the Show As and Reminder lists for an existing event.
QString organizerNote();

} // namespace EventEditorOptions
