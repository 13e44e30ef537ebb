#include "ui/contacts/ContactsInterface.h"

#include "app/shell/ShellServices.h"
#include "store/TKUserManager.h"
#include "ui/contacts/ContactFolderViewController.h"
#include "ui/contacts/ContactShareActivities.h"
#include "ui/contacts/ContactViewController.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/containers/SplitContainers.h"

ContactsInterface& ContactsInterface::shared() {
    static ContactsInterface interface;
    return interface;
}

std::shared_ptr<ContactFolderViewController> ContactsInterface::contactFolderViewController() {
    const QString accountId = TKUserManager::sharedInstance().loggedOnAccountId();
    if (accountId.isEmpty())
        return nullptr;
    if (!list_ || list_->exchangeAccountID() != accountId) {
        reset();
        list_ = std::make_shared<ContactFolderViewController>(accountId, ContactScreenServices::standard());
    }
    return list_;
}

std::shared_ptr<ContactViewController> ContactsInterface::contactViewController() {
    if (!detail_)
        detail_ = std::make_shared<ContactViewController>(ContactScreenServices::standard());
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

void ContactsInterface::installShellServices(ShellServices& services) {
    auto standard = std::make_shared<ContactScreenServices>(*ContactScreenServices::standard());
    standard->composer = ContactMailComposer::shell(services);
    ContactScreenServices::setStandard(standard);
    ContactShareSheet::sweepTemporaryFolder();
    services.contactsNavigationController = [] {
        return ContactsInterface::shared().contactsNavigationController();
    };
    services.contactsSplitViewController = [] {
        return ContactsInterface::shared().contactsSplitViewController();
    };
    services.updateContactSortSettings = [] {
        if (const auto& list = ContactsInterface::shared().list_)
            list->updateSortSettings();
    };
    services.updateContactTableViewDisplay = [] {
        if (const auto& list = ContactsInterface::shared().list_)
            list->updateTableViewDisplay();
    };
}
