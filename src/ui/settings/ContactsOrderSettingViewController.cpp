#include "ui/settings/ContactsOrderSettingViewController.h"

#include "platform/foundation/Bundle.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/SectionHeaders.h"
#include "ui/toolkit/TableUtils.h"

ContactsOrderSettingViewController::ContactsOrderSettingViewController(ui::TableViewStyle style,
                                                                       bool isFirstLast, QString title,
                                                                       ChangeCallback onChange)
    : ui::TableViewController(style)
    , isFirstLast_(isFirstLast)
    , sectionTitle_(std::move(title))
    , onChange_(std::move(onChange)) {}

void ContactsOrderSettingViewController::viewDidLoad() {
    ui::TableViewController::viewDidLoad();
    ui::TableView* table = tableView();
    table->setAllowsSelection(true);
    table->setBackgroundView(nullptr);
    table->setBackgroundColor(ColorUtils::settingsViewControllerBackgroundColor());
    table->setRowHeight(FontDynamicType::defaultScaledRowHeight());
    table->setSectionHeaderHeight(TableSectionHeader::heightForStandardHeader());
    TableViewUtils::setEnableCellLayoutMarginsForReadableWidth(*table, false);
    setClearsSelectionOnViewWillAppear(false);
}

void ContactsOrderSettingViewController::scaleDynamicType() {
    tableView()->setSectionHeaderHeight(TableSectionHeader::heightForStandardHeader());
    tableView()->setRowHeight(FontDynamicType::defaultScaledRowHeight());
    tableView()->reloadData();
}

qsizetype ContactsOrderSettingViewController::numberOfRowsInSection(ui::TableView&, qsizetype) {
    return 2;
}

std::shared_ptr<ui::TableViewCell>
ContactsOrderSettingViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                          const ui::IndexPath& indexPath) {
    auto cell = TableViewCellUtils::dequeForTableView(tableView, QString::fromUtf16(kCellIdentifier),
                                                      ui::TableViewCellStyle::Default);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    cell->textLabel()->setFont(FontUtils::helveticaNeueBody());
    const bool firstLastRow = indexPath.row == 0;
    cell->textLabel()->setText(fnd::localized(firstLastRow ? u"First, Last" : u"Last, First"));
    cell->setAccessoryType(firstLastRow == isFirstLast_ ? ui::TableViewCellAccessoryType::Checkmark
                                                        : ui::TableViewCellAccessoryType::None);
    return cell;
}

void ContactsOrderSettingViewController::didSelectRowAtIndexPath(ui::TableView& tableView,
                                                                 const ui::IndexPath& indexPath) {
    if (indexPath.row < 0 || indexPath.row > 1)
        return;
    const bool chosen = indexPath.row == 0;
    if (chosen != isFirstLast_) {
        if (auto* previous = tableView.cellForRowAtIndexPath({indexPath.section, chosen ? 1 : 0}))
            previous->setAccessoryType(ui::TableViewCellAccessoryType::None);
        isFirstLast_ = chosen;
        if (onChange_)
            onChange_(isFirstLast_);
    }
    if (auto* tapped = tableView.cellForRowAtIndexPath(indexPath))
        tapped->setAccessoryType(ui::TableViewCellAccessoryType::Checkmark);
}

std::shared_ptr<ui::View> ContactsOrderSettingViewController::viewForHeaderInSection(ui::TableView& tableView,
                                                                                     qsizetype) {
    return std::make_shared<TableSectionHeader>(&tableView, sectionTitle_);
}

std::optional<double> ContactsOrderSettingViewController::heightForHeaderInSection(ui::TableView&,
                                                                                   qsizetype) {
    return TableSectionHeader::heightForStandardHeader();
}
