// AutoDiscoverProvisionController: the status and its observers, the entry points, the
// autodiscovery stage and host validation (the engine).
#include "activesync/setup/AutoDiscoverProvisionController.h"

#include "activesync/autodiscovery/AutoDiscoveryErrors.h"
#include "activesync/autodiscovery/AutoDiscoveryManager.h"
#include "logging/TvnLog.h"
#include "management/analytics/AnalyticsManager.h"
#include "management/bridge/ZulManager.h"
#include "management/credentials/SecureCredentialManager.h"
#include "platform/foundation/Dispatch.h"

using namespace Qt::StringLiterals;

namespace {

const QString kProvisionStatusKey = u"provisionStatus"_s;

} // namespace

std::shared_ptr<AutoDiscoverProvisionController>
AutoDiscoverProvisionController::createWithActiveSyncHostUrlString(
    const QString& activeSyncHostUrlString, const QString& ewsHostUrlString, const QString& username,
    const QString& domain, const QString& password, const QString& zulUsername, bool useCredentials,
    const QString& emailSyncFilter, const QString& calendarSyncFilter, bool acceptAllSslCertificates) {
    auto controller = std::make_shared<AutoDiscoverProvisionController>(Private{});
    controller->activeSyncHostUrlString_ = activeSyncHostUrlString;
    controller->ewsHostUrlString_ = ewsHostUrlString;
    controller->username_ = username;
    controller->domain_ = domain;
    controller->password_ = password;
    controller->zulUsername_ = zulUsername;
    controller->useCredentials_ = useCredentials;
    controller->emailSyncFilter_ = emailSyncFilter;
    controller->calendarSyncFilter_ = calendarSyncFilter;
    controller->acceptAllSslCertificates_ = acceptAllSslCertificates;
    return controller;
}

std::shared_ptr<AutoDiscoverProvisionController> AutoDiscoverProvisionController::createWithEmailAddress(
    const QString& emailAddress, const QString& username, const QString& domain, bool useCredentials,
    const QString& password, const QString& zulUsername, const QString& ewsHostName,
    const QString& emailSyncFilter, const QString& calendarSyncFilter, bool acceptAllSslCertificates) {
    auto controller = std::make_shared<AutoDiscoverProvisionController>(Private{});
    controller->autoDiscoveryEmailAddress_ = emailAddress;
    controller->username_ = username;
    controller->domain_ = domain;
    controller->useCredentials_ = useCredentials;
    controller->password_ = password;
    controller->zulUsername_ = zulUsername;
    controller->ewsHostUrlString_ = ewsHostName;
    controller->emailSyncFilter_ = emailSyncFilter;
    controller->calendarSyncFilter_ = calendarSyncFilter;
    controller->acceptAllSslCertificates_ = acceptAllSslCertificates;
    return controller;
}

AutoDiscoverProvisionController::AutoDiscoverProvisionController(Private) {}

AutoDiscoverProvisionController::~AutoDiscoverProvisionController() {
    // The request in flight has nobody to report to any more.
    if (currentOperation_)
        currentOperation_->cancelOperation();
}

// ---- Status ----

void AutoDiscoverProvisionController::setProvisionStatus(quint64 status) {
    willChangeValueForKey(kProvisionStatusKey);
    provisionStatus_ = status;
    if (isFailureProvisionStatus(status))
        sendFailureAnalyticsEventForProvisionStatus(status);
    didChangeValueForKey(kProvisionStatusKey);
}

fnd::ObserverToken AutoDiscoverProvisionController::addProvisioningStatusObserver(
    std::function<void(quint64 newStatus)> observer) {
    const std::weak_ptr<AutoDiscoverProvisionController> weak = weak_from_this();
    return observeValueForKey(kProvisionStatusKey,
                              [weak, observer](const QString&, fnd::KeyValuePhase phase) {
                                  if (phase != fnd::KeyValuePhase::DidChange)
                                      return;
                                  if (const auto self = weak.lock())
                                      observer(self->provisionStatus());
                              });
}

