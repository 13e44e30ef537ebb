// AutoDiscoverProvisionController: one attempt to set up an Exchange ActiveSync account, proving on
// the way that the server accepts it.
//
// The attempt starts from an e-mail address (autodiscovery first) or from a server address and
// walks a fixed chain, one request in flight at a time:
//   1. (e-mail address only) autodiscovery of the ActiveSync endpoint (status 2);
//   2. the diagnostics tool's configuration checks (ProvisionConfigChecker), which end in
//      beginHostValidation;
//   3. host validation: the addresses, the device id, the server account values and the engine;
//   4. the ActiveSync 16 flag (5, 66 when the flag refresh fails), OPTIONS (6), Provision (8), its
//      acknowledgement (9), Settings (10) and FolderSync (11)
//      (AutoDiscoverProvisionController+CommandSteps.cpp);
//   5. the primary-address choice (67 when the caller must choose) and the account with its
//      addresses, policies, templates and folders in the main context, the engine registered with
//      ASController and the save (1) (AutoDiscoverProvisionController+AccountCreation.cpp).
// Failures end the attempt with one status (AutoDiscoverProvisionController+FailureMapping.cpp);
// 21 (client-certificate switch) and 23 (redirect) end it without being failures. Nothing is
// retried by the controller; callers start a new controller.
//
// A 451 redirect (the server's "X-MS-Location") ends the attempt with 23 and the address in
// redirectedServerNameParser only when the caller may send the credentials there: an https origin
// never leads to plain HTTP (15), and a host outside the domain (HostDomain: neither under the
// e-mail address's domain nor under the registrable domain of the server that answered) needs the
// host confirmation's consent first (69 without one, or when it refuses).
//
// Progress and outcome are one observable number, provisionStatus (the table of ProvisionStatus
// below); observers are told of every call of the setter, on the thread that set it. All statuses
// are published on the main thread, and every callback of the attempt runs there.
//
// Create with createWithActiveSyncHostUrlString / createWithEmailAddress, set the optional
// collaborators, observe, then beginValidation (or beginConfigValidation). Keep the controller
// alive until the attempt has ended: its callbacks hold it weakly.
#pragma once

#include "activesync/engine/ActiveSyncEngine.h"
#include "activesync/setup/DiagnosticsServices.h"
#include "ews_activesync_shared/ServerAccountInfo.h"
#include "ews_activesync_shared/ServerNameParser.h"
#include "platform/foundation/KeyValueObserving.h"
#include "platform/foundation/ObserverToken.h"
#include "platform/foundation/Url.h"

#include <QtCore/QStringList>
#include <functional>
#include <memory>
#include <optional>

class AutoDiscoveryManager;
class FolderSyncResponse;
class PolicyEASProvisionDoc;
class ProvisionParser;
class SettingsUserInformation;
class SettingsRightsManagementInformation;
class TKExchangeAccount;

