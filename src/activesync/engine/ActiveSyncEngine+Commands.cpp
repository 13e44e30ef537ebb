// Synchronous commands: one blocking exchange per call, every HTTP status, header and failure mapped
// onto a parsed reply or one error.
#include "activesync/commands/FolderSyncRequest.h"
#include "activesync/commands/FolderSyncResponse.h"
#include "activesync/commands/MeetingResponse.h"
#include "activesync/commands/MoveItems.h"
#include "activesync/commands/SettingsRequest.h"
#include "activesync/commands/SettingsResponse.h"
#include "activesync/commands/SyncRequestProtocol.h"
#include "activesync/commands/SyncResponse.h"
#include "activesync/engine/ActiveSyncEngine.h"
#include "activesync/engine/Eas.h"
#include "activesync/engine/EasErrors.h"
#include "activesync/engine/EngineSupport.h"
#include "activesync/engine/ResponseHeaders.h"
#include "activesync/exceptions/ASExceptions.h"
#include "activesync/wbxml/Serializer.h"
#include "activesync/wbxml/Tags.h"
#include "ews_activesync_shared/ServerNameParser.h"
#include "logging/TvnLog.h"
#include "logging/TvnLogManager.h"
#include "util/DictionaryCaseInsensitive.h"

using namespace Qt::StringLiterals;

// Sends one POST and blocks the calling thread until it is over. The returned request is finished;
// the caller reads its error, status, headers and body from it.
HQHTTPRequestPtr ActiveSyncEngine::sendSynchronousHttpPostForCommand(const QString& command,
                                                                     const QByteArray& data,
                                                                     unsigned timeoutSeconds,
                                                                     const QString& contentType) {
    // Tested before anything is built. The exception carries the no-network error, which
    // postSynchronousCommandWithData takes out and reports.
    if (!isInternetReachable()) {
        TVN_LOG(TVNLOG_ERROR, u"sendHttpPost - reachability indicates no internet connection");
        throw NoInternetReachabilityException(ErrorEasErrors::activeSyncNoNetworkError());
    }
    auto request = buildHttpPostRequestWithCommand(command);
    request->appendPostData(data);
    // Timeout, body and content type are all set before startSynchronous, which does not return
    // until the exchange has ended.
    request->changeSettings(
        [&](HQHTTPRequestSettings& settings) { settings.timeOutSeconds = timeoutSeconds; });
    request->addRequestHeader(u"Content-Type"_s, contentType);
    request->startSynchronous();
    return request;
}

// The outer layer of each synchronous command: it runs the guarded exchange and turns whatever
// that throws into one error. Null with an empty error is a valid result and means that the server
// answered 200 without WBXML content, so callers must not take null alone for a failure.
std::shared_ptr<Parser>
ActiveSyncEngine::postSynchronousCommandWithData(const QByteArray& data, const QString& contentType,
                                                 const ParserFactory& parser, const QString& command,
                                                 unsigned timeoutSeconds, fnd::Error* error) {
    std::optional<fnd::Error> failure;
    std::shared_ptr<Parser> result;
    try {
        // A local error rather than the caller's pointer, because the guarded method writes
        // through it without a null check while the caller may pass none.
        fnd::Error mapped;
        result = postSynchronousCommandGuarded(data, contentType, parser, command, timeoutSeconds, &mapped);
        // The domain tells the two kinds of null apart: an empty one means a reply without
        // content, a filled one means a mapped failure.
        if (!result && !mapped.domain().isEmpty())
            failure = mapped;
    } catch (const ParserException&) {
        TVN_LOG(TVNLOG_ERROR, u"Caught ParserException in with %@", command);
        failure = ErrorEasErrors::activeSyncWbxmlParseFailedError();
    } catch (const OperationNotSupportedException& exception) {
        TVN_LOG(TVNLOG_ERROR, u"Operation FolderSync not supported with %@", command);
        failure = exception.error();
    } catch (const NegotationFailedException& exception) {
        TVN_LOG(TVNLOG_ERROR, u"Caught negotiation failed exception with %@", command);
        failure = exception.error();
    } catch (const NoInternetReachabilityException& exception) {
        TVN_LOG(TVNLOG_ERROR, u"No internet available with %@", command);
        // The error was put into the exception where it was thrown, so it is passed on rather than
        // chosen here.
        failure = exception.error();
    } catch (const std::exception& exception) {
        TVN_LOG(TVNLOG_ERROR, u"Caught an exception with reason=%@ and userInfo=%@", exception.what(),
                nullptr);
        // Any other exception is reported as a parse failure, whichever step it came from.
        failure = ErrorEasErrors::activeSyncWbxmlParseFailedError();
    }
    // On failure the result is dropped, so a caller never gets both a reply and an error.
    // Otherwise the caller's error is overwritten with an empty one, and a value left from an
    // earlier call cannot be mistaken for this one's.
    if (failure) {
        result.reset();
        fnd::setError(error, *failure);
    } else if (error) {
        *error = fnd::Error();
    }
    return result;
}

