// 1,000 sequential small GETs over one keep-alive connection to a local nginx: through HQHTTPRequest
// and through a bare libcurl easy handle. Reported as ratios, never asserted.
//
// Both sides send the same request: the bare handle is given the class's fields of a plain GET (its
// encoding and agent, libcurl's Accept blanked), nothing else, so that both put the same bytes on
// the wire and nginx answers both alike. Each field libcurl adds to a request costs it about 2,000
// instructions (its checks of the list and its own formatting), as much as the class's whole
// head parsing; the handle with libcurl's own fields only (one Accept) is shown beside, with the
// class's ratio to it.
//
// The measures run in interleaved rounds (the bare handle, the bare handle with libcurl's own
// fields, the class with the log level at ERROR, the class at the default INFO level, where each
// request also writes its status lines; the logger's own cost is measured by bench_logging), so
// that a change in the machine's load falls on all of them alike; the median and the fastest round
// of each are printed, the ratios from the medians.
//
// Beside them, libcurl alone with a handle set up as the request class's transport sets its own
// (no signals, a share of connections and names, its header callback and field list, the bound,
// the TLS settings), run two ways: blocking on this thread (curl_easy_perform) and through a multi
// handle the way the run loop drives a transfer (add, perform, wait, read the messages, remove).
// Their ratios to the bare handle show what the way of driving libcurl costs apart from the class.
//
// `--only=bare` or `--only=class` runs one side alone (the bare handle, or the class at ERROR), its
// rounds' times printed and no ratio, each round's time a request split into the thread's time on
// a processor, waiting for one and asleep (the server's turn): for counting what that side does per
// request on its own, its system calls (strace -f -c), context switches, faults or cache misses
// (perf stat).
#include "BenchmarkSupport.h"
#include "logging/TvnLog.h"
#include "logging/TvnLogManager.h"
#include "net/http/HQHTTPRequest.h"
#include "platform/net/ProxyResolver.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <curl/curl.h>
#include <mutex>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

using benchsupport::secondsSince;
constexpr int kRequests = 1000;
constexpr int kRounds = 5;
int gPort = 0;

struct Summary {
    double median = 0;
    double fastest = 0;
};
Summary gBare;
Summary gBareOwnFields;
Summary gAtError;
Summary gAtInfo;
Summary gBlocking;
Summary gMulti;

enum class Only { Both, Bare, Class };
Only gOnly = Only::Both;

Summary summarise(std::vector<double> seconds) {
    std::sort(seconds.begin(), seconds.end());
    return {seconds[seconds.size() / 2], seconds.front()};
}

size_t discard(char*, size_t size, size_t count, void*) {
    return size * count;
}

QByteArray smallUrl() {
    return QStringLiteral("http://127.0.0.1:%1/small.txt").arg(gPort).toUtf8();
}

// The class's fields of a plain GET in its order: its encoding and agent, libcurl's Accept blanked.
curl_slist* classRequestFields() {
    const QByteArray agent = "User-Agent: " + HQHTTPRequest::defaultUserAgentString().toUtf8();
    curl_slist* fields = curl_slist_append(nullptr, "Accept-Encoding: gzip");
    fields = curl_slist_append(fields, agent.constData());
    return curl_slist_append(fields, "Accept:");
}

// One reused handle sending `fields` (none: libcurl's own), which it frees at the end.
double throughReusedHandle(curl_slist* fields) {
    const QByteArray url = smallUrl();
    const auto start = std::chrono::steady_clock::now();
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    if (fields)
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, fields);
    for (int i = 0; i < kRequests; ++i) {
        curl_easy_setopt(easy, CURLOPT_URL, url.constData());
        curl_easy_perform(easy);
    }
    curl_easy_cleanup(easy);
    curl_slist_free_all(fields);
    return secondsSince(start);
}
// Not inlined: instruction counts can be taken of each alone (--toggle-collect='*throughBareLibcurl*',
// '*throughHandleWithItsOwnFields*').
[[gnu::noinline]] double throughBareLibcurl() {
    return throughReusedHandle(classRequestFields());
}
[[gnu::noinline]] double throughHandleWithItsOwnFields() {
    return throughReusedHandle(nullptr);
}

