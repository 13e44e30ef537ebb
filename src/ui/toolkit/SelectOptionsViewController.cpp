/*
 * Shows a list of options with at most one marked, and hands the result over through an action run
 * when the screen is popped or dismissed. selectedIndex_ is the single source of truth:
 * willDisplayCell draws the mark from it whenever a cell appears, while setSelectedIndex repaints
 * just the affected visible cells before it stores the new value. The mark is either an image
 * whose opacity changes or the cell's accessory, depending on the display mode. The header label
 * is built on demand and dropped when text sizes change.
 */
#include "ui/toolkit/SelectOptionsViewController.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/DeviceUtils.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/LabelUtils.h"
#include "ui/toolkit/RTLSupport.h"
#include "ui/toolkit/TableUtils.h"
#include "ui/toolkit/ViewUtils.h"

SelectOptionsViewController::SelectOptionsViewController() = default;

SelectOptionsViewController::~SelectOptionsViewController() {
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
}

void SelectOptionsViewController::setPopTarget(const std::weak_ptr<void>& target, PopAction action) {
    popTarget_ = target;
    // Remembered separately because an expired weak pointer alone cannot tell a target that has
    // gone from one that was never given.
    hasPopTarget_ = !target.expired();
    popAction_ = std::move(action);
}

QVariant SelectOptionsViewController::valueForSelectedIndex() const {
    // No selection, or one outside the options, yields an invalid QVariant. The size is cast to
    // signed so that the comparison with a signed index stays signed.
    if (!selectedIndex_ || *selectedIndex_ < 0 || *selectedIndex_ >= qint64(rowOptions_.size()))
        return {};
    return rowOptions_[size_t(*selectedIndex_)].data;
}

const ui::Image& SelectOptionsViewController::checkImage() {
    if (!checkImage_)
        checkImage_ = ui::Image::imageNamed(QStringLiteral("ico_m_check"));
    return *checkImage_;
}

PaddedLabel* SelectOptionsViewController::optionsHeader() {
    // Without header text nothing is created and the result is null.
    if (!optionsHeader_ && !optionsHeaderText_.isEmpty()) {
        auto label = std::make_shared<PaddedLabel>(QRectF(0, 0, tableView()->frame().width(), 0));
        label->setNumberOfLines(0);
        label->setBackgroundColor(ColorUtils::tableViewBackgroundColor());
        label->setPadding(ui::EdgeInsets{8, 16, 8, 16});
        label->setTextColor(ColorUtils::weekNumberTextColor());
        label->setFont(FontUtils::helveticaNeueSubHeadline());
        label->setTextAlignment(DeviceRTLSupport::layoutDirectionNeedRTL() ? ui::TextAlignment::Natural
                                                                           : ui::TextAlignment::Left);
        label->setText(optionsHeaderText_);
        // The height depends on how the text wraps, so the label gets the table's width first and
        // its height is measured for that width.
        const QSizeF fitted = label->sizeThatFits(QSizeF(label->frame().width(), 0));
        label->setFrame(QRectF(0, 0, label->frame().width(), fitted.height()));
        optionsHeader_ = label;
    }
    return optionsHeader_.get();
}

QSizeF SelectOptionsViewController::preferredContentSize() {
    return QSizeF(320, tableView()->contentSize().height());
}

void SelectOptionsViewController::setSelectOptionDisplayMode(qint64 mode) {
    if (mode == displayMode_)
        return;
    displayMode_ = mode;
    // Before the view is loaded there are no cells to redraw; they pick up the mode when they are
    // first displayed.
    if (isViewLoaded())
        tableView()->reloadData();
}

void SelectOptionsViewController::mark(ui::TableViewCell* cell, bool marked) {
    // The table has no cell for a row that is off screen. Such a row needs no repainting, since
    // willDisplayCell marks it correctly when it scrolls in.
    if (!cell)
        return;
    // Only the opacity changes here, as willDisplayCell has already given the cell its check
    // image.
    if (displayMode_ == DisplayModeCheckImage)
        cell->imageView()->setAlpha(marked ? 1 : 0);
    else
        cell->setAccessoryType(marked ? ui::TableViewCellAccessoryType::Checkmark
                                      : ui::TableViewCellAccessoryType::None);
}

