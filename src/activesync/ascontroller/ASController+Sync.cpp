// The content sync cycle: every sync of an account's mail, calendar and contacts folders runs through
// coreSyncFolders, which serialises the syncs of one account on its sync lock and those of one folder
// of a server's sync state on its claim (ServerFolderClaims), takes the ping out of the way, sends
// pending moves first, loops Sync requests until the server has nothing more and no client changes
// are left, keeps each folder's pending flag and sync date, posts the notifications, and restarts the
// ping when it was the last waiting sync and ended cleanly.
#include "activesync/ascontroller/ASController.h"
#include "activesync/ascontroller/ControllerServices.h"
#include "activesync/ascontroller/ServerFolderClaims.h"
#include "activesync/commands/SyncResponse.h"
#include "activesync/engine/ActiveSyncEngine.h"
#include "activesync/engine/Eas.h"
#include "activesync/engine/EasErrors.h"
#include "logging/TvnLog.h"
#include "net/http/HQHTTPRequest.h"
#include "store/Folder.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

double absoluteNow() {
    return fnd::Date::now().timeIntervalSince1970();
}

void logCycleSaveFailure(const fnd::Status& saved) {
    if (!saved)
        TVN_LOG(TVNLOG_ERROR, u"MOC save failed with Error message=%@, error.domain=%@ and error.code=%ld",
                saved.error().localizedDescription(), saved.error().domain(),
                static_cast<long>(saved.error().code()));
}

void logSyncError(const char16_t* prefix, const fnd::Error& error) {
    TVN_LOG(TVNLOG_ERROR, u"%@ error.domain=%@, error.code=%ld, Error message=%@", QString::fromUtf16(prefix),
            error.domain(), static_cast<long>(error.code()), error.localizedDescription());
}

// The whole seconds left until `deadline` when more than `minimum` are left, else none.
std::optional<unsigned> timeRemainingUntilTime(double deadline, unsigned minimum) {
    const double left = deadline - absoluteNow();
    if (left <= minimum)
        return std::nullopt;
    return static_cast<unsigned>(std::floor(left));
}

} // namespace

bool ASController::syncFolderContentForAccountId(const QString& accountId, const QStringList& folderIds,
                                                 bool* dataReceived, fnd::Error* error) {
    if (dataReceived)
        *dataReceived = false;
    if (accountId.isEmpty() || folderIds.isEmpty()) {
        TVN_LOG(TVNLOG_ERROR, u"nil folders or accountId folderIds=%@, accountId=%@", folderIds, accountId);
        fnd::setError(error, ASControllerErrors::controllerInvalidParametersError());
        return false;
    }
    const auto engine = engineInstanceForAccountId(accountId);
    if (!engine) {
        TVN_LOG(TVNLOG_ERROR, u"Unable to find engine instance for account");
        fnd::setError(error, ASControllerErrors::controllerAccountNotFoundError());
        return false;
    }
    return coreSyncFolders(folderIds, accountId, engine, PingManagementCancelAndRestart, SyncModeForeground,
                           dataReceived, absoluteNow(), error);
}

void ASController::performBackgroundSyncForFolderId(const QString& folderId, const QString& accountId) {
    if (folderId.isEmpty() || accountId.isEmpty())
        return;
    fnd::DispatchQueue::global()->async([this, folderId, accountId] {
        syncFolderContentForAccountId(accountId, {folderId}, nullptr, nullptr);
    });
}

void ASController::asyncSyncAutoUpdateFoldersForAccount(const QString& accountId) {
    fnd::DispatchQueue::global()->async([this, accountId] {
        syncBackgroundFetchFoldersForAccountId(accountId, PingManagementCancelAndRestart, SyncModeForeground,
                                               absoluteNow());
    });
}