enum ProvisionStatus : quint64 {
    ProvisionStatusIdle = 0,
    ProvisionStatusSuccess = 1,
    ProvisionStatusAutoDiscoverStarted = 2,
    ProvisionStatusAutoDiscoverFailedAuthError = 3,
    ProvisionStatusAutoDiscoverFailedGeneric = 4,
    ProvisionStatusActiveSync16SupportRequestSent = 5,
    ProvisionStatusInitialHttpOptionsSent = 6,
    ProvisionStatusProbeFolderSyncSent = 7,
    ProvisionStatusInitialProvisionRequestSent = 8,
    ProvisionStatusAcknowledgeProvisionPolicySent = 9,
    ProvisionStatusQueryUserAndRightsInformationSent = 10,
    ProvisionStatusDownloadingFolders = 11,
    ProvisionStatusNoNetworkError = 12,
    ProvisionStatusFailedConnectionError = 13,
    ProvisionStatusFailedNetworkTimeout = 14,
    ProvisionStatusFailedGeneric = 15,
    ProvisionStatusFailedUntrustedCertificateError = 16,
    ProvisionStatusFailedSSLNegotiationError = 17,
    ProvisionStatusFailedAccessDenied = 18,
    ProvisionStatusFailedAuthError = 19,
    ProvisionStatusFailedInvalidClientCertificateError = 20,
    ProvisionStatusFailedClientCertificateFlippedToTekuHomeError = 21,
    ProvisionStatusFailedFolderDownload = 22,
    ProvisionStatusFailedWithRedirect = 23,
    ProvisionStatusFailedServerVersionNotSupported = 24,
    ProvisionStatusFailedTooManyPartnerships = 25,
    ProvisionStatusFailedUserAccountDisabled = 26,
    ProvisionStatusFailedUserAccountDisabledForActiveSync = 27,
    ProvisionStatusFailedDeviceQuarantined = 28,
    ProvisionStatusFailedLegacyDevice = 29,
    ProvisionStatusFailedInvalidHostName = 30,
    ProvisionStatusFailedSavingKeychain = 31,
    ProvisionStatusFailedSMIMECertificatesMissing = 32,
    ProvisionStatusFailedIRMDisabled = 33,
    // The set-up's own "feature-flag refresh failed" step (not a failure; no name).
    ProvisionStatusFeatureFlagRefreshFailed = 66,
    ProvisionStatusEmailDisambiguationRequired = 67,
    // The server's port answered the TLS handshake with something else (plain HTTP): no certificate
    // was seen.
    ProvisionStatusFailedServerNotSpeakingTls = 68,
    // A 451 redirect named a host outside the domain and nobody allowed it (no confirmation, or it
    // refused): nothing was sent there.
    ProvisionStatusFailedRedirectNotConfirmed = 69,
    // The server's reply passed the bound of its request: larger than its size limit, or inflating
    // past its ratio (HQResponseTooLargeErrorType); boundError() holds the request's error.
    ProvisionStatusFailedReplyTooLarge = 70,
    // The server took longer than its request's time limit, however busy it kept the connection (the
    // request's duration bound, not its idle time-out); boundError() holds the request's error.
    ProvisionStatusFailedTimeLimitExceeded = 71,
    // The local store cannot be opened (StoreStack::storeOpenError says why): the account could not
    // be created; the store file is left as it is.
    ProvisionStatusFailedStoreUnavailable = 72,
};

