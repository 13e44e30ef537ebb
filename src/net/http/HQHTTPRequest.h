// HQHTTPRequest: the one HTTP client of the system.
//
// One instance sends one HTTP request and receives its response, either as an operation on the shared
// queue (startAsynchronous: every transfer runs on the one network thread, callbacks arrive on the
// main thread, or the headers, body chunks and outcome on the settings' callback queue) or on the
// calling thread (startSynchronous: returns when the request has completed;
// header and data callbacks run on that thread). The owner configures the request (method, headers,
// body, credentials, time-out, certificate checks, blocks), starts it, and reads the result in the
// completion or failure block, or after startSynchronous returns: responseStatusCode,
// responseHeaders, responseData, error. Exactly one completion or failure callback is delivered per
// request (none after clearDelegatesAndCancel).
//
// A synchronous request holds its caller's thread, a dispatch worker mostly, for as long as the
// server takes: when the workers stop (fnd::stopDispatchWorkers, at the end of the process) every
// synchronous request under way is cancelled, and one started while they stop fails at once as
// cancelled, so that the process ends without waiting for replies.
//
// The class keeps its own logic above the libcurl wire (platform/net): redirects, time-outs, gzip,
// cookies, authentication decisions and stores, retries, throttling, progress and callbacks.
//
// A reply may be held to bounds of its size, its inflation and the exchange's duration (the settings'
// maximumResponseBytes, maximumInflationRatio, maximumDurationSeconds; docs/HTTP-BOUNDS.md). A body
// saved to a file goes through files created 0600, every write checked; a failed one fails the
// request and leaves no partial file.
//
// Failures are errors of NetworkRequestErrorDomain ("HQHTTPRequestErrorDomain", codes below); a TLS
// failure (code 1) carries an underlying error of TovrinExpandedNetworkErrorDomain: 1 untrusted
// certificate, 2 negotiation failed, 3 the peer does not speak TLS (a plain-HTTP port; never a
// certificate problem).
#pragma once

#include "net/http/HQHTTPRequestDelegate.h"
#include "net/http/HQHTTPRequestProviders.h"
#include "net/http/HQHTTPRequestSettings.h"
#include "net/http/HQRequestHeaders.h"
#include "platform/foundation/CharsetConverter.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RecursiveLock.h"
#include "platform/foundation/Url.h"
#include "platform/net/HttpCookie.h"
#include "platform/net/HttpMessage.h"
#include "platform/net/TlsIdentity.h"

#include <QtCore/QByteArray>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace net {
class BodySource;
class HttpReadStream;
class RunLoop;
class ConnectionGroup;
class HttpResponseHead;
} // namespace net
class HQHTTPAuthentication;
class HQDataDecompressor;
class HQDownloadFile;
class HQReceiveWindow;
struct HQConnectionEntry;
struct HQCredentialEntry;
struct HQStatusTicker;
class QFile;

inline constexpr auto NetworkRequestErrorDomain = u"HQHTTPRequestErrorDomain";
inline constexpr auto TovrinExpandedNetworkErrorDomain = u"TovrinExpandedHQHTTPError";

enum HQNetworkErrorType {
    HQConnectionFailureErrorType = 1,
    HQRequestTimedOutErrorType = 2,
    HQAuthenticationErrorType = 3,
    HQRequestCancelledErrorType = 4,
    HQUnableToCreateRequestErrorType = 5,
    HQInternalErrorWhileBuildingRequestType = 6,
    HQInternalErrorWhileApplyingCredentialsType = 7,
    HQFileManagementError = 8,
    HQTooMuchRedirectionErrorType = 9,
    HQUnhandledExceptionError = 10,
    HQCompressionError = 11,
    // The reply passed the request's maximumResponseBytes or maximumInflationRatio.
    HQResponseTooLargeErrorType = 12,
};

