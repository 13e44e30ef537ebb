/*
 * Lists the mail sync periods up to a limit and reports the choice through two callbacks: one at
 * once on every selection, the other with the old and new filter after a delay or on closing. Rows
 * and filter values are separate numberings, translated through one table; the checked and
 * original rows are held as row indexes. Showing the screen sends the checked row through the same
 * path as a tap, so it triggers both reports too.
 */
#include "ui/settings/MailPeriodViewController.h"

#include "activesync/engine/Eas.h"
#include "logging/TvnLog.h"
#include "management/bridge/ZulManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/WeakAction.h"
#include "store/ActiveSyncPolicies.h"
#include "store/TKExchangeAccount.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/SectionHeaders.h"

#include <array>

namespace {
// Rows from the shortest period to "All".
constexpr std::array<int, 6> kRowFilters{1, 2, 3, 4, 5, 0};
constexpr double kPeriodHeaderHeight = 16;
} // namespace

// originalRow_ copies checkedRow_ before the body lowers it, so checkedRow_ must be declared first
// in the class. With period 0 ("All", row 5) and limit 3 (row 2), row 2 is checked while
// originalRow_ stays 5, and the first closing report is (0, 3).
MailPeriodViewController::MailPeriodViewController(qint64 syncPeriod, qint64 limit, ChangeCallback changed,
                                                   ClosedCallback closed)
    : ui::TableViewController(ui::TableViewStyle::Grouped)
    , limit_(limit)
    , changed_(std::move(changed))
    , closed_(std::move(closed))
    , checkedRow_(getIndexForSyncPeriod(syncPeriod))
    , originalRow_(checkedRow_) {
    // A stored period beyond the limit shows the longest allowed one checked: no hidden row is
    // ever selected.
    checkedRow_ = std::min(checkedRow_, getIndexForSyncPeriod(limit_));
}

// Indexed by filter value, not by row: 0 is "All" here, though it is the last row of the table.
QString MailPeriodViewController::getSyncMailPeriodText(qint64 filter) {
    static constexpr std::array<const char16_t*, 6> kTexts{u"All",    u"1 Day",   u"3 Days",
                                                           u"1 Week", u"2 Weeks", u"1 Month"};
    if (filter < 0 || filter >= qint64(kTexts.size()))
        return {};
    return fnd::localized(kTexts[size_t(filter)]);
}

int MailPeriodViewController::getSyncWindowForRow(qint64 row) {
    // A row outside the table counts as filter 2, "3 Days".
    if (row < 0 || row >= qint64(kRowFilters.size()))
        return 2;
    return kRowFilters[size_t(row)];
}

// Rows run from short to long, so they can be compared with min; raw filters cannot, since 0 is
// the longest period. An unknown filter maps to row 0, and as a limit would leave just "1 Day".
qint64 MailPeriodViewController::getIndexForSyncPeriod(qint64 filter) {
    for (size_t row = 0; row < kRowFilters.size(); ++row)
        if (kRowFilters[row] == filter)
            return qint64(row);
    return 0;
}

qint64
MailPeriodViewController::syncFilterLimitForAccount(const std::shared_ptr<TKExchangeAccount>& account) {
    const qint64 policy = ZulManager::maxSyncInterval().toLongLong();
    if (!account)
        return policy;
    const auto policies = account->activeSyncPolicies();
    // Missing policies or a missing age filter count as 0, the "All" value.
    const qint64 server = policies ? policies->maxEmailAgeFilter().value_or(0) : 0;
    return Eas::lowerEmailSyncFilterForValue1Value2(policy, server);
}

void MailPeriodViewController::viewDidLoad() {
    ui::TableViewController::viewDidLoad();
    ui::TableView* table = tableView();
    table->setBackgroundColor(ColorUtils::tableViewBackgroundColor());
    table->setUserInteractionEnabled(true);
    table->setSectionFooterHeight(0);
    scaleDynamicType();
}

void MailPeriodViewController::scaleDynamicType() {
    tableView()->setRowHeight(FontDynamicType::defaultScaledRowHeight());
    tableView()->setSectionHeaderHeight(TableSectionHeader::heightForStandardHeader());
    // Reloading makes the cells fetch their font again, as it is set in cellForRowAtIndexPath.
    tableView()->reloadData();
}

