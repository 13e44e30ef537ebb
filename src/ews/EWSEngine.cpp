#include "ews/EWSEngine.h"

#include "ews/EWSNamespaces.h"
#include "ews/ErrorEwsErrors.h"
#include "ews/requests/EWSGetFolderRequest.h"
#include "ews/requests/EWSSubscribeRequest.h"
#include "ews/responses/EWSGetFolderResponse.h"
#include "ews/responses/EWSSubscribeResponse.h"
#include "ews_activesync_shared/UserAgent.h"
#include "logging/TvnLog.h"
#include "logging/TvnLogManager.h"
#include "net/http/HQRequestBounds.h"

namespace {
constexpr double kEwsTimeoutSeconds = 90.0;

// The transport's error, copied (domain, code and user info).
fnd::Error copyOf(const std::optional<fnd::Error>& error) {
    return error ? fnd::Error(error->domain(), error->code(), error->userInfo()) : fnd::Error();
}
QVariant headersForLog(const HQHeaderMap& headers) {
    QVariantMap map;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}
} // namespace

std::shared_ptr<EWSEngine> EWSEngine::create(const ServerAccountInfo& info) {
    auto engine = std::make_shared<EWSEngine>();
    engine->initWithAccountInfo(info);
    return engine;
}

void EWSEngine::initWithAccountInfo(const ServerAccountInfo& info) {
    setAccountCredentialsToUsername(info.username, info.domain, info.password);

    fnd::UrlComponents components;
    (void)components.setScheme(info.transportProtocol);
    components.setHost(info.hostname);
    (void)components.setPort(static_cast<int>(std::min<quint64>(info.hostPort, 65535)));
    components.setPath(info.hostPath.isEmpty() ? QStringLiteral("/EWS/Exchange.asmx") : info.hostPath);
    const std::optional<fnd::Url> url = components.url();

    const QString userAgent = UserAgent::userAgentForMicrosoftExchange();
    {
        std::lock_guard lock(mutex_);
        ewsURL_ = url;
        acceptAllSslCertificates_ = info.acceptAllSslCertificates;
        userAgentString_ = userAgent;
    }
    TvnLogManager::addStringToSupportBundle(userAgent, QStringLiteral("UserAgent_EWS"));
}

void EWSEngine::setAccountCredentialsToUsername(const QString& username, const QString& domain,
                                                const QString& password) {
    const QString ntlm = ntlmUsernameForUserName(username, domain);
    std::lock_guard lock(mutex_);
    ntlmUsername_ = ntlm;
    password_ = password;
}

QString EWSEngine::ntlmUsernameForUserName(const QString& username, const QString& domain) {
    if (username.isEmpty()) {
        TVN_LOG(TVNLOG_INFO,
                u"EWSEngine - no username was provided. Setting NTLM username to nil for future requests");
        return {};
    }
    if (username.contains(u'@')) {
        TVN_LOG(TVNLOG_INFO,
                u"EWS - Detected '@' in username. This assumes we're using UPN user names so domain "
                u"information is ignored");
        return username;
    }
    if (!domain.isEmpty())
        return domain + u'\\' + username;
    return username;
}

QString EWSEngine::ntlmUsername() const {
    std::lock_guard lock(mutex_);
    return ntlmUsername_;
}

std::optional<fnd::Url> EWSEngine::ewsURL() const {
    std::lock_guard lock(mutex_);
    return ewsURL_;
}

QString EWSEngine::password() const {
    std::lock_guard lock(mutex_);
    return password_;
}

QString EWSEngine::userAgentString() const {
    std::lock_guard lock(mutex_);
    return userAgentString_;
}

bool EWSEngine::acceptAllSslCertificates() const {
    std::lock_guard lock(mutex_);
    return acceptAllSslCertificates_;
}

void EWSEngine::setAcceptAllSslCertificates(bool accept) {
    std::lock_guard lock(mutex_);
    acceptAllSslCertificates_ = accept;
}

HQHTTPRequestPtr EWSEngine::buildHttpPostRequestSoapAction(const QString& soapAction) const {
    std::lock_guard lock(mutex_);
    HQHTTPRequestPtr request = HQHTTPRequest::requestWithURL(ewsURL_);
    request->addRequestHeader(QStringLiteral("SOAPAction"), soapAction);
    request->setRequestMethod(QStringLiteral("POST"));
    request->addRequestHeader(QStringLiteral("Content-Type"), QStringLiteral("text/xml; charset=utf-8"));
    request->addRequestHeader(QStringLiteral("User-Agent"), userAgentString_);
    request->changeSettings([&](HQHTTPRequestSettings& settings) {
        settings.timeOutSeconds = kEwsTimeoutSeconds;
        settings.shouldUseRFC2616RedirectBehaviour = true;
        settings.validatesSecureCertificate = !acceptAllSslCertificates_;
        if (!ntlmUsername_.isEmpty()) {
            settings.username = ntlmUsername_;
            settings.password = password_;
        }
        settings.allowCompressedResponse = true;
        // "EWS Subscribe": the action's last segment names the request in a bound's error.
        hq_bounds::applyBounds(settings, hq_bounds::Service::Ews,
                               QStringLiteral("EWS ") + soapAction.section(u'/', -1));
    });
    return request;
}

