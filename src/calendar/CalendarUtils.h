// Small calendar helpers shared by the screens and the meeting mails: the availability of a
// meeting invitation against other events, response-type and invitee-status mappings, texts of
// durations and intervals, and the invitee value of the scheduling assistant.
#pragma once

#include "platform/foundation/Date.h"
#include "util/EasRecipient.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>

class CalendarItem;
namespace store {
class ManagedObjectContext;
class ManagedObjectID;
} // namespace store

namespace CalendarUtils {
// Walks the events, skipping cancelled ones, the meeting itself (same uid), free ones (busy status
// 0) and declined ones (response type 4); calls `result` once with (2, start of the first event
// overlapping [start, end)), else (1, nothing) when an event ends exactly at the start or starts
// exactly at the end, else (0, nothing).
void meetingInviteStatusFromSourceContainer(const QList<std::shared_ptr<CalendarItem>>& events,
                                            fnd::Date start, fnd::Date end, const QString& meetingInviteUid,
                                            const std::function<void(int, std::optional<fnd::Date>)>& result);
// Meeting response status 1 accept -> 3, 2 tentative -> 2, 3 decline -> 4, anything else -> 5.
qint32 responseTypeFromMeetingResponseStatus(qint64 status);
// "Day", "Week", "Month", "Agenda" for 0 to 3, else "None".
QString stringForCalendarContext(qint64 context);
// YES when the id or context is missing, the object is gone or deleted, or marked for delete.
bool isCalendarEventDeletedForObjectId(const std::optional<store::ManagedObjectID>& objectId,
                                       const std::shared_ptr<store::ManagedObjectContext>& context);
} // namespace CalendarUtils

namespace CalendarStrings {
// "%ld %@": the count of the largest whole unit (days, hours, minutes, seconds) of |seconds| with the
// unit word, singular below 2.
QString timeIntervalToStringWithInterval(double seconds);
// "%d h " and/or "%d min" for the interval between the dates.
QString getDurationFromStartTimeAndEndTime(fnd::Date start, fnd::Date end);
// "All Available" for 0, "%d Conflict" for 1, "%d Conflicts" otherwise.
QString inviteeConflictLabelTextForConflictCount(qint64 count);

// The date line of an event: for a timed event ending on a later local day than it starts
// "<full start date>, <start time>-", otherwise "<full start date>".
QString eventStartDateLabelText(std::optional<fnd::Date> start, std::optional<fnd::Date> end, bool isAllDay);
// The same two forms with the date as "MMMM d, yyyy" (no weekday), for the start of a series.
QString recurringEventStartDateLabelText(std::optional<fnd::Date> start, std::optional<fnd::Date> end,
                                         bool isAllDay);
// The time line: empty without a start; "All Day Event"; for a timed event ending on a later local
// day "<full end date>, <end time>"; otherwise "<start time> to <end time>".
QString startAndEndTimeLabel(std::optional<fnd::Date> start, std::optional<fnd::Date> end, bool isAllDay);
// The availability text of an invitation (status of meetingInviteStatusFromSourceContainer: 0 free,
// 1 adjacent, 2 conflicting), in the single or the next-in-series form; null for other statuses.
QString messageLabelForMeetingInviteStatus(qint64 status, bool isRecurring);
} // namespace CalendarStrings

// An invitee of the scheduling assistant: a recipient with its invitation state (0 not set,
// 1 accepted, 2 tentative, 3 declined, 4 available, 5 no information, 6 unavailable).
class InviteRecipient : public EasRecipient {
public:
    InviteRecipient(const QString& displayName, const QString& emailAddress)
        : EasRecipient(displayName, emailAddress) {}

    // ActiveSync attendee status 3 -> 1, 2 -> 2, 4 -> 3, anything else -> 5.
    static quint32 inviteStatusFromActiveSyncAttendeeStatus(qint64 status);
    void setInviteStatusWithAcceptanceStatus(qint64 status) {
        inviteStatus = inviteStatusFromActiveSyncAttendeeStatus(status);
    }
    // 4 when every character is "0" or "1"; at the first other one 6 for "2" or "3", else 5; 5 for
    // nothing. The status only: callers pass the meeting's own slots and keep the whole text in
    // mergedFreeBusy for the free-slot search.
    void setInviteStatusWithMergedFreeBusy(const QString& mergedFreeBusy);
    bool hasRespondedToMeeting() const { return inviteStatus == 1 || inviteStatus == 2 || inviteStatus == 3; }
    bool hasConflictingMeeting() const { return inviteStatus == 3 || inviteStatus == 6; }

    quint32 inviteStatus = 0;
    QString mergedFreeBusy;
};
