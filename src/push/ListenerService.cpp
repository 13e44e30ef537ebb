/*
 * Builds and sends the four exchanges that register a device for push, update it, read its
 * registration status and delete it. A ListenerServiceManager function fills a request object and
 * hands it to ListenerServiceEngine; registration and update first serialize a body, then
 * sendListenerExchange takes the URL from the request, starts the call and wraps it in a handle.
 * What goes wrong up to that point is reported as a null handle with the error argument. Once a
 * reply is in, finishListenerRequest picks success or failure by HTTP status. The reply closure
 * co-owns the request, keeping its callbacks alive.
 */
#include "push/ListenerService.h"

#include "logging/TvnLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/StringFormat.h"
#include "platform/foundation/Url.h"
#include "util/StringUtils.h"

using namespace Qt::StringLiterals;

namespace {

// The scheme and host of the host policy text, or nothing (logged): the text trimmed, "https://" in
// front when it starts with neither "http:" nor "https:" (any case); its port, path and query are
// not used.
std::optional<std::pair<QString, QString>> listenerSchemeAndHost(const QString& hostname) {
    QString text = hostname.trimmed();
    const bool httpScheme =
        text.startsWith(u"http:"_s, Qt::CaseInsensitive) || text.startsWith(u"https:"_s, Qt::CaseInsensitive);
    if (!httpScheme && !text.contains(u"://"_s))
        text.prepend(u"https://"_s);
    const auto url = httpScheme || text.startsWith(u"https://"_s) ? fnd::Url::fromString(text) : std::nullopt;
    const QString host = url ? url->host().value_or(QString()) : QString();
    // Text that does not parse and a URL without a host both arrive here as an empty host. Past
    // this test `url` therefore holds a value and may be dereferenced.
    if (host.isEmpty()) {
        TVN_LOG(TVNLOG_ERROR, u"Error parsing servername %@", hostname);
        return std::nullopt;
    }
    // Lower-cased because the prefix test above ignores case: "HTTP:" is accepted and comes out as
    // "http".
    return std::make_pair(url->scheme().value_or(u"https"_s).toLower(), host);
}

// The text as a URL when it parses, else null.
QString checkedUrlText(const QString& text) {
    // The builders test the result with isEmpty(), so text that does not parse takes the same
    // logged path as a missing tenant.
    const auto url = fnd::Url::fromString(text);
    return url ? url->absoluteString() : QString();
}

fnd::Error listenerError(qint64 code, const QString& description = {}) {
    // Without a description the error carries only its domain and code. A refused registration is
    // reported that way, since it passes no failure format.
    if (description.isEmpty())
        return fnd::Error(QString(kListenerServiceErrorDomain), code);
    return fnd::Error::withDescription(QString(kListenerServiceErrorDomain), code, description);
}

// Being negative, -1 here and -2 below cannot be confused with an HTTP status, nor with the 0 that
// finishListenerRequest uses for a reply that did not arrive whole.
fnd::Error noUrlError(const QString& query) {
    return listenerError(-1, u"The URL string returned for the %1 was nil - this may indicate a problem with "
                             u"the push notification policies"_s.arg(query));
}

// serializedBody falls back to the same code -2 but without a description, so only the text tells
// a call that did not start from a body that could not be written.
fnd::Error noRequestError(const QString& query) {
    return listenerError(-2, u"Failed to build the network request object for the %1 - this may indicate a "
                             u"low memory situation"_s.arg(query));
}

// Hands the finished request to exactly one of the request's callbacks: success for the accepted
// codes, else failure with the status as code (and the description, when given, filled with it).
void finishListenerRequest(const std::shared_ptr<ListenerServiceRequest>& request,
                           const RestAPIEngine::ResponsePtr& response, const HQHTTPRequestPtr& http,
                           std::initializer_list<int> accepted, const QString& failureFormat) {
    // A reply that did not arrive whole is a network failure, whatever its status line said; a
    // refused authentication (401) is the server's answer.
    int status = http ? http->responseStatusCode() : 0;
    // A 200 whose request also carries an error becomes 0, the value a missing `http` has already.
    // No accepted list contains 0, so both reach the failure callback with code 0. A 401 keeps its
    // number, which lets the status request accept it.
    if (status != 401 && http && http->error())
        status = 0;
    if (std::find(accepted.begin(), accepted.end(), status) != accepted.end()) {
        // The cast gives null when the response is null or is not a TovrinRestParser, so a success
        // callback has to expect a null parser.
        if (request->successCallback)
            request->successCallback(std::dynamic_pointer_cast<TovrinRestParser>(response), http);
        // An accepted status ends here even when no success callback is set; without the return it
        // would also be reported as a failure.
        return;
    }
    if (request->failureCallback)
        request->failureCallback(
            listenerError(status, failureFormat.isEmpty() ? QString() : fnd::format(failureFormat, status)));
}

} // namespace

