// The asynchronous MeetingResponse command: the user's answer to one invitation, optionally for one
// occurrence.
#include "activesync/ascontroller/ASController.h"
#include "activesync/engine/ActiveSyncEngine.h"
#include "activesync/engine/AsyncRequests.h"
#include "activesync/engine/EasErrors.h"
#include "logging/TvnLog.h"

using namespace Qt::StringLiterals;

// Turns an account id into an account, then sends one request through that account's engine and
// hands back its handle. The id-based entry point only does the lookup; the account-based method
// checks its arguments, wraps the caller's callbacks and starts the request. A problem found
// before sending comes back as null with the error set, while the outcome of a sent request
// arrives through one of the two wrapped callbacks. The network indicator is shown just before
// sending and hidden on every path after that.
std::shared_ptr<AsyncOperationHandle> ASController::asyncSendMeetingResponseForExchangeAccountId(
    const QString& accountId, qint64 meetingResponseStatus, const QString& folderId, const QString& requestId,
    const QString& instanceId, RequestSuccessCallback success, RequestFailureCallback failure,
    fnd::Error* error) {
    const auto account = accountForRequest(accountId, error);
    if (!account)
        return nullptr;
    return asyncCoreSendMeetingResponseForAccount(account, meetingResponseStatus, folderId, requestId,
                                                  instanceId, std::move(success), std::move(failure), error);
}

std::shared_ptr<AsyncOperationHandle> ASController::asyncCoreSendMeetingResponseForAccount(
    const std::shared_ptr<ASAccount>& account, qint64 meetingResponseStatus, const QString& folderId,
    const QString& requestId, const QString& instanceId, RequestSuccessCallback success,
    RequestFailureCallback failure, fnd::Error* error) {
    // Both callbacks are called: a request without them is refused rather than answered into nothing.
    if (!success || !failure || !account) {
        TVN_LOG(TVNLOG_ERROR, u"No success or failure callback provided");
        fnd::setError(error, ASControllerErrors::controllerInvalidParametersError());
        return nullptr;
    }
    // Copied out so that the failure callback can name the account later without holding the
    // account object itself.
    const QString accountId = account->accountId();
    auto request =
        std::make_shared<AsyncMeetingResponseRequest>(meetingResponseStatus, folderId, requestId, instanceId);
    request->setSuccessCallback([this, success](const std::shared_ptr<AsyncOperationRequest>& sent,
                                                const std::shared_ptr<Parser>& reply) {
        TVN_LOG(TVNLOG_INFO, u"asyncCoreSendMeetingResponseForAccount succeeded with a valid response");
        hideNetworkActivityIndicator();
        success(sent, reply);
    });
    request->setFailureCallback([this, failure, accountId](const std::shared_ptr<AsyncOperationRequest>& sent,
                                                           const fnd::Error& failed) {
        TVN_LOG(TVNLOG_ERROR, u"%@ error.domain=%@, error.code=%ld, Error message=%@",
                u"asyncCoreSendMeetingResponseForAccount failed with an error"_s, failed.domain(),
                static_cast<long>(failed.code()), QVariant(failed.userInfo()));
        hideNetworkActivityIndicator();
        // An HTTP 451 redirect is tested before a failed login, and at most one of the two is
        // handled. The caller's failure callback runs in either case, after the controller has
        // dealt with the error.
        if (ErrorEasErrors::isActiveSync451RedirectError(failed))
            processHttp451RedirectError(failed, accountId);
        else if (ErrorEasErrors::isAuthFailedError(failed))
            reportAuthFailedErrorForAccountId(accountId);
        failure(sent, failed);
    });
    // Shown before the engine is called, so a quick answer cannot hide the indicator before it has
    // been shown.
    showNetworkActivityIndicator();
    TVN_LOG(TVNLOG_INFO, u"Sending async meeting response for accountId=%@", accountId);
    auto handle = account->engine()->sendMeetingResponseAsynchronous(request);
    // No handle means no request was started, so the indicator is hidden here and the caller gets
    // a null result.
    if (!handle) {
        TVN_LOG(TVNLOG_ERROR, u"sendMeetingResponseAsynchronous failed to generate the network request");
        hideNetworkActivityIndicator();
        fnd::setError(error, ASControllerErrors::controllerNetworkError());
    }
    return handle;
}
