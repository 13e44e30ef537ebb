/*
 * Stores the occurrences of a recurring item as separate items. regenerateAllOccurrences deletes
 * the stored ones and calls generateOccurrences, which takes the starts inside a window around
 * now, inserts an item for each start no exception deletes, copies the series' values and lays the
 * exception's values on top. The window moves with the current time, so the stored set depends on
 * when it was last generated.
 */
#include "calendar/CalendarItem.h"
#include "calendar/RecurrenceProcessor.h"
#include "mail/MessageEmailAddress.h"
#include "platform/foundation/Calendar.h"
#include "store/StoreLog.h"
#include "store/TKExchangeAccount.h"

#include <QtCore/QHash>

namespace {

// The occurrence window: from six months before now to twelve months after.
std::pair<fnd::Date, fnd::Date> occurrenceWindow() {
    const fnd::Date now = fnd::Date::now();
    const fnd::Calendar calendar;
    const auto from = calendar.dateByAddingUnit(fnd::CalendarUnit::Month, -6, now);
    const auto to = calendar.dateByAddingUnit(fnd::CalendarUnit::Month, 12, now);
    // Fixed day counts stand in when the calendar yields no date: 183 * 86400 is 15811200 seconds
    // back.
    return {from.value_or(now.addingTimeInterval(-183.0 * 86400)),
            to.value_or(now.addingTimeInterval(366.0 * 86400))};
}

} // namespace

void CalendarItem::generateOccurrences() {
    const auto r = recurrence();
    const auto seriesStart = start();
    if (!r || !seriesStart || isOccurrence())
        return;
    const auto context = managedObjectContext();
    const auto self = std::static_pointer_cast<CalendarItem>(shared_from_this());
    const auto [from, to] = occurrenceWindow();
    const double length = duration();
    // The exceptions by original start (the last one wins, as it always did).
    QHash<qint64, std::shared_ptr<MeetingException>> exceptionByStart;
    for (const auto& e : exceptions()) {
        // The key is the regular start in milliseconds and must match the generated instance
        // exactly; an exception without one is ignored.
        if (const auto original = e->exceptionOriginalStartTime())
            exceptionByStart.insert(original->msecsSinceEpoch(), e);
    }
    for (const fnd::Date instance :
         RecurrenceProcessor::generateMeetingOccurrenceStartDatesForMeetingFromDateToDate(*this, from, to)) {
        const auto exception = exceptionByStart.value(instance.msecsSinceEpoch());
        if (exception && exception->deletedOccurrenceValue())
            continue;
        auto occurrence = insertInManagedObjectContext(context);
        if (!occurrence)
            continue;
        // Attributes go first because the copied instanceIdAsDate, start and end are the series'
        // own and are overwritten below. The two marks are left out so that a pending edit or
        // deletion of the series does not pass to the occurrence.
        for (const QString& name : entity().attributeNames()) {
            if (name != _CalendarItemAttributes::isModified &&
                name != _CalendarItemAttributes::isMarkedForDelete)
                occurrence->setValueForKey(name, valueForKey(name));
        }
        occurrence->setInstanceIdAsDate(instance);
        occurrence->setStart(instance);
        occurrence->setEnd(instance.addingTimeInterval(length));
        occurrence->setExchangeAccount(exchangeAccount());
        occurrence->setFolder(folder());
        occurrence->setNativeCalendarAccount(nativeCalendarAccount());
        // The attendees and notes stay with the series (or the exception): the occurrence reads
        // them there.
        occurrence->setSeries(self);
        // Organizer and location are cloned because refilling the series deletes its own rows of
        // both.
        if (const auto o = organizer())
            occurrence->setOrganizer(MessageEmailAddress::createCloneFromOther(*o, context));
        if (const auto l = meetingLocation())
            occurrence->setMeetingLocation(l->copyInContext(context));
        // Only values the exception carries replace those of the series. instanceIdAsDate keeps
        // the regular start: when a 09:00 instance is moved to 11:00, start becomes 11:00 and the
        // instance id stays 09:00.
        if (exception) {
            occurrence->setIsException(true);
            if (exception->startTime())
                occurrence->setStart(exception->startTime());
            if (exception->endTime())
                occurrence->setEnd(exception->endTime());
            if (!exception->subject().isNull())
                occurrence->setSubject(exception->subject());
            if (!exception->location().isNull())
                occurrence->setLocation(exception->location());
            if (exception->busyStatus())
                occurrence->setBusyStatus(exception->busyStatus());
            if (exception->meetingStatus())
                occurrence->setMeetingStatus(exception->meetingStatus());
            if (exception->allDayEvent())
                occurrence->setIsAllDayEvent(exception->allDayEvent());
            if (exception->reminder())
                occurrence->setReminderMinutesBeforeStart(QString::number(*exception->reminder()));
            if (exception->responseType())
                occurrence->setResponseType(exception->responseType());
            if (const auto l = exception->meetingLocation())
                occurrence->setMeetingLocation(l->copyInContext(context));
        }
    }
}

void CalendarItem::regenerateAllOccurrences() {
    if (isOccurrence())
        return;
    const auto context = managedObjectContext();
    if (!itemId().isEmpty()) {
        for (const auto& occurrence : findAllOccurrencesWithServerIdAccount(itemId(), exchangeAccount())) {
            // The lookup is by account, so the folder test leaves occurrences stored elsewhere
            // alone.
            if (occurrence->folder() == folder())
                context->deleteObject(occurrence);
        }
    }
    // Must follow the deletion, which could otherwise take the new items too. If the item no
    // longer has a recurrence, nothing is added and the old occurrences are simply gone.
    generateOccurrences();
}
