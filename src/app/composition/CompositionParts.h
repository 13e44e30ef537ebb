// The parts of the application's composition, each a screen area's or the shell's services and
// hooks, made and filled by its own function. ApplicationComposition::compose() calls them in its
// stated order; nothing else does. Main thread only.
#pragma once

#include <memory>

class AppDelegate;
class ContactsInterface;
class MailInterface;
class MailPanes;
struct ComposeServices;
struct ContactScreenServices;
struct MailListScreens;
struct MessageViewServices;
struct SettingsScreens;
struct ShellServices;
struct SignOnServices;

namespace composition {

// ---- Mail (MailComposition.cpp) ----
// The message screen's hooks into the mail list and the contacts: Move's folder chooser, the contact
// screen of a tapped sender or recipient.
void installMessageViewScreens(MessageViewServices& services,
                               const std::shared_ptr<const ContactScreenServices>& contacts);
// The mail list's hooks: the message, compose and attachments screens it opens, the VIP strip.
MailListScreens mailListScreens(const std::shared_ptr<const ContactScreenServices>& contacts);
// The compose screen's hooks that other areas fill: the attachments area's entries and the contacts
// area's company directory behind each recipient row's add button.
void installComposeServices(ComposeServices& services,
                            const std::shared_ptr<const ContactScreenServices>& contacts);

// ---- Settings and sign-on (SettingsComposition.cpp) ----
// The contact list refetched for a new sort order (`sortOrder`), else redrawn for a new display order.
void tellContactListOfNameOrder(bool sortOrder);
// The settings screen's hooks: the standard screens and the other areas the rows reach.
SettingsScreens settingsScreens();
// The menus' panes the application has: the calendar's, the contacts interface's, and the settings
// screen in its navigation (made once, over the store's main context, with settingsScreens()).
std::shared_ptr<MailPanes> makeApplicationPanes(const std::shared_ptr<ContactsInterface>& contacts);
// The sign-on screen's hooks: the standard ones, and those that reach the delegate and the shell.
SignOnServices signOnServices(const std::weak_ptr<AppDelegate>& delegate);

// ---- Home and contacts (HomeComposition.cpp) ----
// What these parts built, kept by the composition until its tearDown().
struct HomeParts {
    // The contact screens' services, handed to every contact screen and to the other areas'
    // factories of contact screens.
    std::shared_ptr<const ContactScreenServices> contactScreens;
    // The contacts area's panes and list.
    std::shared_ptr<ContactsInterface> contacts;
    // The menus' interface: the tablet's container, the phone's menu layer, the panes.
    std::shared_ptr<MailInterface> mailInterface;
};
// The contact screens' services of the application: the management policies, the account
// controller's directory, the shell's compose screen (`shell` outlives them), the desktop's picture
// library and save panel, the push service's client-change flag, the logged-on account, the store's
// main context, the account controller's folder sync.
std::shared_ptr<const ContactScreenServices> contactScreenServices(const ShellServices& shell);
// The contact screens' services (also what ContactScreenServices::standard() answers for the other
// areas' screens that still make contact screens on their own), the contacts interface over them,
// and the menus' interface over the logged-on account, the account controller's sync and the store's
// main context (also what MailInterface::shared() answers for the other areas' shell handlers that
// reach it there, and the portrait lock of the portrait-only navigations).
HomeParts makeHome(const ShellServices& shell);
// Lets go of what makeHome() made and installed: the windows (widgets) before the application
// object.
void releaseHome(HomeParts& home);

// ---- The shell (ShellComposition.cpp) ----
// The shell's hooks for notifications, push and alerts.
void composeNotificationsAndPush(ShellServices& services);

} // namespace composition