// What the error of a passed bound carries in its user info besides its description: the bound
// ("bytes", "ratio" or "duration"), its number as set (MB, times, seconds) and what it names.
inline constexpr auto kHQLimitKindKey = u"HQLimitKind";
inline constexpr auto kHQLimitValueKey = u"HQLimitValue";
inline constexpr auto kHQLimitSubjectKey = u"HQLimitSubject";

enum TovrinExpandedNetworkErrorType {
    TovrinExpandedNetworkErrorUntrustedCertificate = 1,
    TovrinExpandedNetworkErrorSSLNegotiationFailed = 2,
    TovrinExpandedNetworkErrorPeerNotSpeakingTls = 3,
};

// Connection security levels of the management policy. Whatever the level, no protocol older than
// TLS 1.2 is ever offered; level 3 raises the floor to TLS 1.3.
enum HQConnectionSecurityLevel : qint64 {
    ConnectionSecurityLevelTLSv10_SSLv3 = 0,
    ConnectionSecurityLevelTLSv10 = 1,
    ConnectionSecurityLevelTLSv12 = 2,
    ConnectionSecurityLevelTLSv13 = 3,
};

// The run-loop mode of synchronous requests.
inline constexpr auto HQHTTPRequestRunLoopMode = u"HQHTTPRequestRunLoopMode";

class HQHTTPRequest : public fnd::Operation {
public:
    using Block = std::function<void()>;
    using HeadersBlock = std::function<void(const HQHeaderMap&)>;
    using ProgressBlock = std::function<void(quint64 amount, quint64 total)>;
    using SizeBlock = std::function<void(qint64 amount)>;
    using DataBlock = std::function<void(const QByteArray&)>;

    // Creating --------------------------------------------------------------------------------------
    static HQHTTPRequestPtr requestWithURL(const std::optional<fnd::Url>& url);
    static HQHTTPRequestPtr requestWithURLUsingCache(const std::optional<fnd::Url>& url,
                                                     std::shared_ptr<HQCacheDelegate> cache,
                                                     int cachePolicy = 0);
    ~HQHTTPRequest() override;
    // A new, unstarted request with the same URL and settings and no blocks.
    HQHTTPRequestPtr copy() const;
    // A HEAD request for this request's URL and settings (mainRequest = this).
    HQHTTPRequestPtr HEADRequest();

    // Building ----------------------------------------------------------------------------
    std::optional<fnd::Url> url() const;
    void setURL(const std::optional<fnd::Url>& url);
    QString requestMethod() const;
    void setRequestMethod(const QString& method);
    void addRequestHeader(const QString& name, const QString& value);
    QMap<QString, QString> requestHeaders() const;
    void setRequestHeaders(const QMap<QString, QString>& headers);
    void appendPostData(const QByteArray& data);
    void appendPostDataFromFile(const QString& path);
    // The body: `prefix`, the file at `path` and `suffix`, the file read piece by piece as the body is
    // sent (and again for an authentication leg), never copied or held whole; its length is taken
    // when the body is built, and a file missing then fails the request (HQFileManagementError). In
    // place of any other body; not compressed (shouldCompressRequestBody fails the request).
    void setPostBodyFromFile(QByteArray prefix, const QString& path, QByteArray suffix);
    QByteArray postBody() const;
    void setPostBody(const QByteArray& body);
    void buildPostBody();
    void buildRequestHeaders();
    void applyCookieHeader();
    void applyAuthorizationHeader();
    void updatePartialDownloadSize();
    void addBasicAuthenticationHeaderWithUsernameAndPassword(const QString& username,
                                                             const QString& password);

    // Running -------------------------------------------------------------------------------
    void startAsynchronous();
    void startSynchronous();
    void start() override;
    void main() override;
    void cancel() override;
    void clearDelegatesAndCancel();
    bool isConcurrent() const override { return true; }
    bool isExecuting() const override;
    bool isFinished() const override;
    bool isCancelled() const override;
    void failWithError(const fnd::Error& error);
    void failWithErrorAndExtraInfo(const fnd::Error& error, const QVariantMap& extraInfo);

