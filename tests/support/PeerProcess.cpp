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
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace testsupport {

namespace {

// The last lines of a log, for a failure message.
QString logTail(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("(no output: %1 cannot be read)").arg(path);
    const qint64 keep = 4000;
    if (file.size() > keep)
        file.seek(file.size() - keep);
    const QString text = QString::fromUtf8(file.readAll()).trimmed();
    return text.isEmpty() ? QStringLiteral("(it printed nothing)") : text;
}

} // namespace

std::optional<QString> readTrimmed(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString text = QString::fromUtf8(file.readAll()).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QString waitForPeer(const QString& name, const std::function<std::optional<QString>()>& ready,
                    const std::function<bool()>& alive, const QString& logPath, double seconds) {
    const double limit = loadScaledTimeout(seconds);
    const fnd::Date deadline = fnd::Date::now().addingTimeInterval(limit);
    for (;;) {
        if (auto value = ready())
            return *value;
        if (!alive()) {
            // It may have written its port just before it ended.
            if (auto value = ready())
                return *value;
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

PeerProcess::PeerProcess(QString name, const QStringList& arguments, QString logPath, Mode mode)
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
    if (argv.size() < 2)
        throw PeerError("a peer needs a program to run");

    int stdinPipe[2] = {-1, -1};
    if (mode_ == Mode::Child && ::pipe2(stdinPipe, O_CLOEXEC) != 0)
        throw PeerError(QStringLiteral("the peer \"%1\": no pipe (%2)").arg(name_).arg(errno).toStdString());

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray log = QFile::encodeName(logPath_);
    if (mode_ == Mode::Detached) {
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    } else {
        posix_spawn_file_actions_adddup2(&actions, stdinPipe[0], 0);
    }
    posix_spawn_file_actions_addopen(&actions, 1, log.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int result = posix_spawnp(&pid_, argv.front(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (stdinPipe[0] >= 0)
        ::close(stdinPipe[0]);
    stdinWrite_ = stdinPipe[1];
    if (result != 0) {
        if (stdinWrite_ >= 0)
            ::close(stdinWrite_);
        stdinWrite_ = -1;
        pid_ = 0;
        throw PeerError(QStringLiteral("the peer \"%1\" could not be started (%2: %3)")
                            .arg(name_, arguments.front(), QString::fromLocal8Bit(std::strerror(result)))
                            .toStdString());
    }
}

PeerProcess::~PeerProcess() {
    if (mode_ == Mode::Child)
        stop();
    else if (stdinWrite_ >= 0)
        ::close(stdinWrite_);
}

bool PeerProcess::running() {
    if (ended_ || pid_ <= 0)
        return false;
    int status = 0;
    const pid_t result = ::waitpid(pid_, &status, WNOHANG);
    if (result == pid_) {
        ended_ = true;
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    } else if (result < 0 && errno == ECHILD) {
        ended_ = true;
    }
    return !ended_;
}

int PeerProcess::waitForExit(double seconds) {
    const double limit = loadScaledTimeout(seconds);
    const fnd::Date deadline = fnd::Date::now().addingTimeInterval(limit);
    while (running()) {
        if (fnd::Date::now() >= deadline) {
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

void PeerProcess::stop(double seconds) {
    if (stdinWrite_ >= 0) {
        ::close(stdinWrite_);
        stdinWrite_ = -1;
    }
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
        ended_ = true;
    }
}

} // namespace testsupport
