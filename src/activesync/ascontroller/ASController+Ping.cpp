// The Ping long-poll of the logged-on account: one Ping outstanding over the account's auto-refresh
// folders; changes reported are synced and the Ping is sent again. Issue and cancel run on the serial
// ping queue; replies and failures are handled on a global queue.
#include "activesync/ascontroller/ASController.h"
#include "activesync/ascontroller/ControllerServices.h"
#include "activesync/ascontroller/WBXMLStatusLogger.h"
#include "activesync/commands/PingResponse.h"
#include "activesync/engine/ActiveSyncEngine.h"
#include "activesync/engine/ActiveSyncMailboxFolder.h"
#include "activesync/engine/AsyncRequests.h"
#include "activesync/engine/Eas.h"
#include "activesync/engine/EasErrors.h"
#include "ews_activesync_shared/AsyncOperationHandle.h"
#include "logging/TvnLog.h"
#include "net/http/HQHTTPRequest.h"
#include "store/Folder.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "store/TKUserManager.h"

#include <algorithm>

using namespace Qt::StringLiterals;

// Keeps a long-running request open for the logged-on account and decides after each outcome
// whether to open the next. Callers queue an issue or a cancel; issuePing checks the account,
// syncs folders with a pending flag, sends the request and stores its handle on the account. The
// reply or error then goes to a handler whose boolean result says whether to issue again at once.
// State shared between these steps is the handle, the conflict back-off on the account and the
// heartbeat in the store. The handle is set and cleared on the serial queue, which keeps issue,
// cancel and completion from overlapping.
void sendPingExpiredOrCancelledNotificationForFolderIds(const QStringList& folderIds,
                                                        const QString& accountId) {
    const auto context = ManagedObjectContextUtils::createContext();
    ASController::setSyncDateForFolderIds(folderIds, accountId, fnd::Date::now(), context);
    // Saved before the notification goes out, so a listener that reads the store finds the new
    // sync date. A failed save is logged and the notification is still posted.
    const fnd::Status saved = context->save();
    if (!saved)
        TVN_LOG(TVNLOG_ERROR, u"MOC save failed with Error message=%@, error.domain=%@ and error.code=%ld",
                saved.error().localizedDescription(), saved.error().domain(),
                static_cast<long>(saved.error().code()));
    NotificationDispatcher::postPingExpiredNotificationForFolders(folderIds, accountId);
}

// Returns at once; whether a Ping is really sent is decided later in issuePing, and the caller is
// not told. Calling it while a Ping is outstanding does no harm, since issuePing then returns
// early.
void ASController::asyncPingFoldersForAccountId(const QString& accountId) {
    TVN_LOG(TVNLOG_INFO, u"%s entry", "asyncPingFoldersForAccountId");
    pingDispatchQueue_->async([this, accountId] { issuePing(accountId); });
}

void ASController::cancelPingForAccountId(const QString& accountId) {
    TVN_LOG(TVNLOG_INFO, u"%s entry", "cancelPingForAccountId");
    if (accountId.isEmpty())
        return;
    pingDispatchQueue_->async([this, accountId] {
        const auto account = accountWithId(accountId);
        if (!account)
            return;
        // The local handle keeps the operation alive while the account lets go of it. Clearing the
        // account first means that an issue queued after this block finds no outstanding Ping and
        // can start a new one.
        const auto handle = account->pingRequest();
        account->setPingRequest(nullptr);
        if (handle)
            handle->cancelOperation();
    });
}

