// The parts of the application's composition, each a screen area's or the shell's services and
// hooks, made and filled by its own function. ApplicationComposition::compose() calls them in its
// stated order; nothing else does. Main thread only.
#pragma once

#include <memory>

class AppDelegate;
class MailPanes;
struct ComposeServices;
struct MailListScreens;
struct MessageViewServices;
struct SettingsScreens;
struct ShellServices;
struct SignOnServices;

namespace composition {

// ---- Mail (MailComposition.cpp) ----
// The message screen's hooks into the mail list and the contacts: Move's folder chooser, the contact
// screen of a tapped sender or recipient.
void installMessageViewScreens(MessageViewServices& services);
// The mail list's hooks: the message, compose and attachments screens it opens, the VIP strip.
MailListScreens mailListScreens(const std::shared_ptr<const ComposeServices>& compose);
// The compose screens' services, built once: the process's store context, outbox, attachment
// downloads, classification markings, directory and certificate check; the compose area's own
// hooks (send, drafts, the attachment list and sheet); the attachments area's entries, the message
// screen of an attached mail and the contacts area's company directory behind each recipient row's
// add button.
std::shared_ptr<const ComposeServices> composeServices();
// The calendar's event screens open compose screens over these services (the calendar's facade
// holds them with its screen factories).
void installComposeForCalendar(const std::shared_ptr<const ComposeServices>& compose);

// ---- Settings and sign-on (SettingsComposition.cpp) ----
// The contact list refetched for a new sort order (`sortOrder`), else redrawn for a new display order.
void tellContactListOfNameOrder(bool sortOrder);
// The settings screen's hooks: the standard screens and the other areas the rows reach.
SettingsScreens settingsScreens(const std::shared_ptr<const ComposeServices>& compose);
// The menus' panes the application has: the calendar's, and the settings screen in its navigation
// (made once, over the store's main context, with settingsScreens()).
std::shared_ptr<MailPanes> makeApplicationPanes(const std::shared_ptr<const ComposeServices>& compose);
// The sign-on screen's hooks: the standard ones, and those that reach the delegate and the shell.
SignOnServices signOnServices(const std::weak_ptr<AppDelegate>& delegate);

// ---- The shell (ShellComposition.cpp) ----
// The shell's hooks for notifications, push and alerts.
void composeNotificationsAndPush(ShellServices& services);

} // namespace composition
