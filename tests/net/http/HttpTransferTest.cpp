// HQHTTPRequest transfers against nginx and the python3 peer: bandwidth throttling, upload progress,
// downloads to a file and their resumption, the flow control of a body passed on to a slow owner,
// the response cache, the delegate, queue and progress receivers, and one outcome per request
// whatever its callbacks do.
#include "HttpTestSupport.h"
#include "net/http/HQReceiveWindow.h"
#include "platform/foundation/Codec.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QCryptographicHash>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <chrono>
#include <mutex>
#include <thread>

namespace http_transfer_test {

using namespace Qt::StringLiterals;

namespace {
// Plain HTTP only; the path needs its leading slash.
fnd::Url nginxFile(const QString& path) {
    return makeUrl(u"http://127.0.0.1:%1%2"_s.arg(peers::nginx().http).arg(path));
}

QByteArray nginxFileBytes(const QString& name) {
    // The result is dropped: the call is made for its effect on the peer, before its www directory
    // is read.
    peers::nginx();
    QFile file(peers::stateDirectory() + u"/www/"_s + name);
    // A file that cannot be opened gives an empty array, not an error. A test that compares
    // against it should check the size first, or an empty reply would match.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The steady clock is used because a change of the wall clock during a transfer would spoil the
// measurement.
double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Takes the class-wide throttle off again however the test ends.
struct ThrottleGuard {
    // The limit holds for every request in the process, so a test that left it set would slow down
    // the ones after it. A limit of 0 means no throttling.
    explicit ThrottleGuard(quint64 limit) { HQHTTPRequest::setMaxBandwidthPerSecond(limit); }
    ~ThrottleGuard() { HQHTTPRequest::setMaxBandwidthPerSecond(0); }
};

// Records the callbacks it is offered, answering respondsTo for `operations` only.
class Recorder : public HQHTTPRequestQueueReceiver {
public:
    // The set decides which callbacks the request offers. A receiver that claims an operation can
    // also take over part of the work, as with redirects, credentials and body data below.
    explicit Recorder(std::set<HQDelegateOperation> operations)
        : operations_(std::move(operations)) {}
    bool respondsTo(HQDelegateOperation operation) const override {
        return operations_.count(operation) != 0;
    }

    void requestStarted(const HQHTTPRequestPtr&) override { events.push_back(u"started"_s); }
    void requestDidReceiveResponseHeaders(const HQHTTPRequestPtr&, const HQHeaderMap&) override {
        events.push_back(u"headers"_s);
    }
    // Having claimed this callback, the receiver has to send the request on by calling
    // redirectToURL itself.
    void requestWillRedirectToURL(const HQHTTPRequestPtr& request, const fnd::Url& url) override {
        events.push_back(u"willRedirect"_s);
        request->redirectToURL(url);
    }
    void requestFinished(const HQHTTPRequestPtr&) override { events.push_back(u"finished"_s); }
    void requestFailed(const HQHTTPRequestPtr&) override { events.push_back(u"failed"_s); }
    void requestRedirected(const HQHTTPRequestPtr&) override { events.push_back(u"redirected"_s); }
    // Data is collected without an event, so the event lists the tests compare do not depend on
    // how many pieces the body came in.
    void requestDidReceiveData(const HQHTTPRequestPtr&, const QByteArray& data) override { received += data; }
    void authenticationNeededForRequest(const HQHTTPRequestPtr& request) override {
        events.push_back(u"authenticationNeeded"_s);
        // The credentials have to be in the settings before the retry is triggered, because the
        // retry uses what it finds there.
        request->changeSettings([&](HQHTTPRequestSettings& settings) {
            settings.username = u"alice"_s;
            settings.password = u"wonderland"_s;
        });
        request->retryUsingSuppliedCredentials();
    }
    void setProgress(float value) override { progress.push_back(value); }
    // The four byte callbacks add up amounts and do not count calls, so the totals can be compared
    // whatever the number of steps.
    void requestDidReceiveBytes(const HQHTTPRequestPtr&, qint64 amount) override { bytesReceived += amount; }
    void requestDidSendBytes(const HQHTTPRequestPtr&, qint64 amount) override { bytesSent += amount; }
    void requestIncrementDownloadSizeBy(const HQHTTPRequestPtr&, qint64 amount) override {
        downloadSize += amount;
    }
    void requestIncrementUploadSizeBy(const HQHTTPRequestPtr&, qint64 amount) override {
        uploadSize += amount;
    }

    // Holds the events in order of arrival, which lets a test compare the whole sequence at once.
    std::vector<QString> events;
    QByteArray received;
    std::vector<float> progress;
    qint64 bytesReceived = 0;
    qint64 bytesSent = 0;
    qint64 downloadSize = 0;
    qint64 uploadSize = 0;

private:
    std::set<HQDelegateOperation> operations_;
};

// RequestDidReceiveData is left out on purpose: a receiver that claims it is handed the body, and
// responseData then stays empty. Adding it here would break the tests that read the body from the
// request.
const std::set<HQDelegateOperation> kAllOperations{HQDelegateOperation::RequestStarted,
                                                   HQDelegateOperation::RequestDidReceiveResponseHeaders,
                                                   HQDelegateOperation::RequestWillRedirectToURL,
                                                   HQDelegateOperation::RequestFinished,
                                                   HQDelegateOperation::RequestFailed,
                                                   HQDelegateOperation::RequestRedirected,
                                                   HQDelegateOperation::AuthenticationNeededForRequest,
                                                   HQDelegateOperation::SetProgress,
                                                   HQDelegateOperation::RequestDidReceiveBytes,
                                                   HQDelegateOperation::RequestDidSendBytes,
                                                   HQDelegateOperation::RequestIncrementDownloadSizeBy,
                                                   HQDelegateOperation::RequestIncrementUploadSizeBy};
} // namespace

// Flow control of a body passed on --------------------------------------------------------------------

// nginx sends 24 MiB as fast as loopback goes to an owner that takes its time over each chunk (and
// over one chunk longer than the request's time-out): what the request has read and not yet seen
// consumed stays within its receive window and one piece, the window really filled (so the network
// was held back), the owner's wait is no time-out, and every byte arrives in order. Headers, chunks
// and the outcome come on the callback queue.
TEST_F(HttpTest, SlowOwnerHoldsTheBodyInFlightToTheReceiveWindow) {
    // 24 MiB is 48 times the window of 512 KiB, so the window has to fill and drain many times
    // before the body is through.
    constexpr qint64 kBody = 24 * 1024 * 1024;
    constexpr qint64 kWindow = 512 * 1024;
    peers::nginx();
    // The process id keeps test programs that run at the same time from overwriting each other's
    // file in the shared www directory.
    const QString name = u"flow-%1.bin"_s.arg(QCoreApplication::applicationPid());
    const QString path = peers::stateDirectory() + u"/www/"_s + name;
    // Left uninitialized because the loop below writes each byte.
    QByteArray body(kBody, Qt::Uninitialized);
    // The first term alone would repeat every 256 bytes. The second adds one more after each 4093
    // bytes, so byte 0 is 0 while byte 4096 is 1. Blocks that were lost or swapped thus change the
    // hash.
    for (qint64 i = 0; i < kBody; ++i)
        body[i] = static_cast<char>((i * 7919 + i / 4093) & 0xff);
    {
        // The inner scope closes the file, and so writes it out completely, before nginx is asked
        // for it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(body), kBody);
    }
    // Removes the large file on every way out, including the early return of a failed ASSERT.
    struct RemoveFile {
        QString path;
        ~RemoveFile() { QFile::remove(path); }
    } removeFile{path};

    // A serial queue runs one callback at a time, so a slow data block delays the next one and the
    // order of events is well defined.
    const auto queue = fnd::DispatchQueue::createSerial(u"SlowOwner"_s);
    auto request = HQHTTPRequest::requestWithURL(nginxFile(u"/"_s + name));
    request->changeSettings([&](HQHTTPRequestSettings& settings) {
        // Without compression the bytes read from the network and the bytes handed to the owner
        // are the same, which the subtraction in the data block relies on.
        settings.allowCompressedResponse = false;
        settings.callbackQueue = queue;
        settings.receiveWindowBytes = kWindow;
        // Shorter than the owner's 1500 ms pause, so a time-out clock that kept running while the
        // owner is busy would fail the request.
        settings.timeOutSeconds = 1;
    });
    // Written on the callback queue and read by the test's thread at the end, hence the mutex. The
    // blocks hold it by shared_ptr.
    struct Seen {
        std::mutex mutex;
        QCryptographicHash hash{QCryptographicHash::Sha256};
        qint64 consumed = 0;
        qint64 chunks = 0;
        // Two views of the same limit: this one is worked out by the test from its own totals, the
        // next is what the receive window itself reports.
        qint64 mostUnconsumed = 0;
        qint64 mostInFlight = 0;
        bool offQueue = false;
        QStringList order;
    };
    auto seen = std::make_shared<Seen>();
    // The request owns the blocks, so a strong pointer inside one of them would keep the request
    // alive in a cycle.
    const std::weak_ptr<HQHTTPRequest> weak = request;
    // Notes whether the callback ran on the chosen queue and records the event, merging repeats. A
    // thousand chunks in a row leave one "data" entry, while a chunk after the completion would
    // add a second and be noticed.
    const auto onQueue = [seen, queue](const QString& event) {
        std::lock_guard lock(seen->mutex);
        seen->offQueue = seen->offQueue || !queue->isCurrent();
        if (seen->order.isEmpty() || seen->order.last() != event)
            seen->order.push_back(event);
    };
    request->setHeadersReceivedBlock([onQueue](const HQHeaderMap&) { onQueue(u"headers"_s); });
    request->setDataReceivedBlock([seen, weak, onQueue](const QByteArray& chunk) {
        onQueue(u"data"_s);
        // The figures are taken before the pause, on entry to the block. If the request were gone
        // they would be 0 and could not raise the maxima.
        const auto strong = weak.lock();
        const qint64 read = strong ? static_cast<qint64>(strong->status().totalBytesRead) : 0;
        const qint64 inFlight =
            strong && strong->receiveWindow() ? strong->receiveWindow()->bytesInFlight() : 0;
        {
            std::lock_guard lock(seen->mutex);
            // consumed does not yet include the chunk in hand, so the difference covers that chunk
            // as well as what is waiting behind it.
            seen->mostUnconsumed = std::max(seen->mostUnconsumed, read - seen->consumed);
            seen->mostInFlight = std::max(seen->mostInFlight, inFlight);
        }
        // The slow owner: one long pause past the time-out, then a little for every chunk.
        std::this_thread::sleep_for(std::chrono::milliseconds(seen->chunks == 3 ? 1500 : 3));
        // The lock is taken again only after the pause, and consumed grows only now: a chunk
        // counts as unconsumed for as long as the owner is working on it. The long pause falls on
        // the fourth chunk, when the counter stands at 3.
        std::lock_guard lock(seen->mutex);
        seen->hash.addData(chunk);
        seen->consumed += chunk.size();
        ++seen->chunks;
    });
    // Atomic because the callback queue changes them while the main thread polls them in
    // waitUntil.
    std::atomic<int> completions{0};
    std::atomic<int> failures{0};
    // The event is recorded before the counter rises, so a main thread that sees the count also
    // finds the entry in the order list.
    request->setCompletionBlock([&, onQueue] {
        onQueue(u"completion"_s);
        ++completions;
    });
    request->setFailedBlock([&, onQueue] {
        onQueue(u"failure"_s);
        ++failures;
    });
    request->startAsynchronous();
    ASSERT_TRUE(testsupport::waitUntil([&] { return completions + failures > 0; }, 120));
    // An empty block run synchronously on the serial queue returns once the blocks queued before
    // it are done. The outcome callback has then returned and no longer touches the locals it
    // captured by reference.
    queue->sync([] {});

    std::lock_guard lock(seen->mutex);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(seen->consumed, kBody);
    // Equal length is not enough: the hash also catches pieces that arrived in the wrong order.
    EXPECT_EQ(seen->hash.result(), QCryptographicHash::hash(body, QCryptographicHash::Sha256));
    EXPECT_FALSE(seen->offQueue);
    EXPECT_EQ(seen->order, (QStringList{u"headers"_s, u"data"_s, u"completion"_s}));
    // The limit allows one piece beyond the window, since a read that starts while there is still
    // room may carry the total past it by up to that size.
    const qint64 piece = net::HttpReadStream::kChunkBytes;
    EXPECT_LE(seen->mostUnconsumed, kWindow + piece);
    EXPECT_LE(seen->mostInFlight, kWindow + piece);
    ASSERT_TRUE(request->receiveWindow());
    // The lower bound matters as much as the upper one: a window that never filled would mean that
    // the owner was not slow enough to hold anything back.
    EXPECT_GE(request->receiveWindow()->peakBytesInFlight(), kWindow);
    EXPECT_LE(request->receiveWindow()->peakBytesInFlight(), kWindow + piece);
    // Whatever was taken into the window has been given back, so no chunk was left uncounted.
    EXPECT_EQ(request->receiveWindow()->bytesInFlight(), 0);
}

// Throttling and upload progress ----------------------------------------------------------------------

TEST_F(HttpTest, ThrottledDownloadIsHeldToTheLimit) {
    const QByteArray expected = nginxFileBytes(u"random.bin"_s);
    // Guards against the empty array that an unreadable file would give, and fixes the size that
    // the timing below is worked out from.
    ASSERT_EQ(expected.size(), 400000);
    // Loads the file once, checks the body and returns the elapsed seconds, so the same transfer
    // can be timed with and without a limit.
    const auto fetch = [&] {
        auto request = HQHTTPRequest::requestWithURL(nginxFile(u"/random.bin"_s));
        request->changeSettings(
            [&](HQHTTPRequestSettings& settings) { settings.allowCompressedResponse = false; });
        const auto start = std::chrono::steady_clock::now();
        auto outcome = runAsync(request, 30);
        EXPECT_EQ(outcome->completions, 1);
        EXPECT_EQ(request->responseData().value_or(QByteArray()), expected);
        return secondsSince(start);
    };
    {
        // 400,000 bytes at 160,000 a second span three one-second periods.
        ThrottleGuard throttle(160000);
        EXPECT_TRUE(HQHTTPRequest::isBandwidthThrottled());
        // Two periods carry 320,000 bytes and the last 80,000 fall into the third, so the transfer
        // cannot be over within the first second.
        EXPECT_GT(fetch(), 1.0);
        EXPECT_GT(HQHTTPRequest::averageBandwidthUsedPerSecond(), 0u);
    }
    // The guard has gone out of scope by now, so this also checks that its destructor lifted the
    // limit.
    EXPECT_FALSE(HQHTTPRequest::isBandwidthThrottled());
    // Cellular-only throttling on a machine without a cellular link holds nothing back.
    HQHTTPRequest::throttleBandwidthForWWANUsingLimit(1000);
    EXPECT_FALSE(HQHTTPRequest::isBandwidthThrottled());
    // At 1,000 bytes a second the file would need 400 seconds, so finishing within 5 shows that
    // the cellular limit was not applied.
    EXPECT_LT(fetch(), 5.0);
    // This switch is class-wide too and is not covered by the guard, so it is turned off by hand.
    HQHTTPRequest::setShouldThrottleBandwidthForWWAN(false);
}

TEST_F(HttpTest, ThrottledUploadReportsItsProgress) {
    // The hex digest has 64 characters, and 64 times 6250 is 400,000.
    const QByteArray body = fnd::sha256Hex("seed").toUtf8().repeated(6250); // 400,000 bytes
    ThrottleGuard throttle(150000);
    auto request = HQHTTPRequest::requestWithURL(httpUrl(u"/sink"_s));
    request->appendPostData(body);
    // Two receivers with the same set of operations: whatever they record differently comes from
    // their role, queue or progress delegate, and not from what they answer to.
    auto queue = std::make_shared<Recorder>(kAllOperations);
    auto receivers = std::make_shared<Recorder>(kAllOperations);
    request->setQueue(queue);
    request->setUploadProgressDelegate(receivers);
    qint64 sentByBlock = 0;
    int sentCalls = 0;
    // The block gets the amount of this step and the size of the whole upload; the second must
    // stay the same from call to call.
    request->setBytesSentBlock([&](quint64 amount, quint64 total) {
        sentByBlock += static_cast<qint64>(amount);
        ++sentCalls;
        EXPECT_EQ(total, 400000u);
    });
    const auto start = std::chrono::steady_clock::now();
    auto outcome = runAsync(request, 30);
    ASSERT_EQ(outcome->completions, 1);
    // 400,000 bytes at 150,000 a second span three one-second periods, so at least the whole of the
    // second (reads may run a quarter of the limit ahead of the measurement).
    EXPECT_GT(secondsSince(start), 1.0);
    // The peer replies with the number of bytes it received, which confirms the upload from the
    // other end.
    EXPECT_EQ(request->responseString(), u"400000"_s);
    EXPECT_EQ(request->status().totalBytesSent, 400000u);
    // Progress arrives in steps (the status timer samples it). What the first sample found already
    // sent counts as the transport's buffer and leaves both the size and the progress; the rest adds
    // up to the size, and the progress ends at 1.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return !receivers->progress.empty() && receivers->progress.back() == 1.0f; }));
    // More than one call shows that progress was reported during the upload and not in a single
    // step at its end.
    EXPECT_GT(sentCalls, 1);
    EXPECT_GT(receivers->uploadSize, 0);
    // An upper bound and not an equality, because the bytes found by the first sample are taken
    // out of the size.
    EXPECT_LE(receivers->uploadSize, 400000);
    EXPECT_EQ(receivers->bytesSent, receivers->uploadSize);
    // The block and the delegate are fed the same steps, so their sums must agree.
    EXPECT_EQ(sentByBlock, receivers->bytesSent);
    // The queue hears the same amounts, but no progress fraction.
    EXPECT_EQ(queue->bytesSent, receivers->bytesSent);
    EXPECT_EQ(queue->uploadSize, receivers->uploadSize);
    EXPECT_TRUE(queue->progress.empty());
    // Progress may stand still between two samples but must not go back.
    EXPECT_TRUE(std::is_sorted(receivers->progress.begin(), receivers->progress.end()));
}

// Downloads to a file ---------------------------------------------------------------------------------

TEST_F(HttpTest, DownloadToAFileAndResumeWithARange) {
    const QByteArray expected = nginxFileBytes(u"random.bin"_s);
    QTemporaryDir directory;
    // Destination and partial file share a temporary directory that is deleted with everything in
    // it at the end.
    const QString destination = directory.filePath(u"random.bin"_s);
    const QString partial = directory.filePath(u"random.bin.part"_s);

    // A whole download lands at the destination, replacing what was there.
    {
        QFile old(destination);
        // The old content gives the download something to replace; bytes left over from it would
        // make the comparison below fail.
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old content");
    }
    auto whole = HQHTTPRequest::requestWithURL(nginxFile(u"/random.bin"_s));
    whole->changeSettings([&](HQHTTPRequestSettings& settings) {
        settings.allowCompressedResponse = false;
        settings.downloadDestinationPath = destination;
    });
    ASSERT_EQ(runAsync(whole)->completions, 1);
    QFile file(destination);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), expected);
    file.close();
    // The body went to the file, so the request keeps no copy in memory.
    EXPECT_TRUE(whole->responseData().value_or(QByteArray()).isEmpty());

