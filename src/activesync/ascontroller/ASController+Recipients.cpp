// Recipient resolution (availability of invitees from protocol 14.0, certificates of one address),
// folder emptying on the server and the credential check.
#include "activesync/ascontroller/ASController.h"
#include "activesync/ascontroller/WBXMLStatusLogger.h"
#include "activesync/commands/ItemOperationsResponse.h"
#include "activesync/commands/ResolveRecipientsResponse.h"
#include "activesync/engine/ActiveSyncEngine.h"
#include "activesync/engine/AsyncRequests.h"
#include "activesync/engine/EasErrors.h"
#include "activesync/engine/ServerCapabilities.h"
#include "logging/TvnLog.h"

using namespace Qt::StringLiterals;

namespace {

// Starts asynchronous engine requests for one account and turns their replies into the caller's
// success or failure callback. Each method finds the engine first, reports an early refusal
// through a null handle and the error argument, and shows the network indicator until an answer
// comes. The availability request builds on the free/busy one and reduces its reply to a map from
// address to free/busy string. Free/busy and folder emptying deliver their results on the main
// queue and check the reply's status themselves. The certificate lookup and credential check call
// back directly from the engine's callback.
void logCommandError(const char16_t* prefix, const fnd::Error& error) {
    TVN_LOG(TVNLOG_ERROR, u"%@ error.domain=%@, error.code=%ld, Error message=%@", QString::fromUtf16(prefix),
            error.domain(), static_cast<long>(error.code()), QVariant(error.userInfo()));
}

void mainQueue(fnd::Block block) {
    fnd::DispatchQueue::main()->async(std::move(block));
}

} // namespace

// Starts a free/busy lookup and returns its handle. Once a request has been started, the outcome
// comes through exactly one of the callbacks, on the main queue; a refusal before that is reported
// only by null and the error argument.
std::shared_ptr<AsyncOperationHandle> ASController::asyncResolveRecipientsForAccountId(
    const QString& accountId, const QStringList& recipients, fnd::Date startTime, fnd::Date endTime,
    std::function<void(const std::shared_ptr<AsyncOperationRequest>&, const std::shared_ptr<Parser>&)>
        success,
    std::function<void(const std::shared_ptr<AsyncOperationRequest>&, const fnd::Error&)> failure,
    fnd::Error* error) {
    // Both are required because the wrappers below call them without testing them again.
    if (!success || !failure) {
        TVN_LOG(TVNLOG_ERROR, u"No success or failure callback provided");
        fnd::setError(error, ASControllerErrors::controllerInvalidParametersError());
        return nullptr;
    }
    const auto account = accountWithId(accountId);
    const auto engine = account ? account->engine() : nullptr;
    if (!engine) {
        TVN_LOG(TVNLOG_ERROR, u"Failed to find account object for accountId %@", accountId);
        fnd::setError(error, ASControllerErrors::controllerAccountNotFoundError());
        return nullptr;
    }
    const double version = engine->easProtocolVersionAsDouble();
    // The limit itself is allowed: a server at 12.1 is refused, one at 14.0 passes. The error
    // carries the command name with the actual and the required version.
    if (version < 14.0) {
        TVN_LOG(
            TVNLOG_ERROR,
            u"The ResolveRecipients command cannot be issued on a server version < %f. The server version is "
            u"currently %f",
            14.0, version);
        fnd::setError(
            error,
            ErrorEasErrors::
                activeSyncCommandNotSupportForVersionErrorWithCommandActiveSyncVersionRequiredActiveSyncVersion(
                    u"ResolveRecipients"_s, version, 14.0));
        return nullptr;
    }
    // An account whose login has failed sends nothing more from here, rather than repeating
    // credentials that were refused.
    if (account->accountErrorState() == AccountErrorStateAuthError) {
        TVN_LOG(TVNLOG_ERROR, u"AccountId=%@ in auth error lockdown, failing request", accountId);
        fnd::setError(error, ASControllerErrors::controllerAccountInAuthLockdownError());
        return nullptr;
    }
    // The callbacks are captured by value, as they run after this method has returned and its
    // parameters are gone.
    auto request = AsyncResolveRecipientsRequest::createForFreeBusyLookup(
        recipients, startTime, endTime,
        [this, success, failure](const std::shared_ptr<AsyncOperationRequest>& sent,
                                 const std::shared_ptr<Parser>& reply) {
            const auto resolved = std::dynamic_pointer_cast<ResolveRecipientsResponse>(reply);
            // A reply that is not a ResolveRecipientsResponse counts as status 0 and so ends in
            // the failure callback.
            const qint64 status = resolved ? resolved->status() : 0;
            TVN_LOG(
                TVNLOG_INFO,
                u"ResolveRecipients - Received valid WBXML protocol with command status=%ld, description=%@",
                static_cast<long>(status), WBXMLStatusLogger::resolveRecipientsStatusStringForStatus(status));
            hideNetworkActivityIndicator();
            mainQueue([success, failure, sent, reply, status] {
                // A reply can arrive intact and still report that the command failed. Only status
                // 1 reaches success; status 5, for instance, calls failure with an error that
                // names expected 1 and actual 5.
                if (status == 1) {
                    success(sent, reply);
                    return;
                }
                TVN_LOG(TVNLOG_ERROR,
                        u"Status status=%ld, description = %@ received in success block - failing",
                        static_cast<long>(status),
                        WBXMLStatusLogger::resolveRecipientsStatusStringForStatus(status));
                failure(sent,
                        ErrorEasErrors::
                            activeSyncUnexpectedWbxmlStatusErrorWithExpectedStatusActualStatusCommandName(
                                1, status, u"ResolveRecipients"_s));
            });
        },
        [this, failure, accountId](const std::shared_ptr<AsyncOperationRequest>& sent,
                                   const fnd::Error& failed) {
            logCommandError(u"ResolveRecipients - inside failure callback", failed);
            hideNetworkActivityIndicator();
            // The auth failure is reported to the controller before the caller's callback is
            // queued, so the report has been made by the time that callback is put on the main
            // queue.
            if (ErrorEasErrors::isAuthFailedError(failed)) {
                TVN_LOG(TVNLOG_ERROR, u"Received auth failure error in search");
                reportAuthFailedErrorForAccountId(accountId);
            }
            mainQueue([failure, sent, failed] { failure(sent, failed); });
        });
    showNetworkActivityIndicator();
    TVN_LOG(TVNLOG_INFO, u"Issuing async ResolveRecipients command for free/busy lookup for %ld recipients",
            static_cast<long>(recipients.size()));
    auto handle = engine->resolveRecipientsAsynchronous(request);
    // Nothing was started, so the indicator shown above is hidden here and the caller learns of it
    // through the error argument.
    if (!handle) {
        hideNetworkActivityIndicator();
        TVN_LOG(TVNLOG_ERROR, u"Failed to get async handle handle");
        fnd::setError(error, ASControllerErrors::controllerNetworkError());
    }
    return handle;
}

