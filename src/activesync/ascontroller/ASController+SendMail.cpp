// Sending a prepared message (SendMail, SmartReply, SmartForward) through the account's engine,
// with the server's access-denied, provisioning and partnership answers turned into errors and
// notifications; and the synchronous MeetingResponse command.
#include "activesync/ascontroller/ASController.h"
#include "activesync/ascontroller/ControllerServices.h"
#include "activesync/ascontroller/WBXMLStatusLogger.h"
#include "activesync/commands/MeetingResponse.h"
#include "activesync/commands/SendMailResponse.h"
#include "activesync/engine/ActiveSyncEngine.h"
#include "activesync/engine/AsyncRequests.h"
#include "activesync/engine/Eas.h"
#include "activesync/engine/EasErrors.h"
#include "logging/TvnLog.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"

using namespace Qt::StringLiterals;

namespace {

// Re-provisions the sending account (not the logged-on one) with its own engine.
void reprovisionSendingAccount(const QString& accountId, const std::shared_ptr<ActiveSyncEngine>& engine) {
    // The account is looked up again in a fresh context, because this runs inside a reply handler,
    // some time after the send began. The engine is the one that sent the mail, captured by the
    // callbacks.
    TVN_LOG(TVNLOG_ERROR, u"SendMail failed due to Provision failed error");
    const auto context = ManagedObjectContextUtils::createContext();
    const auto account = TKExchangeAccount::findWithAccountId(accountId, context);
    ASController::processProvisionFailedError(engine, account);
}

} // namespace

// Sends the caller's request after replacing its two callbacks with wrappers that hide the
// indicator, raise account notifications and then call the originals. Failures before sending give
// a null handle and fill in error without running a callback. Unlike in the searches, both
// callbacks are optional, and they run directly in the engine's reply handler.
std::shared_ptr<AsyncOperationHandle> ASController::asyncSendMailForAccountId(
    const QString& accountId, const std::shared_ptr<AsyncSendMailRequest>& request, fnd::Error* error) {
    const auto account = accountWithId(accountId);
    // One test of engine covers both an unknown account and an account without an engine; both are
    // reported as account not found.
    const auto engine = account ? account->engine() : nullptr;
    if (!engine) {
        TVN_LOG(TVNLOG_ERROR, u"Engine instance not found for accountId %@", accountId);
        fnd::setError(error, ASControllerErrors::controllerAccountNotFoundError());
        return nullptr;
    }
    if (!request) {
        fnd::setError(error, ASControllerErrors::controllerInvalidParametersError());
        return nullptr;
    }
    // After a rejected login the account is locked, and nothing is sent for it until that state
    // changes.
    if (account->accountErrorState() == AccountErrorStateAuthError) {
        TVN_LOG(TVNLOG_ERROR, u"AccountId=%@ in auth error lockdown, failing request", accountId);
        fnd::setError(error, ASControllerErrors::controllerAccountInAuthLockdownError());
        return nullptr;
    }
    // The originals must be read before the setters below overwrite them. For the same reason a
    // request object should be used for one send only: a second pass would wrap the wrappers, and
    // their notifications and indicator calls would run twice.
    const auto success = request->successCallback();
    const auto failure = request->failureCallback();
    request->setSuccessCallback(
        [this, accountId, engine, success, failure](const std::shared_ptr<AsyncOperationRequest>& sent,
                                                    const std::shared_ptr<Parser>& reply) {
            hideNetworkActivityIndicator();
            const auto sendReply = std::dynamic_pointer_cast<SendMailResponse>(reply);
            // For this command an empty reply is the good case: the server sends a body only when
            // it has something to report. The caller's success callback then gets a null reply and
            // must be ready for it.
            if (!sendReply) {
                TVN_LOG(TVNLOG_INFO, u"nil response received indicating mail was successfully sent");
                if (success)
                    success(sent, nullptr);
                return;
            }
            const qint64 status = sendReply->status();
            TVN_LOG(TVNLOG_INFO,
                    u"SendMail - received non-nil response indicating something might be wrong. status=%ld, "
                    u"description=%@",
                    static_cast<long>(status), WBXMLStatusLogger::sendMailStatusStringForStatus(status));
            // The server can refuse a send inside a normal reply, so these statuses are turned
            // into the same kinds of error that the failure callback receives from the engine. The
            // first matching branch wins, and the notification goes out before the caller is told.
            if (CommandStatus::isDeniedAccess(status)) {
                NotificationDispatcher::postAccessDeniedNotificationForAccountId(accountId);
                if (failure)
                    failure(sent, ErrorEasErrors::activeSyncAccessDeniedError());
            } else if (CommandStatus::isNeedsProvisioning(status)) {
                reprovisionSendingAccount(accountId, engine);
                if (failure)
                    failure(sent, ErrorEasErrors::activeSyncProvisionError());
            } else if (status == 177) {
                NotificationDispatcher::postTooManyPartnershipsNotificationForAccountId(accountId);
                if (failure)
                    failure(sent,
                            ErrorEasErrors::
                                activeSyncUnexpectedWbxmlStatusErrorWithExpectedStatusActualStatusCommandName(
                                    1, status, u"SendMail"_s));
            } else if (success) {
                // Here the reply is passed on, so the caller can read its status, unlike the null
                // given for an empty reply.
                success(sent, reply);
            }
        });
    request->setFailureCallback(
        [this, accountId, engine, failure](const std::shared_ptr<AsyncOperationRequest>& sent,
                                           const fnd::Error& sendError) {
            TVN_LOG(TVNLOG_ERROR, u"%@ error.domain=%@, error.code=%ld, Error message=%@",
                    u"SendMail - inside error callback."_s, sendError.domain(),
                    static_cast<long>(sendError.code()), QVariant(sendError.userInfo()));
            hideNetworkActivityIndicator();
            // At most one of these account-wide reactions runs per error, and an error that
            // matches none is only logged. The caller's failure callback runs afterwards in every
            // case.
            if (ErrorEasErrors::isUntrustedCertificateError(sendError)) {
                TVN_LOG(TVNLOG_ERROR, u"SendMail failed due to an untrusted SSL certificate");
                NotificationDispatcher::postUntrustedSSLCertificateErrorForAccountId(accountId);
            } else if (ErrorEasErrors::isAuthFailedError(sendError)) {
                TVN_LOG(TVNLOG_ERROR, u"SendMail failed due to an auth failure");
                reportAuthFailedErrorForAccountId(accountId);
            } else if (ErrorEasErrors::isActiveSyncAccessDeniedError(sendError)) {
                TVN_LOG(TVNLOG_ERROR, u"SendMail failed due to an access denied error");
                NotificationDispatcher::postAccessDeniedNotificationForAccountId(accountId);
            } else if (ErrorEasErrors::isActiveSyncProvisionError(sendError)) {
                // No log line is needed here, as reprovisionSendingAccount writes its own.
                reprovisionSendingAccount(accountId, engine);
            } else if (ErrorEasErrors::isActiveSync451RedirectError(sendError)) {
                TVN_LOG(TVNLOG_ERROR, u"SendMail failed due to 451 redirect to other mailbox");
                processHttp451RedirectError(sendError, accountId);
            }
            if (failure)
                failure(sent, sendError);
        });
    // Shown before the engine starts, so that a quick reply can't hide it too early.
    showNetworkActivityIndicator();
    // The HTTP timeout depends on the account's error state, which is read again at this point.
    return engine->sendMailAsynchronous(
        request, Eas::sendMailRequestHttpTimeoutForAccountState(account->accountErrorState()));
}