BackgroundFetchResult ASController::syncBackgroundFetchFoldersForAccountId(const QString& accountId,
                                                                           PingManagement pingManagement,
                                                                           SyncMode syncMode,
                                                                           double startTime) {
    QStringList folderIds;
    {
        const auto context = ManagedObjectContextUtils::createContext();
        for (const auto& folder : Folder::getFoldersUsingBackgroundSyncForAccountId(accountId, context))
            folderIds.append(folder->folderId());
    }
    if (folderIds.isEmpty()) {
        TVN_LOG(TVNLOG_INFO, u"No folders using background fetch found - invoking completion handler with "
                             u"UIBackgroundFetchResultNoData");
        return BackgroundFetchResultNoData;
    }
    const auto engine = engineInstanceForAccountId(accountId);
    if (!engine) {
        TVN_LOG(TVNLOG_ERROR, u"Couldn't find engine for accountid %@", accountId);
        return BackgroundFetchResultFailed;
    }
    bool data = false;
    fnd::Error error;
    const bool ok =
        coreSyncFolders(folderIds, accountId, engine, pingManagement, syncMode, &data, startTime, &error);
    if (!ok && !data) {
        TVN_LOG(TVNLOG_INFO, u"Received error on at least one folder during sync");
        return BackgroundFetchResultFailed;
    }
    if (data) {
        TVN_LOG(TVNLOG_INFO, u"Received data on at least one folder during sync");
        return BackgroundFetchResultNewData;
    }
    TVN_LOG(TVNLOG_INFO, u"No data and no error received on any folder");
    return BackgroundFetchResultNoData;
}

bool ASController::isFolderBeingSynced(const QString& folderId, const QString& accountId) const {
    const auto account = accountWithId(accountId);
    return account && account->isFolderBeingSynced(folderId);
}

bool ASController::isAccountBeingSynced(const QString& accountId) const {
    const auto account = accountWithId(accountId);
    return account && account->accountBeingSynced();
}

