/*
 * Holds the store queries that find calendar items by account, folder, id, uid or date, without
 * changing or saving anything. Two conventions run through them: a null instanceIdAsDate means a
 * series or single event and a set one means an occurrence, while an empty itemId means the server
 * has not assigned an id yet. The fetches for edited, added and deletable items use these to sort
 * pending changes into lists. A failed fetch looks the same as no match: an empty list, or null
 * from the lookups that return one item.
 */
#include "activesync/commands/SyncResponse.h"
#include "calendar/CalendarItem.h"
#include "store/Folder.h"
#include "store/StoreLog.h"
#include "store/TKExchangeAccount.h"

#include <algorithm>

using namespace store;

namespace {

using CalA = _CalendarItemAttributes;
using CalR = _CalendarItemRelationships;

// Null and empty text both count as having no value, so both must be ruled out. This is the exact
// opposite of emptyText(), which lets the two split items into groups that do not overlap.
Predicate nonEmpty(const QString& attribute) {
    return key(attribute).isNotNil() && key(attribute) != QStringLiteral("");
}

Predicate emptyText(const QString& attribute) {
    return key(attribute).isNil() || key(attribute) == QStringLiteral("");
}

// Without sort descriptors the order is left to the store, so callers that take front() rely on
// there being one match or on any match being good enough.
CalendarItem::Items fetchItems(const ManagedObjectContextPtr& context, const Predicate& predicate,
                               std::vector<SortDescriptor> sort = {}) {
    auto request = FetchRequest::withEntityName(CalendarItem::entityName());
    request.predicate = predicate;
    request.sortDescriptors = std::move(sort);
    return StoreLog::fetch<CalendarItem>(context, request).value_or(CalendarItem::Items{});
}

// A missing account or folder gives an empty list at once, instead of running a query that
// compares a relationship with null.
CalendarItem::Items fetchInAccountFolder(const std::shared_ptr<TKExchangeAccount>& account,
                                         const std::shared_ptr<Folder>& folder, const Predicate& predicate) {
    if (!account || !folder)
        return {};
    return fetchItems(account->managedObjectContext(),
                      key(CalR::exchangeAccount) == account && key(CalR::folder) == folder && predicate);
}

} // namespace

// Requires a server id, so an item that was created locally and then modified is not listed here
// but among the added ones. No item can be in both lists.
CalendarItem::Items CalendarItem::fetchEditedBaseOrNormalCalendarItemsWithAccountAndFolder(
    const std::shared_ptr<TKExchangeAccount>& account, const std::shared_ptr<Folder>& folder) {
    return fetchInAccountFolder(account, folder,
                                key(CalA::isModified) == true && key(CalA::instanceIdAsDate).isNil() &&
                                    nonEmpty(CalA::itemId));
}

// The missing item id is what makes an item count as added; isModified is not consulted. A client
// id is required as well, so a row with neither id is left out.
CalendarItem::Items CalendarItem::fetchAddedBaseOrNormalCalendarItemsWithAccountAndFolder(
    const std::shared_ptr<TKExchangeAccount>& account, const std::shared_ptr<Folder>& folder) {
    return fetchInAccountFolder(account, folder,
                                key(CalA::instanceIdAsDate).isNil() && emptyText(CalA::itemId) &&
                                    nonEmpty(CalA::clientId));
}

// Items without a server id are not listed, even when marked. The fetch for edited items does not
// look at the mark, so an item that is both modified and marked is in both lists.
CalendarItem::Items CalendarItem::fetchDeletableBaseOrNormalCalendarItemsWithAccountAndFolder(
    const std::shared_ptr<TKExchangeAccount>& account, const std::shared_ptr<Folder>& folder) {
    return fetchInAccountFolder(account, folder,
                                key(CalA::isMarkedForDelete) == true && key(CalA::instanceIdAsDate).isNil() &&
                                    nonEmpty(CalA::itemId));
}

// Needs isException besides the mark, and prepareForDeleteCommit() sets both on a single deleted
// occurrence. When a whole series is deleted, that method only marks the occurrences, so those
// that were not exceptions stay out of this list and the series row stands for them.
CalendarItem::Items CalendarItem::fetchDeletableExceptionOccurrencesWithAccountAndFolder(
    const std::shared_ptr<TKExchangeAccount>& account, const std::shared_ptr<Folder>& folder) {
    return fetchInAccountFolder(account, folder,
                                key(CalA::isMarkedForDelete) == true && key(CalA::isException) == true &&
                                    key(CalA::instanceIdAsDate).isNotNil() && nonEmpty(CalA::itemId));
}

