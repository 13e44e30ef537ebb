/*
 * Keeps the edit state of one calendar item and turns values picked in an event editor into
 * changes of that item. editExisting or editNew comes first: they set the item, the copy to
 * compare with and the lengths that later start, end and all-day changes rely on. The apply
 * methods write to the live item and return the rows to redraw, while nothing here saves its
 * context. The change checks, the update mails and the save refusal then compare the item with the
 * pre-edit copy; with no copy the item counts as new. Most change checks read the item directly,
 * so they need one to be set.
 */
#include "ui/eventdetails/EventEditorModel.h"

#include "calendar/MeetingLocation.h"
#include "mail/BodyItem.h"
#include "mail/MessageEmailAddress.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/StringFormat.h"
#include "platform/foundation/TimeZone.h"
#include "store/Folder.h"
#include "store/TKExchangeAccount.h"
#include "util/CalendarSharedCalendar.h"
#include "util/DateCalculation.h"
#include "util/DateCategory.h"
#include "util/DateDovoAdditions.h"
#include "util/LocaleUtils.h"
#include "util/StringArabicNumberSupport.h"

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace EventEditorRow;

namespace {

// In seconds. Both set-up paths start the all-day length at this value.
constexpr double kDay = 86400;

// Gives the comparisons below one form of missing text, so an unset field and a cleared one both
// count as empty.
QString orEmpty(const QString& text) {
    return text.isNull() ? u""_s : text;
}

// A missing location object reads as empty text, so an item with no location equals one whose
// location has no name.
QString locationText(const CalendarItem& item) {
    const auto location = item.meetingLocation();
    return location ? orEmpty(location->displayName()) : u""_s;
}

// The notes are compared as HTML, so a change of formatting alone counts as a change too.
QString notesHtml(const CalendarItem& item) {
    const auto notes = item.meetingNotes();
    return notes ? orEmpty(notes->bodyAsHtml()) : u""_s;
}

// Two attendees who both lack an address count as the same one, since each side falls back to
// empty text.
bool sameAddress(const AttendeeItem& a, const AttendeeItem& b) {
    const auto left = a.emailAddress();
    const auto right = b.emailAddress();
    return QString::compare(left ? orEmpty(left->emailAddress()) : u""_s,
                            right ? orEmpty(right->emailAddress()) : u""_s, Qt::CaseInsensitive) == 0;
}

// Some attendee of `from` has no attendee of `in` with the same address (letter case ignored).
bool someAttendeeMissing(const std::vector<std::shared_ptr<AttendeeItem>>& from,
                         const std::vector<std::shared_ptr<AttendeeItem>>& in) {
    // An empty `from` gives false; an empty `in` gives true as soon as `from` holds anyone, which
    // is how the first invitee of a new event is noticed.
    return std::any_of(from.begin(), from.end(), [&](const auto& attendee) {
        return std::none_of(in.begin(), in.end(),
                            [&](const auto& other) { return sameAddress(*attendee, *other); });
    });
}

// True for an all-day event of any length, despite the name. It selects which of the two kept
// lengths, allDayDuration_ or duration_, applies.
bool isOneDay(const CalendarItem& item) {
    return item.isAllDayEventValue();
}

} // namespace

// ---------------------------------------------------------------- set-up