bool ASController::coreSyncFolders(QStringList folderIds, const QString& accountId,
                                   const std::shared_ptr<ActiveSyncEngine>& engine,
                                   PingManagement pingManagement, SyncMode syncMode, bool* dataReceived,
                                   double startTime, fnd::Error* error) {
    if (dataReceived)
        *dataReceived = false;
    const auto account = accountWithId(accountId);
    if (!account || !engine) {
        fnd::setError(error, ASControllerErrors::controllerAccountNotFoundError());
        return false;
    }
    // What came in for these folders from now on counts as received by this request, also when a
    // loop it waits for below fetched it.
    ServerFolderClaims& claims = ServerFolderClaims::shared();
    const QStringList folderKeys = ServerFolderClaims::keysForFolders(*engine, folderIds);
    const std::vector<quint64> generationsAtRequest = claims.dataGenerations(folderKeys);

    // 1. Count this sync as waiting and take the account's lock, then the folders: a loop of another
    //    account of the same server sync state that holds one of them ends first.
    const quint64 fetchCountAtStart = account->backgroundFetchCallbackCount();
    TVN_LOG(TVNLOG_DETAIL,
            u"coreSyncFolders - incrementing waiter thread account before account.errorState=%ld",
            static_cast<long>(account->accountErrorState()));
    account->incrementWaitingThreadCount();
    std::unique_lock syncLock(account->accountSyncLock());
    if (claims.isHeldElsewhere(folderKeys))
        TVN_LOG(TVNLOG_INFO, u"Sync - folderIds=%@ are being synced by another loop; waiting for it to end",
                folderIds);
    ServerFolderClaims::Claim folderClaim = claims.claim(folderKeys);
    TVN_LOG(TVNLOG_DETAIL, u"coreSyncFolders - acquired sync lock account.errorState=%@",
            static_cast<qint64>(account->accountErrorState()));

    const auto finish = [&](const std::optional<fnd::Error>& failure, bool data) {
        folderClaim.release();
        TVN_LOG(TVNLOG_DETAIL, u"Sync - unlocking account sync lock");
        syncLock.unlock();
        TVN_LOG(TVNLOG_DETAIL, u"Sync - unlocked account sync lock");
        if (dataReceived)
            *dataReceived = data || claims.receivedSince(folderKeys, generationsAtRequest);
        if (failure)
            fnd::setError(error, *failure);
        else if (error)
            *error = fnd::Error();
        return !failure;
    };

    // 2. Authentication lockdown.
    if (account->accountErrorState() == AccountErrorStateAuthError) {
        TVN_LOG(TVNLOG_ERROR, u"AccountId=%@ in auth error lockdown, failing request", accountId);
        NotificationDispatcher::postSyncFinishedNotificationForFolders(folderIds, accountId);
        account->decrementWaitingThreadCount();
        return finish(ASControllerErrors::controllerAccountInAuthLockdownError(), false);
    }

    // 3. The Drafts folder is never synced.
    const auto context = ManagedObjectContextUtils::createContext();
    if (const auto drafts = Folder::draftsFolderForAccountId(accountId, context)) {
        const QString draftsId = drafts->folderId();
        if (folderIds.contains(draftsId)) {
            folderIds.removeAll(draftsId);
            drafts->setItemSyncDate(fnd::Date::now());
            logCycleSaveFailure(context->save());
            NotificationDispatcher::postSyncFinishedNotificationForFolders({draftsId}, accountId);
        }
    }
    // 4. Nothing left.
    if (folderIds.isEmpty()) {
        TVN_LOG(TVNLOG_ERROR, u"Sync disabled by App for Drafts folder");
        account->decrementWaitingThreadCount();
        return finish(ASControllerErrors::controllerDraftsFolderSyncError(), false);
    }

    // 5. Main phase.
    account->setAccountBeingSynced(true);
    if (pingManagement == PingManagementCancel || pingManagement == PingManagementCancelAndRestart)
        cancelPingForAccountId(accountId);
    account->addFolderIdsToFoldersBeingSynced(folderIds);
    showNetworkActivityIndicator();

    std::optional<fnd::Error> failure;
    bool data = false;
    // 6. Pending moves first.
    fnd::Error moveError;
    if (!pushPendingMoveItemRequestsForASAccount(account, context, &moveError)) {
        if (!moveError.domain().isEmpty()) {
            TVN_LOG(TVNLOG_ERROR, u"MoveItems failed with an error - sync was abandoned");
            failure = moveError;
        }
    }
    // 7. Started: the folders are pending until a reply completes them.
    if (!failure) {
        NotificationDispatcher::postSyncStartedNotificationForFolders(folderIds, accountId);
        setPendingSyncFlagOnFolderIds(folderIds, true, accountId, context);
        const fnd::Status saved = context->save();
        if (!saved) {
            TVN_LOG(
                TVNLOG_ERROR,
                u"Failed to set pendingSync flag on folderIds=%@ with error.domain=%@ and error.code=%ld, "
                u"error.userInfo=%@",
                folderIds, saved.error().domain(), static_cast<long>(saved.error().code()),
                QVariant(saved.error().userInfo()));
            failure = saved.error();
        }
    }
    if (!failure) {
        // 8. Window and time-out.
        qint64 windowSize = syncMode == SyncModeBackground ? 20 : 400;
        std::optional<unsigned> timeout =
            Eas::syncRequestHttpTimeoutForSyncModeAndAccountState(syncMode, account->accountErrorState());
        QStringList foldersRetried;
        bool another = true;
        // 9. Iterations.
        while (another) {
            another = false;
            if (syncMode == SyncModeForeground &&
                account->backgroundFetchCallbackCount() != fetchCountAtStart) {
                TVN_LOG(TVNLOG_INFO,
                        u"At least one background fetch detected while performing foreground fetch - "
                        u"switching to background mode for this previously foreground request");
                syncMode = SyncModeBackground;
                timeout = Eas::defaultBackgroundFetchTimeQuantum();
                windowSize = 20;
                pingManagement = PingManagementNone;
            }
            // An account removed or replaced meanwhile (its engine registration withdrawn) stops
            // here: its next request would share the device's sync state on the server with the
            // account that follows it, and each would be answered the other's changes.
            if (accountWithId(accountId) != account) {
                TVN_LOG(TVNLOG_INFO,
                        u"Sync - accountId=%@ is no longer registered, stopping its sync of folderIds=%@",
                        accountId, folderIds);
                failure = ASControllerErrors::controllerAccountNotFoundError();
                break;
            }
            context->reset();
            const auto exchangeAccount = TKExchangeAccount::findWithAccountId(accountId, context);
            if (!exchangeAccount) {
                failure = ASControllerErrors::controllerCoreDataError();
                break;
            }
            bool moreClientChanges = false;
            const SyncMap map =
                buildSyncMapForFolderIds(folderIds, syncMode, accountId, context, &moreClientChanges);
            std::optional<fnd::Error> iterationError;
            bool moreAvailable = false;
            if (map.empty()) {
                // No folder of the list can be asked (gone, client-side or of an unsupported class).
                TVN_LOG(TVNLOG_INFO, u"Sync returned no data and no error - done with sync");
                setSyncDateForFolderIds(folderIds, accountId, fnd::Date::now(), context);
                setPendingSyncFlagOnFolderIds(folderIds, false, accountId, context);
                logCycleSaveFailure(context->save());
                break;
            }
            fnd::Error syncError;
            const auto reply = engine->syncFoldersWithSyncRequests(foldersSortedByPriority(map), timeout,
                                                                   windowSize, &syncError);
            if (!reply && syncError.domain().isEmpty()) {
                TVN_LOG(TVNLOG_INFO, u"Sync returned no data and no error - done with sync");
                clearThrottledStateForAccountId(accountId);
                performSyncNoDataResponseTasksForSyncMap(map, exchangeAccount);
                setSyncDateForFolderIds(folderIds, accountId, fnd::Date::now(), context);
                setPendingSyncFlagOnFolderIds(folderIds, false, accountId, context);
                const fnd::Status saved = context->save();
                logCycleSaveFailure(saved);
                if (!saved)
                    iterationError = saved.error();
            } else if (!reply && HQHTTPRequest::isCancelledAsTheProcessEnds(syncError)) {
                // Not a failure of the account: the folders stay pending for the next start.
                TVN_LOG(TVNLOG_INFO, u"Sync of folderIds=%@ stopped: the application ends", folderIds);
                setPendingSyncFlagOnFolderIds(folderIds, true, accountId, context);
                logCycleSaveFailure(context->save());
                iterationError = syncError;
            } else if (!reply) {
                const fnd::Error presentable = checkAndReturnUserPresentableError(syncError, accountId);
                logSyncError(u"Sync failed with error", presentable);
                handleSyncError(syncError, exchangeAccount, account);
                setPendingSyncFlagOnFolderIds(folderIds, true, accountId, context);
                logCycleSaveFailure(context->save());
                iterationError = presentable;
            } else {
                TVN_LOG(TVNLOG_INFO, u"Sync returned data - starting to process sync data");
                clearThrottledStateForAccountId(accountId);
                QStringList completed;
                fnd::Error processError;
                processSyncResponse(*reply, folderIds, map, exchangeAccount, &moreAvailable, &completed,
                                    &processError, &foldersRetried);
                if (!processError.domain().isEmpty())
                    iterationError = processError;
                if (moreAvailable && !iterationError && !completed.isEmpty()) {
                    folderIds = nextBatchOfSyncFolderIdsForCurrent(folderIds, completed);
                    account->removeFolderIdsFromFoldersBeingSynced(completed);
                    NotificationDispatcher::postSyncFinishedNotificationForFolders(completed, accountId);
                } else if (iterationError) {
                    logSyncError(u"An error was detected in Sync.", *iterationError);
                    TVN_LOG(TVNLOG_INFO, u"Putting following folders into pendingSync state %@", folderIds);
                    setPendingSyncFlagOnFolderIds(folderIds, true, accountId, context);
                    logCycleSaveFailure(context->save());
                }
                TVN_LOG(TVNLOG_INFO,
                        u"Sync - completed processing this batch of sync data, bMoreAvailable=%@",
                        moreAvailable ? u"YES"_s : u"NO"_s);
                data = true;
                claims.noteDataReceived(folderKeys);
            }
            // g. The next time-out.
            bool timeLeft = true;
            if (syncMode == SyncModeBackground) {
                timeout = timeRemainingUntilTime(startTime + Eas::defaultBackgroundFetchTimeQuantum(),
                                                 Eas::defaultHttpMinimumTimeout());
                timeLeft = timeout.has_value();
            } else {
                timeout.reset();
            }
            TVN_LOG(TVNLOG_INFO, u"Sync - bMoreAvailable=%@, moreClientChanges=%@,localError=%@",
                    moreAvailable ? u"YES"_s : u"NO"_s, moreClientChanges ? u"YES"_s : u"NO"_s,
                    iterationError ? u"non-nil"_s : u"nil"_s);
            failure = iterationError;
            another = !iterationError && (moreAvailable || moreClientChanges) &&
                      (syncMode == SyncModeForeground || timeLeft);
        }
        TVN_LOG(TVNLOG_INFO, u"Sync - Through core sync loop");
    }

    // 11. End of the main phase.
    hideNetworkActivityIndicator();
    account->removeFolderIdsFromFoldersBeingSynced(folderIds);
    NotificationDispatcher::postSyncFinishedNotificationForFolders(folderIds, accountId);
    account->setAccountBeingSynced(false);
    TVN_LOG(TVNLOG_DETAIL, u"Decrementing waiter thread count errorState before=%@",
            static_cast<qint64>(account->accountErrorState()));
    const quint64 waiting = account->decrementWaitingThreadCount();
    TVN_LOG(TVNLOG_DETAIL, u"Decrementing waiter thread count errorState after=%@",
            static_cast<qint64>(account->accountErrorState()));
    if (!failure && pingManagement == PingManagementCancelAndRestart && waiting == 0)
        asyncPingFoldersForAccountId(accountId);
    return finish(failure, data);
}