    // Redirects and credentials answered by a delegate.
    void redirectToURL(const fnd::Url& url);
    void retryUsingSuppliedCredentials();
    void cancelAuthentication();
    bool retryUsingNewConnection();

    // Results ---------------------------------------------------------------------------------------
    int responseStatusCode() const;
    QString responseStatusMessage() const;
    HQHeaderMap responseHeaders() const;
    // A response header's value, the name compared ignoring case.
    std::optional<QString> responseHeaderValue(const QString& name) const;
    std::vector<net::HttpCookie> responseCookies() const;
    std::optional<fnd::Error> error() const;
    // The body: inflated when it was sent compressed and kept compressed; nothing when that fails.
    std::optional<QByteArray> responseData() const;
    // The body decoded with responseEncoding; null when there is none.
    QString responseString() const;
    bool isResponseCompressed() const;
    fnd::StringEncoding responseEncoding() const;
    std::optional<quint32> connectionID() const;
    std::optional<quint32> requestID() const;
    bool complete() const;
    bool inProgress() const;

    // Blocks (released on the main thread) -------------------------------------------------------------
    void setStartedBlock(Block block);
    void setHeadersReceivedBlock(HeadersBlock block);
    void setCompletionBlock(Block block);
    void setFailedBlock(Block block);
    void setBytesReceivedBlock(ProgressBlock block);
    void setBytesSentBlock(ProgressBlock block);
    void setDownloadSizeIncrementedBlock(SizeBlock block);
    void setUploadSizeIncrementedBlock(SizeBlock block);
    void setDataReceivedBlock(DataBlock block);
    void setAuthenticationNeededBlock(Block block);
    void setProxyAuthenticationNeededBlock(Block block);
    void setRequestRedirectedBlock(Block block);

    // Receivers (not owned but the queue) --------------------------------------------------------------
    std::shared_ptr<HQHTTPRequestDelegate> delegate() const;
    void setDelegate(const std::shared_ptr<HQHTTPRequestDelegate>& delegate);
    std::shared_ptr<HQHTTPRequestQueueReceiver> queue() const;
    void setQueue(std::shared_ptr<HQHTTPRequestQueueReceiver> queue);
    std::shared_ptr<HQProgressDelegate> uploadProgressDelegate() const;
    void setUploadProgressDelegate(const std::shared_ptr<HQProgressDelegate>& delegate);
    std::shared_ptr<HQProgressDelegate> downloadProgressDelegate() const;
    void setDownloadProgressDelegate(const std::shared_ptr<HQProgressDelegate>& delegate);

    std::shared_ptr<net::ClientIdentity> clientCertificateIdentity() const;
    void setClientCertificateIdentity(std::shared_ptr<net::ClientIdentity> identity);

    // Class-wide ----------------------------------------------------------------------------------------
    static fnd::OperationQueue& sharedQueue();
    // Whether `error` is a request's cancellation by the stop of the dispatch workers (the process
    // ends): callers say so in the log as the end it is, not as a failure.
    static bool isCancelledAsTheProcessEnds(const fnd::Error& error);
    static double defaultTimeOutSeconds();
    static void setDefaultTimeOutSeconds(double seconds);
    static void setConnectionSecurityLevel(qint64 level);
    static qint64 connectionSecurityLevel();
    static bool isNetworkInUse();
    static void setShouldUpdateNetworkActivityIndicator(bool update);
    static void showNetworkActivityIndicator();
    static void hideNetworkActivityIndicator();
    static bool isNetworkActivityIndicatorVisible();
    static std::shared_ptr<HQCacheDelegate> defaultCache();
    static void setDefaultCache(std::shared_ptr<HQCacheDelegate> cache);
    static bool removeFileAtPath(const QString& path, fnd::Error* error);
    static void setManagementProvider(std::shared_ptr<HQManagementProvider> provider);
    static std::shared_ptr<HQManagementProvider> managementProvider();
    static void setCredentialStorage(std::shared_ptr<HQCredentialStorage> storage);
    static std::shared_ptr<HQCredentialStorage> credentialStorage();
    // Told the time of every exchange once it ends (finished, failed or cancelled), on the thread that
    // ends it: seconds from the moment the request started running to its end, its authentication
    // and redirect legs included. Null: nobody is told (measurements of a run).
    using ExchangeTimeObserver = std::function<void(const HQHTTPRequest&, double seconds)>;
    static void setExchangeTimeObserver(ExchangeTimeObserver observer);
    static ExchangeTimeObserver exchangeTimeObserver();