void SelectOptionsViewController::setSelectedIndex(std::optional<qint64> index) {
    const quint64 count = rowOptions_.size();
    // A missing selection compares as row 0; negative rows are out of range.
    const quint64 current = quint64(selectedIndex_.value_or(0));
    // The unsigned cast turns -1 into a huge number, so the single comparison with count covers
    // both ends of the range.
    const quint64 wanted = quint64(index.value_or(0));
    if (isViewLoaded() && current < count && wanted < count) {
        ui::TableView* table = tableView();
        auto cellAt = [table](quint64 row) { return table->cellForRowAtIndexPath({0, qsizetype(row)}); };
        if (current == wanted) {
            if (allowDeselect_)
                mark(cellAt(current), false);
        } else {
            // Two cells are repainted in place of a table reload. This must happen before
            // selectedIndex_ changes, because the old row is taken from it.
            mark(cellAt(current), false);
            mark(cellAt(wanted), true);
        }
    }
    // With deselection allowed, choosing row 2 while 2 is selected clears the selection, and
    // choosing 3 moves it. Both optionals are tested because current is 0 when nothing is
    // selected, and a first choice of row 0 must be stored, not cleared.
    if (allowDeselect_ && index && selectedIndex_ && quint64(*index) == current)
        selectedIndex_.reset();
    else
        selectedIndex_ = index;
}

void SelectOptionsViewController::viewDidLoad() {
    ui::TableViewController::viewDidLoad();
    ui::TableView* table = tableView();
    table->setRowHeight(FontDynamicType::defaultScaledRowHeight());
    table->setTableFooterView(std::make_shared<ui::View>(QRectF()));
    TableViewUtils::setEnableCellLayoutMarginsForReadableWidth(*table, false);
    // A back button takes its title from the item of the controller below the top one, so the
    // empty title is set there and not on this screen's own item.
    if (auto* navigation = navigationController())
        if (auto* below = NavigationControllerUtils::nextToTopViewController(*navigation))
            below->navigationItem().setBackBarButtonItem(
                ui::BarButtonItem::withTitle(QString(), ui::BarButtonItemStyle::Plain, {}));
}

void SelectOptionsViewController::scaleDynamicType() {
    tableView()->setRowHeight(FontDynamicType::defaultScaledRowHeight());
    // Dropped before the reload, so that the header callbacks build a new label with the current
    // font and height.
    optionsHeader_.reset();
    tableView()->reloadData();
}

void SelectOptionsViewController::viewWillDisappear(bool animated) {
    ui::TableViewController::viewWillDisappear(animated);
    // The view also disappears when another screen covers it; the action is meant only for leaving
    // this one.
    if (!isMovingFromParentViewController() && !isBeingDismissed())
        return;
    // A target that was given and has since been destroyed cancels the action. With no target
    // given, the action runs regardless.
    if (hasPopTarget_ && popTarget_.expired())
        return;
    // Calls a copy, so the action may set a new popAction_ while it runs.
    if (auto action = popAction_)
        action(*this);
}

std::shared_ptr<ui::TableViewCell>
SelectOptionsViewController::cellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) {
    // Only the text and fixed styling are set here; the mark is left to willDisplayCell.
    auto cell = TableViewCellUtils::dequeForTableView(table, QStringLiteral("SelectOptionsViewController"),
                                                      ui::TableViewCellStyle::Value1);
    cell->textLabel()->setText(rowOptions_[size_t(path.row)].text);
    cell->textLabel()->setFont(FontUtils::helveticaNeueBody());
    cell->textLabel()->setTextColor(ColorUtils::appPrimaryBlackColor());
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    return cell;
}

void SelectOptionsViewController::willDisplayCell(ui::TableView&, ui::TableViewCell& cell,
                                                  const ui::IndexPath& path) {
    // Each mode also resets the other mode's mark, because a reused cell may still carry it from
    // before a mode change.
    const bool selected = selectedIndex_ && *selectedIndex_ == path.row;
    if (displayMode_ == DisplayModeCheckImage) {
        cell.setAccessoryType(ui::TableViewCellAccessoryType::None);
        cell.imageView()->setImage(checkImage());
        cell.imageView()->setAlpha(selected ? 1 : 0);
    } else {
        cell.setAccessoryType(selected ? ui::TableViewCellAccessoryType::Checkmark
                                       : ui::TableViewCellAccessoryType::None);
        cell.imageView()->setImage(ui::Image());
    }
}

void SelectOptionsViewController::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) {
    // Stored before the bar button fires below, so its handler already sees the new selection.
    // Tapping the selected row clears it if deselection is allowed.
    setSelectedIndex(path.row);
    if (DeviceUtils::iPad())
        if (auto done = navigationItem().rightBarButtonItem())
            done->trigger();
}

std::optional<double> SelectOptionsViewController::heightForHeaderInSection(ui::TableView&, qsizetype) {
    // Building the label here gives the height before the view is asked for; both callbacks share
    // the one cached label, whichever runs first.
    PaddedLabel* header = optionsHeader();
    return header ? header->frame().height() : 0;
}

std::shared_ptr<ui::View> SelectOptionsViewController::viewForHeaderInSection(ui::TableView&, qsizetype) {
    // Called for its side effect of filling optionsHeader_, which stays null when there is no
    // header text.
    optionsHeader();
    return optionsHeader_;
}