    // A resumed download asks for the rest (nginx answers 206) and appends it to the partial file.
    {
        // The first download left a correct file here. It has to go, or the check after the
        // resumption could pass without anything having been resumed.
        QFile::remove(destination);
        {
            QFile part(partial);
            ASSERT_TRUE(part.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // The first 150,000 bytes are genuine, so the joined file can be compared with the
            // original.
            part.write(expected.left(150000));
        }
        auto resumed = HQHTTPRequest::requestWithURL(nginxFile(u"/random.bin"_s));
        resumed->changeSettings([&](HQHTTPRequestSettings& settings) {
            settings.allowCompressedResponse = false;
            settings.downloadDestinationPath = destination;
            // The size of this file decides where the request resumes: 150,000 bytes present means
            // asking from offset 150,000.
            settings.temporaryFileDownloadPath = partial;
            settings.allowResumeForFileDownloads = true;
        });
        auto receivers = std::make_shared<Recorder>(kAllOperations);
        resumed->setDownloadProgressDelegate(receivers);
        ASSERT_EQ(runAsync(resumed)->completions, 1);
        EXPECT_EQ(resumed->responseStatusCode(), 206);
        // The two counters split the file: 150,000 bytes were there already and 250,000 came over
        // the network, 400,000 together. totalBytesRead does not include the part that was there
        // before.
        EXPECT_EQ(resumed->status().partialDownloadSize, 150000u);
        EXPECT_EQ(resumed->status().totalBytesRead, 250000u);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Equality with the original shows that the rest was joined at the right place, with no
        // gap and no overlap.
        EXPECT_EQ(file.readAll(), expected);
        file.close();
        // After success the partial file is gone from its own path, so a later download does not
        // take it for something to resume.
        EXPECT_FALSE(QFile::exists(partial));
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return !receivers->progress.empty() && receivers->progress.back() == 1.0f; }));
    }

    // A server that ignores the range sends everything again: the partial file starts over.
    {
        QFile part(partial);
        ASSERT_TRUE(part.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The partial file must not be empty, or the request would have no reason to ask for a
        // range.
        part.write("stale bytes that are not the start of the reply");
    }
    auto restarted = HQHTTPRequest::requestWithURL(httpUrl(u"/echo/resume"_s));
    restarted->changeSettings([&](HQHTTPRequestSettings& settings) {
        settings.allowCompressedResponse = false;
        settings.downloadDestinationPath = destination;
        settings.temporaryFileDownloadPath = partial;
        settings.allowResumeForFileDownloads = true;
    });
    ASSERT_EQ(runAsync(restarted)->completions, 1);
    EXPECT_EQ(restarted->responseStatusCode(), 200);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The reply is JSON, so the file parses only if the stale bytes in front were dropped.
    // Otherwise the object would be empty and the path check would fail.
    const QJsonObject echo = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(echo[u"path"_s].toString(), u"/echo/resume"_s);
    // The echoed Range header proves that the request did ask to resume and that the server chose
    // to answer with 200 and the whole body.
    EXPECT_TRUE(echo[u"headers"_s].toObject()[u"Range"_s].toString().startsWith(u"bytes="_s));
}

