// Asynchronous commands: the request object's body is posted, the reply is copied on the main thread
// and decided, parsed and reported on the completion queue. Every command reports exactly one
// outcome to its request object (none after cancelOperation).
#include "activesync/commands/ItemOperationsResponse.h"
#include "activesync/commands/MeetingResponse.h"
#include "activesync/commands/PingResponse.h"
#include "activesync/commands/ResolveRecipientsResponse.h"
#include "activesync/commands/SearchResponse.h"
#include "activesync/commands/SendMailResponse.h"
#include "activesync/commands/SettingsResponse.h"
#include "activesync/engine/ActiveSyncEngine.h"
#include "activesync/engine/AsyncRequests.h"
#include "activesync/engine/CommandBounds.h"
#include "activesync/engine/Eas.h"
#include "activesync/engine/EasErrors.h"
#include "activesync/engine/EngineSupport.h"
#include "activesync/engine/ResponseHeaders.h"
#include "ews_activesync_shared/ServerNameParser.h"
#include "logging/TvnLog.h"
#include "logging/TvnLogManager.h"
#include "util/DictionaryCaseInsensitive.h"

using namespace Qt::StringLiterals;

namespace {

// What the main thread copies out of a finished request before handing over.
struct ReplySnapshot {
    std::optional<QByteArray> body;
    int status = 0;
    bool wbxml = false;
    std::optional<fnd::Error> error;
    HQHeaderMap headers;
    bool didFlipToTekuHome = false;
};

ReplySnapshot snapshotOf(const HQHTTPRequest& request) {
    ReplySnapshot snapshot;
    snapshot.body = request.responseData();
    snapshot.status = request.responseStatusCode();
    snapshot.headers = request.responseHeaders();
    snapshot.wbxml = DictionaryResponseHeaders::hasWbxmlContentTypeHeader(snapshot.headers);
    if (const auto error = request.error())
        snapshot.error = fnd::Error(error->domain(), error->code(), error->userInfo());
    snapshot.didFlipToTekuHome = request.status().didFlipToTekuHome;
    return snapshot;
}

// The reply object over `body`. A reply read differently by protocol version (the mailbox search's:
// at 2.5 a hit's body comes on the Email page) is told the version the request was written in.
template <typename Reply> std::shared_ptr<Reply> makeReply(QByteArray body, double protocolVersion) {
    if constexpr (std::is_constructible_v<Reply, QByteArray, double>)
        return std::make_shared<Reply>(std::move(body), protocolVersion);
    else
        return std::make_shared<Reply>(std::move(body));
}

} // namespace

std::shared_ptr<AsyncOperationHandle>
ActiveSyncEngine::asyncOperation(const std::shared_ptr<AsyncOperationRequest>& request, double timeoutSeconds,
                                 const QString& activeSyncCommandName, const QString& operationName,
                                 const fnd::DispatchQueuePtr& completionDispatchQueue,
                                 bool treatEmptyResponseAsSuccess, RawDataCallback rawDataCallback) {
    return asyncOperation(request, kWbxmlContentType, timeoutSeconds, activeSyncCommandName, operationName,
                          completionDispatchQueue, treatEmptyResponseAsSuccess, std::move(rawDataCallback));
}

