#include "activesync/autodiscovery/NetworkRequestOperation.h"

void NetworkRequestOperation::cancel() {
    fnd::Operation::cancel();
    if (const auto handle = asyncOperationHandle())
        handle->cancelOperationWithCancelDelegateInvoked();
}

std::shared_ptr<AsyncOperationHandle> NetworkRequestOperation::asyncOperationHandle() const {
    std::lock_guard lock(handleLock_);
    return asyncOperationHandle_;
}

void NetworkRequestOperation::setAsyncOperationHandle(std::shared_ptr<AsyncOperationHandle> handle) {
    std::lock_guard lock(handleLock_);
    asyncOperationHandle_ = std::move(handle);
}

void NetworkRequestOperation::setFlags(bool executing, bool finished) {
    // The queue lets go of a finished operation during the announcement: keep it alive until done.
    const auto self = shared_from_this();
    willChangeValueForKey(u"isExecuting");
    willChangeValueForKey(u"isFinished");
    executing_ = executing;
    finished_ = finished;
    didChangeValueForKey(u"isFinished");
    didChangeValueForKey(u"isExecuting");
}

void NetworkRequestOperation::moveToExecutingState() {
    setFlags(true, false);
}

void NetworkRequestOperation::coreCompleteOperation() {
    setFlags(false, true);
}

void NetworkRequestOperation::startRequest(const HQHTTPRequestPtr& request) {
    const std::weak_ptr<NetworkRequestOperation> weakSelf =
        std::static_pointer_cast<NetworkRequestOperation>(shared_from_this());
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
    setAsyncOperationHandle(std::make_shared<AsyncOperationHandle>(request));
    request->startAsynchronous();
}

fnd::Error NetworkRequestOperation::errorOfFailedRequest(const HQHTTPRequest& request) {
    return request.error().value_or(HQHTTPRequest::sharedError(HQInternalErrorWhileBuildingRequestType));
}

bool NetworkRequestOperation::isCancelError(const fnd::Error& error) {
    return error.domain() == QStringView(NetworkRequestErrorDomain) &&
           error.code() == HQRequestCancelledErrorType;
}
