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
// The message screen's hooks into the mail list and the contacts: Move's folder chooser (the mail
// list's, over its services), the contact screen of a tapped sender or recipient.
void installMessageViewScreens(MessageViewServices& services,
                               std::shared_ptr<const MailListScreens> mailList);
// The mail list's services, built once: the store's main context, the logged-on account, the folder
// syncs and mailbox search of the account controller, the outbox of the sending service, the store
// writes with the client-change push; and the message, compose, triage and attachments screens it
// opens, the VIP strip. It also has the VIP strip's choice reset on a change of user.
std::shared_ptr<const MailListScreens> mailListScreens();
// The model services of mailListScreens() alone, for another area's use of a mail-list screen that
// opens no other screen (the settings' auto-refresh folder selector).
MailListScreens mailListModelServices();
// The compose screen's hooks that other areas fill: the attachments area's entries and the contacts
// area's company directory behind each recipient row's add button.
void installComposeServices(ComposeServices& services);

// ---- Settings and sign-on (SettingsComposition.cpp) ----
// The contact list refetched for a new sort order (`sortOrder`), else redrawn for a new display order.
void tellContactListOfNameOrder(bool sortOrder);
// The settings screen's hooks: the standard screens and the other areas the rows reach.
SettingsScreens settingsScreens();
// The menus' panes the application has: the calendar's, and the settings screen in its navigation
// (made once, over the store's main context, with settingsScreens()).
std::shared_ptr<MailPanes> makeApplicationPanes();
// The sign-on screen's hooks: the standard ones, and those that reach the delegate and the shell.
SignOnServices signOnServices(const std::weak_ptr<AppDelegate>& delegate);

// ---- The shell (ShellComposition.cpp) ----
// The shell's hooks for notifications, push and alerts.
void composeNotificationsAndPush(ShellServices& services);

} // namespace composition