std::shared_ptr<AsyncOperationHandle>
ActiveSyncEngine::asyncOperation(const std::shared_ptr<AsyncOperationRequest>& request,
                                 const QString& contentType, double timeoutSeconds,
                                 const QString& activeSyncCommandName, const QString& operationName,
                                 const fnd::DispatchQueuePtr& completionDispatchQueue,
                                 bool treatEmptyResponseAsSuccess, RawDataCallback rawDataCallback) {
    TVN_LOG(TVNLOG_INFO, u"ActiveSyncCommandName=%@, operationName=%@,timeout=%f", activeSyncCommandName,
            operationName, timeoutSeconds);
    const auto outcome = std::make_shared<AsyncOutcome>(request);
    const fnd::DispatchQueuePtr queue =
        completionDispatchQueue ? completionDispatchQueue : fnd::DispatchQueue::global();

    // A body of bytes, or one sent from a file (a message of any size).
    std::optional<QByteArray> body;
    std::optional<AsyncOperationRequest::FileBody> fileBody;
    try {
        if (request->hasFileBody())
            fileBody = request->fileBodyWithProtocolVersion(easProtocolVersionAsDouble());
        else
            body = request->serializeRequestWithProtocolVersion(easProtocolVersionAsDouble());
    } catch (const std::exception& exception) {
        TVN_LOG(TVNLOG_ERROR, u"The body of %@ could not be written: %@", operationName, exception.what());
    }
    if (!body && !fileBody) {
        // Nothing is sent; the caller still hears of it once, on its queue.
        queue->async([outcome] { outcome->fail(ErrorEasErrors::activeSyncWbxmlParseFailedError()); });
        return std::make_shared<AsyncOperationHandle>(nullptr, operationName);
    }

    auto httpRequest = buildHttpPostRequestWithCommand(activeSyncCommandName);
    if (fileBody)
        httpRequest->setPostBodyFromFile(std::move(fileBody->prefix), fileBody->path,
                                         std::move(fileBody->suffix));
    else
        httpRequest->appendPostData(*body);
    httpRequest->addRequestHeader(u"Content-Type"_s, contentType);
    httpRequest->changeSettings([&](HQHTTPRequestSettings& settings) {
        settings.timeOutSeconds = timeoutSeconds;
        // A Ping's duration runs from its own time-out (its heartbeat).
        if (activeSyncCommandName == u"Ping")
            eas_bounds::applyBounds(settings, activeSyncCommandName, eas_bounds::CommandKind::Ping);
    });

    const std::weak_ptr<HQHTTPRequest> weakRequest = httpRequest;
    const auto engine = shared_from_this();
    httpRequest->setCompletionBlock([weakRequest, engine, queue, outcome, activeSyncCommandName,
                                     operationName, treatEmptyResponseAsSuccess, rawDataCallback] {
        const auto finished = weakRequest.lock();
        if (!finished)
            return;
        const ReplySnapshot reply = snapshotOf(*finished);
        queue->async([engine, outcome, reply, activeSyncCommandName, operationName,
                      treatEmptyResponseAsSuccess, rawDataCallback] {
            TVN_LOG(TVNLOG_INFO, u"Inside completion block for activeSyncCommandName=%@,operationName=%@",
                    activeSyncCommandName, operationName);
            if (reply.error) {
                engine_detail::logErrorWithPrefix(u"Received HQHttpRequest Error -"_s, *reply.error);
                outcome->fail(*reply.error);
                return;
            }
            TVN_LOG(TVNLOG_INFO, u"Received HTTP status code %ld for activeSyncCommand=%@, operationName=%@",
                    static_cast<long>(reply.status), activeSyncCommandName, operationName);
            auto guarded = [&] {
                try {
                    rawDataCallback(reply.body, *outcome);
                } catch (const std::exception& exception) {
                    TVN_LOG(
                        TVNLOG_ERROR,
                        u"Caught NSException for commandName = %@ exception.reason=%@, exception.userInfo=%@",
                        activeSyncCommandName, exception.what(), nullptr);
                    // A failure after the success callback has begun is dropped by the outcome.
                    outcome->fail(ErrorEasErrors::activeSyncWbxmlParseFailedError());
                }
            };
            switch (reply.status) {
            case 200:
                if (reply.wbxml) {
                    TVN_LOG(TVNLOG_INFO, u"Received WBXML content for activeSyncCommand=%@,operationName=%@",
                            activeSyncCommandName, operationName);
                    guarded();
                } else if (treatEmptyResponseAsSuccess && (!reply.body || reply.body->isEmpty())) {
                    TVN_LOG(TVNLOG_INFO,
                            u"Received empty response with treatEmptyResponseAsSuccess set to YES for "
                            u"activeSyncCommand=%@,operationName=%@",
                            activeSyncCommandName, operationName);
                    guarded();
                } else {
                    TVN_LOG(TVNLOG_CRITICAL,
                            u"Did not received WBXML response with 200 response code for "
                            u"activeSyncCommand=%@,operationName=%@",
                            activeSyncCommandName, operationName);
                    outcome->fail(ErrorEasErrors::activeSyncInvalidResponseError());
                }
                return;
            case 403: {
                TVN_LOG(TVNLOG_ERROR, u"Received 403 error for activeSyncCommand=%@,operationName=%@",
                        activeSyncCommandName, operationName);
                if (!engine->authorizationHeaderValue().isEmpty()) {
                    outcome->fail(ErrorEasErrors::activeSyncProvisionError());
                } else {
                    outcome->fail(
                        ActiveSyncEngine::errorForResponse403DidFlipToTekuHome(reply.didFlipToTekuHome));
                }
                return;
            }
            case 409:
                TVN_LOG(TVNLOG_ERROR, u"Received HTTP 409 which is a conflict response");
                outcome->fail(ErrorEasErrors::activeSyncConflictResponseError());
                return;
            case 449:
                TVN_LOG(TVNLOG_ERROR, u"Received provision error for activeSyncCommand=%@,operationName=%@",
                        activeSyncCommandName, operationName);
                outcome->fail(ErrorEasErrors::activeSyncProvisionError());
                return;
            case 451:
                if (const auto redirect = ServerNameParser::initWith451ResponseHeaders(reply.headers)) {
                    TVN_LOG(TVNLOG_INFO,
                            u"Received HTTP 451 Redirect to %@ for activeSyncCommand=%@,operationName=%@",
                            TvnLogManager::obfuscateQueriesInUrl(redirect->urlString()).value_or(QString()),
                            activeSyncCommandName, operationName);
                    outcome->fail(ErrorEasErrors::activeSyncRedirectToServer(redirect));
                } else if (DictionaryCaseInsensitive::valueForCaseInsensitiveKey(reply.headers,
                                                                                 u"X-MS-Location"_s)) {
                    TVN_LOG(TVNLOG_ERROR,
                            u"Refusing HTTP 451 for activeSyncCommand=%@,operationName=%@: its X-MS-Location "
                            u"names no usable server address",
                            activeSyncCommandName, operationName);
                    outcome->fail(ErrorEasErrors::activeSyncRedirectRefusedError());
                } else {
                    TVN_LOG(TVNLOG_ERROR,
                            u"Received HTTP 451 with responseHeaders=%@ from which an X-MS-Location redirect "
                            u"field "
                            u"could not be parsed",
                            QVariant::fromValue(reply.headers));
                    outcome->fail(ErrorEasErrors::activeSyncInvalidResponseError());
                }
                return;
            default:
                TVN_LOG(TVNLOG_ERROR,
                        u"Received unexpected response of %ld for activeSyncCommand=%@,operationName=%@",
                        static_cast<long>(reply.status), activeSyncCommandName, operationName);
                outcome->fail(ErrorEasErrors::activeSyncInvalidResponseError());
                return;
            }
        });
    });
    httpRequest->setFailedBlock([weakRequest, queue, outcome] {
        const auto failed = weakRequest.lock();
        const std::optional<fnd::Error> requestError = failed ? failed->error() : std::nullopt;
        const fnd::Error error =
            requestError ? fnd::Error(requestError->domain(), requestError->code(), requestError->userInfo())
                         : fnd::Error();
        queue->async([outcome, error] {
            TVN_LOG(TVNLOG_ERROR, u"Received error domain %@ from HQHttpRequest with error code %ld",
                    error.domain(), error.code());
            outcome->fail(error);
        });
    });
    httpRequest->startAsynchronous();
    return std::make_shared<AsyncOperationHandle>(httpRequest, operationName);
}