// The transport's own set-up of a handle, for the two ways of driving libcurl alone.
struct TransportLikeHandle {
    struct Received {
        QByteArray head, body;
    };
    static size_t keep(char* data, size_t size, size_t count, void* into) {
        static_cast<QByteArray*>(into)->append(data, static_cast<qsizetype>(size * count));
        return size * count;
    }
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* locks) {
        static_cast<std::mutex*>(locks)[data % 8].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* locks) {
        static_cast<std::mutex*>(locks)[data % 8].unlock();
    }

    explicit TransportLikeHandle(const QByteArray& url) {
        share = curl_share_init();
        curl_share_setopt(share, CURLSHOPT_LOCKFUNC, lock);
        curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, unlock);
        curl_share_setopt(share, CURLSHOPT_USERDATA, locks);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
        curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
        curl_easy_setopt(easy, CURLOPT_HTTP_TRANSFER_DECODING, 1L);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, keep);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, keep);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, &received.head);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &received.body);
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
        curl_easy_setopt(easy, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_2);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(easy, CURLOPT_SHARE, share);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errors);
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(0));
        fields = classRequestFields();
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, fields);
        curl_easy_setopt(easy, CURLOPT_URL, url.constData());
    }
    ~TransportLikeHandle() {
        curl_easy_setopt(easy, CURLOPT_SHARE, nullptr);
        curl_easy_cleanup(easy);
        curl_share_cleanup(share);
        curl_slist_free_all(fields);
    }
    // The status of the last response, after its head and body were kept.
    long status() const {
        long code = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
        return received.body.isEmpty() || received.head.isEmpty() ? 0 : code;
    }

    CURL* easy = nullptr;
    CURLSH* share = nullptr;
    std::mutex locks[8];
    curl_slist* fields = nullptr;
    char errors[CURL_ERROR_SIZE] = {};
    Received received;
};

// Nothing when a request fails.
std::optional<double> throughLibcurlAlone(bool blocking) {
    TransportLikeHandle handle(smallUrl());
    CURLM* multi = blocking ? nullptr : curl_multi_init();
    const auto start = std::chrono::steady_clock::now();
    bool failed = false;
    for (int i = 0; i < kRequests && !failed; ++i) {
        handle.received = {};
        if (blocking) {
            curl_easy_perform(handle.easy);
        } else {
            curl_multi_add_handle(multi, handle.easy);
            for (bool done = false; !done;) {
                int running = 0;
                curl_multi_perform(multi, &running);
                int queued = 0;
                while (CURLMsg* message = curl_multi_info_read(multi, &queued))
                    done = done || message->msg == CURLMSG_DONE;
                long wait = 0;
                if (!done && curl_multi_timeout(multi, &wait) == CURLM_OK)
                    curl_multi_poll(multi, nullptr, 0, wait < 0 ? 1000 : static_cast<int>(wait) + 1, nullptr);
            }
            curl_multi_remove_handle(multi, handle.easy);
        }
        failed = handle.status() != 200;
    }
    const double seconds = secondsSince(start);
    if (multi)
        curl_multi_cleanup(multi);
    if (failed) {
        std::fprintf(stderr, "libcurl alone: request failed\n");
        return std::nullopt;
    }
    return seconds;
}

// Nothing when a request fails.
std::optional<double> throughTheClass(int logLevel) {
    const auto url = fnd::Url::fromString(QString::fromUtf8(smallUrl()));
    const auto logger = TvnLogManager::sharedLogger();
    const int previousLevel = logger->logLevel();
    logger->setLogLevel(logLevel);
    std::optional<double> seconds;
    const auto start = std::chrono::steady_clock::now();
    bool failed = false;
    for (int i = 0; i < kRequests && !failed; ++i) {
        auto request = HQHTTPRequest::requestWithURL(url);
        request->startSynchronous();
        if (request->responseStatusCode() != 200) {
            const QByteArray why = request->error() ? request->error()->description().toUtf8() : QByteArray();
            std::fprintf(stderr, "request failed: %d %s\n", request->responseStatusCode(), why.constData());
            failed = true;
        }
    }
    if (!failed)
        seconds = secondsSince(start);
    TVNLOG_flush();
    logger->setLogLevel(previousLevel);
    return seconds;
}

