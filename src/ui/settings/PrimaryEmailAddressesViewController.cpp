/*
 * Shows a list of addresses with a check mark on the chosen one and reports the choice when Done
 * is pressed. The choice is held as the address text, not as a row, and each check mark is worked
 * out by comparing a row's address with it. Drawing the first row sets the default choice, a tap
 * replaces it, and Done passes the current value to the callback.
 */
#include "ui/settings/PrimaryEmailAddressesViewController.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/WeakAction.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/SectionHeaders.h"
#include "ui/toolkit/SettingsCells.h"

PrimaryEmailAddressesViewController::PrimaryEmailAddressesViewController(QStringList emailAddresses,
                                                                         SelectionCallback callback)
    : ui::TableViewController(ui::TableViewStyle::Grouped)
    , emailAddresses_(std::move(emailAddresses))
    , callback_(std::move(callback)) {}

// Created on first use and then kept, so repeated calls return the same button.
std::shared_ptr<ui::BarButtonItem> PrimaryEmailAddressesViewController::doneBarBtnItem() {
    if (!doneItem_) {
        doneItem_ = ui::BarButtonItem::withTitle(
            fnd::localized(u"Done"), ui::BarButtonItemStyle::Plain,
            ui::weakAction(this, &PrimaryEmailAddressesViewController::onDoneButtonPressed));
        doneItem_->setAccessibilityIdentifier(QStringLiteral("PrimaryAddressDone"));
    }
    return doneItem_;
}

void PrimaryEmailAddressesViewController::viewDidLoad() {
    ui::TableViewController::viewDidLoad();
    setTitle(fnd::localized(u"Account"));
    ui::TableView* table = tableView();
    table->setBackgroundColor(ColorUtils::settingsViewControllerBackgroundColor());
    table->setUserInteractionEnabled(true);
    table->setSectionFooterHeight(0);
    table->setTableFooterView(std::make_shared<ui::View>());
    navigationItem().setRightBarButtonItem(doneBarBtnItem());
    table->setRowHeight(FontDynamicType::defaultScaledRowHeight());
    table->setSectionHeaderHeight(TableSectionHeader::heightForStandardHeader());
}

void PrimaryEmailAddressesViewController::scaleDynamicType() {
    tableView()->setRowHeight(FontDynamicType::defaultScaledRowHeight());
    tableView()->setSectionHeaderHeight(TableSectionHeader::heightForStandardHeader());
    tableView()->reloadData();
}

// Passes an empty string when nothing is chosen, for example with an empty list, so the receiver
// must handle that. The screen does not close itself here.
void PrimaryEmailAddressesViewController::onDoneButtonPressed() {
    if (callback_)
        callback_(selectedEmailAddress_.value_or(QString()));
}

qsizetype PrimaryEmailAddressesViewController::numberOfRowsInSection(ui::TableView&, qsizetype) {
    return emailAddresses_.size();
}

std::shared_ptr<ui::TableViewCell>
PrimaryEmailAddressesViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                           const ui::IndexPath& indexPath) {
    const QString identifier = QString::fromUtf16(kPrimaryEmailAddressesCellIdentifier);
    // The cast gives null both when there is no cell to reuse and when the reused one is of
    // another type; either way a new cell is made.
    auto cell =
        std::dynamic_pointer_cast<CheckMarkCell>(tableView.dequeueReusableCellWithIdentifier(identifier));
    if (!cell)
        cell = std::make_shared<CheckMarkCell>(identifier);
    const QString address = emailAddresses_.value(indexPath.row);
    cell->configureCellWithName(address, {});
    // The first address is chosen until another one is.
    if (!selectedEmailAddress_ && indexPath.row == 0)
        selectedEmailAddress_ = address;
    // A reused cell may still carry the mark of its former row, so the mark is set or cleared
    // every time.
    cell->showSelected(selectedEmailAddress_ == address);
    return cell;
}

// Gives no path before a choice exists. The lookup finds the first match: if the same address
// stood in rows 0 and 2, a tap on row 2 would give row 0.
std::optional<ui::IndexPath> PrimaryEmailAddressesViewController::selectedIndexPath() const {
    const qsizetype row = selectedEmailAddress_ ? emailAddresses_.indexOf(*selectedEmailAddress_) : -1;
    return row >= 0 ? std::optional<ui::IndexPath>(ui::IndexPath{0, row}) : std::nullopt;
}

std::shared_ptr<ui::View>
PrimaryEmailAddressesViewController::viewForHeaderInSection(ui::TableView& tableView, qsizetype) {
    return std::make_shared<TableSectionHeader>(&tableView, fnd::localized(u"SELECT PRIMARY ADDRESS"));
}

// Updates the marks in place without a reload. Rows outside the visible area need nothing here,
// because cellForRowAtIndexPath sets their mark when they are next shown.
void PrimaryEmailAddressesViewController::didSelectRowAtIndexPath(ui::TableView& tableView,
                                                                  const ui::IndexPath& indexPath) {
    selectedEmailAddress_ = emailAddresses_.value(indexPath.row);
    // The check mark goes with the address: each shown row looks its address up now.
    for (ui::TableViewCell* shown : tableView.visibleCells())
        if (auto* cell = dynamic_cast<CheckMarkCell*>(shown))
            if (auto path = tableView.indexPathForCell(cell))
                cell->showSelected(emailAddresses_.value(path->row) == selectedEmailAddress_);
}