void EventEditorModel::editExisting(const CalendarItemPtr& item, const CalendarItemPtr& preEditCopy) {
    // The item is changed in place, by this set-up too; the copy is only held for the change
    // checks and the update mails.
    item_ = item;
    before_ = preEditCopy;
    allDayDuration_ = kDay;
    if (!item_)
        return;
    // Gives the location row an object to write to. The insert is already a change in the item's
    // context before the user edits anything, and it needs that context, so an item without one is
    // left as it is.
    if (!item_->meetingLocation() && item_->managedObjectContext()) {
        auto location = MeetingLocation::insertInManagedObjectContext(item_->managedObjectContext());
        item_->setMeetingLocation(location);
    }
    // An all-day event means calendar days, not instants, so year, month and day are carried over
    // from the item's zone to the local one. Midnight of 10 March in Tokyo is 16:00 on 9 March in
    // Berlin; carried over, it becomes 10 March in Berlin instead of showing a day early.
    if (item_->isAllDayEventValue()) {
        const auto zone = fnd::TimeZone::withName(item_->timeZoneId());
        const auto units = fnd::CalendarUnit::Year | fnd::CalendarUnit::Month | fnd::CalendarUnit::Day;
        if (const auto start = item_->start())
            item_->setStart(DateCategory::transposeDateInTimeZoneToLocalTimeZoneByRetainingCalendarUnits(
                *start, zone, units));
        if (const auto end = item_->end())
            item_->setEnd(DateCategory::transposeDateInTimeZoneToLocalTimeZoneByRetainingCalendarUnits(
                *end, zone, units));
        // Start, end and zone have to change together: with the old zone left in place, the moved
        // dates would be read as other days.
        item_->setTimeZoneId(fnd::TimeZone::localTimeZone().name());
    }
    const auto start = item_->start();
    const auto end = item_->end();
    // The length that later moves of the start preserve: 10:00 to 11:30 keeps 5400 seconds. A
    // missing date, or an end at or before the start, falls back to the default length.
    duration_ = start && end && end->timeIntervalSinceDate(*start) > 0
                    ? end->timeIntervalSinceDate(*start)
                    : CalendarItem::defaultDurationInSeconds();
}

// Dropping the copy is what marks the event as new for the change checks. The end is counted from
// the adjusted start, not from the one passed in, so the event has exactly the default length.
void EventEditorModel::editNew(const CalendarItemPtr& item, fnd::Date start) {
    item_ = item;
    before_.reset();
    duration_ = CalendarItem::defaultDurationInSeconds();
    allDayDuration_ = kDay;
    if (!item_)
        return;
    const fnd::Date begin = DateDovoAdditions::startOfNextHalfHour(start);
    item_->setStart(begin);
    item_->setEnd(begin.addingTimeInterval(duration_));
    item_->setTimeZoneId(fnd::TimeZone::localTimeZone().name());
}

// ---------------------------------------------------------------- rows

qsizetype EventEditorModel::numberOfRowsInSection(qsizetype section, bool classificationEnabled,
                                                  bool attachmentsEnabled) const {
    // Counts hidden rows as well: pickers, availability and the extra options keep their index,
    // and rowIsShown decides whether they are visible. That keeps the paths returned by the apply
    // methods valid whatever is open. Only classification and attachments can drop to no rows.
    switch (section) {
    case TitleLocation:
        return 2;
    case Classification:
        return classificationEnabled ? 1 : 0;
    case Conference:
        return 1;
    case Attendees:
        return 2;
    case Schedule:
        return 5;
    case Options:
        return 6;
    case Attachments:
        return attachmentsEnabled ? 1 : 0;
    default:
        return 0;
    }
}

// Works without an item too: Repeat then follows showMoreOptions, and EndRepeat stays hidden.
bool EventEditorModel::rowIsShown(const ui::IndexPath& path, bool showMoreOptions,
                                  std::optional<qsizetype> openPickerRow, bool availabilityShown) const {
    const qsizetype row = path.row;
    switch (path.section) {
    case Attendees:
        return row == Invitees || availabilityShown;
    case Schedule:
        // openPickerRow names the row above the picker, Starts or Ends, hence the + 1. Each picker
        // must therefore stay directly after its row in EventEditorRow. As there is one value, at
        // most one picker is open.
        if (row == StartPicker || row == EndPicker)
            return openPickerRow && *openPickerRow + 1 == row;
        return true;
    case Options: {
        // Tested before showMoreOptions, or the row that opens the other options would be hidden
        // along with them.
        if (row == MoreOptions)
            return true;
        if (!showMoreOptions)
            return false;
        const bool occurrence = item_ && item_->isOccurrence();
        // The repeat pattern belongs to the series, so a single occurrence offers neither Repeat
        // nor EndRepeat; EndRepeat also needs a recurrence to end.
        if (row == Repeat)
            return !occurrence;
        if (row == EndRepeat)
            return item_ && item_->recurrence() && !occurrence;
        return true;
    }
    default:
        return true;
    }
}

// ---------------------------------------------------------------- detail texts

