// The client side of the push listener service's JSON REST interface: the URL builder, the four
// registration requests and their replies, the engine that sends them and the class-method facade.
//
// The listener service keeps the device's registration under a tenant (the device token, a hashed
// ActiveSync device id, a hashed e-mail address, the system and the application id) and answers it
// with an authorization token, the callback URL the Exchange server's EWS push subscription posts to
// and the status frequency that subscription uses. After the EWS subscription the device tells the
// service the subscription id and the folder whose unread count drives the badge; it can later ask
// whether its registration is still known, and delete it.
//
//   Tenant id     GET    {scheme}://{host}/app/?appId={bundle id, lower case}&os=ios&version=v1  200
//   Registration  PUT    {scheme}://{host}/tenant/{tenant}/registration/?version={v}              201
//   Update        PUT    {scheme}://{host}/tenant/{tenant}/update/?version={v}                    202
//   Status        GET    {scheme}://{host}/tenant/{tenant}/{token}/?version={v}          200, 401, 404
//   Delete        DELETE {scheme}://{host}/tenant/{tenant}/{token}/?version={v}                    204
//
// Only the scheme and host of the host policy enter the URLs (its port, path and query do not). The
// tenant id and the token are percent-encoded as one path segment each ("$" stays), so a "/", "?",
// "#" or ".." in them cannot change the request. Every callback runs on the main thread; exactly one
// of a started request's two callbacks runs. Errors are of kListenerServiceErrorDomain: -1 no URL,
// -2 no request, any other code the HTTP status (0 when no reply arrived).
#pragma once

#include "ews_activesync_shared/AsyncOperationHandle.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"
#include "rest/RestAPIEngine.h"
#include "rest/TovrinRestParser.h"
#include "rest/TovrinRestSerializer.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <functional>
#include <memory>
#include <optional>

inline const QString kListenerServiceErrorDomain = QStringLiteral("com.tovrin.listenerservice.error");
inline const QString kListenerServiceAPIVersion = QStringLiteral("v1");

enum ListenerServiceRequestType : int {
    ListenerServiceRequestTypeRegistration = 0,
    ListenerServiceRequestTypeUpdate = 1,
};

// The part of a listener token before the first "$" (the whole token without one): the only part
// log lines ever carry, and only as its SHA-256.
QString listenerTokenLogPart(const QString& token);
// The SHA-256 hex of listenerTokenLogPart.
QString listenerTokenLogHash(const QString& token);

class ListenerServiceURIBuilder {
public:
    // The registration or update URL, or null (logged) when the host does not parse or the type has
    // no path word.
    static QString listenerServiceURLForRequestType(int requestType, const QString& tenantId,
                                                    const QString& listenerServiceHostname,
                                                    const QString& listenerServiceAPIVersion);
    // The status and delete URL, or null (logged).
    static QString listenerServiceURLForListenerServiceHostname(const QString& listenerServiceHostname,
                                                                const QString& tenantId,
                                                                const QString& listenerServiceToken,
                                                                const QString& listenerServiceAPIVersion);
    // The tenant-id query URL, or null when either input is empty or the host does not parse.
    static QString tenantIdURLForHostName(const QString& listenerServiceHostname, const QString& bundleId);
    // "registration", "update" or null.
    static QString stringForRequestType(int requestType);
    // The text as one path segment: everything but letters, digits, "-", "_", "~", "." and "$"
    // percent-encoded, and a segment of dots only encoded whole.
    static QString pathSegment(const QString& text);
};

// ---- Requests ---------------------------------------------------------------------------------------

class ListenerServiceRequest : public TovrinRestSerializer {
public:
    using SuccessCallback = std::function<void(const std::shared_ptr<TovrinRestParser>& response,
                                               const HQHTTPRequestPtr& request)>;
    using FailureCallback = std::function<void(const fnd::Error& error)>;

    // The text of the request's URL, or null.
    virtual QString getURLString() const = 0;
    // The URL as the transport's log lines show it: null for the URL itself; the requests whose path
    // carries the listener token show the SHA-256 of the token's part before "$" in its place.
    virtual QString getLoggedURLString() const { return {}; }

    SuccessCallback successCallback;
    FailureCallback failureCallback;
    QString tenantId;
    QString listenerServiceHostname;
    QString listenerServiceAPIVersion;
};

class ListenerServiceDeviceRegistrationRequest : public ListenerServiceRequest {
public:
    // osVersion is the device's system version. An empty device token is logged and still sent.
    ListenerServiceDeviceRegistrationRequest(const QString& deviceToken, const QString& tenantId,
                                             const QString& listenerServiceHostname,
                                             const QString& emailAddress, const QString& deviceActiveSyncId,
                                             const QString& appId, const QString& listenerServiceAPIVersion);

