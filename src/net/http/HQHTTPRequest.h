// HQHTTPRequest: the one HTTP client of the system.
//
// One instance sends one HTTP request and receives its response, either as an operation on the shared
// queue (startAsynchronous: every transfer runs on the one network thread, callbacks arrive on the
// main thread) or on the calling thread (startSynchronous: returns when the request has completed;
// header and data callbacks run on that thread). The owner configures the request (method, headers,
// body, credentials, time-out, certificate checks, blocks), starts it, and reads the result in the
// completion or failure block, or after startSynchronous returns: responseStatusCode,
// responseHeaders, responseData, error. Exactly one completion or failure callback is delivered per
// request (none after clearDelegatesAndCancel).
//
// The class keeps its own logic above the libcurl wire (platform/net): redirects, time-outs, gzip,
// cookies, authentication decisions and stores, retries, throttling, progress and callbacks.
//
// Failures are errors of NetworkRequestErrorDomain ("HQHTTPRequestErrorDomain", codes below); a TLS
// failure (code 1) carries an underlying error of TovrinExpandedNetworkErrorDomain: 1 untrusted
// certificate, 2 negotiation failed.
#pragma once

#include "net/http/HQHTTPRequestDelegate.h"
#include "net/http/HQHTTPRequestProviders.h"
#include "net/http/HQRequestHeaders.h"
#include "platform/foundation/CharsetConverter.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/Url.h"
#include "platform/net/HttpCookie.h"
#include "platform/net/HttpMessage.h"
#include "platform/net/TlsIdentity.h"

#include <QtCore/QByteArray>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace net {
class HttpReadStream;
class RunLoop;
class ConnectionGroup;
class HttpResponseHead;
} // namespace net
class HQHTTPAuthentication;
class HQDataDecompressor;
struct HQConnectionEntry;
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
};

enum TovrinExpandedNetworkErrorType {
    TovrinExpandedNetworkErrorUntrustedCertificate = 1,
    TovrinExpandedNetworkErrorSSLNegotiationFailed = 2,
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

// A property with a plain getter and setter, guarded by the request's lock.
#define HQ_PROPERTY(Type, name, setter)                                                                      \
public:                                                                                                      \
    Type name() const {                                                                                      \
        std::lock_guard lock_(cancelledLock_);                                                               \
        return name##_;                                                                                      \
    }                                                                                                        \
    void setter(Type value) {                                                                                \
        std::lock_guard lock_(cancelledLock_);                                                               \
        name##_ = std::move(value);                                                                          \
    }                                                                                                        \
                                                                                                             \
private:                                                                                                     \
    Type name##_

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

    // Building (4.121) ----------------------------------------------------------------------------
    std::optional<fnd::Url> url() const;
    void setURL(const std::optional<fnd::Url>& url);
    QString requestMethod() const;
    void setRequestMethod(const QString& method);
    void addRequestHeader(const QString& name, const QString& value);
    QMap<QString, QString> requestHeaders() const;
    void setRequestHeaders(const QMap<QString, QString>& headers);
    void appendPostData(const QByteArray& data);
    void appendPostDataFromFile(const QString& path);
    QByteArray postBody() const;
    void setPostBody(const QByteArray& body);
    void buildPostBody();
    void buildRequestHeaders();
    void applyCookieHeader();
    void applyAuthorizationHeader();
    void updatePartialDownloadSize();
    void addBasicAuthenticationHeaderWithUsernameAndPassword(const QString& username,
                                                             const QString& password);

    // Running (4.124) -------------------------------------------------------------------------------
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

    // Persistent connections (4.122).
    static void expirePersistentConnections();
    // The pool's entries as (id, host, port, scheme, in use), for diagnostics and tests.
    struct ConnectionSummary {
        quint32 id;
        QString host;
        int port;
        QString scheme;
        bool inUse;
    };
    static std::vector<ConnectionSummary> persistentConnections();

    // Credential stores (4.131). Entries: "Authentication", "Credentials", "URL", "AuthenticationScheme",
    // "AuthenticationRealm" (server); "Host", "Port" (proxy).
    struct CredentialEntry;
    static std::vector<std::shared_ptr<CredentialEntry>> sessionCredentialsStore();
    static std::vector<std::shared_ptr<CredentialEntry>> sessionProxyCredentialsStore();
    static void clearSession();

    // Cookies (4.133).
    static std::vector<net::HttpCookie> sessionCookies();
    static void setSessionCookies(const std::optional<std::vector<net::HttpCookie>>& cookies);
    static void addSessionCookie(const net::HttpCookie& cookie);

    // Throttling (4.133).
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

    // Utilities (4.133, 4.132).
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
    static fnd::Error sharedError(int code);