// One round of the class at each level, under names of their own: instruction counts can be taken
// of either alone (valgrind --tool=callgrind --toggle-collect='*classRoundAtError*').
[[gnu::noinline]] std::optional<double> classRoundAtError() {
    return throughTheClass(TVNLOG_ERROR);
}
[[gnu::noinline]] std::optional<double> classRoundAtInfo() {
    return throughTheClass(TVNLOG_INFO);
}

// The calling thread's time on a processor and waiting for one, in nanoseconds (the kernel's
// scheduler statistics; zeros where it keeps none).
struct ThreadTimes {
    double running = 0, runnable = 0;
};
ThreadTimes threadTimes() {
    ThreadTimes times;
    if (std::FILE* file = std::fopen("/proc/thread-self/schedstat", "r")) {
        if (std::fscanf(file, "%lf %lf", &times.running, &times.runnable) != 2)
            times = {};
        std::fclose(file);
    }
    return times;
}

// One side alone (`--only=`): its rounds' median and fastest, and each round's split of its time
// per request (on a processor, ready but waiting for one, asleep until the server's answer came).
void BM_OneSide(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<double> rounds;
        for (int round = 0; round < kRounds; ++round) {
            const ThreadTimes before = threadTimes();
            const auto seconds =
                gOnly == Only::Bare ? std::optional<double>(throughBareLibcurl()) : classRoundAtError();
            const ThreadTimes after = threadTimes();
            if (!seconds) {
                state.SkipWithError("request failed");
                return;
            }
            rounds.push_back(*seconds);
            const double running = (after.running - before.running) / 1e3 / kRequests;
            const double runnable = (after.runnable - before.runnable) / 1e3 / kRequests;
            std::printf("round %d: %.1f us a request, of which %.1f running, %.1f waiting for a processor, "
                        "%.1f asleep\n",
                        round + 1, *seconds * 1e6 / kRequests, running, runnable,
                        *seconds * 1e6 / kRequests - running - runnable);
        }
        (gOnly == Only::Bare ? gBare : gAtError) = summarise(rounds);
    }
}

void BM_InterleavedRounds(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<double> bare, ownFields, atError, atInfo, blocking, multi;
        for (int round = 0; round < kRounds; ++round) {
            bare.push_back(throughBareLibcurl());
            ownFields.push_back(throughHandleWithItsOwnFields());
            const auto error = classRoundAtError();
            const auto info = classRoundAtInfo();
            const auto alone = throughLibcurlAlone(true);
            const auto driven = throughLibcurlAlone(false);
            if (!error || !info || !alone || !driven) {
                state.SkipWithError("request failed");
                return;
            }
            atError.push_back(*error);
            atInfo.push_back(*info);
            blocking.push_back(*alone);
            multi.push_back(*driven);
        }
        gBare = summarise(bare);
        gBareOwnFields = summarise(ownFields);
        gAtError = summarise(atError);
        gAtInfo = summarise(atInfo);
        gBlocking = summarise(blocking);
        gMulti = summarise(multi);
        state.counters["bare_ms"] = gBare.median * 1000;
        state.counters["class_error_ms"] = gAtError.median * 1000;
        state.counters["class_info_ms"] = gAtInfo.median * 1000;
        state.counters["ratio_error"] = gAtError.median / gBare.median;
        state.counters["ratio_info"] = gAtInfo.median / gBare.median;
    }
}
} // namespace

