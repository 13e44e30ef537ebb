// The account set-up commands: OPTIONS, Provision, its acknowledgement, Settings and FolderSync,
// each parsed here and handed to the caller on the main thread together with the HTTP request.
// Exactly one of the caller's callbacks runs per command (none after cancelOperation).
#include "activesync/commands/FolderSyncResponse.h"
#include "activesync/commands/ProvisionParser.h"
#include "activesync/commands/SettingsResponse.h"
#include "activesync/engine/ActiveSyncEngine.h"
#include "activesync/engine/AsyncRequests.h"
#include "activesync/engine/Eas.h"
#include "activesync/engine/EasErrors.h"
#include "activesync/engine/EngineSupport.h"
#include "activesync/engine/ResponseHeaders.h"
#include "activesync/exceptions/ASExceptions.h"
#include "logging/TvnLog.h"

using namespace Qt::StringLiterals;

namespace {

// Calls `success` with a reader of the body, or `failure` with the parse error; one of them only.
template <typename Reply, typename Success, typename Failure>
void parseAndReport(const HQHTTPRequestPtr& request, const QString& parseErrorLine, Success&& success,
                    Failure&& failure) {
    std::shared_ptr<Reply> reply;
    try {
        reply = std::make_shared<Reply>(request->responseData().value_or(QByteArray()));
        reply->parse();
    } catch (const ParserException&) {
        TVN_LOG(TVNLOG_ERROR, u"%@", parseErrorLine);
        failure(ErrorEasErrors::activeSyncWbxmlParseFailedError());
        return;
    }
    // The reply has been read whole; whatever the caller's callback throws is not a second outcome.
    try {
        success(reply);
    } catch (const std::exception& exception) {
        TVN_LOG(TVNLOG_ERROR, u"A set-up command's success callback threw: %@", exception.what());
    }
}

} // namespace

std::shared_ptr<AsyncOperationHandle>
ActiveSyncEngine::startRawPost(const QString& command, const QByteArray& body, const QString& name,
                               std::function<void(const HQHTTPRequestPtr&)> completion,
                               RawFailureCallback failureCallback) {
    auto request = buildHttpPostRequestWithCommand(command);
    if (!request)
        return nullptr;
    request->appendPostData(body);
    request->addRequestHeader(u"Content-Type"_s, kWbxmlContentType);
    request->changeSettings(
        [&](HQHTTPRequestSettings& settings) { settings.timeOutSeconds = Eas::defaultHttpTimeout(); });
    const std::weak_ptr<HQHTTPRequest> weakRequest = request;
    request->setCompletionBlock([weakRequest, completion] {
        if (const auto finished = weakRequest.lock())
            completion(finished);
    });
    request->setFailedBlock([weakRequest, failureCallback, name] {
        const auto failed = weakRequest.lock();
        if (!failed)
            return;
        const auto error = failed->error();
        TVN_LOG(TVNLOG_ERROR, u"%@ HTTP POST failed with error.domain=%@ and error.code=%ld", name,
                error ? error->domain() : QString(), static_cast<long>(error ? error->code() : 0));
        if (failureCallback)
            failureCallback(failed, error);
    });
    request->startAsynchronous();
    return std::make_shared<AsyncOperationHandle>(request);
}

std::shared_ptr<AsyncOperationHandle> ActiveSyncEngine::validationSendHttpOptionsAsynchronous(
    RawSuccessCallback<ServerCapabilities> successCallback, RawFailureCallback failureCallback) {
    auto request = buildHttpOptionsRequestWithTimeoutSeconds(Eas::defaultHttpTimeout());
    if (!request)
        return nullptr;
    const std::weak_ptr<HQHTTPRequest> weakRequest = request;
    request->setCompletionBlock([weakRequest, successCallback, failureCallback] {
        const auto finished = weakRequest.lock();
        if (!finished)
            return;
        const HQHeaderMap headers = finished->responseHeaders();
        TVN_LOG(TVNLOG_INFO, u"Inside completion block for AsyncHttpOptions");
        if (const auto error = finished->error()) {
            engine_detail::logErrorWithPrefix(u"AsyncHttpOptions failed"_s, *error);
            if (failureCallback)
                failureCallback(finished, error);
        } else if (finished->responseStatusCode() == 200) {
            TVN_LOG(TVNLOG_INFO, u"Received HTTP 200 response for OPTIONS request");
            if (successCallback)
                successCallback(finished, nullptr, ServerCapabilities::initFromResponseHeaders(headers));
        } else {
            TVN_LOG(TVNLOG_ERROR, u"Received HTTP status code %ld for AsyncHttpOptions",
                    static_cast<long>(finished->responseStatusCode()));
            if (failureCallback)
                failureCallback(finished, finished->error());
        }
    });
    request->setFailedBlock([weakRequest, failureCallback] {
        const auto failed = weakRequest.lock();
        if (!failed)
            return;
        const auto error = failed->error();
        TVN_LOG(TVNLOG_ERROR, u"HTTP OPTIONS failed with error.domain=%@ and error.code=%ld",
                error ? error->domain() : QString(), static_cast<long>(error ? error->code() : 0));
        if (failureCallback)
            failureCallback(failed, error);
    });
    request->startAsynchronous();
    return std::make_shared<AsyncOperationHandle>(request);
}

