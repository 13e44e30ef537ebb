// The attendees of an event as another context holds them, the attendees' answers after an edit,
// items by instance id, the displayable items with device calendars, and the location queries.
#include "activesync/wbxml/ActiveSyncDates.h"
#include "calendar/CalendarItem.h"
#include "calendar/EmailMeetingRequestItem.h"
#include "calendar/NativeCalendarAccount.h"
#include "calendar/ParlaneUrlParser.h"
#include "logging/TvnLog.h"
#include "mail/MessageEmailAddress.h"
#include "store/Folder.h"
#include "store/StoreLog.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"

using namespace store;

namespace {

using AttA = _CalendarItemAttributes;
using AttR = _CalendarItemRelationships;

// A null context and a failed fetch both give an empty list, so callers cannot tell either from
// "nothing matches".
CalendarItem::Items fetchAttendeeItems(const ManagedObjectContextPtr& context, const Predicate& predicate,
                                       std::vector<SortDescriptor> sort = {}) {
    if (!context)
        return {};
    auto request = FetchRequest::withEntityName(CalendarItem::entityName());
    request.predicate = predicate;
    request.sortDescriptors = std::move(sort);
    return StoreLog::fetch<CalendarItem>(context, request).value_or(CalendarItem::Items{});
}

// Tests for both nil and "", as a location may be stored either way.
Predicate nonEmptyLocation() {
    return key(AttA::location).isNotNil() && key(AttA::location) != QStringLiteral("");
}

QString addressOf(const AttendeeItem& attendee) {
    const auto address = attendee.emailAddress();
    return address ? address->emailAddress() : QString();
}

} // namespace

namespace {

// The series' exception for the occurrence's original start, or null.
MeetingExceptionPtr exceptionOf(const CalendarItem& series, fnd::Date instance) {
    // Compared with the original start, not the present one: an occurrence moved from 10:00 to
    // 11:00 is still found under 10:00. The match is exact, so a second's difference finds
    // nothing.
    for (const auto& exception : series.exceptions()) {
        if (exception->exceptionOriginalStartTime() == instance)
            return exception;
    }
    return nullptr;
}

} // namespace

// Reads in three steps: the item's own rows, then those of the series' exception for this
// occurrence, then the series' rows. The later steps apply only when the item has no rows and has
// an instance id. The returned rows may therefore belong to the series or an exception, and
// changing one changes it there; code that edits goes through ownAttendeesForChange.
std::vector<std::shared_ptr<AttendeeItem>> CalendarItem::attendees() const {
    auto own = _CalendarItem::attendees();
    const auto instance = instanceIdAsDate();
    const auto base = own.empty() && instance ? series() : nullptr;
    if (!base)
        return own;
    if (const auto exception = exceptionOf(*base, *instance)) {
        auto changed = exception->attendees();
        // An exception without attendees counts as not having changed them, so the series' list is
        // used.
        if (!changed.empty())
            return changed;
    }
    // The series' own rows: a series never reads another item's attendees.
    return base->ownAttendees();
}

// Falls back in the same order as attendees(): own notes, the exception's body, the series' notes.
// The result may be a row shared with the series.
std::shared_ptr<BodyItem> CalendarItem::meetingNotes() const {
    auto own = _CalendarItem::meetingNotes();
    const auto instance = instanceIdAsDate();
    const auto base = !own && instance ? series() : nullptr;
    if (!base)
        return own;
    if (const auto exception = exceptionOf(*base, *instance); exception && exception->itemBody())
        return exception->itemBody();
    return base->ownMeetingNotes();
}

// Gives an occurrence rows of its own before they are edited. If an occurrence without rows reads
// three attendees from its series, three copies are made and linked to it, and the series' rows
// keep their values. Items that have rows, and items that are not occurrences, get their present
// list back unchanged.
std::vector<std::shared_ptr<AttendeeItem>> CalendarItem::ownAttendeesForChange() {
    auto own = ownAttendees();
    if (!own.empty() || !isOccurrence())
        return own;
    const auto context = managedObjectContext();
    const auto self = std::static_pointer_cast<CalendarItem>(shared_from_this());
    for (const auto& attendee : attendees()) {
        if (auto row = attendee->copyInContext(context)) {
            // The link makes the copy one of this item's rows. `own` was read before the copying,
            // so each copy is also added to it by hand.
            row->setCalendarItem(self);
            own.push_back(row);
        }
    }
    return own;
}

