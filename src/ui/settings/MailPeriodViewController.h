// The mail sync-period picker: one check-list section of how far back the account's mail is
// synchronised, the value being the ActiveSync mail filter (0 all mail, 1 one day, 2 three days,
// 3 one week, 4 two weeks, 5 one month). Rows run from "1 Day" to "All", cut after the longest
// period the limit allows. The picker never writes the account: the sign-on screen hears every
// choice at once (`changed`); the settings table hears (last reported, now checked) five seconds
// after the last tap and when the screen closes (`closed`). Main thread only.
#pragma once

#include "platform/foundation/Dispatch.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/TableViewController.h"

#include <functional>
#include <memory>

class TKExchangeAccount;

class MailPeriodViewController : public ui::TableViewController {
public:
    using ChangeCallback = std::function<void(int filter)>;
    using ClosedCallback = std::function<void(int originalFilter, int newFilter)>;

    static constexpr auto kCellIdentifier = u"mailperiodcell";
    // The delay of the report to `closed` after the last tap.
    static constexpr double kReportDelay = 5.0;

    // `limit`: the longest allowed period as a filter (0: no limit).
    MailPeriodViewController(qint64 syncPeriod, qint64 limit, ChangeCallback changed, ClosedCallback closed);

    // The text of a filter value ("1 Day" ... "All"); empty outside 0 to 5.
    static QString getSyncMailPeriodText(qint64 filter);
    // The filter of a row (2 outside 0 to 5) and the row of a filter (0 outside 0 to 5).
    static int getSyncWindowForRow(qint64 row);
    static qint64 getIndexForSyncPeriod(qint64 filter);
    // The limit for the account: the lower of the management policy's maximum and the server's
    // policy (0 counting as none); the policy alone without an account.
    static qint64 syncFilterLimitForAccount(const std::shared_ptr<TKExchangeAccount>& account);

    qint64 checkedRow() const { return checkedRow_; }
    void saveMailSyncPeriod();
    void onClose() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void scaleDynamicType() override;
    qsizetype numberOfRowsInSection(ui::TableView& tableView, qsizetype section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    std::optional<double> heightForHeaderInSection(ui::TableView& tableView, qsizetype section) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

private:
    qint64 limit_;
    ChangeCallback changed_;
    ClosedCallback closed_;
    qint64 checkedRow_;
    qint64 originalRow_;
    fnd::DispatchWorkItem pendingReport_;
};
