// HQHTTPRequest: threads, running, status checks and time-outs, cancelling, failing and finishing.
#include "net/http/HQDownloadFile.h"
#include "net/http/HQHTTPRequestInternal.h"
#include "platform/foundation/Codec.h"
#include "platform/foundation/StringFormat.h"
#include "platform/net/ProxyResolver.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <atomic>
#include <mutex>

using namespace Qt::StringLiterals;

namespace {

// OpenSSL's number for TLS 1.3 (TLS1_3_VERSION), without the OpenSSL headers.
constexpr int kTls13Version = 0x0304;

// The transport's reads of a body passed on chunk by chunk (the curl program reads in 100 KiB).
constexpr int kStreamingReceiveBufferBytes = 100 * 1024;

// The body handed to the transport: from memory, from a file, or bytes, a file and bytes (a body
// sent from a file between a few bytes); every read counts towards the bandwidth of the current
// second and, while throttled, is held to the upload allowance. A file is read as it is sent, the
// transport's buffer at a time.
class HQBodySource : public net::BodySource {
public:
    // With neither a file nor a suffix, read hands out data_ and then returns 0, which ends the
    // body.
    HQBodySource(QByteArray data, std::weak_ptr<HQHTTPRequest> request)
        : data_(std::move(data))
        , request_(std::move(request)) {}
    HQBodySource(const QString& path, std::weak_ptr<HQHTTPRequest> request)
        : file_(std::make_unique<QFile>(path))
        , request_(std::move(request)) {
        // The result of the open is not looked at here: QFile::read returns -1 on a file that is
        // not open, so a failed open shows as -1 from read once it comes to the file.
        file_->open(QIODevice::ReadOnly);
    }
    HQBodySource(QByteArray prefix, const QString& path, QByteArray suffix,
                 std::weak_ptr<HQHTTPRequest> request)
        : data_(std::move(prefix))
        , file_(std::make_unique<QFile>(path))
        , suffix_(std::move(suffix))
        , request_(std::move(request)) {
        file_->open(QIODevice::ReadOnly);
    }

    // Each call serves from one part only: the bytes before the file, then the file, then the
    // bytes after it. With a prefix of 10 bytes and a max of 100 the first call returns 10 and the
    // next one starts on the file. A result of 0 means that all parts are used up, -1 that the
    // file could not be read, and kReadPause that nothing may be sent for now.
    qint64 read(char* buffer, qint64 max) override {
        if (HQHTTPRequest::isBandwidthThrottled()) {
            const quint64 allowance = HQHTTPRequest::maxUploadReadLength();
            // With no allowance left the answer has to be kReadPause: a 0 would read as the end of
            // the body and cut the upload short.
            if (allowance == 0)
                return kReadPause;
            max = std::min<qint64>(max, static_cast<qint64>(allowance));
        }
        qint64 count = 0;
        if (offset_ < data_.size()) {
            count = std::min<qint64>(max, data_.size() - offset_);
            std::memcpy(buffer, data_.constData() + offset_, static_cast<size_t>(count));
            offset_ += count;
        } else if (file_ && !fileDone_) {
            count = file_->read(buffer, max);
            if (count < 0)
                return -1;
            // The end of the file is not yet the end of the body. The flag sends the inner call on
            // to the suffix, so it goes one level deep only, and that call counts its own bytes,
            // so none are counted twice.
            if (count == 0) {
                fileDone_ = true;
                return read(buffer, max);
            }
        } else if (suffixOffset_ < suffix_.size()) {
            count = std::min<qint64>(max, suffix_.size() - suffixOffset_);
            std::memcpy(buffer, suffix_.constData() + suffixOffset_, static_cast<size_t>(count));
            suffixOffset_ += count;
        }
        if (count > 0)
            HQHTTPRequest::incrementBandwidthUsedInLastSecond(static_cast<quint64>(count));
        return count;
    }

    // Puts all three parts back to their start, so that the same body can be sent again. Bytes
    // sent a second time count towards the bandwidth again. Without a file this always succeeds;
    // with one it depends on the seek.
    bool rewind() override {
        offset_ = 0;
        suffixOffset_ = 0;
        fileDone_ = false;
        return !file_ || file_->seek(0);
    }

private:
    QByteArray data_;
    qsizetype offset_ = 0;
    std::unique_ptr<QFile> file_;
    bool fileDone_ = false;
    QByteArray suffix_;
    qsizetype suffixOffset_ = 0;
    std::weak_ptr<HQHTTPRequest> request_;
};

} // namespace

// Threads -----------------------------------------------------------------------------

namespace {

std::mutex& exchangeObserverMutex() {
    static std::mutex mutex;
    return mutex;
}

// Touched only with exchangeObserverMutex held. Being a local static, it is made at its first use
// and so does not depend on the order in which globals are set up.
HQHTTPRequest::ExchangeTimeObserver& exchangeObserver() {
    static HQHTTPRequest::ExchangeTimeObserver observer;
    return observer;
}
// Whether an observer is set: most runs set none, and their exchanges end without the lock.
std::atomic<bool> gExchangeObserverSet{false};

// The observer is copied under the lock and called after it is let go: the mutex is not recursive,
// and an observer that sets or reads the observer itself would otherwise block for good. One that
// was just replaced may therefore still be called once more.
void reportExchangeTime(const HQHTTPRequest& request, double seconds) {
    if (!gExchangeObserverSet.load(std::memory_order_acquire))
        return;
    HQHTTPRequest::ExchangeTimeObserver observer;
    {
        std::lock_guard lock(exchangeObserverMutex());
        observer = exchangeObserver();
    }
    // The observer may have been taken away between the look at the flag and the lock, which
    // leaves the copy empty.
    if (observer)
        observer(request, seconds);
}

} // namespace

void HQHTTPRequest::setExchangeTimeObserver(ExchangeTimeObserver observer) {
    std::lock_guard lock(exchangeObserverMutex());
    // The flag is taken from the observer before the move on the next line, which leaves the
    // parameter in an unspecified state. Both are changed under the lock, so whoever sees the flag
    // set and then takes the lock finds the observer that belongs to it.
    gExchangeObserverSet.store(static_cast<bool>(observer), std::memory_order_release);
    exchangeObserver() = std::move(observer);
}

HQHTTPRequest::ExchangeTimeObserver HQHTTPRequest::exchangeTimeObserver() {
    std::lock_guard lock(exchangeObserverMutex());
    return exchangeObserver();
}

// Work goes to the loop the request was started on, so that it runs in line with the request's own
// events. A request not yet started has no loop, and its work goes to the network thread's. The
// lock covers only the copying of the pointer, not the call into the loop.
void HQHTTPRequest::performOnRequestThread(std::function<void()> work) {
    std::shared_ptr<net::RunLoop> loop;
    {
        std::lock_guard lock(cancelledLock_);
        loop = requestLoop_;
    }
    if (!loop)
        loop = net::networkThreadRunLoop();
    loop->perform(std::move(work));
}

