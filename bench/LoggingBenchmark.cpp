// A log line from the call until it is in its file, next to the same CSV line written through stdio.
//
// Reported, not asserted. Each iteration logs a batch of lines per thread and waits until the logger
// has written them (TVNLOG_flush), so the time per line covers the whole path: the call, the queue,
// the logging thread, the formatting and the file. The reference writes the same CSV line as the
// logger's file has it (the time of the call to the millisecond with its zone, the module, the level,
// the function, the quoted message, the application state, the queue, the thread, the application,
// the file and the line) with the C library's own formatting (clock_gettime, localtime_r and strftime once a
// second, snprintf) to a buffered stdio stream on the calling thread, and flushes it after each batch.
// Per-line figures are printed with their ratio to the reference measured in the same run, for one
// thread and several. The bare message written alone (the reference until the CSV line's) is run
// and printed beside.
//
// The logger never blocks its callers: a line that finds its bounded queue full is dropped. The
// batches are far below the queue's bound, so no line should be; the lines dropped during the runs
// are counted and printed. The call filtered out by level is timed on its own. Each is run five
// times, interleaved, and the medians are compared.
#include "logging/TvnLog.h"
#include "logging/TvnLogManager.h"
#include "logging/framework/LogFramework.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

// Lines per thread and iteration: enough to amortise the wait for the writer, far below the queue's
// bound with every thread at once.
constexpr int kBatch = 256;
constexpr int kThreads = 4;
static_assert(kBatch * kThreads * 4 < static_cast<int>(logfw::LogFramework::kMaxQueuedMessages));

std::FILE* gPlainFile = nullptr;
std::FILE* gCsvFile = nullptr;
std::mutex gPlainMutex;

void BM_FilteredOut(benchmark::State& state) {
    for (auto _ : state)
        TVN_LOG(TVNLOG_DETAIL, u"filtered %d %@", 42, QStringLiteral("text"));
}

void BM_LoggedAndWritten(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) {
        for (int n = 0; n < kBatch; ++n)
            TVN_LOG(TVNLOG_INFO, u"Sync of folder %@ finished with status %d", QStringLiteral("Inbox"), ++i);
        TVNLOG_flush(); // until every line queued so far is in the file
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_PlainBufferedWrite(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) {
        for (int n = 0; n < kBatch; ++n) {
            const QByteArray line =
                fnd::format(u"Sync of folder %@ finished with status %d", QStringLiteral("Inbox"), ++i)
                    .toUtf8();
            std::lock_guard lock(gPlainMutex);
            std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), gPlainFile);
            std::fputc('\n', gPlainFile);
        }
        std::lock_guard lock(gPlainMutex);
        std::fflush(gPlainFile);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

// The logger's file line for one call, made with the C library alone: the caller's clock read, the
// time in the local zone to the millisecond (the second's text made once a second, as the logger does), the
// message formatted and quoted, the other fields as the logger writes them, then one fwrite (stdio's own
// lock) of the whole line.
void writeCsvLine(std::FILE* file, const char* function, const char* sourceFile, unsigned line, int status) {
    thread_local const unsigned long threadId = static_cast<unsigned long>(::syscall(SYS_gettid));
    thread_local const char* const state = ::getpid() == static_cast<pid_t>(threadId) ? "Active" : "-";
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // The second's text (and its zone) made once a second, as the logger makes it.
    thread_local time_t cachedSecond = -1;
    thread_local char second[32];
    thread_local char zone[8];
    if (now.tv_sec != cachedSecond) {
        std::tm local{};
        ::localtime_r(&now.tv_sec, &local);
        std::strftime(second, sizeof second, "%Y-%m-%dT%H:%M:%S", &local);
        std::strftime(zone, sizeof zone, "%z", &local);
        cachedSecond = now.tv_sec;
    }
    char message[128];
    const int messageSize =
        std::snprintf(message, sizeof message, "Sync of folder %s finished with status %d", "Inbox", status);
    // The message in double quotes, inner ones doubled.
    char quoted[2 * sizeof message + 2];
    int q = 0;
    quoted[q++] = '"';
    for (int i = 0; i < messageSize && i < static_cast<int>(sizeof message) - 1; ++i) {
        if (message[i] == '"')
            quoted[q++] = '"';
        quoted[q++] = message[i];
    }
    quoted[q++] = '"';
    quoted[q] = '\0';
    char text[512];
    const int size =
        std::snprintf(text, sizeof text, "\" %s.%03ld%s \",%s,%s (%d),%s,%s,%s,%s,%lx,%s,%s,%u\n", second,
                      now.tv_nsec / 1000000, zone, "Vesquor", "INFO", 4, function, quoted, state, "",
                      threadId, "bench_logging", sourceFile, line);
    std::fwrite(text, 1, static_cast<size_t>(std::min<int>(size, sizeof text - 1)), file);
}