QString AutoDiscoverProvisionController::stringForProvisionStatus(quint64 status) {
    switch (status) {
    case ProvisionStatusIdle:
        return u"ProvisionStatusIdle"_s;
    case ProvisionStatusSuccess:
        return u"ProvisionStatusSuccess"_s;
    case ProvisionStatusAutoDiscoverStarted:
        return u"ProvisionStatusAutoDiscoverStarted"_s;
    case ProvisionStatusAutoDiscoverFailedAuthError:
        return u"ProvisionStatusAutoDiscoverFailedAuthError"_s;
    case ProvisionStatusAutoDiscoverFailedGeneric:
        return u"ProvisionStatusAutoDiscoverFailedGeneric"_s;
    case ProvisionStatusActiveSync16SupportRequestSent:
        return u"ProvisionStatusActiveSync16SupportRequestSent"_s;
    case ProvisionStatusInitialHttpOptionsSent:
        return u"ProvisionStatusInitialHttpOptionsSent"_s;
    case ProvisionStatusProbeFolderSyncSent:
        return u"ProvisionStatusProbeFolderSyncSent"_s;
    case ProvisionStatusInitialProvisionRequestSent:
        return u"ProvisionStatusInitialProvisionRequestSent"_s;
    case ProvisionStatusAcknowledgeProvisionPolicySent:
        return u"ProvisionStatusAcknowledgeProvisionPolicySent"_s;
    case ProvisionStatusQueryUserAndRightsInformationSent:
        return u"ProvisionStatusQueryUserAndRightsInformationSent"_s;
    case ProvisionStatusDownloadingFolders:
        return u"ProvisionStatusDownloadingFolders"_s;
    case ProvisionStatusNoNetworkError:
        return u"ProvisionStatusNoNetworkError"_s;
    case ProvisionStatusFailedConnectionError:
        return u"ProvisionStatusFailedConnectionError"_s;
    case ProvisionStatusFailedNetworkTimeout:
        return u"ProvisionStatusFailedNetworkTimeout"_s;
    case ProvisionStatusFailedGeneric:
        return u"ProvisionStatusFailedGeneric"_s;
    case ProvisionStatusFailedUntrustedCertificateError:
        return u"ProvisionStatusFailedUntrustedCertificateError"_s;
    case ProvisionStatusFailedSSLNegotiationError:
        return u"ProvisionStatusFailedSSLNegotiationError"_s;
    case ProvisionStatusFailedServerNotSpeakingTls:
        return u"ProvisionStatusFailedServerNotSpeakingTls"_s;
    case ProvisionStatusFailedRedirectNotConfirmed:
        return u"ProvisionStatusFailedRedirectNotConfirmed"_s;
    case ProvisionStatusFailedReplyTooLarge:
        return u"ProvisionStatusFailedReplyTooLarge"_s;
    case ProvisionStatusFailedTimeLimitExceeded:
        return u"ProvisionStatusFailedTimeLimitExceeded"_s;
    case ProvisionStatusFailedAccessDenied:
        return u"ProvisionStatusFailedAccessDenied"_s;
    case ProvisionStatusFailedAuthError:
        return u"ProvisionStatusFailedAuthError"_s;
    case ProvisionStatusFailedInvalidClientCertificateError:
        return u"ProvisionStatusFailedInvalidClientCertificateError"_s;
    case ProvisionStatusFailedClientCertificateFlippedToTekuHomeError:
        return u"ProvisionStatusFailedClientCertificateFlippedToTekuHomeError"_s;
    case ProvisionStatusFailedFolderDownload:
        return u"ProvisionStatusFailedFolderDownload"_s;
    case ProvisionStatusFailedWithRedirect:
        return u"ProvisionStatusFailedWithRedirect"_s;
    case ProvisionStatusFailedServerVersionNotSupported:
        return u"ProvisionStatusFailedServerVersionNotSupported"_s;
    case ProvisionStatusFailedTooManyPartnerships:
        return u"ProvisionStatusFailedTooManyPartnerships"_s;
    case ProvisionStatusFailedUserAccountDisabled:
        return u"ProvisionStatusFailedUserAccountDisabled"_s;
    case ProvisionStatusFailedUserAccountDisabledForActiveSync:
        return u"ProvisionStatusFailedUserAccountDisabledForActiveSync"_s;
    case ProvisionStatusFailedDeviceQuarantined:
        return u"ProvisionStatusFailedDeviceQuarantined"_s;
    case ProvisionStatusFailedLegacyDevice:
        return u"ProvisionStatusFailedLegacyDevice"_s;
    case ProvisionStatusFailedInvalidHostName:
        return u"ProvisionStatusFailedInvalidHostName"_s;
    case ProvisionStatusFailedSavingKeychain:
        return u"ProvisionStatusFailedSavingKeychain"_s;
    case ProvisionStatusFailedSMIMECertificatesMissing:
        return u"ProvisionStatusFailedSMIMECertificatesMissing"_s;
    case ProvisionStatusFailedIRMDisabled:
        return u"ProvisionStatusFailedIRMDisabled"_s;
    case ProvisionStatusEmailDisambiguationRequired:
        return u"ProvisionStatusEmailDisambiguationRequired"_s;
    case ProvisionStatusFailedStoreUnavailable:
        return u"ProvisionStatusFailedStoreUnavailable"_s;
    default:
        return u"Unknown"_s;
    }
}

