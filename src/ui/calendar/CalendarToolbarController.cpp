/*
 * Builds the calendar's bottom toolbar and answers its two buttons. The first toolbarItems call
 * makes the buttons through their lazy getters, aligns them and starts listening for significant
 * time changes, so the day number follows the clock from then on. Today is passed on to the
 * delegate, while add takes its start time from the delegate's day and presents an editor on the
 * navigation controller. The callbacks hold the toolbar weakly, so a shared_ptr must own it before
 * its buttons or items are asked for.
 */
#include "ui/calendar/CalendarToolbarController.h"

#include "logging/TvnLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/WeakAction.h"
#include "ui/calendar/CalendarViewBase.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/folderrefresh/BaseFolderRefreshViewController.h"
#include "ui/toolkit/BarButtonItemButtons.h"
#include "ui/toolkit/ButtonUtils.h"
#include "util/CalendarSharedCalendar.h"
#include "util/LocaleUtils.h"
#include "util/NumberArabicSupport.h"

using namespace Qt::StringLiterals;

CalendarToolbarController::CalendarToolbarController(EditorFactory eventEditor)
    : editorFactory_(std::move(eventEditor)) {}

QString CalendarToolbarController::todayButtonText() {
    const int day =
        CalendarSharedCalendar::sharedCalendar().component(fnd::CalendarUnit::Day, fnd::Date::now());
    return LocaleUtils::isArabic() ? NumberArabicSupport::covertIndoArabicNumberToEasternArabic(day)
                                   : QString::number(day);
}

// The items are made once and the same list is returned afterwards. Building the list fills
// todayButton_ and addMeetingButton_, which the two alignment calls then dereference, so the
// alignment has to come after it.
const ui::BarButtonItems& CalendarToolbarController::toolbarItems() {
    if (!itemsMade_) {
        itemsMade_ = true;
        items_ = {todayButton(), BarButtonItemUtils::spacer(), statusLabel(), BarButtonItemUtils::spacer(),
                  addMeetingButton()};
        BarButtonItemUtils::alignLeading(*todayButton_);
        BarButtonItemUtils::alignTrailing(*addMeetingButton_);
        std::weak_ptr<CalendarToolbarController> weak = weak_from_this();
        // The token is kept in a member so that the observation lasts as long as the toolbar. The
        // callback arrives on the main queue, where the button may be changed.
        timeChangeObserver_ = fnd::NotificationCenter::defaultCenter().addObserverForName(
            QString::fromUtf16(kApplicationSignificantTimeChangeNotification), nullptr,
            fnd::DispatchQueue::main(), [weak](const fnd::Notification&) {
                if (const auto self = weak.lock())
                    self->onSignificantTimeChangeOccurred();
            });
    }
    return items_;
}

const std::shared_ptr<ui::BarButtonItem>& CalendarToolbarController::todayButton() {
    if (!todayButton_) {
        std::weak_ptr<CalendarToolbarController> weak = weak_from_this();
        todayButton_ =
            BarButtonItemUtils::todayButtonWithTitle(todayButtonText(), [weak](ui::BarButtonItem&) {
                if (const auto self = weak.lock())
                    self->todayButtonPressed();
            });
        todayButton_->setAccessibilityIdentifier(u"TodayButtonIdentifier"_s);
        if (const auto& view = todayButton_->customView())
            view->setAccessibilityIdentifier(u"TodayButtonIdentifier"_s);
    }
    return todayButton_;
}

const std::shared_ptr<ui::BarButtonItem>& CalendarToolbarController::addMeetingButton() {
    if (!addMeetingButton_) {
        std::weak_ptr<CalendarToolbarController> weak = weak_from_this();
        addMeetingButton_ = BarButtonItemUtils::addButton([weak](ui::BarButtonItem&) {
            if (const auto self = weak.lock())
                self->addButtonPressed();
        });
        AccessibilityUtils::makeAccessibleWithAccessibilityLabel(*addMeetingButton_,
                                                                 fnd::localized(u"Add meeting"_s));
        addMeetingButton_->setAccessibilityIdentifier(u"AddMeetingButtonIdentifier"_s);
        if (const auto& view = addMeetingButton_->customView())
            view->setAccessibilityIdentifier(u"AddMeetingButtonIdentifier"_s);
    }
    return addMeetingButton_;
}