// Must run on the ping queue, because it tests and later sets the account's Ping request without
// any other lock. Each early return leaves no new Ping behind, and something else has to call it
// again.
void ASController::issuePing(const QString& accountId) {
    const auto account = accountWithId(accountId);
    if (!account) {
        TVN_LOG(TVNLOG_INFO, u"Not issuing Ping request as no account id specified");
        return;
    }
    if (TKUserManager::sharedInstance().loggedOnAccountId() != accountId) {
        TVN_LOG(TVNLOG_INFO,
                u"Not issuing Ping for accountId=%@ as this is not the current logged on account", accountId);
        return;
    }
    // Keeps to one Ping for each account. This is also why a finished Ping must be cleared before
    // the next is issued.
    if (account->pingRequest()) {
        TVN_LOG(TVNLOG_INFO, u"Not issuing new Ping request as Ping already issued for account");
        return;
    }
    if (account->accountBeingSynced()) {
        TVN_LOG(TVNLOG_INFO,
                u"Not issuing Ping as account being synced - Ping will be reissued when sync completes");
        return;
    }
    const auto context = ManagedObjectContextUtils::createContext();
    auto folders = Folder::getFoldersUsingBackgroundSyncForAccountId(accountId, context);
    if (folders.empty())
        return;
    QStringList requestFolderIds;
    for (const auto& folder : folders)
        requestFolderIds.append(folder->folderId());

    // Folders whose last sync failed are synced first; those still failing are left out.
    QStringList pendingIds;
    for (const auto& folder : folders) {
        if (folder->hasPendingSyncValue())
            pendingIds.append(folder->folderId());
    }
    if (!pendingIds.isEmpty()) {
        TVN_LOG(TVNLOG_INFO,
                u"Found pendingSync flag on folders %@ in Ping request - syncing folders before issuing ping",
                pendingIds);
        // The folders are read again from the store afterwards, so this call has to finish its
        // work before it returns. It occupies the ping queue meanwhile, and a cancel queued during
        // it waits.
        if (const auto engine = account->engine())
            coreSyncFolders(pendingIds, accountId, engine, PingManagementNone, SyncModeForeground, nullptr,
                            fnd::Date::now().timeIntervalSince1970(), nullptr);
        // The reset drops the objects held by this context, so the next fetch reads the flags as
        // the sync left them. The old folder objects must not be used after it, which is why the
        // list is replaced straight away.
        context->reset();
        folders = Folder::getFoldersUsingBackgroundSyncForAccountId(accountId, context);
        // Counted before the erase, which removes exactly these folders. With five folders of
        // which two still have the flag, stillPending is 2, three folders remain and the Ping goes
        // out for those three.
        const auto stillPending = std::count_if(
            folders.begin(), folders.end(), [](const auto& folder) { return folder->hasPendingSyncValue(); });
        std::erase_if(folders, [](const auto& folder) { return folder->hasPendingSyncValue(); });
        if (stillPending > 0)
            TVN_LOG(TVNLOG_INFO,
                    u"Still %lu folders in error state - removing from request, remainingFolders=%lu, "
                    u"bIssuePing=%d",
                    static_cast<unsigned long>(stillPending), static_cast<unsigned long>(folders.size()),
                    static_cast<int>(!folders.empty()));
        else
            TVN_LOG(TVNLOG_INFO, u"Cleared all pending sync error states from folders - Ping can be issued");
    }
    // Tested a second time because the filter above may have removed every folder.
    if (folders.empty()) {
        account->setPingRequest(nullptr);
        return;
    }
    // Checked after the sync above, so an auth error state set while it ran also stops the Ping.
    if (account->accountErrorState() == AccountErrorStateAuthError) {
        TVN_LOG(TVNLOG_ERROR, u"AccountId=%@ in auth error lockdown, failing request", accountId);
        account->setPingRequest(nullptr);
        return;
    }
    TVN_LOG(TVNLOG_INFO, u"Sending Ping request to engine");
    const auto exchangeAccount = TKExchangeAccount::findWithAccountId(accountId, context);
    const auto engine = account->engine();
    if (!exchangeAccount || !engine) {
        // Without the account its heartbeat is unknown: nothing is sent.
        TVN_LOG(TVNLOG_ERROR, u"Could not find account with accountId=%@", accountId);
        return;
    }
    std::vector<PingRequestFolder> pingFolders;
    QStringList pingFolderIds;
    for (const auto& folder : folders) {
        pingFolders.emplace_back(folder->folderId(),
                                 ActiveSyncMailboxFolder::mapTypeToClassname(folder->folderTypeValue()));
        pingFolderIds.append(folder->folderId());
    }
    // Read from the store on each issue, so a value saved by pingSuccessHandler after a status 5
    // reply is used by the very next Ping.
    const qint32 heartbeat = exchangeAccount->heartBeatIntervalValue();
    // This Ping's handle, stored on the ping queue below. An outcome clears the account's Ping request
    // on the ping queue too, so after the handle was stored, and only while it is still this one (a
    // cancel and a newer Ping may have come between the answer and its handling).
    const auto issued = std::make_shared<std::weak_ptr<AsyncOperationHandle>>();
    // Common end of both callbacks: it takes the handler's verdict and goes back to the ping queue
    // to act on it. Only a weak reference to the handle is kept, because the request's own
    // callbacks hold this closure and a strong one could keep the operation alive.
    const auto ended = [this, accountId, issued](bool again) {
        pingDispatchQueue_->async([this, accountId, issued, again] {
            const auto current = accountWithId(accountId);
            // If the handle has already been released, there is nothing to compare and nothing is
            // cleared.
            if (const auto handle = issued->lock(); current && handle)
                current->clearPingRequestIf(handle);
            // Comes after the clear within the same block; the other way round, issuePing would
            // see the finished Ping as outstanding and return.
            if (again)
                issuePing(accountId);
        });
    };
    auto request = std::make_shared<AsyncPingRequest>(
        std::move(pingFolders), heartbeat,
        [this, accountId, requestFolderIds, ended](const auto&, const std::shared_ptr<Parser>& reply) {
            // The handlers may sync folders or the folder list, which can take long. Running them
            // on the global queue leaves the ping queue free to carry out a cancel meanwhile.
            fnd::DispatchQueue::global()->async([this, accountId, requestFolderIds, reply, ended] {
                const auto pingReply = std::dynamic_pointer_cast<PingResponse>(reply);
                const qint64 status = pingReply ? pingReply->status() : 0;
                TVN_LOG(TVNLOG_INFO, u"Ping completed with status=%ld, description=%@",
                        static_cast<long>(status), WBXMLStatusLogger::pingStatusStringForStatus(status));
                // Looked up afresh, as the account may have gone while the Ping was open. The
                // handler then gets a null engine, and if it still returns true, issuePing finds
                // no account and stops.
                const auto current = accountWithId(accountId);
                ended(pingSuccessHandler(accountId, current ? current->engine() : nullptr, requestFolderIds,
                                         pingReply));
            });
        },
        [this, accountId, requestFolderIds, ended](const auto&, const fnd::Error& error) {
            fnd::DispatchQueue::global()->async([this, accountId, requestFolderIds, error, ended] {
                TVN_LOG(TVNLOG_ERROR, u"%@ error.domain=%@, error.code=%ld, Error message=%@",
                        u"Ping - inside error callback"_s, error.domain(), static_cast<long>(error.code()),
                        error.localizedDescription());
                const auto current = accountWithId(accountId);
                ended(pingFailureHandler(accountId, current ? current->engine() : nullptr, requestFolderIds,
                                         error));
            });
        });
    TVN_LOG(TVNLOG_INFO, u"Sending Ping request to engine for folderIds=%@", pingFolderIds);
    const auto handle = engine->pingAsynchronous(request);
    if (afterPingStartedForTesting_)
        afterPingStartedForTesting_();
    // The request is already running here, so its answer may have arrived. Its clean-up waits
    // behind this block on the serial queue and therefore sees both the stored handle and the weak
    // reference.
    account->setPingRequest(handle);
    *issued = handle;
    // This method does not show the network indicator for a Ping, so a cancel must not hide one
    // that was shown for another request.
    if (handle)
        handle->setHideNetworkIndicatorOnCancel(false);
}

