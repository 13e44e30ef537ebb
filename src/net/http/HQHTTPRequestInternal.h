// Shared pieces of the HQHTTPRequest implementation files: the class-wide state, the pool and
// credential entries, challenges, the gzip codec and logging.
#pragma once

#include "logging/TvnLogFilter.h"
#include "net/http/HQHTTPRequest.h"
#include "platform/foundation/ObserverToken.h"
#include "platform/foundation/Reachability.h"
#include "platform/net/HttpReadStream.h"
#include "platform/net/RunLoop.h"

#include <QtCore/QByteArray>
#include <deque>

// The arguments (request descriptions, formatted values) are only built when the line is written.
#define HQ_LOG(level, format, ...)                                                                           \
    do {                                                                                                     \
        if (TVNLOG_wouldLog(level))                                                                          \
            TVN_LOG_MODULE(kTvnModuleHttpRequest, level, format __VA_OPT__(, ) __VA_ARGS__);                 \
    } while (false)

// One connection of the pool (4.122).
struct HQConnectionEntry {
    quint32 id = 0;
    QString host;
    int port = 0;
    QString scheme;
    std::optional<quint32> request;
    std::shared_ptr<net::HttpReadStream> stream;
    std::optional<fnd::Date> expires;
    std::shared_ptr<net::ConnectionGroup> group = std::make_shared<net::ConnectionGroup>();
    // The run loop whose thread uses the connection: connections never move between threads.
    std::weak_ptr<net::RunLoop> loop;
};

// A challenge read from a 401 or 407 response: the stand-in for the platform's authentication object.
class HQHTTPAuthentication {
public:
    // The strongest scheme the response offers that the transport can answer (NTLM, Digest, Basic,
    // then any other), or nothing when the response names none.
    static std::shared_ptr<HQHTTPAuthentication> createFromResponse(const net::HttpResponseHead& head,
                                                                    bool proxy);

    const QString& method() const { return method_; }
    const QString& realm() const { return realm_; }
    bool requiresUserNameAndPassword() const;
    bool requiresAccountDomain() const { return method_ == QStringView(net::kAuthenticationSchemeNTLM); }
    // False once the server rejected credentials applied with this challenge; `streamError` then
    // holds -1002 (bad password).
    bool isValid(int* streamError) const;
    // A new challenge arrived after credentials were applied: for every scheme but NTLM (whose second
    // leg is a challenge too) the credentials were rejected.
    void noteChallengeAfterCredentials();
    void noteApplied() { ++appliedCount_; }

private:
    QString method_;
    QString realm_;
    int appliedCount_ = 0;
    bool rejected_ = false;
};

struct HQHTTPRequest::CredentialEntry {
    std::shared_ptr<HQHTTPAuthentication> authentication;         // "Authentication"
    std::shared_ptr<const net::TransportCredentials> credentials; // "Credentials"
    std::optional<fnd::Url> url;                                  // "URL"
    QString authenticationScheme;                                 // "AuthenticationScheme"
    QString authenticationRealm;                                  // "AuthenticationRealm"
    QString host;                                                 // "Host" (proxy)
    int port = 0;                                                 // "Port" (proxy)
};

// Streaming gzip and zlib inflation (window bits 47: either header is detected).
class HQDataDecompressor {
public:
    HQDataDecompressor();
    ~HQDataDecompressor();
    // The inflated bytes of one more chunk, or a code 11 error.
    fnd::Result<QByteArray> uncompressBytes(const char* bytes, qsizetype length);
    static fnd::Result<QByteArray> uncompressData(const QByteArray& data);
    static fnd::Status uncompressDataFromFile(const QString& source, const QString& destination);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Gzip compression of request bodies.
struct HQDataCompressor {
    static fnd::Result<QByteArray> compressData(const QByteArray& data);
    static fnd::Status compressDataFromFile(const QString& source, const QString& destination);
};

// Class-wide state, created on first use and kept until the process ends.
//
// Lock order: a request's own lock first, then these; none of them is held while a request's lock
// is taken.
struct HQClassState {
    std::recursive_mutex connectionsLock;
    std::recursive_mutex progressLock;
    std::recursive_mutex sessionCredentialsLock;
    std::recursive_mutex sessionCookiesLock;
    std::recursive_mutex delegateAuthenticationLock;
    std::mutex bandwidthThrottlingLock;
    std::mutex classLock;

    fnd::OperationQueue* sharedQueue = nullptr;
    double defaultTimeOutSeconds = 15.0;
    qint64 connectionSecurityLevel = ConnectionSecurityLevelTLSv10;
    bool shouldUpdateNetworkActivityIndicator = true;
    int runningRequestCount = 0;
    bool networkActivityIndicatorVisible = false;
    std::shared_ptr<HQCacheDelegate> defaultCache;

    std::vector<std::shared_ptr<HQConnectionEntry>> persistentConnectionsPool;
    quint32 nextConnectionNumberToCreate = 0;
    quint32 nextRequestID = 0;

    std::vector<std::shared_ptr<HQHTTPRequest::CredentialEntry>> sessionCredentialsStore;
    std::vector<std::shared_ptr<HQHTTPRequest::CredentialEntry>> sessionProxyCredentialsStore;

    std::optional<std::vector<net::HttpCookie>> sessionCookies;

    quint64 maxBandwidthPerSecond = 0;
    quint64 bandwidthUsedInLastSecond = 0;
    std::optional<fnd::Date> bandwidthMeasurementDate;
    std::deque<quint64> bandwidthUsageTracker;
    quint64 averageBandwidthUsedPerSecond = 0;
    std::optional<fnd::Date> throttleWakeUpTime;
    bool isBandwidthThrottled = false;
    bool shouldThrottleBandwidthForWWANOnly = false;
    std::shared_ptr<fnd::Reachability> reachability;
    fnd::ObserverToken reachabilityToken;

    std::optional<QString> defaultUserAgent;
    std::shared_ptr<HQManagementProvider> management = std::make_shared<HQManagementProvider>();
    std::shared_ptr<HQCredentialStorage> credentialStorage = std::make_shared<HQCredentialStorage>();
};

struct HQHTTPRequest::Blocks {
    Block startedBlock;
    HeadersBlock headersReceivedBlock;
    Block completionBlock;
    Block failureBlock;
    ProgressBlock bytesReceivedBlock;
    ProgressBlock bytesSentBlock;
    SizeBlock downloadSizeIncrementedBlock;
    SizeBlock uploadSizeIncrementedBlock;
    DataBlock dataReceivedBlock;
    Block authenticationNeededBlock;
    Block proxyAuthenticationNeededBlock;
    Block requestRedirectedBlock;
};

HQClassState& hqState();
// A URL as log lines show it: the user part and every query value masked.
QString hqLoggableUrl(const fnd::Url& url);
// A short description of a request for log lines (its URL as hqLoggableUrl gives it).
QString hqDescribe(const HQHTTPRequest* request);
// A fresh path in the temporary folder.
QString hqTemporaryPath();
// A value of a header map, the name compared ignoring case.
std::optional<QString> hqHeaderValue(const HQHeaderMap& headers, QStringView name);
// Whether the caller is on the main thread; runs `block` there (inline when it is).
void hqPerformOnMainThread(std::function<void()> block);
