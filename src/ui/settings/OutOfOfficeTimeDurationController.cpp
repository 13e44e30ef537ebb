/*
 * Lets the user limit automatic replies to a period, with a switch and a start and an end row. The
 * constructor unpacks the settings into enableTimeDuration_, startDate_ and endDate_; the rows and
 * the picker work on these, and only Save writes them back to the copy given to the callback. One
 * date picker serves both rows: a tap records the row in targetDate_, which onDateSelected reads
 * to know which date to change. On iPad the picker sits in a popover, elsewhere it slides up over
 * the table, and showDatePicker and hideDatePicker tell the two apart by whether
 * popoverViewController_ exists.
 */
#include "ui/settings/OutOfOfficeTimeDurationController.h"

#include "logging/TvnLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Animation.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/WeakAction.h"
#include "ui/toolkit/AlertUtils.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/DeviceUtils.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/SectionHeaders.h"
#include "ui/toolkit/SettingsCells.h"
#include "ui/toolkit/ToolbarControllers.h"
#include "ui/toolkit/ViewUtils.h"
#include "util/DateDovoAdditions.h"
#include "util/DateParser.h"

using namespace Qt::StringLiterals;

namespace {

// Adds a calendar day, not a fixed number of seconds, because a day on which the clocks change
// lasts 23 or 25 hours. The 86400 seconds are used only when the calendar gives no result.
fnd::Date oneDayLater(fnd::Date date) {
    return DateDovoAdditions::dateByAddingDaysInLocalCalendar(date, 1).value_or(
        date.addingTimeInterval(86400));
}

} // namespace

// State 2 means that a period is set. A missing start becomes now and a missing end one day after
// the start, so startDate_ has to be declared before endDate_: members are initialised in
// declaration order.
OutOfOfficeTimeDurationController::OutOfOfficeTimeDurationController(const OutOfOfficeWrapper& settings,
                                                                     SaveCallback saveCallback)
    : ui::TableViewController(ui::TableViewStyle::Grouped)
    , oofSettings_(std::make_unique<OutOfOfficeWrapper>(settings))
    , saveCallback_(std::move(saveCallback))
    , enableTimeDuration_(settings.state == 2)
    , startDate_(settings.startTime.value_or(fnd::Date::now()))
    , endDate_(settings.endTime.value_or(oneDayLater(startDate_))) {}

// Takes down a popover that is still open when the screen goes away, without animation.
OutOfOfficeTimeDurationController::~OutOfOfficeTimeDurationController() {
    if (popoverViewController_)
        popoverViewController_->dismissPopoverAnimated(false);
}

// Tells whether the period can be saved. Every failure is logged, but an alert is shown only when
// displayError is set, so a caller can also test quietly.
bool OutOfOfficeTimeDurationController::checkOofDatesWithStartDate(std::optional<fnd::Date> start,
                                                                   std::optional<fnd::Date> end,
                                                                   bool displayError) {
    const fnd::Date now = fnd::Date::now();
    // A missing date fails like a wrong order does. Equal times pass, since only a start after the
    // end is refused; the null tests come first because the comparison dereferences both.
    if (!start || !end || start->timeIntervalSinceDate(*end) > 0) {
        TVN_LOG(TVNLOG_ERROR, u"%s start time %@ later than end time %@", "checkOofDatesWithStartDate", start,
                end);
        if (displayError)
            AlertViewUtils::showAlertViewWithTitleMessage(
                fnd::localized(u"Select a Start Date earlier than the End Date"), QString());
        return false;
    }
    // Only the end is compared with the present, so a period already running is accepted: at
    // 11:00, 08:00 to 12:00 passes and 08:00 to 10:00 does not.
    if (end->timeIntervalSinceDate(now) < 0) {
        TVN_LOG(TVNLOG_ERROR, u"%s end time %@ earlier than now %@!", "checkOofDatesWithStartDate", *end,
                now);
        if (displayError)
            AlertViewUtils::showAlertViewWithTitleMessage(
                fnd::localized(u"Select an End Date that is later than now"), QString());
        return false;
    }
    return true;
}