void BM_CsvLineThroughStdio(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) {
        for (int n = 0; n < kBatch; ++n)
            writeCsvLine(gCsvFile, __func__, __FILE__, __LINE__, ++i);
        std::fflush(gCsvFile);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

BENCHMARK(BM_FilteredOut)->Threads(1)->Threads(kThreads)->UseRealTime();
BENCHMARK(BM_LoggedAndWritten)->Threads(1)->Threads(kThreads)->UseRealTime();
BENCHMARK(BM_PlainBufferedWrite)->Threads(1)->Threads(kThreads)->UseRealTime();
BENCHMARK(BM_CsvLineThroughStdio)->Threads(1)->Threads(kThreads)->UseRealTime();

// Keeps what each run measured so that the ratios can be printed at the end: nanoseconds per call
// for the filtered-out call; for the others, nanoseconds of wall time per line with all threads
// writing at once (an iteration is a batch from every thread).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // The median of the repetitions when there are several (the machine's load varies).
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
                continue;
            const bool batched = run.counters.count("items_per_second") > 0;
            const double perIteration = run.GetAdjustedRealTime(); // nanoseconds, the default unit
            nanoseconds[run.run_name.str()] =
                batched ? perIteration / (kBatch * static_cast<double>(run.threads)) : perIteration;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> nanoseconds;
};

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir root;
    qputenv("VESQUOR_DATA_ROOT", root.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    gPlainFile = std::fopen(QFile::encodeName(root.filePath(QStringLiteral("plain.log"))).constData(), "w");
    gCsvFile = std::fopen(QFile::encodeName(root.filePath(QStringLiteral("stdio.csv"))).constData(), "w");

    TVN_LOG(TVNLOG_INFO, u"benchmark start"); // starts the logger with its default settings
    // File only: the console copy of the lines would drown the report.
    TvnLogManager::sharedLogger()->setLoggingMode(1);
    TVNLOG_flush();
    const std::size_t droppedBefore = logfw::LogFramework::shared().droppedMessageCount();
    // Five repetitions in random interleaving unless asked otherwise: a change in the machine's load
    // falls on the logger and the reference alike; the ratios use the medians.
    std::vector<char*> args(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=5";
    std::string interleaving = "--benchmark_enable_random_interleaving=true";
    bool repetitionsGiven = false;
    for (int i = 1; i < argc; ++i)
        repetitionsGiven = repetitionsGiven || std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0;
    if (!repetitionsGiven) {
        args.push_back(repetitions.data());
        args.push_back(interleaving.data());
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    TVNLOG_flush();
    const std::size_t dropped = logfw::LogFramework::shared().droppedMessageCount() - droppedBefore;

    std::printf(
        "\nA log line until it is in its file, against the same CSV line (time with milliseconds and zone, "
        "module, level, function, quoted message, state, queue, thread, application, file, line) made "
        "with clock_gettime, localtime_r and strftime (once a second) and snprintf, written through stdio on "
        "the "
        "calling thread, flushed after each batch of %d (same run; the bare message alone, formatted "
        "by Qt and written through stdio, beside):\n",
        kBatch);
    for (const std::string& threads : {std::string("threads:1"), "threads:" + std::to_string(kThreads)}) {
        const double logged = reporter.nanoseconds["BM_LoggedAndWritten/real_time/" + threads];
        const double csv = reporter.nanoseconds["BM_CsvLineThroughStdio/real_time/" + threads];
        const double plain = reporter.nanoseconds["BM_PlainBufferedWrite/real_time/" + threads];
        const double filtered = reporter.nanoseconds["BM_FilteredOut/real_time/" + threads];
        if (logged > 0 && csv > 0 && plain > 0)
            std::printf(
                "  %-9s  logged and written %9.1f ns per line, CSV line through stdio %7.1f ns, ratio %.2f "
                "(aim: 1.5); bare message %7.1f ns, ratio %.2f; filtered out %6.1f ns\n",
                threads.c_str(), logged, csv, logged / csv, plain, logged / plain, filtered);
    }
    std::printf("  lines dropped by the bounded queue during the runs: %zu\n", dropped);
    std::fclose(gPlainFile);
    std::fclose(gCsvFile);
    return 0;
}
