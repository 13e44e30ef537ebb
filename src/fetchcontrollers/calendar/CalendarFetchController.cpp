/*
 * Lists the calendar items of one account and of the chosen device calendars, ordered by start and
 * optionally cut into day sections. Construction fixes the entity and the sort order; the filter
 * is built later, when performFetch finds the predicate marked stale and calls searchPredicate.
 * The upcoming-events variant narrows that same filter to a time window, and its first event is
 * read from the fetched results, so a fetch must come before it.
 */
#include "fetchcontrollers/calendar/CalendarFetchController.h"

#include "calendar/CalendarItem.h"
#include "calendar/NativeCalendarAccount.h"
#include "store/TKExchangeAccount.h"

#include <QtCore/QDateTime>

namespace {

using CalendarKeys = _CalendarItemAttributes;
using CalendarLinks = _CalendarItemRelationships;

// The declined response type.
constexpr qint64 kResponseTypeDeclined = 4;

} // namespace

CalendarFetchController::CalendarFetchController(
    const QString& cacheName, ItemsViewPtr itemsView, const QString& sectionKeyPath,
    std::shared_ptr<TKExchangeAccount> exchangeAccount,
    std::vector<std::shared_ptr<NativeCalendarAccount>> nativeCalendarAccounts,
    store::ManagedObjectContextPtr context)
    : FetchResultsControllerAndDelegate(cacheName, std::move(itemsView), CalendarItem::entityName(),
                                        calendarSortDescriptors(), sectionKeyPath, 0, std::move(context))
    , exchangeAccount_(std::move(exchangeAccount))
    , nativeCalendarAccounts_(std::move(nativeCalendarAccounts)) {
    // Sections follow local days: at UTC+2 a start of 23:30 UTC falls under the next day. The
    // ascending start order keeps a day's items together, and an item without a start gets an
    // empty name.
    if (sectionKeyPath == u"startDateWithoutTime") {
        fetchedResultsController().setSectionNameFunction([](store::ManagedObject& object) {
            const auto* item = dynamic_cast<CalendarItem*>(&object);
            const auto start = item ? item->start() : std::nullopt;
            return start ? start->toQDateTime().toLocalTime().date().toString(Qt::ISODate) : QString();
        });
    }
    // Building the predicate is left to performFetch, because a virtual call from this constructor
    // would not reach a subclass's override.
    setNeedNewPredicate(true);
}

std::vector<store::SortDescriptor> CalendarFetchController::calendarSortDescriptors() {
    // Among equal starts the descending flag puts all-day events (true) before timed ones.
    return {store::SortDescriptor{CalendarKeys::start, true, store::SortComparator::Compare},
            store::SortDescriptor{CalendarKeys::isAllDayEvent, false, store::SortComparator::Compare}};
}

std::optional<std::vector<store::SortDescriptor>> CalendarFetchController::sortArray() {
    return calendarSortDescriptors();
}

std::optional<store::Predicate> CalendarFetchController::searchPredicate() {
    // The deletion flag counts as clear when it is unset as well as when it is NO.
    const store::Predicate displayable = predicateFromFormat(
        QStringLiteral("%K = nil AND (%K = nil OR %K = NO) AND %K!=%d "),
        {CalendarLinks::recurrence, CalendarKeys::isMarkedForDelete, CalendarKeys::isMarkedForDelete,
         CalendarKeys::responseType, kResponseTypeDeclined});
    const QVariant account =
        store::objectValue(std::static_pointer_cast<store::ManagedObject>(exchangeAccount_));
    store::Predicate owner;
    // Without device calendars the IN test is left out and the account alone decides.
    if (!nativeCalendarAccounts_.empty()) {
        QVariantList calendars;
        for (const auto& calendar : nativeCalendarAccounts_)
            calendars << store::objectValue(std::static_pointer_cast<store::ManagedObject>(calendar));
        owner = predicateFromFormat(QStringLiteral("(%K == %@ OR %K in %@)"),
                                    {CalendarLinks::exchangeAccount, account,
                                     CalendarLinks::nativeCalendarAccount, QVariant(calendars)});
    } else {
        owner = predicateFromFormat(QStringLiteral("(%K == %@)"), {CalendarLinks::exchangeAccount, account});
    }
    return displayable && owner;
}

QString CalendarFetchController::serverIdForObject(const store::ManagedObjectPtr& object) const {
    const auto item = std::dynamic_pointer_cast<CalendarItem>(object);
    return item ? item->itemId() : QString();
}

// Both ends start at about the present moment, so the window is practically empty until setWindow
// is called.
UpcomingEventsFetchController::UpcomingEventsFetchController(
    const QString& cacheName, ItemsViewPtr itemsView, std::shared_ptr<TKExchangeAccount> exchangeAccount,
    store::ManagedObjectContextPtr context)
    : CalendarFetchController(cacheName, std::move(itemsView), QString(), std::move(exchangeAccount), {},
                              std::move(context))
    , from_(fnd::Date::now())
    , to_(fnd::Date::now()) {}

void UpcomingEventsFetchController::setWindow(fnd::Date from, fnd::Date to) {
    from_ = from;
    to_ = to;
    setNeedNewPredicate(true);
}

std::optional<store::Predicate> UpcomingEventsFetchController::searchPredicate() {
    auto predicate = CalendarFetchController::searchPredicate();
    // Only the start is tested, both ends included. For a window of 9:00 to 17:00, an event
    // starting at 17:00 is in, while one running from 8:30 to 10:00 is out.
    const store::Predicate window =
        store::key(CalendarKeys::start) >= from_ && store::key(CalendarKeys::start) <= to_;
    return predicate ? *predicate && window : window;
}

// The results are in ascending start order, so the first match is also the earliest. Cancelled
// meetings are passed over here and not in the predicate, so they still count in the list.
std::shared_ptr<CalendarItem> UpcomingEventsFetchController::firstEvent() const {
    for (const auto& object : fetchedObjects())
        if (auto item = std::dynamic_pointer_cast<CalendarItem>(object); item && !item->isCancelledMeeting())
            return item;
    return nullptr;
}
