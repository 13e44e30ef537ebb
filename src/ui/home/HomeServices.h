// What the home menus and the tablet's container ask of the application: the screens each menu row
// shows (MailPanes, as the application holds them at the moment of asking), the main window's root,
// the logged-on account and the account controller's sync of the account's auto-refresh folders.
//
// The composition fills the account and sync members once; MailInterface adds the panes and the main
// window's root (its own) for the screens it makes. A test builds the struct with recording members.
// A member left empty answers nothing (no panes, no account, no sync). Main thread only.
#pragma once

#include <QtCore/QString>
#include <functional>
#include <memory>

class MailPanes;
namespace ui {
class ViewController;
}

struct HomeServices {
    // The menus' panes now (an area may wrap the panes after the menus were made).
    std::function<std::shared_ptr<MailPanes>()> panes;
    // Makes the screen the main window's root (the phone menu's rows and its settings button).
    std::function<void(const std::shared_ptr<ui::ViewController>& screen)> showInMainWindow;
    // The logged-on account's id (empty while nobody is logged on).
    std::function<QString()> loggedOnAccountId;
    // The account controller's sync of the account's auto-refresh folders, and whether the account is
    // syncing now.
    std::function<void(const QString& accountId)> syncAutoUpdateFolders;
    std::function<bool(const QString& accountId)> isAccountBeingSynced;

    // Every hook, for the composition's listing (platform/foundation/HookListing.h); the binding
    // counts the members, so one added here and not listed stops the build.
    template <class List> void listHooks(List& list) const {
        [[maybe_unused]] const auto& [_1, _2, _3, _4, _5] = *this;
        list(u"panes", panes);
        list(u"showInMainWindow", showInMainWindow);
        list(u"loggedOnAccountId", loggedOnAccountId);
        list(u"syncAutoUpdateFolders", syncAutoUpdateFolders);
        list(u"isAccountBeingSynced", isAccountBeingSynced);
    }
};