    // Closes the pool's connections that no request uses and whose time is up (HQConnectionPool).
    static void expirePersistentConnections();
    // Forgets the session's server credentials (HQCredentialStore), its cookies and the default
    // cache's responses.
    static void clearSession();

    // Session cookies.
    static std::vector<net::HttpCookie> sessionCookies();
    static void setSessionCookies(const std::optional<std::vector<net::HttpCookie>>& cookies);
    static void addSessionCookie(const net::HttpCookie& cookie);

    // Bandwidth throttling, shared by every request.
    static bool isBandwidthThrottled();
    static quint64 maxBandwidthPerSecond();
    static void setMaxBandwidthPerSecond(quint64 bytes);
    static quint64 averageBandwidthUsedPerSecond();
    static void incrementBandwidthUsedInLastSecond(quint64 bytes);
    static void measureBandwidthUsage();
    static quint64 maxUploadReadLength();
    static void setShouldThrottleBandwidthForWWAN(bool throttle);
    static void throttleBandwidthForWWANUsingLimit(quint64 limit);
    static bool isNetworkReachableViaWWAN();
    static void reachabilityChanged();

    // Utilities.
    static QString defaultUserAgentString();
    static std::optional<QString> mimeTypeForFileAtPath(const QString& path);
    static QString base64forData(const QByteArray& data);
    static std::optional<fnd::Date> expiryDateForRequest(const HQHTTPRequest& request, double maxAge);
    static std::optional<fnd::Date> dateFromRFC1123String(const QString& text);
    static void parseMimeTypeAndResponseEncodingFromContentType(QString* mimeType,
                                                                fnd::StringEncoding* encoding,
                                                                const QString& contentType);
    static bool isUntrustedSslError(const fnd::Error& error);
    static bool isSSLNegotiationError(const fnd::Error& error);
    // The handshake met a peer that does not speak TLS (net::kStatusPeerNotSpeakingTls).
    static bool isPeerNotSpeakingTlsError(const fnd::Error& error);
    static fnd::Error sharedError(int code);

    // Settings and status ---------------------------------------------------------------------------------
    // A copy of the settings, read under the request's lock.
    HQHTTPRequestSettings settings() const;
    // Changes settings under the request's lock: `change` gets them and may set any (it must not call
    // the request, nor anything that waits for another thread).
    void changeSettings(const std::function<void(HQHTTPRequestSettings&)>& change);
    // The URL text the log lines show (the settings' loggedURLString, else the URL's own), unmasked.
    QString urlTextForLog() const;
    // What the request has done so far.
    HQHTTPRequestStatus status() const;
    bool isSynchronous() const;
    // The flow control of the body passed on chunk by chunk: null until the first chunk is passed
    // on (or when the settings ask for none).
    std::shared_ptr<HQReceiveWindow> receiveWindow() const;

public:
    // Internal: use requestWithURL.
    struct Private {};
    HQHTTPRequest(Private, std::optional<fnd::Url> url);

private:
    HQHTTPRequestPtr self() const {
        return std::static_pointer_cast<HQHTTPRequest>(
            std::const_pointer_cast<fnd::Operation>(shared_from_this()));
    }
    struct Blocks;

