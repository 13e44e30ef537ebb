// The calendar as the application shell reaches it: the one calendar screen of the logged-on
// account in its navigation controller (made on first use, in the view last shown, the setting
// "calendarLastSeenContext"; the day view when none was), and the shell hooks it answers. The
// composition makes the one interface of the application over the calendar's services and keeps
// it; the shell's hooks and the menus' panes reach it, never a screen.
//
// - installShellServices fills in the quick action's calendar (showCalendar: on the tablet the
//   container's calendar pane, then a sync), the tablet's reminder hand-over (the item's day selected
//   and the item shown), closing the month view's list of events, the phone's details screen of a
//   reminder (when the details screen is installed), and drops the calendar with the rest of the
//   screens on a user switch. The hooks hold the interface weakly: once the composition let it go
//   they do nothing.
// - The home menus reach the calendar through the panes the shell gives MailInterface:
//   calendarNavigationController and triggerCalendarSyncFromServer.
// - The access to the device calendars is asked with an alert of the application (the desktop has
//   no system prompt), installed on the device-calendar manager's event store.
// - personalCalendarOverlaySettings makes the overlay settings screen for the settings area.
// Main thread only.
#pragma once

#include "calendar/NativeCalendarManager.h"
#include "ui/calendar/CalendarServices.h"

#include <functional>
#include <memory>

class CalendarViewController;
class PersonalCalendarOverlaySettingsViewController;
struct ShellServices;
namespace ui {
class ViewController;
}

class CalendarInterface : public std::enable_shared_from_this<CalendarInterface> {
public:
    // `services` (never null) are the calendar's; `showCalendarPane` brings up the tablet
    // container's calendar pane (none: nothing to bring up).
    CalendarInterface(std::shared_ptr<const CalendarServices> services,
                      std::function<void()> showCalendarPane);

    const std::shared_ptr<const CalendarServices>& services() const { return services_; }

    // The calendar's navigation controller (null without a logged-on account or a store).
    std::shared_ptr<ui::ViewController> calendarNavigationController();
    // The calendar screen, null until the navigation controller was made.
    const std::shared_ptr<CalendarViewController>& calendarViewController() const { return calendar_; }
    void triggerCalendarSyncFromServer();
    std::shared_ptr<PersonalCalendarOverlaySettingsViewController>
    personalCalendarOverlaySettings(bool switchOnPersonalCalendarOverlayWhenViewAppears);

    void installShellServices(ShellServices& services);
    // The device-calendar access question, installed on the event store.
    static void installDeviceCalendarAccessPrompt(NativeCalendarManager::EventStore& store);
    // Forgets the screens (user switch, tests).
    void reset();

private:
    std::shared_ptr<const CalendarServices> services_;
    std::function<void()> showCalendarPane_;
    std::shared_ptr<ui::ViewController> navigation_;
    std::shared_ptr<CalendarViewController> calendar_;
};
