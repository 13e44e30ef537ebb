/*
 * Shows a list of texts with one check mark and passes each tap to a callback, leaving it to the
 * owner to store the choice. checkedRow_ is the single record of where the mark is: cells are
 * drawn from it whenever they come into view, and a tap updates both the visible cells and the
 * field. Header and footer depend only on whether their titles are empty, and the view and height
 * methods for each test the same title so that they agree.
 */
#include "ui/settings/MultipleChoiceViewController.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/LabelUtils.h"
#include "ui/toolkit/ProgressViews.h"
#include "ui/toolkit/RTLSupport.h"
#include "ui/toolkit/SectionHeaders.h"
#include "ui/toolkit/TableUtils.h"
#include "ui/toolkit/ToolbarControllers.h"
#include "ui/toolkit/ViewUtils.h"

#include <limits>

// This form leaves both titles empty, so the list has neither header nor footer and its first row
// gets no line.
MultipleChoiceViewController::MultipleChoiceViewController(ui::TableViewStyle style, QStringList dataSource,
                                                           qint64 originalSelection,
                                                           SelectionChangeCallback callback)
    : ui::TableViewController(style)
    , dataSource_(std::move(dataSource))
    , originalSelection_(originalSelection)
    , checkedRow_(originalSelection)
    , callback_(std::move(callback)) {}

// The titles are set after the delegated constructor has run; nothing reads them before the table
// asks for its header, footer and cells.
MultipleChoiceViewController::MultipleChoiceViewController(QStringList dataSource, QString headerTitle,
                                                           QString footerTitle, qint64 originalSelection,
                                                           SelectionChangeCallback callback)
    : MultipleChoiceViewController(ui::TableViewStyle::Grouped, std::move(dataSource), originalSelection,
                                   std::move(callback)) {
    headerTitle_ = std::move(headerTitle);
    footerTitle_ = std::move(footerTitle);
}

// The row and header heights are fixed numbers taken from the current text size, so
// scaleDynamicType has to set the same two again when that size changes.
void MultipleChoiceViewController::configureTableView() {
    ui::TableView* table = tableView();
    table->setAllowsSelection(true);
    table->setBackgroundView(nullptr);
    table->setBackgroundColor(ColorUtils::modifyEventDetailsTableViewBackgroundColor());
    // No separator lines below the last entry.
    table->setTableFooterView(std::make_shared<ui::View>());
    table->setSeparatorInset({0, 15, 0, 0});
    table->setRowHeight(FontDynamicType::defaultScaledRowHeight());
    table->setSectionHeaderHeight(TableSectionHeader::heightForStandardHeader());
    TableViewUtils::setEnableCellLayoutMarginsForReadableWidth(*table, false);
}

void MultipleChoiceViewController::viewDidLoad() {
    ui::TableViewController::viewDidLoad();
    configureTableView();
    // The back button shown on this screen belongs to the navigation item of the controller
    // beneath it, so the empty title has to be set there and not on this controller.
    if (ui::NavigationController* navigation = navigationController())
        if (ui::ViewController* below = NavigationControllerUtils::nextToTopViewController(*navigation))
            below->navigationItem().setBackBarButtonItem(BarButtonItemUtils::emptyBackButtonItem());
    // Selecting the row serves to scroll it to the middle of a long list; the visible mark is the
    // accessory set in cellForRowAtIndexPath. The range check skips a starting selection that
    // matches no entry, such as -1.
    if (checkedRow_ >= 0 && checkedRow_ < dataSource_.size())
        tableView()->selectRowAtIndexPath(ui::IndexPath{0, checkedRow_}, true,
                                          ui::TableViewScrollPosition::Middle);
}

// The reload makes the cells fetch their fonts again at the new size. The check mark survives
// because it is drawn from checkedRow_.
void MultipleChoiceViewController::scaleDynamicType() {
    tableView()->setRowHeight(FontDynamicType::defaultScaledRowHeight());
    tableView()->setSectionHeaderHeight(TableSectionHeader::heightForStandardHeader());
    tableView()->reloadData();
}

qsizetype MultipleChoiceViewController::numberOfRowsInSection(ui::TableView&, qsizetype) {
    return dataSource_.size();
}

