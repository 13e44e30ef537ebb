/*
 * Shows a date picker in a table row directly below the row whose date it edits. The controller
 * remembers at most one data row as open; the picker row below it gets the picker's height and
 * those of other data rows get 0, so opening and closing reloads rows without inserting or
 * removing them. The cell sends each change to the data controller under the data row's path, not
 * its own. Dates travel as milliseconds since the epoch in both directions.
 */
#include "ui/eventdetails/DatePickerCellController.h"

#include "ui/toolkit/TableUtils.h"

using namespace Qt::StringLiterals;

// ---------------------------------------------------------------- DateSelectorCell

DateSelectorCell::DateSelectorCell(ui::TableViewCellStyle style, const QString& reuseIdentifier)
    : ui::TableViewCell(style, reuseIdentifier) {}

// Made on first use, so configuring the cell or laying it out is enough to create the picker.
ui::DatePicker& DateSelectorCell::datePicker() {
    if (!datePicker_) {
        datePicker_ = std::make_shared<ui::DatePicker>();
        datePicker_->setMinuteInterval(5);
        datePicker_->addAction(ui::ControlEventValueChanged, [this](ui::Control&) { dateChanged(); });
    }
    return *datePicker_;
}

void DateSelectorCell::setDataController(
    const std::shared_ptr<ViewControllerValueControllerProtocol>& controller,
    const ui::IndexPath& indexPath) {
    // Held weakly, so a cell that outlives the controller drops its changes.
    dataController_ = controller;
    indexPath_ = indexPath;
}

// The label is ignored. A missing date leaves the picker where it stands, while a missing minimum
// removes the old limit, which a reused cell could otherwise carry over from another row.
void DateSelectorCell::configureWithLabel(const QString&, const QVariant& value) {
    const QVariantMap map = value.toMap();
    const QVariant date = map.value(QString::fromUtf16(kDatePickerCellDate));
    if (date.canConvert<qint64>() && date.isValid())
        datePicker().setDate(fnd::Date::fromMSecsSinceEpoch(date.toLongLong()));
    const QVariant minimum = map.value(QString::fromUtf16(kDatePickerCellMinimumDate));
    datePicker().setMinimumDate(minimum.isValid()
                                    ? std::optional(fnd::Date::fromMSecsSinceEpoch(minimum.toLongLong()))
                                    : std::nullopt);
}

void DateSelectorCell::dateChanged() {
    const auto controller = dataController_.lock();
    if (controller && indexPath_)
        controller->setValueForIndexPath(QVariant::fromValue(qint64(datePicker().date().msecsSinceEpoch())),
                                         *indexPath_);
}

void DateSelectorCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    ui::View* content = contentView();
    // The call to datePicker() also creates the picker if need be, which is why datePicker_ can be
    // used directly from here on.
    if (datePicker().superview() != content)
        content->addSubview(datePicker_);
    const QRectF frame = content->bounds();
    const QSizeF size = datePicker_->sizeThatFits(frame.size());
    const double width = std::min(frame.width(), size.width());
    // Centres the picker, never wider than the cell: in a content view 400 wide, a picker of 320
    // starts at 200 - 160 = 40. The height is the picker's full height, not the row's, so a row
    // collapsed to 0 does not squash it.
    datePicker_->setFrame(
        QRectF(frame.center().x() - width / 2, 0, width, DatePickerCellController::heightForDatePicker()));
}

// ---------------------------------------------------------------- DatePickerCellController

double DatePickerCellController::heightForDatePicker() {
    static const double height = std::make_shared<ui::DatePicker>()->frame().height();
    return height;
}

// Opens the picker below the given data row, or closes the open one when given nothing or the same
// row again. With row 2 open, asking for row 2 closes picker row 3; asking for row 5 reloads rows
// 3 and 6 together.
void DatePickerCellController::setDatePickerDataIndexPath(const std::optional<ui::IndexPath>& requested) {
    std::optional<ui::IndexPath> path = requested;
    if (path && datePickerDataIndexPath_ && *path == *datePickerDataIndexPath_)
        path.reset();
    const auto table = tableView_.lock();
    ui::TableViewCell* pickerCell = nullptr;
    if (table && path)
        pickerCell =
            table->cellForRowAtIndexPath(ui::IndexPath::forRowInSection(path->row + 1, path->section));
    const std::optional<ui::IndexPath> previous = datePickerDataIndexPath_;
    // Must be set before the rows reload, because datePickerCellHeightForDataRow reads it to tell
    // the open row from the closed ones.
    datePickerDataIndexPath_ = path;
    if (table) {
        // The closing and the opening picker rows change height in one update.
        std::vector<ui::IndexPath> rows;
        // The two paths can't be equal, since a repeated request was cleared above, so no row is
        // listed twice. Either may be empty.
        for (const auto& data : {previous, path})
            if (data)
                rows.push_back(ui::IndexPath::forRowInSection(data->row + 1, data->section));
        table->beginUpdates();
        if (pickerCell)
            pickerCell->setHidden(false);
        table->reloadRowsAtIndexPaths(rows, ui::TableViewRowAnimation::None);
        table->endUpdates();
    }
    if (const auto layout = layoutView_.lock())
        layout->setNeedsLayout();
    // Scrolls after the update has ended, so that the rectangle is that of the opened row. A
    // picker cell exists only if path is set, which makes reading path here valid.
    if (pickerCell && scroll_ && table)
        scroll_(table->rectForRowAtIndexPath(ui::IndexPath::forRowInSection(path->row + 1, path->section)));
}

// Takes the data row, not the picker row: with data row 2 open, the table's row 3 gets its height
// by asking for row 2.
double DatePickerCellController::datePickerCellHeightForDataRow(qsizetype row, qsizetype section) const {
    return datePickerDataIndexPath_ &&
                   *datePickerDataIndexPath_ == ui::IndexPath::forRowInSection(row, section)
               ? heightForDatePicker()
               : 0;
}

std::shared_ptr<DateSelectorCell>
DatePickerCellController::dateSelectorCellForDataIndexPath(const ui::IndexPath& dataIndexPath,
                                                           std::optional<fnd::Date> minimumDate,
                                                           std::optional<fnd::Date> selectedDate) {
    const auto table = tableView_.lock();
    // Without a table there is nothing to reuse from, and a new cell is made.
    auto cell = table ? TableViewCellUtils::dequeForTableView<DateSelectorCell>(
                            *table, u"DateSelectorCell"_s, ui::TableViewCellStyle::Default)
                      : std::make_shared<DateSelectorCell>();
    cell->setDataController(dataController_.lock(), dataIndexPath);
    QVariantMap value;
    if (minimumDate)
        value.insert(QString::fromUtf16(DateSelectorCell::kDatePickerCellMinimumDate),
                     qint64(minimumDate->msecsSinceEpoch()));
    if (selectedDate)
        value.insert(QString::fromUtf16(DateSelectorCell::kDatePickerCellDate),
                     qint64(selectedDate->msecsSinceEpoch()));
    // Called even when both dates are missing, since the empty map is what clears a reused cell's
    // minimum.
    cell->configureWithLabel({}, value);
    return cell;
}
