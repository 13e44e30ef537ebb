/*
 * Starts helper programs with posix_spawnp and controls them through pipes, signals and waitpid.
 * runProgram runs one to its end and collects both outputs, while a PeerProcess stays up as long
 * as a test needs it. Child peers are held by a pipe on their standard input and listed for an
 * exit handler; detached ones get a session of their own and are left running. Waiting is done by
 * polling: waitForPeer and waitForExit ask running(), which also reaps the process and remembers
 * that it ended, so that its pid isn't signalled afterwards.
 */
#include "PeerProcess.h"

#include "platform/foundation/Date.h"

#include <QtCore/QFile>
#include <QtCore/QThread>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

extern char** environ;

namespace testsupport {

namespace {

// The children running now. Peers shared by a process's tests live in objects never destroyed;
// programs that do not watch their standard input (dnsmasq, dbus-daemon, python3-dbusmock) would
// outlive the process: killed when it exits.
std::mutex& childrenMutex() {
    // Allocated and not freed, like the set below: the exit handler and late destructors may need
    // them after other statics are gone.
    static auto* mutex = new std::mutex;
    return *mutex;
}

std::unordered_set<pid_t>& runningChildren() {
    static auto* children = new std::unordered_set<pid_t>;
    return *children;
}

void killRunningChildren() {
    std::lock_guard lock(childrenMutex());
    for (const pid_t pid : runningChildren()) {
        // Only a child of ours still running (a pid reaped already may belong to another process now).
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == 0)
            ::kill(pid, SIGKILL);
    }
    runningChildren().clear();
}

void addRunningChild(pid_t pid) {
    // A static's initializer runs once, so the handler is registered with the first child only.
    static const bool registered = std::atexit(killRunningChildren) == 0;
    (void)registered;
    std::lock_guard lock(childrenMutex());
    runningChildren().insert(pid);
}

void removeRunningChild(pid_t pid) {
    std::lock_guard lock(childrenMutex());
    runningChildren().erase(pid);
}

// The last lines of a log, for a failure message.
QString logTail(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("(no output: %1 cannot be read)").arg(path);
    // In bytes, so the tail may begin in the middle of a line.
    const qint64 keep = 4000;
    if (file.size() > keep)
        file.seek(file.size() - keep);
    const QString text = QString::fromUtf8(file.readAll()).trimmed();
    return text.isEmpty() ? QStringLiteral("(it printed nothing)") : text;
}

// This process's environment with `extra` ("NAME=value") set, replacing what it had of those names;
// an entry without "=" ("NAME") removes that name.
std::vector<QByteArray> environmentWith(const QStringList& extra) {
    std::vector<QByteArray> result;
    for (char** entry = environ; *entry; ++entry) {
        const QByteArray variable(*entry);
        // Keeping the "=" stops one name from matching a longer one: "PATH=" matches an extra
        // "PATH=/x" but not "PATHS=/x". An entry without "=" gives an empty name and is kept.
        const QByteArray name = variable.left(variable.indexOf('=') + 1); // with its "="
        const bool replaced =
            !name.isEmpty() && std::any_of(extra.begin(), extra.end(), [&](const QString& e) {
                const QByteArray bytes = e.toLocal8Bit();
                return bytes.startsWith(name) || bytes + '=' == name;
            });
        if (!replaced)
            result.push_back(variable);
    }
    for (const QString& entry : extra) {
        // Bare names have done their work above, by dropping the inherited variable.
        if (entry.contains(u'='))
            result.push_back(entry.toLocal8Bit());
    }
    return result;
}

} // namespace