// The response cache --------------------------------------------------------------------------------

namespace {
// An in-memory cache that lets a request use its entry when the server answers 304.
class MemoryCache : public HQCacheDelegate {
public:
    int defaultCachePolicy() const override { return 4; }
    // Both conditions are needed: an entry for the URL and a 304. A plain 200 is therefore read
    // from the network even when an entry exists.
    bool canUseCachedDataForRequest(const HQHTTPRequest& request) override {
        return request.url() && entries_.count(key(*request.url())) && request.responseStatusCode() == 304;
    }
    void updateExpiryForRequest(const HQHTTPRequest&, double) override { ++expiryUpdates; }
    // These headers let a request ask whether its copy is still current, for example with a stored
    // ETag. A URL without an entry gives nullopt.
    std::optional<HQHeaderMap> cachedResponseHeadersForURL(const fnd::Url& url) override {
        auto it = entries_.find(key(url));
        return it == entries_.end() ? std::nullopt : std::optional(it->second.first);
    }
    std::optional<QString> pathToCachedResponseDataForURL(const fnd::Url& url) override {
        // The path leads to no file, although the entry exists. The body therefore has to come
        // from cachedResponseDataForURL, and a request that relied on the path would find nothing.
        return entries_.count(key(url)) ? std::optional(u"/nonexistent/cached"_s) : std::nullopt;
    }
    std::optional<QByteArray> cachedResponseDataForURL(const fnd::Url& url) override {
        auto it = entries_.find(key(url));
        return it == entries_.end() ? std::nullopt : std::optional(it->second.second);
    }
    void storeResponseForRequest(const HQHTTPRequest& request, double) override {
        HQHeaderMap headers = request.responseHeaders();
        // The status code is not part of the header map, so it is stored as an extra header next
        // to the others.
        headers.insert(u"X-HQHTTPRequest-Response-Status-Code"_s,
                       QString::number(request.responseStatusCode()));
        // Replaces an older entry for the same URL. The request must have a URL, since it is
        // dereferenced without a check.
        entries_[key(*request.url())] = {headers, request.responseData().value_or(QByteArray())};
        ++stores;
    }
    // Empties the whole cache whatever policy is named; this fake keeps no policy with its
    // entries.
    void clearCachedResponsesForStoragePolicy(int) override { entries_.clear(); }