// Looks up the same event in `context` and returns the attendees it has there. Rows found by a
// fetch belong to `context`, whereas the fallbacks return what this item itself reads.
std::vector<std::shared_ptr<AttendeeItem>>
CalendarItem::actualAttendeeArrayWithManagedContext(const ManagedObjectContextPtr& context) const {
    const auto own = attendees();
    const auto account = exchangeAccount();
    const auto when = start();
    // Without a start or an account the event cannot be matched in the other context, so this
    // item's own reading is the answer.
    if (!context || !account || !when)
        return {own.begin(), own.end()};
    // The account as the other context holds it (matched by its object id).
    const auto accountThere = context->objectWithID(account->objectID());
    const Predicate common = key(AttR::exchangeAccount) == accountThere && key(AttA::start) == *when &&
                             key(AttA::itemId) == itemId();
    const auto attendeesOf = [](const CalendarItemPtr& item) {
        const auto found = item->attendees();
        return std::vector<std::shared_ptr<AttendeeItem>>(found.begin(), found.end());
    };
    if (isOccurrence()) {
        // An occurrence that already reads attendees, its own or inherited, returns them without a
        // fetch.
        if (!own.empty())
            return {own.begin(), own.end()};
        // The start in `common` picks the one occurrence out of those sharing the item id and uid;
        // the instance id test leaves out the series row, which may start at the same time.
        const auto occurrences = fetchAttendeeItems(context, common && key(AttA::uid) == uid() &&
                                                                 key(AttA::instanceIdAsDate).isNotNil());
        return occurrences.empty() ? std::vector<std::shared_ptr<AttendeeItem>>()
                                   : attendeesOf(occurrences.front());
    }
    // The series is tried before the single event. The first match decides even when it has no
    // attendees: the result is then empty, and the fallback at the end is not reached.
    const auto series = fetchAttendeeItems(context, common && key(AttR::recurrence).isNotNil());
    if (!series.empty())
        return attendeesOf(series.front());
    // A single event has neither a recurrence nor an instance id.
    const auto single = fetchAttendeeItems(context, common && key(AttR::recurrence).isNil() &&
                                                        key(AttA::instanceIdAsDate).isNil());
    if (!single.empty())
        return attendeesOf(single.front());
    return {own.begin(), own.end()};
}

// Can be above zero while actualAttendeeArrayWithManagedContext returns nothing: if the event has
// no attendees in `context` but this item reads three, the count is 3.
qint64 CalendarItem::attendeeCountwithManagedContext(const ManagedObjectContextPtr& context) const {
    const auto actual = actualAttendeeArrayWithManagedContext(context);
    if (!actual.empty())
        return static_cast<qint64>(actual.size());
    return static_cast<qint64>(attendees().size());
}

// After a changed recurrence every answer is reset to 0; otherwise attendees that were already
// saved get their saved answers back.
void CalendarItem::updateAttendeesStatusForRecurrenceChanged(bool recurrenceChanged) {
    // Taken through ownAttendeesForChange because statuses are written below: an occurrence must
    // not alter the answers stored on its series.
    const auto current = ownAttendeesForChange();
    if (recurrenceChanged) {
        for (const auto& attendee : current)
            attendee->setAttendeeStatusValue(0);
        return;
    }
    // The saved attendees and their saved answers, by address, as a context of their own reads them.
    const auto context = managedObjectContext();
    const auto coordinator = context ? context->persistentStoreCoordinator() : nullptr;
    // A temporary id means the item was never saved, so there are no answers to restore.
    if (!coordinator || objectID().isTemporaryID())
        return;
    // A separate context is needed because this item's own context would return the edited objects
    // instead of the stored values.
    const auto reader = ManagedObjectContextUtils::createContextWithPersistentStoreCoordinator(coordinator);
    const auto saved = std::dynamic_pointer_cast<CalendarItem>(reader->existingObjectWithID(objectID()));
    if (!saved)
        return;
    QHash<QString, std::optional<qint32>> savedStatus;
    for (const auto& attendee : saved->attendees()) {
        const QString address = addressOf(*attendee).toLower();
        // Addresses are compared in lower case and the first of any duplicates wins. Rows without
        // an address are left out, so they match nothing below.
        if (!address.isEmpty() && !savedStatus.contains(address))
            savedStatus.insert(address, attendee->attendeeStatus());
    }
    for (const auto& attendee : current) {
        const auto it = savedStatus.constFind(addressOf(*attendee).toLower());
        // An attendee added by the edit has no saved answer and keeps the status it has.
        if (it == savedStatus.constEnd())
            continue;
        attendee->setAttendeeStatus(*it);
    }
}