namespace {

// The completion of Provision, its acknowledgement and Settings.
template <typename Reply>
std::function<void(const HQHTTPRequestPtr&)>
readerCompletion(const QString& what, ActiveSyncEngine::RawSuccessCallback<Reply> successCallback,
                 ActiveSyncEngine::RawFailureCallback failureCallback) {
    return [what, successCallback, failureCallback](const HQHTTPRequestPtr& request) {
        const int status = request->responseStatusCode();
        TVN_LOG(TVNLOG_INFO, u"Received HTTP %d response for %@", status, what);
        if (status != 200) {
            if (failureCallback)
                failureCallback(request, request->error());
            return;
        }
        // A parse error raised by the caller's own success callback would be a second outcome: the
        // reply is read completely before the caller hears of it.
        parseAndReport<Reply>(
            request, u"Caught ParserException parsing "_s + what + u" response"_s,
            [&](const std::shared_ptr<Reply>& reply) {
                if (successCallback)
                    successCallback(request, nullptr, reply);
            },
            [&](const fnd::Error& error) {
                if (failureCallback)
                    failureCallback(request, error);
            });
    };
}

} // namespace

std::shared_ptr<AsyncOperationHandle>
ActiveSyncEngine::validationRequestProvisionPolicy(RawSuccessCallback<ProvisionParser> successCallback,
                                                   RawFailureCallback failureCallback) {
    const auto properties = deviceProperties();
    QByteArray body;
    if (properties)
        body = properties->serializeRequestUserAgent(easProtocolVersionAsDouble(), userAgent());
    return startRawPost(
        u"Provision"_s, body, u"Provision"_s,
        readerCompletion<ProvisionParser>(u"Provision"_s, std::move(successCallback), failureCallback),
        failureCallback);
}

std::shared_ptr<AsyncOperationHandle> ActiveSyncEngine::validationAcknowledgeProvisionPolicyWithRequest(
    const std::shared_ptr<AsyncProvisionAcknowledgeRequest>& request,
    RawSuccessCallback<ProvisionParser> successCallback, RawFailureCallback failureCallback) {
    std::optional<QByteArray> body;
    try {
        body = request->serializeRequestWithProtocolVersion(easProtocolVersionAsDouble());
    } catch (const ParserException&) {
    }
    if (!body)
        return nullptr;
    return startRawPost(
        u"Provision"_s, *body, u"Provision"_s,
        readerCompletion<ProvisionParser>(u"Provision"_s, std::move(successCallback), failureCallback),
        failureCallback);
}

std::shared_ptr<AsyncOperationHandle> ActiveSyncEngine::validationQuerySettingsWithSettingsRequest(
    const std::shared_ptr<AsyncSettingsRequest>& request,
    RawSuccessCallback<SettingsResponse> successCallback, RawFailureCallback failureCallback) {
    const auto body = request->serializeRequestWithProtocolVersion(easProtocolVersionAsDouble());
    return startRawPost(
        u"Settings"_s, body.value_or(QByteArray()), u"Settings"_s,
        readerCompletion<SettingsResponse>(u"Settings"_s, std::move(successCallback), failureCallback),
        failureCallback);
}

std::shared_ptr<AsyncOperationHandle>
ActiveSyncEngine::validationSendFolderSyncRequest(RawSuccessCallback<FolderSyncResponse> successCallback,
                                                  RawFailureCallback failureCallback) {
    auto folderSync = std::make_shared<AsyncFolderSyncRequest>();
    auto completion = [folderSync, successCallback, failureCallback](const HQHTTPRequestPtr& request) {
        const int status = request->responseStatusCode();
        if (status != 200) {
            TVN_LOG(TVNLOG_ERROR, u"Received HTTP %d for FolderSync", status);
            if (failureCallback)
                failureCallback(request, request->error());
            return;
        }
        const QByteArray body = request->responseData().value_or(QByteArray());
        TVN_LOG(TVNLOG_INFO, u"Received HTTP 200 for FolderSync with %lu bytes of data",
                static_cast<unsigned long>(body.size()));
        if (body.isEmpty()) {
            TVN_LOG(TVNLOG_ERROR, u"Received no data as part of response");
            if (failureCallback)
                failureCallback(request, ErrorEasErrors::activeSyncInvalidResponseError());
            return;
        }
        parseAndReport<FolderSyncResponse>(
            request, u"ParserException caught parsing FolderSyncResponse"_s,
            [&](const std::shared_ptr<FolderSyncResponse>& reply) {
                if (successCallback)
                    successCallback(request, folderSync, reply);
            },
            [&](const fnd::Error& error) {
                if (failureCallback)
                    failureCallback(request, error);
            });
    };
    return startRawPost(u"FolderSync"_s, folderSync->serializeRequest(), u"FolderSync"_s, completion,
                        failureCallback);
}
