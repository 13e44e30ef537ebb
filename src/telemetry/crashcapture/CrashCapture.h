// Crash capture: a signal handler installed at start-up that records a crash, and the report made
// from that record at the next start.
//
// install() opens "<folder>/crash.raw" beforehand (an earlier, unreported record is first moved
// aside as "crash-<n>.raw"), sets up an alternate signal stack and handles SIGSEGV, SIGBUS, SIGILL,
// SIGFPE and SIGABRT. The handler uses only async-signal-safe calls: it writes the process facts
// prepared at install time, the signal, the fault address, the return addresses found by
// libunwind's local unwinding and a copy of /proc/self/maps into that file, then restores the
// default action and raises the signal again, so the process still ends as it would have.
//
// At the next start pendingReports() turns every record into the report text the crash reporter
// expects ("Incident Identifier:", "CrashReporter Key:   TODO", "Process:", "Identifier:",
// "Exception Type:", the crashed thread's frames symbolised with libdw, "Binary Images:");
// reportPendingCrashes() hands them to the crash reporter as the management layer's crash callback
// does, and removes the records.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <memory>
#include <optional>
#include <vector>

class CrashReportingService;

namespace CrashCapture {

struct PendingReport {
    QString crashUuid;
    QString processName;
    QString text;
    QString recordPath; // the raw record it came from
};

// Caches/"CrashCapture" under the data root.
QString defaultDirectory();
// Installs the handler writing into `directory`; false (with a message on stderr) when the record
// file or the signal stack cannot be set up.
bool install(const QString& directory = defaultDirectory());
// The reports of the records in `directory` (the one being written by this process excluded).
std::vector<PendingReport> pendingReports(const QString& directory = defaultDirectory());
// For each pending report, when crash reporting is allowed: the analytics crash event, then the
// report stored and the reporter started; the records are removed. The number of reports handed over.
int reportPendingCrashes(const std::shared_ptr<CrashReportingService>& service,
                         const QString& directory = defaultDirectory());

// One frame as symbolised with libdw (exposed for tests).
struct Frame {
    quint64 address = 0;
    QString module; // the file of the mapping
    quint64 moduleBase = 0;
    QString symbol; // demangled; empty when unknown
    quint64 symbolOffset = 0;
    QString sourceFile;
    int sourceLine = 0;
};
// Symbolises return addresses against a /proc/<pid>/maps text; callers' addresses are looked up one
// byte back (inside the call).
std::vector<Frame> symbolise(const std::vector<quint64>& addresses, const QByteArray& maps);

} // namespace CrashCapture