QString OutOfOfficeTimeDurationController::getOutOfOfficeDateStringForDate(fnd::Date date) {
    return DateParser::dateToDayNameAndMonthDayAndShortTimeString(date);
}

void OutOfOfficeTimeDurationController::viewDidLoad() {
    ui::TableViewController::viewDidLoad();
    ui::TableView* table = tableView();
    table->setBackgroundColor(ColorUtils::settingsViewControllerBackgroundColor());
    table->setBackgroundView(nullptr);
    table->setSectionFooterHeight(0);
    navigationItem().setTitle(fnd::localized(u"Time Duration"));
    navigationItem().setRightBarButtonItem(BarButtonItemUtils::saveBarButton(
        ui::weakAction(this, &OutOfOfficeTimeDurationController::onSaveButtonPressed)));
    navigationItem().setLeftBarButtonItem(BarButtonItemUtils::cancelButton(
        ui::weakAction(this, &OutOfOfficeTimeDurationController::onCancelButtonPressed)));

    datePicker_ = std::make_shared<ui::DatePicker>();
    datePicker_->setDatePickerMode(ui::DatePickerMode::DateAndTime);
    datePicker_->setMinuteInterval(30);
    datePicker_->setAccessibilityIdentifier(QString::fromUtf16(kDatePickerIdentifier));
    datePicker_->addAction(ui::ControlEventValueChanged,
                           ui::weakAction(this, &OutOfOfficeTimeDurationController::onDateSelected));
    if (DeviceUtils::iPad()) {
        auto holder = std::make_shared<ui::ViewController>();
        holder->view()->setBackgroundColor(Qt::white);
        // Moved to the origin, so that the picker exactly fills the holder, whose size is taken
        // from it.
        datePicker_->setFrame(QRectF(QPointF(), datePicker_->frame().size()));
        holder->view()->addSubview(datePicker_);
        holder->setPreferredContentSize(datePicker_->frame().size());
        popoverViewController_ = std::make_shared<ui::PopoverController>(holder);
        popoverViewController_->setPopoverContentSize(datePicker_->frame().size());
    } else {
        datePicker_->setBackgroundColor(Qt::white);
        // Gives the picker its frame before it joins the view.
        layOutDatePickerView();
        view()->addSubview(datePicker_);
    }
    scaleDynamicType();
}

void OutOfOfficeTimeDurationController::viewWillLayoutSubviews() {
    layOutDatePickerView();
}

// Works out the hidden and the shown frame and applies the one that isShowingDatePicker_ selects.
// With visible bounds starting at 100, a height of 600 for both view and table, and a picker 216
// high, the hidden top is 700 and the shown top 100 + 600 - 216 = 484. On iPad the popover places
// the picker, so nothing is done.
void OutOfOfficeTimeDurationController::layOutDatePickerView() {
    if (!datePicker_ || DeviceUtils::iPad())
        return;
    const QRectF bounds = view()->bounds();
    const double height = DatePickerUtils::defaultHeight(*datePicker_);
    // The table scrolls its bounds: the picker stays at the bottom of what is visible.
    datePickerSourceFrame_ = QRectF(0, bounds.y() + bounds.height(), bounds.width(), height);
    datePickerTargetFrame_ = datePickerSourceFrame_;
    datePickerTargetFrame_.moveTop(bounds.y() + tableView()->frame().height() - height);
    datePicker_->setFrame(isShowingDatePicker_ ? datePickerTargetFrame_ : datePickerSourceFrame_);
}

// Drops the cached cells so that the reload builds them again at the current text size.
void OutOfOfficeTimeDurationController::scaleDynamicType() {
    enableTimeDurationSwitchCell_.reset();
    startCell_.reset();
    endCell_.reset();
    tableView()->setRowHeight(FontDynamicType::defaultScaledRowHeight());
    tableView()->setSectionHeaderHeight(TableSectionHeader::heightForStandardHeader());
    tableView()->reloadData();
}

