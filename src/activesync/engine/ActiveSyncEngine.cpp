// The engine's configuration, URL and headers.
#include "activesync/engine/ActiveSyncEngine.h"

#include "activesync/engine/CommandBounds.h"
#include "activesync/engine/Eas.h"
#include "ews_activesync_shared/UserAgent.h"
#include "logging/TvnLog.h"
#include "logging/TvnLogManager.h"
#include "management/bridge/ZulManager.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/StringFormat.h"
#include "util/StringUrlEncodeDecode.h"

#include <type_traits>

using namespace Qt::StringLiterals;

namespace {

const QString kDefaultHostPath = u"/Microsoft-Server-ActiveSync"_s;
const QString kUserAgentSupportKey = u"UserAgent_ActiveSync"_s;

quint64 serverTypeFromServerHeader(const QString& server) {
    return !server.isEmpty() && server.contains(u"Lotus", Qt::CaseInsensitive) ? 1 : 0;
}

} // namespace

ActiveSyncEngine::ActiveSyncEngine(Private) {}

std::shared_ptr<ActiveSyncEngine>
ActiveSyncEngine::create(const ServerAccountInfo& accountInfo,
                         std::shared_ptr<const DeviceProperties> deviceProperties, const QString& serverType,
                         const QString& serverVersion, const QString& policyKey, bool irmEnabled) {
    auto engine = std::make_shared<ActiveSyncEngine>(Private{});
    engine->initWithAccountInfo(accountInfo, std::move(deviceProperties), serverType, serverVersion,
                                policyKey, irmEnabled);
    return engine;
}

void ActiveSyncEngine::initWithAccountInfo(const ServerAccountInfo& accountInfo,
                                           std::shared_ptr<const DeviceProperties> deviceProperties,
                                           const QString& serverType, const QString& serverVersion,
                                           const QString& policyKey, bool irmEnabled) {
    setPolicyKey(policyKey.isEmpty() ? u"0"_s : policyKey);
    const QString defaultVersion = Eas::getDefaultProtocolVersion();
    {
        auto fields = fields_.lock();
        fields->hostName = accountInfo.hostname;
        fields->hostPath = accountInfo.hostPath;
        fields->hostPort = accountInfo.hostPort;
        fields->transportProtocol = accountInfo.transportProtocol;
        fields->deviceProperties = std::move(deviceProperties);
        fields->easProtocolVersion = defaultVersion;
        fields->acceptAllSslCertificates = accountInfo.acceptAllSslCertificates;
        fields->irmEnabled = irmEnabled;
    }
    easProtocolVersionAsDouble_.store(Eas::getProtocolVersionDouble(defaultVersion));
    cacheURLStringsForUsername(accountInfo.username, accountInfo.domain, accountInfo.password);
    // The ping queue likewise: a Ping in flight delivers on it.
    if (!pingCallbackDispatchQueue_)
        pingCallbackDispatchQueue_ =
            fnd::DispatchQueue::createSerial(u"com.tovrin.mail.pingcallbackdispatchqueue"_s);
    const quint64 type = serverTypeFromServerHeader(serverType);
    const QString agent = UserAgent::userAgentForHostType(type);
    {
        auto fields = fields_.lock();
        fields->serverTypeAsEnum = type;
        fields->serverVersion = serverVersion;
        fields->userAgent = agent;
    }
    TvnLogManager::addStringToSupportBundle(agent, kUserAgentSupportKey);
}

void ActiveSyncEngine::changeAccountCredentials(const QString& username, const QString& domain,
                                                const QString& password) {
    cacheURLStringsForUsername(username, domain, password);
}

void ActiveSyncEngine::cacheURLStringsForUsername(const QString& username, const QString& domain,
                                                  const QString& password) {
    QString scheme, host, path;
    quint64 port = 0;
    {
        auto fields = fields_.lock();
        if (fields->deviceProperties)
            fields->urlQueryString = userStringForUsername(username, *fields->deviceProperties);
        fields->authorizationHeaderValue =
            authorizationHeaderStringForUsername(username, domain, password).value_or(QString());
        scheme = fields->transportProtocol;
        host = fields->hostName;
        port = fields->hostPort;
        path = fields->hostPath;
    }
    baseUrlString_.set(baseURLStringForTransportProtocol(scheme, host, port, path));
}

void ActiveSyncEngine::setServerTransportProtocol(const QString& scheme, const QString& hostName,
                                                  quint64 port, const QString& path) {
    {
        auto fields = fields_.lock();
        fields->transportProtocol = scheme;
        fields->hostName = hostName;
        fields->hostPort = port;
        fields->hostPath = path;
    }
    baseUrlString_.set(baseURLStringForTransportProtocol(scheme, hostName, port, path));
}

