// The folder hierarchy sync: one FolderSync exchange (at most two) that brings the local folder rows
// of a registered account in line with the server's hierarchy.
#include "activesync/ascontroller/ASController.h"
#include "activesync/ascontroller/ControllerServices.h"
#include "activesync/ascontroller/WBXMLStatusLogger.h"
#include "activesync/commands/FolderSyncRequest.h"
#include "activesync/commands/FolderSyncResponse.h"
#include "activesync/engine/ActiveSyncEngine.h"
#include "activesync/engine/ActiveSyncMailboxFolder.h"
#include "activesync/engine/Eas.h"
#include "activesync/engine/EasErrors.h"
#include "logging/TvnLog.h"
#include "platform/foundation/NotificationCenter.h"
#include "store/Folder.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"

using namespace Qt::StringLiterals;

namespace {

// Brings local folder rows in line with a server reply and drives the exchange that fetches it.
// The sync method checks the account, takes its sync lock and sends the stored folder sync key,
// repeating once if the cause of a refusal could be repaired. This function changes rows in the
// caller's context and calls no save itself; the caller stores the new key and saves both
// together. Each way out of the sync passes through `finishWith`, which settles the error and the
// return value.
void applyFolderSyncReply(const FolderSyncResponse& reply, const std::shared_ptr<TKExchangeAccount>& account,
                          const std::shared_ptr<store::ManagedObjectContext>& context) {
    const QString accountId = account->accountId();
    for (const auto& deleted : reply.foldersDeleted()) {
        TVN_LOG(TVNLOG_INFO, u"Deleting folder with id %@", deleted->serverId);
        Folder::deleteFolder(deleted->serverId, accountId, context);
    }
    for (const auto& added : reply.foldersAdded()) {
        TVN_LOG(TVNLOG_INFO, u"Adding folder with id %@, type=%ld (%@), parentFolderId=%@", added->serverId,
                static_cast<long>(added->type), ActiveSyncMailboxFolder::folderTypeAsString(added->type),
                added->parentId);
        // A folder that could not be created is skipped, and the rest of the reply is still
        // applied.
        if (const auto folder = Folder::createFolderFromActiveSyncFolderAddCommand(*added, account, context))
            folder->setFolderExistsOnServerValue(true);
    }
    // Runs after the additions, so an update can refer to a folder added by the same reply.
    for (const auto& updated : reply.foldersUpdated()) {
        TVN_LOG(TVNLOG_INFO, u"Updating folder with id %@ and type %@", updated->serverId,
                ActiveSyncMailboxFolder::folderTypeAsString(updated->type));
        Folder::updateFolderFromActiveSyncFolder(*updated, accountId, context);
    }
    // Looked for only after the server's changes are in: a drafts folder the server has just added
    // is found and not doubled, and one it has just deleted is replaced. The outbox below follows
    // the same rule.
    if (!Folder::draftsFolderForAccountId(accountId, context)) {
        TVN_LOG(TVNLOG_INFO, u"Creating drafts folder after none was found during FolderSync");
        Folder::createClientSideDraftsFolderForAccount(account);
    }
    if (!Folder::outboxFolderForAccountId(accountId, context)) {
        TVN_LOG(TVNLOG_INFO, u"Creating outbox folder after none was found during FolderSync");
        Folder::createClientSideOutboxFolderForAccount(account);
    }
}

} // namespace

