#include "platform/net/HttpReadStream.h"

#include "platform/foundation/TextLiteral.h"
#include "platform/net/CurlGlobal.h"

#include <QtCore/QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

using namespace Qt::StringLiterals;

namespace net {

namespace {

constexpr qsizetype kBackpressureResume = 256 * 1024;
constexpr qsizetype kFirstChunkBytes = 16 * 1024;

std::mutex& caMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}
QString& caFile() {
    static auto* path = new QString;
    return *path;
}
QStringList& connectToEntries() {
    static auto* entries = new QStringList;
    return *entries;
}
// Counts the changes of the two settings above (made under caMutex): a handle set up under the
// current count has them as they are, and a request reads neither while nothing changed.
std::atomic<std::uint64_t> gProcessSettingsChanges{0};

// OSStatus codes of the platform's secure transport for a failed certificate check.
qint64 statusForVerifyResult(long verifyResult) {
    switch (verifyResult) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return -9814; // certificate expired
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return -9815; // certificate not yet valid
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        return -9812; // root not recognised
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        return -9813; // no root
    default:
        return -9807; // invalid chain (a wrong host name included)
    }
}

// The handshake's first record was no TLS record: the peer speaks something else (plain HTTP).
bool isPeerNotSpeakingTls(const QString& detail) {
    static const char16_t* const kReasons[] = {u"wrong version number", u"packet length too long",
                                               u"unknown protocol"};
    for (const char16_t* reason : kReasons)
        if (detail.contains(QStringView(reason), Qt::CaseInsensitive))
            return true;
    return false;
}

fnd::Error streamError(CURL* easy, CURLcode code, const char* errorBuffer, bool https) {
    QString detail = QString::fromUtf8(errorBuffer).trimmed();
    if (detail.isEmpty())
        detail = QString::fromUtf8(curl_easy_strerror(code));
    QVariantMap info{{QString::fromUtf16(fnd::kLocalizedDescriptionKey), detail},
                     {QString::fromUtf16(kCurlResultKey), static_cast<int>(code)}};
    long osErrno = 0;
    curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osErrno);
    const QString cfDomain = QString::fromUtf16(kCFErrorDomainCFNetwork);
    const QString osDomain = QString::fromUtf16(kOSStatusErrorDomain);
    const QString posixDomain = QString::fromUtf16(fnd::kPosixErrorDomain);
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return {cfDomain, -1003, info}; // cannot find host
    case CURLE_COULDNT_CONNECT:
        return {posixDomain, osErrno ? osErrno : ECONNREFUSED, info};
    case CURLE_SEND_ERROR:
        return {posixDomain, osErrno ? osErrno : EPIPE, info};
    case CURLE_RECV_ERROR:
        if (https && isPeerNotSpeakingTls(detail))
            return {osDomain, kStatusPeerNotSpeakingTls, info};
        if (https && osErrno == 0 && (detail.contains(u"SSL"_s) || detail.contains(u"alert"_s)))
            return {osDomain, -9806, info}; // the peer ended the TLS session
        if (osErrno == 0 || osErrno == ECONNRESET)
            return {cfDomain, -1005, info}; // network connection lost
        return {posixDomain, osErrno, info};
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return {cfDomain, -1005, info};
    case CURLE_PEER_FAILED_VERIFICATION: {
        long verifyResult = 0;
        curl_easy_getinfo(easy, CURLINFO_SSL_VERIFYRESULT, &verifyResult);
        info.insert(QString::fromUtf16(kSslVerifyResultKey), static_cast<qlonglong>(verifyResult));
        return {osDomain, statusForVerifyResult(verifyResult), info};
    }
    case CURLE_SSL_CONNECT_ERROR:
        if (isPeerNotSpeakingTls(detail))
            return {osDomain, kStatusPeerNotSpeakingTls, info};
        return {osDomain, -9801, info}; // negotiation failed
    case CURLE_SSL_CIPHER:
        return {osDomain, -9818, info}; // bad cipher suite
    case CURLE_SSL_CERTPROBLEM:
        return {osDomain, -9825, info}; // our own certificate was refused
    case CURLE_OPERATION_TIMEDOUT:
        return {cfDomain, -1001, info};
    case CURLE_WEIRD_SERVER_REPLY:
        return {cfDomain, 303, info}; // HTTP parse failure
    default:
        return {cfDomain, -1000 - static_cast<qint64>(code), info};
    }
}

void lockShare(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<std::mutex*>(user)[data % 8].lock();
}
void unlockShare(CURL*, curl_lock_data data, void* user) {
    static_cast<std::mutex*>(user)[data % 8].unlock();
}

struct Share {
    CURLSH* handle;
    std::mutex locks[8];
};

} // namespace

