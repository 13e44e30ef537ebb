// HQHTTPRequest: proxies and PAC scripts, session cookies, bandwidth throttling.
#include "net/http/HQHTTPRequestInternal.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/net/ProxyResolver.h"

#include <QtCore/QFile>
#include <QtCore/QStringDecoder>

using namespace Qt::StringLiterals;

// Proxies ------------------------------------------------------------------------

bool HQHTTPRequest::configureProxies() {
    // A result of false means that this attempt is over: either failWithError has already been
    // called, or fetchPACFile has taken over and its paths end in startRequest.
    std::unique_lock lock(cancelledLock_);
    // The request that downloads a script stops here, or it would need a script to fetch the
    // script. A host or port that is already set wins over any lookup.
    if (isPACFileRequest_ || !settings_.proxyHost.isEmpty() || settings_.proxyPort != 0)
        return true;
    if (!settings_.PACurl) {
        // The first entry is the one used (the answer always has one).
        const auto proxy = net::ProxyResolver::firstProxyForUrl(*url_);
        // A system setting that names a script gives no proxy yet. Its address is stored and
        // control falls through to the fetch below, as if the owner had set PACurl.
        if (proxy && proxy->autoConfigurationUrl) {
            settings_.PACurl = proxy->autoConfigurationUrl;
        } else if (!proxy) {
            readStream_.reset();
            failWithError(fnd::Error::withDescription(
                QString::fromUtf16(NetworkRequestErrorDomain), HQInternalErrorWhileBuildingRequestType,
                u"Unable to obtain information on proxy servers needed for request"_s));
            return false;
        } else {
            settings_.proxyHost = proxy->host;
            settings_.proxyPort = proxy->port;
            settings_.proxyType = proxy->type;
            return true;
        }
    }
    // This class takes cancelledLock_ again on the same thread, so a hold kept here would outlast
    // fetchPACFile's own unlock and stay in force through a synchronous download.
    lock.unlock();
    fetchPACFile();
    return false;
}

// Needs settings_.PACurl to hold a value. A file is read in place and an http or https script is
// fetched by a second request; any other scheme is passed over. A script that can't be had is no
// error: the request starts without a proxy from it.
void HQHTTPRequest::fetchPACFile() {
    std::unique_lock lock(cancelledLock_);
    const fnd::Url pac = *settings_.PACurl;
    const QString scheme = pac.scheme().value_or(QString()).toLower();
    if (pac.isFileUrl()) {
        // A local script: read with the request's time-out; anything that fails leaves no proxy.
        QFile file(pac.path());
        QString script;
        if (file.open(QIODevice::ReadOnly)) {
            // Reads at most 8 MiB; a longer file is cut there, not refused.
            const QByteArray data = file.read(8 * 1024 * 1024);
            auto utf8 = QStringDecoder(QStringDecoder::Utf8);
            script = utf8(data);
            // The decoder knows of bad bytes only once the text has been converted, so the check
            // follows the assignment. Latin-1 gives every byte a character and can't fail in turn.
            if (utf8.hasError())
                script = QString::fromLatin1(data);
        }
        lock.unlock();
        if (!script.isNull())
            runPACScript(script);
        startRequest();
        return;
    }
    if (scheme == u"http" || scheme == u"https") {
        auto pacRequest = requestWithURL(pac);
        // Makes configureProxies return at once for this request, which ends the recursion.
        pacRequest->isPACFileRequest_ = true;
        pacRequest->settings_.timeOutSeconds = settings_.timeOutSeconds;
        if (!isSynchronous_) {
            PACFileRequest_ = pacRequest;
            pacRequest->setQueuePriority(fnd::Operation::QueuePriority::High);
            // Weak on both sides: this request owns the script's request through PACFileRequest_,
            // and that one owns the block. Strong captures would form a cycle that keeps both
            // alive.
            std::weak_ptr<HQHTTPRequest> weak = self();
            auto finished = [weak, pacRequestWeak = std::weak_ptr<HQHTTPRequest>(pacRequest)] {
                auto parent = weak.lock();
                auto child = pacRequestWeak.lock();
                if (parent && child) {
                    // The result is handled on this request's own loop, not on the thread that
                    // reports it. The strong captures keep both requests alive until then.
                    auto loop = parent->requestLoop_;
                    loop->perform([parent, child] { parent->finishedDownloadingPACFile(child); });
                }
            };
            // The same block serves success and failure, because the wider queue must be narrowed
            // again and this request started in both cases.
            pacRequest->setCompletionBlock(finished);
            pacRequest->setFailedBlock(finished);
            {
                // Gives the script's request a place of its own in the shared queue;
                // finishedDownloadingPACFile takes it back. Reading and setting are one step under
                // queueWidthLock: two fetches that both read 4 would otherwise both set 5, and the
                // two later decrements would leave 3.
                std::lock_guard width(hqState().queueWidthLock);
                sharedQueue().setMaxConcurrentOperationCount(sharedQueue().maxConcurrentOperationCount() + 1);
            }
            lock.unlock();
            pacRequest->startAsynchronous();
            return;
        }
        // Released for the whole download, so that other threads can still take the lock, to
        // cancel for instance, while this one waits.
        lock.unlock();
        pacRequest->startSynchronous();
        if (!pacRequest->error()) {
            const QString script = pacRequest->responseString();
            if (!script.isEmpty())
                runPACScript(script);
        }
        startRequest();
        return;
    }
    lock.unlock();
    startRequest();
}