class AutoDiscoverProvisionController : public fnd::KeyValueObserving,
                                        public std::enable_shared_from_this<AutoDiscoverProvisionController> {
public:
    // Asked before autodiscovery sends anything to a host outside the address's domain (a server
    // redirect, the 302 probe's target or an SRV record may name one), and before a 451 redirect
    // names a host outside the domain: `host` and a decision to call once, on any thread, with
    // whether credentials and the address may go there.
    using HostConfirmation =
        std::function<void(const QString& host, std::function<void(bool allowed)> decision)>;

    // A set-up from a server address.
    static std::shared_ptr<AutoDiscoverProvisionController> createWithActiveSyncHostUrlString(
        const QString& activeSyncHostUrlString, const QString& ewsHostUrlString, const QString& username,
        const QString& domain, const QString& password, const QString& zulUsername, bool useCredentials,
        const QString& emailSyncFilter, const QString& calendarSyncFilter, bool acceptAllSslCertificates);
    // A set-up from an e-mail address; `ewsHostName` may be empty.
    static std::shared_ptr<AutoDiscoverProvisionController>
    createWithEmailAddress(const QString& emailAddress, const QString& username, const QString& domain,
                           bool useCredentials, const QString& password, const QString& zulUsername,
                           const QString& ewsHostName, const QString& emailSyncFilter,
                           const QString& calendarSyncFilter, bool acceptAllSslCertificates);
    ~AutoDiscoverProvisionController() override;

    // ---- Status ----
    quint64 provisionStatus() const { return provisionStatus_; }
    // Stores the status, sends the failure analytics event for a failure status, and tells the
    // observers (the observation wraps both).
    void setProvisionStatus(quint64 status);
    // Registers for every status set; the registration ends with the token.
    [[nodiscard]] fnd::ObserverToken
    addProvisioningStatusObserver(std::function<void(quint64 newStatus)> observer);

    // The names of the status table ("Unknown" for any other value) and the failure statuses
    // (3, 4, 12 to 20, 22 and 24 to 33).
    static QString stringForProvisionStatus(quint64 status);
    static bool isFailureProvisionStatus(quint64 status);

    // ---- Control ----
    // Through the configuration checker's beginConfigValidation (the diagnostics tool's entry).
    void beginConfigValidation();
    // Autodiscovery when an e-mail address was given, else the configuration checks.
    void beginValidation();
    void beginActiveSyncAutoDiscovery();
    void postAutoDiscoveryDelegateResets();
    void beginHostValidation();
    // The caller's choice after status 67.
    void didSelectPrimarySMTPAddress(const QString& address);

    // ---- Command steps (AutoDiscoverProvisionController+CommandSteps.cpp) ----
    void sendAS16VersionSupportRequest();
    void sendInitialOptionsRequest();
    void sendInitialProvisionRequest();
    void
    sendProvisionAcknowledgeRequestWithProvisionResponse(const std::shared_ptr<ProvisionParser>& response);
    void sendRequestForUserAndRightsInformation();
    void sendFolderDownloadRequest();
    void handle451RedirectWithResponse(const HQHTTPRequestPtr& request, const QString& logActionString);

    // ---- Failure mapping (AutoDiscoverProvisionController+FailureMapping.cpp) ----
    static quint64 provisionStatusForAutoDiscoveryError(const std::optional<fnd::Error>& error);
    void moveToErrorStateForHttpResponse(const HQHTTPRequestPtr& request,
                                         const std::optional<fnd::Error>& error);
    static quint64 provisionStatusForNetworkLibraryError(const fnd::Error& error);
    // 70 for a reply past its size or inflation bound, 71 for a request past its time limit, else
    // nothing.
    static std::optional<quint64> provisionStatusForPassedBound(const fnd::Error& error);
    void moveToErrorStatusForWbxmlStatus(qint64 wbxmlStatus);

    // ---- Address choice and account creation (AutoDiscoverProvisionController+AccountCreation.cpp) ----
    // The candidate list (empty: none) and, in `primary`, the single address when there is one.
    static QStringList
    disambiguationEmailAddressesForSettingsResponse(const SettingsUserInformation* information,
                                                    QString* primary);
    void disambiguateEmailAddresses();
    static void addManagedObjectSMTPAddressesToAccount(const std::shared_ptr<TKExchangeAccount>& account,
                                                       const SettingsUserInformation* information);
    void moveToFinalAccountCreationWithPrimarySMTPAddress(const QString& primarySMTPAddress);
    void performPostFTUAnalyticsForAccount(const std::shared_ptr<TKExchangeAccount>& account);
    // Removes the accounts that the saved `account` replaces (TKExchangeAccount::isSameServerAndUserAs):
    // each with everything it holds (AccountDeletion::deleteAccountFromStore), then, once its rows are
    // gone, its engine registration, secrets and log folder. Run after the new account was saved, so
    // that a failure here leaves that earlier account whole beside the new one (logged).
    static void removeAccountsReplacedByAccount(const std::shared_ptr<TKExchangeAccount>& account);

    // ---- Inputs ----
    const QString& autoDiscoveryEmailAddress() const { return autoDiscoveryEmailAddress_; }
    const QString& activeSyncHostUrlString() const { return activeSyncHostUrlString_; }
    void setActiveSyncHostUrlString(const QString& value) { activeSyncHostUrlString_ = value; }
    const QString& ewsHostUrlString() const { return ewsHostUrlString_; }
    void setEwsHostUrlString(const QString& value) { ewsHostUrlString_ = value; }
    const QString& username() const { return username_; }
    const QString& domain() const { return domain_; }
    const QString& zulUsername() const { return zulUsername_; }
    bool useCredentials() const { return useCredentials_; }
    bool acceptAllSslCertificates() const { return acceptAllSslCertificates_; }
    const QString& emailSyncFilter() const { return emailSyncFilter_; }
    const QString& calendarSyncFilter() const { return calendarSyncFilter_; }

    // The device presented to the server. Host validation keeps the caller's model, type, OS and
    // language and takes only the device id from the secure store; without one set, the current
    // device's description is used.
    std::shared_ptr<const DeviceProperties> deviceProperties() const { return deviceProperties_; }
    void setDeviceProperties(std::shared_ptr<const DeviceProperties> value) {
        deviceProperties_ = std::move(value);
    }
    const QString& userAgent() const { return userAgent_; }
    void setUserAgent(const QString& value) { userAgent_ = value; }
    void setEasTestDelegate(std::weak_ptr<ActiveSyncEASTestDelegate> delegate) {
        easTestDelegate_ = std::move(delegate);
    }
    void setAutoDiscoveryResultEASTestDelegate(std::weak_ptr<AutoDiscoveryResultEASTestDelegate> delegate) {
        autoDiscoveryResultEASTestDelegate_ = std::move(delegate);
    }
    std::shared_ptr<AutoDiscoveryResultEASTestDelegate> autoDiscoveryResultEASTestDelegate() const {
        return autoDiscoveryResultEASTestDelegate_.lock();
    }
    // The diagnostics tool's configuration checks; without one they are skipped.
    void setConfigChecker(std::shared_ptr<ProvisionConfigChecker> checker) {
        configChecker_ = std::move(checker);
    }
    // Passed on to autodiscovery and asked about 451 redirects; without one, hosts outside the
    // domain are refused.
    void setHostConfirmation(HostConfirmation confirmation) { hostConfirmation_ = std::move(confirmation); }
    // Seconds the feature-flag refresh may take (30).
    void setFeatureFlagRefreshTimeout(double seconds) { featureFlagRefreshTimeout_ = seconds; }

    // ---- Results, readable by observers ----
    const std::shared_ptr<AutoDiscoveryManager>& autoDiscoveryManager() const {
        return autoDiscoveryManager_;
    }
    const std::shared_ptr<ServerNameParser>& activeSyncHostParser() const { return activeSyncHostParser_; }
    const std::shared_ptr<ServerNameParser>& ewsHostParser() const { return ewsHostParser_; }
    const std::shared_ptr<ServerNameParser>& redirectedServerNameParser() const {
        return redirectedServerNameParser_;
    }
    const std::optional<ServerAccountInfo>& accountInfo() const { return accountInfo_; }
    const std::shared_ptr<ActiveSyncEngine>& activeSyncEngine() const { return activeSyncEngine_; }
    const std::shared_ptr<AsyncOperationHandle>& currentOperation() const { return currentOperation_; }
    bool shouldSupportActiveSync16() const { return shouldSupportActiveSync16_; }
    const std::shared_ptr<ServerCapabilities>& serverCapabilities() const { return serverCapabilities_; }
    const QString& serverTypeHeader() const { return serverTypeHeader_; }
    quint64 serverTypeAsEnum() const { return serverTypeAsEnum_; }
    const QString& serverVersion() const { return serverVersion_; }
    const std::shared_ptr<PolicyEASProvisionDoc>& provisionPolicies() const { return provisionPolicies_; }
    const QString& finalProvisionKey() const { return finalProvisionKey_; }
    const std::shared_ptr<SettingsUserInformation>& settingsUserInformation() const {
        return settingsUserInformation_;
    }
    const std::shared_ptr<SettingsRightsManagementInformation>& rightsManagementInformation() const {
        return rightsManagementInformation_;
    }
    const std::shared_ptr<FolderSyncResponse>& folderSyncResponse() const { return folderSyncResponse_; }
    const QStringList& disambiguationEmailAddresses() const { return disambiguationEmailAddresses_; }
    const std::shared_ptr<TKExchangeAccount>& currentExchangeAccount() const {
        return currentExchangeAccount_;
    }
    const QString& accountId() const { return accountId_; }
    // The error of the request whose reply passed a bound, when the attempt ended with status 70 or
    // 71 (its user info names the bound, its number and the command).
    const std::optional<fnd::Error>& boundError() const { return boundError_; }

    struct Private {};
    explicit AutoDiscoverProvisionController(Private);

private:
    void sendFailureAnalyticsEventForProvisionStatus(quint64 status);
    void showProgress(const QString& subtitle) const;
    void dismissProgress() const;
    // The trace lines of one command (module "Vesquor.NetworkTrace", detail level).
    void writeTrace(const HQHTTPRequestPtr& request, bool isOptions, const QString& startMarker,
                    const QString& endMarker, const std::optional<fnd::Error>& error, bool failure) const;
    void continueWithOptions();
    // Whether a 451 redirect to `host` stays within the domain (no question asked).
    bool isRedirectHostWithinDomain(const QString& host) const;
    // Ends the attempt at a 451 redirect: 23 with the address when `allowed`, else 69.
    void finishRedirect(const std::shared_ptr<ServerNameParser>& parser, bool allowed,
                        const QString& logActionString);
    std::weak_ptr<AutoDiscoverProvisionController> weakSelf() { return weak_from_this(); }

    quint64 provisionStatus_ = ProvisionStatusIdle;
    QString autoDiscoveryEmailAddress_;
    QString activeSyncHostUrlString_;
    QString ewsHostUrlString_;
    QString username_;
    QString domain_;
    QString password_;
    QString zulUsername_;
    bool useCredentials_ = false;
    bool acceptAllSslCertificates_ = false;
    QString emailSyncFilter_;
    QString calendarSyncFilter_;
    std::shared_ptr<const DeviceProperties> deviceProperties_;
    QString userAgent_;
    std::weak_ptr<ActiveSyncEASTestDelegate> easTestDelegate_;
    std::weak_ptr<AutoDiscoveryResultEASTestDelegate> autoDiscoveryResultEASTestDelegate_;
    std::shared_ptr<ProvisionConfigChecker> configChecker_;
    HostConfirmation hostConfirmation_;
    double featureFlagRefreshTimeout_ = 30.0;

    std::shared_ptr<AutoDiscoveryManager> autoDiscoveryManager_;
    std::shared_ptr<ServerNameParser> activeSyncHostParser_;
    std::shared_ptr<ServerNameParser> ewsHostParser_;
    std::shared_ptr<ServerNameParser> redirectedServerNameParser_;
    std::optional<fnd::Error> boundError_;
    std::optional<ServerAccountInfo> accountInfo_;
    std::shared_ptr<ActiveSyncEngine> activeSyncEngine_;
    std::shared_ptr<AsyncOperationHandle> currentOperation_;
    bool shouldSupportActiveSync16_ = false;
    // How often Provision has been sent again after a 449 or an authorised 403 (once at most).
    int provisionResends_ = 0;
    std::shared_ptr<ServerCapabilities> serverCapabilities_;
    QString serverTypeHeader_;
    quint64 serverTypeAsEnum_ = 0;
    QString serverVersion_;
    std::shared_ptr<PolicyEASProvisionDoc> provisionPolicies_;
    QString finalProvisionKey_;
    std::shared_ptr<SettingsUserInformation> settingsUserInformation_;
    std::shared_ptr<SettingsRightsManagementInformation> rightsManagementInformation_;
    std::shared_ptr<FolderSyncResponse> folderSyncResponse_;
    QStringList disambiguationEmailAddresses_;
    std::shared_ptr<TKExchangeAccount> currentExchangeAccount_;
    QString accountId_;
};

using AutoDiscoverProvisionControllerPtr = std::shared_ptr<AutoDiscoverProvisionController>;