std::shared_ptr<ui::TableViewCell>
MultipleChoiceViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                    const ui::IndexPath& indexPath) {
    auto cell = TableViewCellUtils::dequeForTableView(tableView, QString::fromUtf16(kCellIdentifier),
                                                      ui::TableViewCellStyle::Default);
    // value() yields an empty string for a row outside the list instead of failing, and an empty
    // entry is shown as it is, without a table lookup.
    const QString entry = dataSource_.value(indexPath.row);
    cell->textLabel()->setText(entry.isEmpty() ? QString() : fnd::localized(entry));
    cell->textLabel()->setFont(FontUtils::helveticaNeueBody());
    cell->textLabel()->setTextColor(ColorUtils::modifyEventTextFieldColor());
    // Set on both branches because a reused cell may still carry the mark of the row it showed
    // before.
    cell->setAccessoryType(indexPath.row == checkedRow_ ? ui::TableViewCellAccessoryType::Checkmark
                                                        : ui::TableViewCellAccessoryType::None);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    // A dequeued cell keeps the line of the row it showed before: one line, on the first row only.
    constexpr int kHeaderLineTag = 88889;
    // The tag is how a line added earlier is found again in a reused cell, so that a second one is
    // not stacked on top of it.
    ui::View* line = cell->viewWithTag(kHeaderLineTag);
    if (!headerTitle_.isEmpty() && indexPath.row == 0) {
        if (!line) {
            auto made = std::make_shared<SeparatorLineView>();
            made->setTag(kHeaderLineTag);
            made->setBackgroundColor(ColorUtils::AppDisabledActionColor());
            // The cell may be resized after this method returns; the flexible width and top margin
            // keep the line full width and at the bottom edge.
            made->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleTopMargin);
            cell->addSubview(made);
            line = made.get();
        }
        // The thickness is four device pixels: 2 points at scale 2, about 1.33 at scale 3.
        const double height = 4 / ui::Screen::mainScreen().scale();
        line->setFrame(QRectF(0, cell->bounds().height() - height, cell->bounds().width(), height));
        line->setHidden(false);
    } else if (line) {
        line->setHidden(true);
    }
    if (indexPath.row == dataSource_.size() - 1 && !DeviceRTLSupport::layoutDirectionNeedRTL())
        TableViewCellUtils::hideSeparatorMargin(*cell);
    return cell;
}

void MultipleChoiceViewController::didSelectRowAtIndexPath(ui::TableView& tableView,
                                                           const ui::IndexPath& indexPath) {
    // A row scrolled out of view has no cell to change; it gets the right accessory from
    // checkedRow_ when it is next drawn. The old mark is cleared before the new one is set, so
    // tapping the checked row leaves it checked.
    if (auto* previous = tableView.cellForRowAtIndexPath({0, checkedRow_}))
        previous->setAccessoryType(ui::TableViewCellAccessoryType::None);
    if (auto* tapped = tableView.cellForRowAtIndexPath(indexPath))
        tapped->setAccessoryType(ui::TableViewCellAccessoryType::Checkmark);
    // Updated before the callback, so that a callback reading checkedRow() sees the new row. The
    // first argument stays the row given at creation: a list opened on 2 and tapped on 4, then 1,
    // reports (2, 4) and (2, 1).
    checkedRow_ = indexPath.row;
    if (callback_)
        callback_(originalSelection_, indexPath.row);
}

std::shared_ptr<ui::View> MultipleChoiceViewController::viewForHeaderInSection(ui::TableView& tableView,
                                                                               qsizetype) {
    if (headerTitle_.isEmpty())
        return nullptr;
    return std::make_shared<TableSectionHeader>(&tableView, headerTitle_);
}

std::optional<double> MultipleChoiceViewController::heightForHeaderInSection(ui::TableView&, qsizetype) {
    // Without a title the section still keeps a small gap above its first row.
    return headerTitle_.isEmpty() ? kNoHeaderHeight : TableSectionHeader::heightForStandardHeader();
}

std::shared_ptr<ui::View> MultipleChoiceViewController::viewForFooterInSection(ui::TableView& tableView,
                                                                               qsizetype) {
    if (footerTitle_.isEmpty())
        return nullptr;
    auto label = std::make_shared<PaddedLabel>();
    label->setFrame(QRectF(0, 0, tableView.bounds().width(), 0));
    // The side padding narrows the text, and heightForFooterInSection subtracts the same amount
    // when it measures; font, padding and line count must be changed in both places together.
    label->setPadding({kFooterTop, kFooterSide, kFooterBottom, kFooterSide});
    label->setText(footerTitle_);
    label->setFont(FontUtils::helveticaNeueSubHeadline());
    label->setTextColor(ColorUtils::dateTextLabelColor());
    label->setTextAlignment(DeviceRTLSupport::layoutDirectionNeedRTL() ? ui::TextAlignment::Natural
                                                                       : ui::TextAlignment::Left);
    label->setNumberOfLines(0);
    return label;
}

std::optional<double> MultipleChoiceViewController::heightForFooterInSection(ui::TableView& tableView,
                                                                             qsizetype) {
    // Zero height goes with the null view that viewForFooterInSection returns for an empty title.
    if (footerTitle_.isEmpty())
        return 0.0;
    // Measured in the label's own font, so that the whole text shows.
    const QSizeF size = StringUIUtils::sizeForFontAndMaxSize(
        footerTitle_, FontUtils::helveticaNeueSubHeadline(),
        QSizeF(tableView.bounds().width() - 2 * kFooterSide, std::numeric_limits<double>::max()));
    // In a table 320 wide the text is measured at 288; if it comes out 40 high, the footer is 40 +
    // 15 + 8 + 9 = 72.
    return size.height() + kFooterTop + kFooterBottom + 9;
}