// Stores the script's first entry as the proxy; later entries are not kept as fallbacks. On any
// failure the proxy settings stay as they were. The script may run for as long as the time-out, so
// the lock is taken only to store the result, and callers should not hold it either.
void HQHTTPRequest::runPACScript(const QString& script) {
    if (script.isNull())
        return;
    std::optional<fnd::Url> target = url();
    if (!target)
        return;
    const auto entries =
        net::ProxyResolver::proxiesForUrlWithPacScript(script, *target, settings().timeOutSeconds);
    if (!entries || entries->empty())
        return;
    const net::ProxyEntry& first = entries->front();
    std::lock_guard lock(cancelledLock_);
    settings_.proxyHost = first.host;
    settings_.proxyPort = first.port;
    settings_.proxyType = first.type;
}

// Runs on this request's loop, posted by the block set in fetchPACFile. The proxy has to be stored
// before startRequest, and a failed download just skips that step.
void HQHTTPRequest::finishedDownloadingPACFile(const HQHTTPRequestPtr& pacRequest) {
    if (!pacRequest->error()) {
        const QString script = pacRequest->responseString();
        if (!script.isEmpty())
            runPACScript(script);
    }
    {
        // Undoes the increment made in fetchPACFile, so this must run exactly once for each
        // asynchronous fetch, failed ones included.
        std::lock_guard width(hqState().queueWidthLock);
        sharedQueue().setMaxConcurrentOperationCount(sharedQueue().maxConcurrentOperationCount() - 1);
    }
    {
        std::lock_guard lock(cancelledLock_);
        PACFileRequest_.reset();
    }
    startRequest();
}

// Cookies -------------------------------------------------------------------------------

std::vector<net::HttpCookie> HQHTTPRequest::sessionCookies() {
    // The caller gets a copy, so it can walk the list without the lock and without seeing later
    // changes.
    std::lock_guard lock(hqState().sessionCookiesLock);
    if (!hqState().sessionCookies)
        hqState().sessionCookies.emplace();
    return *hqState().sessionCookies;
}

// Replaces the whole list. The old cookies are also deleted from the shared storage, since
// readResponseHeaders puts them in both places; the new ones are not added there. An empty
// optional leaves the list unset.
void HQHTTPRequest::setSessionCookies(const std::optional<std::vector<net::HttpCookie>>& cookies) {
    std::lock_guard lock(hqState().sessionCookiesLock);
    if (hqState().sessionCookies) {
        for (const auto& cookie : *hqState().sessionCookies)
            net::HttpCookieStorage::sharedStorage().deleteCookie(cookie);
    }
    hqState().sessionCookies = cookies;
    hqState().noteSessionCookieCountLocked();
}

void HQHTTPRequest::addSessionCookie(const net::HttpCookie& cookie) {
    std::lock_guard lock(hqState().sessionCookiesLock);
    if (!hqState().sessionCookies)
        hqState().sessionCookies.emplace();
    auto& list = *hqState().sessionCookies;
    auto it = std::find_if(list.begin(), list.end(), [&](const net::HttpCookie& stored) {
        // Domain, path and name together identify a cookie: "id" on "/shop" does not replace "id"
        // on "/". The value is not compared, so a new value takes the place of the old one.
        return stored.domain == cookie.domain && stored.path == cookie.path && stored.name == cookie.name;
    });
    if (it != list.end())
        list.erase(it);
    list.push_back(cookie);
    hqState().noteSessionCookieCountLocked();
}

// Throttling ------------------------------------------------------------------------------

