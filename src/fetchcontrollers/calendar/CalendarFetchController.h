// The agenda's list: the displayable calendar items of an account and of the device calendars shown
// beside it, by start. Main thread only.
#pragma once

#include "fetchcontrollers/FetchResultsControllerAndDelegate.h"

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
