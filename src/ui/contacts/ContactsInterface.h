// The contacts area as the application shell reaches it: the normal-mode contact list of the
// logged-on account (kept while the shell lives, reached by the settings for a new sort or display
// order), the contact screen of the tablet's detail pane, and the panes the home menus show (the
// phone's navigation over the list, the tablet's split view of the list and the contact screen).
//
// installShellServices fills the shell's contacts hooks (the two panes, the sort and display
// updates), gives the contact screens the shell's compose screen (ContactMailComposer::shell) and
// sweeps the vCard files a share sheet left behind. Main thread only.
#pragma once

#include "ui/contacts/ContactScreenServices.h"

#include <memory>

class ContactFolderViewController;
class ContactViewController;
struct ShellServices;
namespace ui {
class ViewController;
}

class ContactsInterface {
public:
    static ContactsInterface& shared();

    // Made on first use for the logged-on account (none without one).
    std::shared_ptr<ContactFolderViewController> contactFolderViewController();
    std::shared_ptr<ContactViewController> contactViewController();
    std::shared_ptr<ui::ViewController> contactsNavigationController();
    std::shared_ptr<ui::ViewController> contactsSplitViewController();
    // Forgets every screen (user switch, tests, the end of the application).
    void reset();

    void installShellServices(ShellServices& services);

private:
    ContactsInterface() = default;

    std::shared_ptr<ContactFolderViewController> list_;
    std::shared_ptr<ContactViewController> detail_;
    std::shared_ptr<ui::ViewController> navigation_;
    std::shared_ptr<ui::ViewController> split_;
};
