// The mail list behind the application shell's hooks.
//
// MailListPanes: the mail screens the home menus and the container show: on the phone the mail
// navigation with the list of the logged-on account as its root; on the tablet the mail split of
// that navigation beside the message pane (the one MailListScreens makes, else a placeholder). Made
// on first request with the services' main context; the other panes come from the panes given
// (none: the defaults).
//
// installMailListScreens: makes the panes the shell's mail interface shows (over the application's
// other panes; the caller gives them to the mail interface) and fills in the shell
// services that name the mail list: the Inbox of the quick action, the tablet's selection of a
// notification's message (the list moving to its folder first), the mail pane of the container,
// and the message chooser of an opened file (presented over the topmost screen, dismissed before
// it reports the answer), over the shell's mail interface given (its window, container and panes).
// Called once by the application's composition, after the home area installed its own services.
// Main thread only.
#pragma once

#include "ui/home/MailPanes.h"
#include "ui/maillist/MailListScreens.h"

#include <memory>

class MailInterface;
class MessageFolderViewController;
struct ShellServices;
namespace ui {
class NavigationController;
}

class MessagePanePlaceholder;

class MailListPanes : public MailPanes {
public:
    MailListPanes(std::shared_ptr<const MailListScreens> services, std::shared_ptr<MailPanes> others);

    std::shared_ptr<ui::ViewController> messageFolderNavigationController() override;
    std::shared_ptr<ui::ViewController> mailSplitViewController() override;
    std::shared_ptr<ui::ViewController> calendarNavigationController() override;
    std::shared_ptr<ui::ViewController> contactsSplitViewController() override;
    std::shared_ptr<ui::ViewController> settingsNavigationController() override;
    std::shared_ptr<ui::ViewController> contactsNavigationController() override;
    std::shared_ptr<ui::ViewController> settingsViewController() override;
    void updateSettings() override;
    void triggerCalendarSyncFromServer() override;

    // The top-level list (made with the navigation), and its navigation.
    std::shared_ptr<MessageFolderViewController> messageFolderViewController();
    std::shared_ptr<ui::NavigationController> messageNavigationController();
    const MailListScreens& screens() const { return *screens_; }

private:
    std::shared_ptr<const MailListScreens> screens_;
    std::shared_ptr<MailPanes> others_;
    std::shared_ptr<MessageFolderViewController> list_;
    std::shared_ptr<ui::NavigationController> navigation_;
    std::shared_ptr<ui::ViewController> pane_;
    std::shared_ptr<ui::ViewController> split_;
};

// Gives the mail interface the mail list's panes over `others` (the application's other panes; set
// here only) and returns them.
std::shared_ptr<MailListPanes> installMailListScreens(ShellServices& services, MailInterface& mail,
                                                      std::shared_ptr<const MailListScreens> screens,
                                                      std::shared_ptr<MailPanes> others);