std::optional<QString> readTrimmed(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString text = QString::fromUtf8(file.readAll()).trimmed();
    // A file that exists but is still empty counts like a missing one, so a caller polling for a
    // value keeps waiting.
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QString waitForPeer(const QString& name, const std::function<std::optional<QString>()>& ready,
                    const std::function<bool()>& alive, const QString& logPath, double seconds) {
    const double limit = loadScaledTimeout(seconds);
    const fnd::Date deadline = fnd::Date::now().addingTimeInterval(limit);
    for (;;) {
        // Asked before the checks for the end and the deadline, so a peer that is ready at once
        // succeeds even with no time left.
        if (auto value = ready())
            return *value;
        if (!alive()) {
            // It may have written its port just before it ended.
            if (auto value = ready())
                return *value;
            // All three texts go into one arg call, so a "%1" within the peer's output isn't taken
            // for a placeholder.
            throw PeerError(QStringLiteral("the peer \"%1\" ended before it was ready; its output (%2):\n%3")
                                .arg(name, logPath, logTail(logPath))
                                .toStdString());
        }
        if (fnd::Date::now() >= deadline) {
            throw PeerError(QStringLiteral("the peer \"%1\" was not ready after %2 s; its output (%3):\n%4")
                                .arg(name)
                                .arg(limit, 0, 'f', 0)
                                .arg(logPath, logTail(logPath))
                                .toStdString());
        }
        QThread::msleep(20);
    }
}

std::optional<ProgramResult> runProgram(const QStringList& arguments, double seconds,
                                        const QStringList& environment) {
    if (arguments.isEmpty())
        return std::nullopt;
    std::vector<QByteArray> bytes;
    for (const QString& argument : arguments)
        bytes.push_back(QFile::encodeName(argument));
    // These pointers lead into the byte arrays above, which must stay unchanged until the spawn.
    // The closing null ends the list.
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> environmentBytes = environmentWith(environment);
    std::vector<char*> envp;
    for (QByteArray& b : environmentBytes)
        envp.push_back(b.data());
    envp.push_back(nullptr);

    int outputPipe[2] = {-1, -1};
    int errorPipe[2] = {-1, -1};
    // Close-on-exec keeps these ends out of other programs started meanwhile; the copies that dup2
    // makes for 1 and 2 don't carry the flag.
    if (::pipe2(outputPipe, O_CLOEXEC) != 0)
        return std::nullopt;
    if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
        ::close(outputPipe[0]);
        ::close(outputPipe[1]);
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A program that reads its input meets the end of file at once instead of waiting.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outputPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errorPipe[1], 2);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3); // see the peers' spawn below
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, argv.front(), &actions, nullptr, argv.data(), envp.data());
    // After the spawn the write ends are closed here too: while this process held one, the reads
    // below would never meet the end of the stream.
    posix_spawn_file_actions_destroy(&actions);
    ::close(outputPipe[1]);
    ::close(errorPipe[1]);
    if (started != 0) {
        ::close(outputPipe[0]);
        ::close(errorPipe[0]);
        return std::nullopt;
    }

    ProgramResult result;
    const fnd::Date deadline = fnd::Date::now().addingTimeInterval(loadScaledTimeout(seconds));
    bool timedOut = false;
    // Both streams are drained together. Reading one to its end first could block the program on
    // the other's full pipe, and neither side would go on.
    pollfd streams[2] = {{outputPipe[0], POLLIN, 0}, {errorPipe[0], POLLIN, 0}};
    QByteArray* sinks[2] = {&result.output, &result.errors};
    // Ends when both streams have closed, which is not necessarily when the program exits.
    while (streams[0].fd >= 0 || streams[1].fd >= 0) {
        const double left = deadline.timeIntervalSinceNow();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        // The added millisecond makes up for the cut to whole ones: with 0.0004 s left, 0.4 would
        // become 0 and the loop would spin. With 5 s left it waits 1001 ms at most.
        const int ready = ::poll(streams, 2, static_cast<int>(std::min(left * 1000.0, 1000.0)) + 1);
        if (ready < 0 && errno != EINTR)
            break;
        for (int i = 0; ready > 0 && i < 2; ++i) {
            // Any event counts, not just POLLIN: a closed writer may report only a hang-up, and
            // the read then returns 0.
            if (streams[i].fd < 0 || streams[i].revents == 0)
                continue;
            char buffer[65536];
            const ssize_t count = ::read(streams[i].fd, buffer, sizeof buffer);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0) { // the end of this stream
                ::close(streams[i].fd);
                // poll skips negative descriptors, and the loop's condition counts this stream as
                // finished.
                streams[i].fd = -1;
                continue;
            }
            sinks[i]->append(buffer, count);
        }
    }
    // Streams are still open here only if the loop broke off early.
    for (const pollfd& stream : streams) {
        if (stream.fd >= 0)
            ::close(stream.fd);
    }
    // The kill has to come before the wait below, which would otherwise last as long as the
    // program does.
    if (timedOut)
        ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // What was read up to the deadline is dropped: a timeout gives no result, not a partial one.
    if (timedOut)
        return std::nullopt;
    // An end by a signal has no exit status and is given as -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Writes a fresh khard.conf into home, replacing an earlier one, and runs khard with it on the