void HQHTTPRequest::startAsynchronous() {
    HQ_LOG(TVNLOG_INFO, u"[STATUS] Starting asynchronous request %@", hqDescribe(this));
    sharedQueue().addOperation(self());
}

// Loop, mode and inProgress_ are set before main is queued, so that a cancel coming in between
// already goes to the right loop, behind main. The captured pointer keeps the request alive until
// main has run.
void HQHTTPRequest::start() {
    auto me = self();
    auto loop = net::networkThreadRunLoop();
    {
        std::lock_guard lock(cancelledLock_);
        inProgress_ = true;
        requestLoop_ = loop;
        runLoopMode_ = net::kDefaultRunLoopMode;
    }
    loop->perform([me] { me->main(); });
}

namespace {

// The synchronous requests under way, each on its caller's thread; cancelled when the dispatch
// workers stop, which would otherwise wait for their replies.
struct SynchronousRequests {
    std::mutex mutex;
    // Weak, so that being listed keeps no request alive; the mutex guards the list.
    std::vector<std::weak_ptr<HQHTTPRequest>> running;
};

// The handler that cancels the listed requests is registered once, at the first synchronous
// request of the process. The initialisation of a local static is thread-safe, so two first
// callers cannot register it twice.
SynchronousRequests& synchronousRequests() {
    static auto* requests = [] {
        auto* made = new SynchronousRequests; // never destroyed: a request may end after main
        fnd::addDispatchStopRequest([made] {
            std::vector<std::shared_ptr<HQHTTPRequest>> running;
            {
                std::lock_guard lock(made->mutex);
                for (const auto& weak : made->running)
                    if (auto request = weak.lock())
                        running.push_back(std::move(request));
            }
            // The cancelling happens after the mutex is let go. startSynchronous takes this mutex,
            // through its scope object, while it holds the request's cancelledLock_, and cancel
            // takes cancelledLock_; cancelling under the mutex would take the two locks in the
            // opposite order and could deadlock.
            for (const auto& request : running)
                request->cancel(); // runs on the request's own loop, which its caller drives
        });
        return made;
    }();
    return *requests;
}

// Lists the request as under way for the scope's life.
class SynchronousRequestScope {
public:
    explicit SynchronousRequestScope(const std::shared_ptr<HQHTTPRequest>& request)
        : request_(request.get()) {
        SynchronousRequests& all = synchronousRequests();
        std::lock_guard lock(all.mutex);
        // Entries of requests that have gone are swept out at each new one, so the list does not
        // grow with them.
        std::erase_if(all.running, [](const auto& weak) { return weak.expired(); });
        all.running.push_back(request);
    }
    ~SynchronousRequestScope() {
        SynchronousRequests& all = synchronousRequests();
        std::lock_guard lock(all.mutex);
        std::erase_if(all.running, [this](const auto& weak) {
            const auto request = weak.lock();
            return !request || request.get() == request_;
        });
    }
    SynchronousRequestScope(const SynchronousRequestScope&) = delete;
    SynchronousRequestScope& operator=(const SynchronousRequestScope&) = delete;

private:
    // Only compared, never followed, to find the entry to take out.
    const HQHTTPRequest* request_;
};

} // namespace

// Both conditions are needed: a cancel while the process runs on is an ordinary one, and other
// errors during the stop are real failures. A cancel the owner asks for during the stop also
// counts here, as nothing tells the two apart.
bool HQHTTPRequest::isCancelledAsTheProcessEnds(const fnd::Error& error) {
    return fnd::dispatchWorkersStopping() && error.domain() == QStringView(NetworkRequestErrorDomain) &&
           error.code() == HQRequestCancelledErrorType;
}

void HQHTTPRequest::startSynchronous() {
    HQ_LOG(TVNLOG_INFO, u"[STATUS] Starting synchronous request %@", hqDescribe(this));
    // One text of the mode for every synchronous request of the process.
    static const QString kSynchronousMode = QString::fromUtf16(HQHTTPRequestRunLoopMode);
    // The request runs on the calling thread's loop, which the while loop below drives until
    // complete. Nothing else needs to run that loop, but the caller is blocked until the reply, an
    // error or the deadline.
    auto loop = net::RunLoop::current();
    std::unique_lock requestLock(cancelledLock_);
    isSynchronous_ = true;
    runLoopMode_ = kSynchronousMode;
    inProgress_ = true;
    requestLoop_ = loop;
    auto keepAlive = self();
    // Listed before the look at dispatchWorkersStopping, so that a stop beginning after that look
    // finds the request in the list and cancels it.
    const SynchronousRequestScope listed(keepAlive);
    if (fnd::dispatchWorkersStopping() && !isCancelled() && !complete()) {
        // The process ends: no reply is waited for.
        requestLock.unlock();
        // Called directly and not through cancel, whose work would wait on a loop nobody drives
        // yet. The lock is let go first because it is recursive: the unlock inside
        // cancelOnRequestThread gives back only its own level, and the observers would be told
        // with the lock still held.
        cancelOnRequestThread();
        requestLock.lock();
    }
    if (!isCancelled() && !complete()) {
        // main's steps go on under this taking of the lock, and let go of it where they would.
        runMain(requestLock);
        // runMain returns with the lock held on some paths and let go on others, so ownership is
        // asked for before the setting is read under the lock.
        if (!requestLock.owns_lock())
            requestLock.lock();
        const double timeOut = settings_.timeOutSeconds;
        requestLock.unlock();
        const fnd::Date started = fnd::Date::now();
        // A backstop behind the status checks, which get the chance to retry or fail the request
        // first. It is never under 150 seconds, and lies 30 seconds past a longer time-out: 60
        // gives 150, 200 gives 230.
        fnd::Date deadline = started.addingTimeInterval(timeOut > 150 ? timeOut + 30 : 150);
        HQ_LOG(TVNLOG_DEBUG1, u"startSynchronous on runLoop %p", static_cast<const void*>(loop.get()));
        // The first pass waits until the deadline from the reading the deadline was set from.
        bool firstPass = true;
        while (!complete()) {
            const double wait =
                firstPass ? deadline.timeIntervalSinceDate(started) : deadline.timeIntervalSinceNow();
            firstPass = false;
            // A deadline already passed gives a wait of 0 and not a negative one.
            loop->runInMode(runLoopMode_, std::max(wait, 0.0), true);
            // Looked at again before the deadline, so that a request completed in this very pass
            // is not called timed out.
            if (complete())
                break;
            if (fnd::Date::now() > deadline) {
                HQ_LOG(TVNLOG_INFO, u"Timeout of runloop detected - checking activity time");
                std::unique_lock lock(cancelledLock_);
                // Past the deadline the request goes on if it was active in the last 30 seconds:
                // with the last activity 10 seconds ago the deadline moves to 60 seconds from now.
                // This can repeat, so a slow but steady transfer is not cut off here.
                if (lastActivityTime_ && -lastActivityTime_->timeIntervalSinceNow() < 30) {
                    HQ_LOG(TVNLOG_INFO, u"Activity detected %f seconds ago - extending runloop",
                           -lastActivityTime_->timeIntervalSinceNow());
                    deadline = fnd::Date::now().addingTimeInterval(60);
                } else {
                    HQ_LOG(TVNLOG_ERROR,
                           u"RunLoop timeout detected - returning from startSynchronous with timeout error");
                    // failWithError comes first because it sets complete_: cancelLoad throws away
                    // received data and temporary download files only while complete_ is false.
                    failWithError(sharedError(HQRequestTimedOutErrorType));
                    cancelLoad();
                    complete_ = true;
                    break;
                }
            }
        }
    }
    // Both ways here, with the request run or skipped, end with the lock held, under which
    // inProgress_ is changed.
    if (!requestLock.owns_lock())
        requestLock.lock();
    inProgress_ = false;
}