// A transport handle and what was set on it: the options that stay from one request of a connection
// to the next (compared as a whole: when any differs the handle is reset and set afresh), and the
// URL and header fields of its last request with the lists libcurl reads them from.
struct ConfiguredHandle {
    struct ConnectionOptions {
        bool httpVersionOne = false;
        QString method;
        bool hasBody = false;
        std::optional<TransportCredentials> serverCredentials;
        std::optional<ProxySettings> proxy;
        std::optional<TransportCredentials> proxyCredentials;
        TlsSettings::MinimumVersion minimumTlsVersion = TlsSettings::MinimumVersion::TLSv1_2;
        bool validatesCertificateChain = true;
        bool hasTlsContextCallback = false;
        // The count of changes to the process's trusted roots and connect-to map the handle was
        // set up under (the settings themselves are read only when the handle is set up).
        std::uint64_t processSettings = 0;
        int receiveBufferSize = 0;
        void* share = nullptr;

        bool operator==(const ConnectionOptions&) const = default;
    };

    explicit ConfiguredHandle(CURL* handle)
        : easy(handle) {}
    ~ConfiguredHandle() {
        if (easy)
            curl_easy_cleanup(easy);
        freeLists();
    }
    ConfiguredHandle(const ConfiguredHandle&) = delete;
    ConfiguredHandle& operator=(const ConfiguredHandle&) = delete;

    void freeLists() {
        curl_slist_free_all(headers);
        headers = nullptr;
        headerFields.clear();
        curl_slist_free_all(connectToList);
        connectToList = nullptr;
    }
    // Back to libcurl's defaults, nothing of the last request kept.
    void reset() {
        curl_easy_reset(easy);
        freeLists();
        options.reset();
        sourceUrl.clear();
        stream = nullptr;
        maximumBodyBytes = -1;
    }

    CURL* easy;
    // The texts of the last response head on the handle, for the next one to write over.
    HttpResponseHead spareHead;
    std::optional<ConnectionOptions> options;
    QString sourceUrl;
    // The stream whose pointers (its callbacks' data, its error buffer) the handle has, and the body
    // bound it was given: set again only when they differ.
    const void* stream = nullptr;
    curl_off_t maximumBodyBytes = -1;
    std::vector<std::pair<QString, QString>> headerFields;
    curl_slist* headers = nullptr;
    curl_slist* connectToList = nullptr;
};

namespace {

// Handles of finished streams without a connection group, reset, for the next ones: a handle is made
// once, not per request. The connection group is let go before the reset.
constexpr std::size_t kIdleEasyHandles = 8;
// Handles a connection group keeps configured: a stream and the one before it, which stays open
// until the next has opened.
constexpr std::size_t kGroupIdleHandles = 2;

std::mutex& idleEasyMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}
std::vector<CURL*>& idleEasyHandles() {
    static auto* handles = new std::vector<CURL*>;
    return *handles;
}

std::unique_ptr<ConfiguredHandle> takeEasyHandle() {
    {
        std::lock_guard lock(idleEasyMutex());
        auto& idle = idleEasyHandles();
        if (!idle.empty()) {
            CURL* easy = idle.back();
            idle.pop_back();
            return std::make_unique<ConfiguredHandle>(easy);
        }
    }
    CURL* easy = curl_easy_init();
    return easy ? std::make_unique<ConfiguredHandle>(easy) : nullptr;
}

void giveBackEasyHandle(std::unique_ptr<ConfiguredHandle> handle, bool reusable) {
    curl_easy_setopt(handle->easy, CURLOPT_SHARE, nullptr);
    if (!reusable)
        return; // cleaned up with the handle
    handle->reset();
    {
        std::lock_guard lock(idleEasyMutex());
        auto& idle = idleEasyHandles();
        if (idle.size() < kIdleEasyHandles) {
            idle.push_back(std::exchange(handle->easy, nullptr));
            return;
        }
    }
}

} // namespace

// PiecePool ---------------------------------------------------------------------------------------

namespace {
// Enough for the pieces a stream and a receive window hold at once.
constexpr std::size_t kPooledPieces = 16;
} // namespace

void PiecePool::giveBack(QByteArray&& piece) {
    if (!piece.isDetached() || piece.capacity() != HttpReadStream::kChunkBytes)
        return;
    // The last other holder let go on its own thread: its reads of the bytes come before the reuse.
    std::atomic_thread_fence(std::memory_order_acquire);
    piece.resize(0);
    std::lock_guard lock(mutex_);
    if (pieces_.size() < kPooledPieces)
        pieces_.push_back(std::move(piece));
}

std::optional<QByteArray> PiecePool::take() {
    std::lock_guard lock(mutex_);
    if (pieces_.empty())
        return std::nullopt;
    QByteArray piece = std::move(pieces_.back());
    pieces_.pop_back();
    return piece;
}

// ConnectionGroup ---------------------------------------------------------------------------------

ConnectionGroup::ConnectionGroup() = default;

ConnectionGroup::~ConnectionGroup() {
    std::lock_guard lock(mutex_);
    resetLocked();
}

void ConnectionGroup::resetLocked() {
    // The kept handles let go of the share before it goes.
    for (auto& handle : idleHandles_)
        curl_easy_setopt(handle->easy, CURLOPT_SHARE, nullptr);
    idleHandles_.clear();
    if (!share_)
        return;
    auto* share = static_cast<Share*>(share_);
    curl_share_cleanup(share->handle); // closes the cached connections
    delete share;
    share_ = nullptr;
}

