// From the store to the calendar Sync request: the conversion of stored calendar items into the
// detached meeting value objects, the collection of a calendar folder's client changes, and the
// builder of a folder's SyncCalendarRequest. All run on the thread of the context that owns the
// items; the results hold no store objects.
#pragma once

#include "activesync/commands/FolderClientChanges.h"
#include "activesync/commands/SyncCalendarRequest.h"
#include "calendar/CalendarItem.h"

using CalendarFolderClientChanges = BasicCalendarFolderClientChanges<CalendarItemPtr, MeetingExceptionPtr>;

namespace ActiveSyncMeetingCalendarItem {
ActiveSyncMeeting createActiveSyncMeetingFromCalendarItem(const CalendarItem& item);
std::optional<ActiveSyncMeetingRecurrence>
activeSyncMeetingRecurrenceFromMeetingRecurrence(const std::shared_ptr<MeetingRecurrence>& recurrence);
// On a Lotus Notes server (type 1) a deleted occurrence is sent as two identical minimal records.
QList<ActiveSyncMeetingException> activeSyncMeetingExceptionsFromMeetingExceptionsActiveSyncServerType(
    const std::vector<MeetingExceptionPtr>& exceptions, unsigned serverType);
ActiveSyncMeetingException activeSyncMeetingExceptionFromException(const MeetingException& exception);
QList<ActiveSyncMeetingAttendee>
activeSyncMeetingAttendeesFromAttendees(const std::vector<AttendeeItemPtr>& attendees);
ActiveSyncMeetingLocation activeSyncMeetingLocationFromLocation(const MeetingLocation& location);
} // namespace ActiveSyncMeetingCalendarItem

namespace CalendarFolderChangeBuilder {
// Edited, added and deletable base and normal items of the folder; from protocol 16.0 on also the
// modified exceptions of the edited items and the occurrences marked for delete.
CalendarFolderClientChanges
getClientChangesForFolderWithAccount(const std::shared_ptr<Folder>& folder,
                                     const std::shared_ptr<TKExchangeAccount>& account);
QList<MeetingExceptionPtr> editedExceptionsFromMeetings(const QList<CalendarItemPtr>& meetings);
} // namespace CalendarFolderChangeBuilder

namespace CalendarSyncRequestBuilder {
// The folder's request with at most `maxAllowedChangeCommands` change commands; *hasMoreChanges
// (when given) tells whether some had to wait for a later request.
SyncCalendarRequest buildSyncRequestForCalendarFolderWindowSizeMaxAllowedChangeCommandsHasMoreChanges(
    const std::shared_ptr<Folder>& folder, std::optional<qint64> windowSize, quint64 maxAllowedChangeCommands,
    bool* hasMoreChanges);
QList<ActiveSyncMeeting> changedActiveSyncMeetingsFromMeetings(const QList<CalendarItemPtr>& meetings);
QList<ActiveSyncMeeting> addedActiveSyncMeetingsFromMeetings(const QList<CalendarItemPtr>& meetings);
QList<MeetingExceptionForSyncRequest>
updatedActiveSyncExceptionsFromExceptions(const QList<MeetingExceptionPtr>& exceptions);
QList<MeetingOccurrenceForSyncRequest>
meetingOccurrencesForSyncFromDeletedOccurrences(const QList<CalendarItemPtr>& occurrences);
// "yyyyMMdd'T'HHmmss'Z'" in GMT.
QString syncStyleDate(fnd::Date date);
} // namespace CalendarSyncRequestBuilder
