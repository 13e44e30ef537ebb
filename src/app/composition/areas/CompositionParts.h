// The parts of the application's composition, each a screen area's or the shell's services and
// hooks, made and filled by its own function over the model services it is given (ModelServices.h).
// Where a part's hooks reach the shell's functions (ShellServices, the composition's one instance)
// they hold it weakly and read it when called: the shell's functions are filled in step 3 of
// compose(), after the parts that hand work to them.
// ApplicationComposition::compose() calls them in its stated order; a screen test calls the builder
// of its area's struct with its own model services, then replaces the hooks whose rules it checks.
// Main thread only.
#pragma once

#include "platform/store/ManagedObjectContext.h"
#include "ui/eventdetails/InvitationBlock.h"
#include "ui/meetings/EventMeetingJoinButtons.h"
#include "ui/meetings/ExternalMeetingsListViewController.h"

#include <functional>
#include <memory>

class AppDelegate;
class CalendarInterface;
class ContactMailComposer;
class ContactsInterface;
class MailListPanes;
class FileAttachmentStateManager;
class MailInterface;
class MailPanes;
class FolderSyncService;
struct AttachmentServices;
struct CalendarServices;
struct EventDetailsServices;
struct EventEditorServices;
struct ComposeServices;
struct ErrorAlertServices;
struct ContactScreenServices;
struct MailListScreens;
struct MessageViewServices;
struct SettingsScreens;
struct ShellServices;
struct SignOnServices;
struct SupportServices;
struct ModelServices;