// Maps the reply's status to the next step and returns true if a Ping should be issued again at
// once. It runs syncs and posts notifications itself but leaves the account's Ping request alone;
// the caller clears that afterwards.
bool ASController::pingSuccessHandler(const QString& accountId,
                                      const std::shared_ptr<ActiveSyncEngine>& engine,
                                      const QStringList& requestFolderIds,
                                      const std::shared_ptr<PingResponse>& reply) {
    // A missing reply, or one of another type, becomes status 0. That matches no case below, so
    // the cases may use reply without a null check. It also leaves the conflict back-off as it
    // was, while any other status resets it to 0.
    const qint64 status = reply ? reply->status() : 0;
    if (const auto account = accountWithId(accountId); account && status != 0)
        account->setPingConflictBackoff(0);
    switch (status) {
    case 1:
        sendPingExpiredOrCancelledNotificationForFolderIds(requestFolderIds, accountId);
        return true;
    case 2:
        TVN_LOG(TVNLOG_INFO, u"PING_CHANGE_OCCURED - folder list with changes is %@", reply->folders());
        // Without an engine or any named folders there is nothing to sync, yet the Ping is still
        // issued again.
        if (engine && !reply->folders().isEmpty())
            coreSyncFolders(reply->folders(), accountId, engine, PingManagementNone, SyncModeForeground,
                            nullptr, fnd::Date::now().timeIntervalSince1970(), nullptr);
        return true;
    case 5: {
        TVN_LOG(TVNLOG_INFO, u"PING_HEARTBEAT_OUT_OF_RANGE - received new heartbeat interval value of %ld",
                static_cast<long>(reply->heartBeatInterval()));
        const auto context = ManagedObjectContextUtils::createContext();
        const auto account = TKExchangeAccount::findWithAccountId(accountId, context);
        if (!account) {
            TVN_LOG(TVNLOG_ERROR, u"Could not find account with accountId=%@", accountId);
            return true;
        }
        // Stored rather than passed along, because the next issuePing reads its interval from the
        // store. If 3600 was stored and the reply says 3540, then 3540 is saved and the Ping sent
        // after this return uses it.
        account->setHeartBeatIntervalValue(static_cast<qint32>(reply->heartBeatInterval()));
        const fnd::Status saved = context->save();
        if (!saved)
            TVN_LOG(TVNLOG_ERROR,
                    u"MOC save failed with Error message=%@, error.domain=%@ and error.code=%ld",
                    saved.error().localizedDescription(), saved.error().domain(),
                    static_cast<long>(saved.error().code()));
        return true;
    }
    // Not issued again, since the same set of folders would be sent once more. The notification
    // tells the rest of the program.
    case 6:
        NotificationDispatcher::postTooManyFoldersBeingSyncedErrorForAccountId(accountId);
        return false;
    case 7: {
        fnd::Error error;
        // After a successful folder list sync the Ping is issued again, and issuePing fetches the
        // folders anew. If the sync fails the Ping ends; only provisioning and denied access
        // errors also post a notification.
        if (syncFolderListForAccountId(accountId, &error))
            return true;
        if (ErrorEasErrors::isActiveSyncProvisionError(error))
            NotificationDispatcher::postDeviceProvisionFailedNotificationForAccountId(accountId);
        else if (ErrorEasErrors::isActiveSyncAccessDeniedError(error))
            NotificationDispatcher::postAccessDeniedNotificationForAccountId(accountId);
        return false;
    }
    case 8:
        return false;
    default:
        break;
    }
    // Statuses without a case of their own are tested here by group. Provisioning comes first
    // because it can be recovered from: on success the Ping is issued again, otherwise the
    // user-facing notification is posted and it ends.
    if (CommandStatus::isNeedsProvisioning(status)) {
        const auto context = ManagedObjectContextUtils::createContext();
        const auto account = TKExchangeAccount::findWithAccountId(accountId, context);
        if (!account)
            return false;
        TVN_LOG(TVNLOG_ERROR, u"Received provision error in ping - retrying");
        if (recoverFromProvisionError(engine, account, nullptr))
            return true;
        NotificationDispatcher::postDeviceProvisionFailedNotificationForAccountId(accountId);
        return false;
    }
    if (CommandStatus::isDeniedAccess(status)) {
        TVN_LOG(TVNLOG_ERROR, u"Received denied access error in ping");
        NotificationDispatcher::postAccessDeniedNotificationForAccountId(accountId);
        return false;
    }
    TVN_LOG(TVNLOG_ERROR, u"Received status %ld in ping - abandoning ping", static_cast<long>(status));
    return false;
}