void* ConnectionGroup::attach() {
    std::lock_guard lock(mutex_);
    if (!share_) {
        ensureCurlInitialised();
        auto* share = new Share;
        share->handle = curl_share_init();
        curl_share_setopt(share->handle, CURLSHOPT_LOCKFUNC, lockShare);
        curl_share_setopt(share->handle, CURLSHOPT_UNLOCKFUNC, unlockShare);
        curl_share_setopt(share->handle, CURLSHOPT_USERDATA, share->locks);
        curl_share_setopt(share->handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        curl_share_setopt(share->handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        share_ = share;
    }
    ++attached_;
    return static_cast<Share*>(share_)->handle;
}

void ConnectionGroup::detach() {
    std::lock_guard lock(mutex_);
    if (--attached_ == 0 && closeWhenFree_) {
        closeWhenFree_ = false;
        resetLocked();
    }
}

std::unique_ptr<ConfiguredHandle> ConnectionGroup::takeHandle() {
    std::lock_guard lock(mutex_);
    if (idleHandles_.empty())
        return nullptr;
    auto handle = std::move(idleHandles_.back());
    idleHandles_.pop_back();
    return handle;
}

void ConnectionGroup::keepHandle(std::unique_ptr<ConfiguredHandle> handle) {
    std::unique_lock lock(mutex_);
    if (!closeWhenFree_ && share_ && idleHandles_.size() < kGroupIdleHandles) {
        idleHandles_.push_back(std::move(handle));
        return;
    }
    lock.unlock();
    giveBackEasyHandle(std::move(handle), true);
}

void ConnectionGroup::closeConnections() {
    std::lock_guard lock(mutex_);
    if (attached_ == 0)
        resetLocked();
    else
        closeWhenFree_ = true;
}

// HttpReadStream ----------------------------------------------------------------------------------

void HttpReadStream::setTrustedCertificatesFile(const QString& path) {
    std::lock_guard lock(caMutex());
    caFile() = path;
    gProcessSettingsChanges.fetch_add(1, std::memory_order_release);
}

// The getters hand out deep copies: a copy sharing the stored string's data would be released on
// the network thread while a setter on another thread releases the same data inside Qt, whose
// reference counts the thread sanitizer cannot see.
QString HttpReadStream::trustedCertificatesFile() {
    std::lock_guard lock(caMutex());
    return QString(caFile().constData(), caFile().size());
}

void HttpReadStream::setConnectToMap(const QStringList& entries) {
    std::lock_guard lock(caMutex());
    connectToEntries() = entries;
    gProcessSettingsChanges.fetch_add(1, std::memory_order_release);
}

QStringList HttpReadStream::connectToMap() {
    std::lock_guard lock(caMutex());
    QStringList copy;
    copy.reserve(connectToEntries().size());
    for (const auto& entry : connectToEntries())
        copy.append(QString(entry.constData(), entry.size()));
    return copy;
}

std::pair<QString, int> HttpReadStream::connectTarget(const QString& host, int port) {
    // "HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT"; an IPv6 host is written in brackets.
    static const QRegularExpression entryPattern(
        u"^(\\[[^\\]]*\\]|[^:]*):([0-9]*):(\\[[^\\]]*\\]|[^:]*):([0-9]*)$"_s);
    const auto unbracketed = [](const QString& text) {
        return text.startsWith(u'[') && text.endsWith(u']') ? text.mid(1, text.size() - 2) : text;
    };
    for (const QString& entry : connectToMap()) {
        const QRegularExpressionMatch match = entryPattern.match(entry);
        if (!match.hasMatch())
            continue;
        const QString entryHost = unbracketed(match.captured(1));
        const QString entryPort = match.captured(2);
        if (!entryHost.isEmpty() && entryHost.compare(unbracketed(host), Qt::CaseInsensitive) != 0)
            continue;
        if (!entryPort.isEmpty() && entryPort.toInt() != port)
            continue;
        const QString targetHost = unbracketed(match.captured(3));
        const QString targetPort = match.captured(4);
        return {targetHost.isEmpty() ? host : targetHost, targetPort.isEmpty() ? port : targetPort.toInt()};
    }
    return {host, port};
}

std::shared_ptr<HttpReadStream> HttpReadStream::create(std::shared_ptr<const HttpMessage> message,
                                                       std::shared_ptr<BodySource> body, quint64 bodyLength) {
    if (!message)
        return nullptr;
    // The last reference may go on any thread (a request released on the main thread, a pool entry
    // dropped there); the stream is closed and destroyed on the thread that drives it.
    return std::shared_ptr<HttpReadStream>(
        new HttpReadStream(std::move(message), std::move(body), bodyLength), [](HttpReadStream* stream) {
            const std::shared_ptr<RunLoop> loop = stream->loop_;
            if (!loop || loop->isCurrent())
                delete stream;
            else
                loop->perform([stream] { delete stream; });
        });
}

HttpReadStream::HttpReadStream(std::shared_ptr<const HttpMessage> message, std::shared_ptr<BodySource> body,
                               quint64 bodyLength)
    : message_(std::move(message))
    , body_(std::move(body))
    , bodyLength_(bodyLength) {
    ensureCurlInitialised();
}

HttpReadStream::~HttpReadStream() {
    close();
}

void HttpReadStream::scheduleInRunLoop(const std::shared_ptr<RunLoop>& loop, const QString& mode) {
    if (closed_)
        return;
    if (loop_ && loop_ != loop) {
        removeFromMulti();
        loop_->removeSource(this);
    }
    loop_ = loop;
    mode_ = mode;
    scheduled_ = true;
    loop_->addSource(this);
    if (opened_ && !inMulti_)
        addToMulti();
    setPaused(false);
}

void HttpReadStream::unscheduleFromRunLoop() {
    if (!scheduled_)
        return;
    scheduled_ = false;
    setPaused(true);
}

void HttpReadStream::setPaused(bool paused) {
    if (!inMulti_ || paused == paused_)
        return;
    paused_ = paused;
    if (!paused && pausedForBackpressure_ && buffered_ > kBackpressureResume) {
        // Keep the receive side waiting for the reader.
        curl_easy_pause(easy_, CURLPAUSE_RECV | CURLPAUSE_SEND_CONT);
        return;
    }
    if (!paused)
        pausedForBackpressure_ = false;
    curl_easy_pause(easy_, paused ? CURLPAUSE_ALL : CURLPAUSE_CONT);
    if (!paused)
        wakeLoop();
}

void HttpReadStream::wakeLoop() {
    // On the loop's own thread the loop is not waiting: its next wait ends at once on the
    // transfer's timer, which libcurl sets to now when a handle is added or let go on (a wake-up
    // would cost a write, a wait that ends at once and a read).
    if (!loop_->isCurrent())
        curl_multi_wakeup(loop_->multi());
}

bool HttpReadStream::open() {
    if (opened_ || closed_)
        return false;
    if (!configure())
        return false;
    opened_ = true;
    if (scheduled_ && loop_)
        addToMulti();
    return true;
}

void HttpReadStream::addToMulti() {
    if (inMulti_ || !easy_ || !loop_)
        return;
    if (curl_multi_add_handle(loop_->multi(), easy_) == CURLM_OK) {
        inMulti_ = true;
        wakeLoop();
    }
}

void HttpReadStream::removeFromMulti() {
    if (!inMulti_)
        return;
    curl_multi_remove_handle(loop_->multi(), easy_);
    inMulti_ = false;
    paused_ = false;
}

void HttpReadStream::close() {
    if (closed_)
        return;
    closed_ = true;
    if (bodyRetryTimer_ && loop_) {
        loop_->invalidateTimer(bodyRetryTimer_);
        bodyRetryTimer_ = 0;
    }
    removeFromMulti();
    if (loop_)
        loop_->removeSource(this);
    releaseHandle();
    scheduled_ = false;
    clearClient();
}

void HttpReadStream::releaseHandle() {
    if (handle_) {
        // A transfer with a larger receive buffer keeps it in its handle: that one is not kept.
        const bool reusable = receiveBufferSize_ <= 0;
        if (groupAttached_ && reusable) {
            // The head's texts go with the handle: the next response on the connection writes over
            // them. The head is read while the stream is open, never after.
            handle_->spareHead.reuseStorageOf(std::move(head_));
            headAvailable_ = false;
            group_->keepHandle(std::move(handle_));
        } else {
            giveBackEasyHandle(std::move(handle_), reusable);
        }
        easy_ = nullptr;
    }
    if (groupAttached_) {
        groupAttached_ = false;
        share_ = nullptr;
        group_->detach();
    }
}

void HttpReadStream::setConnectionGroup(std::shared_ptr<ConnectionGroup> group) {
    // A restarted stream keeps its group's handle: another group's connection needs another one.
    if (group != group_ && !opened_ && !inMulti_)
        releaseHandle();
    group_ = std::move(group);
}

bool HttpReadStream::restart(std::shared_ptr<const HttpMessage> message, std::shared_ptr<BodySource> body,
                             quint64 bodyLength) {
    // On the stream's own loop only, asked before any of its state is read.
    if (!loop_ || !loop_->isCurrent())
        return false;
    if (!message || closed_ || !opened_ || !done_ || !terminalDelivered_ || error_ || delivering_ > 0 ||
        buffered_ > 0 || !chunks_.empty() || bodyLimitExceeded_ || pausedForBackpressure_ ||
        bodyRetryTimer_ || !handle_ || !groupAttached_ || receiveBufferSize_ > 0)
        return false;
    // The finished transfer leaves the loop's transfers (its connection stays in the group's
    // cache); open() adds the handle again for the next one.
    removeFromMulti();
    scheduled_ = false;
    clearClient();
    message_ = std::move(message);
    body_ = std::move(body);
    bodyLength_ = bodyLength;
    tls_ = TlsSettings();
    proxy_.reset();
    maximumBodyBytes_ = 0;
    bodyLimitExceeded_ = false;
    errorBuffer_[0] = '\0';
    opened_ = false;
    paused_ = false;
    head_.clearKeepingStorage();
    headAvailable_ = false;
    readOffset_ = 0;
    bodyBytesReceived_ = 0;
    bytesEventArmed_ = false;
    bodyPausePending_ = false;
    done_ = false;
    terminalDelivered_ = false;
    bytesWritten_ = 0;
    return true;
}

bool HttpReadStream::configure() {
    const fnd::Url& url = message_->url();
    const std::optional<QString> scheme = url.scheme();
    if (!scheme || (!sameIgnoringCase(*scheme, fnd::literal(u"http")) &&
                    !sameIgnoringCase(*scheme, fnd::literal(u"https"))))
        return false;
    ConfiguredHandle::ConnectionOptions options;
    options.httpVersionOne = message_->isHttpVersionOne();
    options.method = message_->method();
    options.hasBody = body_ && bodyLength_ > 0;
    options.serverCredentials = message_->serverCredentials();
    if (proxy_ && !proxy_->host.isEmpty() && proxy_->port > 0) {
        options.proxy = proxy_;
        options.proxyCredentials = message_->proxyCredentials();
    }
    options.minimumTlsVersion = tls_.minimumVersion;
    options.validatesCertificateChain = tls_.validatesCertificateChain;
    options.hasTlsContextCallback = tls_.identity || !tls_.extraCertificates.empty();
    options.processSettings = gProcessSettingsChanges.load(std::memory_order_acquire);
    options.receiveBufferSize = receiveBufferSize_;
    if (!handle_) {
        if (group_) {
            share_ = group_->attach();
            groupAttached_ = true;
            handle_ = group_->takeHandle();
        }
        if (!handle_)
            handle_ = takeEasyHandle();
        if (!handle_)
            return false;
        head_.reuseStorageOf(std::move(handle_->spareHead));
    }
    // A restarted stream has its handle, and the head's texts, from its last transfer.
    options.share = share_;
    CURL* easy = handle_->easy;
    easy_ = easy;

    // What stays from one request of the connection to the next: set only when it changed.
    if (handle_->options != options) {
        if (handle_->options)
            handle_->reset();
        handle_->options = std::move(options);
        setConnectionOptions(easy);
    }

    // This stream's own: where libcurl reports to, the bound, the body. A reused handle keeps the
    // options of its last transfer: they are set when they differ from those (a restarted stream's
    // handle has its pointers already).
    const bool hasBody = body_ && bodyLength_ > 0;
    if (handle_->stream != this) {
        curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer_);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        if (hasBody) {
            curl_easy_setopt(easy, CURLOPT_READDATA, this);
            curl_easy_setopt(easy, CURLOPT_SEEKDATA, this);
        }
        if (handle_->options->hasTlsContextCallback)
            curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, this);
        handle_->stream = this;
    }
    if (handle_->maximumBodyBytes != static_cast<curl_off_t>(maximumBodyBytes_)) {
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maximumBodyBytes_));
        handle_->maximumBodyBytes = static_cast<curl_off_t>(maximumBodyBytes_);
    }
    if (hasBody)
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bodyLength_));

    // The URL without user information: credentials are the request's business.
    if (handle_->sourceUrl.isNull() || handle_->sourceUrl != url.absoluteString()) {
        QByteArray urlText;
        if (!url.user() && !url.password() && !url.fragment()) {
            urlText = url.absoluteString().toUtf8();
        } else {
            fnd::UrlComponents components(url);
            components.setUser(std::nullopt);
            components.setPassword(std::nullopt);
            components.setFragment(std::nullopt);
            urlText = components.string().value_or(url.absoluteString()).toUtf8();
        }
        curl_easy_setopt(easy, CURLOPT_URL, urlText.constData());
        handle_->sourceUrl = url.absoluteString();
    }

    // Header fields: the message's, and none of libcurl's defaults.
    if (!handle_->headers || handle_->headerFields != message_->headerFields()) {
        curl_slist* list = nullptr;
        bool hasAccept = false;
        bool hasContentType = false;
        for (const auto& [name, value] : message_->headerFields()) {
            if (name.contains(u'\r') || name.contains(u'\n') || value.contains(u'\r') ||
                value.contains(u'\n'))
                continue; // a field may never start another one
            const QByteArray line =
                value.isEmpty() ? (name + u';').toUtf8() : (name + u": "_s + value).toUtf8();
            list = curl_slist_append(list, line.constData());
            hasAccept = hasAccept || sameFieldName(name, fnd::literal(u"Accept"));
            hasContentType = hasContentType || sameFieldName(name, fnd::literal(u"Content-Type"));
        }
        // libcurl's own fields are blanked where it would add them: "Accept:" always, "Expect:" and
        // "Content-Type:" only on a transfer that sends a body (a POST, or a body under another
        // method). Without a body it adds neither, and its header checks walk every line of the
        // list on every request.
        const bool sendsBody = handle_->options->hasBody || handle_->options->method == fnd::literal(u"POST");
        if (sendsBody)
            list = curl_slist_append(list, "Expect:");
        if (!hasAccept)
            list = curl_slist_append(list, "Accept:");
        if (!hasContentType && sendsBody)
            list = curl_slist_append(list, "Content-Type:");
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);
        curl_slist_free_all(handle_->headers);
        handle_->headers = list;
        handle_->headerFields = message_->headerFields();
    }
    return true;
}