bool AutoDiscoverProvisionController::isFailureProvisionStatus(quint64 status) {
    return status == 3 || status == 4 || (status >= 12 && status <= 20) || status == 22 ||
           (status >= 24 && status <= 33) || status == ProvisionStatusFailedServerNotSpeakingTls ||
           status == ProvisionStatusFailedRedirectNotConfirmed ||
           status == ProvisionStatusFailedReplyTooLarge || status == ProvisionStatusFailedTimeLimitExceeded ||
           status == ProvisionStatusFailedStoreUnavailable;
}

void AutoDiscoverProvisionController::sendFailureAnalyticsEventForProvisionStatus(quint64 status) {
    const auto analytics = AnalyticsManager::globalInstance();
    if (!analytics)
        return;
    const QString label = stringForProvisionStatus(status);
    if (!autoDiscoveryEmailAddress_.isEmpty()) {
        analytics->sendAccountConfigurationFailedUsingEmailAddressWithDescription(label);
        return;
    }
    if (status == ProvisionStatusFailedAuthError && !useCredentials_)
        return;
    analytics->sendAccountConfigurationFailedUsingServerAddressWithDescription(label);
}

void AutoDiscoverProvisionController::showProgress(const QString& subtitle) const {
    EASProgressIndicator::displayGlobalProgressIndicatorWithTitle(
        activeSyncHostParser_ ? activeSyncHostParser_->hostname() : QString(), subtitle);
}

void AutoDiscoverProvisionController::dismissProgress() const {
    EASProgressIndicator::dismissGlobalHud();
}

// ---- Control ----

void AutoDiscoverProvisionController::beginConfigValidation() {
    if (configChecker_)
        configChecker_->beginConfigValidation(*this);
    else
        beginValidation();
}

void AutoDiscoverProvisionController::beginValidation() {
    if (!autoDiscoveryEmailAddress_.isEmpty()) {
        beginActiveSyncAutoDiscovery();
        return;
    }
    if (configChecker_)
        configChecker_->beginBGNValidationAfterAutoDiscovery(*this, false);
    else
        beginHostValidation();
}

void AutoDiscoverProvisionController::beginActiveSyncAutoDiscovery() {
    setProvisionStatus(ProvisionStatusAutoDiscoverStarted);
    showProgress(u"Validating AutoDiscovery : Started Autodiscovery"_s);
    const std::weak_ptr<AutoDiscoverProvisionController> weak = weak_from_this();
    auto success = [weak](const fnd::Url& endpoint) {
        const auto self = weak.lock();
        if (!self)
            return;
        self->activeSyncHostUrlString_ = endpoint.absoluteString();
        if (self->ewsHostUrlString_.isNull()) {
            TVN_LOG(TVNLOG_WARNING,
                    u"No EWS server information was provided during configuration. The EWS hostname "
                    u"will default to the same hostname as ActiveSync");
            fnd::UrlComponents ews;
            (void)ews.setScheme(u"https"_s);
            ews.setHost(endpoint.host());
            (void)ews.setPort(443);
            ews.setPath(u"/EWS/Exchange.asmx"_s);
            self->ewsHostUrlString_ = ews.string().value_or(QString());
        }
        self->showProgress(u"Validating AutoDiscovery Success"_s);
        if (const auto delegate = self->autoDiscoveryResultEASTestDelegate())
            delegate->informAutodiscoveryActiveSyncEndPoint(endpoint);
        self->postAutoDiscoveryDelegateResets();
        if (self->configChecker_)
            self->configChecker_->beginBGNValidationAfterAutoDiscovery(*self, true);
        else
            self->beginHostValidation();
    };
    auto failure = [weak](const fnd::Error& error) {
        const auto self = weak.lock();
        if (!self)
            return;
        self->dismissProgress();
        if (const auto delegate = self->autoDiscoveryResultEASTestDelegate())
            delegate->informAutodiscoveryError(error);
        self->postAutoDiscoveryDelegateResets();
        if (provisionStatusForPassedBound(error))
            self->boundError_ = error;
        self->setProvisionStatus(provisionStatusForAutoDiscoveryError(error));
    };
    autoDiscoveryManager_ = AutoDiscoveryManager::create(
        autoDiscoveryEmailAddress_, useCredentials_ ? username_ : QString(),
        useCredentials_ ? domain_ : QString(), useCredentials_ ? password_ : QString(),
        !acceptAllSslCertificates_, success, failure);
    autoDiscoveryManager_->setHostConfirmation(hostConfirmation_);
    if (const auto delegate = autoDiscoveryResultEASTestDelegate())
        delegate->enableDelegateForAutoDiscoveryManager(autoDiscoveryManager_.get());
    autoDiscoveryManager_->startAutoDiscovery();
}

