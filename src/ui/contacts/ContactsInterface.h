// The contacts area as the application shell reaches it: the normal-mode contact list of the
// logged-on account (kept while the interface lives, reached by the settings for a new sort or
// display order), the contact screen of the tablet's detail pane, and the panes the home menus show
// (the phone's navigation over the list, the tablet's split view of the list and the contact screen).
// The composition makes the one interface of the application with the contact screens' services and
// keeps it; every screen it makes gets those services.
//
// The composition binds the shell's contacts hooks to it (the two panes, the sort and display
// updates, the forgetting of its screens on a user switch). Main thread only.
#pragma once

#include "ui/contacts/ContactScreenServices.h"

#include <memory>

class ContactFolderViewController;
class ContactViewController;
namespace ui {
class ViewController;
}

class ContactsInterface : public std::enable_shared_from_this<ContactsInterface> {
public:
    explicit ContactsInterface(ContactScreenServicesPtr services);

    const ContactScreenServicesPtr& services() const { return services_; }

    // Made on first use for the logged-on account (none without one).
    std::shared_ptr<ContactFolderViewController> contactFolderViewController();
    std::shared_ptr<ContactViewController> contactViewController();
    std::shared_ptr<ui::ViewController> contactsNavigationController();
    std::shared_ptr<ui::ViewController> contactsSplitViewController();
    // Forgets every screen (user switch, tests, the end of the application).
    void reset();

    // The live contact list (when made) follows a new sort order, or a new display order.
    void updateContactSortSettings();
    void updateContactTableViewDisplay();

private:
    ContactScreenServicesPtr services_;
    std::shared_ptr<ContactFolderViewController> list_;
    std::shared_ptr<ContactViewController> detail_;
    std::shared_ptr<ui::ViewController> navigation_;
    std::shared_ptr<ui::ViewController> split_;
};