// collection. The home folder must exist already, since only the file is created; if it can't be
// written, khard isn't started.
std::optional<ProgramResult> runKhard(const QString& collection, const QStringList& arguments,
                                      const QString& home) {
    using namespace Qt::StringLiterals;
    const QString config = home + u"/khard.conf"_s;
    const QString text = u"[addressbooks]\n[[teku]]\npath = "_s + collection +
                         u"\n[general]\ndebug = no\ndefault_action = list\neditor = /bin/true\n"
                         u"merge_editor = /bin/true\n[contact table]\ndisplay = first_name\n"
                         u"group_by_addressbook = no\nreverse = no\nshow_nicknames = no\nshow_uids = yes\n"
                         u"sort = last_name\nlocalize_dates = no\n"
                         u"preferred_phone_number_type = pref, cell, home\n"
                         u"preferred_email_address_type = pref, work, home\n[vcard]\n"
                         u"private_objects = Jabber,\npreferred_version = 3.0\nsearch_in_source_files = no\n"
                         u"skip_unparsable = no\n"_s;
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0)
        return std::nullopt;
    // Closing writes out the buffered text, which khard must find in the file.
    file.close();
    return runProgram(QStringList{u"khard"_s, u"-c"_s, config} + arguments, 60, {u"HOME="_s + home});
}