CalendarItemPtr CalendarItem::calendarItemWithInstanceIdUidItemId(const QString& instanceId,
                                                                  const QString& uid, const QString& itemId,
                                                                  const ManagedObjectContextPtr& context) {
    // An instance id that does not parse gives null before any fetch.
    const auto instance = ActiveSyncDates::parseCompactDateTime(instanceId);
    if (!instance)
        return nullptr;
    // All three must match, because the occurrences of one series may share the uid and item id
    // and differ only in the instance.
    const auto items = fetchAttendeeItems(context, key(AttA::instanceIdAsDate) == *instance &&
                                                       key(AttA::uid) == uid && key(AttA::itemId) == itemId);
    return items.empty() ? nullptr : items.front();
}

namespace {

// The events to show in a range (findDisplayableCalendarItemsFromToDateAccountNativeCalendarAccounts).
std::optional<Predicate>
displayablePredicate(fnd::Date from, fnd::Date to, const std::shared_ptr<TKExchangeAccount>& account,
                     const ManagedObjectContextPtr& context,
                     const std::vector<std::shared_ptr<NativeCalendarAccount>>& nativeCalendarAccounts) {
    // No value means there is nobody whose events could be shown; callers then return an empty
    // list without a fetch.
    if (!context || (!account && nativeCalendarAccounts.empty()))
        return std::nullopt;
    QVariantList calendars;
    for (const auto& calendar : nativeCalendarAccounts) {
        if (calendar)
            calendars << QVariant::fromValue(calendar->objectID());
    }
    Predicate owner = key(AttR::nativeCalendarAccount).in(calendars);
    // The account is looked up again by object id, since the one passed in may belong to another
    // context. Its events are joined by "or" with those of the device calendars.
    if (account)
        owner = key(AttR::exchangeAccount) == context->objectWithID(account->objectID()) || owner;
    // Rows with a recurrence are left out, so a series appears only through its occurrences. For a
    // range of 09:00 to 17:00, an event starting at exactly 17:00 is included, one from 08:30 to
    // 09:30 is included as it runs into the range, and one from 08:00 to 09:00 is not.
    return owner && key(AttR::recurrence).isNil() && key(AttA::isMarkedForDelete) != true &&
           key(AttA::responseType) != 4 &&
           ((key(AttA::start) >= from && key(AttA::start) <= to) ||
            (key(AttA::start) < from && key(AttA::end) > from));
}

} // namespace

CalendarItem::Items CalendarItem::findDisplayableCalendarItemsFromToDateAccountNativeCalendarAccounts(
    fnd::Date from, fnd::Date to, const std::shared_ptr<TKExchangeAccount>& account,
    const ManagedObjectContextPtr& context,
    const std::vector<std::shared_ptr<NativeCalendarAccount>>& nativeCalendarAccounts) {
    const auto predicate = displayablePredicate(from, to, account, context, nativeCalendarAccounts);
    return predicate ? fetchAttendeeItems(context, *predicate, {SortDescriptor{AttA::start, true}}) : Items{};
}