    // Settings ------------------------------------------------------------------------------------------
    HQ_PROPERTY(std::optional<fnd::Url>, originalURL, setOriginalURL);
    HQ_PROPERTY(std::optional<fnd::Url>, redirectURL, setRedirectURL);
    HQ_PROPERTY(bool, shouldStreamPostDataFromDisk, setShouldStreamPostDataFromDisk) = false;
    HQ_PROPERTY(QString, postBodyFilePath, setPostBodyFilePath);
    HQ_PROPERTY(bool, useCookiePersistence, setUseCookiePersistence) = true;
    HQ_PROPERTY(bool, useKeychainPersistence, setUseKeychainPersistence) = false;
    HQ_PROPERTY(bool, useSessionPersistence, setUseSessionPersistence) = true;
    HQ_PROPERTY(bool, allowCompressedResponse, setAllowCompressedResponse) = true;
    HQ_PROPERTY(bool, shouldCompressRequestBody, setShouldCompressRequestBody) = false;
    HQ_PROPERTY(QString, downloadDestinationPath, setDownloadDestinationPath);
    HQ_PROPERTY(QString, temporaryFileDownloadPath, setTemporaryFileDownloadPath);
    HQ_PROPERTY(QString, username, setUsername);
    HQ_PROPERTY(QString, password, setPassword);
    HQ_PROPERTY(QString, userAgentString, setUserAgentString);
    HQ_PROPERTY(QString, domain, setDomain);
    HQ_PROPERTY(QString, proxyUsername, setProxyUsername);
    HQ_PROPERTY(QString, proxyPassword, setProxyPassword);
    HQ_PROPERTY(QString, proxyDomain, setProxyDomain);
    HQ_PROPERTY(QString, authenticationScheme, setAuthenticationScheme);
    HQ_PROPERTY(QString, authenticationRealm, setAuthenticationRealm);
    HQ_PROPERTY(QString, proxyAuthenticationScheme, setProxyAuthenticationScheme);
    HQ_PROPERTY(QString, proxyAuthenticationRealm, setProxyAuthenticationRealm);
    HQ_PROPERTY(int, authenticationRetryCount, setAuthenticationRetryCount) = 0;
    HQ_PROPERTY(int, proxyAuthenticationRetryCount, setProxyAuthenticationRetryCount) = 0;
    HQ_PROPERTY(bool, shouldPresentAuthenticationDialog, setShouldPresentAuthenticationDialog) = false;
    HQ_PROPERTY(bool, shouldPresentProxyAuthenticationDialog,
                setShouldPresentProxyAuthenticationDialog) = true;
    HQ_PROPERTY(quint64, contentLength, setContentLength) = 0;
    HQ_PROPERTY(quint64, partialDownloadSize, setPartialDownloadSize) = 0;
    HQ_PROPERTY(quint64, postLength, setPostLength) = 0;
    HQ_PROPERTY(quint64, totalBytesRead, setTotalBytesRead) = 0;
    HQ_PROPERTY(quint64, totalBytesSent, setTotalBytesSent) = 0;
    HQ_PROPERTY(HQDelegateOperation, didStartSelector,
                setDidStartSelector) = HQDelegateOperation::RequestStarted;
    HQ_PROPERTY(HQDelegateOperation, didReceiveResponseHeadersSelector,
                setDidReceiveResponseHeadersSelector) = HQDelegateOperation::RequestDidReceiveResponseHeaders;
    HQ_PROPERTY(HQDelegateOperation, willRedirectSelector,
                setWillRedirectSelector) = HQDelegateOperation::RequestWillRedirectToURL;
    HQ_PROPERTY(HQDelegateOperation, didFinishSelector,
                setDidFinishSelector) = HQDelegateOperation::RequestFinished;
    HQ_PROPERTY(HQDelegateOperation, didFailSelector,
                setDidFailSelector) = HQDelegateOperation::RequestFailed;
    HQ_PROPERTY(HQDelegateOperation, didReceiveDataSelector,
                setDidReceiveDataSelector) = HQDelegateOperation::RequestDidReceiveData;
    HQ_PROPERTY(double, timeOutSeconds, setTimeOutSeconds) = 15.0;
    HQ_PROPERTY(bool, shouldResetUploadProgress, setShouldResetUploadProgress) = true;
    HQ_PROPERTY(bool, shouldResetDownloadProgress, setShouldResetDownloadProgress) = true;
    HQ_PROPERTY(bool, showAccurateProgress, setShowAccurateProgress) = true;
    HQ_PROPERTY(fnd::StringEncoding, defaultResponseEncoding,
                setDefaultResponseEncoding) = fnd::kISOLatin1StringEncoding;
    HQ_PROPERTY(bool, allowResumeForFileDownloads, setAllowResumeForFileDownloads) = false;
    HQ_PROPERTY(QVariantMap, userInfo, setUserInfo);
    HQ_PROPERTY(qint64, tag, setTag) = 0;
    HQ_PROPERTY(bool, useHTTPVersionOne, setUseHTTPVersionOne) = false;
    HQ_PROPERTY(bool, shouldRedirect, setShouldRedirect) = true;
    HQ_PROPERTY(int, redirectCount, setRedirectCount) = 0;
    HQ_PROPERTY(bool, validatesSecureCertificate, setValidatesSecureCertificate) = true;
    // The lowest TLS protocol this request may use, as an OpenSSL version number (TLS1_3_VERSION
    // raises the floor to TLS 1.3); 0 leaves it to the class-wide connection security level.
    HQ_PROPERTY(int, minimumTlsProtocolVersion, setMinimumTlsProtocolVersion) = 0;
    HQ_PROPERTY(std::vector<net::Certificate>, clientCertificates, setClientCertificates);
    HQ_PROPERTY(QString, proxyHost, setProxyHost);
    HQ_PROPERTY(int, proxyPort, setProxyPort) = 0;
    HQ_PROPERTY(QString, proxyType, setProxyType);
    HQ_PROPERTY(std::optional<fnd::Url>, PACurl, setPACurl);
    HQ_PROPERTY(int, authenticationNeeded, setAuthenticationNeeded) = 0;
    HQ_PROPERTY(bool, shouldPresentCredentialsBeforeChallenge,
                setShouldPresentCredentialsBeforeChallenge) = true;
    HQ_PROPERTY(int, numberOfTimesToRetryOnTimeout, setNumberOfTimesToRetryOnTimeout) = 0;
    HQ_PROPERTY(int, retryCount, setRetryCount) = 0;
    HQ_PROPERTY(bool, shouldAttemptPersistentConnection, setShouldAttemptPersistentConnection) = true;
    HQ_PROPERTY(double, persistentConnectionTimeoutSeconds, setPersistentConnectionTimeoutSeconds) = 60.0;
    HQ_PROPERTY(bool, connectionCanBeReused, setConnectionCanBeReused) = false;
    HQ_PROPERTY(bool, shouldUseRFC2616RedirectBehaviour, setShouldUseRFC2616RedirectBehaviour) = false;
    HQ_PROPERTY(std::shared_ptr<HQCacheDelegate>, downloadCache, setDownloadCache);
    HQ_PROPERTY(int, cachePolicy, setCachePolicy) = 0;
    HQ_PROPERTY(int, cacheStoragePolicy, setCacheStoragePolicy) = 0;
    HQ_PROPERTY(bool, didUseCachedResponse, setDidUseCachedResponse) = false;
    HQ_PROPERTY(double, secondsToCache, setSecondsToCache) = 0;
    HQ_PROPERTY(bool, shouldContinueWhenAppEntersBackground,
                setShouldContinueWhenAppEntersBackground) = false;
    HQ_PROPERTY(bool, shouldWaitToInflateCompressedResponses,
                setShouldWaitToInflateCompressedResponses) = true;
    HQ_PROPERTY(bool, shouldUseVOIPSocket, setShouldUseVOIPSocket) = false;
    HQ_PROPERTY(bool, zulUseClientCertificateIfPresent, setZulUseClientCertificateIfPresent) = true;
    HQ_PROPERTY(bool, didFlipToTekuHome, setDidFlipToTekuHome) = false;
    HQ_PROPERTY(std::optional<fnd::Error>, zulCertificateFetchError, setZulCertificateFetchError);
    HQ_PROPERTY(bool, isPACFileRequest, setIsPACFileRequest) = false;
    HQ_PROPERTY(bool, isSynchronous, setSynchronous) = false;
    HQ_PROPERTY(std::weak_ptr<HQHTTPRequest>, mainRequest, setMainRequest);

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

