/*
 * Builds the contact list, the contact screen and the panes around them on demand and keeps each
 * for reuse. Both pane getters ask for the list first, and that call compares the logged-on
 * account with the list's own, so a change of account drops the kept screens before a pane is
 * handed out. Without an account the list and both panes are null.
 */
#include "ui/contacts/ContactsInterface.h"

#include "ui/contacts/ContactFolderViewController.h"
#include "ui/contacts/ContactShareActivities.h"
#include "ui/contacts/ContactViewController.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/containers/SplitContainers.h"

ContactsInterface::ContactsInterface(ContactScreenServicesPtr services)
    : services_(std::move(services)) {}

std::shared_ptr<ContactFolderViewController> ContactsInterface::contactFolderViewController() {
    const QString accountId = services_->loggedOnAccountId ? services_->loggedOnAccountId() : QString();
    if (accountId.isEmpty())
        return nullptr;
    // The panes and the contact screen go together with the old list, because the panes were built
    // around it.
    if (!list_ || list_->exchangeAccountID() != accountId) {
        reset();
        list_ = std::make_shared<ContactFolderViewController>(accountId, services_);
    }
    return list_;
}

std::shared_ptr<ContactViewController> ContactsInterface::contactViewController() {
    if (!detail_)
        detail_ = std::make_shared<ContactViewController>(services_);
    return detail_;
}

std::shared_ptr<ui::ViewController> ContactsInterface::contactsNavigationController() {
    const auto list = contactFolderViewController();
    if (!list)
        return nullptr;
    if (!navigation_)
        navigation_ = std::make_shared<AppNavigationController>(list);
    return navigation_;
}

std::shared_ptr<ui::ViewController> ContactsInterface::contactsSplitViewController() {
    const auto list = contactFolderViewController();
    if (!list)
        return nullptr;
    if (!split_) {
        // This navigation replaces a kept one, and later calls of contactsNavigationController()
        // return it, the same object that forms the split view's first pane.
        navigation_ = std::make_shared<AppNavigationController>(list);
        split_ = AppSplitViewController::create(
            navigation_, std::make_shared<AppNavigationController>(contactViewController()));
    }
    return split_;
}

void ContactsInterface::reset() {
    split_.reset();
    navigation_.reset();
    detail_.reset();
    list_.reset();
}

void ContactsInterface::updateContactSortSettings() {
    if (list_)
        list_->updateSortSettings();
}

void ContactsInterface::updateContactTableViewDisplay() {
    if (list_)
        list_->updateTableViewDisplay();
}
