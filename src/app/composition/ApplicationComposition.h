// The application's composition: every service and hook the screens and the shell reach each other
// through is made and installed here, once, in the order below. main() composes the application
// after its application object exists (and after a second start handed its request over); the
// end-to-end tests compose the same application, with no stand-in for anything installed here.
//
// The order, and why:
//  1. Process-wide services the rest reads: the mail model's S/MIME and rights-management, calendar
//     and contacts services, the settings' display facts, the URL opener, the network-activity
//     indicator's owner.
//  2. The menus' panes (the settings screen's navigation among them) and the settings import's
//     follow-ups, before any area installs shell services that open panes.
//  3. The shell services of each screen area (mail interface, message view, attachments, mail list,
//     calendar, event details and editor, the invitation block, contacts, compose): areas fill
//     their own members of the shared services structs; a later area may wrap what an earlier one
//     installed (the mail list wraps the mail interface's panes), so this order is kept.
//     The message view's and the attachment screens' services are built before 2, as one part
//     (composition::composeMessageView(): their structs open each other's screens; it reads no hook
//     at build time): the settings panes, the mail list, compose, the event details and the shell's
//     message screen are given what it built.
//  4. The application delegate, and the hooks that reach it (the sign-on screen's factory, the
//     calendar's switch lock).
//
// Main thread only.
#pragma once

#include "app/shell/InstanceChannel.h"

#include <QtCore/QString>
#include <memory>
#include <vector>

class AppDelegate;
class MailPanes;
namespace composition {
struct MessageViewParts;
}

struct ApplicationComposition {
    std::shared_ptr<AppDelegate> delegate;
    std::shared_ptr<MailPanes> panes;
    // The message screen's and the attachment screens' services, and the offline files' manager.
    std::shared_ptr<composition::MessageViewParts> messageView;

    // Composes the application as described above. Call once per process (tests: once per case, with
    // tearDown between).
    static ApplicationComposition compose();
    // Undoes what compose() installed that holds screens or the delegate: the delegate is let go, the
    // screen areas' registries and the settings import's follow-ups emptied (their windows are
    // widgets: gone before the application object).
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