    int stores = 0;
    int expiryUpdates = 0;

private:
    // The full text of the URL is the key, so two URLs that differ in their query have separate
    // entries.
    static QString key(const fnd::Url& url) { return url.absoluteString(); }
    std::map<QString, std::pair<HQHeaderMap, QByteArray>> entries_;
};
} // namespace

TEST_F(HttpTest, CachedResponseIsRevalidatedAndUsedOnNotModified) {
    auto cache = std::make_shared<MemoryCache>();
    const auto url = httpUrl(u"/cached"_s);
    auto first = HQHTTPRequest::requestWithURLUsingCache(url, cache);
    ASSERT_EQ(runAsync(first)->completions, 1);
    EXPECT_EQ(first->responseString(), u"fresh body"_s);
    // The cache is still empty, so the first request has to load the body and store it.
    EXPECT_FALSE(first->status().didUseCachedResponse);
    EXPECT_EQ(cache->stores, 1);

    // The second asks with the stored ETag; the server's 304 makes it use the stored body.
    auto second = HQHTTPRequest::requestWithURLUsingCache(url, cache);
    ASSERT_EQ(runAsync(second)->completions, 1);
    EXPECT_TRUE(second->status().didUseCachedResponse);
    // The server said 304, but the caller sees the stored response and with it the stored status
    // 200.
    EXPECT_EQ(second->responseStatusCode(), 200);
    EXPECT_EQ(second->responseString(), u"fresh body"_s);
    // Confirming an entry updates its expiry; the first request, which stored a new one, did not
    // count here.
    EXPECT_EQ(cache->expiryUpdates, 1);

    // A POST never uses the cache.
    auto post = HQHTTPRequest::requestWithURLUsingCache(url, cache);
    post->appendPostData("x");
    ASSERT_EQ(runAsync(post)->completions, 1);
    EXPECT_FALSE(post->status().didUseCachedResponse);
    // Still 1: the reply to the POST was not written to the cache either.
    EXPECT_EQ(cache->stores, 1);
}