// main --------------------------------------------------------------------------------

void HQHTTPRequest::handleException(const std::exception& exception) {
    // typeid on a reference to a polymorphic class gives the type actually thrown; the form of its
    // name depends on the compiler. The name becomes the description and what() the reason, and
    // the underlying error carries the same domain and code with no details.
    const QString name = QString::fromUtf8(typeid(exception).name());
    const QString reason = QString::fromUtf8(exception.what());
    const fnd::Error underlying(QString::fromUtf16(NetworkRequestErrorDomain), HQUnhandledExceptionError, {});
    failWithError(
        fnd::Error(QString::fromUtf16(NetworkRequestErrorDomain), HQUnhandledExceptionError,
                   {{QString::fromUtf16(fnd::kLocalizedDescriptionKey), name},
                    {QString::fromUtf16(fnd::kLocalizedFailureReasonErrorKey), reason},
                    {QString::fromUtf16(fnd::kUnderlyingErrorKey), QVariant::fromValue(underlying)}}));
}

void HQHTTPRequest::main() {
    std::unique_lock lock(cancelledLock_);
    runMain(lock);
}

// The lock must be held on entry and may or may not be held on return, so a caller that goes on
// has to ask owns_lock. It belongs to the caller so that startSynchronous and main share these
// steps without locking twice, which would keep the recursive lock held through the unlocks in
// here.
void HQHTTPRequest::runMain(std::unique_lock<fnd::RecursiveLock>& lock) {
    // Kept when already set, so that a further pass through here still counts from the first one.
    // Both the limit on the whole duration and the time reported at the end are measured from it.
    if (!exchangeStart_)
        exchangeStart_ = std::chrono::steady_clock::now();
    bool start = false;
    try {
        // A request that failed before it was started has reported its error already;
        // failWithErrorAndExtraInfo did not finish it then, as it was not in progress, so that is
        // made up for here.
        if (error_) {
            complete_ = true;
            lock.unlock();
            markAsFinished();
            return;
        }
        complete_ = false;
        status_.didUseCachedResponse = false;
        if (!url_) {
            failWithError(sharedError(HQUnableToCreateRequestErrorType));
            return;
        }
        // A request with a main request builds no body of its own. The main request's headers are
        // built first, so that they are ready when this one builds its own below.
        auto main = mainRequest_.lock();
        if (!main)
            buildPostBody();
        // buildPostBody has no result to ask: a failure shows only in error_, and has been
        // reported by then.
        if (error_)
            return;
        // Without a cache object the steps below skip the cache, and so does the fallback to
        // cached data in failWithErrorAndExtraInfo: other methods are neither answered from the
        // cache nor made conditional.
        if (requestMethod_ != u"GET")
            settings_.downloadCache.reset();
        request_ = std::make_shared<net::HttpMessage>(requestMethod_, *url_, settings_.useHTTPVersionOne);
        if (main)
            main->buildRequestHeaders();
        buildRequestHeaders();
        if (error_)
            return;
        if (settings_.downloadCache) {
            if (settings_.cachePolicy == 0)
                settings_.cachePolicy = settings_.downloadCache->defaultCachePolicy();
            // When the cache may answer, no stream is made at all. The lock is let go before the
            // data is handed on.
            if (settings_.downloadCache->canUseCachedDataForRequest(*this)) {
                lock.unlock();
                useDataFromCache();
                return;
            }
            // With either bit set, the stored reply's validators go along, so that the server can
            // answer 304 when nothing has changed. A policy of 12 or 8 passes this test, one of 64
            // does not. An absent validator is simply left out.
            if ((settings_.cachePolicy & (4 | 8)) != 0) {
                if (auto headers = settings_.downloadCache->cachedResponseHeadersForURL(*url_)) {
                    if (auto etag = hqHeaderValue(*headers, u"Etag"))
                        addRequestHeader(u"If-None-Match"_s, *etag);
                    if (auto modified = hqHeaderValue(*headers, u"Last-Modified"))
                        addRequestHeader(u"If-Modified-Since"_s, *modified);
                }
            }
        }
        applyAuthorizationHeader();
        // The message takes its headers from requestHeaders_ here, after the cache and
        // authorization steps. A header added to requestHeaders_ later would not reach this
        // message.
        for (const auto& [name, value] : requestHeaders_.fields())
            request_->setHeaderFieldValue(name, value);
        // Never the header's value, nor a hash of it: only whether it is there and its scheme.
        if (TVNLOG_wouldLog(TVNLOG_INFO)) {
            const auto authorization = request_->headerFieldValue(u"Authorization"_s);
            HQ_LOG(TVNLOG_INFO, u"Authorization header scheme=%@ for request %@",
                   authorization ? authorization->section(u' ', 0, 0) : u"(null)"_s, hqDescribe(this));
        }
        start = configureProxies();
    } catch (const std::exception& exception) {
        // An exception may arrive with the lock held or already let go. Both work, as
        // failWithError takes the recursive lock itself.
        handleException(exception);
        return;
    }
    // startRequest takes the lock itself and lets it go by leaving its scope, which frees it only
    // if no outer level is held.
    lock.unlock();
    if (start)
        startRequest();
}

// startRequest ------------------------------------------------------------------------

