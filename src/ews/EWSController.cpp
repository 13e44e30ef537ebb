#include "ews/EWSController.h"

#include "ews/ErrorEwsErrors.h"
#include "ews_activesync_shared/ServerNameParser.h"
#include "logging/TvnLog.h"
#include "management/credentials/SecureCredentialManager.h"

namespace {
// Logs the failure with the call's prefix, then hands it on unchanged.
EWSRequest::FailureCallback loggingFailureCallback(const QString& prefix,
                                                   EWSRequest::FailureCallback callback) {
    return [prefix, callback = std::move(callback)](const std::shared_ptr<EWSRequest>& request,
                                                    const fnd::Error& error) {
        TVN_LOG(TVNLOG_ERROR, u"%@ error.domain=%@, error.code=%ld, Error message=%@", prefix, error.domain(),
                error.code(), QVariant(error.userInfo()));
        callback(request, error);
    };
}

void clearError(fnd::Error* error) {
    if (error)
        *error = fnd::Error();
}
} // namespace

EWSController& EWSController::sharedInstance() {
    static EWSController instance;
    return instance;
}

std::shared_ptr<EWSControllerAccountEntry> EWSController::accountWithId(const QString& accountId) const {
    if (accountId.isEmpty())
        return nullptr;
    std::lock_guard lock(accountsLock_);
    for (const auto& entry : accounts_) {
        if (entry->accountId() == accountId)
            return entry;
    }
    return nullptr;
}

void EWSController::createEngineWithAccountId(const QString& accountId,
                                              const ServerAccountInfo& accountInfo) {
    std::lock_guard lock(accountsLock_);
    if (auto entry = accountWithId(accountId)) {
        entry->engine()->initWithAccountInfo(accountInfo);
        return;
    }
    auto entry = std::make_shared<EWSControllerAccountEntry>(accountId);
    entry->setEngine(EWSEngine::create(accountInfo));
    accounts_.push_back(std::move(entry));
}

bool EWSController::createControllerAndEngineForAccount(const EWSAccountValues& account, fnd::Error* error) {
    if (account.accountId.isEmpty()) {
        TVN_LOG(TVNLOG_ERROR, u"Received zero length account id - unable to create EWS engine");
        fnd::setError(error, ErrorEwsErrors::ewsInvalidParameterError());
        return false;
    }
    fnd::Error readError;
    const QString password = SecureCredentialManager::passwordForExchangeAccountFromAppVaultWithAccountId(
        account.accountId, &readError);
    if (password.isNull() && error) {
        TVN_LOG(TVNLOG_ERROR,
                u"Failed to read password with error.domain=%@ and error.code=%ld, error.userInfo=%@",
                readError.domain(), readError.code(), QVariant(readError.userInfo()));
    }
    TVN_LOG(TVNLOG_INFO, u"Creating engine instance for accountId=%@", account.accountId);
    const auto parser = ServerNameParser::initWithServerNameString(account.ewsHostName);
    if (!parser) {
        TVN_LOG(TVNLOG_ERROR, u"EWS ServerNameParser instantiation failed with string %@",
                account.ewsHostName);
        fnd::setError(error,
                      ErrorEwsErrors::ewsControllerCouldNotCreateEngineErrorWithAccountId(account.accountId));
        return false;
    }
    const ServerAccountInfo info(parser->hostname(), parser->path(), parser->scheme(), parser->port(),
                                 account.acceptAllSslCertificates, account.exchangeUsername, account.domain,
                                 password);
    createEngineWithAccountId(account.accountId, info);
    clearError(error);
    return true;
}

void EWSController::changeCredentialsForEngineWithAccountId(const QString& accountId, const QString& username,
                                                            const QString& domain, const QString& password) {
    const auto entry = accountWithId(accountId);
    if (!entry) {
        TVN_LOG(TVNLOG_WARNING,
                u"Attempt is being made to change credentials on EWS engine with accountId=%@ which does not "
                u"exist",
                accountId);
        return;
    }
    entry->engine()->setAccountCredentialsToUsername(username, domain, password);
}

