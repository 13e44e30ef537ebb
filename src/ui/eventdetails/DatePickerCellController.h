// The inline date pickers of a form: a value row ("Start", "Ends") whose date picker opens in the
// row directly beneath it and closes on a second tap. DateSelectorCell is the picker row's cell;
// DatePickerCellController remembers which value row has its picker open (at most one), answers
// the picker rows' heights and makes their cells.
//
// - setDatePickerDataIndexPath(P): opens P's picker (row P.row + 1), moves the open picker there,
//   or closes it when P's was open; the table animates the heights in one update, the layout view
//   lays out again and the scroll view brings the opened picker into view when its cell is on screen.
// - A picker reports every date the user settles on at once to the data controller, with the value
//   row's index path (not the picker row's); dates set in code report nothing.
// - A cell configured without a date keeps the one it shows; the minimum date is always replaced
//   (none: no limit).
// Main thread only.
#pragma once

#include "platform/ui/DatePicker.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "ui/toolkit/ValueControllerCells.h"

#include <memory>
#include <optional>

class DateSelectorCell : public ui::TableViewCell, public CellValueControllerProtocol {
public:
    // The keys of the value dictionary of configureWithLabel.
    static constexpr auto kDatePickerCellDate = u"date";
    static constexpr auto kDatePickerCellMinimumDate = u"minimumDate";

    explicit DateSelectorCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                              const QString& reuseIdentifier = {});

    ui::DatePicker& datePicker();
    void setDataController(const std::shared_ptr<ViewControllerValueControllerProtocol>& controller,
                           const ui::IndexPath& indexPath) override;
    // The label is ignored; the value is a map with the two keys above (a missing or invalid
    // date: none).
    void configureWithLabel(const QString& label, const QVariant& value) override;
    void layoutSubviews() override;

private:
    void dateChanged();

    std::shared_ptr<ui::DatePicker> datePicker_;
    std::weak_ptr<ViewControllerValueControllerProtocol> dataController_;
    std::optional<ui::IndexPath> indexPath_;
};

class DatePickerCellController {
public:
    // The height of an open picker row (a date picker's own height).
    static double heightForDatePicker();

    std::optional<ui::IndexPath> datePickerDataIndexPath() const { return datePickerDataIndexPath_; }
    void setDatePickerDataIndexPath(const std::optional<ui::IndexPath>& indexPath);
    double datePickerCellHeightForDataRow(qsizetype row, qsizetype section) const;
    std::shared_ptr<DateSelectorCell> dateSelectorCellForDataIndexPath(const ui::IndexPath& dataIndexPath,
                                                                       std::optional<fnd::Date> minimumDate,
                                                                       std::optional<fnd::Date> selectedDate);

    void setTableView(const std::shared_ptr<ui::TableView>& table) { tableView_ = table; }
    void setScrollView(const std::weak_ptr<ui::View>& view) { scrollView_ = view; }
    void setLayoutView(const std::weak_ptr<ui::View>& view) { layoutView_ = view; }
    void setDataController(const std::weak_ptr<ViewControllerValueControllerProtocol>& controller) {
        dataController_ = controller;
    }
    // Brings a rectangle of the table into view in the scroll view (the host decides how).
    void setScrollToVisible(std::function<void(const QRectF& rectInTable)> scroll) {
        scroll_ = std::move(scroll);
    }

private:
    std::optional<ui::IndexPath> datePickerDataIndexPath_;
    std::weak_ptr<ui::TableView> tableView_;
    std::weak_ptr<ui::View> scrollView_;
    std::weak_ptr<ui::View> layoutView_;
    std::weak_ptr<ViewControllerValueControllerProtocol> dataController_;
    std::function<void(const QRectF&)> scroll_;
};