// Cuts a token at its first '$' for logging: "abc$def" gives "abc", a token without '$' is
// returned whole, and one that starts with '$' gives an empty text.
QString listenerTokenLogPart(const QString& token) {
    const qsizetype dollar = token.indexOf(u'$');
    return dollar < 0 ? token : token.left(dollar);
}

// Only the part before '$' is hashed, so tokens that differ only after it have the same hash in
// the log.
QString listenerTokenLogHash(const QString& token) {
    return StringUtils::sha256Hash(listenerTokenLogPart(token));
}

// ---- ListenerServiceURIBuilder ------------------------------------------------------------------------

QString ListenerServiceURIBuilder::pathSegment(const QString& text) {
    // '/', '?' and '%' are not in the set and get escaped, so a tenant or token holding them stays
    // one path segment. '$' is in it, so a token keeps its separator as it is.
    static const fnd::UrlCharacterSet allowed = fnd::UrlCharacterSet::alphanumerics().adding(u"-_~.$");
    QString segment = fnd::percentEncode(text, allowed);
    // URL readers take "." and ".." as steps within the path, so a segment made only of dots has
    // them escaped: ".." becomes "%2E%2E". "a.b" has 1 dot in 3 characters and is left alone.
    if (!segment.isEmpty() && segment.count(u'.') == segment.size())
        segment.replace(u"."_s, u"%2E"_s);
    return segment;
}

// A type without a word of its own gives an empty text, which the URL builder treats as a failure.
QString ListenerServiceURIBuilder::stringForRequestType(int requestType) {
    switch (requestType) {
    case ListenerServiceRequestTypeRegistration:
        return u"registration"_s;
    case ListenerServiceRequestTypeUpdate:
        return u"update"_s;
    default:
        return {};
    }
}

QString
ListenerServiceURIBuilder::listenerServiceURLForRequestType(int requestType, const QString& tenantId,
                                                            const QString& listenerServiceHostname,
                                                            const QString& listenerServiceAPIVersion) {
    // An unusable host has been logged by the helper already, so this returns without a second
    // message.
    const auto schemeAndHost = listenerSchemeAndHost(listenerServiceHostname);
    if (!schemeAndHost)
        return {};
    const QString word = stringForRequestType(requestType);
    QString url;
    // An empty tenant would leave "/tenant//update/" and so a path with a different meaning. With
    // tenant "t1", the update type and version "v1" the URL ends in
    // "/tenant/t1/update/?version=v1".
    if (!word.isEmpty() && !tenantId.isEmpty()) {
        url = checkedUrlText(
            fnd::format(u"%@://%@/tenant/%@/%@/?version=%@", schemeAndHost->first, schemeAndHost->second,
                        pathSegment(tenantId), word,
                        fnd::percentEncode(listenerServiceAPIVersion,
                                           fnd::UrlCharacterSet::alphanumerics().adding(u"-_.~"))));
    }
    // One message covers an unknown type, an empty tenant and a URL that does not parse. The
    // logged values tell them apart: for an unknown type requestType is empty.
    if (url.isEmpty())
        TVN_LOG(TVNLOG_ERROR,
                u"Failed to create URL in listenerServiceURLForRequestType with "
                u"protocol=%@,listenerServiceHostname=%@,"
                u"tenantId=%@,requestType=%@,API version=%@",
                schemeAndHost->first, schemeAndHost->second, tenantId, word, listenerServiceAPIVersion);
    return url;
}

