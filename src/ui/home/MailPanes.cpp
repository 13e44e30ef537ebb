/*
 * Answers requests for the contacts screens through the shell's services, and passes the two
 * account sync calls straight on to the shared ASController, keeping no state of its own.
 */
#include "ui/home/MailPanes.h"

#include "activesync/ascontroller/ASController.h"
#include "app/shell/ShellServices.h"
#include "ui/home/MailInterface.h"

std::shared_ptr<ui::ViewController> MailPanes::contactsSplitViewController() {
    const ShellServices* services = MailInterface::shared().shellServices();
    // Either the services or the function inside them may be absent. Both cases give null, the
    // same answer as the default in MailPanes.
    return services && services->contactsSplitViewController ? services->contactsSplitViewController()
                                                             : nullptr;
}

std::shared_ptr<ui::ViewController> MailPanes::contactsNavigationController() {
    const ShellServices* services = MailInterface::shared().shellServices();
    return services && services->contactsNavigationController ? services->contactsNavigationController()
                                                              : nullptr;
}

void MailPanes::syncAutoUpdateFoldersForAccount(const QString& accountId) {
    ASController::sharedInstance().asyncSyncAutoUpdateFoldersForAccount(accountId);
}

bool MailPanes::isAccountBeingSynced(const QString& accountId) {
    return ASController::sharedInstance().isAccountBeingSynced(accountId);
}
