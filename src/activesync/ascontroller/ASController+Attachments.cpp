// One attachment request of a download operation, sent through the account's engine with the
// account's error state deciding whether it may go and how long it may take; its outcome acted on
// at account level (throttled state, lockdown) before the operation sees it.
#include "activesync/ascontroller/ASController.h"
#include "activesync/ascontroller/ControllerServices.h"
#include "activesync/engine/ActiveSyncEngine.h"
#include "activesync/engine/AsyncRequests.h"
#include "activesync/engine/Eas.h"
#include "activesync/engine/EasErrors.h"
#include "logging/TvnLog.h"

using namespace Qt::StringLiterals;

// Puts account-level handling around an attachment request's callbacks, then hands that same
// request object to the account's engine. The request is changed in place, so each call needs a
// fresh one; a second pass would wrap the wrappers. Problems found before sending come back as
// null with `error` set, and no callback runs. The operation-based variant further down only
// checks that the account has an engine and leaves queueing and cancelling to the shared
// ControllerServices.
std::shared_ptr<AsyncOperationHandle> ASController::getAttachmentForAccountId(
    const QString& accountId, const std::shared_ptr<AsyncGetAttachmentRequest>& request, fnd::Error* error) {
    if (!request) {
        fnd::setError(error, ASControllerErrors::controllerInvalidParametersError());
        return nullptr;
    }
    const auto account = accountForRequest(accountId, error);
    if (!account)
        return nullptr;
    // Taken out before the field is overwritten: the wrapper must call this copy, since calling
    // through the request would make it call itself.
    const auto previousFailure = request->failureCallback;
    request->failureCallback = [this, accountId, previousFailure](const AsyncGetAttachmentRequest::Self& sent,
                                                                  const fnd::Error& failed) {
        TVN_LOG(TVNLOG_ERROR, u"%@ error.domain=%@, error.code=%ld, Error message=%@",
                u"Inside failure callback for the getAttachmentForAccountId method"_s, failed.domain(),
                static_cast<long>(failed.code()), QVariant(failed.userInfo()));
        // Looks at the raw error, before the conversion below can replace it with another one.
        if (ErrorEasErrors::isActiveSyncServiceUnavailableError(failed))
            processHttpServiceUnavailableError(failed, accountId);
        // The converted throttle error keeps its "X-MS-ASThrottle" key, so the download service's
        // throttling still recognises it.
        const fnd::Error converted = checkAndReturnUserPresentableError(failed, accountId);
        // A request without callbacks is accepted; the account-level steps run all the same.
        if (previousFailure)
            previousFailure(sent, converted);
    };
    const auto previousSuccess = request->successCallback;
    request->successCallback = [this, accountId,
                                previousSuccess](const AsyncGetAttachmentRequest::Self& sent) {
        // Cleared before the caller hears of the success, so whatever its callback starts comes
        // after the clearing.
        clearThrottledStateForAccountId(accountId);
        if (previousSuccess)
            previousSuccess(sent);
    };
    // The timeout is fixed from the error state at this moment; a later change of state does not
    // alter a request already sent.
    return account->engine()->getAttachment(
        request, Eas::attachmentRequestHttpTimeoutForAccountState(account->accountErrorState()), error);
}

void ASController::reportAuthFailedErrorDuringAttachmentDownloadWithAccountId(const QString& accountId) {
    reportAuthFailedErrorForAccountId(accountId);
}

std::shared_ptr<fnd::Operation>
ASController::getAttachmentAsync(const std::shared_ptr<FileAttachment>& attachment,
                                 AttachmentDownloadCallbacks callbacks, const QString& accountId,
                                 fnd::Error* error) {
    const auto account = accountWithId(accountId);
    // An unknown account and one without an engine give the same error.
    if (!account || !account->engine()) {
        TVN_LOG(TVNLOG_ERROR, u"Failed to find engine for accountId=%@", accountId);
        fnd::setError(error, ASControllerErrors::controllerAccountNotFoundError());
        return nullptr;
    }
    return ControllerServices::shared()->queueUserRequestForFileAttachment(attachment, std::move(callbacks),
                                                                           accountId);
}

void ASController::cancelAttachmentDownload(const std::shared_ptr<fnd::Operation>& operation) {
    ControllerServices::shared()->cancelDownloadOperation(operation);
}