template <typename Reply, typename Request>
std::shared_ptr<AsyncOperationHandle>
ActiveSyncEngine::asyncWrapper(const std::shared_ptr<Request>& request, const QString& command,
                               const QString& operationName, double timeoutSeconds,
                               const fnd::DispatchQueuePtr& queue, bool emptyReplyIsResult) {
    // The reply is read in the session's version, which asyncOperation writes the request in.
    const double version = easProtocolVersionAsDouble();
    return asyncOperation(
        request, timeoutSeconds, command, operationName, queue, emptyReplyIsResult,
        [emptyReplyIsResult, version](const std::optional<QByteArray>& body, AsyncOutcome& outcome) {
            if (!body || body->isEmpty()) {
                if (emptyReplyIsResult) {
                    TVN_LOG(TVNLOG_INFO, u"Received zero length response data - no result");
                    outcome.succeed(makeReply<Reply>(Parser::emptyDocument(), version));
                    return;
                }
                TVN_LOG(TVNLOG_ERROR, u"Received zero length response data");
                outcome.fail(ErrorEasErrors::activeSyncInvalidResponseError());
                return;
            }
            auto reply = makeReply<Reply>(*body, version);
            reply->parse();
            outcome.succeed(reply);
        });
}

std::shared_ptr<AsyncOperationHandle>
ActiveSyncEngine::asyncSettingsCommand(const std::shared_ptr<AsyncSettingsRequest>& request) {
    return asyncWrapper<SettingsResponse>(request, u"Settings"_s, u"asyncSettings"_s,
                                          Eas::defaultHttpTimeout(), fnd::DispatchQueue::global());
}