QString EventEditorModel::startsDetailText(const fnd::DateFormatter& date,
                                           const fnd::DateFormatter& time) const {
    if (!item_)
        return {};
    const auto day = item_->startDateConsideringAllDayEvent();
    QString text = day ? date.stringFromDate(*day) : QString();
    // An all-day event shows its date alone; a timed one gets the clock time after it.
    if (!item_->isAllDayEventValue() && item_->start())
        text += u" "_s + time.stringFromDate(*item_->start());
    return text;
}

QString EventEditorModel::endsDetailText(const fnd::DateFormatter& date,
                                         const fnd::DateFormatter& time) const {
    if (!item_)
        return {};
    // The stored end of an all-day event is the midnight after its last day (see applyEnd), so the
    // text is built from the display date and not from end().
    const auto end = item_->endDateForDisplay();
    if (!end)
        return {};
    if (item_->isAllDayEventValue())
        return date.stringFromDate(*end);
    const QString clock = time.stringFromDate(*end);
    // An event within one day shows only the clock time of its end, as the date already stands in
    // the start row.
    return item_->isEventStartsAndEndsOnSameDay() ? clock : date.stringFromDate(*end) + u" "_s + clock;
}

QString EventEditorModel::inviteesDetailText() const {
    if (!item_)
        return {};
    int required = 0;
    int optional = 0;
    // Only types 1 and 2 are counted. Two of type 1 and one of type 2 give "2 Required, 1
    // Optional"; attendees of other types alone give "None".
    for (const auto& attendee : item_->attendees()) {
        if (attendee->attendeeTypeValue() == 1)
            ++required;
        else if (attendee->attendeeTypeValue() == 2)
            ++optional;
    }
    QString text;
    if (required && optional)
        text = fnd::format(fnd::localized(u"%d Required, %d Optional"_s), required, optional);
    else if (required)
        text = fnd::format(fnd::localized(u"%d Required"_s), required);
    else if (optional)
        text = fnd::format(fnd::localized(u"%d Optional"_s), optional);
    else
        text = fnd::localized(u"None"_s);
    // Runs on the finished text, because the digits only appear once the counts have been
    // formatted in.
    return LocaleUtils::isArabic()
               ? StringArabicNumberSupport::replaceIndoArabicNumeralsWithEasternArabicNumerals(text)
               : text;
}

// ---------------------------------------------------------------- value application

EventEditorModel::Rows EventEditorModel::applyTitle(const QString& title) {
    // An unset subject equals an empty title, so leaving the field blank does not touch the item.
    if (!item_ || orEmpty(item_->subject()) == title)
        return {};
    item_->setSubject(title);
    // path takes the row first and the section second.
    return {path(Title, TitleLocation)};
}

EventEditorModel::Rows EventEditorModel::applyLocation(const QString& location) {
    if (!item_)
        return {};
    auto meetingLocation = item_->meetingLocation();
    // editNew creates no location, and editExisting creates none without a context, so the object
    // may still be missing here. It is made before the texts are compared.
    if (!meetingLocation) {
        meetingLocation = MeetingLocation::insertInManagedObjectContext(item_->managedObjectContext());
        item_->setMeetingLocation(meetingLocation);
    }
    if (orEmpty(meetingLocation->displayName()) == location)
        return {};
    meetingLocation->setDisplayName(location);
    return {path(Location, TitleLocation)};
}