void HttpReadStream::setConnectionOptions(void* handle) {
    CURL* easy = handle;
    const ConfiguredHandle::ConnectionOptions& options = *handle_->options;
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    if (options.receiveBufferSize > 0)
        curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, static_cast<long>(options.receiveBufferSize));
    curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION,
                     options.httpVersionOne ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(easy, CURLOPT_HTTP_TRANSFER_DECODING, 1L);
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 0L);
    // The process's settings as they are now: a change made since the count was read comes with a
    // newer count, which sets the next request's handle up again.
    QString trustedCertificates;
    QStringList connectToEntryList;
    {
        std::lock_guard lock(caMutex());
        handle_->options->processSettings = gProcessSettingsChanges.load(std::memory_order_relaxed);
        trustedCertificates = QString(caFile().constData(), caFile().size());
        connectToEntryList.reserve(connectToEntries().size());
        for (const auto& entry : connectToEntries())
            connectToEntryList.append(QString(entry.constData(), entry.size()));
    }
    curl_slist* connectTo = nullptr;
    for (const QString& entry : connectToEntryList)
        connectTo = curl_slist_append(connectTo, entry.toUtf8().constData());
    if (connectTo) {
        handle_->connectToList = connectTo;
        curl_easy_setopt(easy, CURLOPT_CONNECT_TO, connectTo);
    }
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HttpReadStream::headerCallback);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpReadStream::writeCallback);

    // Method and body.
    const QString& method = options.method;
    const QByteArray methodText = method.toUtf8();
    if (options.hasBody) {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_READFUNCTION, &HttpReadStream::readCallback);
        curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, &HttpReadStream::seekCallback);
        if (method != u"POST")
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, methodText.constData());
    } else if (method == u"HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (method == u"POST") {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, "");
    } else if (method != u"GET") {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, methodText.constData());
    }

    // Credentials the transport answers challenges with.
    if (const auto& credentials = options.serverCredentials) {
        const long auth = credentials->scheme == kAuthenticationSchemeNTLM ? CURLAUTH_NTLM : CURLAUTH_DIGEST;
        curl_easy_setopt(easy, CURLOPT_HTTPAUTH, auth);
        const QString user = credentials->domain.isEmpty() || auth != CURLAUTH_NTLM
                                 ? credentials->username
                                 : credentials->domain + u'\\' + credentials->username;
        curl_easy_setopt(easy, CURLOPT_USERNAME, user.toUtf8().constData());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, credentials->password.toUtf8().constData());
    }

    // Proxy: the one chosen, else explicitly none.
    if (const auto& proxy = options.proxy) {
        const QString prefix = proxy->type == ProxySettings::Type::Socks ? u"socks5h://"_s : u"http://"_s;
        const QString host = proxy->host.contains(u':') ? u'[' + proxy->host + u']' : proxy->host;
        curl_easy_setopt(easy, CURLOPT_PROXY,
                         (prefix + host + u':' + QString::number(proxy->port)).toUtf8().constData());
        curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
        if (const auto& credentials = options.proxyCredentials) {
            long auth = CURLAUTH_BASIC;
            if (credentials->scheme == kAuthenticationSchemeNTLM)
                auth = CURLAUTH_NTLM;
            else if (credentials->scheme == kAuthenticationSchemeDigest)
                auth = CURLAUTH_DIGEST;
            curl_easy_setopt(easy, CURLOPT_PROXYAUTH, auth);
            const QString user = credentials->domain.isEmpty() || auth != CURLAUTH_NTLM
                                     ? credentials->username
                                     : credentials->domain + u'\\' + credentials->username;
            curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, user.toUtf8().constData());
            curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, credentials->password.toUtf8().constData());
        }
    } else {
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
        // An empty exception list as well: without one libcurl reads "no_proxy" and "NO_PROXY" from
        // the environment on every transfer, only to go without a proxy all the same.
        curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
    }

    // TLS.
    curl_easy_setopt(easy, CURLOPT_SSLVERSION,
                     options.minimumTlsVersion == TlsSettings::MinimumVersion::TLSv1_3
                         ? CURL_SSLVERSION_TLSv1_3
                         : CURL_SSLVERSION_TLSv1_2);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, options.validatesCertificateChain ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, options.validatesCertificateChain ? 2L : 0L);
    if (!trustedCertificates.isEmpty())
        curl_easy_setopt(easy, CURLOPT_CAINFO, trustedCertificates.toUtf8().constData());
    if (options.hasTlsContextCallback) {
        curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &HttpReadStream::sslContextCallback);
        // A resumed session would skip presenting this identity.
        curl_easy_setopt(easy, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    }

    // Connections.
    if (options.share) {
        curl_easy_setopt(easy, CURLOPT_SHARE, options.share);
    } else {
        curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    }
}