std::shared_ptr<AsyncOperationHandle>
ActiveSyncEngine::asyncFetchMailItem(const std::shared_ptr<AsyncFetchMailItemRequest>& request) {
    TVN_LOG(TVNLOG_INFO, u"Entry");
    return asyncWrapper<ItemOperationsResponse>(request, u"ItemOperations"_s, u"asyncFetchMailRequest"_s,
                                                Eas::defaultHttpTimeout(), fnd::DispatchQueue::global());
}

std::shared_ptr<AsyncOperationHandle>
ActiveSyncEngine::asyncFetchCalendarItem(const std::shared_ptr<AsyncFetchCalendarItemRequest>& request) {
    return asyncWrapper<CalendarItemOperationsResponse>(
        request, u"ItemOperations"_s, u"asyncFetchCalendarRequest"_s, Eas::defaultHttpTimeout(),
        fnd::DispatchQueue::global());
}

std::shared_ptr<AsyncOperationHandle> ActiveSyncEngine::emptyFolderContentsWithRequest(
    const std::shared_ptr<AsyncEmptyFolderContentsRequest>& request) {
    return asyncWrapper<ItemOperationsResponse>(request, u"ItemOperations"_s, u"EmptyFolderContents"_s,
                                                Eas::defaultHttpTimeout(), fnd::DispatchQueue::global());
}

std::shared_ptr<AsyncOperationHandle> ActiveSyncEngine::sendMeetingResponseAsynchronous(
    const std::shared_ptr<AsyncMeetingResponseRequest>& request) {
    return asyncWrapper<MeetingResponseResponse>(request, u"MeetingResponse"_s, u"asyncMeetingResponse"_s,
                                                 Eas::defaultHttpTimeout(), fnd::DispatchQueue::global());
}

std::shared_ptr<AsyncOperationHandle>
ActiveSyncEngine::asyncSearchGal(const std::shared_ptr<AsyncSearchGALRequest>& request) {
    return asyncWrapper<GalResponse>(request, u"Search"_s, u"SearchGAL"_s, Eas::defaultHttpLongTimeout(),
                                     fnd::DispatchQueue::global());
}

std::shared_ptr<AsyncOperationHandle>
ActiveSyncEngine::asyncSearchMail(const std::shared_ptr<AsyncSearchMailRequest>& request) {
    return asyncWrapper<SearchMailResponse>(request, u"Search"_s, u"SearchMail"_s,
                                            Eas::defaultHttpLongTimeout(), fnd::DispatchQueue::global());
}

std::shared_ptr<AsyncOperationHandle> ActiveSyncEngine::resolveRecipientsAsynchronous(
    const std::shared_ptr<AsyncResolveRecipientsRequest>& request) {
    // A server with no answer for the recipients replies 200 with an empty body: a reply without
    // responses.
    return asyncWrapper<ResolveRecipientsResponse>(request, u"ResolveRecipients"_s, u"ResolveRecipients"_s,
                                                   Eas::defaultHttpLongTimeout(),
                                                   fnd::DispatchQueue::global(), true);
}