void ActiveSyncEngine::setServerTypeAsEnum(quint64 serverType, const QString& serverVersion) {
    const auto delegate = activeSyncEASTestDelegate();
    const QString agent = delegate ? delegate->userAgentForServerType(serverType) : QString();
    {
        auto fields = fields_.lock();
        fields->serverTypeAsEnum = serverType;
        fields->serverVersion = serverVersion;
        fields->userAgent = agent;
    }
    TvnLogManager::addStringToSupportBundle(agent, kUserAgentSupportKey);
}

QString ActiveSyncEngine::userStringForUsername(const QString& username,
                                                const DeviceProperties& deviceProperties) {
    // Every value is percent-encoded, the device type included: none of them may add a parameter
    // or end the query.
    const QString deviceId = StringUrlEncodeDecode::urlEncode(deviceProperties.deviceId());
    const QString deviceType = StringUrlEncodeDecode::urlEncode(deviceProperties.deviceType());
    if (username.isEmpty())
        return fnd::format(u"DeviceId=%@&DeviceType=%@", deviceId, deviceType);
    return fnd::format(u"User=%@&DeviceId=%@&DeviceType=%@", StringUrlEncodeDecode::urlEncode(username),
                       deviceId, deviceType);
}

std::optional<QString> ActiveSyncEngine::authorizationHeaderStringForUsername(const QString& username,
                                                                              const QString& domain,
                                                                              const QString& password) {
    const QString account = domain.isEmpty() ? username : fnd::format(u"%@\\%@", domain, username);
    if (account.isEmpty())
        return std::nullopt;
    return fnd::format(u"Basic %@",
                       HQHTTPRequest::base64forData(fnd::format(u"%@:%@", account, password).toUtf8()));
}

QString ActiveSyncEngine::baseURLStringForTransportProtocol(const QString& scheme, const QString& hostName,
                                                            quint64 port, const QString& path) {
    const QString fullPath = path.isEmpty() ? kDefaultHostPath : path;
    const bool withoutPort = (scheme == u"https" && port == 443) || (scheme == u"http" && port == 80) ||
                             (scheme != u"https" && scheme != u"http");
    if (withoutPort)
        return fnd::format(u"%@://%@%@", scheme, hostName, fullPath);
    return fnd::format(u"%@://%@:%lu%@", scheme, hostName, static_cast<unsigned long>(port), fullPath);
}

std::optional<fnd::Url> ActiveSyncEngine::makeURL(const QString& command, const QString& extra) const {
    QString text = baseUrlString_.get();
    if (!command.isEmpty())
        text += fnd::format(u"?Cmd=%@&%@", command, urlQueryString());
    if (!extra.isEmpty())
        text += extra;
    return fnd::Url::fromString(text);
}

void ActiveSyncEngine::setHeaders(const HQHTTPRequestPtr& request, bool isPingCommand) const {
    const QString authorization = authorizationHeaderValue();
    if (!authorization.isEmpty())
        request->addRequestHeader(u"Authorization"_s, authorization);
    request->addRequestHeader(u"MS-ASProtocolVersion"_s, easProtocolVersion());
    const QString agent = userAgent();
    if (!agent.isEmpty())
        request->addRequestHeader(u"User-Agent"_s, agent);
    request->changeSettings([&](HQHTTPRequestSettings& settings) {
        settings.allowCompressedResponse = true;
        settings.authenticationScheme = u"Basic"_s;
        settings.shouldPresentCredentialsBeforeChallenge = true;
    });
    if (isPingCommand) {
        request->addRequestHeader(u"Connection"_s, u"close"_s);
    } else {
        const QString key = policyKey();
        request->addRequestHeader(u"X-MS-PolicyKey"_s, key.isEmpty() ? u"0"_s : key);
    }
}

void ActiveSyncEngine::applyTransportPolicy(const HQHTTPRequestPtr& request) {
    const int minimumVersion = ZulManager::minimumTlsProtocolVersion();
    request->changeSettings(
        [&](HQHTTPRequestSettings& settings) { settings.minimumTlsProtocolVersion = minimumVersion; });
}

