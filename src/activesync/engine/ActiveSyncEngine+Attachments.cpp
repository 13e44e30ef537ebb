// Attachment download: ItemOperations Fetch with a multipart reply, or the legacy GetAttachment. The
// bytes reach the caller chunk by chunk on the download's serial queue (the request's callback queue
// when it names one, else a queue of its own); exactly one of the success and failure callbacks runs.
#include "activesync/commands/ItemOperationsResponse.h"
#include "activesync/engine/ActiveSyncEngine.h"
#include "activesync/engine/AsyncRequests.h"
#include "activesync/engine/CommandBounds.h"
#include "activesync/engine/Eas.h"
#include "activesync/engine/EasErrors.h"
#include "activesync/engine/EngineSupport.h"
#include "activesync/engine/ResponseHeaders.h"
#include "activesync/exceptions/ASExceptions.h"
#include "logging/TvnLog.h"
#include "management/bridge/ZulManager.h"
#include "platform/foundation/StringFormat.h"
#include "util/DictionaryCaseInsensitive.h"
#include "util/StringUrlEncodeDecode.h"

#include <QtEndian>

using namespace Qt::StringLiterals;

namespace {

// The start of a multipart body (part table and part 0) is kept in memory until it is complete;
// a table that asks for more than this is refused.
constexpr quint64 kMaxMultipartHeadBytes = 16 * 1024 * 1024;

// Shared state of one download, held by the handlers that installHandlers sets on the HTTP
// request. The handlers run one after another on queue, so the fields need no lock. Both ways of
// downloading use it: fail and succeed settle the outcome through outcomeReported, and passOn is
// where attachment bytes leave for the caller.
struct DownloadState {
    static std::shared_ptr<DownloadState> create(std::shared_ptr<AsyncGetAttachmentRequest> request,
                                                 const std::shared_ptr<HQHTTPRequest>& http) {
        auto state = std::make_shared<DownloadState>();
        // The caller's queue when it names one: its callbacks then run without another hop.
        state->queue = request->callbackQueue ? request->callbackQueue : fnd::DispatchQueue::createSerial({});
        // The move comes after the queue choice above, which still reads request->callbackQueue;
        // moved earlier, request would be null there.
        state->request = std::move(request);
        state->httpRequest = http;
        return state;
    }

    fnd::DispatchQueuePtr queue;
    std::shared_ptr<AsyncGetAttachmentRequest> request;
    // Weak because the request owns the handler blocks and these own this state; a strong pointer
    // would close a cycle and neither would be freed.
    std::weak_ptr<HQHTTPRequest> httpRequest;
    // Starts false, so no body byte is used before the headers were accepted; fail clears it
    // again.
    bool dataValid = false; // ItemOperations: a 200 multipart reply
    bool stopData = false;  // GetAttachment: the reply was refused
    bool outcomeReported = false;
    // Doubles as the phase switch of onData: zero means head is still being gathered, non-zero
    // means chunks go straight to the caller.
    quint32 partCount = 0; // non-zero once the part table and part 0 have been read
    QByteArray head;       // the body so far, until part 0 is complete
    // Counts attachment bytes handed on, without the part table and part 0; bodyBytes below
    // includes them.
    quint64 bytesPassedOn = 0;
    quint64 bodyBytes = 0;   // ItemOperations: every byte of the multipart body so far
    // The highest offset plus length over all table entries, measured from the start of the body,
    // so it compares directly with bodyBytes.
    quint64 expectedEnd = 0; // ItemOperations: where the part table says the last part ends

