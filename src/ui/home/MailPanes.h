// What the mail client's containers and home menus ask of the application: the screens each menu
// row shows (made and kept by the application) and the few calls into them. The composition gives
// its implementation to MailInterface; every member has a default (no screen, nothing done), so an
// application (or a test) supplies only the screens it has. Main thread only.
#pragma once

#include <memory>

namespace ui {
class ViewController;
}

class MailPanes {
public:
    virtual ~MailPanes() = default;

    // Tablet panes.
    virtual std::shared_ptr<ui::ViewController> mailSplitViewController() { return nullptr; }
    virtual std::shared_ptr<ui::ViewController> calendarNavigationController() { return nullptr; }
    virtual std::shared_ptr<ui::ViewController> contactsSplitViewController() { return nullptr; }
    virtual std::shared_ptr<ui::ViewController> settingsNavigationController() { return nullptr; }
    // Phone screens (the calendar and settings navigations are shared with the tablet).
    virtual std::shared_ptr<ui::ViewController> messageFolderNavigationController() { return nullptr; }
    virtual std::shared_ptr<ui::ViewController> contactsNavigationController() { return nullptr; }
    // The settings screen (to tell whether its navigation shows it) and its refresh.
    virtual std::shared_ptr<ui::ViewController> settingsViewController() { return nullptr; }
    virtual void updateSettings() {}
    // Asks the calendar screen for a sync of the account's calendar folder.
    virtual void triggerCalendarSyncFromServer() {}
};