fnd::Result<QByteArray> EWSEngine::soapEnvelopeForXML(const EWSRequest& request) {
    xml::Document document = xml::Document::create();
    xml::Node envelope = document.createRootElement(QStringLiteral("Envelope"));
    envelope.declareNamespace(QStringLiteral("xsi"), kXmlSchemaInstanceNamespace)
        .declareNamespace(QStringLiteral("m"), kEwsMessagesNamespace)
        .declareNamespace(QStringLiteral("t"), kEwsTypesNamespace)
        .declareNamespace(QStringLiteral("soap"), kSoapEnvelopeNamespace)
        .useNamespace(kSoapEnvelopeNamespace);
    envelope.appendElement(QStringLiteral("Header"), kSoapEnvelopeNamespace);
    xml::Node body = envelope.appendElement(QStringLiteral("Body"), kSoapEnvelopeNamespace);
    request.soapXML(body);
    if (document.buildError())
        return *document.buildError();
    return document.serialize();
}

std::shared_ptr<AsyncOperationHandle> EWSEngine::asyncOperation(const std::shared_ptr<EWSRequest>& request,
                                                                const QString& soapAction,
                                                                const QString& operationName,
                                                                RawDataCallback rawDataCallback) {
    TVN_LOG(TVNLOG_INFO, u"EWS operation name=%@", operationName);
    auto envelope = soapEnvelopeForXML(*request);
    if (!envelope) {
        TVN_LOG(TVNLOG_ERROR, u"Cannot build the SOAP request for operationName=%@: %@", operationName,
                envelope.error());
        return nullptr;
    }
    HQHTTPRequestPtr httpRequest = buildHttpPostRequestSoapAction(soapAction);
    httpRequest->appendPostData(*envelope);

    // The handlers hold the HTTP request without owning it (it owns them) and own the request
    // object and the raw-data callback.
    std::weak_ptr<HQHTTPRequest> weakRequest = httpRequest;
    httpRequest->setCompletionBlock([weakRequest, request, operationName, rawDataCallback]() {
        HQHTTPRequestPtr http = weakRequest.lock();
        if (!http)
            return;
        const QString text = http->responseString();
        const QString replyText = text.isEmpty() ? QString() : text;
        const int status = http->responseStatusCode();
        const std::optional<fnd::Error> transportError = http->error();
        TVN_LOG(TVNLOG_INFO, u"Inside completion block for operationName=%@", operationName);
        if (transportError) {
            const fnd::Error copy = copyOf(transportError);
            TVN_LOG(TVNLOG_ERROR, u"Received error domain %@ from HQHttpRequest with error code %ld",
                    copy.domain(), copy.code());
            request->callFailure(copy);
            return;
        }
        TVN_LOG(TVNLOG_INFO, u"Received HTTP status code %d for operationName=%@", status, operationName);
        if (status == 200) {
            TVN_LOG(TVNLOG_INFO, u"Received response string content for operationName=%@", operationName);
            rawDataCallback(replyText);
        } else if (status == 500) {
            TVN_LOG(TVNLOG_ERROR, u"Received a HTTP 500 server error, responseHeaders=%@,responseString=%@",
                    headersForLog(http->responseHeaders()), replyText);
            request->callFailure(ErrorEwsErrors::ewsInvalidResponseError());
        } else {
            TVN_LOG(TVNLOG_ERROR, u"Received unexpected response of %d for operationName=%@", status,
                    operationName);
            request->callFailure(ErrorEwsErrors::ewsInvalidResponseError());
        }
    });
    httpRequest->setFailedBlock([weakRequest, request]() {
        HQHTTPRequestPtr http = weakRequest.lock();
        if (!http)
            return;
        const fnd::Error copy = copyOf(http->error());
        TVN_LOG(TVNLOG_ERROR, u"Received error domain %@ from HQHttpRequest with error code %ld",
                copy.domain(), copy.code());
        request->callFailure(copy);
    });
    httpRequest->startAsynchronous();
    return std::make_shared<AsyncOperationHandle>(httpRequest, operationName);
}

std::shared_ptr<AsyncOperationHandle>
EWSEngine::performAsyncOperationWithRequest(const std::shared_ptr<EWSRequest>& request,
                                            const QString& soapAction, const QString& operationName,
                                            ParserAllocBlock parserAllocBlock) {
    return asyncOperation(request, soapAction, operationName,
                          [request, parserAllocBlock](const QString& replyText) {
                              if (replyText.isEmpty()) {
                                  TVN_LOG(TVNLOG_ERROR, u"Received zero length response data");
                                  request->callFailure(ErrorEwsErrors::ewsInvalidResponseError());
                                  return;
                              }
                              std::shared_ptr<EWSBaseResponse> response = parserAllocBlock(replyText);
                              if (response && response->parse(nullptr))
                                  request->callSuccess(response);
                              else
                                  request->callFailure(ErrorEwsErrors::ewsResponseParseError());
                          });
}

std::shared_ptr<AsyncOperationHandle>
EWSEngine::asyncGetFolder(const std::shared_ptr<EWSGetFolderRequest>& request) {
    return performAsyncOperationWithRequest(
        request, kEwsMessagesNamespace + QStringLiteral("/GetFolder"), QStringLiteral("GetFolder"),
        [](const QString& text) { return std::make_shared<EWSGetFolderResponse>(text); });
}

std::shared_ptr<AsyncOperationHandle>
EWSEngine::asyncSubscribeToPushEventNotification(const std::shared_ptr<EWSSubscribeRequest>& request) {
    return performAsyncOperationWithRequest(
        request, kEwsMessagesNamespace + QStringLiteral("/Subscribe"),
        QStringLiteral("SubscribeToPushbaseEventNotification"),
        [](const QString& text) { return std::make_shared<EWSSubscribeResponse>(text); });
}