// Receivers ------------------------------------------------------------------------------------------

TEST_F(HttpTest, DelegateQueueAndProgressReceiversHearTheirCallbacks) {
    const QByteArray expected = nginxFileBytes(u"random.bin"_s);
    auto request = HQHTTPRequest::requestWithURL(nginxFile(u"/random.bin"_s));
    request->changeSettings(
        [&](HQHTTPRequestSettings& settings) { settings.allowCompressedResponse = false; });
    // The delegate claims three operations and the queue nearly all. Their event lists still
    // match, because the further callbacks the queue hears in this transfer add amounts and not
    // events.
    auto delegate = std::make_shared<Recorder>(std::set{HQDelegateOperation::RequestStarted,
                                                        HQDelegateOperation::RequestDidReceiveResponseHeaders,
                                                        HQDelegateOperation::RequestFinished});
    auto queue = std::make_shared<Recorder>(kAllOperations);
    auto progress = std::make_shared<Recorder>(kAllOperations);
    request->setDelegate(delegate);
    request->setQueue(queue);
    request->setDownloadProgressDelegate(progress);
    auto outcome = runAsync(request);
    ASSERT_EQ(outcome->completions, 1);
    EXPECT_EQ(delegate->events, (std::vector{u"started"_s, u"headers"_s, u"finished"_s}));
    EXPECT_EQ(queue->events, (std::vector{u"started"_s, u"headers"_s, u"finished"_s}));
    EXPECT_EQ(request->responseData().value_or(QByteArray()), expected);
    // The byte counts can arrive after the outcome, so they are waited for. The checks that follow
    // rely on the counting being over.
    ASSERT_TRUE(testsupport::waitUntil([&] { return queue->bytesReceived == 400000; }));
    EXPECT_EQ(queue->downloadSize, 400000);
    EXPECT_EQ(progress->bytesReceived, 400000);
    ASSERT_FALSE(progress->progress.empty());
    EXPECT_FLOAT_EQ(progress->progress.back(), 1.0f);

    // A delegate that takes the data gets every byte; nothing is kept.
    auto streaming = HQHTTPRequest::requestWithURL(nginxFile(u"/random.bin"_s));
    streaming->changeSettings(
        [&](HQHTTPRequestSettings& settings) { settings.allowCompressedResponse = false; });
    auto sink = std::make_shared<Recorder>(std::set{HQDelegateOperation::RequestDidReceiveData});
    // Claiming the data callback makes the delegate the owner of the body, which is why
    // responseData is empty afterwards.
    streaming->setDelegate(sink);
    ASSERT_EQ(runAsync(streaming)->completions, 1);
    EXPECT_EQ(sink->received, expected);
    EXPECT_TRUE(streaming->responseData().value_or(QByteArray()).isEmpty());

    // Failures reach both receivers; a receiver that answers nothing hears nothing.
    auto failing = HQHTTPRequest::requestWithURL(makeUrl(u"http://127.0.0.1:1/refused"_s));
    auto failDelegate = std::make_shared<Recorder>(kAllOperations);
    // An empty set makes respondsTo false for everything, so not even the failure may reach this
    // receiver.
    auto deaf = std::make_shared<Recorder>(std::set<HQDelegateOperation>{});
    failing->setDelegate(failDelegate);
    failing->setQueue(deaf);
    ASSERT_EQ(runAsync(failing)->failures, 1);
    EXPECT_EQ(failDelegate->events, (std::vector{u"started"_s, u"failed"_s}));
    EXPECT_TRUE(deaf->events.empty());
}

