// The application's composition: every service and hook the screens and the shell reach each other
// through is made and installed here, once, in the order below, over the model services it is given
// (ModelServices: main() makes them from the process's own, processModelServices()). main()
// composes the application after its application object exists (and after a second start handed its
// request over); the end-to-end tests compose the same application with the same model services,
// with no stand-in for anything installed here.
//
// The order, and why:
//  1. Process-wide services the rest reads: the mail model's S/MIME and rights-management, calendar
//     and contacts services, the settings' display facts, the URL opener, the network-activity
//     indicator's owner.
//     Then the contact screens' services and the contacts and menus' interfaces (the calendar's event
//     screens, compose's directory, the menus' contacts pane and other areas' contact screens need
//     them); the compose screens' services (ComposeServices), built once over those (the calendar's
//     event screens, the settings screen behind the panes (2) and the areas' entries (3) open compose
//     screens with them); the message view's and the attachment screens' services, as one part
//     (composition::composeMessageView(): their structs open each other's screens), over which
//     compose's attachment entries are completed (compose and the message view open each other's
//     screens: the cycle is closed so); and the calendar's services, its event screens and its
//     interface (the
//     menus' calendar pane and the settings' overlay row, made next, open them); its shell hooks are
//     installed with the other areas' in step 3, the message view's meeting slot after the message
//     view's own. The screens' switch lock is the model services' own, which the delegate is given
//     in step 4.
//  2. The settings area's services (built once, before the panes that make the settings screen; the
//     sign-on services in them are filled in 4), the menus' panes (the settings screen's navigation
//     among them) and the settings import's follow-ups, before any area installs shell services
//     that open panes.
//  3. The shell services of each screen area (mail interface, message view, attachments, mail list,
//     calendar, event details and editor, the invitation block, contacts, compose), filled into the
//     composition's one ShellServices from each area's parts; a later area may wrap what an earlier
//     one filled (the mail list's panes wrap the menus' panes, and the menus' interface is given
//     them there), so this order is kept. The mail list's services are built once (its Move
//     chooser for the message view is made over its model services alone); the composition keeps
//     them, the panes and screens copy them.
//  4. The application delegate (with the switch lock), and the hooks that reach it (the sign-on
//     services and the sign-on screen's factory, the in-app error alerts' services, the management
//     library's callbacks).
//
// Main thread only.
#pragma once

#include "app/composition/areas/CompositionParts.h"
#include "app/composition/areas/ModelServices.h"
#include "app/shell/InstanceChannel.h"

#include <QtCore/QString>
#include <memory>
#include <vector>

class AppDelegate;
class MailPanes;
struct ComposeServices;
struct ShellServices;
namespace composition {
struct SettingsArea;
struct CalendarParts;
struct MessageViewParts;
} // namespace composition
struct MailListScreens;

struct ApplicationComposition {
    // The model services it was composed over.
    ModelServices model;
    // The shell's functions, filled from the areas' parts (the delegate and the URL handler call them).
    std::shared_ptr<ShellServices> shell;
    std::shared_ptr<AppDelegate> delegate;
    std::shared_ptr<MailPanes> panes;
    // The compose screens' services, as built (every entry that opens compose holds them).
    std::shared_ptr<const ComposeServices> composeServices;
    // The settings and sign-on screens' services, as built (for hooks(); let go by tearDown()).
    std::shared_ptr<composition::SettingsArea> settingsArea;
    // What was built for the calendar (its services, event screens and interface).
    std::shared_ptr<const composition::CalendarParts> calendar;
    // What was built for the home menus and the contacts.
    composition::HomeParts home;
    // The mail list's services, built once (its screens and the panes hold copies).
    std::shared_ptr<const MailListScreens> mailList;
    // The message screen's and the attachment screens' services, and the offline files' manager.
    std::shared_ptr<composition::MessageViewParts> messageView;

    // Composes the application as described above. Call once per process (tests: once per case, with
    // tearDown between).
    static ApplicationComposition compose(ModelServices model);
    // Undoes what compose() installed that holds screens or the delegate: the delegate, the shell's
    // functions and the areas' parts are let go, the process's slots it filled and the settings
    // import's follow-ups emptied (their windows are widgets: gone before the application object).
    void tearDown();

    // A request from the command line or another start (a quick action, a push payload, a URL or a
    // file). A quick action or a URL enters the mail client first (AppDelegate::enterMailClient: with
    // a logged-on account its start-up runs, once), then reaches the delegate's entry point, which
    // drops a quick action without accounts and answers a URL without a logged-on account with its
    // alert. The desktop names no sender, so every URL counts as coming from any other application.
    void handleRequest(const InstanceChannel::Request& request);

    // A hook of the services structs the composition fills ("ShellServices.showAlert"), and whether
    // it is filled now. hooks() lists every one, so that a test can name those left empty.
    struct Hook {
        QString name;
        bool filled = false;
    };
    std::vector<Hook> hooks() const;
};