// Does the exchange and maps each HTTP status. It returns a parsed reply, null with *error set, or
// null with *error untouched for a 200 without content. The error pointer must not be null, and
// exceptions are left to the caller, postSynchronousCommandWithData.
std::shared_ptr<Parser>
ActiveSyncEngine::postSynchronousCommandGuarded(const QByteArray& data, const QString& contentType,
                                                const ParserFactory& parser, const QString& command,
                                                unsigned timeoutSeconds, fnd::Error* error) {
    // Throws for a command the server does not offer, before any request is built.
    assertServerSupportsCommand(command);
    const auto request = sendSynchronousHttpPostForCommand(command, data, timeoutSeconds, contentType);
    const int status = request->responseStatusCode();
    // A request error is looked at before the status switch, because headers and body may then be
    // incomplete. A status that means provisioning still takes precedence over the request's own
    // error, so the caller learns that it has to provision.
    if (const auto requestError = request->error()) {
        if (HQHTTPRequest::isCancelledAsTheProcessEnds(*requestError))
            TVN_LOG(TVNLOG_INFO, u"HTTP POST of %@ cancelled: the application ends", command);
        else
            TVN_LOG(TVNLOG_ERROR, u"HTTP POST returned error %@ with %@", *requestError, command);
        *error = Eas::isProvisionError(status) ? ErrorEasErrors::activeSyncProvisionError() : *requestError;
        return nullptr;
    }
    const HQHeaderMap headers = request->responseHeaders();
    switch (status) {
    case 200: {
        // A missing body becomes an empty one and takes the no-content path below.
        const QByteArray body = request->responseData().value_or(QByteArray());
        // Both conditions are needed. A 200 with the WBXML type and zero bytes is not parsed,
        // since there would be nothing to read; it counts as a successful reply without content.
        if (DictionaryResponseHeaders::hasWbxmlContentTypeHeader(headers) && !body.isEmpty()) {
            TVN_LOG(TVNLOG_INFO, u"Received HTTP 200 with contentType = %@ and responseDataLength = %ld",
                    request->responseHeaderValue(u"Content-Type"_s).value_or(QString()),
                    static_cast<long>(body.size()));
            TVN_LOG(TVNLOG_INFO,
                    u"Received HTTP 200 with WBXML compatible content type for command %@ - starting parse",
                    command);
            // The factory only builds the reply object, with the concrete type chosen by the
            // command; parse then fills it, and a ParserException from here becomes the parse
            // error one level up.
            auto reply = parser(body);
            reply->parse();
            TVN_LOG(TVNLOG_INFO, u"Through parsing WBXML data for command %@", command);
            return reply;
        }
        TVN_LOG(TVNLOG_INFO, u"Command %@ returned 200 with no wbxml content - returning nil", command);
        return nullptr;
    }
    // The same split as in completeDownload: a 403 although an Authorization value was sent asks
    // for provisioning, while one without it is put down to the client certificate.
    case 403:
        TVN_LOG(TVNLOG_ERROR, u"Command %@ returned status %d", command, status);
        *error = authorizationHeaderValue().isEmpty() ? errorForResponse403Error(*request)
                                                      : ErrorEasErrors::activeSyncProvisionError();
        return nullptr;
    case 449:
        TVN_LOG(TVNLOG_ERROR, u"Command %@ returned status %d", command, status);
        *error = ErrorEasErrors::activeSyncProvisionError();
        return nullptr;
    // Three outcomes: a usable address gives a redirect error that carries it, an X-MS-Location
    // that cannot be used gives the refused error, and no such header at all gives an invalid
    // response. The request is not repeated here; following the redirect is up to the caller.
    case 451:
        if (const auto redirect = ServerNameParser::initWith451ResponseHeaders(headers)) {
            TVN_LOG(TVNLOG_INFO, u"Received EAS Redirect %@ with to URL=%@", command,
                    TvnLogManager::obfuscateQueriesInUrl(redirect->urlString()).value_or(QString()));
            *error = ErrorEasErrors::activeSyncRedirectToServer(redirect);
        } else if (DictionaryCaseInsensitive::valueForCaseInsensitiveKey(headers, u"X-MS-Location"_s)) {
            TVN_LOG(TVNLOG_ERROR,
                    u"Refusing HTTP 451 for command %@: its X-MS-Location names no usable server address",
                    command);
            *error = ErrorEasErrors::activeSyncRedirectRefusedError();
        } else {
            TVN_LOG(TVNLOG_ERROR,
                    u"Received HTTP 451 with responseHeaders=%@ from which an X-MS-Location redirect field "
                    u"could not "
                    u"be parsed",
                    QVariant::fromValue(headers));
            *error = ErrorEasErrors::activeSyncInvalidResponseError();
        }
        return nullptr;
    // The header decides whether a 500 can be cured by a resync; without it the reply is just
    // invalid.
    case 500: {
        const bool resync = DictionaryResponseHeaders::containsXMSRPHeader(headers);
        TVN_LOG(TVNLOG_ERROR, u"Received http 500 - resync required = %d", resync);
        *error = resync ? ErrorEasErrors::activeSyncResyncRequiredError()
                        : ErrorEasErrors::activeSyncInvalidResponseError();
        return nullptr;
    }
    // Only a 503 with the throttle header becomes the service unavailable error, which is built
    // from the headers. Any other 503 is an invalid response, unlike in the ItemOperations
    // download, where every 503 is reported as unavailable.
    case 503: {
        TVN_LOG(TVNLOG_ERROR, u"Received http 503. Reason - %@",
                request->responseHeaderValue(u"X-MS-ASThrottle"_s).value_or(QString()));
        *error = DictionaryResponseHeaders::containsXMSASThrottleHeader(headers)
                     ? ErrorEasErrors::activeSyncServiceUnavailableErrorWithHttpResponseHeaders(headers)
                     : ErrorEasErrors::activeSyncInvalidResponseError();
        return nullptr;
    }
    // Statuses without a case of their own, such as 404, end here, so no status leaves the switch
    // without a defined result.
    default:
        TVN_LOG(TVNLOG_ERROR, u"Received unexpected response of %d for command %@", status, command);
        *error = ErrorEasErrors::activeSyncInvalidResponseError();
        return nullptr;
    }
}

