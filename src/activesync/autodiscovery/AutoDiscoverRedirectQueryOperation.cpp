#include "activesync/autodiscovery/AutoDiscoverRedirectQueryOperation.h"

#include "activesync/autodiscovery/AutoDiscoveryErrors.h"
#include "logging/TvnLog.h"

using namespace Qt::StringLiterals;

AutoDiscoverRedirectQueryOperation::AutoDiscoverRedirectQueryOperation(fnd::Url url, QString userAgent)
    : url_(std::move(url))
    , userAgent_(std::move(userAgent)) {}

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
    if (!request)
        return nullptr;
    request->setRequestMethod(u"GET"_s);
    request->changeSettings([&](HQHTTPRequestSettings& settings) {
        settings.userAgentString = userAgent_;
        settings.shouldRedirect = false;
        settings.timeOutSeconds = 30;
    });
    return request;
}

void AutoDiscoverRedirectQueryOperation::startAsyncRequest() {
    auto request = buildRequest();
    if (!request) {
        completeOperationWithError(HQHTTPRequest::sharedError(HQUnableToCreateRequestErrorType));
        return;
    }
    const std::weak_ptr<AutoDiscoverRedirectQueryOperation> weakSelf =
        std::static_pointer_cast<AutoDiscoverRedirectQueryOperation>(shared_from_this());
    const std::weak_ptr<HQHTTPRequest> weakRequest = request;
    request->setCompletionBlock([weakSelf, weakRequest] {
        const auto self = weakSelf.lock();
        const auto finished = weakRequest.lock();
        if (self && finished)
            self->onRequestCompletedWithRequest(finished);
    });
    request->setFailedBlock([weakSelf, weakRequest] {
        const auto self = weakSelf.lock();
        const auto failed = weakRequest.lock();
        if (self && failed)
            self->onRequestFailedWithRequest(failed);
    });
    TVN_LOG(TVNLOG_INFO, u"Starting AutoDiscoverRedirectQueryOperation to URL=%@", url_.absoluteString());
    setAsyncOperationHandle(std::make_shared<AsyncOperationHandle>(request));
    request->startAsynchronous();
}

void AutoDiscoverRedirectQueryOperation::onRequestCompletedWithRequest(const HQHTTPRequestPtr& request) {
    const int status = request->responseStatusCode();
    if (status != 302) {
        TVN_LOG(TVNLOG_INFO, u"AutoDiscoverRedirectQueryOperation completed with HTTP status %d", status);
        completeOperationWithNonRedirectStatus();
        return;
    }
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
    completeOperationWithRedirectToUrl(*url);
}

void AutoDiscoverRedirectQueryOperation::onRequestFailedWithRequest(const HQHTTPRequestPtr& request) {
    const fnd::Error error =
        request->error().value_or(HQHTTPRequest::sharedError(HQInternalErrorWhileBuildingRequestType));
    if (error.domain() == QStringView(NetworkRequestErrorDomain) &&
        error.code() == HQRequestCancelledErrorType) {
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

void AutoDiscoverRedirectQueryOperation::completeOperationWithNonRedirectStatus() {
    TVN_LOG(TVNLOG_INFO, u"AutoDiscoverRedirectQueryOperation completed with a non-302 status");
    completionStatus_ = RedirectCompletionStatusOther;
    coreCompleteOperation();
}

void AutoDiscoverRedirectQueryOperation::completeOperationWithError(const fnd::Error& error) {
    logAutoDiscoveryErrorDetails(TVNLOG_ERROR, u"AutoDiscoverRedirectQueryOperation completed with error"_s,
                                 error);
    completionError_ = error;
    completionStatus_ = RedirectCompletionStatusError;
    coreCompleteOperation();
}

void AutoDiscoverRedirectQueryOperation::completeOperationAsCancelled() {
    TVN_LOG(TVNLOG_INFO, u"AutoDiscoverRedirectQueryOperation completed with cancelled status");
    completionStatus_ = RedirectCompletionStatusCancelled;
    coreCompleteOperation();
}
