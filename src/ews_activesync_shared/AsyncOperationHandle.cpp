#include "ews_activesync_shared/AsyncOperationHandle.h"

#include "logging/TvnLog.h"

AsyncOperationHandle::AsyncOperationHandle(HQHTTPRequestPtr request, QString operationName)
    : httpRequest_(std::move(request))
    , operationName_(std::move(operationName)) {}

void AsyncOperationHandle::cancelOperation() {
    TVN_LOG(TVNLOG_INFO, u"Ending operation with name %@", operationName_);
    if (httpRequest_)
        httpRequest_->clearDelegatesAndCancel();
    if (hideNetworkIndicatorOnCancel_)
        HQHTTPRequest::hideNetworkActivityIndicator();
}

void AsyncOperationHandle::cancelOperationWithCancelDelegateInvoked() {
    TVN_LOG(TVNLOG_INFO, u"Ending operation with name %@ leaving delegates intact", operationName_);
    if (httpRequest_)
        httpRequest_->cancel();
    if (hideNetworkIndicatorOnCancel_)
        HQHTTPRequest::hideNetworkActivityIndicator();
}

bool AsyncOperationHandle::isCancelled() const {
    return httpRequest_ && httpRequest_->isCancelled();
}

int AsyncOperationHandle::responseHttpStatus() const {
    return httpRequest_ ? httpRequest_->responseStatusCode() : 0;
}