namespace composition {

// ---- Mail (MailComposition.cpp) ----
// The compose screens' services, built first: the process's store context, outbox, attachment
// downloads, classification markings, directory and certificate check; the compose area's own
// hooks (send, drafts, the attachment list and sheet); the contacts area's company directory (its
// screens made with `contacts`) behind each recipient row's add button. The attachments area's
// entries and the message screen of an attached mail come with completeComposeServices() once the
// message view's parts exist (they open compose screens over these: the cycle is closed so).
std::shared_ptr<ComposeServices>
composeServices(const ModelServices& model, const std::shared_ptr<const ContactScreenServices>& contacts);
// The message screen's and the attachment screens' services, built once from the process's model
// services (the account controller, the store, the background services' download queue), and the
// offline files' manager. The message screen's struct holds the compose screens (over `compose`),
// Move's folder chooser (the mail list's, over its model services), the contact screen of a tapped
// name (made with `contacts`), the event details' meeting block and calendar-file screen (filled by
// the calendar's installMeetingScreens()), and the attachment table (made with the attachment
// services); the attachment services hold the message screen of a stored or attached mail, and hand
// compose with attachments and the message chooser to `shell`. The two open each other's screens:
// the attachment services reach the message screen's struct weakly, the composition holding both.
struct MessageViewParts {
    std::shared_ptr<MessageViewServices> messageView;
    std::shared_ptr<AttachmentServices> attachments;
    std::shared_ptr<FileAttachmentStateManager> offlineFiles;
};
MessageViewParts composeMessageView(const ModelServices& model,
                                    const std::shared_ptr<const ShellServices>& shell,
                                    const std::shared_ptr<const ContactScreenServices>& contacts,
                                    const std::shared_ptr<const ComposeServices>& compose);
// The compose services' hooks into the message view's parts: the attachments area's entries and the
// message screen of an attached mail.
void completeComposeServices(ComposeServices& compose, const MessageViewParts& messageView);
// The mail list's services, built once: the store's main context, the logged-on account, the folder
// syncs and mailbox search of the account controller, the outbox of the sending service, the store
// writes with the client-change push; and the message (over `messageView`), compose (over `compose`),
// triage and attachments screens it opens, the VIP strip (its contact screens made with `contacts`).
// It also has the VIP strip's choice reset on a change of user.
std::shared_ptr<const MailListScreens>
mailListScreens(const ModelServices& model, const std::shared_ptr<const ContactScreenServices>& contacts,
                const std::shared_ptr<const ComposeServices>& compose, const MessageViewParts& messageView);
// The model services of mailListScreens() alone, for another area's use of a mail-list screen that
// opens no other screen (the settings' auto-refresh folder selector, the message view's Move).
MailListScreens mailListModelServices(const ModelServices& model);

// ---- Settings and sign-on (SettingsComposition.cpp) ----
// The contact list refetched for a new sort order (true), else redrawn for a new display order,
// through the shell's contacts hooks (a list not made yet is made with the new order).
std::function<void(bool sortOrder)> contactListNameOrder(const std::shared_ptr<const ShellServices>& shell);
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
// `calendar` (held weakly; none: no overlay settings) makes the device-calendar overlay's settings,
// `compose` the help request's compose screen, `offlineFiles` the removal of every offline file;
// a new name order of the contacts goes to `shell`'s contact list.
std::shared_ptr<SettingsArea> composeSettingsArea(const ModelServices& model,
                                                  const std::shared_ptr<const ShellServices>& shell,
                                                  const std::shared_ptr<CalendarInterface>& calendar,
                                                  const std::shared_ptr<const ComposeServices>& compose,
                                                  std::shared_ptr<FileAttachmentStateManager> offlineFiles);
// The menus' panes the application has: the calendar's (of `calendar`, held weakly), the contacts
// interface's, and the settings screen in its navigation (made once, over the store's main context,
// with `settingsScreens`).
std::shared_ptr<MailPanes> makeApplicationPanes(const ModelServices& model,
                                                std::shared_ptr<const SettingsScreens> settingsScreens,
                                                const std::shared_ptr<CalendarInterface>& calendar,
                                                const std::shared_ptr<ContactsInterface>& contacts);
// The sign-on screen's services: the application's own, and those that reach the delegate and the
// shell.
void fillSignOnServices(const ModelServices& model, const std::shared_ptr<const ShellServices>& shell,
                        SignOnServices& signOn, const std::weak_ptr<AppDelegate>& delegate);
// The in-app error alerts' services: the store's main context, the account controller, the EWS
// engine and the lock-screen notices.
std::shared_ptr<const ErrorAlertServices> errorAlertServices(const ModelServices& model);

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
// controller's directory, the shell's compose screen (of `shell`, held weakly), the desktop's
// picture library and save panel, the push service's client-change flag, the logged-on account, the
// store's main context, the account controller's folder sync.
std::shared_ptr<const ContactScreenServices>
contactScreenServices(const ModelServices& model, const std::shared_ptr<const ShellServices>& shell);
// The account controller's folder sync (a folder's status line and pull to refresh).
std::shared_ptr<FolderSyncService> accountControllerFolderSync(const ModelServices& model);
// The contact screens' services, the contacts interface over them, and the menus' interface over the
// logged-on account, the account controller's sync and the store's main context (and the portrait
// lock of the portrait-only navigations).
HomeParts makeHome(const ModelServices& model, const std::shared_ptr<const ShellServices>& shell);
// Lets go of what makeHome() made and installed: the windows (widgets) before the application
// object.
void releaseHome(HomeParts& home);

// ---- The shell (ShellComposition.cpp) ----
// The shell's hooks for notifications, push and alerts.
void composeNotificationsAndPush(const ModelServices& model, ShellServices& services);

// ---- The areas' shell hooks (ShellHooks.cpp) ----
// Each hook calls into the area's interface or panes, held weakly, or makes a screen with the area's
// built services. They are filled in this order (a later area may wrap what an earlier one filled:
// the calendar's and the contacts' reset run before the menus').
// The menus' screens and panes, the tablet's container, the phone's menu layer, the user switch.
void installHomeShellServices(const std::shared_ptr<MailInterface>& menus, ShellServices& shell);
// Gives the menus' interface the mail list's panes over `others` (the application's other panes; set
// here only) and fills the hooks that name the mail list: the quick action's Inbox, the tablet's
// selection of a notification's message and its mail pane, the message chooser of an opened file
// (over the content window's topmost screen).
std::shared_ptr<MailListPanes> installMailListShellServices(ShellServices& shell,
                                                            const std::shared_ptr<MailInterface>& menus,
                                                            std::shared_ptr<const MailListScreens> screens,
                                                            std::shared_ptr<MailPanes> others);
// The message screen of a notification's message.
void installMessageViewShellServices(ShellServices& shell,
                                     std::shared_ptr<const MessageViewServices> messageView);
// The contacts panes, the name order's updates, and the user switch's forgetting of the contact
// screens; the share sheet's leftover vCard files are swept.
void installContactsShellServices(const std::shared_ptr<ContactsInterface>& contacts, ShellServices& shell);
// The compose screens of a new message, a prepared message (with its return URLs), a reply to all
// with further attachments, a message with contacts as vCards and a notification's reply, made in the
// compose services' main context.
void installComposeShellServices(ShellServices& shell, const std::shared_ptr<const ComposeServices>& compose);
// The file-sharing application's answer URLs and the end of a user's exchange.
void installFileSharingShellServices(ShellServices& shell);
// The contact screens' composer: a prepared message handed to `shell`'s compose screen, made in the
// context `mainContext` gives then.
std::shared_ptr<ContactMailComposer>
shellMailComposer(std::weak_ptr<const ShellServices> shell,
                  std::function<store::ManagedObjectContextPtr()> mainContext);

// ---- Calendar (CalendarComposition.cpp) ----
// What the composition built for the calendar, kept by it until tearDown.
struct CalendarParts {
    // The calendar's services, the event details screen's (its factories and the message view's
    // meeting slot make their screens with them) and the one calendar interface of the application.
    std::shared_ptr<const CalendarServices> services;
    std::shared_ptr<const EventDetailsServices> eventDetails;
    // The event editor's (the calendar's factory and the details' Edit make editors with them) and
    // what every details screen's Join Meeting and Dial In share.
    std::shared_ptr<const EventEditorServices> eventEditor;
    std::shared_ptr<const EventMeetingJoinButtons::Options> meetingJoin;
    // What every conference chooser of the editor shares (each adds the event's account).
    std::shared_ptr<const ExternalMeetingsListViewController::Services> conference;
    // What the message view's meeting slot (made for each meeting mail) is given.
    std::shared_ptr<const InvitationBlock::Services> invitationBlock;
    std::shared_ptr<CalendarInterface> interface;
};
// The calendar's services from the model services, without the event screens behind its factories.
std::shared_ptr<CalendarServices> calendarServices(const ModelServices& model);
// The calendar's services from the model services, the event screens behind its factories (the
// details' contact screens made with `contacts`, their compose screens with `compose`, their
// attachment table and attached mails' screens with `attachments`), and its interface (which brings
// up the tablet container's calendar pane of `menus`).
CalendarParts composeCalendar(const ModelServices& model,
                              std::shared_ptr<const ContactScreenServices> contacts,
                              std::weak_ptr<MailInterface> menus,
                              std::shared_ptr<const ComposeServices> compose,
                              std::shared_ptr<const AttachmentServices> attachments);
// The shell hooks the calendar answers (showCalendar, the reminders' hand-overs, the user switch;
// ShellHooks.cpp).
void installCalendarShellServices(const std::shared_ptr<CalendarInterface>& calendar, ShellServices& shell);
// The message view's meeting slot (the invitation block) and its calendar-file screen.
void installMeetingScreens(const CalendarParts& calendar, MessageViewServices& services);

} // namespace composition
