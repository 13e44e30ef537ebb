/*
 * Syncs a new account's main folders for the first time, and builds the sign-on screen from a
 * shared set of hooks that is read again each time the returned maker runs.
 */
#include "ui/settings/SignOnServices.h"

#include "activesync/ascontroller/ASController.h"
#include "store/Folder.h"
#include "store/StoreStack.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/settings/ExchangeAccountViewController.h"
#include "ui/settings/ExchangeAccountViewControllerProvisioningParameters.h"

void SignOnServices::firstDownload(ASController& controller, const QString& accountId) {
    const auto context = ManagedObjectContextUtils::createContext();
    QStringList folderIds;
    // A folder that is missing or has an empty id is left out; with an Inbox and a Calendar but no
    // contacts folder, the list holds two ids.
    for (const auto& folder :
         {Folder::inboxForAccountId(accountId, context), Folder::calendarForAccountId(accountId, context),
          Folder::defaultContactsForAccount(accountId, context)})
        if (folder && !folder->folderId().isEmpty())
            folderIds.append(folder->folderId());
    // With no ids there is no content sync, but the ping below still starts.
    if (!folderIds.isEmpty())
        (void)controller.syncFolderContentForAccountId(accountId, folderIds, nullptr, nullptr);
    controller.asyncPingFoldersForAccountId(accountId);
}

SignOnScreenMaker signOnScreenFactory(std::shared_ptr<const SignOnServices> services) {
    // A null argument becomes a set with empty hooks, so the lambda can dereference it unchecked.
    if (!services)
        services = std::make_shared<const SignOnServices>();
    return [services](const QString& zulUserName, std::function<void(const QString&)> didCompleteProvisioning)
               -> std::shared_ptr<ui::ViewController> {
        auto parameters =
            std::make_shared<const ExchangeAccountViewControllerProvisioningParameters>(zulUserName);
        auto screen = ExchangeAccountViewController::createForProvisioning(
            parameters, services->mainContext ? services->mainContext() : nullptr,
            std::move(didCompleteProvisioning), *services);
        auto navigation = std::make_shared<AppNavigationController>(screen);
        navigation->setModalPresentationStyle(ui::ModalPresentationStyle::PageSheet);
        return navigation;
    };
}