// Addresses one registration by its token where the builder above has the type word, for example
// "/tenant/t1/abc$d/?version=v1". The same method serves the real URL and the one for the log,
// which passes a hash as the token.
QString ListenerServiceURIBuilder::listenerServiceURLForListenerServiceHostname(
    const QString& listenerServiceHostname, const QString& tenantId, const QString& listenerServiceToken,
    const QString& listenerServiceAPIVersion) {
    const auto schemeAndHost = listenerSchemeAndHost(listenerServiceHostname);
    if (!schemeAndHost)
        return {};
    QString url;
    if (!tenantId.isEmpty() && !listenerServiceToken.isEmpty()) {
        url = checkedUrlText(
            fnd::format(u"%@://%@/%@/%@/%@/?%@=%@", schemeAndHost->first, schemeAndHost->second, u"tenant"_s,
                        pathSegment(tenantId), pathSegment(listenerServiceToken), u"version"_s,
                        fnd::percentEncode(listenerServiceAPIVersion,
                                           fnd::UrlCharacterSet::alphanumerics().adding(u"-_.~"))));
    }
    // The message names the inputs except the token, which must not reach the log in plain form.
    if (url.isEmpty())
        TVN_LOG(TVNLOG_ERROR,
                u"Failed to create URL in listenerServiceURLForListenerServiceHostname with protocol=%@,"
                u"listenerServiceHostname=%@,tenantId=%@,API version=%@",
                schemeAndHost->first, schemeAndHost->second, tenantId, listenerServiceAPIVersion);
    return url;
}

QString ListenerServiceURIBuilder::tenantIdURLForHostName(const QString& listenerServiceHostname,
                                                          const QString& bundleId) {
    // Missing input returns an empty text without a log entry, unlike a host that cannot be used.
    if (listenerServiceHostname.isEmpty() || bundleId.isEmpty())
        return {};
    const auto schemeAndHost = listenerSchemeAndHost(listenerServiceHostname);
    if (!schemeAndHost)
        return {};
    // Assembled from components, which leaves the query's escaping to UrlComponents. A bundle
    // "Com.App" gives "/app/?appId=com.app&os=ios&version=v1"; the version is fixed here and does
    // not follow the API version of the other requests.
    fnd::UrlComponents components;
    if (!components.setScheme(schemeAndHost->first))
        return {};
    components.setHost(schemeAndHost->second);
    components.setPath(u"/app/"_s);
    components.setQueryItems(std::vector<fnd::UrlQueryItem>{
        fnd::UrlQueryItem{u"appId"_s, bundleId.toLower()},
        fnd::UrlQueryItem{u"os"_s, u"ios"_s},
        fnd::UrlQueryItem{u"version"_s, u"v1"_s},
    });
    const auto url = components.url();
    return url ? url->absoluteString() : QString();
}

// ---- Requests ---------------------------------------------------------------------------------------

ListenerServiceDeviceRegistrationRequest::ListenerServiceDeviceRegistrationRequest(
    const QString& deviceToken_, const QString& tenantId_, const QString& listenerServiceHostname_,
    const QString& emailAddress_, const QString& deviceActiveSyncId_, const QString& appId_,
    const QString& listenerServiceAPIVersion_)
    : deviceToken(deviceToken_)
    , osVersion(fnd::Device::systemVersion())
    , emailAddress(emailAddress_)
    , deviceActiveSyncId(deviceActiveSyncId_)
    , appId(appId_) {
    tenantId = tenantId_;
    listenerServiceHostname = listenerServiceHostname_;
    listenerServiceAPIVersion = listenerServiceAPIVersion_;
    // Only logged: the request is still built, and nothing later in the registration path stops it
    // for this reason.
    if (deviceToken.isEmpty())
        TVN_LOG(TVNLOG_ERROR, u"device token cannot be empty");
}

