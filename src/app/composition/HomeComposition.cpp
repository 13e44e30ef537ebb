// The home menus' and the contacts' side of the application's composition: the menus' interface
// with the services of its screens, over the user manager, the account controller and the store's
// main context.
#include "activesync/ascontroller/ASController.h"
#include "app/composition/CompositionParts.h"
#include "store/StoreStack.h"
#include "store/TKUserManager.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/home/HomeServices.h"
#include "ui/home/MailInterface.h"

namespace composition {

namespace {

store::ManagedObjectContextPtr storeMainContext() {
    const auto stack = StoreStack::sharedInstance();
    return stack ? stack->managedObjectContext() : nullptr;
}

} // namespace

std::shared_ptr<MailInterface> makeMailInterface() {
    HomeServices services;
    services.loggedOnAccountId = [] { return TKUserManager::sharedInstance().loggedOnAccountId(); };
    services.syncAutoUpdateFolders = [](const QString& accountId) {
        ASController::sharedInstance().asyncSyncAutoUpdateFoldersForAccount(accountId);
    };
    services.isAccountBeingSynced = [](const QString& accountId) {
        return ASController::sharedInstance().isAccountBeingSynced(accountId);
    };
    auto mailInterface = std::make_shared<MailInterface>(std::move(services), &storeMainContext);
    MailInterface::setShared(mailInterface);
    AppPortraitNavigationController::setWillDisplayLockedViewControllerHandler(
        [weak = std::weak_ptr<MailInterface>(mailInterface)] {
            if (const auto shell = weak.lock())
                shell->willDisplayLockedViewController();
        });
    return mailInterface;
}

void releaseHome(HomeParts& home) {
    if (home.mailInterface)
        home.mailInterface->reset();
    AppPortraitNavigationController::setWillDisplayLockedViewControllerHandler(nullptr);
    MailInterface::setShared({});
    home = {};
}

} // namespace composition