namespace {
// The caller holds bandwidthThrottlingLock. The flag can be set while the limit is 0, which is why
// callers that hold a stream back also test the limit.
bool throttledLocked(const HQClassState& state) {
    return state.isBandwidthThrottled ||
           (!state.shouldThrottleBandwidthForWWANOnly && state.maxBandwidthPerSecond > 0);
}

// Closes the running period: its byte count becomes a sample, the count returns to 0 and the next
// period ends one second from now. The caller holds bandwidthThrottlingLock.
void recordBandwidthUsageLocked(HQClassState& state) {
    // A period without traffic drops the older samples, so the average falls to 0 at once.
    if (state.bandwidthUsedInLastSecond == 0) {
        state.bandwidthUsageTracker.clear();
    } else {
        fnd::Date periodEnd = state.bandwidthMeasurementDate.value_or(fnd::Date::now());
        const fnd::Date now = fnd::Date::now();
        while (!state.bandwidthUsageTracker.empty() &&
               (periodEnd < now || state.bandwidthUsageTracker.size() > 5)) {
            state.bandwidthUsageTracker.pop_front();
            periodEnd = periodEnd.addingTimeInterval(1);
        }
    }
    state.bandwidthUsageTracker.push_back(state.bandwidthUsedInLastSecond);
    state.bandwidthMeasurementDate = fnd::Date::now().addingTimeInterval(1);
    state.bandwidthUsedInLastSecond = 0;
    quint64 sum = 0;
    for (const quint64 sample : state.bandwidthUsageTracker)
        sum += sample;
    // The sample added above keeps the divisor from being 0.
    state.averageBandwidthUsedPerSecond = sum / state.bandwidthUsageTracker.size();
}
} // namespace

// A relaxed read may lag behind a change on another thread. That does no harm in
// handleBytesAvailable, which reads the limit itself under the lock before using it.
bool HQHTTPRequest::isBandwidthThrottled() {
    // Asked for every piece of a body read or sent: the copy kept with every change of the state.
    return hqState().throttledCopy.load(std::memory_order_relaxed);
}

quint64 HQHTTPRequest::maxBandwidthPerSecond() {
    std::lock_guard lock(hqState().bandwidthThrottlingLock);
    return hqState().maxBandwidthPerSecond;
}

void HQHTTPRequest::setMaxBandwidthPerSecond(quint64 bytes) {
    std::lock_guard lock(hqState().bandwidthThrottlingLock);
    hqState().maxBandwidthPerSecond = bytes;
    // A wake-up time worked out for the old limit would have no meaning once there is none.
    if (bytes == 0)
        hqState().throttleWakeUpTime.reset();
    hqState().noteThrottlingStateLocked();
}

quint64 HQHTTPRequest::averageBandwidthUsedPerSecond() {
    std::lock_guard lock(hqState().bandwidthThrottlingLock);
    return hqState().averageBandwidthUsedPerSecond;
}

void HQHTTPRequest::incrementBandwidthUsedInLastSecond(quint64 bytes) {
    std::lock_guard lock(hqState().bandwidthThrottlingLock);
    hqState().bandwidthUsedInLastSecond += bytes;
}

namespace {
// Starts a new period when the last one is over, then works out how long streams must rest if the
// running one is over the limit. The caller holds bandwidthThrottlingLock. The date used below is
// set by then, as a missing one makes the first step record a period.
void measureBandwidthUsageLocked(HQClassState& state) {
    if (!state.bandwidthMeasurementDate || *state.bandwidthMeasurementDate < fnd::Date::now())
        recordBandwidthUsageLocked(state);
    // A limit of 0 never throttles (it would hold streams for good).
    if (throttledLocked(state) && state.maxBandwidthPerSecond > 0 &&
        state.bandwidthUsedInLastSecond > state.maxBandwidthPerSecond) {
        // The excess as a share of one second's limit: 22200 bytes against 14800 are 7400 over, so
        // streams wait until 0.5 seconds after the period ends.
        const double over =
            static_cast<double>(state.bandwidthUsedInLastSecond - state.maxBandwidthPerSecond) /
            static_cast<double>(state.maxBandwidthPerSecond);
        state.throttleWakeUpTime = state.bandwidthMeasurementDate->addingTimeInterval(over);
    }
    state.noteThrottlingStateLocked();
}
} // namespace

void HQHTTPRequest::measureBandwidthUsage() {
    std::lock_guard lock(hqState().bandwidthThrottlingLock);
    measureBandwidthUsageLocked(hqState());
}

// Spreads an upload over the second by allowing a quarter of the limit per read, cut to what is
// left. With 14800 the quarter is 3700; after 12000 bytes only 2800 remain, and after 15000 the
// result is 0.
quint64 HQHTTPRequest::maxUploadReadLength() {
    std::lock_guard lock(hqState().bandwidthThrottlingLock);
    auto& state = hqState();
    const quint64 limit = state.maxBandwidthPerSecond;
    qint64 allowance = static_cast<qint64>(limit / 4);
    if (limit > 0 && state.bandwidthUsedInLastSecond + static_cast<quint64>(allowance) > limit)
        allowance = std::max<qint64>(
            static_cast<qint64>(limit) - static_cast<qint64>(state.bandwidthUsedInLastSecond), 0);
    if (allowance == 0 || !state.bandwidthMeasurementDate ||
        *state.bandwidthMeasurementDate < fnd::Date::now())
        state.throttleWakeUpTime = state.bandwidthMeasurementDate;
    state.noteThrottlingStateLocked();
    // Without a limit the allowance above is 0, which would stop the upload, so a fixed piece size
    // is returned instead.
    if (limit == 0)
        return 16384;
    return static_cast<quint64>(allowance);
}