int HttpReadStream::sslContextCallback(void*, void* sslContext, void* data) {
    auto* self = static_cast<HttpReadStream*>(data);
    auto* context = static_cast<SSL_CTX*>(sslContext);
    if (const auto& identity = self->tls_.identity) {
        if (SSL_CTX_use_certificate(context, identity->certificate().handle()) != 1 ||
            SSL_CTX_use_PrivateKey(context, identity->privateKey()) != 1)
            return CURLE_SSL_CERTPROBLEM;
        for (const Certificate& extra : identity->chain()) {
            X509_up_ref(extra.handle());
            SSL_CTX_add_extra_chain_cert(context, extra.handle());
        }
    }
    for (const Certificate& extra : self->tls_.extraCertificates) {
        X509_up_ref(extra.handle());
        SSL_CTX_add_extra_chain_cert(context, extra.handle());
    }
    return CURLE_OK;
}

size_t HttpReadStream::headerCallback(char* data, size_t size, size_t count, void* stream) {
    auto* self = static_cast<HttpReadStream*>(stream);
    const size_t length = size * count;
    // Without its line end: the usual CR LF told at once, then any other CRs and LFs before it.
    qsizetype end = static_cast<qsizetype>(length);
    if (end >= 2 && data[end - 2] == '\r' && data[end - 1] == '\n')
        end -= 2;
    while (end > 0 && (data[end - 1] == '\n' || data[end - 1] == '\r'))
        --end;
    self->head_.addLine(QByteArrayView(data, end));
    return length;
}