    // Does nothing when the request is already gone. It reports no outcome itself, so the handlers
    // call fail right after it.
    void cancel() {
        if (const auto http = httpRequest.lock())
            http->clearDelegatesAndCancel();
    }
    // The one outcome of the download.
    void fail(const fnd::Error& error) {
        // A second failure is logged and dropped: for example, a late failure event after a
        // refused reply does not reach the caller again.
        if (outcomeReported) {
            TVN_LOG(TVNLOG_ERROR, u"Dropping a failure of an attachment download that has already reported");
            return;
        }
        // Set before the callback runs, so anything the callback triggers that reports again finds
        // the outcome already settled.
        outcomeReported = true;
        // Both gates close together, since each way of downloading checks just one of them:
        // dataValid for ItemOperations, stopData for GetAttachment.
        dataValid = false;
        stopData = true;
        if (request->failureCallback)
            request->failureCallback(request, error);
    }
    void succeed() {
        if (outcomeReported)
            return;
        outcomeReported = true;
        if (request->successCallback)
            request->successCallback(request);
    }
    // Empty input is ignored, so the caller gets no empty chunk, for instance when part 0 ends
    // exactly at a chunk boundary. Bytes are counted even when the caller set no data callback.
    void passOn(const QByteArray& bytes) {
        if (bytes.isEmpty())
            return;
        bytesPassedOn += static_cast<quint64>(bytes.size());
        if (request->dataReceivedCallback())
            request->dataReceivedCallback()(request, bytes);
    }
};

// A missing header gives an empty string, which the ItemOperations way then refuses as not being
// the multipart type.
QString headerValue(const HQHeaderMap& headers, const QString& name) {
    return DictionaryCaseInsensitive::valueForCaseInsensitiveKey(headers, name).value_or(QString());
}

// Every HTTP event of the download arrives on its queue, in order, straight from the network thread:
// the request delivers there, and each body chunk counts against the request's receive window until
// its handler (and whatever the handler runs synchronously, the caller's data callback included) has
// returned.
void installHandlers(const HQHTTPRequestPtr& http, const std::shared_ptr<DownloadState>& state,
                     std::function<void(DownloadState&, int status, const HQHeaderMap&)> onHeaders,
                     std::function<void(DownloadState&, const QByteArray&)> onData,
                     std::function<void(DownloadState&, const fnd::Error&)> onFailed,
                     std::function<void(DownloadState&, int status, bool didFlipToTekuHome)> onCompleted) {
    // The blocks are stored in the request itself, so they capture it weakly; state can be
    // captured strongly because it points back only weakly.
    const std::weak_ptr<HQHTTPRequest> weak = http;
    // Puts the request's callbacks on the state's queue, which is what keeps DownloadState free of
    // locks. This has to be in place before the request is started.
    http->changeSettings([&](HQHTTPRequestSettings& settings) { settings.callbackQueue = state->queue; });
    http->setHeadersReceivedBlock([weak, state, onHeaders](const HQHeaderMap& headers) {
        const auto request = weak.lock();
        // Status 0 stands in for a request that no longer exists; both header handlers treat it as
        // a refused reply.
        onHeaders(*state, request ? request->responseStatusCode() : 0, headers);
    });
    http->setDataReceivedBlock([state, onData](const QByteArray& chunk) { onData(*state, chunk); });
    http->setFailedBlock([weak, state, onFailed] {
        const auto request = weak.lock();
        // When the request is gone or carries no error, an empty Error is passed, so onFailed
        // still runs and the caller still gets its failure callback.
        onFailed(*state, request && request->error() ? *request->error() : fnd::Error());
    });
    http->setCompletionBlock([weak, state, onCompleted] {
        const auto request = weak.lock();
        const int status = request ? request->responseStatusCode() : 0;
        const bool flipped = request && request->status().didFlipToTekuHome;
        onCompleted(*state, status, flipped);
    });
}

// The completion rule of both ways.
void completeDownload(DownloadState& s, int status, bool didFlipToTekuHome, bool hasAuthorization) {
    if (s.outcomeReported)
        return;
    if (status == 449)
        s.fail(ErrorEasErrors::activeSyncProvisionError());
    else if (status == 403)
        s.fail(hasAuthorization ? ErrorEasErrors::activeSyncProvisionError()
                                : ActiveSyncEngine::errorForResponse403DidFlipToTekuHome(didFlipToTekuHome));
    else if (Eas::isAuthError(status))
        s.fail(ErrorEasErrors::activeSyncAuthFailedError());
    else
        s.succeed();
}

} // namespace

// Picks the way of downloading and starts it. The error parameter covers what goes wrong before
// sending; once the request runs, failures go to the request's failureCallback instead. A null
// return means nothing was started.
std::shared_ptr<AsyncOperationHandle>
ActiveSyncEngine::getAttachment(const std::shared_ptr<AsyncGetAttachmentRequest>& request,
                                double timeoutSeconds, fnd::Error* error) {
    if (!getSessionCapabilities(true, error))
        return nullptr;
    // Assigned only after the chosen way has built and started its request, so an exception from
    // assertServerSupportsCommand leaves it null.
    std::shared_ptr<AsyncOperationHandle> handle;
    engine_detail::runBeforeSending(
        [&] {
            // Protocol 12.1 takes GetAttachment and 14.0 takes ItemOperations, unless the server
            // type is 1, which takes GetAttachment at any version.
            if (serverTypeAsEnum() == 1 || easProtocolVersionAsDouble() < 14.0) {
                assertServerSupportsCommand(u"GetAttachment"_s);
                handle = std::make_shared<AsyncOperationHandle>(getAttachmentLegacy(request, timeoutSeconds),
                                                                u"getAttachment"_s);
            } else {
                assertServerSupportsCommand(u"ItemOperations"_s);
                handle = std::make_shared<AsyncOperationHandle>(
                    getAttachmentUsingItemOperations(request, timeoutSeconds),
                    u"itemOperations - attachment download"_s);
            }
        },
        error, {u"Caught NegotationFailedException", nullptr});
    return handle;
}

