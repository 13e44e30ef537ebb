// The mail list's services for a screen test, the model services as the application's composition
// builds them (composition::mailListModelServices()) over the process's own (the user manager's
// logged-on account, the sending service's outbox, the store writes with the client-change push
// service and worker contexts, the account controller's folder list and mailbox search, the
// analytics of the moment), with the
// store context given as the main context and the folder sync (and the mailbox search) given (a
// recording fake, or the account controller's, as the application has them), around the screens
// the test gives. Main thread only.
#pragma once

#include "app/composition/areas/CompositionParts.h"
#include "app/process/ProcessModelServices.h"
#include "ui/folderrefresh/BaseFolderRefreshViewController.h"
#include "ui/maillist/EmailServerSearchController.h"
#include "ui/maillist/MailListScreens.h"

#include <memory>

namespace testsupport {

inline std::shared_ptr<FolderSyncService> accountControllerFolderSync() {
    return composition::accountControllerFolderSync(processModelServices());
}

inline MailListScreens withMailListModel(MailListScreens screens,
                                         const store::ManagedObjectContextPtr& context,
                                         std::shared_ptr<FolderSyncService> sync,
                                         std::shared_ptr<MailboxSearch> mailbox = nullptr) {
    const MailListScreens model = composition::mailListModelServices(processModelServices());
    screens.mainContext = [context] { return context; };
    screens.loggedOnAccountId = model.loggedOnAccountId;
    screens.folderSync = std::move(sync);
    screens.mailboxSearch = mailbox ? std::move(mailbox) : model.mailboxSearch;
    screens.outbox = model.outbox;
    screens.changes = model.changes;
    if (!screens.syncFolderList)
        screens.syncFolderList = model.syncFolderList;
    if (!screens.syncAutoRefreshFolders)
        screens.syncAutoRefreshFolders = model.syncAutoRefreshFolders;
    if (!screens.analytics)
        screens.analytics = model.analytics;
    return screens;
}

} // namespace testsupport