void CalendarToolbarController::todayButtonPressed() {
    if (const auto delegate = calendarToolbarDelegate())
        delegate->showAndSelectToday();
}

// Takes the day from the delegate and the clock time from now. With the delegate's day March 12
// 00:00 and now March 10 14:37:25, the result is March 12 14:37:00. Without a delegate the day is
// today, and if the calendar can't form the date the day itself is returned.
fnd::Date CalendarToolbarController::newEventStartDate(fnd::Date now) {
    const auto delegate = calendarToolbarDelegate();
    const fnd::Date day = delegate ? delegate->createEventDate() : now;
    const fnd::Calendar& calendar = CalendarSharedCalendar::sharedCalendar();
    const fnd::DateComponents clock =
        calendar.components(fnd::CalendarUnit::Hour | fnd::CalendarUnit::Minute, now);
    fnd::DateComponents parts =
        calendar.components(fnd::CalendarUnit::Year | fnd::CalendarUnit::Month | fnd::CalendarUnit::Day, day);
    parts.hour = clock.hour;
    parts.minute = clock.minute;
    parts.second = 0;
    return calendar.dateFromComponents(parts).value_or(day);
}

void CalendarToolbarController::addButtonPressed() {
    const fnd::Date start = newEventStartDate(fnd::Date::now());
    ui::NavigationController* navigation = navigationController();
    // An unset factory and a factory that answers null end the same way: a warning is logged and
    // nothing is presented. A missing navigation controller does so too.
    const auto editor = editorFactory_ ? editorFactory_() : nullptr;
    if (!editor || !navigation) {
        TVN_LOG(TVNLOG_WARNING, u"No event editor to open for a new event");
        return;
    }
    editor->navigationItem().setTitle(fnd::localized(u"New Event"_s));
    std::weak_ptr<CalendarToolbarController> weak = weak_from_this();
    const auto close = [weak](MultiActionBarButtonItem&) {
        if (const auto self = weak.lock())
            self->dismissViewController();
    };
    // Closing is added as a secondary target, beside the button's own action, because the toolbar
    // presented the sheet and has to dismiss it.
    if (const auto save = editor->saveButton())
        save->addSecondaryTarget(weak, u"dismissViewController"_s, close);
    if (const auto cancel = editor->cancelButton())
        cancel->addSecondaryTarget(weak, u"dismissViewController"_s, close);
    // The item is handed over before presenting, which loads the editor's view.
    editor->editNewCalendarItemWithStartDate(start);
    auto wrapper = std::make_shared<AppNavigationController>(editor);
    wrapper->setModalPresentationStyle(ui::ModalPresentationStyle::PageSheet);
    navigation->presentViewController(wrapper, true);
}

void CalendarToolbarController::dismissViewController() {
    if (ui::NavigationController* navigation = navigationController())
        navigation->dismissViewControllerAnimated(true);
}

// A notice that leaves the day number as it was, such as a clock change within the same day,
// changes nothing. Before the toolbar items exist the button has no leading alignment to restore,
// so its number is centred in the image instead.
void CalendarToolbarController::onSignificantTimeChangeOccurred() {
    const QString text = todayButtonText();
    auto* button = todayButton_ ? dynamic_cast<ui::Button*>(todayButton_->customView().get()) : nullptr;
    if (button && (!button->titleLabel() || button->titleLabel()->text() != text)) {
        button->setTitle(text, ui::ControlStateNormal);
        // Image and number placed again for a number of another width.
        if (itemsMade_)
            BarButtonItemUtils::alignLeading(*todayButton_);
        else
            ButtonUtils::centerTextInImage(*button);
    }
}
