// Protocol-version negotiation, the server type from a reply and the command guard.
#include "activesync/engine/ActiveSyncEngine.h"
#include "activesync/engine/Eas.h"
#include "activesync/engine/EasErrors.h"
#include "activesync/engine/EngineSupport.h"
#include "activesync/exceptions/ASExceptions.h"
#include "ews_activesync_shared/UserAgent.h"
#include "logging/TvnLog.h"
#include "logging/TvnLogManager.h"
#include "util/DictionaryCaseInsensitive.h"

using namespace Qt::StringLiterals;

HQHTTPRequestPtr ActiveSyncEngine::sendHttpOptionsRequest() {
    if (!isInternetReachable()) {
        TVN_LOG(TVNLOG_ERROR, u"sendHttpOptions no internet connectivity");
        throw NoInternetReachabilityException(ErrorEasErrors::activeSyncNoNetworkError());
    }
    TVN_LOG(TVNLOG_INFO, u"sendHttpOptions Entry");
    auto request = buildHttpOptionsRequestWithTimeoutSeconds(Eas::defaultHttpTimeout());
    request->startSynchronous();
    return request;
}

std::shared_ptr<const SessionCapabilities> ActiveSyncEngine::getSessionCapabilities(bool useCached,
                                                                                    fnd::Error* error) {
    if (useCached) {
        if (auto cached = sessionCaps())
            return cached;
    }
    HQHTTPRequestPtr request;
    try {
        request = sendHttpOptionsRequest();
    } catch (const NoInternetReachabilityException& exception) {
        TVN_LOG(TVNLOG_ERROR, u"Caught NoInternetReachabilityException exception in getServerCapabilities");
        fnd::setError(error, exception.error());
        return nullptr;
    }
    const auto capabilities = ServerCapabilities::initFromResponseHeaders(request->responseHeaders());
    if (const auto requestError = request->error()) {
        engine_detail::logErrorWithPrefix(u"Received error in response for Server capabilities request."_s,
                                          *requestError);
        fnd::setError(error, *requestError);
        return nullptr;
    }
    updateServerTypeAndVersionFromResponse(*request);
    if (!setServerCapabilitiesAndProtocolVersion(capabilities)) {
        TVN_LOG(TVNLOG_ERROR, u"Unable to find a common protocol version from Server capability response");
        fnd::setError(error, ErrorEasErrors::activeSyncNoCommonProtocolError());
        return nullptr;
    }
    return sessionCaps();
}

bool ActiveSyncEngine::setServerCapabilitiesAndProtocolVersion(
    const std::shared_ptr<const ServerCapabilities>& capabilities) {
    double number = 0.0;
    const QString version =
        capabilities ? Eas::getSessionEasProtocolVersionVersionAsDouble(*capabilities, &number) : QString();
    if (version.isNull()) {
        TVN_LOG(TVNLOG_ERROR, u"Negotiating ActiveSync protocol version failed.");
        return false;
    }
    TVN_LOG(TVNLOG_INFO, u"ActiveSync protocol version \"%@\" negotiated successfully", version);
    setSessionCaps(std::make_shared<SessionCapabilities>(capabilities, version, number));
    setEasProtocolVersion(version);
    setEasProtocolVersionAsDouble(number);
    return true;
}

void ActiveSyncEngine::updateServerTypeAndVersionFromResponse(const HQHTTPRequest& request) {
    const QString server = request.responseHeaderValue(u"Server"_s).value_or(QString());
    const quint64 type = !server.isEmpty() && server.contains(u"Lotus", Qt::CaseInsensitive) ? 1 : 0;
    const QString version = request.responseHeaderValue(u"MS-Server-ActiveSync"_s).value_or(u""_s);
    const QString agent = UserAgent::userAgentForHostType(type);
    {
        auto fields = fields_.lock();
        fields->serverTypeAsEnum = type;
        fields->serverVersion = version;
        fields->userAgent = agent;
    }
    TvnLogManager::addStringToSupportBundle(agent, u"UserAgent_ActiveSync"_s);
    TVN_LOG(TVNLOG_INFO, u"Updating ServerType=%@, serverVersion=%@ from latest Session Capabilities", server,
            version);
}

void ActiveSyncEngine::assertServerSupportsCommand(const QString& command) {
    auto caps = sessionCaps();
    if (!caps || !caps->serverCaps()) {
        fnd::Error error;
        caps = getSessionCapabilities(false, &error);
        if (!caps) {
            TVN_LOG(TVNLOG_ERROR, u"Retrieving server capabilites failed while performing command \"%@\"",
                    command);
            throw NegotationFailedException(error);
        }
    }
    if (!caps->serverCaps() || !caps->serverCaps()->serverSupportsCommand(command)) {
        TVN_LOG(TVNLOG_ERROR, u"\"%@\" command is not supported on the Exchange server", command);
        throw OperationNotSupportedException(ErrorEasErrors::activeSyncOperationNotSupportedError());
    }
}
