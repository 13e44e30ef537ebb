// The parts of the application's composition, each a screen area's or the shell's services and
// hooks, made and filled by its own function. ApplicationComposition::compose() calls them in its
// stated order; nothing else does. Main thread only.
#pragma once

#include <memory>

class AppDelegate;
class CalendarInterface;
class MailPanes;
struct CalendarServices;
struct EventDetailsServices;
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
// `calendar` (held weakly; none: no overlay settings) makes the device-calendar overlay's settings.
std::shared_ptr<SettingsArea> composeSettingsArea(const std::shared_ptr<CalendarInterface>& calendar);
// The menus' panes the application has: the calendar's (of `calendar`, held weakly), and the
// settings screen in its navigation (made once, over the store's main context, with `settingsScreens`).
std::shared_ptr<MailPanes> makeApplicationPanes(std::shared_ptr<const SettingsScreens> settingsScreens,
                                                const std::shared_ptr<CalendarInterface>& calendar);
// The sign-on screen's services: the application's own, and those that reach the delegate and the
// shell.
void fillSignOnServices(SignOnServices& signOn, const std::weak_ptr<AppDelegate>& delegate);
// The in-app error alerts' services: the store's main context, the account controller, the EWS
// engine and the lock-screen notices.
std::shared_ptr<const ErrorAlertServices> errorAlertServices();

// ---- The shell (ShellComposition.cpp) ----
// The shell's hooks for notifications, push and alerts.
void composeNotificationsAndPush(ShellServices& services);

// ---- Calendar (CalendarComposition.cpp) ----
// What the composition built for the calendar, kept by it until tearDown.
struct CalendarParts {
    // The calendar's services, the event details screen's (its factories and the message view's
    // meeting slot make their screens with them) and the one calendar interface of the application.
    std::shared_ptr<const CalendarServices> services;
    std::shared_ptr<const EventDetailsServices> eventDetails;
    std::shared_ptr<CalendarInterface> interface;
    // The delegate the calendar's switch lock reaches, filled once the delegate is made (empty
    // before: the lock does nothing).
    std::shared_ptr<std::weak_ptr<AppDelegate>> shell;
};
// The calendar's services from the process's model services, the event screens behind its
// factories, its interface, and the device calendars' access question.
CalendarParts composeCalendar();
// The shell hooks the calendar answers (showCalendar, the reminders' hand-overs, the user switch).
void installCalendarShellServices(const CalendarParts& calendar, ShellServices& shell);
// The message view's meeting slot (the invitation block) and its calendar-file screen.
void installMeetingScreens(const CalendarParts& calendar, MessageViewServices& services);

} // namespace composition