// Takes the flag from the finished request; the downloads call the variant below directly, since
// their handlers already receive the flag.
fnd::Error ActiveSyncEngine::errorForResponse403Error(const HQHTTPRequest& request) const {
    return errorForResponse403DidFlipToTekuHome(request.status().didFlipToTekuHome);
}

// Separates a certificate request that is still pending from a hard certificate failure, so that
// the caller can tell the two apart by the error.
fnd::Error ActiveSyncEngine::errorForResponse403DidFlipToTekuHome(bool flipped) {
    TVN_LOG(TVNLOG_INFO, u"Failed with 403 forbidden. didFlipToTekuHome=%d", flipped);
    if (flipped) {
        TVN_LOG(TVNLOG_INFO, u"HTTP request failed due to a pending certificate request");
        return ErrorEasErrors::activeSyncClientCertFlippedError();
    }
    TVN_LOG(TVNLOG_ERROR, u"HTTP request failed with a hard client certificate error");
    return ErrorEasErrors::activeSyncClientCertFetchFailedError();
}

// Shared body of the simple commands. Request is deduced from the argument, while Reply has to be
// named by the caller.
template <typename Reply, typename Request>
std::shared_ptr<Reply> ActiveSyncEngine::postWbxmlCommand(const Request& request, const QString& command,
                                                          unsigned timeoutSeconds, fnd::Error* error) {
    const auto reply = postSynchronousCommandWithData(
        request.serializeRequest(), kWbxmlContentType,
        [](const QByteArray& body) { return std::make_shared<Reply>(body); }, command, timeoutSeconds, error);
    // The cast needs no runtime check, because the factory above creates exactly this Reply type.
    // A null reply stays null.
    return std::static_pointer_cast<Reply>(reply);
}

