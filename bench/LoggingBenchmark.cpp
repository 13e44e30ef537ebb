// Cost of a log call to its caller, next to a plain buffered write of the same line to a file.
//
// Reported, not asserted: each accepted-call figure is printed with its ratio to the plain write
// measured in the same run, and the filtered-out call (level above the current level) in
// nanoseconds. The logger never blocks its callers: lines beyond its bounded queue are dropped, and
// the number dropped is printed too.
#include "logging/TvnLog.h"
#include "logging/TvnLogManager.h"
#include "logging/framework/LogFramework.h"

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>

#include <cstdio>
#include <map>
#include <mutex>
#include <string>

namespace {

std::FILE* gPlainFile = nullptr;
std::mutex gPlainMutex;

void BM_FilteredOut(benchmark::State& state) {
    for (auto _ : state)
        TVN_LOG(TVNLOG_DETAIL, u"filtered %d %@", 42, QStringLiteral("text"));
}

void BM_TvnLogAccepted(benchmark::State& state) {
    int i = 0;
    for (auto _ : state)
        TVN_LOG(TVNLOG_INFO, u"Sync of folder %@ finished with status %d", QStringLiteral("Inbox"), ++i);
}

void BM_PlainBufferedWrite(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) {
        const QByteArray line = fnd::format(u"Sync of folder %@ finished with status %d", QStringLiteral("Inbox"), ++i).toUtf8();
        std::lock_guard lock(gPlainMutex);
        std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), gPlainFile);
        std::fputc('\n', gPlainFile);
    }
}

BENCHMARK(BM_FilteredOut)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_TvnLogAccepted)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_PlainBufferedWrite)->Threads(1)->Threads(8)->UseRealTime();

// Keeps every run's time per iteration so that the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            perCall[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> perCall;
};

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir root;
    qputenv("VESQUOR_DATA_ROOT", root.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    gPlainFile = std::fopen(QFile::encodeName(root.filePath(QStringLiteral("plain.log"))).constData(), "w");

    TVN_LOG(TVNLOG_INFO, u"benchmark start"); // starts the logger with its default settings
    // File only: the console copy of a million lines would drown the report.
    TvnLogManager::sharedLogger()->setLoggingMode(1);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    TVNLOG_flush();

    std::printf("\nLog call cost against a plain buffered write of the same line (same run):\n");
    for (const char* threads : {"threads:1", "threads:8"}) {
        const double log = reporter.perCall[std::string("BM_TvnLogAccepted/real_time/") + threads];
        const double plain = reporter.perCall[std::string("BM_PlainBufferedWrite/real_time/") + threads];
        const double filtered = reporter.perCall[std::string("BM_FilteredOut/real_time/") + threads];
        if (plain > 0)
            std::printf("  %-9s  accepted %8.1f ns, plain write %8.1f ns, ratio %.2f; filtered out %6.1f ns\n", threads,
                        log, plain, log / plain, filtered);
    }
    std::printf("  lines dropped by the bounded queue: %zu\n", logfw::LogFramework::shared().droppedMessageCount());
    std::fclose(gPlainFile);
    return 0;
}