// Blocks until the server answers, so it must not be called where waiting on the network is
// unacceptable. It returns true only when the server reports status 1; every other outcome is
// false, with the reason found only in the log.
bool ASController::sendMeetingResponseForExchangeAccountId(const QString& accountId, qint64 response,
                                                           const QString& folderId, const QString& requestId,
                                                           const QString& instanceId) {
    const auto account = accountWithId(accountId);
    const auto engine = account ? account->engine() : nullptr;
    if (!engine) {
        TVN_LOG(TVNLOG_ERROR, u"Failed to find accountId=%@", accountId);
        return false;
    }
    if (account->accountErrorState() == AccountErrorStateAuthError) {
        TVN_LOG(TVNLOG_ERROR, u"AccountId=%@ in auth error lockdown, failing request", accountId);
        return false;
    }
    fnd::Error error;
    const auto reply =
        engine->meetingResponse(MeetingResponseRequest(response, folderId, requestId, instanceId), &error);
    // A fresh error has an empty domain, so a non-empty one is the sign that the command failed.
    // It is tested before the reply is looked at.
    if (!error.domain().isEmpty()) {
        TVN_LOG(TVNLOG_ERROR, u"%@ error.domain=%@, error.code=%ld, Error message=%@",
                u"MeetingResponse command failed with error"_s, error.domain(),
                static_cast<long>(error.code()), QVariant(error.userInfo()));
        // A redirect is the only error with a follow-up here; the others are just logged.
        if (ErrorEasErrors::isActiveSync451RedirectError(error))
            processHttp451RedirectError(error, accountId);
        return false;
    }
    // A reply without results says nothing about the meeting, so it counts as failure. The check
    // also makes the call to front() below valid.
    if (!reply || reply->results().empty())
        return false;
    // The command carries a single meeting request, so the first result is the one that answers
    // it.
    const qint64 status = reply->results().front().status;
    TVN_LOG(TVNLOG_INFO, u"Meeting response completed with status %ld and description %@",
            static_cast<long>(status), WBXMLStatusLogger::meetingRequestStatusStringForStatus(status));
    // The failing cases differ only in what they log. A status outside 1 to 3 and 4 adds no line
    // of its own, but its number was already logged above.
    switch (status) {
    case 1:
        return true;
    case 2:
        TVN_LOG(TVNLOG_ERROR, u"Invalid meeting request");
        return false;
    case 3:
        TVN_LOG(TVNLOG_ERROR, u"An error occurred on the server mailbox.");
        return false;
    case 4:
        TVN_LOG(TVNLOG_ERROR, u"An error occurred on the server.");
        return false;
    default:
        return false;
    }
}