// Asks for a multipart reply and splits it on the fly: part 0 is parsed as WBXML and given to
// wbxmlReceivedCallback, and the bytes after it stream to the data callback without being
// collected in memory.
HQHTTPRequestPtr
ActiveSyncEngine::getAttachmentUsingItemOperations(const std::shared_ptr<AsyncGetAttachmentRequest>& request,
                                                   double timeoutSeconds) {
    TVN_LOG(TVNLOG_INFO, u"Using ItemOperations to download attachment with fileReference %@",
            request->fileReference());
    // Set before serializeRequest, which can take account of it only if it is already there.
    request->irmEnabled = ZulManager::isIRMEnabled();
    const QByteArray body = request->serializeRequest(easProtocolVersionAsDouble());
    auto http = buildHttpPostRequestWithCommand(u"ItemOperations"_s);
    // Asks the server for the multipart form. The header handler below accepts no other form, so
    // the two belong together.
    http->addRequestHeader(u"MS-ASAcceptMultiPart"_s, u"T"_s);
    http->addRequestHeader(u"Content-Type"_s, kWbxmlContentType);
    const bool compressed = request->requestCompressedDownload();
    // applyBounds comes last, so where it touches the same settings as the two lines before it,
    // its values stand.
    http->changeSettings([&](HQHTTPRequestSettings& settings) {
        settings.timeOutSeconds = timeoutSeconds;
        settings.allowCompressedResponse = compressed;
        // A file streamed to its caller: the attachment's bounds, not those of ItemOperations.
        eas_bounds::applyBounds(settings, u"ItemOperations"_s, eas_bounds::CommandKind::Attachment);
    });
    http->appendPostData(body);

    const auto state = DownloadState::create(request, http);
    // Captured by onCompleted, so the engine stays alive until then: its authorization value is
    // read at completion, not now.
    const auto engine = shared_from_this();

    // Decides from the headers whether the body may be used at all. Each refusal cancels first and
    // then fails, so the transfer has been told to stop by the time the caller's callback runs.
    auto onHeaders = [](DownloadState& s, int status, const HQHeaderMap& headers) {
        const QString contentType = headerValue(headers, u"Content-Type"_s);
        TVN_LOG(TVNLOG_INFO,
                u"Obtained Content type = %@ while obtaining attachment using ItemOperations command.",
                contentType);
        TVN_LOG(TVNLOG_INFO, u"Status = %d", status);
        // Kept apart from the other refusals because its error is built from the response headers,
        // which are at hand here.
        if (status == 503) {
            TVN_LOG(TVNLOG_ERROR, u"Received service unavailable error for attachment download");
            s.cancel();
            s.fail(ErrorEasErrors::activeSyncServiceUnavailableErrorWithHttpResponseHeaders(headers));
        } else if (status == 401) {
            TVN_LOG(TVNLOG_ERROR, u"Received auth failure in attachment download");
            s.cancel();
            // Reported here rather than at completion, since the request has just been cancelled
            // and its handlers cleared.
            s.fail(ErrorEasErrors::activeSyncAuthFailedError());
        } else if (status == 200 && contentType == u"application/vnd.ms-sync.multipart") {
            // The content type is compared as a whole string; a 200 with any other value falls to
            // the refusal below.
            TVN_LOG(TVNLOG_INFO,
                    u"Received statuscode=200 && contentType = %@, this is valid attachment data",
                    contentType);
            s.dataValid = true;
        } else {
            s.dataValid = false;
            TVN_LOG(TVNLOG_ERROR,
                    u"Received statusCode=%ld and contentType = %@, this is NOT valid attachment data",
                    static_cast<long>(status), contentType);
            s.cancel();
            s.fail(ErrorEasErrors::activeSyncInvalidResponseError());
        }
    };
    // Works in two phases. Until partCount is set, chunks are added to head and the table is read
    // again from the start each time; afterwards they go to the caller untouched. Example: with 2
    // parts the table ends at 4 + 8 * 2 = 20. If part 0 has offset 20 and length 300, head is
    // complete at 320 bytes, and everything from byte 320 on is attachment data.
    auto onData = [](DownloadState& s, const QByteArray& chunk) {
        // Also catches chunks that still arrive after fail has cleared the flag.
        if (!s.dataValid) {
            TVN_LOG(TVNLOG_ERROR, u"bValidAttachmentData = NO");
            return;
        }
        // Counted before the phase check, so the table and part 0 are included, as the comparison
        // with expectedEnd requires.
        s.bodyBytes += static_cast<quint64>(chunk.size());
        if (s.partCount != 0) {
            s.passOn(chunk);
            return;
        }
        // Chunk boundaries are arbitrary: the part table and part 0 are gathered until complete.
        s.head.append(chunk);
        try {
            // 12 bytes are the 4-byte part count and the first 8-byte table entry, the least
            // needed to read part 0's offset and length.
            if (s.head.size() < 12)
                return;
            const auto* bytes = reinterpret_cast<const uchar*>(s.head.constData());
            const quint32 count = qFromLittleEndian<quint32>(bytes);
            // Widened to 64 bits, so that offset + length cannot wrap: two 32-bit values near 4
            // GiB would otherwise add up to a small number and pass the limit.
            const quint64 offset = qFromLittleEndian<quint32>(bytes + 4);
            const quint64 length = qFromLittleEndian<quint32>(bytes + 8);
            // Computed in 64 bits for the same reason: a count of 536870912 gives 4294967300 here,
            // but would wrap to 4 in 32 bits.
            const quint64 tableEnd = 4 + 8 * quint64(count);
            // Refuses a table without parts, a head above the limit, and an offset below 12, which
            // would place part 0 inside the count or its own table entry.
            if (count == 0 || tableEnd > kMaxMultipartHeadBytes || offset < 12 ||
                offset + length > kMaxMultipartHeadBytes)
                throw ParserException(u"The multipart part table is not usable"_s);
            const quint64 have = static_cast<quint64>(s.head.size());
            // Waits for the next chunk. Both conditions matter, since the loop below reads all
            // count entries and part 0 is cut out right after it.
            if (have < tableEnd || have < offset + length)
                return;
            // Every part must arrive: a body that ends early is not a whole attachment.
            for (quint32 part = 0; part < count; ++part) {
                const auto* entry = bytes + 4 + 8 * quint64(part);
                const quint64 end =
                    quint64(qFromLittleEndian<quint32>(entry)) + qFromLittleEndian<quint32>(entry + 4);
                // The maximum is taken because the entries need not be in ascending order. With
                // part 0 ending at 320 and part 1 at offset 320 with length 5000, the result is
                // 5320.
                s.expectedEnd = std::max(s.expectedEnd, end);
            }
            s.partCount = count;
            // Whatever the current chunk holds beyond part 0 is already attachment data. It is
            // taken out before head is cleared and passed on only after the WBXML callback, so the
            // caller sees the reply before the first byte.
            const QByteArray rest = s.head.mid(static_cast<qsizetype>(offset + length));
            auto reply = std::make_shared<ItemOperationsResponse>(
                s.head.mid(static_cast<qsizetype>(offset), static_cast<qsizetype>(length)));
            s.head.clear();
            // A parse failure lands in the catch below, before any attachment byte was passed on.
            reply->parse();
            if (s.request->wbxmlReceivedCallback())
                s.request->wbxmlReceivedCallback()(s.request, reply);
            s.passOn(rest);
        } catch (const std::exception& exception) {
            TVN_LOG(TVNLOG_ERROR,
                    u"Caught a NSException with reason=%@ and userInfo=%@ when parsing the ItemOperations "
                    u"response",
                    exception.what(), nullptr);
            s.cancel();
            s.fail(ErrorEasErrors::activeSyncWbxmlParseFailedError());
        }
    };
    auto onFailed = [](DownloadState& s, const fnd::Error& error) {
        TVN_LOG(TVNLOG_ERROR, u"getAttachment failed with error domain = %@ and error code = %ld",
                error.domain(), error.code());
        s.fail(error);
    };
    // Checks that the body was whole before leaving the status to completeDownload. Bytes may
    // already have reached the caller by then, so only the success callback tells it that the
    // attachment is complete.
    auto onCompleted = [engine](DownloadState& s, int status, bool flipped) {
        if (s.outcomeReported)
            return;
        if (status == 200 && s.dataValid && s.partCount == 0) {
            // The body ended before its part table and part 0 did.
            TVN_LOG(TVNLOG_ERROR, u"The multipart reply ended after %ld bytes, before its first part",
                    static_cast<long>(s.head.size()));
            s.fail(ErrorEasErrors::activeSyncWbxmlParseFailedError());
            return;
        }
        // For example, 5000 bytes received against an expectedEnd of 5320 is a failure. Equal or
        // more passes.
        if (status == 200 && s.dataValid && s.bodyBytes < s.expectedEnd) {
            TVN_LOG(TVNLOG_ERROR, u"The multipart reply ended after %llu of its %llu bytes",
                    static_cast<unsigned long long>(s.bodyBytes),
                    static_cast<unsigned long long>(s.expectedEnd));
            s.fail(ErrorEasErrors::activeSyncInvalidResponseError());
            return;
        }
        completeDownload(s, status, flipped, !engine->authorizationHeaderValue().isEmpty());
    };
    // Handlers go in before the start, so that no event can arrive without one.
    installHandlers(http, state, onHeaders, onData, onFailed, onCompleted);
    http->startAsynchronous();
    return http;
}

