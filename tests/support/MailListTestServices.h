// The mail list's services for a screen test: the real model objects its screens call (the store
// context given as the main context, the user manager's logged-on account, the sending service's
// outbox, the store writes with the client-change push service and worker contexts), the folder sync
// and the mailbox search given (a recording fake, or the account controller's when none is given,
// as the application has them), around the screens the test gives. Main thread only.
#pragma once

#include "activesync/ascontroller/ASController.h"
#include "activesync/services/ClientChangePushService.h"
#include "activesync/services/SendMailService.h"
#include "store/StoreStack.h"
#include "store/TKUserManager.h"
#include "ui/folderrefresh/BaseFolderRefreshViewController.h"
#include "ui/maillist/EmailServerSearchController.h"
#include "ui/maillist/MailListChanges.h"
#include "ui/maillist/MailListScreens.h"
#include "ui/maillist/SendMailOutbox.h"

#include <memory>

namespace testsupport {

inline ASController& accountController() {
    return ASController::sharedInstance();
}

inline std::shared_ptr<FolderSyncService> accountControllerFolderSync() {
    return std::make_shared<AccountControllerFolderSync>(&accountController);
}

inline MailListScreens withMailListModel(MailListScreens screens,
                                         const store::ManagedObjectContextPtr& context,
                                         std::shared_ptr<FolderSyncService> sync,
                                         std::shared_ptr<MailboxSearch> mailbox = nullptr) {
    screens.mainContext = [context] { return context; };
    screens.loggedOnAccountId = [] { return TKUserManager::sharedInstance().loggedOnAccountId(); };
    screens.folderSync = std::move(sync);
    screens.mailboxSearch =
        mailbox ? std::move(mailbox) : std::make_shared<AccountControllerMailboxSearch>(&accountController);
    screens.outbox = std::make_shared<SendMailOutbox>([] { return SendMailService::sharedInstance(); });
    screens.changes = std::make_shared<MailListChanges>(
        [] { ClientChangePushService::sharedInstance().setRegisterClientChangeOccurred(true); },
        [] { return ManagedObjectContextUtils::createContext(); });
    if (!screens.syncFolderList)
        screens.syncFolderList = [](const QString& accountId, fnd::Error* error) {
            return accountController().syncFolderListForAccountId(accountId, error);
        };
    if (!screens.syncAutoRefreshFolders)
        screens.syncAutoRefreshFolders = [](const QString& accountId) {
            accountController().asyncSyncAutoUpdateFoldersForAccount(accountId);
        };
    return screens;
}

} // namespace testsupport