void HQHTTPRequest::startRequest() {
    // Runs once for each attempt: called from runMain for the first and from checkRequestStatus
    // after a time-out. It clears what the former attempt left, chooses the body, makes and sets
    // up the stream, opens it and only then joins the status checks. The message in request_ must
    // exist by now.
    std::unique_lock lock(cancelledLock_);
    if (cancelled_) {
        HQ_LOG(TVNLOG_INFO, u"Request was cancelled in startRequest - NOT PROCEEDING");
        return;
    }
    if (!requestLoop_) {
        requestLoop_ = net::RunLoop::current();
    }
    HQConnectionPool::shared().expire();

    const auto management = hqSetManagementProvider();
    // The certificate is asked for anew at each attempt. When none comes back, the one of an
    // earlier attempt is dropped, so the TLS settings below do not carry it on.
    if (management && management->isAppManaged() && settings_.zulUseClientCertificateIfPresent) {
        if (auto identity = management->clientCertificateWithFetchFromSource(1, nullptr, nullptr)) {
            HQ_LOG(TVNLOG_INFO, u"Inserting client certificate into request in startRequest");
            clientCertificateIdentity_ = identity;
            management->setClientCertAuth();
        } else {
            clientCertificateIdentity_.reset();
        }
    }

    requestStarted();

    downloadComplete_ = false;
    complete_ = false;
    status_.totalBytesRead = 0;
    lastBytesRead_ = 0;
    // Written only before the first redirect, so that later hops keep the address the request set
    // out with.
    if (status_.redirectCount == 0)
        status_.originalURL = url_;
    // Progress already shown for bytes that will be sent again is taken back first; lastBytesSent_
    // is set to zero only afterwards.
    if (lastBytesSent_ > 0)
        removeUploadProgressSoFar();
    lastBytesSent_ = 0;
    status_.contentLength = 0;
    responseHeaders_.clear();
    hasResponseHeaders_ = false;
    if (settings_.downloadDestinationPath.isEmpty())
        rawResponseData_ = QByteArray();
    // Has to be false for the new stream, or scheduleReadStream would take it for scheduled and
    // return.
    readStreamIsScheduled_ = false;

    if (!request_) {
        failWithError(sharedError(HQUnableToCreateRequestErrorType));
        return;
    }
    std::shared_ptr<net::BodySource> body;
    std::weak_ptr<HQHTTPRequest> weak = self();
    // The first source that applies wins: a file between two pieces of memory, then a file on
    // disk, then memory. For the last two a compressed form is preferred if there is one. If none
    // applies the body stays null and the stream is given a length of 0.
    if (postBodyFile_) {
        body = std::make_shared<HQBodySource>(postBodyFile_->prefix, postBodyFile_->path,
                                              postBodyFile_->suffix, weak);
    } else if (settings_.shouldStreamPostDataFromDisk && !settings_.postBodyFilePath.isEmpty() &&
               QFileInfo::exists(settings_.postBodyFilePath)) {
        const QString path =
            !compressedPostBodyFilePath_.isEmpty() && QFileInfo::exists(compressedPostBodyFilePath_)
                ? compressedPostBodyFilePath_
                : settings_.postBodyFilePath;
        body = std::make_shared<HQBodySource>(path, weak);
    } else if (!postBody_.isEmpty()) {
        body = std::make_shared<HQBodySource>(
            settings_.shouldCompressRequestBody && !compressedPostBody_.isEmpty() ? compressedPostBody_
                                                                                  : postBody_,
            weak);
    }
    const bool persistent = choosePersistentConnection();
    // The connection's own stream, which the pool already holds as the entry's when it is restarted.
    const net::HttpReadStream* const connectionStream = previousConnectionStream_.get();
    readStream_ = makeReadStream(body, body ? status_.postLength : 0);
    if (!readStream_) {
        failWithError(fnd::Error::withDescription(QString::fromUtf16(NetworkRequestErrorDomain),
                                                  HQInternalErrorWhileBuildingRequestType,
                                                  u"Unable to create read stream"_s));
        return;
    }
    // The counts against the size limits start afresh with each attempt. A maximum of 0 or less
    // sets no limit on the stream.
    boundedDeliveredBytes_ = 0;
    boundedWireBytes_ = 0;
    boundsCounter_.reset();
    if (settings_.maximumResponseBytes > 0)
        readStream_->setMaximumBodyBytes(static_cast<quint64>(settings_.maximumResponseBytes));

    // Schemes are compared without regard to case, as they may be written either way; an address
    // without one counts as not https and gets no TLS settings.
    if (net::sameIgnoringCase(url_->scheme().value_or(QString()), fnd::literal(u"https"))) {
        net::TlsSettings tls;
        // Either the connection security level or the request's own minimum can raise the floor to
        // TLS 1.3, and neither can lower the other's demand. A minimum of 0x0303 with a lower
        // level leaves the floor at TLS 1.2.
        tls.minimumVersion = connectionSecurityLevel() >= ConnectionSecurityLevelTLSv13 ||
                                     settings_.minimumTlsProtocolVersion >= kTls13Version
                                 ? net::TlsSettings::MinimumVersion::TLSv1_3
                                 : net::TlsSettings::MinimumVersion::TLSv1_2;
        tls.validatesCertificateChain = settings_.validatesSecureCertificate;
        tls.identity = clientCertificateIdentity_;
        if (clientCertificateIdentity_)
            tls.extraCertificates = settings_.clientCertificates;
        readStream_->setTlsSettings(std::move(tls));
    }

    // A proxy needs both a host and a port. An empty type is stored as HTTP, and any type other
    // than SOCKS is treated as HTTP too.
    if (!settings_.proxyHost.isEmpty() && settings_.proxyPort != 0) {
        if (settings_.proxyType.isEmpty())
            settings_.proxyType = QString::fromUtf16(net::kProxyTypeHTTP);
        net::ProxySettings proxy;
        proxy.host = settings_.proxyHost;
        proxy.port = settings_.proxyPort;
        proxy.type = settings_.proxyType == QStringView(net::kProxyTypeSOCKS)
                         ? net::ProxySettings::Type::Socks
                         : net::ProxySettings::Type::Http;
        readStream_->setProxy(proxy);
    }

    if (persistent) {
        readStream_->setConnectionGroup(connectionInfo_->group);
        if (readStream_.get() != connectionStream)
            HQConnectionPool::shared().setStream(connectionInfo_, readStream_);
    }

    if (settings_.shouldUseVOIPSocket)
        HQ_LOG(TVNLOG_DEBUG1, u"[CONNECTION] Request %@ Error setting VOIP property", hqDescribe(this));

    // A body passed on chunk by chunk is usually a large download: received in larger reads.
    const auto delegate = delegate_.lock();
    if ((delegate && delegate->respondsTo(settings_.didReceiveDataSelector)) ||
        (blocks_ && blocks_->dataReceivedBlock))
        readStream_->setReceiveBufferSize(kStreamingReceiveBufferBytes);

    // Held weakly: a request gone before its stream's next event does not hear of it.
    readStream_->setClient<&HQHTTPRequest::handleNetworkEvent>(std::weak_ptr<HQHTTPRequest>(self()));
    bool deferSchedule = false;
    // Throttled streams wait for the wake-up time; with none set, no lock nor clock is needed.
    if (hqState().throttleWakeUpTimeCopy.load(std::memory_order_relaxed) != HQClassState::kNoThrottleDate) {
        std::lock_guard throttle(hqState().bandwidthThrottlingLock);
        // The copy read above is only a quick way out; the decision is made on the real value
        // under its lock. A deferred stream is still opened below, but not scheduled, and
        // shouldTimeOut leaves a stream that is not scheduled alone.
        deferSchedule = hqState().throttleWakeUpTime && *hqState().throttleWakeUpTime > fnd::Date::now();
    }
    // Its activity is noted below, once the stream is open: one reading of the clock.
    if (!deferSchedule)
        scheduleReadStream(false);
    if (!readStream_->open()) {
        if (!deferSchedule)
            lastActivityTime_ = fnd::Date::now();
        // Set before destroyReadStream, which looks at it to close the connection instead of
        // handing it back to the pool.
        status_.connectionCanBeReused = false;
        destroyReadStream();
        failWithError(fnd::Error::withDescription(QString::fromUtf16(NetworkRequestErrorDomain),
                                                  HQInternalErrorWhileBuildingRequestType,
                                                  u"Unable to start HTTP connection"_s));
        return;
    }
    // The connection's former stream is closed only once the new one is open.
    if (previousConnectionStream_) {
        previousConnectionStream_->close();
        previousConnectionStream_.reset();
    }

    // The progress resets, for whoever hears of the progress.
    if (hasProgressReceivers() && !mainRequest_.lock()) {
        // With accurate progress the upload counts in bytes of the body, otherwise the whole
        // request counts as 1. The download bar is not set back when part of the file is already
        // there, so a resumed download does not jump to 0.
        if (settings_.shouldResetUploadProgress) {
            incrementUploadSizeBy(settings_.showAccurateProgress ? static_cast<qint64>(status_.postLength)
                                                                 : 1);
            setProgressOf(true, 0, 1);
        }
        if (settings_.shouldResetDownloadProgress && status_.partialDownloadSize == 0)
            setProgressOf(false, 0, 1);
    }

    // Set before the checks begin: after a retry the old time would still be past the time-out,
    // and the first check would time the new attempt out at once.
    lastActivityTime_ = fnd::Date::now();
    startStatusChecks();
}