// The section with the two dates exists only while the switch is on.
qsizetype OutOfOfficeTimeDurationController::numberOfSectionsInTableView(ui::TableView&) {
    return enableTimeDuration_ ? 2 : 1;
}

qsizetype OutOfOfficeTimeDurationController::numberOfRowsInSection(ui::TableView&, qsizetype section) {
    return section == 0 ? 1 : 2;
}

std::shared_ptr<ui::TableViewCell>
OutOfOfficeTimeDurationController::cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    if (indexPath.section == 0) {
        if (!enableTimeDurationSwitchCell_) {
            enableTimeDurationSwitchCell_ = SwitchCell::settingsSwitchCellWithText(
                fnd::localized(u"Specify Days"), enableTimeDuration_,
                ui::weakAction(this, [](OutOfOfficeTimeDurationController& self, SwitchView& view) {
                    self.onEnableSwitchChanged(view.isOn());
                }));
            enableTimeDurationSwitchCell_->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
            enableTimeDurationSwitchCell_->enabledSwitch()->setAccessibilityIdentifier(
                QString::fromUtf16(kSwitchIdentifier));
        }
        // Unlike the date cells below, this one needs no refresh: after construction only its own
        // action changes enableTimeDuration_.
        return enableTimeDurationSwitchCell_;
    }
    const bool start = indexPath.row == 0;
    auto& cell = start ? startCell_ : endCell_;
    if (!cell) {
        cell = TableViewCellStyleFactories::settingsPushCellWithTextDetailText(
            fnd::localized(start ? u"Starts" : u"Ends"), QString());
        cell->detailTextLabel()->setAdjustsFontSizeToFitWidth(true);
        cell->setAccessibilityIdentifier(
            QString::fromUtf16(start ? kStartsCellIdentifier : kEndsCellIdentifier));
    }
    // Set on every request, not just on creation, because the cell is cached while the dates
    // change.
    cell->detailTextLabel()->setText(getOutOfOfficeDateStringForDate(start ? startDate_ : endDate_));
    return cell;
}

std::optional<double> OutOfOfficeTimeDurationController::heightForHeaderInSection(ui::TableView&, qsizetype) {
    return TableSectionHeader::heightForStandardHeader();
}

void OutOfOfficeTimeDurationController::didSelectRowAtIndexPath(ui::TableView& tableView,
                                                                const ui::IndexPath& indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    if (indexPath.section != 1)
        return;
    if (indexPath.row == 0) {
        targetDate_ = 0;
        // A previous tap on the end row may have left a minimum date, which must not restrict the
        // start.
        datePicker_->setMinimumDate(std::nullopt);
        datePicker_->setMaximumDate(std::nullopt);
        datePicker_->setDate(startDate_);
    } else {
        targetDate_ = 1;
        const fnd::Date now = fnd::Date::now();
        // The later of the start and now is the earliest end offered: a start tomorrow gives
        // tomorrow, a start yesterday gives now.
        datePicker_->setMinimumDate(startDate_.timeIntervalSinceDate(now) > 0 ? startDate_ : now);
        datePicker_->setMaximumDate(std::nullopt);
        datePicker_->setDate(endDate_);
    }
    datePicker_->reloadInputViews();
    showDatePicker();
}

void OutOfOfficeTimeDurationController::showDatePicker() {
    if (popoverViewController_) {
        // The popover points at the tapped row's cell. Without a cell, as after scaleDynamicType
        // until the table asks for it again, nothing is presented.
        ui::TableViewCell* cell = targetDate_ == 0 ? startCell_.get() : endCell_.get();
        if (cell)
            popoverViewController_->presentPopoverFromRect(cell->bounds(), *cell,
                                                           ui::PopoverArrowDirectionAny, true);
        return;
    }
    // Set before the layout call and the animation, because any layout pass places the picker by
    // this flag and would otherwise put it back below the visible area.
    isShowingDatePicker_ = true;
    layOutDatePickerView();
    // The layout call has just put the picker at its shown frame, so it is moved back to the
    // hidden one for the slide to start there.
    datePicker_->setFrame(datePickerSourceFrame_);
    ui::Animation(0.3).frame(*datePicker_, datePickerTargetFrame_).start();
}