    // "deviceActiveSyncId" and "emailId" (SHA-256 hex of the UTF-8 bytes), "deviceNotificationId",
    // "OS" "iOS", "OSVersion", "appId".
    std::optional<QVariantMap> keyValues() const override;
    // keyValues with the device token replaced by its SHA-256 hex.
    QVariantMap loggerSafeKeyValues() const;
    QString getURLString() const override;

    QString deviceToken;
    QString osVersion;
    QString emailAddress;
    QString deviceActiveSyncId;
    QString appId;
};

class ListenerServiceUpdateRequest : public ListenerServiceRequest {
public:
    // "authToken", "subscriptionId", "badgeFolderId" (the first badge folder; empty without one).
    std::optional<QVariantMap> keyValues() const override;
    QString getURLString() const override;

    QString registrationToken;
    QString subscriptionId;
    QStringList badgeFolderIds;
    // Kept, never sent.
    QVariantMap deviceInfo;
};

class ListenerServiceDeviceRegistrationStatusRequest : public ListenerServiceRequest {
public:
    QString getURLString() const override;
    QString getLoggedURLString() const override;
    QString listenerServiceToken;
};

class ListenerServiceDeleteRequest : public ListenerServiceRequest {
public:
    QString getURLString() const override;
    QString getLoggedURLString() const override;
    QString registrationToken;
};

// ---- Replies ----------------------------------------------------------------------------------------

class ListenerServiceDeviceRegistrationResponse : public TovrinRestParser {
public:
    using TovrinRestParser::TovrinRestParser;

    // "authToken", or null.
    QString tokenFromServer() const;
    // "statusTimeOut", a number or a numeric text; 0 when absent.
    qint32 statusTimeOut() const;
    // "callbackURL", or null.
    QString callbackURL() const;
    // "tokenExpiry", milliseconds since 1970; 1 January 1970 when absent.
    fnd::Date tokenExpiry() const;
};

class ListenerServiceUpdateResponse : public TovrinRestParser {
public:
    using TovrinRestParser::TovrinRestParser;
};

// ---- Engine and facade ------------------------------------------------------------------------------

// Sends the exchanges with no "Authorization" header. Each method returns a handle wrapping the
// started request (the caller keeps it while the request is in flight), or null with the error set
// (-1 no URL, -2 no request, or the body writer's error).
class ListenerServiceEngine : public RestAPIEngine {
public:
    ListenerServiceEngine() = default;

    std::shared_ptr<AsyncOperationHandle>
    registerDeviceWithRequest(const std::shared_ptr<ListenerServiceDeviceRegistrationRequest>& request,
                              fnd::Error* error);
    std::shared_ptr<AsyncOperationHandle>
    listenerUpdateWithRequest(const std::shared_ptr<ListenerServiceUpdateRequest>& request,
                              fnd::Error* error);
    std::shared_ptr<AsyncOperationHandle> deviceRegistrationStatusRequest(
        const std::shared_ptr<ListenerServiceDeviceRegistrationStatusRequest>& request, fnd::Error* error);
    std::shared_ptr<AsyncOperationHandle>
    deleteRequest(const std::shared_ptr<ListenerServiceDeleteRequest>& request, fnd::Error* error);
};

namespace ListenerServiceManager {
using SuccessCallback = ListenerServiceRequest::SuccessCallback;
using FailureCallback = ListenerServiceRequest::FailureCallback;

std::shared_ptr<AsyncOperationHandle> registerNewDeviceForAPNSWithTenantId(
    const QString& tenantId, const QString& listenerServiceHostname, const QString& deviceToken,
    const QString& appId, const QString& listenerServiceAPIVersion, const QString& emailAddress,
    const QString& deviceActiveSyncId, SuccessCallback successCallback, FailureCallback failureCallback,
    ListenerServiceEngine& engine, fnd::Error* error);
std::shared_ptr<AsyncOperationHandle> updateRegisterDeviceForAPNSWithTenantId(
    const QString& tenantId, const QString& listenerServiceHostname, const QString& listenerServiceToken,
    const QString& listenerServiceAPIVersion, const QString& subscriptionId,
    const QStringList& badgeFolderIds, const QVariantMap& deviceInfo, SuccessCallback successCallback,
    FailureCallback failureCallback, ListenerServiceEngine& engine, fnd::Error* error);
std::shared_ptr<AsyncOperationHandle>
deleteDeviceForAPNSWithTenantId(const QString& tenantId, const QString& listenerServiceHostname,
                                const QString& listenerServiceToken, const QString& listenerServiceAPIVersion,
                                SuccessCallback successCallback, FailureCallback failureCallback,
                                ListenerServiceEngine& engine, fnd::Error* error);
std::shared_ptr<AsyncOperationHandle> deviceRegistrationStatusWithTenantId(
    const QString& tenantId, const QString& listenerServiceHostname, const QString& listenerServiceToken,
    const QString& listenerServiceAPIVersion, SuccessCallback successCallback,
    FailureCallback failureCallback, ListenerServiceEngine& engine, fnd::Error* error);
} // namespace ListenerServiceManager
