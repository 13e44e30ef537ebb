// What the benchmarks that compare with a reference share: a data root of their own with the logger
// set up as the application has it, and each benchmark's time per iteration for the ratios printed
// after the run.
#pragma once

#include "logging/TvnLog.h"
#include "logging/TvnLogManager.h"

#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace benchsupport {

// Starts the logger with the application's settings (its default level, file logging) in the
// current data root; only the console copy is turned off, which would drown the report. Says so on
// standard output.
inline void startApplicationLogging() {
    TvnLogManager::TvnLoggerInitialize();
    const auto logger = TvnLogManager::sharedLogger();
    if (!logger) {
        std::printf("logging: off (the logger did not start)\n");
        return;
    }
    logger->setLoggingMode(1);
    std::printf("logging: to a file at level %d, the application's default (console copy off)\n",
                logger->logLevel());
}

// A temporary data root and the Qt application, with the logger as the application has it (its log
// files go to the temporary root, never to the user's data).
class ApplicationEnvironment {
public:
    ApplicationEnvironment(int& argc, char** argv) {
        qputenv("VESQUOR_DATA_ROOT", root_.path().toLocal8Bit());
        app_.emplace(argc, argv);
        startApplicationLogging();
        TVN_LOG(TVNLOG_INFO, u"benchmark start");
    }
    ~ApplicationEnvironment() { TVNLOG_flush(); }
    const QTemporaryDir& root() const { return root_; }

private:
    QTemporaryDir root_;
    std::optional<QCoreApplication> app_;
};

// Runs `work` again and again for `seconds` (at least once) before a benchmark's timed loop, so that
// both sides of a comparison are measured warm (Google Benchmark's own warm-up option is not
// honoured by every version of the library).
template <typename Work> void warmUp(double seconds, Work&& work) {
    const auto start = std::chrono::steady_clock::now();
    do {
        work();
    } while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds);
}

// The middle value (the upper one of an even count); 0 for none.
inline double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Each benchmark's processor time per iteration (in its own unit) of the last runBenchmarks, by name.
inline std::map<std::string, double>& cpuPerIteration() {
    static std::map<std::string, double> times;
    return times;
}

// Runs the benchmarks the command line selects and answers each one's real time per iteration (in
// its own unit), by benchmark name.
inline std::map<std::string, double> runBenchmarks(int& argc, char** argv) {
    class Reporter : public benchmark::ConsoleReporter {
    public:
        void ReportRuns(const std::vector<Run>& runs) override {
            for (const Run& run : runs) {
                perIteration[run.benchmark_name()] = run.GetAdjustedRealTime();
                cpuPerIteration()[run.benchmark_name()] = run.GetAdjustedCPUTime();
            }
            ConsoleReporter::ReportRuns(runs);
        }
        std::map<std::string, double> perIteration;
    };
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return reporter.perIteration;
}

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"); 0 when it cannot be read.
inline long statusKiB(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray name = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').value(0).toLong();
    return 0;
}

// Starts the peak resident memory (VmHWM) again from the resident memory now (Linux's clear_refs);
// false when the kernel refused.
inline bool resetPeakResident() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// What a memory child prints last ("BASE <KiB> PEAK <KiB>"): the resident memory before its work and the
// peak of the whole process.
struct MemoryFigures {
    long baseKiB = 0;
    long peakKiB = 0;
};

// Runs the program again as one side's memory child (`program --memory <side> [extra]`); nothing when
// it failed.
inline std::optional<MemoryFigures> memoryOfChild(const char* program, const char* side,
                                                  const char* extra = nullptr) {
    QProcess child;
    QStringList arguments{QStringLiteral("--memory"), QString::fromLatin1(side)};
    if (extra)
        arguments << QString::fromLatin1(extra);
    child.start(QString::fromLocal8Bit(program), arguments);
    if (!child.waitForFinished(600000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return std::nullopt;
    // Its last line (the logger may say where it logs before).
    const QList<QByteArray> words = child.readAllStandardOutput().trimmed().split('\n').last().split(' ');
    if (words.size() != 4 || words[0] != "BASE" || words[2] != "PEAK")
        return std::nullopt;
    return MemoryFigures{words[1].toLong(), words[3].toLong()};
}

// Seconds on the steady clock since `start`.
inline double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A program run to its end by runProgram(): its wall time, its peak resident memory, its CPU time
// (user and system) and its standard output.
struct Run {
    double seconds = 0;
    long peakKiB = 0;
    double cpuSeconds = 0; // user and system time of the whole process
    QByteArray output;
};

// Runs a program to its end, its standard output captured; nothing when it failed.
inline std::optional<Run> runProgram(std::vector<QByteArray> args) {
    int out[2];
    if (pipe(out) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const auto start = std::chrono::steady_clock::now();
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return std::nullopt;
    }
    Run run;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0)
        run.output.append(buffer, n);
    close(out[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.seconds = secondsSince(start);
    run.peakKiB = usage.ru_maxrss;
    run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return run;
}

} // namespace benchsupport
