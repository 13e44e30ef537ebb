// The parts of the application's composition, each a screen area's or the shell's services and
// hooks, made and filled by its own function. ApplicationComposition::compose() calls them in its
// stated order; nothing else does. Main thread only.
#pragma once

#include <memory>

class AppDelegate;
class MailPanes;
struct ComposeServices;
struct ErrorAlertServices;
struct MailListScreens;
struct MessageViewServices;
struct SettingsScreens;
struct ShellServices;
struct SignOnServices;
struct SupportServices;

namespace composition {

// ---- Mail (MailComposition.cpp) ----
// The message screen's hooks into the mail list and the contacts: Move's folder chooser, the contact
// screen of a tapped sender or recipient.
void installMessageViewScreens(MessageViewServices& services);
// The mail list's hooks: the message, compose and attachments screens it opens, the VIP strip.
MailListScreens mailListScreens();
// The compose screen's hooks that other areas fill: the attachments area's entries and the contacts
// area's company directory behind each recipient row's add button.
void installComposeServices(ComposeServices& services);

// ---- Settings and sign-on (SettingsComposition.cpp) ----
// The contact list refetched for a new sort order (`sortOrder`), else redrawn for a new display order.
void tellContactListOfNameOrder(bool sortOrder);
// The settings area's services, built once and kept by the composition: the support screens', the
// settings screen's (its Account row opens the sign-on screen with `signOn`, Send Feedback the
// feedback screen with `support`), and the sign-on screen's, made empty here and filled by
// fillSignOnServices() once the delegate exists (the Account row's factory captures the shared_ptr
// before: the cycle between the settings, the sign-on and the delegate is closed so).
struct SettingsArea {
    std::shared_ptr<SignOnServices> signOn;
    std::shared_ptr<const SupportServices> support;
    std::shared_ptr<const SettingsScreens> settings;
    // The in-app error alerts' (the delegate's start-up makes them with these).
    std::shared_ptr<const ErrorAlertServices> errorAlerts;
};
std::shared_ptr<SettingsArea> composeSettingsArea();
// The menus' panes the application has: the calendar's, and the settings screen in its navigation
// (made once, over the store's main context, with `settingsScreens`).
std::shared_ptr<MailPanes> makeApplicationPanes(std::shared_ptr<const SettingsScreens> settingsScreens);
// The sign-on screen's services: the application's own, and those that reach the delegate and the
// shell.
void fillSignOnServices(SignOnServices& signOn, const std::weak_ptr<AppDelegate>& delegate);
// The in-app error alerts' services: the store's main context, the account controller, the EWS
// engine and the lock-screen notices.
std::shared_ptr<const ErrorAlertServices> errorAlertServices();

// ---- The shell (ShellComposition.cpp) ----
// The shell's hooks for notifications, push and alerts.
void composeNotificationsAndPush(ShellServices& services);

} // namespace composition