std::shared_ptr<AsyncOperationHandle>
ActiveSyncEngine::pingAsynchronous(const std::shared_ptr<AsyncPingRequest>& request) {
    return asyncWrapper<PingResponse>(request, u"Ping"_s, u"Ping"_s, request->heartBeatInterval() + 15.0,
                                      pingCallbackDispatchQueue_);
}

std::shared_ptr<AsyncOperationHandle>
ActiveSyncEngine::sendMailAsynchronous(const std::shared_ptr<AsyncSendMailRequest>& request,
                                       double timeoutSeconds) {
    const double version = easProtocolVersionAsDouble();
    const QString command = request->commandStringWithProtocolVersion(version);
    return asyncOperation(
        request, version < 14.0 ? u"message/rfc822"_s : kWbxmlContentType, timeoutSeconds, command,
        u"SendMail"_s, fnd::DispatchQueue::global(), true,
        [command](const std::optional<QByteArray>& body, AsyncOutcome& outcome) {
            if (body && !body->isEmpty()) {
                TVN_LOG(TVNLOG_ERROR,
                        u"Response contained WBXML content with contentLength=%lu for activeSyncCommand=%@",
                        static_cast<unsigned long>(body->size()), command);
                auto reply = std::make_shared<SendMailResponse>(*body);
                reply->parse();
                outcome.succeed(reply);
                return;
            }
            TVN_LOG(TVNLOG_INFO, u"Received 0 bytes response with wbxml content - message sent successfully");
            outcome.succeed(nullptr);
        });
}

std::shared_ptr<AsyncOperationHandle> ActiveSyncEngine::sendHttpOptionsAsynchronousWithUsername(
    const QString& username, const QString& domain, const QString& password,
    OptionsSuccessCallback successCallback, OptionsFailureCallback failureCallback) {
    auto httpRequest = buildHttpOptionsRequestWithTimeoutSeconds(Eas::defaultHttpTimeout());
    const auto authorization = authorizationHeaderStringForUsername(username, domain, password);
    auto headers = httpRequest->requestHeaders();
    headers.remove(u"Authorization"_s);
    if (authorization)
        headers.insert(u"Authorization"_s, *authorization);
    httpRequest->setRequestHeaders(headers);

    // One outcome per exchange, whichever handler reports first.
    auto reported = std::make_shared<std::atomic<bool>>(false);
    auto fail = [failureCallback, reported](const fnd::Error& error) {
        if (!reported->exchange(true) && failureCallback)
            failureCallback(nullptr, error);
    };
    const fnd::DispatchQueuePtr queue = fnd::DispatchQueue::global();
    const std::weak_ptr<HQHTTPRequest> weakRequest = httpRequest;
    httpRequest->setCompletionBlock([weakRequest, queue, successCallback, fail, reported] {
        const auto finished = weakRequest.lock();
        if (!finished)
            return;
        const ReplySnapshot reply = snapshotOf(*finished);
        queue->async([reply, successCallback, fail, reported] {
            TVN_LOG(TVNLOG_INFO, u"Inside completion block for AsyncHttpOptions");
            if (reply.error) {
                engine_detail::logErrorWithPrefix(u"AsyncHttpOptions failed"_s, *reply.error);
                fail(*reply.error);
                return;
            }
            TVN_LOG(TVNLOG_INFO, u"Received HTTP status code %ld for AsyncHttpOptions",
                    static_cast<long>(reply.status));
            if (reply.status != 200) {
                TVN_LOG(TVNLOG_ERROR, u"AsyncHttpOptions - Received back invalid response from the server");
                fail(ErrorEasErrors::activeSyncInvalidResponseError());
                return;
            }
            if (!reported->exchange(true) && successCallback)
                successCallback(nullptr, ServerCapabilities::initFromResponseHeaders(reply.headers));
        });
    });
    httpRequest->setFailedBlock([weakRequest, queue, fail] {
        const auto failed = weakRequest.lock();
        const fnd::Error error = failed && failed->error() ? *failed->error() : fnd::Error();
        queue->async([error, fail] {
            engine_detail::logErrorWithPrefix(u"AsyncHttpOptions failed"_s, error);
            fail(error);
        });
    });
    httpRequest->startAsynchronous();
    return std::make_shared<AsyncOperationHandle>(httpRequest, u"HTTP OPTIONS"_s);
}
