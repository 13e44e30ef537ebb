// EWSController: the one owner of EWS engines, one per account, kept for the life of the process,
// and (EWSController(RestAPI)) the two EWS calls of the system addressed by account id.
#pragma once

#include "ews/EWSEngine.h"
#include "ews/requests/EWSGetFolderRequest.h"
#include "ews/requests/EWSSubscribeRequest.h"
#include "ews_activesync_shared/AsyncOperationHandle.h"
#include "ews_activesync_shared/ServerAccountInfo.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <memory>
#include <mutex>
#include <vector>

class EWSControllerAccountEntry {
public:
    // initWithAccountId:
    explicit EWSControllerAccountEntry(QString accountId)
        : accountId_(std::move(accountId)) {}

    const QString& accountId() const { return accountId_; }
    const std::shared_ptr<EWSEngine>& engine() const { return engine_; }
    void setEngine(std::shared_ptr<EWSEngine> engine) { engine_ = std::move(engine); }

private:
    QString accountId_;
    std::shared_ptr<EWSEngine> engine_;
};

// What the controller reads of a stored account to build its engine.
struct EWSAccountValues {
    QString accountId;
    // The EWS server as the account stores it: a host, host:port or URL.
    QString ewsHostName;
    bool acceptAllSslCertificates = false;
    QString exchangeUsername;
    QString domain;
};

class EWSController {
public:
    static EWSController& sharedInstance();

    // The entry of that account, or none (an empty id gives none without a search).
    std::shared_ptr<EWSControllerAccountEntry> accountWithId(const QString& accountId) const;

    // Makes the account's engine, or reconfigures the existing one in place.
    void createEngineWithAccountId(const QString& accountId, const ServerAccountInfo& accountInfo);

    // Builds the account information from the account (its EWS host, user, domain, certificate
    // switch, and the password from the credential store) and makes or reconfigures the engine.
    // False with code 1 for an empty account id, code 5 for an EWS host that does not parse.
    bool createControllerAndEngineForAccount(const EWSAccountValues& account, fnd::Error* error);
    // The same for any account object that answers accountId(), ewsHostName(),
    // acceptAllSslCertificatesValue(), exchangeUsername() and domain().
    template <typename Account>
    bool createControllerAndEngineForAccount(const Account& account, fnd::Error* error) {
        return createControllerAndEngineForAccount(
            EWSAccountValues{account.accountId(), account.ewsHostName(),
                             account.acceptAllSslCertificatesValue(), account.exchangeUsername(),
                             account.domain()},
            error);
    }

    // Passes new credentials to the account's engine; a warning when there is none.
    void changeCredentialsForEngineWithAccountId(const QString& accountId, const QString& username,
                                                 const QString& domain, const QString& password);
    // False with code 3 when the account has no engine.
    bool setAcceptAllSSLCertificatesForAccountId(const QString& accountId, bool acceptAllSslCertificates,
                                                 fnd::Error* error);

    // EWSController(RestAPI) ---------------------------------------------------------------------
    // The success callback gets every reply that parses, whatever its EWS outcome (read success(),
    // responseCode(), messageText()). No handle, with the error set: code 1 when a callback is
    // missing, code 3 when the account has no engine, code 4 when the request could not be sent.
    std::shared_ptr<AsyncOperationHandle>
    asyncGetFolderRequestForAccount(const QString& accountId, const QString& distinguishedFolderId,
                                    EWSGetFolderRequest::SuccessCallback successCallback,
                                    EWSRequest::FailureCallback failureCallback, fnd::Error* error);
    std::shared_ptr<AsyncOperationHandle> subscribeToPushEventNotificationForAccount(
        const QString& accountId, const QStringList& folders, const QStringList& events, qint64 statusTimeOut,
        const QString& callbackUrl, EWSSubscribeRequest::SuccessCallback successCallback,
        EWSRequest::FailureCallback failureCallback, fnd::Error* error);

    // For tests: forgets every entry.
    void resetForTesting();

private:
    EWSController() = default;
    std::shared_ptr<EWSEngine> engineForCall(const QString& accountId, bool hasSuccess, bool hasFailure,
                                             fnd::Error* error) const;

    mutable std::recursive_mutex accountsLock_;
    std::vector<std::shared_ptr<EWSControllerAccountEntry>> accounts_;
};