    // Running
    void startRequest();
    void performOnRequestThread(std::function<void()> work);
    void cancelOnRequestThread();
    void cancelLoad();
    void markAsFinished();
    void requestFinished();
    void checkRequestStatus();
    bool shouldTimeOut();
    void updateStatus();
    // The status checks (time-outs, progress, throttling) every quarter of a second while the request
    // runs: on its loop's ticker for its mode, which every running request of that loop and mode shares.
    void startStatusChecks();
    void stopStatusChecks();
    static void runStatusChecks(HQStatusTicker& ticker);
    // `noteActivity`: the scheduling is the request's last activity (startRequest notes its own once
    // the stream is open, under the same taking of the lock).
    void scheduleReadStream(bool noteActivity = true);
    void unscheduleReadStream();
    // `handedBack`: the pool was already told the request lets go of the stream (with its release).
    void destroyReadStream(bool handedBack = false);
    // The request message, for a change: a copy of its own when a stream still holds the one it was
    // started with (a stream's message does not change under it).
    net::HttpMessage& messageToChange();
    bool removeTemporaryDownloadFile();
    bool removeTemporaryUncompressedDownloadFile();
    bool removeTemporaryUploadFile();
    bool removeTemporaryCompressedUploadFile();
    void setupPostBody();
    void handleException(const std::exception& exception);
    // main's steps with the request's lock held by `lock`, which they let go of before the transfer
    // starts (the early ends keep it): startSynchronous's taking of it serves them too.
    void runMain(std::unique_lock<fnd::RecursiveLock>& lock);

    // The persistent connection a request uses (HQConnectionPool), chosen before its stream is made:
    // false when it uses none. The connection's former stream is previousConnectionStream_, and
    // previousStreamHandedBack_ says whether its request handed it back (the request may restart it).
    bool choosePersistentConnection();
    // The stream for the exchange: the connection's handed-back stream restarted, else a new one.
    std::shared_ptr<net::HttpReadStream> makeReadStream(std::shared_ptr<net::BodySource> body,
                                                        quint64 bodyLength);
    void releaseConnectionOnFailure();
    void applyKeepAliveRule(const net::HttpResponseHead& head);

    // Callbacks and progress
    enum class Outcome { Finished, Failed };
    void requestStarted();
    void requestReceivedResponseHeaders();
    void requestRedirected();
    void requestWillRedirectToURL(const fnd::Url& url);
    // The one completion or failure callback of the request.
    void reportOutcome(Outcome outcome);
    void passOnReceivedData(const QByteArray& data);
    // Runs `deliver` where the owner hears from the request: the callback queue, else the main thread.
    void deliverToOwner(std::function<void()> deliver);
    // The window chunks are passed on through, made on first use; null when there is none.
    std::shared_ptr<HQReceiveWindow> receiveWindowForPassingOn();
    void readOnAfterWindowReopened();
    void releaseBlocksOnMainThread();
    // Whether anybody hears of the request's progress (a queue, a progress delegate, a progress or
    // size block): the notifications and indicator updates are made only then. Under the lock.
    bool hasProgressReceivers() const;
    void updateProgressIndicators();
    void updateUploadProgress();
    void updateDownloadProgress();
    void incrementUploadSizeBy(qint64 amount);
    void incrementDownloadSizeBy(qint64 amount);
    void removeUploadProgressSoFar();
    void setProgressOf(bool upload, quint64 progress, quint64 total);
    void notifyProgress(HQDelegateOperation operation, bool upload, qint64 amount);

