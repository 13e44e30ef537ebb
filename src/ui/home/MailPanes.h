// What the mail client's containers and home menus ask of the application: the screens each menu
// row shows (made and kept by the application shell) and the few calls into them. The shell gives
// its implementation to MailInterface; every member has a default, so a shell (or a test) supplies
// only the screens it has. Main thread only.
#pragma once

#include <QtCore/QString>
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
    // The contacts area's pane (through the shell services MailInterface was given; null without).
    virtual std::shared_ptr<ui::ViewController> contactsSplitViewController();
    virtual std::shared_ptr<ui::ViewController> settingsNavigationController() { return nullptr; }
    // Phone screens (the calendar and settings navigations are shared with the tablet).
    virtual std::shared_ptr<ui::ViewController> messageFolderNavigationController() { return nullptr; }
    virtual std::shared_ptr<ui::ViewController> contactsNavigationController();
    // The settings screen (to tell whether its navigation shows it) and its refresh.
    virtual std::shared_ptr<ui::ViewController> settingsViewController() { return nullptr; }
    virtual void updateSettings() {}
    // Asks the calendar screen for a sync of the account's calendar folder.
    virtual void triggerCalendarSyncFromServer() {}
    // The account controller's sync of the account's auto-refresh folders, and whether the account
    // is syncing now (the shared controller by default).
    virtual void syncAutoUpdateFoldersForAccount(const QString& accountId);
    virtual bool isAccountBeingSynced(const QString& accountId);
};
