#include "ews_activesync_shared/AsyncOperationHandle.h"

#include "logging/TvnLog.h"

AsyncOperationRequest::SuccessCallback AsyncOperationRequest::successCallback() const {
    std::lock_guard lock(callbacksLock_);
    return successCallback_;
}

void AsyncOperationRequest::setSuccessCallback(SuccessCallback callback) {
    std::lock_guard lock(callbacksLock_);
    successCallback_ = std::move(callback);
}

AsyncOperationRequest::FailureCallback AsyncOperationRequest::failureCallback() const {
    std::lock_guard lock(callbacksLock_);
    return failureCallback_;
}

void AsyncOperationRequest::setFailureCallback(FailureCallback callback) {
    std::lock_guard lock(callbacksLock_);
    failureCallback_ = std::move(callback);
}

std::optional<QByteArray> AsyncOperationRequest::serializeRequestWithProtocolVersion(double) const {
    return std::nullopt;
}

bool AsyncOutcome::claim(const char16_t* what) {
    std::lock_guard lock(lock_);
    if (delivered_) {
        TVN_LOG(TVNLOG_ERROR, u"Dropping a %@ callback: this command has already reported its outcome",
                QString::fromUtf16(what));
        return false;
    }
    delivered_ = true;
    return true;
}

bool AsyncOutcome::succeed(const std::shared_ptr<Parser>& reply) {
    if (!claim(u"success"))
        return false;
    if (auto callback = request_->successCallback())
        callback(request_, reply);
    return true;
}

bool AsyncOutcome::fail(const fnd::Error& error) {
    if (!claim(u"failure"))
        return false;
    if (auto callback = request_->failureCallback())
        callback(request_, error);
    return true;
}

bool AsyncOutcome::delivered() const {
    std::lock_guard lock(lock_);
    return delivered_;
}

AsyncOperationHandle::AsyncOperationHandle(HQHTTPRequestPtr httpRequest, QString operationName)
    : httpRequest_(std::move(httpRequest))
    , operationName_(std::move(operationName)) {}

HQHTTPRequestPtr AsyncOperationHandle::httpRequest() const {
    std::lock_guard lock(lock_);
    return httpRequest_;
}

void AsyncOperationHandle::setHttpRequest(HQHTTPRequestPtr request) {
    std::lock_guard lock(lock_);
    httpRequest_ = std::move(request);
}

QString AsyncOperationHandle::operationName() const {
    std::lock_guard lock(lock_);
    return operationName_;
}

void AsyncOperationHandle::setOperationName(const QString& name) {
    std::lock_guard lock(lock_);
    operationName_ = name;
}

bool AsyncOperationHandle::hideNetworkIndicatorOnCancel() const {
    std::lock_guard lock(lock_);
    return hideNetworkIndicatorOnCancel_;
}

void AsyncOperationHandle::setHideNetworkIndicatorOnCancel(bool hide) {
    std::lock_guard lock(lock_);
    hideNetworkIndicatorOnCancel_ = hide;
}

int AsyncOperationHandle::responseHttpStatus() const {
    const auto request = httpRequest();
    return request ? request->responseStatusCode() : 0;
}

bool AsyncOperationHandle::isCancelled() const {
    const auto request = httpRequest();
    return request && request->isCancelled();
}

void AsyncOperationHandle::hideIndicatorIfAsked() const {
    if (hideNetworkIndicatorOnCancel())
        HQHTTPRequest::hideNetworkActivityIndicator();
}

void AsyncOperationHandle::cancelOperation() {
    TVN_LOG(TVNLOG_INFO, u"Ending operation with name %@", operationName());
    if (const auto request = httpRequest())
        request->clearDelegatesAndCancel();
    hideIndicatorIfAsked();
}

void AsyncOperationHandle::cancelOperationWithCancelDelegateInvoked() {
    TVN_LOG(TVNLOG_INFO, u"Ending operation with name %@ leaving delegates intact", operationName());
    if (const auto request = httpRequest())
        request->cancel();
    hideIndicatorIfAsked();
}