// Status checks and the time-out ------------------------------------------------------

// One repeating timer on a loop, in one mode, for the status checks of every request running there:
// requests in a row (on a kept-alive connection, say) join and leave it instead of each making and
// ending a timer of its own. Its timer ends a second after its last request left, so that an idle
// loop is not woken for nothing. Used on its loop's thread only.
struct HQStatusTicker {
    // Weak, so that a ticker keeps no loop alive; startStatusChecks sweeps out those whose loop
    // has gone.
    std::weak_ptr<net::RunLoop> loop;
    const net::RunLoop* loopKey = nullptr;
    QString mode;
    // 0 while no timer runs, as before the first request and after an idle spell.
    std::uint64_t timer = 0;
    // The requests it checks: each by its address (to leave) and a weak reference (to check it).
    std::vector<std::pair<const HQHTTPRequest*, std::weak_ptr<HQHTTPRequest>>> requests;
    int idleTicks = 0;
};

namespace {
constexpr double kStatusCheckInterval = 0.25;
// Ticks without a request before a ticker's timer ends.
constexpr int kStatusTickerIdleTicks = 4;

// The calling thread's tickers (a loop belongs to one thread): by loop and mode.
struct StatusTickers {
    std::vector<std::shared_ptr<HQStatusTicker>> tickers;
    ~StatusTickers();
};
// A plain bool has no destructor, so it can still be read on the ending thread after
// tStatusTickers is destroyed, which is when it is needed.
thread_local bool tStatusTickersGone = false;
thread_local StatusTickers tStatusTickers;
StatusTickers::~StatusTickers() {
    tStatusTickersGone = true;
}
} // namespace

void HQHTTPRequest::startStatusChecks() {
    std::lock_guard lock(cancelledLock_);
    if (!requestLoop_)
        return;
    // A request is on one ticker at most. The same loop and mode leave it where it is, while a
    // change of either takes it off the old ticker first; otherwise it would be checked twice in
    // each interval.
    if (statusTicker_) {
        if (statusTicker_->loopKey == requestLoop_.get() && statusTicker_->mode == runLoopMode_)
            return; // already counted
        stopStatusChecks();
    }
    // A thread that is ending runs no loop any more: nothing would check the request there.
    if (tStatusTickersGone)
        return;
    auto& tickers = tStatusTickers.tickers;
    // Swept before the search because tickers are matched by the loop's address, which a new loop
    // may get again after an old one has gone.
    std::erase_if(tickers, [](const auto& ticker) { return ticker->loop.expired(); });
    std::shared_ptr<HQStatusTicker> ticker;
    for (const auto& candidate : tickers) {
        if (candidate->loopKey == requestLoop_.get() && candidate->mode == runLoopMode_) {
            ticker = candidate;
            break;
        }
    }
    if (!ticker) {
        ticker = std::make_shared<HQStatusTicker>();
        ticker->loop = requestLoop_;
        ticker->loopKey = requestLoop_.get();
        ticker->mode = runLoopMode_;
        tickers.push_back(ticker);
    }
    if (!ticker->timer) {
        // The loop holds the timer's callback; a strong reference in it would keep the ticker
        // alive for as long as the timer runs.
        std::weak_ptr<HQStatusTicker> weakTicker = ticker;
        ticker->timer = requestLoop_->addTimer(kStatusCheckInterval, true, runLoopMode_, [weakTicker] {
            if (auto strong = weakTicker.lock())
                runStatusChecks(*strong);
        });
        HQ_LOG(TVNLOG_DEBUG1, u"Created status timer");
    }
    ticker->idleTicks = 0;
    ticker->requests.emplace_back(this, self());
    statusTicker_ = std::move(ticker);
}

// The last entry is moved into the gap, so the order of the requests is not kept. The timer is
// left running: runStatusChecks ends it after some empty ticks, and a next request may join before
// that.
void HQHTTPRequest::stopStatusChecks() {
    std::lock_guard lock(cancelledLock_);
    if (!statusTicker_)
        return;
    auto& requests = statusTicker_->requests;
    const auto it = std::find_if(requests.begin(), requests.end(),
                                 [this](const auto& request) { return request.first == this; });
    if (it != requests.end()) {
        *it = std::move(requests.back());
        requests.pop_back();
    }
    statusTicker_.reset();
}

void HQHTTPRequest::runStatusChecks(HQStatusTicker& ticker) {
    // The checks may start, end or retry requests of the ticker: they run over those of the tick's
    // start, each one still running when its turn comes.
    std::vector<std::weak_ptr<HQHTTPRequest>> due;
    due.reserve(ticker.requests.size());
    for (const auto& [address, request] : ticker.requests)
        due.push_back(request);
    for (const auto& request : due) {
        if (auto strong = request.lock())
            strong->updateStatus();
    }
    // Requests destroyed without leaving are cleared out here, or they would keep the timer going.
    std::erase_if(ticker.requests, [](const auto& request) { return request.second.expired(); });
    if (!ticker.requests.empty()) {
        ticker.idleTicks = 0;
        return;
    }
    // Ticks come 0.25 seconds apart: with no requests left the count goes 1, 2, 3 and the fourth
    // empty tick ends the timer, about a second later. A request joining in between sets the count
    // back to 0.
    if (++ticker.idleTicks < kStatusTickerIdleTicks)
        return;
    if (auto loop = ticker.loop.lock())
        loop->invalidateTimer(ticker.timer);
    // Lets startStatusChecks see that the timer has ended; it then makes a new one for the same
    // ticker.
    ticker.timer = 0;
    ticker.idleTicks = 0;
}

