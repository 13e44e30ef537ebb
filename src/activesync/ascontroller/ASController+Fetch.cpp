// Fetching one message (by server id and folder, or a search hit by its long id) with the
// ItemOperations Fetch command; the reply goes to the caller unchanged.
#include "activesync/ascontroller/ASController.h"
#include "activesync/engine/ActiveSyncEngine.h"
#include "activesync/engine/AsyncRequests.h"
#include "activesync/engine/EasErrors.h"
#include "logging/TvnLog.h"

using namespace Qt::StringLiterals;

std::shared_ptr<AsyncOperationHandle> ASController::asyncFetchMailItemForAccountId(
    const QString& accountId, const QString& serverId, const QString& folderId, bool removeIRMProtection,
    bool irmEnabled, bool smimeEnabled, qint32 emailFormat, RequestSuccessCallback success,
    RequestFailureCallback failure, fnd::Error* error) {
    return coreAsyncFetchMailItemForAccount(
        accountId,
        AsyncFetchMailItemRequest::createWithServerId(serverId, folderId, emailFormat, irmEnabled,
                                                      removeIRMProtection, smimeEnabled, std::move(success),
                                                      std::move(failure)),
        error);
}

std::shared_ptr<AsyncOperationHandle> ASController::asyncFetchMailSearchResultForAccountId(
    const QString& accountId, const QString& searchLongId, bool removeIRMProtection, bool irmEnabled,
    bool smimeEnabled, qint32 emailFormat, RequestSuccessCallback success, RequestFailureCallback failure,
    fnd::Error* error) {
    return coreAsyncFetchMailItemForAccount(accountId,
                                            AsyncFetchMailItemRequest::createWithSearchLongId(
                                                searchLongId, emailFormat, irmEnabled, removeIRMProtection,
                                                smimeEnabled, std::move(success), std::move(failure)),
                                            error);
}

std::shared_ptr<AsyncOperationHandle>
ASController::coreAsyncFetchMailItemForAccount(const QString& accountId,
                                               const std::shared_ptr<AsyncFetchMailItemRequest>& fetchRequest,
                                               fnd::Error* error) {
    const auto success = fetchRequest ? fetchRequest->successCallback() : nullptr;
    const auto failure = fetchRequest ? fetchRequest->failureCallback() : nullptr;
    if (!success || !failure) {
        TVN_LOG(TVNLOG_ERROR, u"Invalid parameter provided");
        fnd::setError(error, ASControllerErrors::controllerInvalidParametersError());
        return nullptr;
    }
    const auto account = accountWithId(accountId);
    const auto engine = account ? account->engine() : nullptr;
    if (!engine) {
        TVN_LOG(TVNLOG_ERROR, u"Failed to get engine instance for accountId %@", accountId);
        fnd::setError(error, ASControllerErrors::controllerAccountNotFoundError());
        return nullptr;
    }
    if (account->accountErrorState() == AccountErrorStateAuthError) {
        TVN_LOG(TVNLOG_ERROR, u"AccountId=%@ in auth error lockdown, failing request", accountId);
        fnd::setError(error, ASControllerErrors::controllerAccountInAuthLockdownError());
        return nullptr;
    }
    // A copy is sent with callbacks of its own; the caller's request keeps its callbacks.
    auto copy = AsyncFetchMailItemRequest::createAsCopy(*fetchRequest);
    copy->setSuccessCallback([this, success, fetchRequest](const std::shared_ptr<AsyncOperationRequest>&,
                                                           const std::shared_ptr<Parser>& reply) {
        hideNetworkActivityIndicator();
        success(fetchRequest, reply);
    });
    copy->setFailureCallback([this, failure, fetchRequest, accountId](
                                 const std::shared_ptr<AsyncOperationRequest>&, const fnd::Error& failed) {
        TVN_LOG(TVNLOG_ERROR, u"%@ error.domain=%@, error.code=%ld, Error message=%@",
                u"Inside failure callback for coreAsyncFetchMailItemForAccount"_s, failed.domain(),
                static_cast<long>(failed.code()), QVariant(failed.userInfo()));
        hideNetworkActivityIndicator();
        if (ErrorEasErrors::isActiveSync451RedirectError(failed))
            processHttp451RedirectError(failed, accountId);
        else if (ErrorEasErrors::isAuthFailedError(failed))
            reportAuthFailedErrorForAccountId(accountId);
        failure(fetchRequest, failed);
    });
    showNetworkActivityIndicator();
    return engine->asyncFetchMailItem(copy);
}