// Selects the same events in the same order as the function above, through the shared predicate
// and the same sort. Only the request differs: it sets a batch size of 1 and names the properties
// that unloaded rows are to hold. A change to what is displayable belongs in displayablePredicate,
// so that both stay alike.
CalendarItem::Items CalendarItem::findDisplayableCalendarItemsHoldingTheirMarksFromToDate(
    fnd::Date from, fnd::Date to, const std::shared_ptr<TKExchangeAccount>& account,
    const ManagedObjectContextPtr& context,
    const std::vector<std::shared_ptr<NativeCalendarAccount>>& nativeCalendarAccounts) {
    const auto predicate = displayablePredicate(from, to, account, context, nativeCalendarAccounts);
    if (!predicate)
        return {};
    auto request = FetchRequest::withEntityName(CalendarItem::entityName());
    request.predicate = *predicate;
    request.sortDescriptors = {SortDescriptor{AttA::start, true}};
    request.fetchBatchSize = 1;
    request.propertiesHeldByFaults = {
        AttA::end, AttA::isAllDayEvent, AttA::timeZoneId,    AttA::instanceIdAsDate,
        AttA::uid, AttA::subject,       AttA::meetingStatus, AttA::responseType};
    return StoreLog::fetch<CalendarItem>(context, request).value_or(Items{});
}

CalendarItem::Items CalendarItem::allCalendarItemsWithNonEmptyLocationInManagedObjectContext(
    const ManagedObjectContextPtr& context) {
    // Neither owner nor date is restricted, so this covers series, occurrences and single events
    // of all accounts in the context.
    return fetchAttendeeItems(context, nonEmptyLocation());
}

QString CalendarItem::plnKeyFromLocation() const {
    const auto location = meetingLocation();
    if (!location)
        return {};
    // The meeting is searched for in the location's display name; a missing location and a text
    // without a meeting both give an empty string.
    const auto parser = ParlaneUrlParser::meetingInText(location->displayName());
    return parser ? parser->meetingIdText() : QString();
}

// Finds the base meeting by the occurrence's item id and folder, then finds or creates the
// exception for its instance date. A call may thus add a row to the store's context. Null means
// that the item is no occurrence or that no base meeting was found.
MeetingExceptionPtr MeetingException::meetingExceptionForOccurrence(const CalendarItemPtr& occurrence) {
    if (!occurrence || !occurrence->instanceIdAsDate())
        return nullptr;
    const auto folder = occurrence->folder();
    auto series = CalendarItem::findBaseOrNormalCalendarItemWithItemIdFolderIsItemIdAServerId(
        occurrence->itemId(), folder, true);
    // The item id is first taken as a server id, and only if that finds nothing is the lookup
    // repeated with the flag off.
    if (!series)
        series = CalendarItem::findBaseOrNormalCalendarItemWithItemIdFolderIsItemIdAServerId(
            occurrence->itemId(), folder, false);
    if (!series) {
        TVN_LOG(TVNLOG_ERROR, u"meetingExceptionForOccurrence - no base meeting for itemId=%@",
                occurrence->itemId());
        return nullptr;
    }
    return findOrCreateWithOriginalStartDateForBaseMeeting(*occurrence->instanceIdAsDate(), series);
}

std::vector<MeetingExceptionPtr> MeetingException::allExceptionsWithNonEmptyLocationInManagedObjectContext(
    const ManagedObjectContextPtr& context) {
    if (!context)
        return {};
    // Exceptions are an entity of their own, so a location set only on an exception is not found
    // by the CalendarItem query and needs this one.
    auto request = FetchRequest::withEntityName(entityName());
    request.predicate = key(_MeetingExceptionAttributes::location).isNotNil() &&
                        key(_MeetingExceptionAttributes::location) != QStringLiteral("");
    return StoreLog::fetch<MeetingException>(context, request).value_or(std::vector<MeetingExceptionPtr>{});
}

std::vector<std::shared_ptr<EmailMeetingRequestItem>>
EmailMeetingRequestItem::allEmailMeetingsWithNonEmptyLocationInManagedObjectContext(
    const ManagedObjectContextPtr& context) {
    // As with the other location queries, a null context and a failed fetch both end as an empty
    // list.
    if (!context)
        return {};
    auto request = FetchRequest::withEntityName(entityName());
    request.predicate = key(_EmailMeetingRequestItemAttributes::location).isNotNil() &&
                        key(_EmailMeetingRequestItemAttributes::location) != QStringLiteral("");
    return StoreLog::fetch<EmailMeetingRequestItem>(context, request)
        .value_or(std::vector<std::shared_ptr<EmailMeetingRequestItem>>{});
}