void HQHTTPRequest::updateStatus() {
    // The check may fail or finish the request and drop the last other reference to it, and its
    // members are still read afterwards.
    auto keepAlive = self();
    checkRequestStatus();
    std::lock_guard lock(cancelledLock_);
    if (!inProgress_ || complete_) {
        HQ_LOG(TVNLOG_DEBUG1, u"No longer in progress in updateStatus - ending its status checks");
        stopStatusChecks();
    }
}

// Counts only silence on a stream that is scheduled; a time-out of 0 or less switches the test
// off.
bool HQHTTPRequest::shouldTimeOut() {
    std::lock_guard lock(cancelledLock_);
    if (!readStream_ || !readStreamIsScheduled_ || !lastActivityTime_ || settings_.timeOutSeconds <= 0)
        return false;
    // Waiting for the owner to be done with chunks already passed on is no silence of the server.
    if (stalledOnReceiveWindow_)
        return false;
    const double idle = -lastActivityTime_->timeIntervalSinceNow();
    if (idle <= settings_.timeOutSeconds)
        return false;
    // Without a body the time-out applies as it is. With one, it does so only after more than
    // uploadBufferSize_ bytes have gone out; until then half as much again is allowed. For a
    // time-out of 60, an upload that has not got that far is given up after 90 seconds of silence.
    return status_.postLength == 0 || (uploadBufferSize_ > 0 && status_.totalBytesSent > uploadBufferSize_) ||
           idle > settings_.timeOutSeconds * 1.5;
}

// Uses the steady clock, so a change of the system time neither shortens nor stretches the limit.
// As exchangeStart_ is not renewed by startRequest, retries after a time-out use up the same
// allowance. A limit of 0 or less means none.
bool HQHTTPRequest::passedMaximumDuration() const {
    std::lock_guard lock(cancelledLock_);
    if (settings_.maximumDurationSeconds <= 0 || !exchangeStart_)
        return false;
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - *exchangeStart_).count();
    return elapsed > settings_.maximumDurationSeconds;
}

void HQHTTPRequest::checkRequestStatus() {
    std::unique_lock lock(cancelledLock_);
    if (cancelled_ || complete_) {
        lock.unlock();
        HQ_LOG(TVNLOG_DEBUG1, u"NSOPeration was cancelled in checkRequestStatus");
        return;
    }
    performThrottling();
    // Comes before the time-out test, so that a request past its whole duration fails and is not
    // given another attempt.
    if (passedMaximumDuration()) {
        const fnd::Error error = hqDurationExceededError(settings_);
        HQ_LOG(TVNLOG_INFO, u"[STATUS] Request %@: %@", hqDescribe(this), error.localizedDescription());
        lock.unlock();
        failAndAbandonDownload(error);
        return;
    }
    if (shouldTimeOut()) {
        HQ_LOG(TVNLOG_INFO, u"Request should timeout");
        // With 2 retries allowed, retryCount goes from 0 to 1 and then to 2, and the third
        // time-out fails the request, after three attempts in all.
        if (status_.retryCount < settings_.numberOfTimesToRetryOnTimeout) {
            HQ_LOG(TVNLOG_INFO, u"Retrying request even though we timed out");
            updatePartialDownloadSize();
            // A resumed download asks only for what is missing: with 1000 bytes on disk the header
            // is "bytes=1000-", and as byte positions count from 0 this is the first byte not yet
            // there.
            if (status_.partialDownloadSize > 0 && request_)
                messageToChange().setHeaderFieldValue(
                    u"Range"_s, fnd::format(u"bytes=%llu-",
                                            static_cast<unsigned long long>(status_.partialDownloadSize)));
            ++status_.retryCount;
            // The attempt's stream goes: its connection cannot be trusted any more.
            status_.connectionCanBeReused = false;
            destroyReadStream();
            lock.unlock();
            startRequest();
            return;
        }
        HQ_LOG(TVNLOG_INFO, u"Failing request with timeoutError");
        failWithError(sharedError(HQRequestTimedOutErrorType));
        cancelLoad();
        complete_ = true;
        return;
    }
    if (readStream_) {
        if (status_.postLength > 0) {
            // The former total is kept so that progress can be worked out from the difference:
            // 1000 and then 1500 means 500 new bytes. Any growth counts as activity and puts off
            // the time-out.
            lastBytesSent_ = status_.totalBytesSent;
            status_.totalBytesSent = readStream_->requestBytesWritten();
            if (status_.totalBytesSent > lastBytesSent_) {
                HQ_LOG(TVNLOG_DEBUG1, u"Setting activityTime to currentTime");
                lastActivityTime_ = fnd::Date::now();
                if (status_.totalBytesSent == status_.postLength)
                    HQ_LOG(TVNLOG_INFO, u"[STATUS] Request %@ finished uploading data", hqDescribe(this));
            }
        }
        updateProgressIndicators();
    }
}

// Scheduling and the activity indicator ------------------------------------------------

namespace {
constexpr double kIndicatorHideDelay = 0.5;

void scheduleIndicatorHide(double delay) {
    fnd::MainLoop::performAfterDelay(&hqState(), u"hideNetworkActivityIndicator"_s, delay, [] {
        std::lock_guard again(hqState().activityLock);
        if (hqState().runningRequestCount != 0) {
            hqState().indicatorHideScheduled = false; // the next transfer to end schedules again
            return;
        }
        const double idle = -hqState().lastIdleAt.timeIntervalSinceNow();
        if (idle < kIndicatorHideDelay - 0.01) {
            scheduleIndicatorHide(kIndicatorHideDelay - idle); // idle again since: wait for the rest
            return;
        }
        hqState().indicatorHideScheduled = false;
        HQHTTPRequest::hideNetworkActivityIndicator();
    });
}
} // namespace

// Together with unscheduleReadStream it keeps runningRequestCount right: readStreamIsScheduled_
// lets each stream be counted once and taken off once, however often either is called. Without
// noteActivity the caller has to set lastActivityTime_ itself.
void HQHTTPRequest::scheduleReadStream(bool noteActivity) {
    std::lock_guard lock(cancelledLock_);
    if (!readStream_ || readStreamIsScheduled_)
        return;
    {
        std::lock_guard activity(hqState().activityLock);
        ++hqState().runningRequestCount;
        if (hqState().shouldUpdateNetworkActivityIndicator)
            showNetworkActivityIndicator();
    }
    if (noteActivity)
        lastActivityTime_ = fnd::Date::now();
    readStream_->scheduleInRunLoop(requestLoop_ ? requestLoop_ : net::RunLoop::current(), runLoopMode_);
    readStreamIsScheduled_ = true;
    HQ_LOG(TVNLOG_DEBUG1, u"readStream has been scheduled in run loop %p",
           static_cast<const void*>(requestLoop_.get()));
}

