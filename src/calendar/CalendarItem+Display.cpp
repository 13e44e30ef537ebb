/*
 * Answers what the user interface asks about calendar items: which day an item ends on, which
 * loaded items fall in a range, who else attends and whether a cancellation needs a mail. The
 * store lookups share one helper that sorts by start and turns a failed fetch into an empty list,
 * so callers cannot tell failure from no match. The container filters work on items already loaded
 * and append to the destination without clearing it or looking for duplicates. The classification
 * marking added to the subject here has the form that subjectByRemovingClassification() takes off
 * again.
 */
#include "calendar/CalendarItem.h"
#include "mail/FileAttachment.h"
#include "mail/MessageEmailAddress.h"
#include "platform/foundation/Calendar.h"
#include "store/Folder.h"
#include "store/StoreLog.h"
#include "store/TKExchangeAccount.h"
#include "util/DateParser.h"

#include <cmath>

using namespace store;

namespace {
using DisplayA = _CalendarItemAttributes;
using DisplayR = _CalendarItemRelationships;

// The ascending sort matters to callers that take front(): they get the match with the earliest
// start.
CalendarItem::Items fetchDisplayItems(const ManagedObjectContextPtr& context, const Predicate& predicate) {
    auto request = FetchRequest::withEntityName(CalendarItem::entityName());
    request.predicate = predicate;
    request.sortDescriptors = {SortDescriptor{DisplayA::start, true}};
    return StoreLog::fetch<CalendarItem>(context, request).value_or(CalendarItem::Items{});
}

// Compares calendar days and ignores the time, so 00:10 and 23:50 of one day are equal, although
// 23:50 and 00:10 of the next day lie only twenty minutes apart.
bool sameLocalDay(fnd::Date a, fnd::Date b) {
    const fnd::Calendar calendar;
    return calendar.compareDate(a, b, fnd::CalendarUnit::Day) == std::strong_ordering::equal;
}
} // namespace

// False when either time is missing. An event that ends exactly at midnight ends on the following
// day and so is not a same-day event.
bool CalendarItem::isEventStartsAndEndsOnSameDay() const {
    const auto s = start();
    const auto e = end();
    return s && e && sameLocalDay(*s, *e);
}

// A timed event shows its real end. An all-day event shows the last day it covers, counted forward
// from its start.
std::optional<fnd::Date> CalendarItem::endDateForDisplay() const {
    if (!isAllDayEventValue())
        return end();
    const auto s = startDateConsideringAllDayEvent();
    if (!s)
        return std::nullopt;
    // Three days last 259200 seconds, which gives 3 - 1 = 2, so the last day shown is two days
    // after the start. Rounding absorbs a clock change: a day of 23 hours is 0.96 days, rounds to
    // 1 and adds no days.
    const int days = static_cast<int>(std::lround(duration() / 86400.0)) - 1;
    const fnd::Calendar calendar;
    return calendar.dateByAddingUnit(fnd::CalendarUnit::Day, days, *s);
}

// Once: a second save from the same editor (after a refused save, or "Edit Event" from the send
// sheet) would otherwise mark the subject twice.
void CalendarItem::appendClassificationToSubject() {
    if (classificationHeader().isEmpty())
        return;
    // The leading space and the brackets belong to the marking: subject "Plan" with header
    // "Internal" becomes "Plan [Internal]". The comparison below is case-sensitive, unlike the one
    // used for removal.
    const QString marking = QStringLiteral(" [%1]").arg(classificationHeader());
    if (!subject().endsWith(marking))
        setSubject(subject() + marking);
}

qint64 CalendarItem::attendeeCountNotIncludingOwnAccount() const {
    const auto account = exchangeAccount();
    qint64 count = 0;
    for (const auto& attendee : attendees()) {
        const auto address = attendee->emailAddress();
        const QString email = address ? address->emailAddress() : QString();
        // Leaves out only attendees known to be the account's own user. An attendee without an
        // address is counted, and without an account everyone is.
        if (email.isEmpty() || !account || !account->isAssociatedWithSMTPAddress(email))
            ++count;
    }
    return count;
}

// A cancellation message already attached by createCancelMessageItem() settles the matter.
// Otherwise the user must be the organizer and the account's version must parse as a number up to
// and including 14.1; no account means no mail.
bool CalendarItem::shouldSendMailForCancelledMeeting() {
    if (associatedMessageItemForDelete())
        return true;
    const auto account = exchangeAccount();
    bool ok = false;
    const double version = account ? account->easVersion().toDouble(&ok) : 0.0;
    return isSelfOrganizedMeeting() && ok && version <= 14.1;
}

std::vector<std::shared_ptr<FileAttachment>> CalendarItem::nonInlineAttachments() const {
    std::vector<std::shared_ptr<FileAttachment>> out;
    for (const auto& attachment : attachments()) {
        if (!attachment->isInlineValue())
            out.push_back(attachment);
    }
    return out;
}

QString CalendarItem::busyStatusString() const {
    return busyStatusString(busyStatusValue());
}

