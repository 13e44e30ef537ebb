// Peer programs the tests start (python3 servers, nginx, squid, the real ActiveSync server's
// scripts): started with posix_spawn, their output kept in a log file, and waited for with a time
// limit that grows with the machine's load. A peer that does not come up fails the test that needs
// it with a message naming the peer, what went wrong and what it printed; no test goes on with a
// port it never got.
#pragma once

#include "TestSupport.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <optional>
#include <stdexcept>
#include <sys/types.h>

namespace testsupport {

// Why a peer is not there. Thrown from a test body, gtest reports its text as the failure.
class PeerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The trimmed text of a file, or nothing when it is missing or empty.
std::optional<QString> readTrimmed(const QString& path);

// Waits until `ready` gives a value (a port, say), while `alive` holds, for at most
// loadScaledTimeout(seconds). Throws PeerError naming `name`, saying whether it ended or is too
// slow, with the end of the log at `logPath`.
QString waitForPeer(const QString& name, const std::function<std::optional<QString>()>& ready,
                    const std::function<bool()>& alive, const QString& logPath, double seconds);

// What a program run to its end left behind.
struct ProgramResult {
    // Its exit code, or -1 when a signal ended it.
    int exitCode = -1;
    QByteArray output; // its standard output
    QByteArray errors; // its standard error
};

// Runs `arguments` (the program is looked up on PATH) to its end with posix_spawn, never fork (a
// fork of a many-threaded process is what thread checkers cannot follow), with `environment`
// ("NAME=value") set in this process's (replacing what it has of those names; "NAME" alone removes
// it). Nothing when it cannot start or is still running after loadScaledTimeout(seconds) (it is killed
// then).
std::optional<ProgramResult> runProgram(const QStringList& arguments, double seconds = 60,
                                        const QStringList& environment = {});

// khard, the device address book's reader, over one collection folder of a vdir, with a
// configuration of its own written into `home` (also its HOME): what it left behind, or nothing when
// it could not run.
std::optional<ProgramResult> runKhard(const QString& collection, const QStringList& arguments,
                                      const QString& home);

class PeerProcess {
public:
    enum class Mode {
        // A child of this process: killed when it ends (SIGKILL by the peer's own request, or the
        // closed standard input), or by the destructor.
        Child,
        // In a session of its own, outliving this process: for peers shared by the test processes
        // of a ctest run, stopped by the run's clean-up.
        Detached,
    };

    // Starts `arguments` (the program is looked up on PATH) with its standard output and error
    // appended to `logPath`, and `environment` ("NAME=value", or "NAME" to remove it) set in this process's;
    // a Child's standard input is a pipe this object holds open. With an empty `logPath` a Child's standard
    // output is a pipe read by readLine() and its standard error is this process's. Throws
    // PeerError when the program cannot be started.
    PeerProcess(QString name, const QStringList& arguments, QString logPath, Mode mode = Mode::Child,
                const QStringList& environment = {});
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    pid_t pid() const { return pid_; }
    const QString& logPath() const { return logPath_; }
    // Whether the process still runs (a Child that ended is reaped here).
    bool running();
    // waitForPeer for this process.
    QString waitUntilReady(const std::function<std::optional<QString>()>& ready, double seconds = 60);
    // Waits up to loadScaledTimeout(seconds) for a program that ends by itself (a set-up script):
    // its exit code, or -1 when a signal ended it. Throws PeerError when it is still running then
    // (it is killed).
    int waitForExit(double seconds);
    // Closes the standard input and waits up to `seconds` for the end, then kills it.
    void stop(double seconds = 3);
    // The next line of a piped standard output (without its end), waiting up to `seconds` (not
    // scaled: callers time what the child does); nothing at its end or when none came in time.
    std::optional<QByteArray> readLine(double seconds);

private:
    QString name_;
    QString logPath_;
    Mode mode_;
    pid_t pid_ = 0;
    int stdinWrite_ = -1;
    int stdoutRead_ = -1;
    QByteArray pending_; // read from the output pipe, not yet returned as a line
    bool ended_ = false;
    int exitCode_ = -1;
};

} // namespace testsupport