void HQHTTPRequest::unscheduleReadStream() {
    std::lock_guard lock(cancelledLock_);
    if (!readStream_ || !readStreamIsScheduled_)
        return;
    {
        std::lock_guard activity(hqState().activityLock);
        --hqState().runningRequestCount;
        if (hqState().runningRequestCount == 0 && hqState().shouldUpdateNetworkActivityIndicator) {
            // Hidden half a second later, unless a stream was scheduled meanwhile.
            hqState().lastIdleAt = fnd::Date::now();
            // lastIdleAt is renewed even when a hide is already pending, so the pending one sees
            // the later start and waits on.
            if (!hqState().indicatorHideScheduled) {
                hqState().indicatorHideScheduled = true;
                scheduleIndicatorHide(kIndicatorHideDelay);
            }
        }
    }
    readStream_->unscheduleFromRunLoop();
    readStreamIsScheduled_ = false;
    HQ_LOG(TVNLOG_DEBUG1, u"Removing readStream from run loop %p",
           static_cast<const void*>(requestLoop_.get()));
}

// Copies the message before a change if a stream still holds it, so that a transfer under way does
// not see its headers change. request_ must not be null, and the reference is good only until
// request_ is replaced.
net::HttpMessage& HQHTTPRequest::messageToChange() {
    // Only this request hands its message out, to its streams: with no other holder now none can
    // take it meanwhile.
    if (request_.use_count() > 1)
        request_ = std::make_shared<net::HttpMessage>(*request_);
    return *request_;
}

void HQHTTPRequest::destroyReadStream(bool handedBack) {
    std::lock_guard lock(cancelledLock_);
    if (!readStream_)
        return;
    // Done while readStream_ is still set, as unscheduleReadStream does nothing without it and the
    // count of running streams would stay too high.
    unscheduleReadStream();
    // If the connection may not be used again, the other connections of its group are closed as
    // well, so that no later request picks one up.
    if (!status_.connectionCanBeReused) {
        readStream_->close();
        if (const auto& group = readStream_->connectionGroup())
            group->closeConnections();
    }
    // readStream_ is empty from here on, so a second call does nothing, while the local pointer
    // keeps the stream alive until it has been handed back. With handedBack true the pool is not
    // told again.
    const std::shared_ptr<net::HttpReadStream> stream = std::move(readStream_);
    // Let go of on a connection kept open: the next request on it may restart the stream (the pool
    // takes it only from a request done with the connection, and the stream restarts only after a
    // clean end of its transfer).
    if (status_.connectionCanBeReused && connectionInfo_ && !handedBack)
        HQConnectionPool::shared().handBack(connectionInfo_, stream.get());
}

// Cancelling --------------------------------------------------------------------------

void HQHTTPRequest::cancel() {
    // Returns before the request is cancelled: the work is queued on the request's loop, and the
    // captured pointer keeps the request alive until then.
    auto me = self();
    performOnRequestThread([me] { me->cancelOnRequestThread(); });
}

void HQHTTPRequest::cancelOnRequestThread() {
    HQ_LOG(TVNLOG_INFO, u"[STATUS] Request cancelled: %@", hqDescribe(this));
    std::unique_lock lock(cancelledLock_);
    // A second cancel, or one that comes after the request has completed, changes nothing and
    // reports nothing.
    if (cancelled_ || complete_)
        return;
    // The failure has to come before cancelled_ is set: failWithErrorAndExtraInfo returns early on
    // a cancelled request, and the owner would never hear of the cancel.
    failWithError(sharedError(HQRequestCancelledErrorType));
    complete_ = true;
    cancelLoad();
    auto keepAlive = self();
    willChangeValueForKey(u"isCancelled");
    cancelled_ = true;
    // Observers are told of the change after this level of the lock is given back, so that they
    // may call into the request.
    lock.unlock();
    didChangeValueForKey(u"isCancelled");
}

void HQHTTPRequest::clearDelegatesAndCancel() {
    {
        // The owner is cut off at once, on the calling thread, while the cancelling itself follows
        // later on the request's loop. An owner about to go away can therefore rely on the first
        // part when this returns.
        std::lock_guard lock(cancelledLock_);
        delegate_.reset();
        queue_.reset();
        uploadProgressDelegate_.reset();
        downloadProgressDelegate_.reset();
        releaseBlocksOnMainThread();
        // The former owner hears nothing more, not even the failure.
        reportedOutcome_ = true;
    }
    cancel();
}

void HQHTTPRequest::cancelLoad() {
    std::lock_guard lock(cancelledLock_);
    if (PACFileRequest_) {
        PACFileRequest_->clearDelegatesAndCancel();
        PACFileRequest_.reset();
    }
    destroyReadStream();
    // What was received is thrown away only while complete_ is false; callers that set it first
    // keep the data. A partial download on disk also stays if resuming is allowed, but its
    // unpacked copy does not.
    if (settings_.downloadDestinationPath.isEmpty()) {
        if (!complete_)
            rawResponseData_ = QByteArray();
    } else {
        fileDownloadOutputStream_.reset();
        inflatedFileDownloadOutputStream_.reset();
        if (!complete_) {
            if (!settings_.allowResumeForFileDownloads)
                removeTemporaryDownloadFile();
            removeTemporaryUncompressedDownloadFile();
        }
    }
    // The body file is kept while authentication or a retry may need to send it again. It is
    // deleted only if the request made it itself, and clearing the flag makes sure this happens
    // once.
    if (status_.authenticationNeeded == 0 && !willRetryRequest_ && didCreateTemporaryPostDataFile_) {
        removeTemporaryUploadFile();
        removeTemporaryCompressedUploadFile();
        didCreateTemporaryPostDataFile_ = false;
    }
}

// Failing and finishing -----------------------------------------------------------

void HQHTTPRequest::failWithError(const fnd::Error& error) {
    failWithErrorAndExtraInfo(error, {});
}

