// The receivers of an HQHTTPRequest's callbacks: the delegate, the queue and the progress delegates.
//
// Every operation is optional: a receiver answers respondsTo() for the operations it implements,
// and only those are called. The configurable operation names of a request (didStartSelector and the
// others) hold one of the HQDelegateOperation values.
#pragma once

#include "platform/foundation/Url.h"
#include "platform/net/HttpCookie.h"

#include <QtCore/QByteArray>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <memory>
#include <optional>
#include <vector>

class HQHTTPRequest;
using HQHTTPRequestPtr = std::shared_ptr<HQHTTPRequest>;
// Response header fields: name (as received) to value, names looked up ignoring case.
using HQHeaderMap = QMap<QString, QString>;

enum class HQDelegateOperation {
    RequestStarted,                      // requestStarted:
    RequestDidReceiveResponseHeaders,    // request:didReceiveResponseHeaders:
    RequestWillRedirectToURL,            // request:willRedirectToURL:
    RequestFinished,                     // requestFinished:
    RequestFailed,                       // requestFailed:
    RequestRedirected,                   // requestRedirected:
    RequestAppliedCookies,               // request:appliedCookies:
    RequestFoundCookiesInResponse,       // request:foundCookiesInResponse:
    RequestDidReceiveData,               // request:didReceiveData:
    AuthenticationNeededForRequest,      // authenticationNeededForRequest:
    ProxyAuthenticationNeededForRequest, // proxyAuthenticationNeededForRequest:
    SetProgress,                         // setProgress:
    RequestDidReceiveBytes,              // request:didReceiveBytes:
    RequestDidSendBytes,                 // request:didSendBytes:
    RequestIncrementDownloadSizeBy,      // request:incrementDownloadSizeBy:
    RequestIncrementUploadSizeBy,        // request:incrementUploadSizeBy:
};

class HQHTTPRequestDelegate {
public:
    virtual ~HQHTTPRequestDelegate() = default;
    virtual bool respondsTo(HQDelegateOperation operation) const = 0;

    virtual void requestStarted(const HQHTTPRequestPtr&) {}
    virtual void requestDidReceiveResponseHeaders(const HQHTTPRequestPtr&, const HQHeaderMap&) {}
    virtual void requestWillRedirectToURL(const HQHTTPRequestPtr&, const fnd::Url&) {}
    virtual void requestFinished(const HQHTTPRequestPtr&) {}
    virtual void requestFailed(const HQHTTPRequestPtr&) {}
    virtual void requestRedirected(const HQHTTPRequestPtr&) {}
    virtual void requestAppliedCookies(const HQHTTPRequestPtr&, const std::vector<net::HttpCookie>&) {}
    virtual void requestFoundCookiesInResponse(const HQHTTPRequestPtr&, const std::vector<net::HttpCookie>&) {
    }
    virtual void requestDidReceiveData(const HQHTTPRequestPtr&, const QByteArray&) {}
    virtual void authenticationNeededForRequest(const HQHTTPRequestPtr&) {}
    virtual void proxyAuthenticationNeededForRequest(const HQHTTPRequestPtr&) {}
};

class HQProgressDelegate {
public:
    virtual ~HQProgressDelegate() = default;
    virtual bool respondsTo(HQDelegateOperation operation) const = 0;

    virtual void setProgress(float) {}
    virtual void requestDidReceiveBytes(const HQHTTPRequestPtr&, qint64) {}
    virtual void requestDidSendBytes(const HQHTTPRequestPtr&, qint64) {}
    virtual void requestIncrementDownloadSizeBy(const HQHTTPRequestPtr&, qint64) {}
    virtual void requestIncrementUploadSizeBy(const HQHTTPRequestPtr&, qint64) {}
};

// The second receiver (`queue`) answers both protocols.
class HQHTTPRequestQueueReceiver : public HQHTTPRequestDelegate, public HQProgressDelegate {
public:
    bool respondsTo(HQDelegateOperation operation) const override = 0;
};

// The response cache. No caller sets one; the request class only asks it these questions.
class HQCacheDelegate {
public:
    virtual ~HQCacheDelegate() = default;
    virtual int defaultCachePolicy() const { return 1; }
    virtual bool canUseCachedDataForRequest(const HQHTTPRequest& request) = 0;
    virtual void updateExpiryForRequest(const HQHTTPRequest& request, double maxAge) = 0;
    virtual std::optional<HQHeaderMap> cachedResponseHeadersForURL(const fnd::Url& url) = 0;
    virtual std::optional<QString> pathToCachedResponseDataForURL(const fnd::Url& url) = 0;
    virtual std::optional<QByteArray> cachedResponseDataForURL(const fnd::Url& url) = 0;
    virtual void storeResponseForRequest(const HQHTTPRequest& request, double maxAge) = 0;
    virtual void clearCachedResponsesForStoragePolicy(int storagePolicy) = 0;
};
