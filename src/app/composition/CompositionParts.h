// The parts of the application's composition, each a screen area's or the shell's services and
// hooks, made and filled by its own function. ApplicationComposition::compose() calls them in its
// stated order; nothing else does. Main thread only.
#pragma once

#include <memory>

class AppDelegate;
class FileAttachmentStateManager;
class MailPanes;
struct AttachmentServices;
struct ComposeServices;
struct MailListScreens;
struct MessageViewServices;
struct SettingsScreens;
struct ShellServices;
struct SignOnServices;

namespace composition {

// ---- Mail (MailComposition.cpp) ----
// The message screen's and the attachment screens' services, built once from the process's model
// services (the account controller, the store, the background services' download queue), and the
// offline files' manager. The message screen's struct holds the compose screens, Move's folder
// chooser (the mail list's), the contact screen of a tapped name, the event details' meeting block
// and calendar-file screen, and the attachment table (made with the attachment services); the
// attachment services hold the message screen of a stored or attached mail. The two open each
// other's screens: the attachment services reach the message screen's struct weakly, the
// composition holding both.
struct MessageViewParts {
    std::shared_ptr<MessageViewServices> messageView;
    std::shared_ptr<AttachmentServices> attachments;
    std::shared_ptr<FileAttachmentStateManager> offlineFiles;
};
MessageViewParts composeMessageView();
// The mail list's hooks: the message, compose and attachments screens it opens, the VIP strip.
MailListScreens mailListScreens(const MessageViewParts& messageView);
// The compose screen's hooks that other areas fill: the attachments area's entries and the contacts
// area's company directory behind each recipient row's add button.
void installComposeServices(ComposeServices& services, const MessageViewParts& messageView);

// ---- Settings and sign-on (SettingsComposition.cpp) ----
// The contact list refetched for a new sort order (`sortOrder`), else redrawn for a new display order.
void tellContactListOfNameOrder(bool sortOrder);
// The settings screen's hooks: the standard screens and the other areas the rows reach (the removal
// of every offline file through `offlineFiles`).
SettingsScreens settingsScreens(std::shared_ptr<FileAttachmentStateManager> offlineFiles);
// The menus' panes the application has: the calendar's, and the settings screen in its navigation
// (made once, over the store's main context, with settingsScreens()).
std::shared_ptr<MailPanes> makeApplicationPanes(std::shared_ptr<FileAttachmentStateManager> offlineFiles);
// The sign-on screen's hooks: the standard ones, and those that reach the delegate and the shell.
SignOnServices signOnServices(const std::weak_ptr<AppDelegate>& delegate);

// ---- The shell (ShellComposition.cpp) ----
// The shell's hooks for notifications, push and alerts.
void composeNotificationsAndPush(ShellServices& services);

} // namespace composition
