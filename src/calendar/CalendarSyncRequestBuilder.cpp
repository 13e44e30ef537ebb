/*
 * Converts the pending client changes of one calendar folder into a request that can be sent to an
 * ActiveSync server. Control starts in the build function at the end: it fills the folder fields,
 * has the change builder query the store, cuts the result to the allowed number of commands, and
 * converts what is left through the item functions at the top. Later steps depend on this order,
 * since logging and conversion both work on the already shortened change set. The account's
 * protocol version decides whether occurrences travel as changes of their own and whether client
 * edits claim precedence.
 */
#include "calendar/CalendarSyncRequestBuilder.h"

#include "activesync/wbxml/ActiveSyncDates.h"
#include "logging/TvnLog.h"
#include "mail/BodyItem.h"
#include "mail/MessageEmailAddress.h"
#include "store/Folder.h"
#include "store/TKExchangeAccount.h"

namespace {

// Widens the number but keeps absence: an unset value stays unset and does not turn into 0, so a
// stored 0 and a missing value remain distinguishable.
std::optional<qint64> wide(std::optional<qint32> value) {
    return value ? std::optional<qint64>(*value) : std::nullopt;
}

// Maps true to 1 and false to 0; an unset flag stays unset, as in wide().
std::optional<qint64> wideBool(std::optional<bool> value) {
    return value ? std::optional<qint64>(*value ? 1 : 0) : std::nullopt;
}

// Parses whole decimal numbers only, ignoring surrounding blanks: " 15 " gives 15, while "abc",
// "1.5" or a number beyond 64 bits gives nothing. The caller picks the fallback.
std::optional<qint64> decimalText(const QString& text) {
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// A missing account or unreadable version text yields 0.0, so each "at least version" test in this
// file then fails and the features that need a newer protocol stay off.
double protocolVersionOf(const std::shared_ptr<TKExchangeAccount>& account) {
    bool ok = false;
    const double version = account ? account->easVersion().toDouble(&ok) : 0.0;
    return ok ? version : 0.0;
}

// Used for the log text only; a type without a name here is printed as its number.
QString calendarFolderTypeName(qint64 type) {
    switch (type) {
    case 8:
        return QStringLiteral("Default Calendar");
    case 13:
        return QStringLiteral("User-created Calendar");
    default:
        return QString::number(type);
    }
}

} // namespace

namespace ActiveSyncMeetingCalendarItem {

// Conversion used for both edited and added items. The id set here is the stored item id;
// addedActiveSyncMeetingsFromMeetings replaces it afterwards. Optional parts without data are not
// assigned, so they keep the state of a freshly constructed meeting.
ActiveSyncMeeting createActiveSyncMeetingFromCalendarItem(const CalendarItem& item) {
    ActiveSyncMeeting m;
    m.itemId = item.itemId();
    m.timezone = item.timeZoneStringFromActiveSync();
    m.allDayEvent = wideBool(item.isAllDayEvent());
    m.busyStatus = wide(item.busyStatus());
    m.endTime = item.end();
    // A null reminder text means no reminder and leaves the field alone. Any other text sets it:
    // "15" gives 15, and text that is not a number gives 0.
    if (!item.reminderMinutesBeforeStart().isNull())
        m.reminder = decimalText(item.reminderMinutesBeforeStart()).value_or(0);
    // Unlike the reminder, sensitivity is assigned in every case, so a missing text is sent as 0.
    m.sensitivity = decimalText(item.sensitivity()).value_or(0);
    m.subject = item.subject();
    m.startTime = item.start();
    m.meetingStatus = wide(item.meetingStatus());
    m.dtStamp = item.dateTimeStamp();
    m.location = item.location();
    if (const auto organizer = item.organizer()) {
        m.organizerName = organizer->displayName();
        m.organizerEmail = organizer->emailAddress();
    }
    m.uID = item.uid();
    m.responseRequested = wideBool(item.isResponseRequested());
    m.appointmentReplyTime = item.appointmentReplyTime();
    m.onlineMeetingExternalLink = item.onlineMeetingExternalLink();
    m.onlineMeetingConfLink = item.onlineMeetingConfLink();
    m.recurrence = activeSyncMeetingRecurrenceFromMeetingRecurrence(item.recurrence());
    m.responseType = wide(item.responseType());
    const auto attendees = item.attendees();
    if (!attendees.empty())
        m.attendees = activeSyncMeetingAttendeesFromAttendees(attendees);
    const auto exceptions = item.exceptions();
    if (!exceptions.empty()) {
        // The account is needed only for its server type, so it is looked up just for items with
        // exceptions. Without an account the type is 0, which selects the full conversion of each
        // exception.
        const auto account = item.exchangeAccount();
        m.exceptions = activeSyncMeetingExceptionsFromMeetingExceptionsActiveSyncServerType(
            exceptions, account ? static_cast<unsigned>(account->activeSyncServerType()) : 0U);
    }
    // The stored flag says "allow" but the request field says "disallow", so the value is
    // inverted: true becomes 0, false becomes 1, and an unset flag leaves the field unassigned.
    if (const auto allow = item.allowNewTimeProposal())
        m.disallowNewTimeProposal = *allow ? 0 : 1;
    // Notes whose body text is empty count as no body, so the body type is never sent without
    // text.
    if (const auto notes = item.meetingNotes(); notes && !notes->body().isEmpty())
        m.body = ActiveSyncBody(wide(notes->bodyType()), notes->body());
    if (const auto location = item.meetingLocation())
        m.meetingLocation = activeSyncMeetingLocationFromLocation(*location);
    return m;
}

std::optional<ActiveSyncMeetingRecurrence>
activeSyncMeetingRecurrenceFromMeetingRecurrence(const std::shared_ptr<MeetingRecurrence>& r) {
    // An item that does not repeat has no recurrence object; returning nothing keeps that apart
    // from a recurrence whose fields are all unset.
    if (!r)
        return std::nullopt;
    ActiveSyncMeetingRecurrence out;
    out.type = wide(r->meetingReccurrenceType());
    out.occurrences = wide(r->occurences());
    out.interval = wide(r->interval());
    out.weekOfMonth = wide(r->weekOfMonth());
    out.dayOfWeek = wide(r->dayOfWeek());
    out.monthOfYear = wide(r->monthOfYear());
    out.until = r->until();
    out.dayOfMonth = wide(r->dayOfMonth());
    out.calendarType = wide(r->calendarType());
    out.firstDayOfWeek = wide(r->firstDayOfWeek());
    out.isLeapMonth = wideBool(r->isLeapMonth());
    return out;
}

QList<ActiveSyncMeetingException> activeSyncMeetingExceptionsFromMeetingExceptionsActiveSyncServerType(
    const std::vector<MeetingExceptionPtr>& exceptions, unsigned serverType) {
    QList<ActiveSyncMeetingException> out;
    for (const auto& exception : exceptions) {
        // Only the deletion flag and the original start go into the short form; other details of a
        // deleted occurrence are dropped. The result can therefore be longer than the input: one
        // deleted and one modified exception on server type 1 give three records, on another type
        // two.
        if (serverType == 1 && exception->deletedOccurrenceValue()) {
            ActiveSyncMeetingException minimal;
            minimal.deleted = wideBool(exception->deletedOccurrence());
            minimal.exceptionStartTime = exception->exceptionOriginalStartTime();
            out << minimal << minimal;
        } else {
            out << activeSyncMeetingExceptionFromException(*exception);
        }
    }
    return out;
}

// Used both for exceptions nested in their series and for exceptions sent as separate changes.
// exceptionStartTime carries the original start, which identifies the occurrence, while startTime
// carries the current one. An occurrence moved from 10:00 to 14:00 thus keeps 10:00 in the first
// and has 14:00 in the second.
ActiveSyncMeetingException activeSyncMeetingExceptionFromException(const MeetingException& e) {
    ActiveSyncMeetingException out;
    out.deleted = wideBool(e.deletedOccurrence());
    out.exceptionStartTime = e.exceptionOriginalStartTime();
    out.startTime = e.startTime();
    out.subject = e.subject();
    out.endTime = e.endTime();
    out.location = e.location();
    out.sensitivity = wide(e.sensitivity());
    out.busyStatus = wide(e.busyStatus());
    out.allDayEvent = wideBool(e.allDayEvent());
    out.reminder = wide(e.reminder());
    out.meetingStatus = wide(e.meetingStatus());
    out.dtStamp = e.dtStamp();
    out.appointmentReplyTime = e.appointmentReplyTime();
    out.onlineMeetingConfLink = e.onlineMeetingConfLink();
    out.onlineMeetingExternalLink = e.onlineMeetingExternalLink();
    out.responseType = wide(e.responseType());
    if (const auto body = e.itemBody(); body && !body->body().isEmpty())
        out.body = ActiveSyncBody(wide(body->bodyType()), body->body());
    // An exception without attendees has two outcomes. With meeting status 0 an explicit empty
    // list is set; with another status the field is not assigned, so an empty list and "nothing
    // stated" stay different.
    const auto attendees = e.attendees();
    if (!attendees.empty())
        out.attendees = activeSyncMeetingAttendeesFromAttendees(attendees);
    else if (e.meetingStatusValue() == 0)
        out.attendees = QList<ActiveSyncMeetingAttendee>{};
    if (const auto location = e.meetingLocation())
        out.meetingLocation = activeSyncMeetingLocationFromLocation(*location);
    return out;
}

QList<ActiveSyncMeetingAttendee>
activeSyncMeetingAttendeesFromAttendees(const std::vector<AttendeeItemPtr>& attendees) {
    // Gives one output entry per attendee in the same order, without removing duplicates. An
    // attendee lacking an address object still gets an entry with its type and status, but no
    // email or name.
    QList<ActiveSyncMeetingAttendee> out;
    for (const auto& attendee : attendees) {
        ActiveSyncMeetingAttendee a;
        if (const auto address = attendee->emailAddress()) {
            a.email = address->emailAddress();
            a.name = address->displayName();
        }
        a.attendeeType = wide(attendee->attendeeType());
        a.attendeeStatus = wide(attendee->attendeeStatus());
        out << a;
    }
    return out;
}

ActiveSyncMeetingLocation activeSyncMeetingLocationFromLocation(const MeetingLocation& l) {
    ActiveSyncMeetingLocation out;
    out.city = l.city();
    out.state = l.state();
    out.street = l.street();
    out.country = l.country();
    out.accuracy = l.accuracy();
    out.altitude = l.altitude();
    out.latitude = l.latitude();
    out.longitude = l.longitude();
    out.annotation = l.annotation();
    out.postalCode = l.postalCode();
    out.displayName = l.displayName();
    out.locationUri = l.locationUri();
    out.altitudeAccuracy = l.altitudeAccuracy();
    return out;
}

} // namespace ActiveSyncMeetingCalendarItem

namespace CalendarFolderChangeBuilder {

CalendarFolderClientChanges
getClientChangesForFolderWithAccount(const std::shared_ptr<Folder>& folder,
                                     const std::shared_ptr<TKExchangeAccount>& account) {
    // Turns the vectors of the fetches into the list type that the change set is built from; the
    // item pointers are shared, not the items copied.
    const auto toList = [](const CalendarItem::Items& items) {
        return QList<CalendarItemPtr>(items.begin(), items.end());
    };
    const auto edited =
        toList(CalendarItem::fetchEditedBaseOrNormalCalendarItemsWithAccountAndFolder(account, folder));
    const auto added =
        toList(CalendarItem::fetchAddedBaseOrNormalCalendarItemsWithAccountAndFolder(account, folder));
    const auto deletable =
        toList(CalendarItem::fetchDeletableBaseOrNormalCalendarItemsWithAccountAndFolder(account, folder));
    QList<MeetingExceptionPtr> exceptions;
    QList<CalendarItemPtr> occurrences;
    // Below 16.0 both lists stay empty, and changed exceptions travel only inside their series,
    // where the meeting conversion puts them. The modified exceptions are searched in the edited
    // items alone, so an exception is found only if its series was fetched as edited.
    if (protocolVersionOf(account) >= 16.0) {
        exceptions = editedExceptionsFromMeetings(edited);
        occurrences =
            toList(CalendarItem::fetchDeletableExceptionOccurrencesWithAccountAndFolder(account, folder));
    }
    return CalendarFolderClientChanges(edited, added, deletable, exceptions, occurrences);
}

QList<MeetingExceptionPtr> editedExceptionsFromMeetings(const QList<CalendarItemPtr>& meetings) {
    QList<MeetingExceptionPtr> out;
    for (const auto& meeting : meetings) {
        for (const auto& exception : meeting->exceptions()) {
            // Unmodified exceptions of an edited series are passed over, so editing just the
            // series title yields no separate exception changes.
            if (exception->isModifiedValue())
                out << exception;
        }
    }
    return out;
}

} // namespace CalendarFolderChangeBuilder

namespace CalendarSyncRequestBuilder {

QString syncStyleDate(fnd::Date date) {
    return ActiveSyncDates::formatCompactDateTime(date);
}

QList<ActiveSyncMeeting> changedActiveSyncMeetingsFromMeetings(const QList<CalendarItemPtr>& meetings) {
    QList<ActiveSyncMeeting> out;
    for (const auto& item : meetings) {
        ActiveSyncMeeting meeting =
            ActiveSyncMeetingCalendarItem::createActiveSyncMeetingFromCalendarItem(*item);
        meeting.itemId = item->itemId();
        out << meeting;
    }
    return out;
}

QList<ActiveSyncMeeting> addedActiveSyncMeetingsFromMeetings(const QList<CalendarItemPtr>& meetings) {
    QList<ActiveSyncMeeting> out;
    for (const auto& item : meetings) {
        ActiveSyncMeeting meeting =
            ActiveSyncMeetingCalendarItem::createActiveSyncMeetingFromCalendarItem(*item);
        // The client id has to replace the stored item id after the conversion has set it. In
        // ActiveSync an added item is identified by the client's id until the server answers with
        // its own.
        meeting.itemId = item->clientId();
        out << meeting;
    }
    return out;
}

QList<MeetingExceptionForSyncRequest>
updatedActiveSyncExceptionsFromExceptions(const QList<MeetingExceptionPtr>& exceptions) {
    QList<MeetingExceptionForSyncRequest> out;
    for (const auto& exception : exceptions) {
        MeetingExceptionForSyncRequest record;
        // The record names the series by id and the occurrence by its original start, since an
        // exception is addressed through its series. Without a series the id is left unassigned.
        if (const auto series = exception->calendarItem())
            record.itemId = series->itemId();
        record.instanceIdAsDate = exception->exceptionOriginalStartTime();
        // The text form is derived from the date so that both name the same instant; without a
        // date neither is set.
        if (record.instanceIdAsDate)
            record.instanceIdAsString = syncStyleDate(*record.instanceIdAsDate);
        record.meetingException =
            ActiveSyncMeetingCalendarItem::activeSyncMeetingExceptionFromException(*exception);
        out << record;
    }
    return out;
}

QList<MeetingOccurrenceForSyncRequest>
meetingOccurrencesForSyncFromDeletedOccurrences(const QList<CalendarItemPtr>& occurrences) {
    QList<MeetingOccurrenceForSyncRequest> out;
    for (const auto& occurrence : occurrences) {
        MeetingOccurrenceForSyncRequest record;
        // Here the id comes from the occurrence item itself, not from a series object as for
        // changed exceptions.
        record.itemId = occurrence->itemId();
        record.instanceIdAsDate = occurrence->instanceIdAsDate();
        if (record.instanceIdAsDate)
            record.instanceIdAsString = syncStyleDate(*record.instanceIdAsDate);
        out << record;
    }
    return out;
}

SyncCalendarRequest buildSyncRequestForCalendarFolderWindowSizeMaxAllowedChangeCommandsHasMoreChanges(
    const std::shared_ptr<Folder>& folder, std::optional<qint64> windowSize, quint64 maxAllowedChangeCommands,
    bool* hasMoreChanges) {
    // A null folder also means no account; the folder fields then keep their defaults, type and
    // sync key included.
    const auto account = folder ? folder->exchangeAccount() : nullptr;
    SyncRequestFolder requestFolder;
    if (folder) {
        requestFolder.serverId = folder->folderId();
        // In ActiveSync the key "0" asks for an initial sync, which is what a folder without a
        // stored key needs.
        requestFolder.syncKey =
            folder->folderSyncKey().isNull() ? QStringLiteral("0") : folder->folderSyncKey();
        requestFolder.type = folder->folderTypeValue();
    }
    if (account && !account->calendarSyncFilter().isNull())
        requestFolder.filter = account->calendarSyncFilter();
    requestFolder.itemCountWindowSize = windowSize;

    CalendarFolderClientChanges changes =
        CalendarFolderChangeBuilder::getClientChangesForFolderWithAccount(folder, account);
    // Shortens the change set in place and reports whether something was held back. It must run
    // before the log and the conversion below, which would otherwise count and send changes beyond
    // the limit.
    const bool cut = changes.limitChangesToMaximumCount(maxAllowedChangeCommands);
    // The caller may pass null if the answer is of no interest; the changes are cut all the same,
    // but then no "more changes" line is logged.
    if (hasMoreChanges) {
        if (cut)
            TVN_LOG(TVNLOG_INFO, u"Calendar FolderID %@ has more changes to send after this sync",
                    requestFolder.serverId);
        *hasMoreChanges = cut;
    }
    // The counts are those after the cut. An unset window size is logged as 0, although the
    // request keeps it unset.
    TVN_LOG(TVNLOG_INFO,
            u"Building sync request for calendar folderId=%@, folderType=%@, syncKey=%@, windowSize=%d, "
            u"added meetings "
            u"count is %lu, edited meetings count is %lu, deleted meetings count is %lu",
            requestFolder.serverId, calendarFolderTypeName(requestFolder.type), requestFolder.syncKey,
            static_cast<int>(windowSize.value_or(0)),
            static_cast<unsigned long>(changes.addedMeetings().size()),
            static_cast<unsigned long>(changes.editedMeetings().size()),
            static_cast<unsigned long>(changes.deletableMeetings().size()));

    SyncCalendarRequest request(requestFolder);
    // Without changes the lists are not filled, and the request carries the folder fields and the
    // email format only.
    if (changes.hasChanges()) {
        request.changedMeetings = changedActiveSyncMeetingsFromMeetings(changes.editedMeetings());
        // Needs both an edited item and protocol 14.0 or later: one edit at 14.1 gives true, the
        // same edit at 12.1 gives false, and a request with only additions or deletions gives
        // false.
        request.clientShouldTakePrecendenceOnConflictWithServer =
            !changes.editedMeetings().isEmpty() && protocolVersionOf(account) >= 14.0;
        request.addedMeetings = addedActiveSyncMeetingsFromMeetings(changes.addedMeetings());
        // A deletion needs nothing but the id, so these items skip the meeting conversion.
        for (const auto& item : changes.deletableMeetings())
            request.deletedMeetingsServerIds << item->itemId();
        request.changedExceptions = updatedActiveSyncExceptionsFromExceptions(changes.editedExceptions());
        request.deletedOccurrences =
            meetingOccurrencesForSyncFromDeletedOccurrences(changes.deletableOccurrences());
    }
    // The condition groups as "account present and HTML not allowed": only then is the format 1.
    // With HTML allowed, or with no account, it is 0.
    request.emailFormat = account && !account->allowsHtmlEmail() ? 1 : 0;
    return request;
}

} // namespace CalendarSyncRequestBuilder
