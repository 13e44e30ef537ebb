/*
 * Holds the callbacks of an asynchronous request, delivers its outcome once, and lets the caller
 * cancel the exchange. Success and failure both pass through one claim on a shared flag, so
 * whichever comes first wins and the other is dropped. The handle keeps its HTTP request, name and
 * indicator setting in one guarded record, and its methods work on copies taken from it.
 */
#include "ews_activesync_shared/AsyncOperationHandle.h"

#include "logging/TvnLog.h"

#include <utility>

AsyncOperationRequest::SuccessCallback AsyncOperationRequest::successCallback() const {
    return successCallback_.get();
}

void AsyncOperationRequest::setSuccessCallback(SuccessCallback callback) {
    successCallback_.set(std::move(callback));
}

AsyncOperationRequest::FailureCallback AsyncOperationRequest::failureCallback() const {
    return failureCallback_.get();
}

void AsyncOperationRequest::setFailureCallback(FailureCallback callback) {
    failureCallback_.set(std::move(callback));
}

// The base has no ActiveSync body; a request type that has one overrides this.
std::optional<QByteArray> AsyncOperationRequest::serializeRequestWithProtocolVersion(double) const {
    return std::nullopt;
}

bool AsyncOutcome::claim(const char16_t* what) {
    // Test and set happen under one lock, so two threads cannot both see false. The temporary lock
    // ends with the condition, before the logging.
    if (std::exchange(*delivered_.lock(), true)) {
        TVN_LOG(TVNLOG_ERROR, u"Dropping a %@ callback: this command has already reported its outcome",
                QString::fromUtf16(what));
        return false;
    }
    return true;
}

bool AsyncOutcome::succeed(const std::shared_ptr<Parser>& reply) {
    if (!claim(u"success"))
        return false;
    // The flag is already set here, so a callback that reports another outcome is refused. The
    // callback is a copy, so replacing it meanwhile does not disturb this call.
    if (auto callback = request_->successCallback())
        callback(request_, reply);
    // True even when no callback is set: the outcome is used up either way.
    return true;
}

bool AsyncOutcome::fail(const fnd::Error& error) {
    // Shares its flag with succeed, so a failure after a success returns false and calls nothing.
    if (!claim(u"failure"))
        return false;
    if (auto callback = request_->failureCallback())
        callback(request_, error);
    return true;
}

bool AsyncOutcome::delivered() const {
    return delivered_.get();
}

AsyncOperationHandle::AsyncOperationHandle(HQHTTPRequestPtr httpRequest, QString operationName)
    : fields_(Fields{std::move(httpRequest), std::move(operationName)}) {}

HQHTTPRequestPtr AsyncOperationHandle::httpRequest() const {
    return fields_.get(&Fields::httpRequest);
}

void AsyncOperationHandle::setHttpRequest(HQHTTPRequestPtr request) {
    fields_.set(&Fields::httpRequest, std::move(request));
}

QString AsyncOperationHandle::operationName() const {
    return fields_.get(&Fields::operationName);
}

void AsyncOperationHandle::setOperationName(const QString& name) {
    fields_.set(&Fields::operationName, name);
}

bool AsyncOperationHandle::hideNetworkIndicatorOnCancel() const {
    return fields_.get(&Fields::hideNetworkIndicatorOnCancel);
}

void AsyncOperationHandle::setHideNetworkIndicatorOnCancel(bool hide) {
    fields_.set(&Fields::hideNetworkIndicatorOnCancel, hide);
}

int AsyncOperationHandle::responseHttpStatus() const {
    // One local copy serves both the null test and the call, so a concurrent setHttpRequest cannot
    // swap the pointer in between.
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
    // Delegates are cleared as part of the cancel, which is what keeps the callbacks silent.
    // Without a request, only the indicator step remains.
    if (const auto request = httpRequest())
        request->clearDelegatesAndCancel();
    hideIndicatorIfAsked();
}

void AsyncOperationHandle::cancelOperationWithCancelDelegateInvoked() {
    TVN_LOG(TVNLOG_INFO, u"Ending operation with name %@ leaving delegates intact", operationName());
    // Plain cancel keeps the delegates attached, so the cancellation can still reach the failure
    // path.
    if (const auto request = httpRequest())
        request->cancel();
    hideIndicatorIfAsked();
}