// Decides whether the stream may deliver events now. Past the limit it is unscheduled, and a later
// call, once the wake-up time has passed, schedules it again.
void HQHTTPRequest::performThrottling() {
    std::lock_guard lock(cancelledLock_);
    if (!readStream_)
        return;
    // No limit, and the current second's usage not yet due to be recorded: nothing to measure and
    // nothing that holds the stream, as the measure below would find.
    if (hqState().maxBandwidthPerSecondCopy.load(std::memory_order_relaxed) == 0) {
        const std::int64_t measuredUntil =
            hqState().bandwidthMeasurementDateCopy.load(std::memory_order_relaxed);
        if (measuredUntil != HQClassState::kNoThrottleDate &&
            fnd::Date::now().msecsSinceEpoch() <= measuredUntil) {
            scheduleReadStream();
            return;
        }
    }
    std::optional<fnd::Date> wakeUp;
    bool throttled = false;
    {
        // Measured and read under one taking of the lock.
        std::lock_guard throttle(hqState().bandwidthThrottlingLock);
        // The variant that expects the lock to be held. The throttling lock is taken inside
        // cancelledLock_ here and in handleBytesAvailable; taking them the other way round could
        // deadlock.
        measureBandwidthUsageLocked(hqState());
        throttled = throttledLocked(hqState()) && hqState().maxBandwidthPerSecond > 0;
        wakeUp = hqState().throttleWakeUpTime;
    }
    if (throttled && wakeUp) {
        if (*wakeUp > fnd::Date::now())
            unscheduleReadStream();
        else
            scheduleReadStream();
    } else {
        scheduleReadStream();
    }
}

// Turning this off clears the limit altogether, including one set through
// setMaxBandwidthPerSecond. The reachability object is kept for a later call.
void HQHTTPRequest::setShouldThrottleBandwidthForWWAN(bool throttle) {
    if (throttle) {
        throttleBandwidthForWWANUsingLimit(14800);
        return;
    }
    std::lock_guard lock(hqState().bandwidthThrottlingLock);
    hqState().reachabilityToken.reset();
    hqState().maxBandwidthPerSecond = 0;
    hqState().isBandwidthThrottled = false;
    hqState().shouldThrottleBandwidthForWWANOnly = false;
    hqState().throttleWakeUpTime.reset();
    hqState().noteThrottlingStateLocked();
}

void HQHTTPRequest::throttleBandwidthForWWANUsingLimit(quint64 limit) {
    {
        std::lock_guard lock(hqState().bandwidthThrottlingLock);
        auto& state = hqState();
        state.shouldThrottleBandwidthForWWANOnly = true;
        state.maxBandwidthPerSecond = limit;
        state.noteThrottlingStateLocked();
        // The notifier is created and started once, then shared by later calls; the observer token
        // is replaced each time.
        if (!state.reachability) {
            state.reachability = fnd::Reachability::forInternetConnection();
            state.reachability->startNotifier();
        }
        state.reachabilityToken = fnd::NotificationCenter::defaultCenter().addObserverForName(
            QString::fromUtf16(fnd::kReachabilityChangedNotification), nullptr, nullptr,
            [](const fnd::Notification&) { reachabilityChanged(); });
    }
    // Sets the flag from the present connection without waiting for a first change. It stands
    // outside the block because reachabilityChanged takes the same lock.
    reachabilityChanged();
}

bool HQHTTPRequest::isNetworkReachableViaWWAN() {
    std::shared_ptr<fnd::Reachability> reachability;
    {
        std::lock_guard lock(hqState().bandwidthThrottlingLock);
        reachability = hqState().reachability;
    }
    // Without a stored notifier a temporary object answers this one question and is not kept.
    if (!reachability)
        reachability = fnd::Reachability::forInternetConnection();
    return reachability->currentStatus() == fnd::Reachability::Status::ReachableViaWWAN;
}

void HQHTTPRequest::reachabilityChanged() {
    // Asked before the lock is taken, since the call takes it too.
    const bool wwan = isNetworkReachableViaWWAN();
    std::lock_guard lock(hqState().bandwidthThrottlingLock);
    hqState().isBandwidthThrottled = wwan;
    hqState().noteThrottlingStateLocked();
}
