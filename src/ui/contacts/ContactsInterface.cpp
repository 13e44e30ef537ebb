#include "ui/contacts/ContactsInterface.h"

#include "app/shell/ShellServices.h"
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
    ContactShareSheet::sweepTemporaryFolder();
    const std::weak_ptr<ContactsInterface> weak = weak_from_this();
    services.contactsNavigationController = [weak]() -> std::shared_ptr<ui::ViewController> {
        const auto contacts = weak.lock();
        return contacts ? contacts->contactsNavigationController() : nullptr;
    };
    services.contactsSplitViewController = [weak]() -> std::shared_ptr<ui::ViewController> {
        const auto contacts = weak.lock();
        return contacts ? contacts->contactsSplitViewController() : nullptr;
    };
    services.updateContactSortSettings = [weak] {
        if (const auto contacts = weak.lock(); contacts && contacts->list_)
            contacts->list_->updateSortSettings();
    };
    services.updateContactTableViewDisplay = [weak] {
        if (const auto contacts = weak.lock(); contacts && contacts->list_)
            contacts->list_->updateTableViewDisplay();
    };
    // A change of user forgets the previous user's contact screens too.
    auto previousReset = services.resetAppUI;
    services.resetAppUI = [weak, previousReset] {
        if (const auto contacts = weak.lock())
            contacts->reset();
        if (previousReset)
            previousReset();
    };
}
