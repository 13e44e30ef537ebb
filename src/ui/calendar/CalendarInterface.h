// The calendar as the application shell reaches it: the one calendar screen of the logged-on
// account in its navigation controller (made on first use, in the view last shown, the setting
// "calendarLastSeenContext"; the day view when none was), and the shell hooks it answers. The
// composition makes the one interface of the application over the calendar's services and keeps
// it; the shell's hooks and the menus' panes reach it, never a screen.
//
// - What the shell's hooks ask of the calendar (the composition binds them, holding the interface
//   weakly): the quick action's calendar (showCalendar: on the tablet the container's calendar
//   pane, then a sync), the tablet's reminder hand-over (displayCalendarItem: the item's day selected
//   and the item shown), closing the month view's list of events, the phone's details screen of a
//   reminder (when the details screen is installed), and reset on a user switch.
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
class CalendarItem;
class PersonalCalendarOverlaySettingsViewController;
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

    // The calendar shown (the tablet's calendar pane brought up first), then synced.
    void showCalendar();
    // The item's day selected and the item shown, in the calendar pane.
    void displayCalendarItem(const std::shared_ptr<CalendarItem>& item);
    // The month view's list of events closed.
    void dismissEventList();
    // The details screen of the item (none when the calendar's services make none).
    std::shared_ptr<ui::ViewController> eventDetailsScreen(const std::shared_ptr<CalendarItem>& item) const;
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
