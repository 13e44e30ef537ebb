// The agenda's list: the displayable calendar items of an account and of the device calendars shown
// beside it, by start. Main thread only.
#pragma once

#include "fetchcontrollers/FetchResultsControllerAndDelegate.h"
#include "platform/foundation/Date.h"

class CalendarItem;
class NativeCalendarAccount;
class TKExchangeAccount;

class CalendarFetchController : public FetchResultsControllerAndDelegate {
public:
    // Section key path "startDateWithoutTime" groups the items by the local day of their start.
    CalendarFetchController(const QString& cacheName, ItemsViewPtr itemsView, const QString& sectionKeyPath,
                            std::shared_ptr<TKExchangeAccount> exchangeAccount,
                            std::vector<std::shared_ptr<NativeCalendarAccount>> nativeCalendarAccounts,
                            store::ManagedObjectContextPtr context);

    static std::vector<store::SortDescriptor> calendarSortDescriptors();
    std::optional<std::vector<store::SortDescriptor>> sortArray() override;
    // Items without a recurrence (a series' occurrences are items of their own), not marked for
    // deletion and not declined, of the account or of one of the device calendars. The search text
    // plays no part.
    std::optional<store::Predicate> searchPredicate() override;
    QString serverIdForObject(const store::ManagedObjectPtr& object) const override;

    const std::shared_ptr<TKExchangeAccount>& exchangeAccount() const { return exchangeAccount_; }
    void setExchangeAccount(std::shared_ptr<TKExchangeAccount> account) {
        exchangeAccount_ = std::move(account);
    }
    const std::vector<std::shared_ptr<NativeCalendarAccount>>& nativeCalendarAccounts() const {
        return nativeCalendarAccounts_;
    }
    void setNativeCalendarAccounts(std::vector<std::shared_ptr<NativeCalendarAccount>> accounts) {
        nativeCalendarAccounts_ = std::move(accounts);
    }

private:
    std::shared_ptr<TKExchangeAccount> exchangeAccount_;
    std::vector<std::shared_ptr<NativeCalendarAccount>> nativeCalendarAccounts_;
};

// The account's displayable items that start within a window of time, by start: what comes next
// (the home menus show the first of them that is not a cancelled meeting). Moving the window marks
// the predicate stale; the next performFetch applies it.
class UpcomingEventsFetchController : public CalendarFetchController {
public:
    UpcomingEventsFetchController(const QString& cacheName, ItemsViewPtr itemsView,
                                  std::shared_ptr<TKExchangeAccount> exchangeAccount,
                                  store::ManagedObjectContextPtr context);
    void setWindow(fnd::Date from, fnd::Date to);
    std::optional<store::Predicate> searchPredicate() override;
    // The first item of the list that is not a cancelled meeting (null when there is none).
    std::shared_ptr<CalendarItem> firstEvent() const;

private:
    fnd::Date from_;
    fnd::Date to_;
};