// A returned text is the refusal to show to the user, and the item is then unchanged; otherwise
// the rows to redraw come back.
std::variant<EventEditorModel::Rows, QString> EventEditorModel::applyAllDay(bool allDay) {
    if (!item_)
        return Rows{};
    const bool current = item_->isAllDayEventValue();
    const auto account = item_->exchangeAccount();
    // From protocol version 16 on, one occurrence cannot switch between timed and all-day. "14.1"
    // reads as 14.1 and allows it, "16.1" does not; a version that is not a number reads as 0 and
    // allows it. Items without an account are not restricted, and passing the current value is
    // never refused.
    const bool allowed = !account || account->easVersion().toDouble() < 16 || !item_->isOccurrence();
    if (!allowed && allDay != current)
        return current
                   ? fnd::localized(
                         u"You can't change the all-day status of a single event in a recurring meeting."_s)
                   : fnd::localized(
                         u"You can't change a single event in a recurring meeting to an all-day event."_s);
    item_->setIsAllDayEvent(allDay);
    // 900 minutes are 15 hours, so for an event starting at midnight the reminder falls at 09:00
    // on the day before.
    item_->setReminderMinutesBeforeStart(allDay ? u"900"_s
                                                : QString::number(CalendarItem::defaultReminderInMinutes()));
    Rows rows{path(AllDay, Schedule), path(Starts, Schedule),    path(StartPicker, Schedule),
              path(Ends, Schedule),   path(EndPicker, Schedule), path(Reminder, Options)};
    // Stops before the dates are touched: a repeated switch to all-day would otherwise remember
    // midnight as the earlier start and lose the clock time.
    if (allDay == current)
        return rows;
    const fnd::Date start = item_->start().value_or(fnd::Date::now());
    // With a kept length of 3600, an event at 14:30 on 10 March becomes 10 March 00:00 to 11 March
    // 00:00, and switching straight back gives 14:30 to 15:30. An event that was all-day when
    // opened has no remembered start and uses its current one.
    if (allDay) {
        startBeforeSwitchingToAllDay_ = start;
        const fnd::Date midnight = DateCategory::dateWithoutTimeComponents(start).value_or(start);
        item_->setStart(midnight);
        item_->setEnd(midnight.addingTimeInterval(allDayDuration_));
    } else {
        const fnd::Date back = startBeforeSwitchingToAllDay_.value_or(start);
        item_->setStart(back);
        item_->setEnd(back.addingTimeInterval(duration_));
        startBeforeSwitchingToAllDay_.reset();
    }
    return rows;
}

// Moves the whole event: with a kept length of 3600, a start moved from 10:00 to 14:00 puts the
// end at 15:00. The repeat rows are returned too, since the recurrence follows the start. Callers
// check that there is an item.
EventEditorModel::Rows EventEditorModel::startChanged(fnd::Date start) {
    item_->setStart(start);
    item_->setEnd(start.addingTimeInterval(isOneDay(*item_) ? allDayDuration_ : duration_));
    updateRecurrenceAttributesAccordingToMeetingStartDate(start);
    return {path(Starts, Schedule),    path(StartPicker, Schedule), path(Ends, Schedule),
            path(EndPicker, Schedule), path(EndRepeat, Options),    path(Repeat, Options)};
}

EventEditorModel::Rows EventEditorModel::applyStart(fnd::Date start) {
    // A missing start differs from any date, so the first one given is always written.
    if (!item_ || item_->start() == start)
        return {};
    return startChanged(start);
}

EventEditorModel::Rows EventEditorModel::applyEnd(fnd::Date picked) {
    if (!item_)
        return {};
    const bool allDay = isOneDay(*item_);
    // For an all-day event the user picks the last day, while the stored end is the start of the
    // day after: a pick of 12 March is stored as 13 March. The day is added through the calendar,
    // as a day with a clock change is not 24 hours long.
    const fnd::Date end =
        allDay ? DateDovoAdditions::dateByAddingDaysInLocalCalendar(picked, 1).value_or(picked) : picked;
    Rows rows{path(Ends, Schedule), path(EndPicker, Schedule)};
    const fnd::Date start = item_->start().value_or(end);
    // Compares the picked date, not the stored end, so that the day shift does not hide an all-day
    // pick before the start. For a timed event from 14:00 to 15:00, picking 13:00 gives 12:00 to
    // 13:00.
    if (picked < start) {
        // An end before the start takes the start with it (for a timed event by the kept duration).
        rows = startChanged(allDay ? picked : picked.addingTimeInterval(-duration_));
        if (!allDay)
            item_->setEnd(end);
        return rows;
    }
    item_->setEnd(end);
    const double interval = end.timeIntervalSinceDate(start);
    // An end equal to the start is stored in the item but not kept as its length, so the next move
    // of the start brings back the last positive length.
    if (interval > 0)
        (allDay ? allDayDuration_ : duration_) = interval;
    return rows;
}

