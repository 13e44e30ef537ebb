/*
 * Edits a recurrence rule's end through one working value, until_, which the first row and the
 * picker show and which leaving the screen hands to the callback. The rule itself is only read and
 * observed here, so storing the new end is left to the callback. Changes come in from two sides:
 * dateChanged takes the user's pick, ruleEndChanged takes a change of the rule, and the later one
 * wins. handedBack_ is shared by the two ways out, so that the callback runs at most once.
 */
#include "ui/eventdetails/EndRecurrenceViewController.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WeakAction.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/TableUtils.h"
#include "ui/toolkit/ToolbarControllers.h"
#include "util/DateDovoAdditions.h"

using namespace Qt::StringLiterals;

// Members are initialised in the order the header declares them: rule_ must stay declared before
// until_, which reads it. A null rule is accepted and counts as a series without end.
EndRecurrenceViewController::EndRecurrenceViewController(std::shared_ptr<MeetingRecurrence> rule,
                                                         fnd::Date eventStart, fnd::Date eventEnd, Done done)
    : rule_(std::move(rule))
    , until_(rule_ ? rule_->until() : std::nullopt)
    , start_(eventStart)
    , end_(eventEnd)
    , done_(std::move(done)) {
    formatter_.setLocalizedDateFormatFromTemplate(u"EEE, MMM d, yyyy"_s);
}

// Replaces even a day the user picked but has not handed back. With a rule ending 1 June and 10
// June picked, a change of the rule to 5 June leaves 5 June in until_, and going Back then hands
// back nothing.
void EndRecurrenceViewController::ruleEndChanged() {
    if (!rule_)
        return;
    const std::optional<fnd::Date> now = rule_->until();
    if (now == until_)
        return;
    // No end stays no end: the series repeats for ever ("Never"), it does not end on its first day.
    until_ = now;
    // The picker cannot show "no end", so it rests on the event's end while the row says "Never".
    if (picker_)
        picker_->setDate(until_.value_or(end_));
    if (table_)
        table_->reloadRowsAtIndexPaths({ui::IndexPath::forRowInSection(0, 0)},
                                       ui::TableViewRowAnimation::None);
}

ui::DatePicker& EndRecurrenceViewController::datePicker() {
    if (!picker_) {
        picker_ = std::make_shared<ui::DatePicker>();
        picker_->setDatePickerMode(ui::DatePickerMode::Date);
        // Set before the date, so the first date shown is already held to the allowed range.
        picker_->setMinimumDate(end_);
        picker_->setDate(until_.value_or(end_));
        picker_->setAccessibilityIdentifier(u"kEndRecurrenceDatePickerIdentifier"_s);
        picker_->addAction(ui::ControlEventValueChanged, [this](ui::Control&) { dateChanged(); });
    }
    return *picker_;
}

ui::TableView& EndRecurrenceViewController::tableView() {
    if (!table_) {
        table_ = std::make_shared<ui::TableView>(QRectF(), ui::TableViewStyle::Plain);
        table_->setAccessibilityIdentifier(u"kEndRecurrenceTableViewIdentifier"_s);
        table_->setRowHeight(FontDynamicType::defaultScaledRowHeight());
        table_->setBackgroundColor(ColorUtils::AppBackgroundColor());
        table_->setCellLayoutMarginsFollowReadableWidth(false);
        table_->setTableFooterView(std::make_shared<ui::View>());
        // The screen owns the table, so the table must refer back weakly; strong references would
        // keep both alive for ever.
        table_->setDataSource(weakAs<ui::TableViewDataSource>());
        table_->setDelegate(weakAs<ui::TableViewDelegate>());
    }
    return *table_;
}

void EndRecurrenceViewController::viewDidLoad() {
    navigationItem().setBackBarButtonItem(BarButtonItemUtils::emptyBackButtonItem());
    navigationItem().setTitle(fnd::localized(u"End Repeat"_s));
    view()->setBackgroundColor(ColorUtils::AppBackgroundColor());
    view()->addSubview(datePicker().sharedView());
    view()->addSubview(tableView().sharedView());
    if (!rule_)
        return;
    // Reacts only after the change: before it, the rule would still give the old end and the
    // comparison would find nothing new.
    ruleObserver_ = rule_->observeValueForKey(
        _MeetingRecurrenceAttributes::until,
        ui::weakAction(this, [](EndRecurrenceViewController& self, const QString&, fnd::KeyValuePhase phase) {
            if (phase == fnd::KeyValuePhase::DidChange)
                self.ruleEndChanged();
        }));
    // A change made before the screen was shown.
    ruleEndChanged();
}

