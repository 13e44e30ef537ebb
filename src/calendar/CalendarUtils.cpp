/*
 * Calculates availability, status codes and display texts for calendar events and invitees. The
 * free functions keep no state and work from their arguments, apart from the current locale and
 * the store context passed in for the deletion check. Only the invitee methods at the end change
 * an object, where the latest call decides the status.
 */
#include "calendar/CalendarUtils.h"

#include "calendar/CalendarItem.h"
#include "platform/foundation/Locale.h"
#include "util/NumberArabicSupport.h"

#include <cmath>

namespace CalendarUtils {

void meetingInviteStatusFromSourceContainer(
    const QList<std::shared_ptr<CalendarItem>>& events, fnd::Date start, fnd::Date end,
    const QString& meetingInviteUid, const std::function<void(int, std::optional<fnd::Date>)>& result) {
    bool adjacent = false;
    for (const auto& event : events) {
        // Null entries are skipped too. An event that passes here but lacks a start or end is
        // dropped below, as it cannot be compared.
        if (!event || event->isCancelledMeeting() || event->uid() == meetingInviteUid ||
            event->busyStatusValue() == 0 || event->responseTypeValue() == 4)
            continue;
        const auto s = event->startDateConsideringAllDayEvent();
        const auto e = event->endDateConsideringAllDayEvent();
        if (!s || !e)
            continue;
        // Both comparisons are strict, so touching is not overlapping. For an invitation from
        // 10:00 to 11:00, an event from 10:30 to 11:30 reports 2 with 10:30. The first overlap in
        // list order wins, which need not be the earliest.
        if (*s<end&& * e> start) {
            result(2, s);
            return;
        }
        // Only remembered, not reported yet, because a later event may still overlap: one from
        // 9:00 to 10:00 leads to 1 only if the whole list has no conflict.
        if (*e == start || *s == end)
            adjacent = true;
    }
    result(adjacent ? 1 : 0, std::nullopt);
}

qint32 responseTypeFromMeetingResponseStatus(qint64 status) {
    switch (status) {
    case 1:
        return 3;
    case 2:
        return 2;
    case 3:
        return 4;
    default:
        return 5;
    }
}

QString stringForCalendarContext(qint64 context) {
    switch (context) {
    case 0:
        return QStringLiteral("Day");
    case 1:
        return QStringLiteral("Week");
    case 2:
        return QStringLiteral("Month");
    case 3:
        return QStringLiteral("Agenda");
    default:
        return QStringLiteral("None");
    }
}

bool isCalendarEventDeletedForObjectId(const std::optional<store::ManagedObjectID>& objectId,
                                       const std::shared_ptr<store::ManagedObjectContext>& context) {
    if (!objectId || !context)
        return true;
    const auto object = context->existingObjectWithID(*objectId);
    if (!object || object->isDeleted())
        return true;
    const auto item = std::dynamic_pointer_cast<CalendarItem>(object);
    // An existing object that is not a calendar item fails the cast and counts as not deleted.
    return item && item->isMarkedForDeleteValue();
}

} // namespace CalendarUtils

namespace CalendarStrings {

namespace {
QString localizedCount(qint64 n) {
    return fnd::Locale::current().languageCode() == u"ar"
               ? NumberArabicSupport::covertIndoArabicNumberToEasternArabic(n)
               : QString::number(n);
}
} // namespace

QString timeIntervalToStringWithInterval(double seconds) {
    const qint64 s = static_cast<qint64>(std::fabs(seconds));
    struct Unit {
        qint64 length;
        const char* singular;
        const char* plural;
    };
    // Must stay ordered from largest to smallest, as the first unit that fits is used. The rest is
    // cut off, not rounded: 5400 seconds give "1 hour". The last entry is accepted even with count
    // 0, so 0.4 gives "0 seconds".
    static constexpr Unit kUnits[] = {
        {86400, "day", "days"}, {3600, "hour", "hours"}, {60, "minute", "minutes"}, {1, "second", "seconds"}};
    for (const Unit& unit : kUnits) {
        const qint64 count = s / unit.length;
        if (count >= 1 || unit.length == 1)
            return QStringLiteral("%1 %2").arg(count).arg(
                QString::fromLatin1(count == 1 ? unit.singular : unit.plural));
    }
    return QString();
}

QString getDurationFromStartTimeAndEndTime(fnd::Date start, fnd::Date end) {
    // Seconds are cut off and the order of the dates does not matter. 5400 seconds give "1 h 30
    // min", 7200 give "2 h " with its trailing blank, and 30 give "0 min", as the text is never
    // left empty.
    const qint64 minutes = static_cast<qint64>(std::fabs(end.timeIntervalSinceDate(start))) / 60;
    QString out;
    if (minutes / 60 > 0)
        out += QStringLiteral("%1 h ").arg(minutes / 60);
    if (minutes % 60 > 0 || out.isEmpty())
        out += QStringLiteral("%1 min").arg(minutes % 60);
    return out;
}

QString inviteeConflictLabelTextForConflictCount(qint64 count) {
    if (count == 0)
        return QStringLiteral("All Available");
    return (count == 1 ? QStringLiteral("%1 Conflict") : QStringLiteral("%1 Conflicts"))
        .arg(localizedCount(count));
}

} // namespace CalendarStrings

quint32 InviteRecipient::inviteStatusFromActiveSyncAttendeeStatus(qint64 status) {
    switch (status) {
    case 3:
        return 1;
    case 2:
        return 2;
    case 4:
        return 3;
    default:
        return 5;
    }
}

void InviteRecipient::setInviteStatusWithMergedFreeBusy(const QString& merged) {
    mergedFreeBusy = merged;
    if (merged.isEmpty()) {
        inviteStatus = 5;
        return;
    }
    // The first character other than 0 or 1 decides and the rest is ignored: "0120" gives 6, while
    // "0142" gives 5 because the 4 comes before the 2.
    for (const QChar c : merged) {
        if (c == u'0' || c == u'1')
            continue;
        inviteStatus = (c == u'2' || c == u'3') ? 6 : 5;
        return;
    }
    inviteStatus = 4;
}