size_t HttpReadStream::writeCallback(char* data, size_t size, size_t count, void* stream) {
    auto* self = static_cast<HttpReadStream*>(stream);
    const size_t length = size * count;
    if (self->buffered_ > kBackpressureLimit) {
        self->pausedForBackpressure_ = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    if (self->maximumBodyBytes_ > 0 && self->bodyBytesReceived_ + length > self->maximumBodyBytes_) {
        // Fewer bytes taken than offered: libcurl ends the transfer with a write error.
        self->bodyLimitExceeded_ = true;
        return 0;
    }
    self->headAvailable_ = true;
    self->appendBody(data, static_cast<qsizetype>(length));
    self->bytesEventArmed_ = true;
    return length;
}

void HttpReadStream::appendBody(const char* data, qsizetype length) {
    buffered_ += length;
    bodyBytesReceived_ += static_cast<quint64>(std::max<qsizetype>(length, 0));
    // Into the last piece while it has room, the rest into new ones reserved at once: pieces grow
    // with the body (a short body never holds a large piece) up to kChunkBytes, are filled to the
    // brim and never moved. A body declared shorter than the first piece gets a first piece of its
    // own length: a short reply does not take a 16 KiB block per request.
    qsizetype firstPiece = kFirstChunkBytes;
    if (bodyBytesReceived_ == static_cast<quint64>(length) && easy_) {
        curl_off_t declared = -1;
        if (curl_easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared) == CURLE_OK &&
            declared >= length && declared < kFirstChunkBytes)
            firstPiece = static_cast<qsizetype>(declared);
    }
    while (length > 0) {
        if (chunks_.empty() || chunks_.back().capacity() == chunks_.back().size()) {
            const auto grown = static_cast<qsizetype>(
                std::clamp<quint64>(bodyBytesReceived_ - static_cast<quint64>(length),
                                    static_cast<quint64>(firstPiece), static_cast<quint64>(kChunkBytes)));
            std::optional<QByteArray> reused;
            if (grown == kChunkBytes && piecePool_)
                reused = piecePool_->take();
            QByteArray chunk = reused ? std::move(*reused) : QByteArray();
            if (!reused)
                chunk.reserve(grown);
            chunks_.push_back(std::move(chunk));
        }
        QByteArray& back = chunks_.back();
        const qsizetype part = std::min(length, back.capacity() - back.size());
        back.append(data, part);
        data += part;
        length -= part;
    }
}