PeerProcess::PeerProcess(QString name, const QStringList& arguments, QString logPath, Mode mode,
                         const QStringList& environment)
    : name_(std::move(name))
    , logPath_(std::move(logPath))
    , mode_(mode) {
    std::vector<QByteArray> bytes;
    for (const QString& argument : arguments)
        bytes.push_back(QFile::encodeName(argument));
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    // The closing null is always there, so fewer than two entries means no program was named.
    if (argv.size() < 2)
        throw PeerError("a peer needs a program to run");

    std::vector<QByteArray> environmentBytes = environmentWith(environment);
    std::vector<char*> envp;
    for (QByteArray& b : environmentBytes)
        envp.push_back(b.data());
    envp.push_back(nullptr);

    // Only a child without a log path has its output piped, for readLine. Its error output isn't
    // redirected then and goes where this process's goes.
    const bool pipedOutput = mode_ == Mode::Child && logPath_.isEmpty();
    int stdinPipe[2] = {-1, -1};
    int stdoutPipe[2] = {-1, -1};
    if (mode_ == Mode::Child && ::pipe2(stdinPipe, O_CLOEXEC) != 0)
        throw PeerError(QStringLiteral("the peer \"%1\": no pipe (%2)").arg(name_).arg(errno).toStdString());
    // A constructor that throws gets no destructor call, so whatever is open by now has to be
    // closed by hand, here and after a failed spawn.
    if (pipedOutput && ::pipe2(stdoutPipe, O_CLOEXEC) != 0) {
        ::close(stdinPipe[0]);
        ::close(stdinPipe[1]);
        throw PeerError(QStringLiteral("the peer \"%1\": no pipe (%2)").arg(name_).arg(errno).toStdString());
    }

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray log = QFile::encodeName(logPath_);
    if (mode_ == Mode::Detached) {
        // In a session of its own the peer doesn't get the signals of this process's terminal.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    } else {
        // The peer sees the end of its input when stop() closes the other end or this process
        // ends, which tells a peer that watches it to finish.
        posix_spawn_file_actions_adddup2(&actions, stdinPipe[0], 0);
    }
    if (pipedOutput) {
        posix_spawn_file_actions_adddup2(&actions, stdoutPipe[1], 1);
    } else {
        // Appends, so output of an earlier run stays in the log, and both streams go to the same
        // file. A detached peer needs a log path: an empty name can't be opened and the spawn
        // fails.
        posix_spawn_file_actions_addopen(&actions, 1, log.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    // Nothing else of this process's files: a descriptor opened without close-on-exec (the pipes of
    // the sanitizer's symbolizer, say) kept open by a peer that outlives this process would keep
    // its reader waiting (ctest waits for the end of a test's output).
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    const int result = posix_spawnp(&pid_, argv.front(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The child's ends are of no use here, and an open write end would hide the end of its output
    // from readLine.
    if (stdinPipe[0] >= 0)
        ::close(stdinPipe[0]);
    if (stdoutPipe[1] >= 0)
        ::close(stdoutPipe[1]);
    stdinWrite_ = stdinPipe[1];
    stdoutRead_ = stdoutPipe[0];
    // posix_spawnp returns the error number itself, hence strerror(result) and not errno.
    if (result != 0) {
        if (stdinWrite_ >= 0)
            ::close(stdinWrite_);
        stdinWrite_ = -1;
        if (stdoutRead_ >= 0)
            ::close(stdoutRead_);
        stdoutRead_ = -1;
        pid_ = 0;
        throw PeerError(QStringLiteral("the peer \"%1\" could not be started (%2: %3)")
                            .arg(name_, arguments.front(), QString::fromLocal8Bit(std::strerror(result)))
                            .toStdString());
    }
    // Detached peers stay off the list, so the exit handler doesn't kill them.
    if (mode_ == Mode::Child)
        addRunningChild(pid_);
}

PeerProcess::~PeerProcess() {
    if (mode_ == Mode::Child) {
        // Stopped first, then taken off the list, so the exit handler knows the child for as long
        // as it may be running.
        stop();
        removeRunningChild(pid_);
    } else if (stdinWrite_ >= 0)
        ::close(stdinWrite_);
    if (stdoutRead_ >= 0)
        ::close(stdoutRead_);
}

// Returns the next line without its newline, or nothing at the deadline or the end of the output.
// Bytes after the newline wait in pending_: from "a\nb" it returns "a" and keeps "b" until its
// newline comes. The time is used as given, without the load scaling of the other waits.
std::optional<QByteArray> PeerProcess::readLine(double seconds) {
    const fnd::Date deadline = fnd::Date::now().addingTimeInterval(seconds);
    for (;;) {
        // Looked at first, so lines already received are still handed out after the peer has
        // closed its output.
        if (const qsizetype end = pending_.indexOf('\n'); end >= 0) {
            QByteArray line = pending_.left(end);
            pending_.remove(0, end + 1);
            return line;
        }
        if (stdoutRead_ < 0)
            return std::nullopt;
        const double left = deadline.timeIntervalSinceNow();
        if (left <= 0)
            return std::nullopt;
        pollfd readable = {stdoutRead_, POLLIN, 0};
        const int ready = ::poll(&readable, 1, static_cast<int>(left * 1000.0) + 1);
        if (ready < 0 && errno != EINTR)
            return std::nullopt;
        if (ready <= 0)
            continue;
        char buffer[4096];
        const ssize_t count = ::read(stdoutRead_, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) { // the end of its output
            ::close(stdoutRead_);
            stdoutRead_ = -1;
            continue;
        }
        pending_.append(buffer, count);
    }
}

// Reaps the peer when it has ended. That can succeed only once per process, so ended_ answers
// later calls and exitCode_ keeps the status.
bool PeerProcess::running() {
    if (ended_ || pid_ <= 0)
        return false;
    int status = 0;
    const pid_t result = ::waitpid(pid_, &status, WNOHANG);
    if (result == pid_) {
        ended_ = true;
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    } else if (result < 0 && errno == ECHILD) {
        // The process is no longer ours to wait for, so it counts as ended and exitCode_ stays as
        // it was.
        ended_ = true;
    }
    return !ended_;
}

int PeerProcess::waitForExit(double seconds) {
    const double limit = loadScaledTimeout(seconds);
    const fnd::Date deadline = fnd::Date::now().addingTimeInterval(limit);
    while (running()) {
        if (fnd::Date::now() >= deadline) {
            // With 0 seconds the grace loop in stop() is over at once, so a peer still running
            // gets SIGKILL right after SIGTERM. The log is read afterwards, when the peer has
            // stopped writing.
            stop(0);
            throw PeerError(QStringLiteral("\"%1\" did not finish within %2 s; its output (%3):\n%4")
                                .arg(name_)
                                .arg(limit, 0, 'f', 0)
                                .arg(logPath_, logTail(logPath_))
                                .toStdString());
        }
        QThread::msleep(20);
    }
    return exitCode_;
}

QString PeerProcess::waitUntilReady(const std::function<std::optional<QString>()>& ready, double seconds) {
    return waitForPeer(
        name_, ready, [this] { return running(); }, logPath_, seconds);
}

// Ends the peer in rising steps: its input is closed, then SIGTERM is sent, then SIGKILL if it
// still runs after the given seconds. Calling it again on an ended peer does nothing.
void PeerProcess::stop(double seconds) {
    if (stdinWrite_ >= 0) {
        ::close(stdinWrite_);
        stdinWrite_ = -1;
    }
    // Also keeps the signal from a pid that was reaped and may belong to another process by now.
    if (!running())
        return;
    ::kill(pid_, SIGTERM);
    const fnd::Date deadline = fnd::Date::now().addingTimeInterval(seconds);
    while (running() && fnd::Date::now() < deadline)
        QThread::msleep(20);
    if (running()) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        // Reaped here and not in running(), so the flag is set by hand; exitCode_ isn't updated
        // for a killed peer.
        ended_ = true;
    }
}

} // namespace testsupport