// Keeps the pattern in line with a moved start, so that the start still falls on a day the rule
// names. Patterns the editor does not support are left untouched.
void EventEditorModel::updateRecurrenceAttributesAccordingToMeetingStartDate(fnd::Date start) {
    const auto recurrence = item_->recurrence();
    if (!recurrence || !recurrence->isEditRecurrenceSupportedByTekuMail())
        return;
    const fnd::Calendar& calendar = CalendarSharedCalendar::sharedCalendar();
    const fnd::DateComponents parts = calendar.components(
        fnd::CalendarUnit::Month | fnd::CalendarUnit::Day | fnd::CalendarUnit::Weekday, start);
    switch (recurrence->meetingReccurrenceType().value_or(-1)) {
    case 1:
        if (recurrence->interval().value_or(1) != 1)
            recurrence->setInterval(2);
        // The day of the week is a bit mask counted from weekday 1: weekday 4 gives 1 << 3 = 8.
        // The assignment replaces the whole mask, leaving the start's day as the only one.
        recurrence->setDayOfWeek(1 << (parts.weekday.value_or(1) - 1));
        break;
    case 5:
        recurrence->setDayOfMonth(parts.day);
        recurrence->setMonthOfYear(parts.month);
        break;
    case 2:
        recurrence->setDayOfMonth(parts.day);
        break;
    default:
        break;
    }
    // The end of repeat keeps its day and takes the new clock time, as in applyRecurrenceEnd: an
    // end on 30 June at 10:00 becomes 30 June at 14:00 when the start moves to 14:00.
    if (const auto until = recurrence->until())
        recurrence->setUntil(DateDovoAdditions::dateWithTimeComponentsOfDate(*until, start));
}

// No attributes means the event stops repeating. Removing a rule that is not there changes
// nothing.
EventEditorModel::Rows EventEditorModel::applyRecurrence(const std::optional<QVariantMap>& attributes) {
    if (!item_)
        return {};
    const auto old = item_->recurrence();
    if (!attributes) {
        if (!old)
            return {};
        // Unlinked first and deleted second, so the item never refers to a deleted object.
        item_->setRecurrence(nullptr);
        old->managedObjectContext()->deleteObject(old);
    } else {
        auto rule = MeetingRecurrence::createWithAttributes(*attributes, item_->managedObjectContext());
        // The new rule is built before the old one is touched, so attributes that give no rule
        // leave the existing pattern in place.
        if (!rule)
            return {};
        if (old) {
            // A new pattern starts without an end of repeat: the old one may not fall on it.
            item_->setRecurrence(nullptr);
            old->managedObjectContext()->deleteObject(old);
        }
        item_->setRecurrence(rule);
    }
    return {path(Repeat, Options), path(EndRepeat, Options)};
}

// No day means the series repeats without an end. Without a recurrence there is nothing to write
// to.
EventEditorModel::Rows EventEditorModel::applyRecurrenceEnd(std::optional<fnd::Date> day) {
    const auto recurrence = item_ ? item_->recurrence() : nullptr;
    if (!recurrence)
        return {};
    std::optional<fnd::Date> until;
    if (day)
        until = item_->start() ? DateDovoAdditions::dateWithTimeComponentsOfDate(*day, *item_->start()) : day;
    // Compared after the start's clock time has been applied, so picking the same day again is no
    // change.
    if (recurrence->until() == until)
        return {};
    recurrence->setUntil(until);
    return {path(EndRepeat, Options)};
}

EventEditorModel::Rows EventEditorModel::applyReminder(const QString& minutes) {
    if (!item_ || item_->reminderMinutesBeforeStart() == minutes)
        return {};
    item_->setReminderMinutesBeforeStart(minutes);
    return {path(Reminder, Options)};
}

EventEditorModel::Rows EventEditorModel::applyBusyStatus(qint32 status) {
    if (!item_ || item_->busyStatus() == status)
        return {};
    item_->setBusyStatus(status);
    return {path(ShowAs, Options)};
}

EventEditorModel::Rows EventEditorModel::applyPrivate(bool isPrivate) {
    if (!item_)
        return {};
    // Switching off writes "0" over whatever was stored, not only over "2"; an unset value is
    // written as "0" as well.
    const QString value = isPrivate ? u"2"_s : u"0"_s;
    if (item_->sensitivity() == value)
        return {};
    item_->setSensitivity(value);
    return {path(Private, Options)};
}

