// What the benchmarks that compare with a reference share: a data root of their own with the logger
// off while they run, and each benchmark's time per iteration for the ratios printed after the run.
#pragma once

#include "logging/TvnLog.h"
#include "logging/TvnLogManager.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>
#include <optional>
#include <string>

namespace benchsupport {

// A temporary data root and the Qt application, with the logger started and then turned off, so
// that log files never go to the user's data and log writes do not fall on the measured code.
class QuietEnvironment {
public:
    QuietEnvironment(int& argc, char** argv) {
        qputenv("VESQUOR_DATA_ROOT", root_.path().toLocal8Bit());
        app_.emplace(argc, argv);
        TVN_LOG(TVNLOG_INFO, u"benchmark start");
        if (auto logger = TvnLogManager::sharedLogger())
            logger->setEnabled(false);
    }
    const QTemporaryDir& root() const { return root_; }

private:
    QTemporaryDir root_;
    std::optional<QCoreApplication> app_;
};

// Runs the benchmarks the command line selects and answers each one's real time per iteration (in
// its own unit), by benchmark name.
inline std::map<std::string, double> runBenchmarks(int& argc, char** argv) {
    class Reporter : public benchmark::ConsoleReporter {
    public:
        void ReportRuns(const std::vector<Run>& runs) override {
            for (const Run& run : runs)
                perIteration[run.benchmark_name()] = run.GetAdjustedRealTime();
            ConsoleReporter::ReportRuns(runs);
        }
        std::map<std::string, double> perIteration;
    };
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return reporter.perIteration;
}

} // namespace benchsupport