TEST_F(HttpTest, DelegateConfirmsRedirectsAndSuppliesCredentials) {
    auto redirected = HQHTTPRequest::requestWithURL(httpUrl(u"/redirect?code=302&to=/echo/confirmed"_s));
    auto delegate = std::make_shared<Recorder>(kAllOperations);
    redirected->setDelegate(delegate);
    ASSERT_EQ(runAsync(redirected)->completions, 1);
    EXPECT_EQ(echoOf(redirected)[u"path"_s].toString(), u"/echo/confirmed"_s);
    // Exactly one call for one redirect: sending the request on from inside the callback must not
    // ask the delegate again.
    EXPECT_EQ(std::count(delegate->events.begin(), delegate->events.end(), u"willRedirect"_s), 1);
    EXPECT_EQ(delegate->events.back(), u"finished"_s);

    // No credentials on the request: the queue is asked, answers, and the request is sent again.
    auto protectedRequest = HQHTTPRequest::requestWithURL(httpUrl(u"/basic"_s));
    // Other tests may have stored a login for alice on this server. With persistence off the
    // request cannot use it and has to ask the queue.
    protectedRequest->changeSettings(
        [&](HQHTTPRequestSettings& settings) { settings.useSessionPersistence = false; });
    auto queue = std::make_shared<Recorder>(
        std::set{HQDelegateOperation::AuthenticationNeededForRequest, HQDelegateOperation::RequestFinished});
    protectedRequest->setQueue(queue);
    ASSERT_EQ(runAsync(protectedRequest)->completions, 1);
    EXPECT_EQ(protectedRequest->responseString(), u"hello alice"_s);
    // One question and one finish: the refused first attempt is not reported as a failure, and the
    // retry with the supplied credentials is part of the same request.
    EXPECT_EQ(queue->events, (std::vector{u"authenticationNeeded"_s, u"finished"_s}));
}

