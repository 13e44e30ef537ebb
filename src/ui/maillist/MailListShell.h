// The mail list behind the application shell's hooks.
//
// MailListPanes: the mail screens the home menus and the container show: on the phone the mail
// navigation with the list of the logged-on account as its root; on the tablet the mail split of
// that navigation beside the message pane (the one MailListScreens makes, else a placeholder). Made
// on first request with the services' main context; the other panes come from the panes given
// (none: the defaults). What the shell's hooks ask of the mail list (the composition binds them, the
// panes held weakly): the Inbox of the quick action (showFolder), the tablet's selection of a
// notification's message (the list moving to its folder first), and the message chooser of an
// opened file (dismissed before it reports the answer). Main thread only.
#pragma once

#include "ui/home/MailPanes.h"
#include "ui/maillist/MailListScreens.h"

#include <memory>

class FileAttachment;
class MessageFolderViewController;
class MessageItem;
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

    // The folder shown in the mail navigation (none: nothing).
    void showFolder(const QString& folderId);
    // The message selected in the tablet's split, the list moved to its folder first.
    void selectMessage(const std::shared_ptr<MessageItem>& message);
    // The answers of the message chooser: a new message, an existing one, or none.
    struct MessageChoice {
        std::function<void()> newMessage;
        std::function<void(const std::shared_ptr<MessageItem>& message)> existingMessage;
        std::function<void()> cancelled;
    };
    // The message chooser of an opened file over `presenter`, for the account's mail.
    void presentMessageChooser(ui::ViewController& presenter, const QString& accountId,
                               const std::shared_ptr<FileAttachment>& attachment, MessageChoice choice);

private:
    std::shared_ptr<const MailListScreens> screens_;
    std::shared_ptr<MailPanes> others_;
    std::shared_ptr<MessageFolderViewController> list_;
    std::shared_ptr<ui::NavigationController> navigation_;
    std::shared_ptr<ui::ViewController> pane_;
    std::shared_ptr<ui::ViewController> split_;
};