// The mail address and the ActiveSync id leave the device only as SHA-256 hashes, while the device
// token and the app id go out as they are.
std::optional<QVariantMap> ListenerServiceDeviceRegistrationRequest::keyValues() const {
    return QVariantMap{
        {u"deviceActiveSyncId"_s, StringUtils::sha256Hash(deviceActiveSyncId)},
        {u"emailId"_s, StringUtils::sha256Hash(emailAddress)},
        {u"deviceNotificationId"_s, deviceToken},
        {u"OS"_s, u"iOS"_s},
        {u"OSVersion"_s, osVersion},
        {u"appId"_s, appId},
    };
}

QVariantMap ListenerServiceDeviceRegistrationRequest::loggerSafeKeyValues() const {
    QVariantMap values = keyValues().value_or(QVariantMap());
    // insert() replaces the plain token already in the map. A new key in keyValues() is logged as
    // it stands unless it is replaced here too. The hash covers the whole device token, with no
    // cut at '$'.
    values.insert(u"deviceNotificationId"_s, StringUtils::sha256Hash(deviceToken));
    return values;
}

QString ListenerServiceDeviceRegistrationRequest::getURLString() const {
    return ListenerServiceURIBuilder::listenerServiceURLForRequestType(
        ListenerServiceRequestTypeRegistration, tenantId, listenerServiceHostname, listenerServiceAPIVersion);
}

// The server gets one badge folder, the first of the list; an empty list sends an empty text under
// the same key, so the key is present either way.
std::optional<QVariantMap> ListenerServiceUpdateRequest::keyValues() const {
    return QVariantMap{
        {u"authToken"_s, registrationToken},
        {u"subscriptionId"_s, subscriptionId},
        {u"badgeFolderId"_s, badgeFolderIds.isEmpty() ? QString(u""_s) : badgeFolderIds.first()},
    };
}

// The token is not part of this URL; it travels in the body as authToken.
QString ListenerServiceUpdateRequest::getURLString() const {
    return ListenerServiceURIBuilder::listenerServiceURLForRequestType(
        ListenerServiceRequestTypeUpdate, tenantId, listenerServiceHostname, listenerServiceAPIVersion);
}

QString ListenerServiceDeviceRegistrationStatusRequest::getURLString() const {
    return ListenerServiceURIBuilder::listenerServiceURLForListenerServiceHostname(
        listenerServiceHostname, tenantId, listenerServiceToken, listenerServiceAPIVersion);
}

QString ListenerServiceDeleteRequest::getURLString() const {
    return ListenerServiceURIBuilder::listenerServiceURLForListenerServiceHostname(
        listenerServiceHostname, tenantId, registrationToken, listenerServiceAPIVersion);
}

// The real URL with the token replaced by its hash. Every other part is built the same way, so a
// log entry can still be matched to its request by host and tenant.
QString ListenerServiceDeviceRegistrationStatusRequest::getLoggedURLString() const {
    return ListenerServiceURIBuilder::listenerServiceURLForListenerServiceHostname(
        listenerServiceHostname, tenantId, listenerTokenLogHash(listenerServiceToken),
        listenerServiceAPIVersion);
}

QString ListenerServiceDeleteRequest::getLoggedURLString() const {
    return ListenerServiceURIBuilder::listenerServiceURLForListenerServiceHostname(
        listenerServiceHostname, tenantId, listenerTokenLogHash(registrationToken),
        listenerServiceAPIVersion);
}

// ---- Replies ----------------------------------------------------------------------------------------

QString ListenerServiceDeviceRegistrationResponse::tokenFromServer() const {
    return parseForString(jsonDictionary().value(u"authToken"_s));
}

qint32 ListenerServiceDeviceRegistrationResponse::statusTimeOut() const {
    return parseInt(jsonDictionary().value(u"statusTimeOut"_s));
}