void MailPeriodViewController::viewWillAppear(bool animated) {
    ui::TableViewController::viewWillAppear(animated);
    const ui::IndexPath checked{0, checkedRow_};
    tableView()->selectRowAtIndexPath(checked, animated, ui::TableViewScrollPosition::None);
    // Runs the selection handler directly, so a period lowered to the limit reaches changed_
    // without a tap.
    didSelectRowAtIndexPath(*tableView(), checked);
}

qsizetype MailPeriodViewController::numberOfRowsInSection(ui::TableView&, qsizetype) {
    // Limit 3 sits at row 2, giving three rows: 1 Day, 3 Days, 1 Week. Limit 0 gives all six.
    return getIndexForSyncPeriod(limit_) + 1;
}

std::shared_ptr<ui::TableViewCell>
MailPeriodViewController::cellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    const QString identifier = QString::fromUtf16(kCellIdentifier);
    auto cell = tableView.dequeueReusableCellWithIdentifier(identifier);
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, identifier);
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    }
    cell->textLabel()->setText(getSyncMailPeriodText(getSyncWindowForRow(indexPath.row)));
    cell->textLabel()->setFont(FontUtils::helveticaNeueBody());
    cell->textLabel()->setTextColor(ColorUtils::settingsSectionHeaderLabelTextColor());
    // Set both ways, because a reused cell may still carry the checkmark of another row.
    cell->setAccessoryType(indexPath.row == checkedRow_ ? ui::TableViewCellAccessoryType::Checkmark
                                                        : ui::TableViewCellAccessoryType::None);
    cell->setAccessibilityIdentifier(QStringLiteral("mailPeriod%1").arg(getSyncWindowForRow(indexPath.row)));
    return cell;
}

std::optional<double> MailPeriodViewController::heightForHeaderInSection(ui::TableView&, qsizetype) {
    return kPeriodHeaderHeight;
}

void MailPeriodViewController::didSelectRowAtIndexPath(ui::TableView& tableView,
                                                       const ui::IndexPath& indexPath) {
    // The old mark is cleared before the new one is set, so choosing the checked row again leaves
    // it checked. Either lookup may yield no cell; a cell built later takes its mark from
    // checkedRow_.
    if (auto* old = tableView.cellForRowAtIndexPath({0, checkedRow_}))
        old->setAccessoryType(ui::TableViewCellAccessoryType::None);
    if (auto* cell = tableView.cellForRowAtIndexPath(indexPath))
        cell->setAccessoryType(ui::TableViewCellAccessoryType::Checkmark);
    checkedRow_ = indexPath.row;
    const int filter = getSyncWindowForRow(indexPath.row);
    if (changed_) {
        TVN_LOG(TVNLOG_INFO, u"Set email sync filter to %d", filter);
        changed_(filter);
    }
    // Each selection restarts the delay, so quick taps end in one report: from 3 Days, tapping 1
    // Week and then 1 Month gives (2, 5). The block holds a strong reference that keeps the
    // controller alive until it has run, and the controller must be owned by a shared_ptr.
    pendingReport_.cancel();
    pendingReport_ = fnd::DispatchQueue::main()->asyncAfter(
        kReportDelay, [self = std::static_pointer_cast<MailPeriodViewController>(shared_from_this())] {
            self->saveMailSyncPeriod();
        });
}

void MailPeriodViewController::onClose() {
    saveMailSyncPeriod();
}

void MailPeriodViewController::saveMailSyncPeriod() {
    if (!closed_)
        return;
    const int original = getSyncWindowForRow(originalRow_);
    const int now = getSyncWindowForRow(checkedRow_);
    TVN_LOG(TVNLOG_INFO, u"originalSyncPeriod=%d, newSyncPeriod=%d", original, now);
    // Also called when nothing changed, for instance after the screen was merely shown, so the
    // receiver may get two equal values.
    closed_(original, now);
    // The next report starts from the period just reported, not from the one the screen opened
    // with.
    originalRow_ = checkedRow_;
}