void EndRecurrenceViewController::viewWillLayoutSubviews() {
    const QRectF bounds = view()->bounds();
    // Calls the accessor, which makes the picker if needed, so that picker_ can be used directly
    // below. The picker keeps its own height and the table takes the rest: of 667 points with a
    // picker of 216, the table gets 451, and never less than 0.
    const double height = datePicker().frame().height();
    picker_->setFrame(QRectF(0, bounds.height() - height, bounds.width(), height));
    table_->setFrame(QRectF(0, 0, bounds.width(), std::max(0.0, bounds.height() - height)));
}

void EndRecurrenceViewController::scaleDynamicType() {
    if (!table_)
        return;
    table_->setRowHeight(FontDynamicType::defaultScaledRowHeight());
    table_->reloadData();
}

void EndRecurrenceViewController::viewWillDisappear(bool) {
    // The view also disappears when another screen covers it; the working end is then kept and
    // nothing is handed back.
    if (!isMovingFromParentViewController() && !isBeingDismissed())
        return;
    const std::optional<fnd::Date> ruleEnd = rule_ ? rule_->until() : std::nullopt;
    if (!handedBack_ && until_ != ruleEnd && done_)
        done_(until_);
    // Set even when nothing was handed back, so a second disappearance cannot run the callback.
    handedBack_ = true;
}

std::shared_ptr<ui::TableViewCell>
EndRecurrenceViewController::cellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) {
    if (path.row == 0) {
        auto cell = TableViewCellUtils::dequeForTableView<ui::TableViewCell>(table, u"UITableViewCell"_s,
                                                                             ui::TableViewCellStyle::Value1);
        cell->textLabel()->setText(fnd::localized(u"End Repeat"_s));
        cell->textLabel()->setFont(FontUtils::helveticaNeueBody());
        cell->textLabel()->setTextColor(ColorUtils::AppTitleColor());
        cell->detailTextLabel()->setText(until_ ? formatter_.stringFromDate(*until_)
                                                : fnd::localized(u"Never"_s));
        cell->detailTextLabel()->setFont(FontUtils::helveticaNeueBody());
        cell->detailTextLabel()->setTextColor(ColorUtils::AppPrimaryActionColor());
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        cell->setAccessibilityIdentifier(u"EndRepeatDateCellIdentifier"_s);
        return cell;
    }
    auto cell = TableViewCellUtils::dequeForTableView<ui::TableViewCell>(table, u"UITableViewCell"_s,
                                                                         ui::TableViewCellStyle::Default);
    cell->textLabel()->setText(fnd::localized(u"Repeat Forever"_s));
    cell->textLabel()->setTextAlignment(ui::TextAlignment::Center);
    cell->textLabel()->setFont(FontUtils::helveticaNeueBoldHeadline3());
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    cell->setAccessibilityIdentifier(u"RepeatForeverCellIdentifier"_s);
    return cell;
}

void EndRecurrenceViewController::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) {
    if (path.row != 1)
        return;
    // Cleared before the callback runs: if that removes the rule's end, ruleEndChanged finds both
    // equal and does nothing.
    until_.reset();
    // Must precede the pop, whose viewWillDisappear could otherwise hand back the same answer
    // again while the rule still holds its old end.
    handedBack_ = true;
    if (done_)
        done_(std::nullopt);
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void EndRecurrenceViewController::dateChanged() {
    // Only the day comes from the picker: 14 June picked for an event starting at 09:30 gives 14
    // June 09:30, whatever time the picker's date carries.
    until_ = DateDovoAdditions::dateWithTimeComponentsOfDate(datePicker().date(), start_);
    table_->reloadRowsAtIndexPaths({ui::IndexPath::forRowInSection(0, 0)}, ui::TableViewRowAnimation::None);
}