    // Response
    void handleNetworkEvent(int event);
    void readResponseHeaders();
    void parseStringEncodingFromHeaders();
    bool willRedirect();
    bool willAskDelegateToConfirmRedirect();
    void performRedirect();
    void handleBytesAvailable();
    // Writes a body piece to the download's files (opened on the first piece); false once the
    // request has failed for a file error.
    bool writeToDownloadFiles(const QByteArray& wire, const QByteArray& inflated, bool inflateNow);
    // The inflated bytes the request still takes of a compressed piece of `wireBytes` (-1: any).
    qint64 inflationAllowance(qint64 wireBytes) const;
    // Counts `delivered` body bytes (of `wireBytes` on the wire); false once the request has failed
    // for passing its bounds.
    bool withinResponseBounds(qint64 delivered, qint64 wireBytes, bool compressed);
    // Fails the request, ends its transfer and removes the partial download files.
    void failAndAbandonDownload(const fnd::Error& error);
    bool passedMaximumDuration() const;
    void handleStreamComplete();
    void useDataFromCache();

    // Authentication: the server's challenges (401) and the proxy's (407) are answered alike; a
    // side names which one, and AuthenticationSide the request's fields that side uses.
    enum class Side { Server, Proxy };
    struct AuthenticationState {
        std::shared_ptr<HQHTTPAuthentication> challenge;
        std::shared_ptr<const net::TransportCredentials> credentials;
    };
    struct AuthenticationSide;
    AuthenticationSide authenticationSide(Side side);
    void attemptToApplyCredentialsAndResume();
    void resumeAfterChallenge(Side side);
    std::optional<net::TransportCredentials> findCredentials(Side side);
    bool applyCredentials(Side side, const std::shared_ptr<const net::TransportCredentials>& credentials);
    std::shared_ptr<const HQCredentialEntry> findSessionCredentials(Side side);
    bool willAskDelegateForCredentials(Side side);
    void askDelegateForCredentials(Side side);
    // No credential dialog exists in this layer: the screens that want one ask through the delegate.
    bool showAuthenticationDialog(Side) { return false; }
    void failAuthentication();
    bool applyChallengeWithCredentials(const HQHTTPAuthentication& challenge,
                                       const net::TransportCredentials& credentials, Side side);

    // Stream errors
    void handleStreamError();

    // Proxies and throttling
    bool configureProxies();
    void fetchPACFile();
    void runPACScript(const QString& script);
    void finishedDownloadingPACFile(const HQHTTPRequestPtr& pacRequest);
    void performThrottling();

    mutable fnd::RecursiveLock cancelledLock_;
    HQHTTPRequestSettings settings_;
    HQHTTPRequestStatus status_;
    std::weak_ptr<HQHTTPRequest> mainRequest_;
    bool isPACFileRequest_ = false;
    bool isSynchronous_ = false;
    std::optional<fnd::Url> url_;
    QString requestMethod_ = QStringLiteral("GET");
    QByteArray postBody_;
    bool hasPostBody_ = false;
    // A body sent from a file (setPostBodyFromFile).
    struct PostBodyFile {
        QByteArray prefix;
        QString path;
        QByteArray suffix;
    };
    std::optional<PostBodyFile> postBodyFile_;
    QByteArray compressedPostBody_;
    QString compressedPostBodyFilePath_;
    bool didCreateTemporaryPostDataFile_ = false;
    std::unique_ptr<QFile> postBodyWriteStream_;
    HQRequestHeaders requestHeaders_;
    bool callerSetAuthorization_ = false;
    bool haveBuiltRequestHeaders_ = false;
    // The response's fields: one per name (names compared ignoring case), repeated ones joined with
    // ", " under the name as first received. From a response they are its head, kept as received
    // (a copy sharing the stream's bytes) and made texts only when asked for; from the cache they
    // are its map's. The map of them is made only when somebody asks for it (responseHeaders, the
    // headers callbacks).
    struct ResponseFields {
        std::optional<net::HttpResponseHead> head;
        std::vector<std::pair<QString, QString>> fields;
        mutable std::optional<HQHeaderMap> map;

