/*
 * Sends one GET to the given URL and sorts the answer into redirected, other, error or cancelled.
 * start() builds and starts the request, and control comes back through one of the two request
 * callbacks, which pick a completeOperation method. Each of those stores its result fields and the
 * status first and calls coreCompleteOperation() last, so that the outcome is in place when
 * completion is announced.
 */
#include "activesync/autodiscovery/AutoDiscoverRedirectQueryOperation.h"

#include "activesync/autodiscovery/AutoDiscoveryErrors.h"
#include "logging/TvnLog.h"
#include "net/http/HQRequestBounds.h"

using namespace Qt::StringLiterals;

AutoDiscoverRedirectQueryOperation::AutoDiscoverRedirectQueryOperation(fnd::Url url, QString userAgent)
    : url_(std::move(url))
    , userAgent_(std::move(userAgent)) {}

// Gives the enumerator's own name, for use in text such as logs; a new status needs its own case
// here or it comes out as null.
QString AutoDiscoverRedirectQueryOperation::descriptionForStatus(unsigned status) {
    switch (status) {
    case RedirectCompletionStatusRedirected:
        return u"RedirectCompletionStatusRedirected"_s;
    case RedirectCompletionStatusOther:
        return u"RedirectCompletionStatusOther"_s;
    case RedirectCompletionStatusError:
        return u"RedirectCompletionStatusError"_s;
    case RedirectCompletionStatusCancelled:
        return u"RedirectCompletionStatusCancelled"_s;
    default:
        return {};
    }
}

// An operation cancelled before it starts sends nothing, yet still goes through completion, so it
// ends with a status like any other.
void AutoDiscoverRedirectQueryOperation::start() {
    if (isCancelled()) {
        TVN_LOG(TVNLOG_INFO, u"AutoDiscoverRedirectQueryOperation was marked as cancelled in start");
        completeOperationAsCancelled();
        return;
    }
    moveToExecutingState();
    startAsyncRequest();
}

HQHTTPRequestPtr AutoDiscoverRedirectQueryOperation::buildRequest() {
    auto request = HQHTTPRequest::requestWithURL(url_);
    // No request object could be made for the URL; startAsyncRequest() turns the null into an
    // error completion.
    if (!request)
        return nullptr;
    request->setRequestMethod(u"GET"_s);
    request->changeSettings([&](HQHTTPRequestSettings& settings) {
        settings.userAgentString = userAgent_;
        // Needed for the probe to work: if the request followed redirects, the 302 and its
        // Location header would not reach onRequestCompletedWithRequest().
        settings.shouldRedirect = false;
        settings.timeOutSeconds = 30;
        hq_bounds::applyBounds(settings, hq_bounds::Service::Autodiscover, u"Autodiscover"_s);
    });
    return request;
}

void AutoDiscoverRedirectQueryOperation::startAsyncRequest() {
    auto request = buildRequest();
    if (!request) {
        // This completes the operation from within start(), before any request callback.
        completeOperationWithError(HQHTTPRequest::sharedError(HQUnableToCreateRequestErrorType));
        return;
    }
    TVN_LOG(TVNLOG_INFO, u"Starting AutoDiscoverRedirectQueryOperation to URL=%@", url_.absoluteString());
    startRequest(request);
}

void AutoDiscoverRedirectQueryOperation::onRequestCompletedWithRequest(const HQHTTPRequestPtr& request) {
    const int status = request->responseStatusCode();
    // Only 302 counts as a redirect here. A 200, a 404 and even a 301 or 307 all end as
    // RedirectCompletionStatusOther.
    if (status != 302) {
        TVN_LOG(TVNLOG_INFO, u"AutoDiscoverRedirectQueryOperation completed with HTTP status %d", status);
        completeOperationWithNonRedirectStatus();
        return;
    }
    // A missing header and an empty one are treated alike.
    const QString location = request->responseHeaderValue(u"Location"_s).value_or(QString());
    if (location.isEmpty()) {
        TVN_LOG(TVNLOG_ERROR, u"Request completed with 302 with no Location header");
        completeOperationWithNonRedirectStatus();
        return;
    }
    TVN_LOG(TVNLOG_INFO, u"AutoDiscoverRedirectQueryOperation completed with 302 redirect to %@", location);
    const auto url = fnd::Url::fromString(location);
    if (!url) {
        TVN_LOG(TVNLOG_ERROR,
                u"AutoDiscoverRedirectQueryOperation completed with a 302 but no redirect URL could be "
                u"built using the Location header - aborting");
        completeOperationWithNonRedirectStatus();
        return;
    }
    // The target is passed on as parsed and is not resolved against url_, so "/a/b.xml" would not
    // gain a host here.
    completeOperationWithRedirectToUrl(*url);
}

void AutoDiscoverRedirectQueryOperation::onRequestFailedWithRequest(const HQHTTPRequestPtr& request) {
    const fnd::Error error = errorOfFailedRequest(*request);
    // A cancelled request arrives as a failure; it is split off here so that it ends as cancelled
    // and leaves completionError_ unset.
    if (isCancelError(error)) {
        completeOperationAsCancelled();
        return;
    }
    logAutoDiscoveryErrorDetails(TVNLOG_ERROR, u"Operation failed with error"_s, error);
    completeOperationWithError(error);
}

void AutoDiscoverRedirectQueryOperation::completeOperationWithRedirectToUrl(const fnd::Url& url) {
    TVN_LOG(TVNLOG_INFO, u"AutoDiscoverRedirectQueryOperation completed with a redirect to url=%@",
            url.absoluteString());
    redirectUrl_ = url;
    completionStatus_ = RedirectCompletionStatusRedirected;
    coreCompleteOperation();
}

// Also the end for a 302 whose Location is missing or unusable, so this status does not prove that
// the server answered with another code.
void AutoDiscoverRedirectQueryOperation::completeOperationWithNonRedirectStatus() {
    TVN_LOG(TVNLOG_INFO, u"AutoDiscoverRedirectQueryOperation completed with a non-302 status");
    completionStatus_ = RedirectCompletionStatusOther;
    coreCompleteOperation();
}

void AutoDiscoverRedirectQueryOperation::completeOperationWithError(const fnd::Error& error) {
    logAutoDiscoveryErrorDetails(TVNLOG_ERROR, u"AutoDiscoverRedirectQueryOperation completed with error"_s,
                                 error);
    // The only place that sets completionError_, so it has a value only with
    // RedirectCompletionStatusError.
    completionError_ = error;
    completionStatus_ = RedirectCompletionStatusError;
    coreCompleteOperation();
}

void AutoDiscoverRedirectQueryOperation::completeOperationAsCancelled() {
    TVN_LOG(TVNLOG_INFO, u"AutoDiscoverRedirectQueryOperation completed with cancelled status");
    completionStatus_ = RedirectCompletionStatusCancelled;
    coreCompleteOperation();
}
