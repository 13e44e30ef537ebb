// AutoDiscoverProvisionController: the maps that turn what failed into the one status that ends the
// attempt: autodiscovery errors, failed HTTP exchanges of a command, errors of the HTTP request
// class, and ActiveSync statuses in a command's answer.
#include "activesync/autodiscovery/AutoDiscoveryErrors.h"
#include "activesync/engine/EasErrors.h"
#include "activesync/setup/AutoDiscoverProvisionController.h"
#include "logging/TvnLog.h"

using namespace Qt::StringLiterals;

quint64 AutoDiscoverProvisionController::provisionStatusForAutoDiscoveryError(
    const std::optional<fnd::Error>& error) {
    if (!error)
        return ProvisionStatusAutoDiscoverFailedGeneric;
    if (error->domain() == QStringView(kAutoDiscoveryErrorDomain))
        return error->code() == AutoDiscoveryErrorAuthenticationFailed
                   ? ProvisionStatusAutoDiscoverFailedAuthError
                   : ProvisionStatusAutoDiscoverFailedGeneric;
    if (const auto bound = provisionStatusForPassedBound(*error))
        return *bound;
    if (error->domain() == QStringView(NetworkRequestErrorDomain)) {
        switch (error->code()) {
        case HQConnectionFailureErrorType:
            return ProvisionStatusFailedConnectionError;
        case HQRequestTimedOutErrorType:
            return ProvisionStatusFailedNetworkTimeout;
        case HQAuthenticationErrorType:
            return ProvisionStatusAutoDiscoverFailedAuthError;
        default:
            return ProvisionStatusAutoDiscoverFailedGeneric;
        }
    }
    return ProvisionStatusAutoDiscoverFailedGeneric;
}

void AutoDiscoverProvisionController::moveToErrorStateForHttpResponse(
    const HQHTTPRequestPtr& request, const std::optional<fnd::Error>& error) {
    currentOperation_.reset();
    dismissProgress();
    const int httpStatus = request ? request->responseStatusCode() : 0;
    if (httpStatus == 401) {
        TVN_LOG(TVNLOG_INFO, u"HTTP request failed with HTTP 401");
        setProvisionStatus(ProvisionStatusFailedAuthError);
        return;
    }
    if (httpStatus == 403) {
        if (request->status().didFlipToTekuHome) {
            TVN_LOG(TVNLOG_INFO, u"Received HTTP 403 response with a corresponding flip to TekuHome");
            setProvisionStatus(ProvisionStatusFailedClientCertificateFlippedToTekuHomeError);
        } else if (request->clientCertificateIdentity()) {
            TVN_LOG(TVNLOG_INFO,
                    u"Received HTTP 403 response with a client certificate provided - terminal based on "
                    u"the certificate being rejected");
            setProvisionStatus(ProvisionStatusFailedInvalidClientCertificateError);
        } else {
            TVN_LOG(TVNLOG_INFO,
                    u"Received HTTP 403 response with no client certificate and no flip - terminal based "
                    u"on ActiveSync being disabled");
            setProvisionStatus(ProvisionStatusFailedUserAccountDisabledForActiveSync);
        }
        return;
    }
    if (error && error->domain() == QStringView(NetworkRequestErrorDomain)) {
        const auto requestError = request && request->error() ? *request->error() : *error;
        TVN_LOG(TVNLOG_INFO, u"HTTP request failed with error.domain=%@, error.code=%ld,error.userInfo=%@",
                requestError.domain(), requestError.code(), QVariant(requestError.userInfo()));
        const quint64 status = provisionStatusForNetworkLibraryError(requestError);
        if (provisionStatusForPassedBound(requestError))
            boundError_ = requestError;
        setProvisionStatus(status);
        return;
    }
    const fnd::Error requestError =
        request && request->error() ? *request->error() : error.value_or(fnd::Error());
    TVN_LOG(TVNLOG_INFO,
            u"HTTP request failed with error.domain=%@, error.code=%ld,error.userInfo=%@,httpStatus=%d",
            requestError.domain(), requestError.code(), QVariant(requestError.userInfo()), httpStatus);
    setProvisionStatus(ProvisionStatusFailedGeneric);
}