// The older way: the response body is the attachment itself, so there is no part table to read and
// no expected length to check. It shares DownloadState, installHandlers and completeDownload with
// the ItemOperations way.
HQHTTPRequestPtr
ActiveSyncEngine::getAttachmentLegacy(const std::shared_ptr<AsyncGetAttachmentRequest>& request,
                                      double timeoutSeconds) {
    TVN_LOG(TVNLOG_INFO, u"Using GetAttachment (Legacy) to download attachment with fileReference %@",
            request->fileReference());
    // The file reference is a server value: it is percent-encoded for every server, so that it
    // cannot add or end a parameter of the URL, keeping the escapes it already holds (the server
    // reads back the reference it gave).
    const QString name = StringUrlEncodeDecode::urlEncodeKeepingEscapes(request->fileReference());
    // The attachment name travels in the command string given to the builder, not in a body; no
    // post data is appended here.
    auto http =
        buildHttpPostRequestWithCommand(fnd::format(u"%@&AttachmentName=%@", u"GetAttachment"_s, name));
    const bool compressed = request->requestCompressedDownload();
    http->changeSettings(
        [&](HQHTTPRequestSettings& settings) { settings.allowCompressedResponse = compressed; });

    const auto state = DownloadState::create(request, http);
    const auto engine = shared_from_this();

    // This reply has no WBXML, so on 200 an ItemOperationsResponse with a single item is put
    // together from the Content-Type header. The caller's wbxmlReceivedCallback thus gets the same
    // type of object in both ways, before any data.
    auto onHeaders = [](DownloadState& s, int status, const HQHeaderMap& headers) {
        if (status == 200) {
            auto item = std::make_shared<FetchItem>(
                1, std::make_shared<FetchProp>(headerValue(headers, u"Content-Type"_s)));
            auto reply = std::make_shared<ItemOperationsResponse>(
                1, std::make_shared<ItemsResponse>(QList<std::shared_ptr<FetchItem>>{item}));
            if (s.request->wbxmlReceivedCallback())
                s.request->wbxmlReceivedCallback()(s.request, reply);
        } else if (status == 401) {
            TVN_LOG(TVNLOG_ERROR, u"Received 401 in attachment download");
            s.cancel();
            s.fail(ErrorEasErrors::activeSyncAuthFailedError());
        } else {
            // Every status other than 200 and 401 ends here, including 503, which has no error of
            // its own in this way.
            TVN_LOG(TVNLOG_ERROR, u"Reveived error status of %d - not providing any data to callback",
                    status);
            s.cancel();
            s.fail(ErrorEasErrors::activeSyncInvalidResponseError());
        }
    };
    // Checks stopData rather than dataValid, which this way does not set to true; the flag is
    // raised by fail, so no bytes follow a refusal.
    auto onData = [](DownloadState& s, const QByteArray& chunk) {
        if (s.stopData)
            return;
        s.passOn(chunk);
    };
    auto onFailed = [](DownloadState& s, const fnd::Error& error) {
        engine_detail::logErrorWithPrefix(u"GetAttachment failed with Error="_s, error);
        s.fail(error);
    };
    auto onCompleted = [engine](DownloadState& s, int status, bool flipped) {
        if (s.outcomeReported)
            return;
        TVN_LOG(TVNLOG_INFO, u"Inside CompletionBlock, bytesReceived = %lu",
                static_cast<unsigned long>(s.bytesPassedOn));
        completeDownload(s, status, flipped, !engine->authorizationHeaderValue().isEmpty());
    };
    installHandlers(http, state, onHeaders, onData, onFailed, onCompleted);
    // Still in time although the handlers are already installed: settings only have to be complete
    // before the start below.
    http->changeSettings([&](HQHTTPRequestSettings& settings) { settings.timeOutSeconds = timeoutSeconds; });
    http->startAsynchronous();
    return http;
}