// Wraps the free/busy lookup for callers that want plain strings. Both callbacks may be empty
// here: the lambdas passed on are always set, so the check in asyncResolveRecipientsForAccountId
// passes, and each lambda tests the caller's callback before using it.
std::shared_ptr<AsyncOperationHandle> ASController::requestAvailabilitySlotsFromServer(
    AvailabilityCallback success, AvailabilityFailureCallback failure, const QString& accountId,
    const QStringList& invitees, fnd::Date startTime, fnd::Date endTime, fnd::Error* error) {
    auto handle = asyncResolveRecipientsForAccountId(
        accountId, invitees, startTime, endTime,
        [success, invitees](const std::shared_ptr<AsyncOperationRequest>&,
                            const std::shared_ptr<Parser>& reply) {
            TVN_LOG(TVNLOG_INFO,
                    u"ResolveRecipients command completed with status RESOLVERECIPIENTS_STATUS_SUCCESS");
            // Holds only the addresses that were answered in full. If two invitees are asked for
            // and one has no availability, success still runs with both invitees and one map
            // entry, so the caller finds the gap by comparing the two.
            QMap<QString, QString> slots;
            if (const auto resolved = std::dynamic_pointer_cast<ResolveRecipientsResponse>(reply)) {
                for (const auto& response : resolved->responses()) {
                    // A failed or empty answer for one invitee is skipped without failing the
                    // rest.
                    if (!response || response->status != 1 || response->recipients().isEmpty()) {
                        TVN_LOG(TVNLOG_ERROR, u"Failed to get free-busy information");
                        continue;
                    }
                    // Only the first recipient of each response is used, and its availability has
                    // a status of its own that must also be 1. The address stored as key is the
                    // one in the reply, which need not be spelled as in invitees.
                    const auto recipient = response->recipients().first();
                    if (recipient && recipient->availability && recipient->availability->status == 1)
                        slots.insert(recipient->emailAddress, recipient->availability->mergedFreeBusy);
                }
            }
            if (success)
                success(invitees, slots);
        },
        [failure, invitees](const std::shared_ptr<AsyncOperationRequest>&, const fnd::Error& failed) {
            logCommandError(u"ResolveRecipients - inside error callback", failed);
            if (failure)
                failure(invitees, failed);
        },
        error);
    if (!handle)
        TVN_LOG(TVNLOG_ERROR, u"Failed to issue resolve recipient request");
    else
        TVN_LOG(TVNLOG_INFO, u"Issued request for free busy information to server, waiting for response");
    return handle;
}