std::optional<quint64>
AutoDiscoverProvisionController::provisionStatusForPassedBound(const fnd::Error& error) {
    if (error.domain() != QStringView(NetworkRequestErrorDomain))
        return std::nullopt;
    if (error.code() == HQResponseTooLargeErrorType)
        return ProvisionStatusFailedReplyTooLarge;
    if (error.code() == HQRequestTimedOutErrorType &&
        error.userInfo().value(QString::fromUtf16(kHQLimitKindKey)).toString() == u"duration")
        return ProvisionStatusFailedTimeLimitExceeded;
    return std::nullopt;
}

quint64 AutoDiscoverProvisionController::provisionStatusForNetworkLibraryError(const fnd::Error& error) {
    if (const auto bound = provisionStatusForPassedBound(error))
        return *bound;
    switch (error.code()) {
    case HQRequestTimedOutErrorType:
        return ProvisionStatusFailedNetworkTimeout;
    case HQConnectionFailureErrorType:
        if (ErrorEasErrors::isPeerNotSpeakingTlsError(error))
            return ProvisionStatusFailedServerNotSpeakingTls;
        if (ErrorEasErrors::isUntrustedCertificateError(error))
            return ProvisionStatusFailedUntrustedCertificateError;
        if (ErrorEasErrors::isSSLNegotiationFailedError(error))
            return ProvisionStatusFailedSSLNegotiationError;
        if (EASTestExt::isInvalidHostError(error))
            return ProvisionStatusFailedInvalidHostName;
        return ProvisionStatusFailedConnectionError;
    default:
        return ProvisionStatusFailedGeneric;
    }
}

void AutoDiscoverProvisionController::moveToErrorStatusForWbxmlStatus(qint64 wbxmlStatus) {
    switch (wbxmlStatus) {
    case 126:
    case 127:
        TVN_LOG(TVNLOG_ERROR, u"FolderSync USERS_DISABLED_FOR_SYNC");
        setProvisionStatus(ProvisionStatusFailedUserAccountDisabledForActiveSync);
        return;
    case 129:
        TVN_LOG(TVNLOG_ERROR, u"FolderSync DEVICE_QUARANTINED");
        setProvisionStatus(ProvisionStatusFailedDeviceQuarantined);
        return;
    case 131:
        TVN_LOG(TVNLOG_INFO, u"FolderSync USER_ACCOUNT_DISABLED");
        setProvisionStatus(ProvisionStatusFailedUserAccountDisabled);
        return;
    case 140:
    case 142:
    case 143:
    case 144:
        TVN_LOG(TVNLOG_ERROR, u"Received another provision response after we've done the Provision workflow "
                              u"- this is terminal");
        setProvisionStatus(ProvisionStatusFailedGeneric);
        return;
    case 141:
        TVN_LOG(TVNLOG_INFO, u"FolderSync NOT_PROVISIONABLE_LEGACY_DEVICE");
        setProvisionStatus(ProvisionStatusFailedLegacyDevice);
        return;
    case 168:
        TVN_LOG(TVNLOG_INFO,
                u"IRM is not enabled on the exchange server the IRM policy is enabled - enable IRM on the "
                u"exchange server to continue");
        setProvisionStatus(ProvisionStatusFailedIRMDisabled);
        return;
    case 177:
        TVN_LOG(TVNLOG_ERROR, u"FolderSync TOO_MANY_PARTNERSHIPS");
        setProvisionStatus(ProvisionStatusFailedTooManyPartnerships);
        return;
    default:
        TVN_LOG(TVNLOG_ERROR, u"FolderSync non recoverable wbxml status");
        setProvisionStatus(ProvisionStatusFailedGeneric);
        return;
    }
}
