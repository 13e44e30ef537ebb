/*
 * Builds the calendar's screen on first demand and keeps it until reset, so that callers share one
 * calendar. calendarNavigationController is the gate: synchronizing and displaying an item go
 * through it and do nothing when it returns null for want of an account or a main context. Showing
 * the calendar or an item may first bring up its pane through the callback given at construction.
 * The overlay settings, the details screen and the device calendar's access prompt can be made
 * without building the calendar.
 */
#include "ui/calendar/CalendarInterface.h"

#include "calendar/CalendarUtils.h"
#include "calendar/NativeCalendarManager.h"
#include "logging/TvnLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/AlertController.h"
#include "store/Settings.h"
#include "ui/calendar/CalendarViewController.h"
#include "ui/calendar/PersonalCalendarOverlaySettingsViewController.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/toolkit/AlertUtils.h"
#include "ui/toolkit/DeviceUtils.h"

using namespace Qt::StringLiterals;

namespace {

// The view named by the setting; the day view when it names none.
CalendarContext lastSeenCalendarContext() {
    const QString name = Settings::lastSeenCalendarContext();
    // Each context is turned into its name and compared with the setting, letter case included, so
    // a name that matches none of the four ends at the day view.
    for (const CalendarContext context :
         {CalendarContextDay, CalendarContextWeek, CalendarContextMonth, CalendarContextAgenda})
        if (CalendarUtils::stringForCalendarContext(context) == name)
            return context;
    return CalendarContextDay;
}

} // namespace

CalendarInterface::CalendarInterface(std::shared_ptr<const CalendarServices> services,
                                     std::function<void()> showCalendarPane)
    : services_(std::move(services))
    , showCalendarPane_(std::move(showCalendarPane)) {}

std::shared_ptr<ui::ViewController> CalendarInterface::calendarNavigationController() {
    if (navigation_)
        return navigation_;
    const QString accountId = services_->loggedOnAccountId();
    // A failure is not remembered: the next call checks again and succeeds once an account is
    // logged on.
    if (accountId.isEmpty() || !services_->mainContext()) {
        TVN_LOG(TVNLOG_WARNING, u"No logged-on account to show the calendar of");
        return nullptr;
    }
    // The last seen view is read only here, so a later change of the setting has no effect on this
    // calendar until reset and a new build. calendar_ and navigation_ are set together and dropped
    // together.
    calendar_ = std::make_shared<CalendarViewController>(lastSeenCalendarContext(), accountId, services_);
    navigation_ = std::make_shared<AppNavigationController>(calendar_);
    return navigation_;
}

void CalendarInterface::triggerCalendarSyncFromServer() {
    // The getter runs first because it is what fills calendar_; a sync can therefore be the call
    // that builds the calendar.
    if (calendarNavigationController() && calendar_)
        calendar_->triggerCalendarSyncFromServer();
}

std::shared_ptr<PersonalCalendarOverlaySettingsViewController>
CalendarInterface::personalCalendarOverlaySettings(bool switchOnPersonalCalendarOverlayWhenViewAppears) {
    return std::make_shared<PersonalCalendarOverlaySettingsViewController>(
        switchOnPersonalCalendarOverlayWhenViewAppears,
        [weak = weak_from_this()]() -> std::shared_ptr<CalendarViewController> {
            const auto calendar = weak.lock();
            return calendar ? calendar->calendarViewController() : nullptr;
        },
        services_);
}

void CalendarInterface::reset() {
    // Only this object's references are dropped; a controller that something else still holds
    // lives on. The next request builds a calendar for the account logged on at that time.
    navigation_.reset();
    calendar_.reset();
}

void CalendarInterface::showCalendar() {
    // The pane callback is limited to the tablet here, while displayCalendarItem calls it on every
    // device that has one.
    if (DeviceUtils::iPad() && showCalendarPane_)
        showCalendarPane_();
    triggerCalendarSyncFromServer();
}

void CalendarInterface::displayCalendarItem(const std::shared_ptr<CalendarItem>& item) {
    if (showCalendarPane_)
        showCalendarPane_();
    // A null item ends the call only after the pane has been brought up.
    if (!item || !calendarNavigationController() || !calendar_)
        return;
    // The item's day is selected before the item is displayed, so the calendar already stands on
    // that day when the event opens.
    calendar_->setSelectedDateWithTriggeringContext(item->start(), CalendarContextNone);
    calendar_->displayCalendarItemContext(item, 1);
}

void CalendarInterface::dismissEventList() {
    // Uses the member directly instead of the getter, so a dismissal does not build a calendar
    // just to close its list.
    if (calendar_)
        calendar_->dismissEventList();
}

std::shared_ptr<ui::ViewController>
CalendarInterface::eventDetailsScreen(const std::shared_ptr<CalendarItem>& item) const {
    const auto& details = services_->screens.eventDetails;
    // Each call asks the factory for a screen and keeps no reference to it; without a factory the
    // result is null.
    return details ? details(item, {}) : nullptr;
}

void CalendarInterface::installDeviceCalendarAccessPrompt(NativeCalendarManager::EventStore& store) {
    store.setAccessPrompt([](std::function<void(bool)> answer) {
        // The alert has to be shown on the main thread, so the work is queued there whichever
        // thread asks. The answer is copied into the block because the prompt call may return
        // before the block runs. Nothing of CalendarInterface is captured, so the prompt does not
        // depend on its lifetime.
        fnd::DispatchQueue::main()->async([answer] {
            ui::ViewController* presenter = ApplicationUtils::rootPresentingViewController();
            if (!presenter) {
                // Without a presenter no button can ever be tapped, so access is refused at once
                // instead of leaving the request unanswered.
                answer(false);
                return;
            }
            const QString title = fnd::localized(u"Allow Access to Your Calendars?"_s);
            const QString message = fnd::localized(u"The events of the calendars in your calendar folder "
                                                   u"are shown beside your account's. They stay on "
                                                   u"this device."_s);
            auto alert = ui::AlertController::alertControllerWithTitle(title, message,
                                                                       ui::AlertControllerStyle::Alert);
            alert->addAction(ui::AlertAction::actionWithTitle(fnd::localized(u"Don't Allow"_s),
                                                              ui::AlertActionStyle::Cancel,
                                                              [answer](ui::AlertAction&) { answer(false); }));
            alert->addAction(ui::AlertAction::actionWithTitle(fnd::localized(u"Allow"_s),
                                                              ui::AlertActionStyle::Default,
                                                              [answer](ui::AlertAction&) { answer(true); }));
            logUserAlert(title, message);
            presenter->presentViewController(alert, true);
        });
    });
}
