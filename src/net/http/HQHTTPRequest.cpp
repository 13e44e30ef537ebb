// HQHTTPRequest: data model, class-wide state, accessors, copying and the utilities.
#include "logging/TvnLogManager.h"
#include "net/http/HQHTTPRequestInternal.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Codec.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/StringFormat.h"
#include "platform/foundation/TimeZone.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeDatabase>
#include <cmath>
#include <limits>
#include <map>
using namespace Qt::StringLiterals;

HQClassState& hqState() {
    static auto* state = new HQClassState;
    return *state;
}

namespace {

// A text of the thread's own: a kept copy of a URL's text would otherwise share its buffer with the
// request, whose last reference may go on the network thread.
QString threadOwnText(const QString& text) {
    return text.isNull() ? QString() : QString(text.constData(), text.size());
}

} // namespace

namespace {

QString loggableUrlText(const QString& text) {
    // A request logs its URL several times (and a run of requests often the same one): the masked
    // text of the last URL is kept per thread.
    thread_local QString lastUrl;
    thread_local QString lastLoggable;
    if (text.isNull() || text != lastUrl) {
        lastLoggable = threadOwnText(TvnLogManager::obfuscateQueriesInUrl(text).value_or(QString()));
        lastUrl = threadOwnText(text);
    }
    return lastLoggable;
}

} // namespace

QString hqLoggableUrl(const fnd::Url& url) {
    return loggableUrlText(url.absoluteString());
}

QString hqDescribe(const HQHTTPRequest* request) {
    // A request describes itself in most of its log lines: the last description is kept per thread,
    // for the same request and the same URL text.
    thread_local const HQHTTPRequest* lastRequest = nullptr;
    thread_local QString lastUrl;
    thread_local QString lastDescription;
    const QString urlText = request->urlTextForLog();
    if (request != lastRequest || urlText.isNull() || urlText != lastUrl || lastDescription.isNull()) {
        lastDescription = fnd::format(u"<HQHTTPRequest: %p> %@", static_cast<const void*>(request),
                                      urlText.isNull() ? u"(null)"_s : loggableUrlText(urlText));
        lastRequest = request;
        lastUrl = threadOwnText(urlText);
    }
    return lastDescription;
}

QString hqTemporaryPath() {
    return fnd::Paths::join(fnd::Paths::temporaryDirectory(), fnd::createUuidString());
}

namespace {
QString limitSubject(const HQHTTPRequestSettings& settings) {
    return settings.limitSubject.isEmpty() ? u"this request"_s : settings.limitSubject;
}

// "4", "0.5", "2.25": a setting's number as it was given.
QString limitNumber(double value) {
    return QString::number(value, 'g', 10);
}

// The error of a passed bound: its description and what the bound was.
fnd::Error limitError(qint64 code, const QString& description, QStringView kind, double value,
                      const HQHTTPRequestSettings& settings) {
    fnd::Error error =
        fnd::Error::withDescription(QString::fromUtf16(NetworkRequestErrorDomain), code, description);
    error.userInfo().insert(QString::fromUtf16(kHQLimitKindKey), kind.toString());
    error.userInfo().insert(QString::fromUtf16(kHQLimitValueKey), value);
    error.userInfo().insert(QString::fromUtf16(kHQLimitSubjectKey), limitSubject(settings));
    return error;
}
} // namespace

fnd::Error hqResponseTooLargeError(const HQHTTPRequestSettings& settings, bool ratio) {
    if (ratio)
        return limitError(
            HQResponseTooLargeErrorType,
            fnd::format(u"The server's reply inflates to more than %@ times its size on the wire for %@.",
                        limitNumber(settings.maximumInflationRatio), limitSubject(settings)),
            u"ratio", settings.maximumInflationRatio, settings);
    const double megabytes = static_cast<double>(settings.maximumResponseBytes) / (1024.0 * 1024.0);
    return limitError(HQResponseTooLargeErrorType,
                      fnd::format(u"The server's reply is larger than the limit of %@ MB for %@.",
                                  limitNumber(megabytes), limitSubject(settings)),
                      u"bytes", megabytes, settings);
}

fnd::Error hqDurationExceededError(const HQHTTPRequestSettings& settings) {
    return limitError(HQRequestTimedOutErrorType,
                      fnd::format(u"The server took longer than the limit of %@ seconds for %@.",
                                  limitNumber(settings.maximumDurationSeconds), limitSubject(settings)),
                      u"duration", settings.maximumDurationSeconds, settings);
}