// The mark for deletion is not part of the query. deleteExceptionsAndCorrespondingOccurrences()
// depends on that, since it uses this lookup to find an occurrence and only then marks it. The
// instance date must match the stored one exactly.
CalendarItemPtr CalendarItem::fetchDeletableOccurrenceWithItemIdInstanceIdAsDateFolder(
    const QString& itemId, fnd::Date instance, const std::shared_ptr<Folder>& folder) {
    if (!folder)
        return nullptr;
    const auto items = fetchItems(folder->managedObjectContext(),
                                  key(CalR::folder) == folder && key(CalA::itemId) == itemId &&
                                      key(CalA::instanceIdAsDate) == instance);
    return items.empty() ? nullptr : items.front();
}

// The flag picks the attribute to compare: itemId when true, clientId when false. Occurrences can
// share the id of their series, so the null instanceIdAsDate condition is what makes the result
// the series and not one of its occurrences.
CalendarItemPtr CalendarItem::findBaseOrNormalCalendarItemWithItemIdFolderIsItemIdAServerId(
    const QString& itemId, const std::shared_ptr<Folder>& folder, bool isServerId) {
    if (!folder || itemId.isEmpty())
        return nullptr;
    const auto items = fetchItems(folder->managedObjectContext(),
                                  key(CalR::folder) == folder && key(CalA::instanceIdAsDate).isNil() &&
                                      key(isServerId ? CalA::itemId : CalA::clientId) == itemId);
    return items.empty() ? nullptr : items.front();
}

// Searches all folders of the account, unlike the lookups by item id above, which stay within one
// folder.
CalendarItemPtr
CalendarItem::findBaseOrNormalMeetingForUidAccount(const QString& uid,
                                                   const std::shared_ptr<TKExchangeAccount>& account) {
    if (!account || uid.isEmpty())
        return nullptr;
    const auto items = fetchItems(account->managedObjectContext(), key(CalR::exchangeAccount) == account &&
                                                                       key(CalA::uid) == uid &&
                                                                       key(CalA::instanceIdAsDate).isNil());
    return items.empty() ? nullptr : items.front();
}

// Uid and instance date together identify one occurrence. The date has to equal the stored value
// exactly; an occurrence that has been moved is still found by its instance date, not by its new
// start.
CalendarItemPtr CalendarItem::findOccurrenceWithInstanceIdAsDateUidAccount(
    fnd::Date instance, const QString& uid, const std::shared_ptr<TKExchangeAccount>& account) {
    if (!account)
        return nullptr;
    const auto items = fetchItems(account->managedObjectContext(),
                                  key(CalR::exchangeAccount) == account && key(CalA::uid) == uid &&
                                      key(CalA::instanceIdAsDate) == instance);
    return items.empty() ? nullptr : items.front();
}

// Occurrences already marked for delete are returned too. An empty id is refused because it could
// match occurrences of unrelated series that have no server id yet.
CalendarItem::Items
CalendarItem::findAllOccurrencesWithServerIdAccount(const QString& itemId,
                                                    const std::shared_ptr<TKExchangeAccount>& account) {
    if (!account || itemId.isEmpty())
        return {};
    return fetchItems(account->managedObjectContext(), key(CalR::exchangeAccount) == account &&
                                                           key(CalA::itemId) == itemId &&
                                                           key(CalA::instanceIdAsDate).isNotNil());
}

// Covers one series in one folder and, unlike the fetch for deletable exceptions, does not ask for
// isException.
CalendarItem::Items
CalendarItem::findAllMarkedForDeletedOccurrencesWithItemIdFolder(const QString& itemId,
                                                                 const std::shared_ptr<Folder>& folder) {
    if (!folder)
        return {};
    return fetchItems(folder->managedObjectContext(),
                      key(CalR::folder) == folder && key(CalA::itemId) == itemId &&
                          key(CalA::instanceIdAsDate).isNotNil() && key(CalA::isMarkedForDelete) == true);
}

// Only the occurrences are returned; a modified series row with the same item id is not among
// them.
CalendarItem::Items
CalendarItem::findAllEditedOccurrencesWithItemIdFolder(const QString& itemId,
                                                       const std::shared_ptr<Folder>& folder) {
    if (!folder)
        return {};
    return fetchItems(folder->managedObjectContext(),
                      key(CalR::folder) == folder && key(CalA::itemId) == itemId &&
                          key(CalA::instanceIdAsDate).isNotNil() && key(CalA::isModified) == true);
}

