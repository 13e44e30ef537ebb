// The calendar as the application shell reaches it: the one calendar screen of the logged-on
// account in its navigation controller (made on first use, in the view last shown, the setting
// "calendarLastSeenContext"; the day view when none was), the screens of other areas the calendar
// opens (installed by those areas), and the shell hooks it answers.
//
// - installShellServices fills in the quick action's calendar (showCalendar: on the tablet the
//   container's calendar pane, then a sync), the tablet's reminder hand-over (the item's day selected
//   and the item shown), closing the month view's list of events, the phone's details screen of a
//   reminder (when the details screen is installed), and drops the calendar with the rest of the
//   screens on a user switch.
// - The home menus reach the calendar through the panes the shell gives MailInterface:
//   calendarNavigationController and triggerCalendarSyncFromServer.
// - The access to the device calendars is asked with an alert of the application (the desktop has
//   no system prompt), installed on the device-calendar manager.
// - personalCalendarOverlaySettings makes the overlay settings screen for the settings area.
// Main thread only.
#pragma once

#include "ui/calendar/CalendarScreens.h"
#include "ui/calendar/OverlayNavigationView.h"

#include <memory>

class CalendarViewController;
class PersonalCalendarOverlaySettingsViewController;
struct ShellServices;
namespace ui {
class ViewController;
}

class CalendarInterface {
public:
    static CalendarInterface& shared();

    // The screens of other areas (a member left empty keeps its placeholder or does nothing).
    void setScreenFactories(CalendarScreenFactories factories) { factories_ = std::move(factories); }
    const CalendarScreenFactories& screenFactories() const { return factories_; }
    // Called with true while the view switcher is up.
    void setSwitchLock(OverlayNavigationView::SwitchLock lock) { switchLock_ = std::move(lock); }

    // The calendar's navigation controller (null without a logged-on account or a store).
    std::shared_ptr<ui::ViewController> calendarNavigationController();
    // The calendar screen, null until the navigation controller was made.
    const std::shared_ptr<CalendarViewController>& calendarViewController() const { return calendar_; }
    void triggerCalendarSyncFromServer();
    std::shared_ptr<PersonalCalendarOverlaySettingsViewController>
    personalCalendarOverlaySettings(bool switchOnPersonalCalendarOverlayWhenViewAppears);

    void installShellServices(ShellServices& services);
    // The device-calendar access question, installed on the manager.
    static void installDeviceCalendarAccessPrompt();
    // Forgets the screens (user switch, tests).
    void reset();

private:
    CalendarInterface() = default;

    CalendarScreenFactories factories_;
    OverlayNavigationView::SwitchLock switchLock_;
    std::shared_ptr<ui::ViewController> navigation_;
    std::shared_ptr<CalendarViewController> calendar_;
};