// An item is copied once if at least one of the three tests below holds, and skipped if it lacks a
// start or an end.
void CalendarItem::copyCalendarItemsFromSourceContainerToDestinationContainerFromDateToDate(
    const Items* source, Items* destination, fnd::Date from, fnd::Date to) {
    if (!source || !destination)
        return;
    for (const auto& item : *source) {
        const auto s = item->startDateConsideringAllDayEvent();
        const auto e = item->endDateConsideringAllDayEvent();
        if (!s || !e)
            continue;
        const double length = e->timeIntervalSinceDate(*s);
        // Both ends of the range count, so an item starting exactly at the upper limit is
        // included.
        const bool startsInRange = *s >= from && *s <= to;
        // The lower limit is excluded: a timed event that ends at the very moment the range begins
        // does not reach into it.
        const bool timedEndsInRange = !item->isAllDayEventValue() && *e > from && *e <= to;
        // Catches items that span the range with neither end inside it. For a range covering the
        // 10th, an event from noon on the 8th to noon on the 13th fails both tests above but
        // passes here, being longer than 86400 seconds and running past the range's start.
        const bool longAndOverlapping =
            length > 86400 && ((*s <= from && *e > from) || (*s < to && *e >= to));
        if (startsInRange || timedEndsInRange || longAndOverlapping)
            destination->push_back(item);
    }
}

// Timed items, and items without both dates, are passed over. Matches are added after whatever the
// destination already holds.
void CalendarItem::copyAllDayCalendarItemsFromSourceContainerToDestinationContainerForDate(
    const Items* source, Items* destination, fnd::Date date) {
    if (!source || !destination)
        return;
    for (const auto& item : *source) {
        if (!item->isAllDayEventValue())
            continue;
        const auto s = item->startDateConsideringAllDayEvent();
        const auto e = item->endDateConsideringAllDayEvent();
        if (!s || !e)
            continue;
        if (sameLocalDay(*s, date) || (*s <= date && date <= *e && e->timeIntervalSinceDate(date) > 86400))
            destination->push_back(item);
    }
}

// Finds occurrences through the client id, which also works before the server has assigned an item
// id. The series row can carry the same client id but is kept out by the instanceIdAsDate
// condition.
CalendarItem::Items
CalendarItem::findAllOccurrencesWithClientIdFolder(const QString& clientId,
                                                   const std::shared_ptr<Folder>& folder) {
    if (!folder || clientId.isEmpty())
        return {};
    return fetchDisplayItems(folder->managedObjectContext(), key(DisplayR::folder) == folder &&
                                                                 key(DisplayA::clientId) == clientId &&
                                                                 key(DisplayA::instanceIdAsDate).isNotNil());
}

// The range is tested against the start alone, with both limits included. An occurrence that began
// before the range and is still running in it is not returned.
CalendarItem::Items CalendarItem::findAllOccurrencesInclusiveFromDateToDateWithItemIdAccount(
    fnd::Date from, fnd::Date to, const QString& itemId, const std::shared_ptr<TKExchangeAccount>& account) {
    if (!account)
        return {};
    return fetchDisplayItems(account->managedObjectContext(),
                             key(DisplayR::exchangeAccount) == account && key(DisplayA::itemId) == itemId &&
                                 key(DisplayA::instanceIdAsDate).isNotNil() && key(DisplayA::start) >= from &&
                                 key(DisplayA::start) <= to);
}

// Collects series and single events with local changes in the given folders: modified, marked for
// delete, or without a server id but with a client id. The missing id is tested as null and as
// empty text because either can be stored. Occurrences are left out, even modified ones.
CalendarItem::Items
CalendarItem::touchedMeetingsWithAccountFolderIds(const std::shared_ptr<TKExchangeAccount>& account,
                                                  const QStringList& folderIds) {
    if (!account)
        return {};
    return fetchDisplayItems(
        account->managedObjectContext(),
        key(DisplayR::exchangeAccount) == account && key(QStringLiteral("folder.folderId")).in(folderIds) &&
            key(DisplayA::instanceIdAsDate).isNil() &&
            (key(DisplayA::isModified) == true || key(DisplayA::isMarkedForDelete) == true ||
             ((key(DisplayA::itemId).isNil() || key(DisplayA::itemId) == QStringLiteral("")) &&
              key(DisplayA::clientId).isNotNil())));
}

// Looks for a series or single event that has the same uid in the same folder but is stored under
// a different item id than the new one. If several match, the one with the earliest start is
// returned.
CalendarItemPtr
CalendarItem::findExpiredNonOccurrenceCalendarItemWithUidWhileNewItemIdIsAndParentFolderIdIsAccount(
    const QString& uid, const QString& newItemId, const QString& folderId,
    const std::shared_ptr<TKExchangeAccount>& account) {
    if (!account || uid.isEmpty())
        return nullptr;
    const auto items =
        fetchDisplayItems(account->managedObjectContext(),
                          key(DisplayR::exchangeAccount) == account && key(DisplayA::uid) == uid &&
                              key(QStringLiteral("folder.folderId")) == folderId &&
                              key(DisplayA::instanceIdAsDate).isNil() && key(DisplayA::itemId) != newItemId);
    return items.empty() ? nullptr : items.front();
}
