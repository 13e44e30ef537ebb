// What the implementation files of HQHTTPRequest have in common: the class-wide state, the blocks,
// the per-side authentication fields and the logging.
#pragma once

#include "logging/TvnLogFilter.h"
#include "net/http/HQConnectionPool.h"
#include "net/http/HQCredentialStore.h"
#include "net/http/HQDataCompression.h"
#include "net/http/HQHTTPAuthentication.h"
#include "net/http/HQHTTPRequest.h"
#include "net/http/HQReceiveWindow.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/ObserverToken.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/TextLiteral.h"
#include "platform/net/HttpReadStream.h"
#include "platform/net/RunLoop.h"

#include <QtCore/QByteArray>
#include <atomic>
#include <cstdint>
#include <deque>
#include <limits>

// The arguments (request descriptions, formatted values) are only built when the line's level lets
// it through (the logging macros test it first).
#define HQ_LOG(level, format, ...)                                                                           \
    TVN_LOG_MODULE_LITERAL(kTvnModuleHttpRequest, level, format __VA_OPT__(, ) __VA_ARGS__)

// Class-wide state, created on first use and kept until the process ends. (The connection pool and
// the credential stores keep their own: HQConnectionPool, HQCredentialStore.)
//
// Lock order: a request's own lock first, then these; none of them is held while a request's lock
// is taken.
struct HQClassState {
    fnd::RecursiveLock activityLock; // the running transfers and the activity indicator
    std::mutex queueWidthLock;       // the shared queue's width, one more while a PAC file downloads
    fnd::RecursiveLock progressLock;
    fnd::RecursiveLock sessionCookiesLock;
    fnd::RecursiveLock delegateAuthenticationLock;
    std::mutex bandwidthThrottlingLock;
    std::mutex classLock;

    fnd::OperationQueue* sharedQueue = nullptr;
    std::atomic<double> defaultTimeOutSeconds{15.0}; // read by every new request, without classLock
    qint64 connectionSecurityLevel = ConnectionSecurityLevelTLSv10;
    bool shouldUpdateNetworkActivityIndicator = true;
    int runningRequestCount = 0;
    // The indicator is hidden half a second after the last transfer ended: one delayed call at a
    // time, which looks again when it fires (requests in a row never pile up delayed calls).
    bool indicatorHideScheduled = false;
    fnd::Date lastIdleAt;
    bool networkActivityIndicatorVisible = false;
    std::shared_ptr<HQCacheDelegate> defaultCache;

    std::optional<std::vector<net::HttpCookie>> sessionCookies;
    // How many session cookies there are, written with them under sessionCookiesLock: a request
    // with none to match (servers that set none) reads no list and takes no lock.
    std::atomic<std::size_t> sessionCookieCount{0};
    void noteSessionCookieCountLocked() {
        sessionCookieCount.store(sessionCookies ? sessionCookies->size() : 0, std::memory_order_relaxed);
    }

    quint64 maxBandwidthPerSecond = 0;
    quint64 bandwidthUsedInLastSecond = 0;
    std::optional<fnd::Date> bandwidthMeasurementDate;
    std::deque<quint64> bandwidthUsageTracker;
    quint64 averageBandwidthUsedPerSecond = 0;
    std::optional<fnd::Date> throttleWakeUpTime;
    // Copies of maxBandwidthPerSecond, bandwidthMeasurementDate and throttleWakeUpTime (milliseconds
    // since the epoch, kNoThrottleDate for none), written with them under bandwidthThrottlingLock
    // (noteThrottlingStateLocked): a request that nothing throttles reads them without the lock.
    static constexpr std::int64_t kNoThrottleDate = std::numeric_limits<std::int64_t>::min();
    std::atomic<quint64> maxBandwidthPerSecondCopy{0};
    std::atomic<std::int64_t> bandwidthMeasurementDateCopy{kNoThrottleDate};
    std::atomic<std::int64_t> throttleWakeUpTimeCopy{kNoThrottleDate};
    // Whether requests are throttled now (isBandwidthThrottled, or a limit for every network).
    std::atomic<bool> throttledCopy{false};
    void noteThrottlingStateLocked() {
        throttledCopy.store(isBandwidthThrottled ||
                                (!shouldThrottleBandwidthForWWANOnly && maxBandwidthPerSecond > 0),
                            std::memory_order_relaxed);
        maxBandwidthPerSecondCopy.store(maxBandwidthPerSecond, std::memory_order_relaxed);
        bandwidthMeasurementDateCopy.store(
            bandwidthMeasurementDate ? bandwidthMeasurementDate->msecsSinceEpoch() : kNoThrottleDate,
            std::memory_order_relaxed);
        throttleWakeUpTimeCopy.store(throttleWakeUpTime ? throttleWakeUpTime->msecsSinceEpoch()
                                                        : kNoThrottleDate,
                                     std::memory_order_relaxed);
    }
    bool isBandwidthThrottled = false;
    bool shouldThrottleBandwidthForWWANOnly = false;
    std::shared_ptr<fnd::Reachability> reachability;
    fnd::ObserverToken reachabilityToken;

    std::shared_ptr<HQManagementProvider> management = std::make_shared<HQManagementProvider>();
    // Whether an owner set `management` (the default one manages nothing): read without classLock.
    std::atomic<bool> managementProviderSet{false};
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

// The fields one side of authentication uses: the server's or the proxy's.
struct HQHTTPRequest::AuthenticationSide {
    Side side;
    AuthenticationState& state;
    QString& scheme;
    QString& realm;
    int& retryCount;
    HQCredentialStore& store;
    // The name of the side's resume step in the failures' "location".
    const char16_t* location;
};

HQClassState& hqState();
// A URL as log lines show it: the user part and every query value masked.
QString hqLoggableUrl(const fnd::Url& url);
// A short description of a request for log lines (its URL as hqLoggableUrl gives it).
QString hqDescribe(const HQHTTPRequest* request);
// A fresh path in the temporary folder.
QString hqTemporaryPath();
// A compressed body is held to the request's maximumInflationRatio once it has inflated past this.
inline constexpr quint64 kInflationRatioFloorBytes = 1024 * 1024;
// The failure of a reply past the request's maximumResponseBytes (or, with `ratio`, past its
// maximumInflationRatio), and of an exchange past its maximumDurationSeconds.
fnd::Error hqResponseTooLargeError(const HQHTTPRequestSettings& settings, bool ratio);
fnd::Error hqDurationExceededError(const HQHTTPRequestSettings& settings);
// A value of a header map, the name compared ignoring case.
std::optional<QString> hqHeaderValue(const HQHeaderMap& headers, QStringView name);
// The management provider an owner set; null while the default one (which manages nothing) is in
// place, so that a request asks it nothing and takes no lock for it.
std::shared_ptr<HQManagementProvider> hqSetManagementProvider();
// Whether the caller is on the main thread; runs `block` there (inline when it is).
void hqPerformOnMainThread(std::function<void()> block);