void OutOfOfficeTimeDurationController::hideDatePicker() {
    if (popoverViewController_) {
        popoverViewController_->dismissPopoverAnimated(true);
        return;
    }
    if (!isShowingDatePicker_)
        return;
    // Cleared first for the same reason as in showDatePicker: a layout pass during the slide then
    // aims at the hidden frame.
    isShowingDatePicker_ = false;
    layOutDatePickerView();
    datePicker_->setFrame(datePickerTargetFrame_);
    ui::Animation(0.3).frame(*datePicker_, datePickerSourceFrame_).start();
}

void OutOfOfficeTimeDurationController::updateDetailLabels() {
    if (enableTimeDuration_) {
        if (startCell_)
            startCell_->detailTextLabel()->setText(getOutOfOfficeDateStringForDate(startDate_));
        if (endCell_)
            endCell_->detailTextLabel()->setText(getOutOfOfficeDateStringForDate(endDate_));
    }
    // Makes the table ask for its section count again, so the date rows appear or vanish with the
    // switch.
    tableView()->reloadData();
}

// The flag has to change before updateDetailLabels, whose reload reads it. The picker is hidden
// because the row it was editing may be about to disappear.
void OutOfOfficeTimeDurationController::onEnableSwitchChanged(bool on) {
    enableTimeDuration_ = on;
    hideDatePicker();
    updateDetailLabels();
}

// Keeps the end after the start whichever date is picked. An end at or before the start is
// replaced by one day after the start.
void OutOfOfficeTimeDurationController::onDateSelected() {
    const fnd::Date picked = datePicker_->date();
    TVN_LOG(TVNLOG_INFO, u"%s date = %@", "onDateSelected", picked);
    if (targetDate_ == 1) {
        endDate_ = picked.timeIntervalSinceDate(startDate_) <= 0 ? oneDayLater(startDate_) : picked;
    } else {
        startDate_ = picked;
        // Moving the start pushes the end along only when it has to: with Monday 09:00 to Tuesday
        // 09:00, a start of Monday 12:00 leaves the end alone, while Wednesday 09:00 moves it to
        // Thursday 09:00.
        if (endDate_.timeIntervalSinceDate(startDate_) <= 0)
            endDate_ = oneDayLater(startDate_);
    }
    updateDetailLabels();
}

void OutOfOfficeTimeDurationController::onSaveButtonPressed() {
    if (enableTimeDuration_) {
        // Checked again here because time passes while the screen is open, and an end that was
        // still ahead may now be over. On failure the alert is shown, the screen stays open and
        // the copy is unchanged.
        if (!checkOofDatesWithStartDate(startDate_, endDate_, true))
            return;
        oofSettings_->state = 2;
        oofSettings_->startTime = startDate_;
        oofSettings_->endTime = endDate_;
    } else {
        // Only the state changes; the start and end times in the copy stay as they were passed in.
        oofSettings_->state = 1;
    }
    if (saveCallback_)
        saveCallback_(*oofSettings_);
    hideDatePicker();
    close();
}

// The picked dates live only in this controller's members until Save, so closing without the
// callback discards them.
void OutOfOfficeTimeDurationController::onCancelButtonPressed() {
    hideDatePicker();
    close();
}

// Goes through the navigation controller if there is one, so the screen also closes when presented
// on its own.
void OutOfOfficeTimeDurationController::close() {
    if (auto* navigation = navigationController())
        navigation->dismissViewControllerAnimated(true);
    else
        dismissViewControllerAnimated(true);
}