// A null recurrence selects single events and occurrences and leaves out the series row, which
// holds the pattern. Items marked for delete are included, and only the start is tested against
// the range.
CalendarItem::Items CalendarItem::findAllNonBaseMeetingsInclusiveFromDateToDateForAccount(
    fnd::Date from, fnd::Date to, const std::shared_ptr<TKExchangeAccount>& account) {
    if (!account)
        return {};
    return fetchItems(account->managedObjectContext(),
                      key(CalR::exchangeAccount) == account && key(CalR::recurrence).isNil() &&
                          key(CalA::start) >= from && key(CalA::start) <= to);
}

// The loop returns the first acceptable item, so the ascending sort is what makes it the next one.
// Cancellation is checked on the loaded items: if the earliest is a cancelled meeting and the
// second is not, the second is returned.
CalendarItemPtr
CalendarItem::findNextEventInclusiveFromDateToDateAccount(fnd::Date from, fnd::Date to,
                                                          const std::shared_ptr<TKExchangeAccount>& account) {
    if (!account)
        return nullptr;
    const auto items = fetchItems(account->managedObjectContext(),
                                  key(CalR::exchangeAccount) == account && key(CalR::recurrence).isNil() &&
                                      key(CalA::start) >= from && key(CalA::start) <= to &&
                                      key(CalA::isMarkedForDelete) != true && key(CalA::responseType) != 4,
                                  {SortDescriptor{CalA::start, true}});
    for (const auto& item : items) {
        if (!item->isCancelledMeeting())
            return item;
    }
    return nullptr;
}

// For a range from 9:00 to 17:00, an event from 8:00 to 10:00 is found because it reaches into the
// range, while one from 8:00 to 9:00 is not, since its end must be later than the range's start.
// One starting at exactly 17:00 is still found.
CalendarItem::Items CalendarItem::findDisplayableCalendarItemsFromToDateAccount(
    fnd::Date from, fnd::Date to, const std::shared_ptr<TKExchangeAccount>& account) {
    if (!account)
        return {};
    // Starting in the range, or starting before it and ending after its start.
    return fetchItems(account->managedObjectContext(),
                      key(CalR::exchangeAccount) == account && key(CalR::recurrence).isNil() &&
                          key(CalA::isMarkedForDelete) != true && key(CalA::responseType) != 4 &&
                          ((key(CalA::start) >= from && key(CalA::start) <= to) ||
                           (key(CalA::start) < from && key(CalA::end) > from)),
                      {SortDescriptor{CalA::start, true}});
}

// Returns the occurrences' actual start times, not their instance dates, so a moved occurrence
// appears at its new time. Occurrences without a start are skipped, and equal times are kept as
// duplicates.
std::vector<fnd::Date>
CalendarItem::sortedOccurrenceDatesForBaseMeetingWithItemIdFolder(const QString& itemId,
                                                                  const std::shared_ptr<Folder>& folder) {
    if (!folder)
        return {};
    std::vector<fnd::Date> dates;
    for (const auto& item : fetchItems(folder->managedObjectContext(),
                                       key(CalR::folder) == folder && key(CalA::itemId) == itemId &&
                                           key(CalA::instanceIdAsDate).isNotNil(),
                                       {SortDescriptor{CalA::start, true}})) {
        if (const auto s = item->start())
            dates.push_back(*s);
    }
    std::sort(dates.begin(), dates.end());
    return dates;
}

// Gathers the server ids of all four kinds of command and looks them up in one query instead of
// one fetch per command. Ids of added commands are included, so an item the server adds again can
// be matched to the row already stored.
CalendarItem::Items
CalendarItem::existingCalendarItemForCommandsFolder(const SyncCommands& commands,
                                                    const std::shared_ptr<Folder>& folder) {
    if (!folder)
        return {};
    QStringList ids;
    for (const auto& c : commands.addedCommands())
        ids << c.serverId;
    for (const auto& c : commands.changedCommands())
        ids << c.serverId;
    for (const auto& c : commands.deletedCommands())
        ids << c.serverId;
    for (const auto& c : commands.softDeletedCommands())
        ids << c.serverId;
    // With no commands there is nothing to match, and the store is not queried.
    if (ids.isEmpty())
        return {};
    // Only series and single events are returned. Their occurrences can carry the same item id and
    // would otherwise appear as further matches for one command.
    return fetchItems(folder->managedObjectContext(), key(CalR::folder) == folder &&
                                                          key(CalA::instanceIdAsDate).isNil() &&
                                                          key(CalA::itemId).in(ids));
}