// Starts a certificate lookup for a single address. Both callbacks are required, and they run on
// whatever thread the engine calls back on, so a caller that touches the user interface has to
// switch threads itself.
std::shared_ptr<AsyncOperationHandle> ASController::asyncLookupGalCertificatesForAccountId(
    const QString& accountId, const QString& address,
    std::function<void(const std::shared_ptr<AsyncOperationRequest>&, const std::shared_ptr<Parser>&)>
        success,
    std::function<void(const std::shared_ptr<AsyncOperationRequest>&, const fnd::Error&)> failure,
    fnd::Error* error) {
    TVN_LOG(TVNLOG_INFO, u"%s - entry", "asyncLookupGalCertificatesForAccountId");
    if (!success || !failure) {
        TVN_LOG(TVNLOG_ERROR, u"No success or failure callback provided");
        fnd::setError(error, ASControllerErrors::controllerInvalidParametersError());
        return nullptr;
    }
    const auto engine = engineInstanceForAccountId(accountId);
    if (!engine) {
        TVN_LOG(TVNLOG_ERROR, u"Failed to find engine for accountId %@", accountId);
        fnd::setError(error, ASControllerErrors::controllerAccountNotFoundError());
        return nullptr;
    }
    auto request = AsyncResolveRecipientsRequest::createForCertLookup(
        {address}, 2, 9999,
        [this, success](const std::shared_ptr<AsyncOperationRequest>& sent,
                        const std::shared_ptr<Parser>& reply) {
            const auto resolved = std::dynamic_pointer_cast<ResolveRecipientsResponse>(reply);
            // The status is only logged here. Any reply that reaches this callback is passed to
            // success, so the caller has to check the command status before using the
            // certificates.
            const qint64 status = resolved ? resolved->status() : 0;
            TVN_LOG(TVNLOG_INFO, u"Inside success callback with WBXML status=%ld,description=%@",
                    static_cast<long>(status),
                    WBXMLStatusLogger::resolveRecipientsStatusStringForStatus(status));
            hideNetworkActivityIndicator();
            success(sent, reply);
        },
        [this, failure, accountId](const std::shared_ptr<AsyncOperationRequest>& sent,
                                   const fnd::Error& failed) {
            hideNetworkActivityIndicator();
            logCommandError(u"asyncLookupGalCertificatesForAccountId - inside error callback", failed);
            // The controller handles a redirect first, and the caller is then told of the failure
            // all the same.
            if (ErrorEasErrors::isActiveSync451RedirectError(failed))
                processHttp451RedirectError(failed, accountId);
            failure(sent, failed);
        });
    showNetworkActivityIndicator();
    TVN_LOG(TVNLOG_INFO, u"Issuing async ResolveRecipients command for certificate lookup");
    return engine->resolveRecipientsAsynchronous(request);
}