// Call this after the attendee list has been changed: the meeting status comes from what the list
// holds now, 0 when it is empty and 1 otherwise.
EventEditorModel::Rows EventEditorModel::attendeesChanged() {
    if (!item_)
        return {};
    item_->setMeetingStatus(item_->attendees().empty() ? 0 : 1);
    return {path(Invitees, Attendees), path(Availability, Attendees)};
}

// ---------------------------------------------------------------- update mails

namespace {

// Leaves out attendees with no address to write to and those already deleted in the context; a
// deleted one still listed as current would get no cancellation. A missing type counts as 1.
QList<MeetingMailRecipient> recipientsOf(const std::vector<std::shared_ptr<AttendeeItem>>& attendees) {
    QList<MeetingMailRecipient> recipients;
    for (const auto& attendee : attendees) {
        const auto address = attendee ? attendee->emailAddress() : nullptr;
        if (!address || address->emailAddress().isEmpty() || attendee->isDeleted())
            continue;
        recipients.append(
            {address->emailAddress(), address->displayName(), attendee->attendeeType().value_or(1)});
    }
    return recipients;
}

// Letter case is ignored, so retyping an address in capitals does not cancel and invite the same
// person.
bool holds(const QList<MeetingMailRecipient>& list, const MeetingMailRecipient& recipient) {
    return std::any_of(list.begin(), list.end(), [&](const auto& entry) {
        return entry.emailAddress.compare(recipient.emailAddress, Qt::CaseInsensitive) == 0;
    });
}

} // namespace

// Works out who gets which mail. With A and B before and B and C now, A is cancelled and C
// updated; toAll adds B to the updated. Without a pre-edit copy nobody is cancelled and all
// current recipients are updated.
EventEditorModel::UpdateMails EventEditorModel::updateMails(bool toAll) const {
    UpdateMails mails;
    if (!item_)
        return mails;
    const auto current = recipientsOf(item_->attendees());
    const auto before = before_ ? recipientsOf(before_->attendees()) : QList<MeetingMailRecipient>();
    for (const auto& recipient : before)
        if (!holds(current, recipient))
            mails.cancelled.append(recipient);
    // Sits after the cancellations on purpose of order: for this server type they are still
    // returned, while no update mails are.
    if (const auto account = item_->exchangeAccount(); account && account->isLotusNotesServer())
        return mails;
    for (const auto& recipient : current)
        if (toAll || !holds(before, recipient))
            mails.updated.append(recipient);
    return mails;
}

// ---------------------------------------------------------------- validation

std::optional<EventEditorModel::Refusal> EventEditorModel::saveRefusal() const {
    // The checks run in order and the first that fails is the one reported; an empty result means
    // there is no objection. A missing item is reported like a missing title.
    if (!item_)
        return Refusal{fnd::localized(u"Please Enter an Event Title"_s), {}};
    if (item_->isEventTitleEmpty())
        return Refusal{fnd::localized(u"Please Enter an Event Title"_s), {}};
    if (!item_->isRecurringEventDurationValid())
        return Refusal{
            fnd::localized(u"Invalid Event Duration"_s),
            fnd::localized(
                u"The duration of the calendar event must be shorter than how frequently it occurs."_s)};
    // The first condition has to guard the second, which also answers false when there is no
    // pre-edit copy and would then refuse ordinary events.
    if (isOccurrenceDateModified() && !isModifiedOccurrenceStartDateValid())
        return Refusal{
            fnd::localized(u"Can’t Change Event"_s),
            fnd::localized(
                u"A repeating event can’t overlap or jump another occurrence of the same series."_s)};
    // An end before the start is refused too (the pickers cannot give one, another writer can).
    if (item_->start() && item_->end() && *item_->end() < *item_->start())
        return Refusal{fnd::localized(u"Invalid Event Duration"_s),
                       fnd::localized(u"The end of the event must not be before its start."_s)};
    return std::nullopt;
}

// Codes 3 and 4 share a row and 5 marks two, the end and the repeat. An unlisted code marks no
// row.
EventEditorModel::Rows EventEditorModel::rowsForErrorCode(qint64 code) {
    using namespace EventEditorRow;
    switch (code) {
    case 1:
        return {path(Title, TitleLocation)};
    case 2:
        return {path(Starts, Schedule)};
    case 3:
    case 4:
        return {path(Ends, Schedule)};
    case 5:
        return {path(Ends, Schedule), path(Repeat, Options)};
    case 6:
        return {path(EndRepeat, Options)};
    default:
        return {};
    }
}