size_t HttpReadStream::readCallback(char* data, size_t size, size_t count, void* stream) {
    auto* self = static_cast<HttpReadStream*>(stream);
    const qint64 got = self->body_->read(data, static_cast<qint64>(size * count));
    if (got == BodySource::kReadPause) {
        // Ask again shortly, unless the stream is unscheduled (then scheduling resumes it).
        if (self->loop_ && !self->bodyRetryTimer_) {
            std::weak_ptr<HttpReadStream> weak = self->weak_from_this();
            self->bodyRetryTimer_ = self->loop_->addTimer(0.05, false, self->mode_, [weak] {
                if (auto strong = weak.lock()) {
                    strong->bodyRetryTimer_ = 0;
                    if (strong->inMulti_ && strong->scheduled_)
                        curl_easy_pause(strong->easy_, CURLPAUSE_CONT);
                }
            });
        }
        return CURL_READFUNC_PAUSE;
    }
    if (got < 0)
        return CURL_READFUNC_ABORT;
    self->bytesWritten_ += static_cast<quint64>(got);
    return static_cast<size_t>(got);
}

int HttpReadStream::seekCallback(void* stream, long long offset, int origin) {
    auto* self = static_cast<HttpReadStream*>(stream);
    if (offset != 0 || origin != SEEK_SET || !self->body_->rewind())
        return CURL_SEEKFUNC_CANTSEEK;
    self->bytesWritten_ = 0;
    return CURL_SEEKFUNC_OK;
}