QString ListenerServiceDeviceRegistrationResponse::callbackURL() const {
    return parseForString(jsonDictionary().value(u"callbackURL"_s));
}

fnd::Date ListenerServiceDeviceRegistrationResponse::tokenExpiry() const {
    // The reply counts in milliseconds and Date in seconds: 1500 becomes 1.5. A missing or
    // non-numeric value gives the start of 1970, which a comparison with the current time sees as
    // expired.
    const QVariant value = jsonDictionary().value(u"tokenExpiry"_s);
    bool ok = false;
    const double milliseconds = value.toDouble(&ok);
    return fnd::Date::fromTimeIntervalSince1970(ok ? milliseconds / 1000.0 : 0.0);
}

// ---- Engine -----------------------------------------------------------------------------------------

namespace {

// The method name goes into log messages and the handle, the query name into error descriptions.
// Both must be null-terminated literals, as only the pointers are kept and QStringView finds the
// length from the terminator.
struct ListenerExchange {
    const char16_t* methodName;
    const char16_t* queryName;
};

// Steps 2 to 5 of every exchange: URL, optional body log, start, handle.
template <typename Start>
std::shared_ptr<AsyncOperationHandle>
sendListenerExchange(const ListenerServiceRequest& request, const ListenerExchange& exchange,
                     fnd::Error* error, const std::function<void(const QString&)>& logBody, Start start) {
    // `start` and `logBody` are called before this function returns and are not kept, so the
    // callers' lambdas may capture their locals by reference. An empty URL stops the exchange
    // before either is called.
    const QString urlString = request.getURLString();
    if (urlString.isEmpty()) {
        TVN_LOG(TVNLOG_ERROR, u"nil URL string was returned in %@ - failing",
                QStringView(exchange.methodName).toString());
        fnd::setError(error, noUrlError(QStringView(exchange.queryName).toString()));
        return nullptr;
    }
    // Registration alone passes a body logger; the other exchanges pass an empty function, which
    // must not be called.
    if (logBody)
        logBody(urlString);
    const HQHTTPRequestPtr http = start(urlString);
    if (!http) {
        TVN_LOG(TVNLOG_ERROR, u"Failed to build HTTP request in %@",
                QStringView(exchange.methodName).toString());
        fnd::setError(error, noRequestError(QStringView(exchange.queryName).toString()));
        return nullptr;
    }
    return std::make_shared<AsyncOperationHandle>(http, QStringView(exchange.methodName).toString());
}

std::optional<QByteArray> serializedBody(const TovrinRestSerializer& request, fnd::Error* error) {
    // A local error is used so that a serializer which fails without filling it in can be
    // recognized by the empty domain; the caller then still gets an error, with code -2.
    fnd::Error writeError;
    auto body = request.serialize(&writeError);
    if (!body)
        fnd::setError(error, writeError.domain().isEmpty() ? listenerError(-2) : writeError);
    return body;
}

} // namespace

std::shared_ptr<AsyncOperationHandle> ListenerServiceEngine::registerDeviceWithRequest(
    const std::shared_ptr<ListenerServiceDeviceRegistrationRequest>& request, fnd::Error* error) {
    // The body is written before the URL is built, so when both would fail the caller sees the
    // serialization error.
    const auto body = serializedBody(*request, error);
    if (!body)
        return nullptr;
    const ListenerExchange exchange{u"registerDeviceWithRequest", u"device registration query"};
    auto logBody = [&](const QString& url) {
        // Uses the map with the hashed token, not the body that is sent. Removing the quotes turns
        // {"OS":"iOS"} into {OS:iOS}; if the map cannot be serialized, an empty text is logged and
        // the request goes on.
        QString safe = QString::fromUtf8(
            fnd::Json::serialize(QVariant(request->loggerSafeKeyValues())).valueOr(QByteArray()));
        safe.remove(u'"');
        TVN_LOG(TVNLOG_INFO, u"listener service registration - keyValues=%@, URL=%@", safe, url);
    };
    return sendListenerExchange(*request, exchange, error, logBody, [&](const QString& url) {
        return postAsyncPutRequestForSingleObjectWithUrlString(
            url, *body,
            [](const std::optional<QByteArray>& data) {
                return std::make_shared<ListenerServiceDeviceRegistrationResponse>(data);
            },
            [request](const ResponsePtr& response, const HQHTTPRequestPtr& http) {
                // Only 201 counts as registered: a 200 goes to the failure callback with code 200.
                // The closure holds the request by value, since the caller's own pointer may be
                // gone when the reply arrives.
                finishListenerRequest(request, response, http, {201}, QString());
            });
    });
}