EventEditorModel::Rows EventEditorModel::rowsInError() const {
    if (!item_)
        return {};
    const auto error = item_->validateConsistency();
    if (!error)
        return {};
    // Several validation errors arrive wrapped in one, with the single errors in this list. Only
    // the first is turned into rows; an error without the list is mapped by its own code.
    const QVariantList detailed = error->userInfo().value(u"NSDetailedErrors"_s).toList();
    if (!detailed.isEmpty() && detailed.first().canConvert<fnd::Error>())
        return rowsForErrorCode(detailed.first().value<fnd::Error>().code());
    return rowsForErrorCode(error->code());
}

// ---------------------------------------------------------------- change detection

bool EventEditorModel::isCalendarItemFieldsModified() const {
    // Without a pre-edit copy this is true from the start, since the busy status and time checks
    // both answer true then.
    return isClassificationChanged() || isBusyStatusChanged() || isMeetingTimeChanged() ||
           isSubjectChanged() || isLocationChanged() || isReminderChanged() || isNotesChanged() ||
           isPrivacySettingChanged() || isRecurrenceChanged() || areInviteesChanged();
}

// Only the time, the location and the recurrence rule this out; a changed subject, reminder or
// text of the notes does not.
bool EventEditorModel::isOnlyAttendeesChanged() const {
    if (!item_ || !before_)
        return false;
    if (const auto account = item_->exchangeAccount(); account && account->isLotusNotesServer())
        return false;
    // Adding the first invitees to an event that had none is not an attendee-only change.
    if (before_->attendees().empty())
        return false;
    if (isMeetingTimeChanged() || isLocationChanged() || isRecurrenceChanged())
        return false;
    return areInviteesChanged();
}

bool EventEditorModel::isClassificationChanged() const {
    return orEmpty(item_->classificationHeader()) !=
           (before_ ? orEmpty(before_->classificationHeader()) : u""_s);
}

bool EventEditorModel::isBusyStatusChanged() const {
    // A missing status differs from any status (a new event's 2 from its missing copy); two missing
    // ones are the same.
    return !before_ || before_->busyStatus() != item_->busyStatus();
}

// A missing start or end counts as changed, just as a missing copy does.
bool EventEditorModel::isMeetingTimeChanged() const {
    if (!before_ || !item_->start() || !item_->end())
        return true;
    return item_->start() != before_->start() || item_->end() != before_->end();
}

// Letter case is ignored, here and for the location: "lunch" to "Lunch" is no change.
bool EventEditorModel::isSubjectChanged() const {
    return QString::compare(orEmpty(item_->subjectForEditEvent()),
                            before_ ? orEmpty(before_->subjectForEditEvent()) : u""_s,
                            Qt::CaseInsensitive) != 0;
}

bool EventEditorModel::isLocationChanged() const {
    return QString::compare(locationText(*item_), before_ ? locationText(*before_) : u""_s,
                            Qt::CaseInsensitive) != 0;
}

bool EventEditorModel::isReminderChanged() const {
    return orEmpty(item_->reminderMinutesBeforeStart()) !=
           (before_ ? orEmpty(before_->reminderMinutesBeforeStart()) : u""_s);
}

bool EventEditorModel::isNotesChanged() const {
    return notesHtml(*item_) != (before_ ? notesHtml(*before_) : u""_s);
}

bool EventEditorModel::isPrivacySettingChanged() const {
    return orEmpty(item_->sensitivity()) != (before_ ? orEmpty(before_->sensitivity()) : u""_s);
}

bool EventEditorModel::isRecurrenceChanged() const {
    const bool any = item_->recurrence() || (before_ && before_->recurrence());
    return any && (isRecurrenceTypeChanged() || isRecurrenceEndDateChanged());
}