std::optional<QString> hqHeaderValue(const HQHeaderMap& headers, QStringView name) {
    // Most peers spell the field as asked: one look-up before the case-blind walk.
    if (const auto exact = headers.constFind(name.toString()); exact != headers.cend())
        return exact.value();
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        // Names of other lengths never match without regard to case.
        if (net::sameFieldName(it.key(), name))
            return it.value();
    }
    return std::nullopt;
}

void HQHTTPRequest::ResponseFields::setFromHead(const net::HttpResponseHead& from) {
    map.reset();
    fields.clear();
    head = from;
}

void HQHTTPRequest::ResponseFields::setFromMap(const HQHeaderMap& headers) {
    clear();
    fields.reserve(static_cast<std::size_t>(headers.size()));
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        fields.emplace_back(it.key(), it.value());
    map = headers;
}

std::optional<QString> HQHTTPRequest::ResponseFields::value(QStringView name) const {
    // A head's fields of one name are one field (names of one spelling or another).
    if (head)
        return head->mergedValue(name);
    // The field spelt as asked wins over one spelt otherwise; one walk finds either.
    const QString* caseBlind = nullptr;
    for (const auto& [key, value] : fields) {
        if (key.size() != name.size())
            continue;
        if (QStringView(key) == name)
            return value;
        if (!caseBlind && net::sameFieldName(key, name))
            caseBlind = &value;
    }
    if (caseBlind)
        return *caseBlind;
    return std::nullopt;
}

bool HQHTTPRequest::ResponseFields::valueContains(QStringView name, QLatin1StringView text) const {
    if (head) {
        // A value joined from several holds the text when one of them does: the ", " between
        // them is in no text searched for here.
        const QByteArrayView needle(text.data(), text.size());
        return head->anyValueBytes(name, [&](QByteArrayView value) { return value.contains(needle); });
    }
    const auto value = this->value(name);
    return value && value->contains(text);
}

