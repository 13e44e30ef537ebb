// The out-of-office time range screen: whether the automatic replies run without end or only
// between a start and an end, and that range, picked on a date-and-time picker (30-minute steps)
// that slides up inside the screen on the phone and opens in a popover from the tapped row on the
// tablet. The screen edits its own copy of the settings; Save hands it to the callback (state 2
// with the range, or 1 with the times left as they were) and closes; Cancel closes without it.
// Main thread only.
#pragma once

#include "activesync/ascontroller/OutOfOfficeWrapper.h"
#include "platform/foundation/Date.h"
#include "platform/ui/TableViewController.h"

#include <functional>
#include <memory>
#include <optional>

class SwitchCell;

namespace ui {
class DatePicker;
class PopoverController;
} // namespace ui

class OutOfOfficeTimeDurationController : public ui::TableViewController {
public:
    using SaveCallback = std::function<void(const OutOfOfficeWrapper& saved)>;

    static constexpr auto kSwitchIdentifier = u"kOutOfOfficeSpecifyDaysIdentifier";
    static constexpr auto kStartsCellIdentifier = u"kOutOfOfficeStartsCellIdentifier";
    static constexpr auto kEndsCellIdentifier = u"kOutOfOfficeEndsCellIdentifier";
    static constexpr auto kDatePickerIdentifier = u"kOutOfOfficeDatePickerIdentifier";

    OutOfOfficeTimeDurationController(const OutOfOfficeWrapper& settings, SaveCallback saveCallback);
    ~OutOfOfficeTimeDurationController() override;

    // Whether the range may be sent: the start not later than the end and the end not before now.
    // With `displayError` a failing range shows its alert. A missing date fails.
    static bool checkOofDatesWithStartDate(std::optional<fnd::Date> start, std::optional<fnd::Date> end,
                                           bool displayError);
    // "EEE, MMM d" in the current locale's form and the short time.
    static QString getOutOfOfficeDateStringForDate(fnd::Date date);

    bool enableTimeDuration() const { return enableTimeDuration_; }
    fnd::Date startDate() const { return startDate_; }
    fnd::Date endDate() const { return endDate_; }
    bool isShowingDatePicker() const { return isShowingDatePicker_; }
    ui::DatePicker* datePicker() const { return datePicker_.get(); }

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void scaleDynamicType() override;
    qsizetype numberOfSectionsInTableView(ui::TableView& tableView) override;
    qsizetype numberOfRowsInSection(ui::TableView& tableView, qsizetype section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    std::optional<double> heightForHeaderInSection(ui::TableView& tableView, qsizetype section) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    void onEnableSwitchChanged(bool on);
    void onDateSelected();
    void onSaveButtonPressed();
    void onCancelButtonPressed();
    void showDatePicker();
    void hideDatePicker();
    void layOutDatePickerView();
    void updateDetailLabels();

private:
    void close();

    std::unique_ptr<OutOfOfficeWrapper> oofSettings_;
    SaveCallback saveCallback_;
    bool enableTimeDuration_;
    fnd::Date startDate_;
    fnd::Date endDate_;
    int targetDate_ = 0; // 0 the start, 1 the end
    std::shared_ptr<ui::DatePicker> datePicker_;
    bool isShowingDatePicker_ = false;
    QRectF datePickerSourceFrame_;
    QRectF datePickerTargetFrame_;
    std::shared_ptr<ui::PopoverController> popoverViewController_;
    std::shared_ptr<SwitchCell> enableTimeDurationSwitchCell_;
    std::shared_ptr<ui::TableViewCell> startCell_;
    std::shared_ptr<ui::TableViewCell> endCell_;
};