// Returns true only for a timeout, which asks for a new Ping at once. A 409 conflict returns false
// as well but may schedule its own delayed issue; the other errors end the Ping.
bool ASController::pingFailureHandler(const QString& accountId,
                                      const std::shared_ptr<ActiveSyncEngine>& engine,
                                      const QStringList& requestFolderIds, const fnd::Error& error) {
    if (ErrorEasErrors::isUntrustedCertificateError(error)) {
        TVN_LOG(TVNLOG_ERROR, u"Ping failed due to untrusted SSL certificate error");
        NotificationDispatcher::postUntrustedSSLCertificateErrorForAccountId(accountId);
        return false;
    }
    // Codes are compared only inside their own domain. Each code of this domain is settled within
    // the switch, so the redirect and conflict tests below see errors from other domains.
    if (error.domain() == QString::fromUtf16(NetworkRequestErrorDomain)) {
        switch (error.code()) {
        case HQRequestTimedOutErrorType:
            TVN_LOG(TVNLOG_WARNING, u"Ping timed out - will reissue request");
            return true;
        case HQAuthenticationErrorType:
            TVN_LOG(TVNLOG_WARNING, u"Received invalid credentials failure in ping");
            reportAuthFailedErrorForAccountId(accountId);
            return false;
        // This is the answer to cancelOperation. The folders are treated as after an expired Ping,
        // but false keeps the cancelled Ping from starting again.
        case HQRequestCancelledErrorType:
            TVN_LOG(TVNLOG_INFO, u"Inside Ping cancellation callback - updating last sync time");
            sendPingExpiredOrCancelledNotificationForFolderIds(requestFolderIds, accountId);
            return false;
        default:
            TVN_LOG(TVNLOG_WARNING,
                    u"Something else went wrong - not reissuing request. ErrorDomain=%@ ErrorCode=%ld",
                    error.domain(), static_cast<long>(error.code()));
            return false;
        }
    }
    if (ErrorEasErrors::isActiveSync451RedirectError(error)) {
        processHttp451RedirectError(error, accountId);
        return false;
    }
    if (ErrorEasErrors::isActiveSyncConflictResponseError(error)) {
        TVN_LOG(TVNLOG_WARNING, u"409 Conflict for Ping - will reissue request");
        if (!engine || engine->serverTypeAsEnum() != 0)
            return false;
        // Sent again after a back-off that doubles from 1 s up to the heartbeat, not at once for ever.
        const auto account = accountWithId(accountId);
        if (!account)
            return false;
        const auto context = ManagedObjectContextUtils::createContext();
        const auto exchangeAccount = TKExchangeAccount::findWithAccountId(accountId, context);
        // A missing account or a heartbeat below 1 counts as 1, so the ceiling is never shorter
        // than the first delay of one second.
        const double heartbeat = std::max(1, exchangeAccount ? exchangeAccount->heartBeatIntervalValue() : 1);
        const double previous = account->pingConflictBackoff();
        // With a heartbeat of 480 the delays run 1, 2, 4 and so on up to 256; the next would be
        // 512 and is cut to 480, where it stays. A reply with a non-zero status sets the stored
        // value to 0, and the series starts again at 1.
        const double backoff = previous <= 0 ? 1.0 : std::min(previous * 2, heartbeat);
        account->setPingConflictBackoff(backoff);
        TVN_LOG(TVNLOG_INFO, u"Reissuing Ping after 409 in %f seconds", backoff);
        // The delayed block issues the Ping itself, so false is returned to prevent a second,
        // immediate one. The caller still clears the finished request, and the delay leaves time
        // for that before issuePing checks for an outstanding Ping.
        pingDispatchQueue_->asyncAfter(backoff, [this, accountId] { issuePing(accountId); });
        return false;
    }
    return false;
}