void AutoDiscoverProvisionController::postAutoDiscoveryDelegateResets() {
    if (const auto delegate = autoDiscoveryResultEASTestDelegate())
        delegate->resetAutoDiscoveryManagerEASTestDelegateForManager(autoDiscoveryManager_.get());
    autoDiscoveryResultEASTestDelegate_.reset();
}

void AutoDiscoverProvisionController::beginHostValidation() {
    activeSyncHostParser_ = ServerNameParser::initWithServerNameString(activeSyncHostUrlString_);
    if (ewsHostUrlString_.isEmpty() && activeSyncHostParser_)
        ewsHostUrlString_ = URLFormatParser::urlForEWS(activeSyncHostParser_->hostname());
    ewsHostParser_ = ServerNameParser::initWithServerNameString(ewsHostUrlString_);
    if (!activeSyncHostParser_ || !ewsHostParser_) {
        TVN_LOG(TVNLOG_ERROR,
                u"Unable to instantiate URL parser for activeSync hostURL=%@, ewsHostUrlString=%@",
                activeSyncHostUrlString_, ewsHostUrlString_);
        setProvisionStatus(ProvisionStatusFailedInvalidHostName);
        return;
    }

    fnd::Error readError;
    QString deviceId = SecureCredentialManager::activeSyncDeviceIdForUsername(zulUsername_, &readError);
    if (deviceId.isEmpty()) {
        TVN_LOG(
            TVNLOG_WARNING,
            u"Failed to read deviceID from keychain with error.domain=%@, error.code=%ld, error.userInfo=%@",
            readError.domain(), readError.code(), QVariant(readError.userInfo()));
        deviceId = DeviceActiveSync::generateActiveSyncDeviceId();
        fnd::Error saveError;
        if (!SecureCredentialManager::setActiveSyncDeviceId(deviceId, zulUsername_, &saveError)) {
            TVN_LOG(TVNLOG_ERROR,
                    u"Saving the device ID to the keychain failed with error.domain=%@, error.code=%ld, "
                    u"error.userInfo=%@",
                    saveError.domain(), saveError.code(), QVariant(saveError.userInfo()));
            deviceId.clear();
        }
    }
    if (deviceId.isEmpty()) {
        TVN_LOG(TVNLOG_ERROR, u"Failing provision because we don't have an activesync device id");
        setProvisionStatus(ProvisionStatusFailedSavingKeychain);
        return;
    }

    accountInfo_ = ServerAccountInfo(
        activeSyncHostParser_->hostname(), activeSyncHostParser_->path(), activeSyncHostParser_->scheme(),
        activeSyncHostParser_->port(), acceptAllSslCertificates_, useCredentials_ ? username_ : QString(),
        useCredentials_ ? domain_ : QString(), useCredentials_ ? password_ : QString());
    // The caller's description of the device stays (the diagnostics user chose model and system);
    // only the id is the stored one.
    if (deviceProperties_)
        deviceProperties_ = std::make_shared<DeviceProperties>(
            deviceProperties_->deviceModel(), deviceProperties_->deviceType(), deviceProperties_->OS(),
            deviceProperties_->OSlanguage(), deviceId);
    else
        deviceProperties_ = DeviceProperties::devicePropertiesForCurrentDeviceWithId(deviceId);
    activeSyncEngine_ = ActiveSyncEngine::create(*accountInfo_, deviceProperties_, QString(), QString(),
                                                 u"0"_s, ZulManager::isIRMEnabled());
    activeSyncEngine_->setUserAgent(userAgent_);
    activeSyncEngine_->setActiveSyncEASTestDelegate(easTestDelegate_.lock());
    sendAS16VersionSupportRequest();
}
