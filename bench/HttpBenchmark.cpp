// 1,000 sequential small GETs over one keep-alive connection to a local nginx: through HQHTTPRequest
// and through a bare libcurl easy handle. Reported as a ratio, never asserted.
//
// The class's run is measured twice: with the log level at ERROR (the class against bare libcurl,
// which logs nothing) and at the default INFO level, where each request also writes its status lines
// (the logger's own cost is measured by bench_logging).
#include "logging/TvnLog.h"
#include "logging/TvnLogManager.h"
#include "net/http/HQHTTPRequest.h"
#include "platform/net/ProxyResolver.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <benchmark/benchmark.h>
#include <csignal>
#include <cstdio>
#include <curl/curl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {
constexpr int kRequests = 1000;
int gPort = 0;
double gBareSeconds = 0;

size_t discard(char*, size_t size, size_t count, void*) {
    return size * count;
}

void BM_BareLibcurl(benchmark::State& state) {
    const QByteArray url = QStringLiteral("http://127.0.0.1:%1/small.txt").arg(gPort).toUtf8();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        CURL* easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard);
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
        for (int i = 0; i < kRequests; ++i) {
            curl_easy_setopt(easy, CURLOPT_URL, url.constData());
            curl_easy_perform(easy);
        }
        curl_easy_cleanup(easy);
        gBareSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
}

void runThroughTheClass(benchmark::State& state, int logLevel) {
    const auto url = fnd::Url::fromString(QStringLiteral("http://127.0.0.1:%1/small.txt").arg(gPort));
    const auto logger = TvnLogManager::sharedLogger();
    const int previousLevel = logger->logLevel();
    logger->setLogLevel(logLevel);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kRequests; ++i) {
            auto request = HQHTTPRequest::requestWithURL(url);
            request->startSynchronous();
            if (request->responseStatusCode() != 200) {
                const QByteArray why =
                    request->error() ? request->error()->description().toUtf8() : QByteArray();
                std::fprintf(stderr, "request failed: %d %s\n", request->responseStatusCode(),
                             why.constData());
                state.SkipWithError("request failed");
                break;
            }
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (gBareSeconds > 0)
            state.counters["ratio_to_bare_libcurl"] = seconds / gBareSeconds;
    }
    TVNLOG_flush();
    logger->setLogLevel(previousLevel);
}

void BM_HQHTTPRequest(benchmark::State& state) {
    runThroughTheClass(state, TVNLOG_ERROR);
}

void BM_HQHTTPRequestLoggingInfo(benchmark::State& state) {
    runThroughTheClass(state, TVNLOG_INFO);
}
BENCHMARK(BM_BareLibcurl)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HQHTTPRequest)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HQHTTPRequestLoggingInfo)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv) {
    QTemporaryDir directory;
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
    if (gPort > 0)
        benchmark::RunSpecifiedBenchmarks();
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    return gPort > 0 ? 0 : 1;
}
