// AutoDiscoverRedirectQueryOperation: the plain-HTTP probe of "autodiscover." plus the mail domain,
// whose only purpose is to catch a 302 answer and read its "Location" header. No credentials and
// no body are sent; redirects are not followed; 30 seconds time-out.
#pragma once

#include "activesync/autodiscovery/NetworkRequestOperation.h"
#include "net/http/HQHTTPRequest.h"
#include "platform/foundation/Url.h"

#include <optional>

enum RedirectCompletionStatus : unsigned {
    RedirectCompletionStatusRedirected = 0, // a 302 with a usable Location
    RedirectCompletionStatusOther = 1,      // any other answer, or a 302 without a usable Location
    RedirectCompletionStatusError = 2,      // the request failed
    RedirectCompletionStatusCancelled = 3,
};

class AutoDiscoverRedirectQueryOperation : public NetworkRequestOperation {
public:
    AutoDiscoverRedirectQueryOperation(fnd::Url url, QString userAgent);

    void start() override;
    // The status names; null for any other value.
    static QString descriptionForStatus(unsigned status);

    const fnd::Url& url() const { return url_; }
    unsigned completionStatus() const { return completionStatus_; }
    // The Location as given (possibly relative).
    const std::optional<fnd::Url>& redirectUrl() const { return redirectUrl_; }
    const std::optional<fnd::Error>& completionError() const { return completionError_; }

private:
    HQHTTPRequestPtr buildRequest();
    void startAsyncRequest();
    void onRequestCompletedWithRequest(const HQHTTPRequestPtr& request) override;
    void onRequestFailedWithRequest(const HQHTTPRequestPtr& request) override;
    void completeOperationWithRedirectToUrl(const fnd::Url& url);
    void completeOperationWithNonRedirectStatus();
    void completeOperationWithError(const fnd::Error& error);
    void completeOperationAsCancelled();

    const fnd::Url url_;
    const QString userAgent_;
    unsigned completionStatus_ = RedirectCompletionStatusOther;
    std::optional<fnd::Url> redirectUrl_;
    std::optional<fnd::Error> completionError_;
};