        void clear() {
            head.reset();
            fields.clear();
            map.reset();
        }
        void setFromHead(const net::HttpResponseHead& head);
        void setFromMap(const HQHeaderMap& headers);
        // The field spelt as asked, else one spelt otherwise.
        std::optional<QString> value(QStringView name) const;
        // Whether a value of the field holds `text` (as QString::contains, case and all): a
        // response's head is searched as received, without a text made of its value.
        bool valueContains(QStringView name, QLatin1StringView text) const;
        // Content-Length's decimal digits; nothing when there is no such field or it holds anything
        // else (a value past 64 bits, several values).
        std::optional<quint64> contentLength() const;
        const HQHeaderMap& asMap() const;
    };
    ResponseFields responseHeaders_;
    bool hasResponseHeaders_ = false;
    std::vector<net::HttpCookie> requestCookies_;
    std::vector<net::HttpCookie> responseCookies_;
    QString temporaryUncompressedDataDownloadPath_;
    std::unique_ptr<HQDownloadFile> fileDownloadOutputStream_;
    std::unique_ptr<HQDownloadFile> inflatedFileDownloadOutputStream_;
    // Changed with the rest of the state; atomic so that complete() and isCancelled(), which the
    // synchronous wait asks on every pass, read them without taking cancelledLock_.
    std::atomic<bool> complete_{false};
    bool finished_ = false;
    // When the request started running, for the exchange time observer.
    std::optional<std::chrono::steady_clock::time_point> exchangeStart_;
    std::atomic<bool> cancelled_{false};
    std::optional<fnd::Error> error_;
    QByteArray rawResponseData_;
    std::shared_ptr<net::HttpMessage> request_;
    std::shared_ptr<net::HttpReadStream> readStream_;
    AuthenticationState serverAuthentication_;
    AuthenticationState proxyAuthentication_;
    int responseStatusCode_ = 0;
    QString responseStatusMessage_;
    quint64 lastBytesRead_ = 0;
    quint64 lastBytesSent_ = 0;
    std::weak_ptr<HQHTTPRequestDelegate> delegate_;
    std::shared_ptr<HQHTTPRequestQueueReceiver> queue_;
    std::weak_ptr<HQProgressDelegate> uploadProgressDelegate_;
    std::weak_ptr<HQProgressDelegate> downloadProgressDelegate_;
    std::optional<fnd::Date> lastActivityTime_;
    bool updatedProgress_ = false;
    bool haveBuiltPostBody_ = false;
    quint64 uploadBufferSize_ = 0;
    fnd::StringEncoding responseEncoding_ = 0;
    bool needsRedirect_ = false;
    std::shared_ptr<net::ClientIdentity> clientCertificateIdentity_;
    bool inProgress_ = false;
    bool readStreamIsScheduled_ = false;
    bool willRetryRequest_ = false;
    std::shared_ptr<HQConnectionEntry> connectionInfo_;
    std::shared_ptr<net::HttpReadStream> previousConnectionStream_;
    bool previousStreamHandedBack_ = false;
    bool downloadComplete_ = false;
    std::optional<quint32> requestID_;
    QString runLoopMode_;
    std::shared_ptr<net::RunLoop> requestLoop_;
    std::shared_ptr<HQStatusTicker> statusTicker_;
    std::unique_ptr<HQDataDecompressor> dataDecompressor_;
    // What the bounds of the reply count in the current leg: body bytes as delivered (inflated when
    // compressed) and on the wire; the inflater that only counts a body kept compressed.
    quint64 boundedDeliveredBytes_ = 0;
    quint64 boundedWireBytes_ = 0;
    std::unique_ptr<HQDataDecompressor> boundsCounter_;
    std::shared_ptr<HQReceiveWindow> receiveWindow_;
    // The body waits in the stream until the owner is done with chunks already passed on.
    bool stalledOnReceiveWindow_ = false;
    HQHTTPRequestPtr PACFileRequest_;
    // Made by the first block setter: null while the owner set none.
    std::unique_ptr<Blocks> blocks_;
    std::atomic<bool> reportedOutcome_{false};
};