namespace {
// Decimal digits only: "010" is ten, and anything else (a value past 64 bits included) is no
// length at all.
std::optional<quint64> decimalDigits(QByteArrayView text) {
    if (text.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (const char c : text) {
        const quint64 digit = static_cast<quint64>(static_cast<unsigned char>(c) - '0');
        if (c < '0' || c > '9' || value > (std::numeric_limits<quint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}
} // namespace

std::optional<quint64> HQHTTPRequest::ResponseFields::contentLength() const {
    constexpr QStringView kName = fnd::literal(u"Content-Length");
    if (head) {
        // Several values are joined with ", ": no length.
        bool several = false;
        const auto bytes = head->onlyValueBytes(kName, &several);
        // A folded value was joined with a space, and a blank continuation adds one: trimmed again.
        return bytes ? decimalDigits(bytes->trimmed()) : std::nullopt;
    }
    const auto text = value(kName);
    if (!text)
        return std::nullopt;
    // A cached map's value: its characters are Latin-1 as received, any other is no digit.
    const QStringView trimmed = QStringView(*text).trimmed();
    for (const QChar c : trimmed)
        if (c.unicode() > 0xFF)
            return std::nullopt;
    return decimalDigits(trimmed.toLatin1());
}

const HQHeaderMap& HQHTTPRequest::ResponseFields::asMap() const {
    if (!map) {
        // Built whole and handed over: one map, no copy on write per field. The names are distinct.
        std::map<QString, QString> built;
        const auto add = [&built](const std::vector<std::pair<QString, QString>>& from) {
            for (const auto& [name, value] : from)
                built.emplace(name, value);
        };
        if (head)
            add(head->mergedFields());
        else
            add(fields);
        map = HQHeaderMap(std::move(built));
    }
    return *map;
}

void hqPerformOnMainThread(std::function<void()> block) {
    fnd::dispatchMainAsyncSafe(std::move(block));
}

// Providers -----------------------------------------------------------------------------------------

std::shared_ptr<net::ClientIdentity>
HQManagementProvider::clientCertificateWithFetchFromSource(int, bool* didFlipToHome,
                                                           std::optional<fnd::Error>*) {
    if (didFlipToHome)
        *didFlipToHome = false;
    return nullptr;
}

bool HQManagementProvider::shouldRefetchCertForStatusLine(const QString& statusLine) {
    const QStringList tokens = statusLine.simplified().split(u' ', Qt::SkipEmptyParts);
    if (tokens.size() < 2)
        return false;
    const float code = tokens.at(1).toFloat();
    for (const float candidate : {403.0f, 403.13f, 403.16f, 403.17f}) {
        if (std::fabs(code - candidate) <= std::numeric_limits<float>::epsilon() * 403.0f)
            return true;
    }
    return false;
}

void HQCredentialStorage::setDefaultCredential(const HQProtectionSpace&, const QString&, const QString&) {}
std::optional<std::pair<QString, QString>> HQCredentialStorage::defaultCredential(const HQProtectionSpace&) {
    return std::nullopt;
}
void HQCredentialStorage::removeDefaultCredential(const HQProtectionSpace&) {}

// Creating ------------------------------------------------------------------------------------------

HQHTTPRequest::HQHTTPRequest(Private, std::optional<fnd::Url> url)
    : url_(std::move(url)) {
    settings_.timeOutSeconds = defaultTimeOutSeconds();
    runLoopMode_ = net::kDefaultRunLoopMode;
}

namespace {

// The memory of released requests, kept for the next ones made on the same thread: a request is a
// block too large for the allocator's per-thread cache, taken from and given back to its shared
// lists (under its lock) for every exchange otherwise. A few blocks per thread; a block released
// on a thread whose cache is gone (the thread ending) goes back to the allocator. Address-sanitised
// builds keep none, so that a use of a released request is still caught.
#if defined(__SANITIZE_ADDRESS__)
#define HQ_KEEP_REQUEST_BLOCKS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HQ_KEEP_REQUEST_BLOCKS 0
#endif
#endif
#ifndef HQ_KEEP_REQUEST_BLOCKS
#define HQ_KEEP_REQUEST_BLOCKS 1
#endif

constexpr int kKeptRequestBlocks = HQ_KEEP_REQUEST_BLOCKS ? 4 : 0;

struct RequestBlocks {
    void* blocks[4] = {};
    std::size_t bytes = 0; // the size of the blocks kept
    int count = 0;
    ~RequestBlocks();
};
thread_local bool tRequestBlocksGone = false;
thread_local RequestBlocks tRequestBlocks;
RequestBlocks::~RequestBlocks() {
    tRequestBlocksGone = true;
    for (int i = 0; i < count; ++i)
        ::operator delete(blocks[i]);
    count = 0;
}

template <class T> struct KeptBlockAllocator {
    using value_type = T;
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    KeptBlockAllocator() = default;
    template <class U> KeptBlockAllocator(const KeptBlockAllocator<U>&) {}

    T* allocate(std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
        if (kKeptRequestBlocks > 0 && !tRequestBlocksGone) {
            RequestBlocks& kept = tRequestBlocks;
            if (kept.count > 0 && kept.bytes == bytes)
                return static_cast<T*>(kept.blocks[--kept.count]);
        }
        return static_cast<T*>(::operator new(bytes));
    }
    void deallocate(T* block, std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
        if (kKeptRequestBlocks > 0 && !tRequestBlocksGone) {
            RequestBlocks& kept = tRequestBlocks;
            if (kept.count < kKeptRequestBlocks && (kept.count == 0 || kept.bytes == bytes)) {
                kept.bytes = bytes;
                kept.blocks[kept.count++] = block;
                return;
            }
        }
        ::operator delete(block);
    }
    template <class U> bool operator==(const KeptBlockAllocator<U>&) const { return true; }
};

} // namespace

HQHTTPRequestPtr HQHTTPRequest::requestWithURL(const std::optional<fnd::Url>& url) {
    return std::allocate_shared<HQHTTPRequest>(KeptBlockAllocator<HQHTTPRequest>(), Private{}, url);
}

HQHTTPRequestPtr HQHTTPRequest::requestWithURLUsingCache(const std::optional<fnd::Url>& url,
                                                         std::shared_ptr<HQCacheDelegate> cache,
                                                         int cachePolicy) {
    auto request = requestWithURL(url);
    request->changeSettings([&](HQHTTPRequestSettings& settings) {
        settings.downloadCache = std::move(cache);
        settings.cachePolicy = cachePolicy;
    });
    return request;
}

HQHTTPRequest::~HQHTTPRequest() {
    status_.authenticationNeeded = 0;
    serverAuthentication_.challenge.reset();
    proxyAuthentication_.challenge.reset();
    request_.reset();
    clientCertificateIdentity_.reset();
    // Off the loop's thread the stream is only let go: it closes on its own thread.
    if (readStream_ && requestLoop_ && !requestLoop_->isCurrent())
        readStream_.reset();
    // One taking of the lock for the last two steps, which each take it again (held already then).
    std::lock_guard lock(cancelledLock_);
    // A ticker still counting the request lets it go at its next tick (the request is gone then).
    cancelLoad();
    releaseBlocksOnMainThread();
}

HQHTTPRequestPtr HQHTTPRequest::copy() const {
    std::lock_guard lock(cancelledLock_);
    auto request = requestWithURL(url_);
    request->settings_ = settings_;
    request->requestHeaders_ = requestHeaders_;
    request->callerSetAuthorization_ = callerSetAuthorization_;
    request->requestCookies_ = requestCookies_;
    request->delegate_ = delegate_;
    request->uploadProgressDelegate_ = uploadProgressDelegate_;
    request->downloadProgressDelegate_ = downloadProgressDelegate_;
    request->requestMethod_ = requestMethod_;
    request->postBody_ = postBody_;
    request->hasPostBody_ = hasPostBody_;
    request->postBodyFile_ = postBodyFile_;
    request->status_.postLength = status_.postLength;
    request->haveBuiltPostBody_ = haveBuiltPostBody_;
    request->clientCertificateIdentity_ = clientCertificateIdentity_;
    return request;
}

HQHTTPRequestPtr HQHTTPRequest::HEADRequest() {
    std::lock_guard lock(cancelledLock_);
    auto request = requestWithURL(url_);
    request->mainRequest_ = self();
    request->settings_ = settings_;
    request->requestMethod_ = u"HEAD"_s;
    request->requestHeaders_ = requestHeaders_;
    request->callerSetAuthorization_ = callerSetAuthorization_;
    request->requestCookies_ = requestCookies_;
    request->clientCertificateIdentity_ = clientCertificateIdentity_;
    return request;
}

HQHTTPRequestSettings HQHTTPRequest::settings() const {
    std::lock_guard lock(cancelledLock_);
    return settings_;
}

void HQHTTPRequest::changeSettings(const std::function<void(HQHTTPRequestSettings&)>& change) {
    std::lock_guard lock(cancelledLock_);
    change(settings_);
}

HQHTTPRequestStatus HQHTTPRequest::status() const {
    std::lock_guard lock(cancelledLock_);
    return status_;
}

bool HQHTTPRequest::isSynchronous() const {
    std::lock_guard lock(cancelledLock_);
    return isSynchronous_;
}

// Accessors -----------------------------------------------------------------------------------------

QString HQHTTPRequest::urlTextForLog() const {
    std::lock_guard lock(cancelledLock_);
    if (!settings_.loggedURLString.isEmpty())
        return settings_.loggedURLString;
    return url_ ? url_->absoluteString() : QString();
}

std::optional<fnd::Url> HQHTTPRequest::url() const {
    std::lock_guard lock(cancelledLock_);
    return url_;
}

void HQHTTPRequest::setURL(const std::optional<fnd::Url>& url) {
    std::lock_guard lock(cancelledLock_);
    if (url == url_)
        return;
    url_ = url;
    request_.reset();
    serverAuthentication_.challenge.reset();
    proxyAuthentication_.challenge.reset();
    status_.redirectURL.reset();
}

QString HQHTTPRequest::requestMethod() const {
    std::lock_guard lock(cancelledLock_);
    return requestMethod_;
}

QMap<QString, QString> HQHTTPRequest::requestHeaders() const {
    std::lock_guard lock(cancelledLock_);
    return requestHeaders_.toMap();
}

void HQHTTPRequest::setRequestHeaders(const QMap<QString, QString>& headers) {
    std::lock_guard lock(cancelledLock_);
    requestHeaders_ = HQRequestHeaders::fromMap(headers);
    callerSetAuthorization_ = requestHeaders_.contains(u"Authorization");
}

void HQHTTPRequest::addRequestHeader(const QString& name, const QString& value) {
    std::lock_guard lock(cancelledLock_);
    requestHeaders_.set(name, value);
    if (net::sameFieldName(name, fnd::literal(u"Authorization")))
        callerSetAuthorization_ = true;
}

QByteArray HQHTTPRequest::postBody() const {
    std::lock_guard lock(cancelledLock_);
    return postBody_;
}

void HQHTTPRequest::setPostBody(const QByteArray& body) {
    std::lock_guard lock(cancelledLock_);
    postBody_ = body;
    hasPostBody_ = true;
}

bool HQHTTPRequest::isExecuting() const {
    std::lock_guard lock(cancelledLock_);
    return inProgress_;
}

bool HQHTTPRequest::isFinished() const {
    std::lock_guard lock(cancelledLock_);
    return finished_;
}

bool HQHTTPRequest::isCancelled() const {
    return cancelled_.load(std::memory_order_acquire);
}

int HQHTTPRequest::responseStatusCode() const {
    std::lock_guard lock(cancelledLock_);
    return responseStatusCode_;
}

QString HQHTTPRequest::responseStatusMessage() const {
    std::lock_guard lock(cancelledLock_);
    return responseStatusMessage_;
}

HQHeaderMap HQHTTPRequest::responseHeaders() const {
    std::lock_guard lock(cancelledLock_);
    return responseHeaders_.asMap();
}

std::optional<QString> HQHTTPRequest::responseHeaderValue(const QString& name) const {
    std::lock_guard lock(cancelledLock_);
    return responseHeaders_.value(name);
}

std::vector<net::HttpCookie> HQHTTPRequest::responseCookies() const {
    std::lock_guard lock(cancelledLock_);
    return responseCookies_;
}

std::optional<fnd::Error> HQHTTPRequest::error() const {
    std::lock_guard lock(cancelledLock_);
    return error_;
}

bool HQHTTPRequest::isResponseCompressed() const {
    std::lock_guard lock(cancelledLock_);
    return responseHeaders_.valueContains(fnd::literal(u"Content-Encoding"), "gzip"_L1);
}

std::optional<QByteArray> HQHTTPRequest::responseData() const {
    std::lock_guard lock(cancelledLock_);
    if (isResponseCompressed() && settings_.shouldWaitToInflateCompressedResponses) {
        const qint64 limit = settings_.maximumResponseBytes > 0 ? settings_.maximumResponseBytes : -1;
        auto inflated = HQDataDecompressor::uncompressData(rawResponseData_, limit);
        if (!inflated || (limit >= 0 && inflated->size() > limit))
            return std::nullopt;
        return *inflated;
    }
    return rawResponseData_;
}

QString HQHTTPRequest::responseString() const {
    const auto data = responseData();
    if (!data || data->isEmpty())
        return {};
    const fnd::StringEncoding encoding = responseEncoding();
    if (encoding == fnd::kUTF8StringEncoding)
        return QString::fromUtf8(*data);
    if (encoding == fnd::kISOLatin1StringEncoding || encoding == 0)
        return QString::fromLatin1(*data);
    auto converter = fnd::CharsetConverter::create(encoding);
    if (!converter)
        return QString::fromLatin1(*data);
    auto text = converter->decode(*data);
    return text ? *text : QString();
}

fnd::StringEncoding HQHTTPRequest::responseEncoding() const {
    std::lock_guard lock(cancelledLock_);
    return responseEncoding_;
}

std::optional<quint32> HQHTTPRequest::connectionID() const {
    // A pool entry's number never changes: the request's lock is enough (and the request's lock
    // always comes before the pool's).
    std::lock_guard lock(cancelledLock_);
    if (!connectionInfo_)
        return std::nullopt;
    return connectionInfo_->id;
}

std::optional<quint32> HQHTTPRequest::requestID() const {
    std::lock_guard lock(cancelledLock_);
    return requestID_;
}

bool HQHTTPRequest::complete() const {
    return complete_.load(std::memory_order_acquire);
}

bool HQHTTPRequest::inProgress() const {
    std::lock_guard lock(cancelledLock_);
    return inProgress_;
}

std::shared_ptr<net::ClientIdentity> HQHTTPRequest::clientCertificateIdentity() const {
    std::lock_guard lock(cancelledLock_);
    return clientCertificateIdentity_;
}

void HQHTTPRequest::setClientCertificateIdentity(std::shared_ptr<net::ClientIdentity> identity) {
    std::lock_guard lock(cancelledLock_);
    clientCertificateIdentity_ = std::move(identity);
}

std::shared_ptr<HQHTTPRequestDelegate> HQHTTPRequest::delegate() const {
    std::lock_guard lock(cancelledLock_);
    return delegate_.lock();
}
void HQHTTPRequest::setDelegate(const std::shared_ptr<HQHTTPRequestDelegate>& delegate) {
    std::lock_guard lock(cancelledLock_);
    delegate_ = delegate;
}
std::shared_ptr<HQHTTPRequestQueueReceiver> HQHTTPRequest::queue() const {
    std::lock_guard lock(cancelledLock_);
    return queue_;
}
void HQHTTPRequest::setQueue(std::shared_ptr<HQHTTPRequestQueueReceiver> queue) {
    std::lock_guard lock(cancelledLock_);
    queue_ = std::move(queue);
}
std::shared_ptr<HQProgressDelegate> HQHTTPRequest::uploadProgressDelegate() const {
    std::lock_guard lock(cancelledLock_);
    return uploadProgressDelegate_.lock();
}
void HQHTTPRequest::setUploadProgressDelegate(const std::shared_ptr<HQProgressDelegate>& delegate) {
    std::lock_guard lock(cancelledLock_);
    uploadProgressDelegate_ = delegate;
}
std::shared_ptr<HQProgressDelegate> HQHTTPRequest::downloadProgressDelegate() const {
    std::lock_guard lock(cancelledLock_);
    return downloadProgressDelegate_.lock();
}
void HQHTTPRequest::setDownloadProgressDelegate(const std::shared_ptr<HQProgressDelegate>& delegate) {
    std::lock_guard lock(cancelledLock_);
    downloadProgressDelegate_ = delegate;
}

#define HQ_BLOCK_SETTER(Setter, Type, field)                                                                 \
    void HQHTTPRequest::Setter(Type block) {                                                                 \
        std::lock_guard lock(cancelledLock_);                                                                \
        if (!blocks_)                                                                                        \
            blocks_ = std::make_unique<Blocks>(); /* most requests set none */                               \
        Type old = std::move(blocks_->field);                                                                \
        blocks_->field = std::move(block);                                                                   \
        if (old)                                                                                             \
            hqPerformOnMainThread([old = std::move(old)]() mutable { old = nullptr; });                      \
    }
HQ_BLOCK_SETTER(setStartedBlock, Block, startedBlock)
HQ_BLOCK_SETTER(setHeadersReceivedBlock, HeadersBlock, headersReceivedBlock)
HQ_BLOCK_SETTER(setCompletionBlock, Block, completionBlock)
HQ_BLOCK_SETTER(setFailedBlock, Block, failureBlock)
HQ_BLOCK_SETTER(setBytesReceivedBlock, ProgressBlock, bytesReceivedBlock)
HQ_BLOCK_SETTER(setBytesSentBlock, ProgressBlock, bytesSentBlock)
HQ_BLOCK_SETTER(setDownloadSizeIncrementedBlock, SizeBlock, downloadSizeIncrementedBlock)
HQ_BLOCK_SETTER(setUploadSizeIncrementedBlock, SizeBlock, uploadSizeIncrementedBlock)
HQ_BLOCK_SETTER(setDataReceivedBlock, DataBlock, dataReceivedBlock)
HQ_BLOCK_SETTER(setAuthenticationNeededBlock, Block, authenticationNeededBlock)
HQ_BLOCK_SETTER(setProxyAuthenticationNeededBlock, Block, proxyAuthenticationNeededBlock)
HQ_BLOCK_SETTER(setRequestRedirectedBlock, Block, requestRedirectedBlock)
#undef HQ_BLOCK_SETTER

void HQHTTPRequest::releaseBlocksOnMainThread() {
    std::lock_guard lock(cancelledLock_);
    if (!blocks_)
        return;
    const Blocks& blocks = *blocks_;
    if (!blocks.startedBlock && !blocks.headersReceivedBlock && !blocks.completionBlock &&
        !blocks.failureBlock && !blocks.bytesReceivedBlock && !blocks.bytesSentBlock &&
        !blocks.downloadSizeIncrementedBlock && !blocks.uploadSizeIncrementedBlock &&
        !blocks.dataReceivedBlock && !blocks.authenticationNeededBlock &&
        !blocks.proxyAuthenticationNeededBlock && !blocks.requestRedirectedBlock)
        return; // none to release
    auto released = std::make_shared<Blocks>(std::move(*blocks_));
    *blocks_ = Blocks{};
    // The last reference to every block goes away on the main thread.
    hqPerformOnMainThread([released]() mutable { released.reset(); });
}

// Class-wide ----------------------------------------------------------------------------------------

fnd::OperationQueue& HQHTTPRequest::sharedQueue() {
    static fnd::OperationQueue* queue = [] {
        auto* q = new fnd::OperationQueue(u"HQHTTPRequest.sharedQueue"_s);
        q->setMaxConcurrentOperationCount(4);
        return q;
    }();
    return *queue;
}

double HQHTTPRequest::defaultTimeOutSeconds() {
    return hqState().defaultTimeOutSeconds.load(std::memory_order_relaxed);
}

void HQHTTPRequest::setDefaultTimeOutSeconds(double seconds) {
    hqState().defaultTimeOutSeconds.store(seconds, std::memory_order_relaxed);
}

void HQHTTPRequest::setConnectionSecurityLevel(qint64 level) {
    std::lock_guard lock(hqState().classLock);
    hqState().connectionSecurityLevel = level;
}

qint64 HQHTTPRequest::connectionSecurityLevel() {
    std::lock_guard lock(hqState().classLock);
    return hqState().connectionSecurityLevel;
}

bool HQHTTPRequest::isNetworkInUse() {
    std::lock_guard lock(hqState().activityLock);
    return hqState().runningRequestCount != 0;
}

void HQHTTPRequest::setShouldUpdateNetworkActivityIndicator(bool update) {
    std::lock_guard lock(hqState().activityLock);
    hqState().shouldUpdateNetworkActivityIndicator = update;
}

void HQHTTPRequest::showNetworkActivityIndicator() {
    std::lock_guard lock(hqState().activityLock);
    hqState().networkActivityIndicatorVisible = true;
}

void HQHTTPRequest::hideNetworkActivityIndicator() {
    std::lock_guard lock(hqState().activityLock);
    hqState().networkActivityIndicatorVisible = false;
}

bool HQHTTPRequest::isNetworkActivityIndicatorVisible() {
    std::lock_guard lock(hqState().activityLock);
    return hqState().networkActivityIndicatorVisible;
}

std::shared_ptr<HQCacheDelegate> HQHTTPRequest::defaultCache() {
    std::lock_guard lock(hqState().classLock);
    return hqState().defaultCache;
}

void HQHTTPRequest::setDefaultCache(std::shared_ptr<HQCacheDelegate> cache) {
    std::lock_guard lock(hqState().classLock);
    hqState().defaultCache = std::move(cache);
}

void HQHTTPRequest::setManagementProvider(std::shared_ptr<HQManagementProvider> provider) {
    std::lock_guard lock(hqState().classLock);
    hqState().managementProviderSet.store(provider != nullptr, std::memory_order_release);
    hqState().management = provider ? std::move(provider) : std::make_shared<HQManagementProvider>();
}

std::shared_ptr<HQManagementProvider> hqSetManagementProvider() {
    if (!hqState().managementProviderSet.load(std::memory_order_acquire))
        return nullptr;
    return HQHTTPRequest::managementProvider();
}

std::shared_ptr<HQManagementProvider> HQHTTPRequest::managementProvider() {
    std::lock_guard lock(hqState().classLock);
    return hqState().management;
}

void HQHTTPRequest::setCredentialStorage(std::shared_ptr<HQCredentialStorage> storage) {
    std::lock_guard lock(hqState().classLock);
    hqState().credentialStorage = storage ? std::move(storage) : std::make_shared<HQCredentialStorage>();
}

std::shared_ptr<HQCredentialStorage> HQHTTPRequest::credentialStorage() {
    std::lock_guard lock(hqState().classLock);
    return hqState().credentialStorage;
}

bool HQHTTPRequest::removeFileAtPath(const QString& path, fnd::Error* error) {
    if (!QFileInfo::exists(path))
        return true;
    const fnd::Status removed = fnd::FileManager::removeItem(path);
    if (removed)
        return true;
    if (error) {
        *error = fnd::Error(
            QString::fromUtf16(NetworkRequestErrorDomain), HQFileManagementError,
            {{QString::fromUtf16(fnd::kLocalizedDescriptionKey),
              fnd::format(u"Failed to delete file at path '%@'", path)},
             {QString::fromUtf16(fnd::kUnderlyingErrorKey), QVariant::fromValue(removed.error())}});
    }
    return false;
}

fnd::Error HQHTTPRequest::sharedError(int code) {
    QString description;
    switch (code) {
    case HQRequestTimedOutErrorType:
        description = u"The request timed out"_s;
        break;
    case HQAuthenticationErrorType:
        description = u"Authentication needed"_s;
        break;
    case HQRequestCancelledErrorType:
        description = u"The request was cancelled"_s;
        break;
    case HQUnableToCreateRequestErrorType:
        description = u"Unable to create request (bad url?)"_s;
        break;
    case HQTooMuchRedirectionErrorType:
        description = u"The request failed because it redirected too many times"_s;
        break;
    default:
        description = u"A connection failure occurred"_s;
        break;
    }
    return fnd::Error::withDescription(QString::fromUtf16(NetworkRequestErrorDomain), code, description);
}

// Utilities ---------------------------------------------------------------------------------

QString HQHTTPRequest::defaultUserAgentString() {
    // Made once, on first use (the support bundle told of it then), read by every request after and
    // kept until the very end, as the class's state is.
    static const QString* const agent = [] {
        const QString made = fnd::format(u"TekuMail/%@ %@/%@", fnd::Bundle::mainBundle().shortVersion(),
                                         fnd::Device::modelName(), fnd::Device::systemVersion());
        TvnLogManager::addStringToSupportBundle(made, u"UserAgent_HTTP"_s);
        return new QString(made);
    }();
    return *agent;
}

std::optional<QString> HQHTTPRequest::mimeTypeForFileAtPath(const QString& path) {
    if (!QFileInfo::exists(path))
        return std::nullopt;
    static QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return u"application/octet-stream"_s;
    return type.name();
}

QString HQHTTPRequest::base64forData(const QByteArray& data) {
    return fnd::base64EncodeToString(data);
}

std::optional<fnd::Date> HQHTTPRequest::expiryDateForRequest(const HQHTTPRequest& request, double maxAge) {
    const HQHeaderMap headers = request.responseHeaders();
    if (maxAge == 0) {
        if (const auto cacheControl = hqHeaderValue(headers, u"Cache-Control")) {
            const QString lower = cacheControl->toLower();
            const qsizetype at = lower.indexOf(u"max-age"_s);
            if (at >= 0) {
                qsizetype i = at + 7;
                if (i < lower.size() && lower.at(i) == u'=')
                    ++i;
                qsizetype end = i;
                while (end < lower.size() && (lower.at(end).isDigit() || lower.at(end) == u'.'))
                    ++end;
                maxAge = lower.mid(i, end - i).toDouble();
            }
        }
    }
    if (maxAge != 0)
        return fnd::Date::now().addingTimeInterval(maxAge);
    if (const auto expires = hqHeaderValue(headers, u"Expires"))
        return dateFromRFC1123String(*expires);
    return std::nullopt;
}

std::optional<fnd::Date> HQHTTPRequest::dateFromRFC1123String(const QString& text) {
    // Always English month and day names and GMT, whatever the user's locale and zone.
    fnd::DateFormatter formatter;
    formatter.setLocale(fnd::Locale(u"en_US_POSIX"_s));
    formatter.setTimeZone(fnd::TimeZone::gmt());
    const QString weekday = text.contains(u',') ? u"EEE, "_s : QString();
    const QString seconds = text.split(u':').size() == 3 ? u":ss"_s : QString();
    formatter.setDateFormat(fnd::format(u"%@dd MMM yyyy HH:mm%@ z", weekday, seconds));
    return formatter.dateFromString(text);
}

void HQHTTPRequest::parseMimeTypeAndResponseEncodingFromContentType(QString* mimeType,
                                                                    fnd::StringEncoding* encoding,
                                                                    const QString& contentType) {
    if (contentType.isNull())
        return;
    const qsizetype semicolon = contentType.indexOf(u';');
    if (semicolon < 0 || contentType.left(semicolon).trimmed().isEmpty()) {
        if (mimeType)
            *mimeType = contentType.trimmed();
        return;
    }
    if (mimeType)
        *mimeType = contentType.left(semicolon).trimmed();
    const qsizetype charset = contentType.indexOf(u"charset="_s, semicolon);
    if (charset < 0)
        return;
    const qsizetype start = charset + 8;
    const qsizetype end = contentType.indexOf(u';', start);
    const QString name = end < 0 ? contentType.mid(start) : contentType.mid(start, end - start);
    const fnd::StringEncoding parsed = fnd::stringEncodingForIanaCharsetName(name);
    if (parsed != fnd::kInvalidStringEncoding && encoding)
        *encoding = parsed;
}

bool HQHTTPRequest::isUntrustedSslError(const fnd::Error& error) {
    if (error.domain() != QStringView(net::kOSStatusErrorDomain))
        return false;
    switch (error.code()) {
    case -9807:
    case -9808:
    case -9809:
    case -9812:
    case -9813:
    case -9814:
    case -9815:
    case -9818:
        return true;
    default:
        return false;
    }
}

bool HQHTTPRequest::isPeerNotSpeakingTlsError(const fnd::Error& error) {
    return error.domain() == QStringView(net::kOSStatusErrorDomain) &&
           error.code() == net::kStatusPeerNotSpeakingTls;
}

bool HQHTTPRequest::isSSLNegotiationError(const fnd::Error& error) {
    return error.domain() == QStringView(net::kOSStatusErrorDomain) && error.code() == -9801;
}