int main(int argc, char** argv) {
    // `--only=bare|class`, taken out before the benchmark library sees the arguments.
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (!argument.startsWith("--only="))
            continue;
        const QByteArray side = argument.mid(7);
        if (side != "bare" && side != "class") {
            std::fprintf(stderr, "--only takes bare or class, not %s\n", side.constData());
            return 2;
        }
        gOnly = side == "bare" ? Only::Bare : Only::Class;
        std::copy(argv + i + 1, argv + argc + 1, argv + i);
        --argc;
        break;
    }
    if (gOnly == Only::Both)
        benchmark::RegisterBenchmark("BM_InterleavedRounds", BM_InterleavedRounds)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    else
        benchmark::RegisterBenchmark(gOnly == Only::Bare ? "BM_BareOnly" : "BM_ClassAtErrorOnly", BM_OneSide)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    QTemporaryDir directory;
    // nginx's workers run as another user when started by root: they must enter the folder of the
    // document root (entered by anyone, listed by its owner only).
    QFile::setPermissions(directory.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                                QFileDevice::ExeOther);
    QTemporaryDir dataRoot;
    // The log files go to a temporary folder, never to the user's data.
    qputenv("VESQUOR_DATA_ROOT", dataRoot.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    TvnLogManager::TvnLoggerInitialize();
    // File only: the console copy of the INFO run's lines would drown the report.
    TvnLogManager::sharedLogger()->setLoggingMode(1);
    char python[] = "/usr/bin/python3";
    QByteArray script = QByteArrayLiteral(VESQUOR_HTTP_PEERS_SCRIPT);
    QByteArray kind = "nginx";
    QByteArray dir = directory.path().toLocal8Bit();
    char* args[] = {python, script.data(), kind.data(), dir.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, python, nullptr, nullptr, args, environ) != 0)
        return 1;
    QFile portFile(directory.filePath(QStringLiteral("nginx.port")));
    for (int i = 0; i < 600 && !portFile.exists(); ++i)
        QThread::msleep(50);
    if (portFile.open(QIODevice::ReadOnly))
        gPort = QString::fromUtf8(portFile.readAll()).split(u' ').value(0).toInt();
    net::ProxyResolver::setSystemConfigurationForTesting(net::SystemProxyConfiguration{});
    benchmark::Initialize(&argc, argv);
    if (gPort > 0) {
        benchmark::RunSpecifiedBenchmarks();
        if (gOnly != Only::Both) {
            const Summary& side = gOnly == Only::Bare ? gBare : gAtError;
            std::printf("\n%d keep-alive GETs, %s alone, median (fastest) of %d rounds: %.1f ms (%.1f)\n",
                        kRequests, gOnly == Only::Bare ? "the bare handle" : "the class at ERROR", kRounds,
                        side.median * 1000, side.fastest * 1000);
        } else if (gBare.median > 0) {
            std::printf("\n%d keep-alive GETs, median (fastest) of %d interleaved rounds:\n", kRequests,
                        kRounds);
            std::printf("  one reused bare libcurl easy handle  %8.1f ms (%.1f)\n", gBare.median * 1000,
                        gBare.fastest * 1000);
            std::printf(
                "  the same, libcurl's own fields only  %8.1f ms (%.1f)  (the class at ERROR %.2f of it)\n",
                gBareOwnFields.median * 1000, gBareOwnFields.fastest * 1000,
                gAtError.median / gBareOwnFields.median);
            std::printf("  HQHTTPRequest, log level ERROR       %8.1f ms (%.1f)  ratio %.2f\n",
                        gAtError.median * 1000, gAtError.fastest * 1000, gAtError.median / gBare.median);
            std::printf("  HQHTTPRequest, log level INFO        %8.1f ms (%.1f)  ratio %.2f\n",
                        gAtInfo.median * 1000, gAtInfo.fastest * 1000, gAtInfo.median / gBare.median);
            std::printf("libcurl alone, a handle set up as the transport sets its own:\n");
            std::printf("  blocking (curl_easy_perform)         %8.1f ms (%.1f)  ratio %.2f\n",
                        gBlocking.median * 1000, gBlocking.fastest * 1000, gBlocking.median / gBare.median);
            std::printf("  through a multi handle, as the loop  %8.1f ms (%.1f)  ratio %.2f\n",
                        gMulti.median * 1000, gMulti.fastest * 1000, gMulti.median / gBare.median);
        }
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    return gPort > 0 ? 0 : 1;
}
