/*
 * Fetches a tenant id with one HTTP GET and keeps the outcome as a completion status plus the id.
 * The URL is built once in the constructor, start() sends the request, and onReply() sorts the
 * answer into network error, wrong HTTP status, missing id or success. Each of these ends goes
 * through completeOperationWithStatus(), which stores the status and then finishes the operation.
 * The id is written before the success status, so whoever is told of the end can read both.
 */
#include "push/RetrieveTenantIdOperation.h"

#include "logging/TvnLog.h"
#include "push/ListenerService.h"
#include "rest/TovrinRestParser.h"

using namespace Qt::StringLiterals;

RetrieveTenantIdOperation::RetrieveTenantIdOperation(const QString& bundleId,
                                                     const QString& listenerServiceHostName)
    : bundleId_(bundleId)
    , listenerServiceHostName_(listenerServiceHostName)
    , retrieveTenantIdURL_(urlForHostName(listenerServiceHostName, bundleId)) {
    // Nothing is thrown here: the empty input shows up as an empty URL, which start() turns into
    // status 1.
    if (bundleId.isEmpty() || listenerServiceHostName.isEmpty())
        TVN_LOG_MODULE(
            kTvnModuleApns, TVNLOG_CRITICAL,
            u"bundleIdentifier or listenerServiceHostName was nil. BundleId=%@, listenerServiceHostName=%@",
            bundleId, listenerServiceHostName);
}

QString RetrieveTenantIdOperation::urlForHostName(const QString& hostName, const QString& bundleId) {
    return ListenerServiceURIBuilder::tenantIdURLForHostName(hostName, bundleId);
}

QString RetrieveTenantIdOperation::descriptionForStatus(quint64 status) {
    // The order must follow the enum values, because the status is the index: 4 gives the
    // "FailedInvalidHttpResponse" name. A new status needs its name at the same position.
    static const char16_t* const names[] = {
        u"RetrieveTenantIdCompletionStatusSuccess",
        u"RetrieveTenantIdCompletionStatusFailedInvalidParameters",
        u"RetrieveTenantIdCompletionStatusFailedNetworkError",
        u"RetrieveTenantIdCompletionStatusFailedCreatingNetworkRequest",
        u"RetrieveTenantIdCompletionStatusFailedInvalidHttpResponse",
        u"RetrieveTenantIdCompletionStatusFailedNoTenantIdReturned",
        u"RetrieveTenantIdCompletionStatusCancelled",
        u"RetrieveTenantIdCompletionStatusLocalTenantIdFormatInvalid",
    };
    // The table has eight names, so 7 is the last valid index and 8 or more gives a null string
    // instead of reading past the end.
    return status < std::size(names) ? QStringView(names[status]).toString() : QString();
}

QString RetrieveTenantIdOperation::tenantId() const {
    std::lock_guard lock(tenantLock_);
    return tenantId_;
}

void RetrieveTenantIdOperation::start() {
    // An operation cancelled while still waiting completes without entering the executing state or
    // sending a request.
    if (isCancelled()) {
        TVN_LOG_MODULE(kTvnModuleApns, TVNLOG_INFO,
                       u"RetrieveTenantIdOperation operation was cancelled before start was called");
        completeOperationWithStatus(RetrieveTenantIdCompletionStatusCancelled);
        return;
    }
    moveToExecutingState();
    if (retrieveTenantIdURL_.isEmpty()) {
        completeOperationWithStatus(RetrieveTenantIdCompletionStatusFailedInvalidParameters);
        return;
    }
    restApiEngine_ = std::make_shared<RestAPIEngine>();
    // The reply handler holds the operation weakly, so a pending request does not keep it alive,
    // and a reply after its release is dropped.
    const std::weak_ptr<RetrieveTenantIdOperation> weakSelf =
        std::static_pointer_cast<RetrieveTenantIdOperation>(shared_from_this());
    const HQHTTPRequestPtr request = restApiEngine_->postAsyncGetRequestForSingleObjectWithUrlString(
        retrieveTenantIdURL_,
        [](const std::optional<QByteArray>& data) { return std::make_shared<TovrinRestParser>(data); },
        [weakSelf](const RestAPIEngine::ResponsePtr& response, const HQHTTPRequestPtr& http) {
            if (const auto self = weakSelf.lock())
                self->onReply(response, http);
        });
    // Without a request there is no reply to end the operation, so it is completed here with 3;
    // otherwise it would keep holding its queue.
    if (!request) {
        TVN_LOG_MODULE(kTvnModuleApns, TVNLOG_ERROR,
                       u"Failed to create network request when obtaining tenant ID");
        completeOperationWithStatus(RetrieveTenantIdCompletionStatusFailedCreatingNetworkRequest);
        return;
    }
    setAsyncOperationHandle(std::make_shared<AsyncOperationHandle>(request));
}

void RetrieveTenantIdOperation::onReply(const RestAPIEngine::ResponsePtr& response,
                                        const HQHTTPRequestPtr& request) {
    setAsyncOperationHandle(nullptr);
    // The error is tested before the HTTP status. A null request has no error to report, gets
    // status 0 below and therefore ends with 4, not 2.
    if (const auto error = request ? request->error() : std::nullopt) {
        TVN_LOG_MODULE(kTvnModuleApns, TVNLOG_ERROR, u"%@ error.domain=%@, error.code=%ld, Error message=%@",
                       u"Network operation to retreive tenant ID failed with error"_s, error->domain(),
                       error->code(), error->userInfo());
        completeOperationWithStatus(RetrieveTenantIdCompletionStatusFailedNetworkError);
        return;
    }
    const int status = request ? request->responseStatusCode() : 0;
    if (status != 200) {
        TVN_LOG_MODULE(kTvnModuleApns, TVNLOG_ERROR, u"Received HTTP %d response when obtaining tenant ID",
                       status);
        completeOperationWithStatus(RetrieveTenantIdCompletionStatusFailedInvalidHttpResponse);
        return;
    }
    TVN_LOG_MODULE(kTvnModuleApns, TVNLOG_INFO, u"Received HTTP 200 response for obtaining tenant ID");
    // A null response, or one of another type, makes the cast null and the tenant a null string,
    // so it ends with 5 like a reply without an id.
    const auto parser = std::dynamic_pointer_cast<TovrinRestParser>(response);
    const QString tenant =
        parser ? TovrinRestParser::parseForString(parser->jsonDictionary().value(u"tenantId"_s)) : QString();
    if (tenant.isEmpty()) {
        TVN_LOG_MODULE(kTvnModuleApns, TVNLOG_ERROR,
                       u"Received non-existent tenant ID despite HTTP 200 response");
        completeOperationWithStatus(RetrieveTenantIdCompletionStatusFailedNoTenantIdReturned);
        return;
    }
    {
        std::lock_guard lock(tenantLock_);
        tenantId_ = tenant;
    }
    completeOperationWithStatus(RetrieveTenantIdCompletionStatusSuccess);
}

void RetrieveTenantIdOperation::completeOperationWithStatus(quint64 status) {
    TVN_LOG_MODULE(kTvnModuleApns, TVNLOG_INFO, u"Completing operation with status %@",
                   descriptionForStatus(status));
    // Stored before the operation is finished, since the field starts as 0, which is also the
    // value for success: a reader told of the end too early would take a failure for a success.
    completionStatus_.store(status);
    coreCompleteOperation();
}