    // Running (4.124)
    void startRequest();
    void performOnRequestThread(std::function<void()> work);
    void cancelOnRequestThread();
    void cancelLoad();
    void markAsFinished();
    void requestFinished();
    void checkRequestStatus();
    bool shouldTimeOut();
    void updateStatus();
    void setStatusTimer(std::uint64_t timer);
    void scheduleReadStream();
    void unscheduleReadStream();
    void destroyReadStream();
    bool removeTemporaryDownloadFile();
    bool removeTemporaryUncompressedDownloadFile();
    bool removeTemporaryUploadFile();
    bool removeTemporaryCompressedUploadFile();
    void setupPostBody();
    void handleException(const std::exception& exception);

    // Connections (4.122)
    void choosePersistentConnection();
    void releaseConnectionOnFailure();
    void applyKeepAliveRule(const net::HttpResponseHead& head);

    // Callbacks and progress (4.123)
    void requestStarted();
    void requestReceivedResponseHeaders(const HQHeaderMap& headers);
    void requestRedirected();
    void requestWillRedirectToURL(const fnd::Url& url);
    void reportFinished();
    void reportFailure();
    void passOnReceivedData(const QByteArray& data);
    void releaseBlocksOnMainThread();
    void updateProgressIndicators();
    void updateUploadProgress();
    void updateDownloadProgress();
    void incrementUploadSizeBy(qint64 amount);
    void incrementDownloadSizeBy(qint64 amount);
    void removeUploadProgressSoFar();
    void setProgressOf(bool upload, quint64 progress, quint64 total);
    void notifyProgress(HQDelegateOperation operation, bool upload, qint64 amount);

