// EWSEngine: one account's Exchange Web Services endpoint (SOAP 1.1 over HTTPS). It builds the SOAP
// envelope as an XML tree, posts it through HQHTTPRequest and hands the reply to the request
// object's callbacks on the main thread. Engines are made and looked up through EWSController.
#pragma once

#include "ews/requests/EWSRequest.h"
#include "ews_activesync_shared/AsyncOperationHandle.h"
#include "ews_activesync_shared/ServerAccountInfo.h"
#include "net/http/HQHTTPRequest.h"
#include "platform/foundation/Url.h"

#include <QtCore/QString>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class EWSBaseResponse;
class EWSGetFolderRequest;
class EWSSubscribeRequest;

class EWSEngine : public std::enable_shared_from_this<EWSEngine> {
public:
    // The reply text of an HTTP 200, or null when it was empty.
    using RawDataCallback = std::function<void(const QString& replyText)>;
    // Makes the reply object from the reply text.
    using ParserAllocBlock = std::function<std::shared_ptr<EWSBaseResponse>(const QString& replyText)>;

    // initWithAccountInfo:
    static std::shared_ptr<EWSEngine> create(const ServerAccountInfo& info);
    // Reconfigures the engine in place: credentials, endpoint, certificate switch, user agent.
    // Requests already started keep what they were built with.
    void initWithAccountInfo(const ServerAccountInfo& info);

    void setAccountCredentialsToUsername(const QString& username, const QString& domain,
                                         const QString& password);
    // The user name presented to an NTLM challenge: none for an empty name, the name unchanged when
    // it holds "@", else "DOMAIN\user" (or just the user without a domain).
    static QString ntlmUsernameForUserName(const QString& username, const QString& domain);

    // GetFolder ("GetFolder") and Subscribe ("SubscribeToPushbaseEventNotification"). The outcome
    // reaches the request's own callbacks on the main thread. No handle when the request could not
    // be built (a value XML cannot carry); then no callback runs.
    std::shared_ptr<AsyncOperationHandle> asyncGetFolder(const std::shared_ptr<EWSGetFolderRequest>& request);
    std::shared_ptr<AsyncOperationHandle>
    asyncSubscribeToPushEventNotification(const std::shared_ptr<EWSSubscribeRequest>& request);

    // Sends and, on a non-empty reply of HTTP 200, makes the reply with `parserAllocBlock` and
    // parses it: success callback when it parses, else the failure callback with code 6.
    std::shared_ptr<AsyncOperationHandle>
    performAsyncOperationWithRequest(const std::shared_ptr<EWSRequest>& request, const QString& soapAction,
                                     const QString& operationName, ParserAllocBlock parserAllocBlock);
    // The transport step: sends, and calls `rawDataCallback` with the reply text of an HTTP 200;
    // every other outcome goes to the request's failure callback.
    std::shared_ptr<AsyncOperationHandle> asyncOperation(const std::shared_ptr<EWSRequest>& request,
                                                         const QString& soapAction,
                                                         const QString& operationName,
                                                         RawDataCallback rawDataCallback);

    // A POST to ewsURL with the SOAP headers, time-out, credentials and certificate switch.
    HQHTTPRequestPtr buildHttpPostRequestSoapAction(const QString& soapAction) const;
    // The whole envelope (declaration, soap:Envelope declaring xsi, m, t, soap; empty Header; Body
    // with the request's element) as UTF-8, or the builder's error.
    static fnd::Result<QByteArray> soapEnvelopeForXML(const EWSRequest& request);

    QString ntlmUsername() const;
    std::optional<fnd::Url> ewsURL() const;
    QString password() const;
    QString userAgentString() const;
    bool acceptAllSslCertificates() const;
    void setAcceptAllSslCertificates(bool accept);

    // Public for std::make_shared; use create().
    EWSEngine() = default;

private:
    mutable std::mutex mutex_;
    QString ntlmUsername_;
    std::optional<fnd::Url> ewsURL_;
    QString password_;
    QString userAgentString_;
    bool acceptAllSslCertificates_ = false;
};