std::shared_ptr<AsyncOperationHandle>
ListenerServiceEngine::listenerUpdateWithRequest(const std::shared_ptr<ListenerServiceUpdateRequest>& request,
                                                 fnd::Error* error) {
    const auto body = serializedBody(*request, error);
    if (!body)
        return nullptr;
    const ListenerExchange exchange{u"listenerUpdateWithRequest", u"device update query"};
    return sendListenerExchange(*request, exchange, error, {}, [&](const QString& url) {
        return postAsyncPutRequestForSingleObjectWithUrlString(
            url, *body,
            [](const std::optional<QByteArray>& data) {
                return std::make_shared<ListenerServiceUpdateResponse>(data);
            },
            [request](const ResponsePtr& response, const HQHTTPRequestPtr& http) {
                // Only 202 is a success here. For a 500 the description ends in "HTTP status 500"
                // and the error code is 500 as well.
                finishListenerRequest(request, response, http, {202},
                                      u"Listener service update request failed with HTTP status %d"_s);
            });
    });
}

std::shared_ptr<AsyncOperationHandle> ListenerServiceEngine::deviceRegistrationStatusRequest(
    const std::shared_ptr<ListenerServiceDeviceRegistrationStatusRequest>& request, fnd::Error* error) {
    const ListenerExchange exchange{u"deviceRegistrationStatusRequest", u"device status registration query"};
    return sendListenerExchange(*request, exchange, error, {}, [&](const QString& url) {
        // The last argument is the URL with the hashed token, passed beside the real one because
        // the token is part of the path.
        return postAsyncGetRequestForSingleObjectWithUrlString(
            url,
            [](const std::optional<QByteArray>& data) { return std::make_shared<TovrinRestParser>(data); },
            [request](const ResponsePtr& response, const HQHTTPRequestPtr& http) {
                // 401 and 404 are answers about the registration, not failures of the query, so
                // they reach the success callback. That callback has to read the status from the
                // `http` it is given before it takes the device as registered.
                finishListenerRequest(
                    request, response, http, {200, 401, 404},
                    u"Listener service registration status request failed with HTTP status %d"_s);
            },
            request->getLoggedURLString());
    });
}

std::shared_ptr<AsyncOperationHandle>
ListenerServiceEngine::deleteRequest(const std::shared_ptr<ListenerServiceDeleteRequest>& request,
                                     fnd::Error* error) {
    const ListenerExchange exchange{u"deleteRequest", u"device delete query"};
    return sendListenerExchange(*request, exchange, error, {}, [&](const QString& url) {
        return postAsyncDeleteRequestWithUrlString(
            url,
            [](const std::optional<QByteArray>& data) { return std::make_shared<TovrinRestParser>(data); },
            [request](const ResponsePtr& response, const HQHTTPRequestPtr& http) {
                // Only 204 is a success. Deleting a registration the server answers with 404
                // therefore ends in the failure callback with code 404, unlike the status request.
                finishListenerRequest(request, response, http, {204},
                                      u"Listener service delete request failed with HTTP status %d"_s);
            },
            request->getLoggedURLString());
    });
}

// ---- Facade -----------------------------------------------------------------------------------------