void ASController::handleSyncError(const fnd::Error& error, const std::shared_ptr<TKExchangeAccount>& account,
                                   const std::shared_ptr<ASAccount>& activeSyncAccount) {
    if (ErrorEasErrors::isActiveSync451RedirectError(error)) {
        processHttp451RedirectError(error, activeSyncAccount->accountId());
        return;
    }
    processSyncErrorWithError(error, activeSyncAccount, account);
}

void ASController::processSyncErrorWithError(const fnd::Error& error,
                                             const std::shared_ptr<ASAccount>& activeSyncAccount,
                                             const std::shared_ptr<TKExchangeAccount>& account) {
    const QString accountId = activeSyncAccount->accountId();
    if (ErrorEasErrors::isActiveSyncProvisionError(error)) {
        TVN_LOG(TVNLOG_INFO, u"Processing provision failed error");
        processProvisionFailedError(activeSyncAccount->engine(), account);
    } else if (ErrorEasErrors::isAuthFailedError(error)) {
        TVN_LOG(TVNLOG_ERROR, u"Moving accountId %@ into error state due to auth failed error during sync",
                accountId);
        reportAuthFailedErrorForAccountId(accountId);
    } else if (ErrorEasErrors::isActiveSyncResyncRequiredError(error)) {
        TVN_LOG(TVNLOG_ERROR, u"Unhandled resync required error");
    } else if (ErrorEasErrors::isUntrustedCertificateError(error)) {
        TVN_LOG(TVNLOG_ERROR, u"Untrusted certificate error detected during sync");
        NotificationDispatcher::postUntrustedSSLCertificateErrorForAccountId(accountId);
    } else if (ErrorEasErrors::isActiveSyncClientCertFlippedError(error)) {
        TVN_LOG(TVNLOG_INFO,
                u"Flipping to TekuHome to get the client certificate - ignore this error and no need to "
                u"show the error pronpt to the user.");
    } else if (ErrorEasErrors::isActiveSyncClientCertFetchFailedError(error)) {
        TVN_LOG(TVNLOG_ERROR, u"Client certificate could not be fetched");
        NotificationDispatcher::postClientCertFetchFailedForSyncNotificationForAccountId(accountId);
    } else if (ErrorEasErrors::isActiveSyncServiceUnavailableError(error)) {
        TVN_LOG(TVNLOG_ERROR, u"Sync failed with service unavailable throttled error");
        processHttpServiceUnavailableError(error, accountId);
    }
}