// One outcome per request ---------------------------------------------------------------------------

TEST_F(HttpTest, OneOutcomeWhateverTheCallbacksDo) {
    // Created anew for each case and shared by the loop's blocks and those of the setup, whichever
    // of them end up on the request.
    struct Counts {
        int completions = 0;
        int failures = 0;
    };
    using Setup = std::function<void(const HQHTTPRequestPtr&, Counts&)>;
    // setup receives a request that already has the loop's counting blocks. A row that puts its
    // own completion or failure block in their place has to do the counting itself.
    struct Case {
        const char* name;
        QString path;
        Setup setup;
        int failures; // -1: a completion or a failure, whichever comes first
    };
    // Tries to end the request three times in a row, with a different error before and after the
    // cancel. At most one may become the outcome. The lock is not checked, as the helper runs
    // inside the request's own callbacks.
    const auto failAndCancel = [](const std::weak_ptr<HQHTTPRequest>& weak) {
        auto request = weak.lock();
        request->failWithError(HQHTTPRequest::sharedError(HQConnectionFailureErrorType));
        request->cancel();
        request->failWithError(HQHTTPRequest::sharedError(HQRequestTimedOutErrorType));
    };
    struct ClearingDelegate : HQHTTPRequestDelegate {
        bool respondsTo(HQDelegateOperation op) const override {
            return op == HQDelegateOperation::RequestFinished;
        }
        // Takes the delegate off and cancels while the request is still calling it, which must
        // neither add a second outcome nor undo the completion.
        void requestFinished(const HQHTTPRequestPtr& request) override { request->clearDelegatesAndCancel(); }
    };
    // The table's lambda captures this pointer by reference, so it has to live as long as the
    // cases do.
    auto clearing = std::make_shared<ClearingDelegate>();
    const std::vector<Case> cases{
        {"cancel when started", u"/stall?seconds=2"_s,
         [](const HQHTTPRequestPtr& r, Counts&) {
             // The peer holds back its reply, so the request is cancelled while it waits and the
             // single failure comes from the cancel.
             r->setStartedBlock([w = std::weak_ptr(r)] { w.lock()->cancel(); });
         },
         1},
        {"fail and cancel on headers", u"/echo/headers"_s,
         [&](const HQHTTPRequestPtr& r, Counts&) {
             // Here the request is ended before its body is done. The row leaves open which
             // outcome comes first and asks only for a single one.
             r->setHeadersReceivedBlock([&, w = std::weak_ptr(r)](const HQHeaderMap&) { failAndCancel(w); });
         },
         -1},
        {"fail and cancel on data", u"/echo/data"_s,
         [&](const HQHTTPRequestPtr& r, Counts&) {
             r->setDataReceivedBlock([&, w = std::weak_ptr(r)](const QByteArray&) { failAndCancel(w); });
         },
         -1},
        {"fail and cancel in the failure block", u"/refused"_s,
         [&](const HQHTTPRequestPtr& r, Counts& counts) {
             // The path in the table is not used by this row; the URL is replaced by one that
             // refuses the connection, so the failure block runs.
             r->setURL(makeUrl(u"http://127.0.0.1:1/refused"_s));
             // This block replaces the loop's, hence the count inside it. It is raised before the
             // further attempts to fail, so a nested second call would show as 2.
             r->setFailedBlock([&, w = std::weak_ptr(r)] {
                 ++counts.failures;
                 failAndCancel(w);
             });
         },
         1},
        {"fail and cancel in the completion block", u"/echo/completion"_s,
         [&](const HQHTTPRequestPtr& r, Counts& counts) {
             // The same from the other side: the request has already completed, so failing it now
             // must leave the failure count at 0.
             r->setCompletionBlock([&, w = std::weak_ptr(r)] {
                 ++counts.completions;
                 failAndCancel(w);
             });
         },
         0},
        {"clear and cancel in the delegate's finish", u"/echo/delegate"_s,
         [&](const HQHTTPRequestPtr& r, Counts&) { r->setDelegate(clearing); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto request = HQHTTPRequest::requestWithURL(httpUrl(c.path));
        Counts counts;
        // The counting blocks have to go on before setup runs, since a row may replace one of
        // them; in the opposite order they would overwrite the row's own.
        request->setCompletionBlock([&] { ++counts.completions; });
        request->setFailedBlock([&] { ++counts.failures; });
        c.setup(request, counts);
        request->startAsynchronous();
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return request->isFinished() && counts.completions + counts.failures > 0; }, 20));
        // Anything queued behind the outcome has run by now.
        fnd::MainLoop::runFor(0.3);
        // Checked after the main loop has run on for a moment, so a second outcome that was queued
        // behind the first would be counted and give 2.
        EXPECT_EQ(counts.completions + counts.failures, 1);
        // Rows marked -1 accept either outcome; the sum above has already shown that there was
        // just one.
        if (c.failures >= 0) {
            EXPECT_EQ(counts.failures, c.failures);
        }
    }
}

} // namespace http_transfer_test