namespace ListenerServiceManager {

std::shared_ptr<AsyncOperationHandle> registerNewDeviceForAPNSWithTenantId(
    const QString& tenantId, const QString& listenerServiceHostname, const QString& deviceToken,
    const QString& appId, const QString& listenerServiceAPIVersion, const QString& emailAddress,
    const QString& deviceActiveSyncId, SuccessCallback successCallback, FailureCallback failureCallback,
    ListenerServiceEngine& engine, fnd::Error* error) {
    auto request = std::make_shared<ListenerServiceDeviceRegistrationRequest>(
        deviceToken, tenantId, listenerServiceHostname, emailAddress, deviceActiveSyncId, appId,
        listenerServiceAPIVersion);
    // The callbacks must be in place before the engine call, as the reply closure reads them from
    // this shared request. Once this function returns, that closure is what keeps the request
    // alive.
    request->successCallback = std::move(successCallback);
    request->failureCallback = std::move(failureCallback);
    return engine.registerDeviceWithRequest(request, error);
}

std::shared_ptr<AsyncOperationHandle> updateRegisterDeviceForAPNSWithTenantId(
    const QString& tenantId, const QString& listenerServiceHostname, const QString& listenerServiceToken,
    const QString& listenerServiceAPIVersion, const QString& subscriptionId,
    const QStringList& badgeFolderIds, const QVariantMap& deviceInfo, SuccessCallback successCallback,
    FailureCallback failureCallback, ListenerServiceEngine& engine, fnd::Error* error) {
    auto request = std::make_shared<ListenerServiceUpdateRequest>();
    request->tenantId = tenantId;
    request->listenerServiceHostname = listenerServiceHostname;
    request->listenerServiceAPIVersion = listenerServiceAPIVersion;
    // The token the server issued at registration becomes the authToken of the body.
    request->registrationToken = listenerServiceToken;
    request->subscriptionId = subscriptionId;
    request->badgeFolderIds = badgeFolderIds;
    request->deviceInfo = deviceInfo;
    request->successCallback = std::move(successCallback);
    request->failureCallback = std::move(failureCallback);
    auto handle = engine.listenerUpdateWithRequest(request, error);
    // The engine has filled in `error` by now; this adds a log entry and passes the null handle
    // on.
    if (!handle)
        TVN_LOG(TVNLOG_ERROR, u"Post condition failed");
    return handle;
}

std::shared_ptr<AsyncOperationHandle>
deleteDeviceForAPNSWithTenantId(const QString& tenantId, const QString& listenerServiceHostname,
                                const QString& listenerServiceToken, const QString& listenerServiceAPIVersion,
                                SuccessCallback successCallback, FailureCallback failureCallback,
                                ListenerServiceEngine& engine, fnd::Error* error) {
    auto request = std::make_shared<ListenerServiceDeleteRequest>();
    request->tenantId = tenantId;
    request->listenerServiceHostname = listenerServiceHostname;
    request->listenerServiceAPIVersion = listenerServiceAPIVersion;
    // Here the token selects the registration through the URL path, and the request has no body.
    request->registrationToken = listenerServiceToken;
    request->successCallback = std::move(successCallback);
    request->failureCallback = std::move(failureCallback);
    return engine.deleteRequest(request, error);
}

std::shared_ptr<AsyncOperationHandle> deviceRegistrationStatusWithTenantId(
    const QString& tenantId, const QString& listenerServiceHostname, const QString& listenerServiceToken,
    const QString& listenerServiceAPIVersion, SuccessCallback successCallback,
    FailureCallback failureCallback, ListenerServiceEngine& engine, fnd::Error* error) {
    auto request = std::make_shared<ListenerServiceDeviceRegistrationStatusRequest>();
    request->tenantId = tenantId;
    request->listenerServiceHostname = listenerServiceHostname;
    request->listenerServiceAPIVersion = listenerServiceAPIVersion;
    // This request keeps the token under another member name than update and delete do, and its
    // URL methods read that member.
    request->listenerServiceToken = listenerServiceToken;
    request->successCallback = std::move(successCallback);
    request->failureCallback = std::move(failureCallback);
    return engine.deviceRegistrationStatusRequest(request, error);
}

} // namespace ListenerServiceManager