bool EWSController::setAcceptAllSSLCertificatesForAccountId(const QString& accountId,
                                                            bool acceptAllSslCertificates,
                                                            fnd::Error* error) {
    const auto entry = accountWithId(accountId);
    if (!entry) {
        TVN_LOG(TVNLOG_ERROR, u"Failed to find EWS controller entry for accountId=%@", accountId);
        fnd::setError(error, ErrorEwsErrors::ewsControllerAccountNotFoundErrorWithAccountId(accountId));
        return false;
    }
    entry->engine()->setAcceptAllSslCertificates(acceptAllSslCertificates);
    clearError(error);
    return true;
}

std::shared_ptr<EWSEngine> EWSController::engineForCall(const QString& accountId, bool hasSuccess,
                                                        bool hasFailure, fnd::Error* error) const {
    if (!hasSuccess)
        TVN_LOG(TVNLOG_ERROR, u"No successCallback provided");
    if (!hasFailure)
        TVN_LOG(TVNLOG_ERROR, u"No failureCallback provided");
    if (!hasSuccess || !hasFailure) {
        fnd::setError(error, ErrorEwsErrors::ewsInvalidParameterError());
        return nullptr;
    }
    const auto entry = accountWithId(accountId);
    if (!entry || !entry->engine()) {
        TVN_LOG(TVNLOG_ERROR, u"Failed to find account object for accountId %@", accountId);
        fnd::setError(error, ErrorEwsErrors::ewsControllerAccountNotFoundErrorWithAccountId(accountId));
        return nullptr;
    }
    return entry->engine();
}

std::shared_ptr<AsyncOperationHandle>
EWSController::asyncGetFolderRequestForAccount(const QString& accountId, const QString& distinguishedFolderId,
                                               EWSGetFolderRequest::SuccessCallback successCallback,
                                               EWSRequest::FailureCallback failureCallback,
                                               fnd::Error* error) {
    const auto engine = engineForCall(accountId, bool(successCallback), bool(failureCallback), error);
    if (!engine)
        return nullptr;
    auto request = EWSGetFolderRequest::create(distinguishedFolderId);
    request->setSuccessCallback(std::move(successCallback));
    request->setFailureCallback(loggingFailureCallback(
        QStringLiteral("asyncGetFolderRequestForAccount failed with the following error: "),
        std::move(failureCallback)));
    auto handle = engine->asyncGetFolder(request);
    if (!handle) {
        fnd::setError(error, ErrorEwsErrors::ewsControllerFailedToCreateNetworkHandleError());
        return nullptr;
    }
    clearError(error);
    return handle;
}

std::shared_ptr<AsyncOperationHandle> EWSController::subscribeToPushEventNotificationForAccount(
    const QString& accountId, const QStringList& folders, const QStringList& events, qint64 statusTimeOut,
    const QString& callbackUrl, EWSSubscribeRequest::SuccessCallback successCallback,
    EWSRequest::FailureCallback failureCallback, fnd::Error* error) {
    const auto engine = engineForCall(accountId, bool(successCallback), bool(failureCallback), error);
    if (!engine)
        return nullptr;
    auto request = EWSSubscribeRequest::create(folders, events, statusTimeOut, callbackUrl);
    request->setSuccessCallback(std::move(successCallback));
    request->setFailureCallback(loggingFailureCallback(
        QStringLiteral("subscribeToPushEventNotificationForAccount failed with the following error: "),
        std::move(failureCallback)));
    auto handle = engine->asyncSubscribeToPushEventNotification(request);
    if (!handle) {
        fnd::setError(error, ErrorEwsErrors::ewsControllerFailedToCreateNetworkHandleError());
        return nullptr;
    }
    clearError(error);
    return handle;
}

void EWSController::resetForTesting() {
    std::lock_guard lock(accountsLock_);
    accounts_.clear();
}
