#include "ui/settings/PrimaryEmailAddressesViewController.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/BarItems.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/SectionHeaders.h"
#include "ui/toolkit/SettingsCells.h"

namespace {
QString localizedText(const char16_t* key) {
    return fnd::Bundle::mainBundle().localizedString(QString::fromUtf16(key), QString());
}
} // namespace

PrimaryEmailAddressesViewController::PrimaryEmailAddressesViewController(QStringList emailAddresses,
                                                                         SelectionCallback callback)
    : ui::TableViewController(ui::TableViewStyle::Grouped)
    , emailAddresses_(std::move(emailAddresses))
    , callback_(std::move(callback)) {}

std::shared_ptr<ui::BarButtonItem> PrimaryEmailAddressesViewController::doneBarBtnItem() {
    if (!doneItem_) {
        std::weak_ptr<ui::ViewController> weak = weak_from_this();
        doneItem_ = ui::BarButtonItem::withTitle(
            localizedText(u"Done"), ui::BarButtonItemStyle::Plain, [weak](ui::BarButtonItem&) {
                if (auto self = weak.lock())
                    static_cast<PrimaryEmailAddressesViewController*>(self.get())->onDoneButtonPressed();
            });
        doneItem_->setAccessibilityIdentifier(QStringLiteral("PrimaryAddressDone"));
    }
    return doneItem_;
}

void PrimaryEmailAddressesViewController::viewDidLoad() {
    ui::TableViewController::viewDidLoad();
    setTitle(localizedText(u"Account"));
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
    auto cell =
        std::dynamic_pointer_cast<CheckMarkCell>(tableView.dequeueReusableCellWithIdentifier(identifier));
    if (!cell)
        cell = std::make_shared<CheckMarkCell>(identifier);
    cell->configureCellWithName(emailAddresses_.value(indexPath.row), {});
    if (!selectedEmailAddress_ && indexPath.row == 0) {
        selectedEmailAddress_ = emailAddresses_.value(0);
        selectedIndexPath_ = indexPath;
        cell->showSelected(true);
    } else {
        cell->showSelected(selectedIndexPath_ && *selectedIndexPath_ == indexPath);
    }
    return cell;
}

std::shared_ptr<ui::View>
PrimaryEmailAddressesViewController::viewForHeaderInSection(ui::TableView& tableView, qsizetype) {
    return std::make_shared<TableSectionHeader>(&tableView, localizedText(u"SELECT PRIMARY ADDRESS"));
}

void PrimaryEmailAddressesViewController::didSelectRowAtIndexPath(ui::TableView& tableView,
                                                                  const ui::IndexPath& indexPath) {
    if (selectedIndexPath_) {
        if (auto* previous =
                dynamic_cast<CheckMarkCell*>(tableView.cellForRowAtIndexPath(*selectedIndexPath_)))
            previous->showSelected(false);
    }
    if (auto* cell = dynamic_cast<CheckMarkCell*>(tableView.cellForRowAtIndexPath(indexPath)))
        cell->showSelected(true);
    selectedIndexPath_ = indexPath;
    selectedEmailAddress_ = emailAddresses_.value(indexPath.row);
}