HQHTTPRequestPtr ActiveSyncEngine::buildHttpPostRequestWithCommand(const QString& command) const {
    const bool ping = command == u"Ping";
    QString name = command;
    QString extra;
    if (!ping && (command.startsWith(u"SmartForward&") || command.startsWith(u"SmartReply&"))) {
        const qsizetype amp = command.indexOf(u'&');
        name = command.left(amp);
        extra = command.mid(amp);
    }
    auto request = HQHTTPRequest::requestWithURL(makeURL(name, extra));
    request->setRequestMethod(u"POST"_s);
    setHeaders(request, ping);
    const bool validates = !acceptAllSslCertificates();
    // GetAttachment carries its attachment's name after the command.
    const QString bounded = name.section(u'&', 0, 0);
    request->changeSettings([&](HQHTTPRequestSettings& settings) {
        settings.shouldWaitToInflateCompressedResponses = false;
        settings.validatesSecureCertificate = validates;
        eas_bounds::applyBounds(settings, bounded, eas_bounds::kindOfCommand(bounded));
    });
    applyTransportPolicy(request);
    return request;
}

HQHTTPRequestPtr ActiveSyncEngine::buildHttpOptionsRequestWithTimeoutSeconds(unsigned seconds) const {
    auto request = HQHTTPRequest::requestWithURL(fnd::Url::fromString(baseUrlString_.get()));
    request->setRequestMethod(u"OPTIONS"_s);
    const QString authorization = authorizationHeaderValue();
    if (!authorization.isEmpty())
        request->addRequestHeader(u"Authorization"_s, authorization);
    const QString agent = userAgent();
    if (!agent.isEmpty())
        request->addRequestHeader(u"User-Agent"_s, agent);
    const bool validates = !acceptAllSslCertificates();
    request->changeSettings([&](HQHTTPRequestSettings& settings) {
        settings.timeOutSeconds = seconds;
        settings.validatesSecureCertificate = validates;
        eas_bounds::applyBounds(settings, u"OPTIONS"_s, eas_bounds::CommandKind::Small);
    });
    applyTransportPolicy(request);
    return request;
}

bool ActiveSyncEngine::isInternetReachable() {
    static const auto reachability = fnd::Reachability::forInternetConnection();
    return reachability->currentStatus() != fnd::Reachability::Status::NotReachable;
}

// Fields ---------------------------------------------------------------------------------------------

// A getter and setter of one of the fields (scalars are passed by value, everything else by reference).
#define ENGINE_FIELD(Type, getter, setter, member)                                                           \
    Type ActiveSyncEngine::getter() const {                                                                  \
        return fields_.get(&Fields::member);                                                                 \
    }                                                                                                        \
    void ActiveSyncEngine::setter(std::conditional_t<std::is_scalar_v<Type>, Type, const Type&> value) {     \
        fields_.set(&Fields::member, value);                                                                 \
    }

ENGINE_FIELD(QString, transportProtocol, setTransportProtocol, transportProtocol)
ENGINE_FIELD(QString, hostName, setHostName, hostName)
ENGINE_FIELD(quint64, hostPort, setHostPort, hostPort)
ENGINE_FIELD(QString, hostPath, setHostPath, hostPath)
ENGINE_FIELD(QString, urlQueryString, setUrlQueryString, urlQueryString)
ENGINE_FIELD(QString, authorizationHeaderValue, setAuthorizationHeaderValue, authorizationHeaderValue)
ENGINE_FIELD(QString, userAgent, setUserAgent, userAgent)
ENGINE_FIELD(QString, serverVersion, setServerVersion, serverVersion)
ENGINE_FIELD(QString, easProtocolVersion, setEasProtocolVersion, easProtocolVersion)
ENGINE_FIELD(QString, policyKey, setPolicyKey, policyKey)
ENGINE_FIELD(bool, acceptAllSslCertificates, setAcceptAllSslCertificates, acceptAllSslCertificates)
ENGINE_FIELD(bool, irmEnabled, setIrmEnabled, irmEnabled)
ENGINE_FIELD(std::shared_ptr<const DeviceProperties>, deviceProperties, setDeviceProperties, deviceProperties)
ENGINE_FIELD(std::shared_ptr<const SessionCapabilities>, sessionCaps, setSessionCaps, sessionCaps)

#undef ENGINE_FIELD

QString ActiveSyncEngine::baseUrlString() const {
    return baseUrlString_.get();
}

quint64 ActiveSyncEngine::serverTypeAsEnum() const {
    return fields_.get(&Fields::serverTypeAsEnum);
}

std::shared_ptr<ActiveSyncEASTestDelegate> ActiveSyncEngine::activeSyncEASTestDelegate() const {
    return fields_.get(&Fields::activeSyncEASTestDelegate).lock();
}

void ActiveSyncEngine::setActiveSyncEASTestDelegate(
    const std::shared_ptr<ActiveSyncEASTestDelegate>& delegate) {
    fields_.set(&Fields::activeSyncEASTestDelegate, delegate);
}
