// 1,000 sequential small GETs over one keep-alive connection to a local nginx: through HQHTTPRequest
// and through a bare libcurl easy handle. Reported as ratios, never asserted.
//
// The three measures run in interleaved rounds (the bare handle, the class with the log level at
// ERROR, the class at the default INFO level, where each request also writes its status lines; the
// logger's own cost is measured by bench_logging), so that a change in the machine's load falls on
// all of them alike; the median and the fastest round of each are printed, the ratios from the
// medians.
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
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {
constexpr int kRequests = 1000;
constexpr int kRounds = 5;
int gPort = 0;

struct Summary {
    double median = 0;
    double fastest = 0;
};
Summary gBare;
Summary gAtError;
Summary gAtInfo;

Summary summarise(std::vector<double> seconds) {
    std::sort(seconds.begin(), seconds.end());
    return {seconds[seconds.size() / 2], seconds.front()};
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

size_t discard(char*, size_t size, size_t count, void*) {
    return size * count;
}

QByteArray smallUrl() {
    return QStringLiteral("http://127.0.0.1:%1/small.txt").arg(gPort).toUtf8();
}

double throughBareLibcurl() {
    const QByteArray url = smallUrl();
    const auto start = std::chrono::steady_clock::now();
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    for (int i = 0; i < kRequests; ++i) {
        curl_easy_setopt(easy, CURLOPT_URL, url.constData());
        curl_easy_perform(easy);
    }
    curl_easy_cleanup(easy);
    return secondsSince(start);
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

void BM_InterleavedRounds(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<double> bare, atError, atInfo;
        for (int round = 0; round < kRounds; ++round) {
            bare.push_back(throughBareLibcurl());
            const auto error = throughTheClass(TVNLOG_ERROR);
            const auto info = throughTheClass(TVNLOG_INFO);
            if (!error || !info) {
                state.SkipWithError("request failed");
                return;
            }
            atError.push_back(*error);
            atInfo.push_back(*info);
        }
        gBare = summarise(bare);
        gAtError = summarise(atError);
        gAtInfo = summarise(atInfo);
        state.counters["bare_ms"] = gBare.median * 1000;
        state.counters["class_error_ms"] = gAtError.median * 1000;
        state.counters["class_info_ms"] = gAtInfo.median * 1000;
        state.counters["ratio_error"] = gAtError.median / gBare.median;
        state.counters["ratio_info"] = gAtInfo.median / gBare.median;
    }
}
BENCHMARK(BM_InterleavedRounds)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

int main(int argc, char** argv) {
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
    char python[] = "python3";
    QByteArray script = QByteArrayLiteral(VESQUOR_HTTP_PEERS_SCRIPT);
    QByteArray kind = "nginx";
    QByteArray dir = directory.path().toLocal8Bit();
    char* args[] = {python, script.data(), kind.data(), dir.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "python3", nullptr, nullptr, args, environ) != 0)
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
        if (gBare.median > 0) {
            std::printf("\n%d keep-alive GETs, median (fastest) of %d interleaved rounds:\n", kRequests,
                        kRounds);
            std::printf("  one reused bare libcurl easy handle  %8.1f ms (%.1f)\n", gBare.median * 1000,
                        gBare.fastest * 1000);
            std::printf("  HQHTTPRequest, log level ERROR       %8.1f ms (%.1f)  ratio %.2f\n",
                        gAtError.median * 1000, gAtError.fastest * 1000, gAtError.median / gBare.median);
            std::printf("  HQHTTPRequest, log level INFO        %8.1f ms (%.1f)  ratio %.2f\n",
                        gAtInfo.median * 1000, gAtInfo.fastest * 1000, gAtInfo.median / gBare.median);
        }
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    return gPort > 0 ? 0 : 1;
}