// Gaining or losing the recurrence counts as a change of type.
bool EventEditorModel::isRecurrenceTypeChanged() const {
    const auto now = item_->recurrence();
    const auto then = before_ ? before_->recurrence() : nullptr;
    if (!now && !then)
        return false;
    if (!now || !then)
        return true;
    if (now->meetingReccurrenceType() != then->meetingReccurrenceType())
        return true;
    // The interval is compared for type 1 only: going from 1 to 2 there is a change although the
    // type stays the same.
    if (now->meetingReccurrenceType() == 1)
        return isRecurrenceIntervalChanged();
    return false;
}

bool EventEditorModel::isRecurrenceIntervalChanged() const {
    const auto now = item_->recurrence();
    const auto then = before_ ? before_->recurrence() : nullptr;
    return (now ? now->interval() : std::nullopt) != (then ? then->interval() : std::nullopt);
}

// No recurrence and a recurrence without an end both read as no date, so adding an endless rule is
// caught by the type check and not here.
bool EventEditorModel::isRecurrenceEndDateChanged() const {
    const auto now = item_->recurrence();
    const auto then = before_ ? before_->recurrence() : nullptr;
    return (now ? now->until() : std::nullopt) != (then ? then->until() : std::nullopt);
}

bool EventEditorModel::areInviteesChanged() const {
    return isNewInviteeAdded() || isInviteeDeleted();
}

// Without a copy the comparison runs against an empty list, so any attendee counts as new.
bool EventEditorModel::isNewInviteeAdded() const {
    return someAttendeeMissing(item_->attendees(),
                               before_ ? before_->attendees() : decltype(item_->attendees()){});
}

// Without a copy there is nobody who could have been removed.
bool EventEditorModel::isInviteeDeleted() const {
    return before_ && someAttendeeMissing(before_->attendees(), item_->attendees());
}

// Limits the check of neighbouring dates to an existing occurrence whose start or end was changed.
bool EventEditorModel::isOccurrenceDateModified() const {
    return before_ && item_->isOccurrence() && isMeetingTimeChanged();
}

// Reduces a date to its day in the item's own zone, so that neighbours are compared by day and not
// by clock time. An unknown zone name leaves the calendar's zone in force.
std::optional<fnd::Date> EventEditorModel::dayOf(std::optional<fnd::Date> date) const {
    if (!date)
        return std::nullopt;
    // A copy, because setting the zone on the shared calendar would change it for its other users.
    fnd::Calendar calendar = CalendarSharedCalendar::sharedCalendar();
    if (const auto zone = fnd::TimeZone::withName(item_->timeZoneId()))
        calendar.setTimeZone(*zone);
    return DateCalculation::dateWithoutTimeFromDateInCalendar(date, &calendar);
}

// A moved occurrence must stay strictly between the days of its neighbours. In a series on 3, 10
// and 17 March, the middle one may move to 12 March but not to 17 or 18 March.
bool EventEditorModel::isModifiedOccurrenceStartDateValid() const {
    if (!before_ || !before_->start() || !item_->start())
        return false;
    auto dates = CalendarItem::sortedOccurrenceDatesForBaseMeetingWithItemIdFolder(item_->itemId(),
                                                                                   item_->parentFolder());
    // The fetch sees the editor's context, where the edited occurrence already has its new start:
    // its stored start takes that place again (an occurrence no longer there is refused).
    const auto edited = std::find(dates.begin(), dates.end(), *item_->start());
    if (edited == dates.end())
        return false;
    // In that example the fetched dates are 3, 12 and 17 March: 12 is taken out and 10 put back,
    // which makes 3 and 17 the neighbours. The list stays sorted, as upper_bound requires, and the
    // position is taken from insert because inserting invalidates earlier iterators.
    dates.erase(edited);
    const auto found =
        dates.insert(std::upper_bound(dates.begin(), dates.end(), *before_->start()), *before_->start());
    const auto previous = found == dates.begin() ? std::nullopt : dayOf(*(found - 1));
    const auto next = found + 1 == dates.end() ? std::nullopt : dayOf(*(found + 1));
    const auto moved = dayOf(item_->start());
    if (!moved)
        return false;
    // Strict on both sides: landing on a neighbour's day is refused even at another hour.
    if (previous && next)
        return *previous < *moved && *moved < *next;
    // The last occurrence is bounded only from below and, in the next check, the first only from
    // above.
    if (previous)
        return *moved > *previous;
    if (next)
        return *moved < *next;
    return false;
}