qint64 HttpReadStream::read(char* buffer, qint64 max) {
    qint64 count = 0;
    while (count < max && !chunks_.empty()) {
        const QByteArray& front = chunks_.front();
        const qint64 take = std::min<qint64>(front.size() - readOffset_, max - count);
        std::memcpy(buffer + count, front.constData() + readOffset_, static_cast<size_t>(take));
        count += take;
        readOffset_ += take;
        if (readOffset_ == front.size()) {
            chunks_.pop_front();
            readOffset_ = 0;
        }
    }
    buffered_ -= count;
    if (count > 0)
        afterRead();
    return count;
}

QByteArray HttpReadStream::takeBytes(qint64 max) {
    if (chunks_.empty() || max <= 0)
        return {};
    QByteArray taken;
    QByteArray& front = chunks_.front();
    const qint64 available = front.size() - readOffset_;
    if (readOffset_ == 0 && available <= max) {
        taken = std::move(front);
        chunks_.pop_front();
    } else {
        const qint64 count = std::min(available, max);
        taken = QByteArray(front.constData() + readOffset_, static_cast<qsizetype>(count));
        readOffset_ += count;
        if (readOffset_ == front.size()) {
            chunks_.pop_front();
            readOffset_ = 0;
        }
    }
    buffered_ -= taken.size();
    afterRead();
    return taken;
}

const std::shared_ptr<PiecePool>& HttpReadStream::piecePool() const {
    if (!piecePool_)
        piecePool_ = std::make_shared<PiecePool>();
    return piecePool_;
}

void HttpReadStream::afterRead() {
    bytesEventArmed_ = buffered_ > 0;
    // Resuming may call the write callback at once: every count above is already up to date.
    if (pausedForBackpressure_ && buffered_ < kBackpressureResume && scheduled_ && inMulti_) {
        pausedForBackpressure_ = false;
        curl_easy_pause(easy_, CURLPAUSE_CONT);
    }
}

std::optional<HttpResponseHead> HttpReadStream::responseHeader() const {
    if (const HttpResponseHead* head = availableResponseHead())
        return *head;
    return std::nullopt;
}

const HttpResponseHead* HttpReadStream::availableResponseHead() const {
    return headAvailable_ && head_.statusCode != 0 ? &head_ : nullptr;
}

bool HttpReadStream::hasPendingEvent() const {
    if (!scheduled_ || !opened_ || closed_ || !hasClient())
        return false;
    if (buffered_ > 0)
        return bytesEventArmed_;
    return done_ && !terminalDelivered_;
}

void HttpReadStream::deliverPendingEvent() {
    auto keepAlive = shared_from_this();
    int event = kStreamEventNone;
    if (buffered_ > 0) {
        bytesEventArmed_ = false;
        event = kStreamEventHasBytesAvailable;
    } else if (done_ && !terminalDelivered_) {
        terminalDelivered_ = true;
        event = error_ ? kStreamEventErrorOccurred : kStreamEventEndEncountered;
    }
    if (event != kStreamEventNone && hasClient()) {
        struct Delivering {
            int& depth;
            explicit Delivering(int& counter)
                : depth(++counter) {}
            ~Delivering() { --depth; }
        } delivering(delivering_);
        deliverToClient(event);
        // The last bytes of a finished transfer were read: its end follows in the same pass, not
        // after another round of the loop.
        if (event == kStreamEventHasBytesAvailable && buffered_ == 0 && done_ && !terminalDelivered_ &&
            hasPendingEvent()) {
            terminalDelivered_ = true;
            deliverToClient(error_ ? kStreamEventErrorOccurred : kStreamEventEndEncountered);
        }
    }
}

void HttpReadStream::deliverToClient(int event) {
    // Held while it runs: the client may end the stream (and let go of its client) meanwhile.
    const auto callClient = callClient_;
    if (!callClient)
        return;
    if (const std::shared_ptr<const void> client = client_.lock())
        callClient(client.get(), event);
}

void HttpReadStream::transferDone(int result) {
    done_ = true;
    const auto code = static_cast<CURLcode>(result);
    if (code == CURLE_OK) {
        headAvailable_ = true;
        return;
    }
    long connectCode = 0;
    curl_easy_getinfo(easy_, CURLINFO_HTTP_CONNECTCODE, &connectCode);
    if (connectCode == 407 && head_.statusCode == 407) {
        // The proxy refused the tunnel: that is the response to read.
        headAvailable_ = true;
        return;
    }
    if (code == CURLE_FILESIZE_EXCEEDED)
        bodyLimitExceeded_ = true;
    const bool https =
        message_->url().scheme().value_or(QString()).compare(u"https"_s, Qt::CaseInsensitive) == 0;
    error_ = streamError(easy_, code, errorBuffer_, https);
}

} // namespace net