// Uses the long timeout, as Sync does by default; the other commands sent through postWbxmlCommand
// use the normal one.
std::shared_ptr<FolderSyncResponse> ActiveSyncEngine::syncFolderList(const FolderSyncRequest& request,
                                                                     fnd::Error* error) {
    return postWbxmlCommand<FolderSyncResponse>(request, u"FolderSync"_s, Eas::defaultHttpLongTimeout(),
                                                error);
}

std::shared_ptr<SettingsResponse> ActiveSyncEngine::settingsCommand(const SettingsRequest& request,
                                                                    fnd::Error* error) {
    return postWbxmlCommand<SettingsResponse>(request, u"Settings"_s, Eas::defaultHttpTimeout(), error);
}

std::shared_ptr<MoveItemsResponse> ActiveSyncEngine::moveItem(const MoveItemsRequest& request,
                                                              fnd::Error* error) {
    return postWbxmlCommand<MoveItemsResponse>(request, u"MoveItems"_s, Eas::defaultHttpTimeout(), error);
}

std::shared_ptr<MeetingResponseResponse>
ActiveSyncEngine::meetingResponse(const MeetingResponseRequest& request, fnd::Error* error) {
    return postWbxmlCommand<MeetingResponseResponse>(request, u"MeetingResponse"_s, Eas::defaultHttpTimeout(),
                                                     error);
}

// Does not go through postWbxmlCommand, because one body is built from several requests and the
// reply needs the protocol version as well.
std::shared_ptr<SyncResponse> ActiveSyncEngine::syncFoldersWithSyncRequests(
    const std::vector<std::shared_ptr<const SyncRequestProtocol>>& requests,
    std::optional<unsigned> timeoutSeconds, std::optional<qint64> windowSize, fnd::Error* error) {
    QByteArray body;
    unsigned timeout = 0;
    // The reply is read in the version the request was written in (at 2.5 mail bodies come on the
    // Email page).
    const double version = easProtocolVersionAsDouble();
    // The body is built inside runBeforeSending because this happens before
    // postSynchronousCommandWithData and thus outside its try block. If it does not succeed,
    // nothing is sent.
    const bool ready = engine_detail::runBeforeSending(
        [&] {
            assertServerSupportsCommand(u"Sync"_s);
            // A timeout given by the caller is used as it is, even 0; the default applies only
            // when none was given.
            timeout = timeoutSeconds.value_or(Eas::defaultHttpLongTimeout());
            TVN_LOG(TVNLOG_INFO,
                    u"Engine-Sync syncing %lu folders with timeout %lu seconds with globalWindowSize=%u",
                    static_cast<unsigned long>(requests.size()), static_cast<unsigned long>(timeout),
                    static_cast<unsigned>(windowSize.value_or(0)));
            body = syncRequestForFolders(requests, windowSize, version);
        },
        error);
    if (!ready)
        return nullptr;
    // The factory captures the version read at the start, so the reply is parsed with the same
    // value the body was written with, even if the engine's version changes during the exchange.
    const auto reply = postSynchronousCommandWithData(
        body, kWbxmlContentType,
        [version](const QByteArray& data) { return std::make_shared<SyncResponse>(data, version); },
        u"Sync"_s, timeout, error);
    return std::static_pointer_cast<SyncResponse>(reply);
}

// Writes one Sync document with a single Collections element, to which each request adds its own
// collection in the order of the vector. The protocol version is passed through, since the form of
// a collection can depend on it.
QByteArray ActiveSyncEngine::syncRequestForFolders(
    const std::vector<std::shared_ptr<const SyncRequestProtocol>>& requests, std::optional<qint64> windowSize,
    double protocolVersion) {
    Serializer serializer;
    serializer.startTag(astag::SyncSync);
    serializer.startTag(astag::SyncCollections);
    for (const auto& request : requests)
        request->serializeCollectionIntoSerializerProtocolVersion(serializer, protocolVersion);
    // Closes Collections, so that the window size that follows belongs to Sync and applies to the
    // whole request rather than to one folder.
    serializer.endTag();
    // Left out when the caller gave none. A value of 0 is still written, although the log line in
    // syncFoldersWithSyncRequests shows 0 in both cases.
    if (windowSize)
        serializer.serializeIntWithTag(*windowSize, astag::SyncWindowSize);
    serializer.endTag();
    // Comes after the last endTag and before the buffer is read: each startTag above must have its
    // endTag by now, and the bytes are taken only from the finished document.
    serializer.done();
    return serializer.getDataBuffer();
}