// Asks the server to delete what a folder holds, and its subfolders too if deleteSubfolders is
// set. The result callbacks may be empty and get null for the request; success gets null for the
// reply as well, so it only signals that the work is done. Nothing local is changed here.
std::shared_ptr<AsyncOperationHandle> ASController::emptyFolderContentsForFolderId(
    const QString& folderId, const QString& accountId, bool deleteSubfolders,
    std::function<void(const std::shared_ptr<AsyncOperationRequest>&, const std::shared_ptr<Parser>&)>
        success,
    std::function<void(const std::shared_ptr<AsyncOperationRequest>&, const fnd::Error&)> failure,
    fnd::Error* error) {
    // Sets the error itself when it returns no account, so null can be returned without more.
    const auto account = accountForRequest(accountId, error);
    if (!account)
        return nullptr;
    const auto engine = account->engine();
    auto request = std::make_shared<AsyncEmptyFolderContentsRequest>(folderId, deleteSubfolders);
    request->setSuccessCallback([this, success, failure,
                                 folderId](const std::shared_ptr<AsyncOperationRequest>&,
                                           const std::shared_ptr<Parser>& reply) {
        hideNetworkActivityIndicator();
        const auto items = std::dynamic_pointer_cast<ItemOperationsResponse>(reply);
        // A reply of another type gives status 0 and is handled as a failure of the whole command.
        const qint64 status = items ? items->status() : 0;
        mainQueue([success, failure, folderId, items, status] {
            // The reply has two levels of status. The outer one covers the whole ItemOperations
            // command and is checked first; a value other than 1 means that the inner results are
            // not looked at.
            if (status != 1) {
                TVN_LOG(
                    TVNLOG_ERROR,
                    u"ItemOperations failed with global status %ld and description = %@ emptying contents of "
                    u"folderId=%@",
                    static_cast<long>(status),
                    WBXMLStatusLogger::itemOperationsStatusStringForItemOperationsStatus(status), folderId);
                if (failure)
                    failure(nullptr,
                            ErrorEasErrors::
                                activeSyncUnexpectedWbxmlStatusErrorWithExpectedStatusActualStatusCommandName(
                                    1, status, u"ItemOperations"_s));
                return;
            }
            TVN_LOG(TVNLOG_INFO, u"emptyFolderContentsForFolderId completed with "
                                 u"ITEMOPERATIONS_STATUS_SUCCESS - examining sub "
                                 u"status...");
            // Status 1 can only have come from a real reply, so items is not null at this point.
            const auto response = items->response();
            // An outer success without any result for the folder does not show that the folder was
            // emptied, so it is reported as an error.
            if (!response || response->emptyFolderItems().isEmpty()) {
                const QString text =
                    u"No emptyFolderItems responses in ItemOperations response object - this is a protocol error"_s;
                TVN_LOG(TVNLOG_ERROR, text);
                if (failure)
                    failure(nullptr, fnd::Error::withDescription(
                                         QString::fromUtf16(ASControllerErrors::kDomain), 13, text));
                return;
            }
            // One folder was requested, so the first result is the one that counts. With outer
            // status 1 and inner status 1 the caller gets success; with outer 1 and inner 3 it
            // gets failure with expected 1 and actual 3.
            const qint64 itemStatus = response->emptyFolderItems().first().status;
            if (itemStatus == 1) {
                TVN_LOG(
                    TVNLOG_INFO,
                    u"emptyFolderContentsForFolderId - successfully emptied folder contents for folderId=%@",
                    folderId);
                if (success)
                    success(nullptr, nullptr);
                return;
            }
            TVN_LOG(TVNLOG_ERROR,
                    u"ItemOperations emptyFolderContent failed with substatus %ld, description = %@",
                    static_cast<long>(itemStatus),
                    WBXMLStatusLogger::itemOperationsStatusStringForItemOperationsStatus(itemStatus));
            if (failure)
                failure(nullptr,
                        ErrorEasErrors::
                            activeSyncUnexpectedWbxmlStatusErrorWithExpectedStatusActualStatusCommandName(
                                1, itemStatus, u"ItemOperations"_s));
        });
    });
    request->setFailureCallback(
        [this, failure, accountId](const std::shared_ptr<AsyncOperationRequest>&, const fnd::Error& failed) {
            // Reported even if the caller gave no failure callback, because the account's error
            // state matters to later requests too.
            if (ErrorEasErrors::isAuthFailedError(failed))
                reportAuthFailedErrorForAccountId(accountId);
            logCommandError(u"ItemOperations with emptyFolderContents failed", failed);
            hideNetworkActivityIndicator();
            // The null test comes before queueing, so no empty function is ever called on the main
            // queue.
            if (failure)
                mainQueue([failure, failed] { failure(nullptr, failed); });
        });
    showNetworkActivityIndicator();
    TVN_LOG(
        TVNLOG_INFO,
        u"Issuing ItemsOperations command with emptyFolderContent for folderId=%@ and deleteSubfolders=%d",
        folderId, static_cast<int>(deleteSubfolders));
    return engine->emptyFolderContentsWithRequest(request);
}

// Tries the given user name, domain and password with an HTTP OPTIONS request on the account's
// existing engine. On success the caller also receives the server's capabilities. The controller
// does not keep the credentials, and a failure here is only passed on: it does not report an auth
// error for the account.
std::shared_ptr<AsyncOperationHandle> ASController::checkDomainCredentials(
    const QString& username, const QString& domain, const QString& password, const QString& accountId,
    std::function<void(const std::shared_ptr<void>&, const std::shared_ptr<ServerCapabilities>&)> success,
    std::function<void(const std::shared_ptr<void>&, const fnd::Error&)> failure, fnd::Error* error) {
    const auto engine = engineInstanceForAccountId(accountId);
    if (!engine) {
        TVN_LOG(TVNLOG_ERROR, u"Can't find engine with accountId=%@", accountId);
        fnd::setError(error, ASControllerErrors::controllerAccountNotFoundError());
        return nullptr;
    }
    // Shown only once an engine has been found, so the early return above has nothing to hide.
    showNetworkActivityIndicator();
    return engine->sendHttpOptionsAsynchronousWithUsername(
        username, domain, password,
        [this, success](const std::shared_ptr<void>& none,
                        const std::shared_ptr<ServerCapabilities>& capabilities) {
            TVN_LOG(TVNLOG_INFO, u"Inside success callback for credential check");
            hideNetworkActivityIndicator();
            // The callback is optional; the indicator has already been hidden by then, whether or
            // not anyone is listening.
            if (success)
                success(none, capabilities);
        },
        [this, failure](const std::shared_ptr<void>& none, const fnd::Error& failed) {
            logCommandError(u"Inside failure callback for credential check", failed);
            hideNetworkActivityIndicator();
            if (failure)
                failure(none, failed);
        });
}
