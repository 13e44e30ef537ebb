#include "ui/home/MailPanes.h"

#include "activesync/ascontroller/ASController.h"

void MailPanes::syncAutoUpdateFoldersForAccount(const QString& accountId) {
    ASController::sharedInstance().asyncSyncAutoUpdateFoldersForAccount(accountId);
}

bool MailPanes::isAccountBeingSynced(const QString& accountId) {
    return ASController::sharedInstance().isAccountBeingSynced(accountId);
}