bool ASController::syncFolderListForAccountId(const QString& accountId, fnd::Error* error) {
    TVN_LOG(TVNLOG_INFO, u"Entry");
    std::optional<fnd::Error> failure;
    // The one place where an authentication failure is passed on to the account, so the branches
    // below need only set `failure`. Success empties the caller's error, so that one left from an
    // earlier call is not taken for a new failure.
    const auto finishWith = [&](const std::optional<fnd::Error>& result) {
        if (result && ErrorEasErrors::isAuthFailedError(*result))
            reportAuthFailedErrorForAccountId(accountId);
        if (result)
            fnd::setError(error, *result);
        else if (error)
            *error = fnd::Error();
        return !result;
    };
    const auto activeSyncAccount = accountWithId(accountId);
    const auto engine = activeSyncAccount ? activeSyncAccount->engine() : nullptr;
    if (!engine) {
        TVN_LOG(TVNLOG_ERROR, u"Couldn't find engine instance for account");
        return finishWith(ASControllerErrors::controllerAccountNotFoundError());
    }
    // Refused before the lock is taken and before anything is sent.
    if (activeSyncAccount->accountErrorState() == AccountErrorStateAuthError) {
        TVN_LOG(TVNLOG_ERROR, u"AccountId=%@ in auth error lockdown, failing request", accountId);
        return finishWith(ASControllerErrors::controllerAccountInAuthLockdownError());
    }
    const auto context = ManagedObjectContextUtils::createContext();
    // This row belongs to `context` and holds the sync key; it has to be looked up again after
    // each reset of the context that is followed by another attempt.
    auto account = TKExchangeAccount::findWithAccountId(accountId, context);
    if (!account) {
        TVN_LOG(TVNLOG_ERROR, u"Couldn't find account entry");
        return finishWith(ASControllerErrors::controllerCoreDataError());
    }

    // Held until the method returns, across both exchanges and their saves, so another sync taking
    // this account's lock waits for the whole of it.
    std::lock_guard syncLock(activeSyncAccount->accountSyncLock());
    showNetworkActivityIndicator();
    bool done = false;
    for (int attempt = 0; attempt < 2 && !done; ++attempt) {
        bool retry = false;
        TVN_LOG(TVNLOG_INFO, u"Sending FolderSync command");
        fnd::Error transportError;
        const auto reply =
            engine->syncFolderList(FolderSyncRequest(account->folderSyncKey()), &transportError);
        // An empty domain is what marks the call as free of transport errors; a null reply is
        // dealt with separately below.
        if (!transportError.domain().isEmpty()) {
            TVN_LOG(TVNLOG_ERROR, u"Received error in FolderSync - domain = %@, code = %ld",
                    transportError.domain(), static_cast<long>(transportError.code()));
            // Recovery is tried only for a provisioning error. If it fails, the original error is
            // what the caller gets.
            if (ErrorEasErrors::isActiveSyncProvisionError(transportError) &&
                recoverFromProvisionError(engine, account, nullptr)) {
                retry = true;
            } else {
                if (ErrorEasErrors::isActiveSync451RedirectError(transportError))
                    processHttp451RedirectError(transportError, accountId);
                failure = transportError;
            }
        } else {
            // A missing reply counts as status 0, which is neither 9 nor 1. The branch for 1 can
            // therefore use `reply` without testing it again.
            const qint64 status = reply ? reply->status() : 0;
            TVN_LOG(TVNLOG_INFO,
                    u"FolderSync completed with nil error with status %ld, status description = %@",
                    static_cast<long>(status),
                    WBXMLStatusLogger::folderSyncStatusStringForFolderSyncStatus(status));
            if (status == 9) {
                TVN_LOG(TVNLOG_ERROR,
                        u"Received status FOLDER_SYNC_BAD_KEY for FolderSync - resetting the folder sync "
                        u"key to zero and we'll resynchronize all folders");
                // Has to be saved before the retry: the reset at the end of the loop drops unsaved
                // changes, and the row read again would bring back the key the server has just
                // refused.
                account->setFolderSyncKey(u"0"_s);
                const fnd::Status saved = context->save();
                if (saved) {
                    retry = true;
                } else {
                    TVN_LOG(TVNLOG_ERROR,
                            u"Not retrying sync since we could not save the Folder with the new sync key "
                            u"to core data");
                    failure = saved.error();
                }
            } else if (status == 1) {
                // Rows first, then the key, then one save for both. A key saved without its rows
                // would tell the server that these changes had already been taken over, and they
                // would not be sent again.
                applyFolderSyncReply(*reply, account, context);
                TVN_LOG(TVNLOG_INFO, u"Setting folder sync key to %@", reply->syncKey());
                account->setFolderSyncKey(reply->syncKey());
                account->setFolderSyncDate(fnd::Date::now());
                const fnd::Status saved = context->save();
                if (!saved) {
                    TVN_LOG(TVNLOG_ERROR,
                            u"MOC save failed with Error message=%@, error.domain=%@ and error.code=%ld",
                            saved.error().localizedDescription(), saved.error().domain(),
                            static_cast<long>(saved.error().code()));
                    failure = saved.error();
                }
                fnd::NotificationCenter::defaultCenter().post(
                    QString::fromUtf16(NotificationDispatcher::kRefreshFoldersListUI));
                done = true;
            } else if (CommandStatus::isNeedsProvisioning(status)) {
                // The need for provisioning can also arrive as a status in a normal reply. It gets
                // the same recovery as the transport error above.
                TVN_LOG(TVNLOG_ERROR, u"Received device provision error in FolderSync");
                TVN_LOG(TVNLOG_INFO, u"Attempting to recover from a provisioning error in FolderSync");
                if (recoverFromProvisionError(engine, account, nullptr))
                    retry = true;
                else
                    failure = ErrorEasErrors::activeSyncProvisionError();
            } else if (CommandStatus::isDeniedAccess(status)) {
                TVN_LOG(TVNLOG_ERROR, u"Received access denied error in FolderSync");
                failure = ErrorEasErrors::activeSyncAccessDeniedError();
            } else {
                TVN_LOG(TVNLOG_ERROR, u"Received non recoverable error in FolderSync");
                failure = ErrorEasErrors::activeSyncFolderSyncFailedError();
            }
        }
        // Only a repaired cause gets past this point. If the first reply has status 9, the key
        // becomes "0" and attempt 1 follows; a second 9 asks for another retry, finds `attempt` at
        // 1 and ends as a failed sync.
        if (failure || !retry)
            break;
        if (attempt == 1) {
            // A second retry is not sent: the hierarchy was not brought in line, which is a failure
            // and not a success with no folder changed.
            TVN_LOG(TVNLOG_ERROR, u"FolderSync asked for a retry on its last attempt - failing");
            failure = ErrorEasErrors::activeSyncFolderSyncFailedError();
            break;
        }
        // Makes the second attempt read the account afresh, with the saved key. The old row must
        // not be used after the reset, hence the new lookup.
        context->reset();
        account = TKExchangeAccount::findWithAccountId(accountId, context);
        if (!account) {
            failure = ASControllerErrors::controllerCoreDataError();
            break;
        }
    }
    // Each break in the loop leads here, and the early returns lie before the indicator is shown,
    // so showing and hiding stay paired.
    hideNetworkActivityIndicator();
    // Drops what a failed save left pending. The sync lock is still held while `finishWith` runs
    // on this path, including when it reports an authentication failure.
    context->reset();
    return finishWith(failure);
}
