// The home menus' and the contacts' side of the application's composition: the contact screens'
// services and the contacts interface, the menus' interface with the services of its screens, over
// the user manager, the account controller, the push service and the store's main context.
#include "activesync/ascontroller/ASController.h"
#include "activesync/services/ClientChangePushService.h"
#include "app/composition/areas/CompositionParts.h"
#include "app/composition/areas/ModelServices.h"
#include "contacts/IOSAddressBook.h"
#include "platform/media/ImagePicker.h"
#include "platform/ui/FileSavePanel.h"
#include "store/TKUserManager.h"
#include "ui/contacts/ContactExportUI.h"
#include "ui/contacts/ContactsInterface.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/documentpreview/DesktopHandOver.h"
#include "ui/folderrefresh/BaseFolderRefreshViewController.h"
#include "ui/home/HomeServices.h"
#include "ui/home/MailInterface.h"
#include "ui/toolkit/ScreenSwitchLock.h"

namespace composition {

namespace {

std::function<QString()> loggedOnAccountId(const ModelServices& model) {
    return [users = model.users] { return users->loggedOnAccountId(); };
}

std::shared_ptr<MailInterface> makeMailInterface(const ModelServices& model) {
    HomeServices services;
    services.loggedOnAccountId = loggedOnAccountId(model);
    services.syncAutoUpdateFolders = [controller = model.accountController](const QString& accountId) {
        controller->asyncSyncAutoUpdateFoldersForAccount(accountId);
    };
    services.isAccountBeingSynced = [controller = model.accountController](const QString& accountId) {
        return controller->isAccountBeingSynced(accountId);
    };
    auto mailInterface = std::make_shared<MailInterface>(std::move(services), model.mainContext);
    AppPortraitNavigationController::setWillDisplayLockedViewControllerHandler(
        [weak = std::weak_ptr<MailInterface>(mailInterface)] {
            if (const auto shell = weak.lock())
                shell->willDisplayLockedViewController();
        });
    return mailInterface;
}

} // namespace

std::shared_ptr<FolderSyncService> accountControllerFolderSync(const ModelServices& model) {
    return std::make_shared<AccountControllerFolderSync>(
        [controller = model.accountController]() -> ASController& { return *controller; });
}

std::shared_ptr<const ContactScreenServices>
contactScreenServices(const ModelServices& model, const std::shared_ptr<const ShellServices>& shell) {
    auto services = std::make_shared<ContactScreenServices>();
    services->policies = std::make_shared<ContactScreenPolicies>();
    services->directory = ContactDirectory::of(*model.accountController);
    // The shell's compose screen, read when a message is composed.
    services->composer = shellMailComposer(shell, model.mainContext);
    services->imagePicker = media::ImagePicker::desktop();
    // The contact card's share sheet: Save and Open With (the desktop's applications for the type).
    services->shareSheet = desktopActivitySheetServices();
    services->registerClientChange = [push = model.clientChangePush] {
        push->setRegisterClientChangeOccurred(true);
    };
    services->loggedOnAccountId = loggedOnAccountId(model);
    services->mainContext = model.mainContext;
    services->folderSync = accountControllerFolderSync(model);
    services->switchLock = ScreenSwitchLock::holder(model.switchLock);
    return services;
}

HomeParts makeHome(const ModelServices& model, const std::shared_ptr<const ShellServices>& shell) {
    HomeParts home;
    home.contactScreens = contactScreenServices(model, shell);
    home.contacts = std::make_shared<ContactsInterface>(home.contactScreens);
    // The device address book is used only after the user said yes (Sync with Local Contacts, the
    // contact search's device results, a settings export's contacts).
    ContactExportUI::installAccessPrompt();
    home.mailInterface = makeMailInterface(model);
    return home;
}

void releaseHome(HomeParts& home) {
    if (home.mailInterface)
        home.mailInterface->reset();
    if (home.contacts)
        home.contacts->reset();
    IOSAddressBook::setAccessPrompt({});
    AppPortraitNavigationController::setWillDisplayLockedViewControllerHandler(nullptr);
    home = {};
}

} // namespace composition