void HQHTTPRequest::failWithErrorAndExtraInfo(const fnd::Error& theError, const QVariantMap& extraInfo) {
    std::unique_lock lock(cancelledLock_);
    if (theError.domain() == QStringView(NetworkRequestErrorDomain) &&
        theError.code() == HQRequestCancelledErrorType)
        HQ_LOG(TVNLOG_INFO, u"[STATUS] Request %@: %@", hqDescribe(this), u"Cancelled"_s);
    else
        HQ_LOG(TVNLOG_INFO, u"[STATUS] Request %@: %@", hqDescribe(this),
               fnd::format(u"Failed with error=%@, userInfo=%@, extraInfo=%@",
                           theError.localizedDescription(), QVariant(theError.userInfo()),
                           QVariant(extraInfo)));
    // This and the release of the connection happen for every failure, even a second one; only the
    // first error is stored and reported. Authentication and redirect errors leave the connection
    // alone.
    complete_ = true;
    if (theError.code() != HQAuthenticationErrorType && theError.code() != HQTooMuchRedirectionErrorType)
        releaseConnectionOnFailure();
    if (cancelled_ || error_)
        return;
    // With this bit set a failure can still end well: the cached reply is served and the error is
    // neither stored nor reported.
    if (settings_.downloadCache && (settings_.cachePolicy & 64) != 0 &&
        settings_.downloadCache->canUseCachedDataForRequest(*this)) {
        lock.unlock();
        useDataFromCache();
        return;
    }
    fnd::Error stored = theError;
    if (!extraInfo.isEmpty()) {
        QVariantMap info = theError.userInfo();
        // A key in both maps takes the value from extraInfo.
        for (auto it = extraInfo.cbegin(); it != extraInfo.cend(); ++it)
            info.insert(it.key(), it.value());
        stored = fnd::Error(theError.domain(), theError.code(), info);
    }
    error_ = stored;
    // A request working for a main one does not report itself: the main request gets the error,
    // without the extra details, and its outcome is the one reported.
    if (auto main = mainRequest_.lock()) {
        {
            std::lock_guard mainLock(main->cancelledLock_);
            main->error_ = theError;
        }
        main->reportOutcome(Outcome::Failed);
    } else {
        reportOutcome(Outcome::Failed);
    }
    // A request that fails before it was started is not finished here; runMain does that when it
    // finds error_ set.
    if (inProgress_) {
        lock.unlock();
        markAsFinished();
    }
}

void HQHTTPRequest::markAsFinished() {
    // Observers told below may let go of the last reference while this is still running.
    auto keepAlive = self();
    std::unique_lock lock(cancelledLock_);
    request_.reset();
    serverAuthentication_.challenge.reset();
    proxyAuthentication_.challenge.reset();
    const bool wasInProgress = inProgress_;
    const bool wasFinished = finished_;
    lock.unlock();
    // Key-value observing wants the first call before the value changes and the second after it,
    // so the state changes between the two. The lock is given back around the calls, and a request
    // already finished announces nothing again.
    if (!wasFinished) {
        if (wasInProgress)
            willChangeValueForKey(fnd::literal(u"isExecuting"));
        willChangeValueForKey(fnd::literal(u"isFinished"));
    }
    lock.lock();
    inProgress_ = false;
    finished_ = true;
    // A ticker's list has no lock of its own and belongs to its loop's thread. On another thread
    // the request stays listed, and updateStatus takes it off at the next tick.
    if (statusTicker_ && requestLoop_ && requestLoop_->isCurrent())
        stopStatusChecks();
    const auto started = exchangeStart_;
    lock.unlock();
    if (!wasFinished) {
        didChangeValueForKey(fnd::literal(u"isFinished"));
        if (wasInProgress)
            didChangeValueForKey(fnd::literal(u"isExecuting"));
        if (started)
            reportExchangeTime(
                *this, std::chrono::duration<double>(std::chrono::steady_clock::now() - *started).count());
    }
}

void HQHTTPRequest::requestFinished() {
    HQ_LOG(TVNLOG_INFO, u"[STATUS] Request finished: %@", hqDescribe(this));
    const auto management = hqSetManagementProvider();
    std::unique_lock lock(cancelledLock_);
    if (management && management->isAppManaged() && settings_.zulUseClientCertificateIfPresent &&
        management->shouldRefetchCertForStatusLine(responseStatusMessage_)) {
        bool didFlip = false;
        std::optional<fnd::Error> fetchError;
        const int source = clientCertificateIdentity_ ? 2 : 1;
        // Given back for the fetch, which may go to the network, so that other threads do not wait
        // for it.
        lock.unlock();
        auto identity = management->clientCertificateWithFetchFromSource(source, &didFlip, &fetchError);
        lock.lock();
        if (identity) {
            HQ_LOG(TVNLOG_INFO,
                   u"Obtained client certificate successfully in requestFinished with statusLine=%@",
                   responseStatusMessage_);
            management->setClientCertAuth();
            lock.unlock();
            // With a new certificate the request is sent again over a new connection, and no
            // outcome is reported yet. Only if that retry cannot be made does it end as failed.
            if (retryUsingNewConnection())
                return;
            reportOutcome(Outcome::Failed);
            return;
        }
        HQ_LOG(TVNLOG_ERROR,
               u"Client certificate is NULL after attempting fetch from network. didFlipToTekuHome=%d. "
               u"statusLine=%@",
               didFlip ? 1 : 0, responseStatusMessage_);
        status_.didFlipToTekuHome = didFlip;
        status_.zulCertificateFetchError = fetchError;
    }
    // A failure has been reported already, and a request working for a main one leaves the
    // reporting to that.
    if (error_ || mainRequest_.lock())
        return;
    lock.unlock();
    reportOutcome(Outcome::Finished);
}

// Temporary files -----------------------------------------------------------------------------------

namespace {
// The path is emptied whatever happens, so a repeat finds nothing to do and returns true. It is
// emptied before failWithError, so that whatever the failure sets off does not try the same file
// again.
bool removeTemporary(HQHTTPRequest* request, QString& path) {
    if (path.isEmpty())
        return true;
    // Only a file the download may have made: never a device or a folder an owner named.
    const QFileInfo info(path);
    // QFileInfo looks through a link at its target, hence the separate test: a link to a folder
    // goes on to be removed, while a folder or a device itself is only forgotten and stays on
    // disk.
    if (info.exists() && !info.isFile() && !info.isSymLink()) {
        path.clear();
        return true;
    }
    fnd::Error error;
    const bool removed = HQHTTPRequest::removeFileAtPath(path, &error);
    path.clear();
    if (!removed)
        request->failWithError(error);
    return removed;
}
} // namespace

bool HQHTTPRequest::removeTemporaryDownloadFile() {
    std::lock_guard lock(cancelledLock_);
    return removeTemporary(this, settings_.temporaryFileDownloadPath);
}

bool HQHTTPRequest::removeTemporaryUncompressedDownloadFile() {
    std::lock_guard lock(cancelledLock_);
    return removeTemporary(this, temporaryUncompressedDataDownloadPath_);
}

// Deletes the file at postBodyFilePath without asking who made it; cancelLoad checks
// didCreateTemporaryPostDataFile_ first, and a new caller has to do the same to spare an owner's
// file.
bool HQHTTPRequest::removeTemporaryUploadFile() {
    std::lock_guard lock(cancelledLock_);
    return removeTemporary(this, settings_.postBodyFilePath);
}

bool HQHTTPRequest::removeTemporaryCompressedUploadFile() {
    std::lock_guard lock(cancelledLock_);
    return removeTemporary(this, compressedPostBodyFilePath_);
}