    // Response (4.130)
    void handleNetworkEvent(int event);
    void readResponseHeaders();
    void parseStringEncodingFromHeaders();
    bool willRedirect();
    bool willAskDelegateToConfirmRedirect();
    void performRedirect();
    void handleBytesAvailable();
    void handleStreamComplete();
    void useDataFromCache();

    // Authentication (4.131)
    void attemptToApplyCredentialsAndResume();
    void attemptToApplyProxyCredentialsAndResume(bool rerun = false);
    std::optional<net::TransportCredentials> findCredentials();
    std::optional<net::TransportCredentials> findProxyCredentials();
    bool applyCredentials(const std::shared_ptr<const net::TransportCredentials>& credentials);
    bool applyProxyCredentials(const std::shared_ptr<const net::TransportCredentials>& credentials);
    std::shared_ptr<CredentialEntry> findSessionAuthenticationCredentials();
    std::shared_ptr<CredentialEntry> findSessionProxyAuthenticationCredentials();
    bool willAskDelegateForCredentials();
    bool willAskDelegateForProxyCredentials();
    void askDelegateForCredentials();
    void askDelegateForProxyCredentials();
    bool showAuthenticationDialog();
    bool showProxyAuthenticationDialog();
    void failAuthentication();
    bool applyChallengeWithCredentials(const HQHTTPAuthentication& challenge,
                                       const net::TransportCredentials& credentials, bool proxy);

    // Stream errors (4.132)
    void handleStreamError();

    // Proxies and throttling (4.133)
    bool configureProxies();
    void fetchPACFile();
    void runPACScript(const QString& script);
    void finishedDownloadingPACFile(const HQHTTPRequestPtr& pacRequest);
    void performThrottling();

    mutable std::recursive_mutex cancelledLock_;
    std::optional<fnd::Url> url_;
    QString requestMethod_ = QStringLiteral("GET");
    QByteArray postBody_;
    bool hasPostBody_ = false;
    QByteArray compressedPostBody_;
    QString compressedPostBodyFilePath_;
    bool didCreateTemporaryPostDataFile_ = false;
    std::unique_ptr<QFile> postBodyWriteStream_;
    HQRequestHeaders requestHeaders_;
    bool callerSetAuthorization_ = false;
    bool haveBuiltRequestHeaders_ = false;
    HQHeaderMap responseHeaders_;
    bool hasResponseHeaders_ = false;
    std::vector<net::HttpCookie> requestCookies_;
    std::vector<net::HttpCookie> responseCookies_;
    QString temporaryUncompressedDataDownloadPath_;
    std::unique_ptr<QFile> fileDownloadOutputStream_;
    std::unique_ptr<QFile> inflatedFileDownloadOutputStream_;
    bool complete_ = false;
    bool finished_ = false;
    bool cancelled_ = false;
    std::optional<fnd::Error> error_;
    QByteArray rawResponseData_;
    std::shared_ptr<net::HttpMessage> request_;
    std::shared_ptr<net::HttpReadStream> readStream_;
    std::shared_ptr<HQHTTPAuthentication> requestAuthentication_;
    std::shared_ptr<const net::TransportCredentials> requestCredentials_;
    std::shared_ptr<HQHTTPAuthentication> proxyAuthentication_;
    std::shared_ptr<const net::TransportCredentials> proxyCredentials_;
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
    bool downloadComplete_ = false;
    std::optional<quint32> requestID_;
    QString runLoopMode_;
    std::shared_ptr<net::RunLoop> requestLoop_;
    std::uint64_t statusTimer_ = 0;
    std::unique_ptr<HQDataDecompressor> dataDecompressor_;
    HQHTTPRequestPtr PACFileRequest_;
    std::unique_ptr<Blocks> blocks_;
    std::atomic<bool> reportedOutcome_{false};
    bool throttleAllowedRead_ = false;
};

#undef HQ_PROPERTY
