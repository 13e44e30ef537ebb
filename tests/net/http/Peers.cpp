#include "Peers.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace peers {

namespace {

QString script() {
    return QStringLiteral(VESQUOR_HTTP_PEERS_SCRIPT);
}

// The folder the ctest fixture prepares ("peers.py shared-up"); its "shared" file marks it as live.
QString sharedFolder() {
    return QStringLiteral(VESQUOR_HTTP_PEERS_SHARED_DIR);
}

// An exclusive lock on "<folder>/<name>.lock" between the test processes of one run.
class FolderLock {
public:
    FolderLock(const QString& folder, const QString& name) {
        const QByteArray path = (folder + u'/' + name + QStringLiteral(".lock")).toLocal8Bit();
        fd_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0)
            ::flock(fd_, LOCK_EX);
    }
    ~FolderLock() {
        if (fd_ >= 0) {
            ::flock(fd_, LOCK_UN);
            ::close(fd_);
        }
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_ = -1;
};

QString readTrimmed(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).trimmed();
}

// Peers live in the shared folder when the ctest fixture set it up (they outlive this process and
// are stopped by the fixture's clean-up), otherwise in a private folder and die with this process.
struct Registry {
    std::mutex mutex;
    bool shared = QFile::exists(sharedFolder() + QStringLiteral("/shared"));
    QTemporaryDir privateDirectory;
    std::vector<pid_t> children;
    std::map<QString, QString> ports;
    ~Registry() {
        for (const pid_t pid : children)
            kill(pid, SIGTERM);
        for (const pid_t pid : children) {
            int status = 0;
            waitpid(pid, &status, 0);
        }
    }
    QString directory() const { return shared ? sharedFolder() : privateDirectory.path(); }
};

Registry& registry() {
    static Registry instance;
    return instance;
}

// Starts python3 with `arguments`. A shared peer runs in its own session so that it outlives us, with
// its output in "<folder>/<name>.log": it must not hold on to ctest's pipes, or ctest would wait for it.
pid_t spawn(const QStringList& arguments, bool detached, const QString& logPath = {}) {
    std::vector<QByteArray> bytes;
    for (const QString& argument : arguments)
        bytes.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray log = logPath.toLocal8Bit();
    if (detached) {
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, log.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    pid_t pid = 0;
    const int result = posix_spawnp(&pid, "python3", &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return result == 0 ? pid : 0;
}

// Whether the shared peer `name` is up: its port file is there and the process in its pid file lives.
bool sharedPeerAlive(const QString& directory, const QString& name) {
    const QString port = readTrimmed(directory + u'/' + name + QStringLiteral(".port"));
    const pid_t pid = readTrimmed(directory + u'/' + name + QStringLiteral(".pid")).toInt();
    return !port.isEmpty() && pid > 0 && ::kill(pid, 0) == 0;
}

QString start(const QString& kind, const QStringList& extra = {}) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const QString name = extra.isEmpty() ? kind : extra.first();
    if (auto it = r.ports.find(name); it != r.ports.end())
        return it->second;
    const QString directory = r.directory();
    const QString portPath = directory + u'/' + name + QStringLiteral(".port");
    std::optional<FolderLock> folderLock;
    if (r.shared) {
        folderLock.emplace(directory, name);
        if (!sharedPeerAlive(directory, name)) {
            QFile::remove(portPath);
            const pid_t pid = spawn(QStringList{QStringLiteral("python3"), script(), kind, directory} + extra,
                                    true, directory + u'/' + name + QStringLiteral(".log"));
            if (pid == 0)
                return {};
        }
    } else {
        const pid_t pid =
            spawn(QStringList{QStringLiteral("python3"), script(), kind, directory} + extra, false);
        if (pid == 0)
            return {};
        r.children.push_back(pid);
    }
    for (int i = 0; i < 1200 && !QFile::exists(portPath); ++i)
        QThread::msleep(50);
    const QString text = readTrimmed(portPath);
    if (!text.isEmpty())
        r.ports[name] = text;
    return text;
}
} // namespace

QString stateDirectory() {
    return registry().directory();
}

QString certificatesDirectory() {
    Registry& r = registry();
    const QString directory = r.directory();
    std::optional<FolderLock> folderLock;
    if (r.shared)
        folderLock.emplace(directory, QStringLiteral("certs"));
    if (!QFile::exists(directory + QStringLiteral("/done"))) {
        const pid_t pid =
            spawn({QStringLiteral("python3"), script(), QStringLiteral("certs"), directory}, false);
        int status = 0;
        if (pid)
            waitpid(pid, &status, 0);
    }
    return directory;
}

int httpPort() {
    return start(QStringLiteral("http")).toInt();
}

NginxPorts nginx() {
    const QStringList parts = start(QStringLiteral("nginx")).split(u' ');
    NginxPorts ports;
    if (parts.size() == 4) {
        ports.http = parts[0].toInt();
        ports.https = parts[1].toInt();
        ports.httpsExpired = parts[2].toInt();
        ports.httpsClientCertificate = parts[3].toInt();
    }
    return ports;
}

int squidPort() {
    return start(QStringLiteral("squid")).toInt();
}

int squidPort(const QString& scheme) {
    return start(QStringLiteral("squid"), {QStringLiteral("squid-") + scheme, scheme}).toInt();
}

int socksPort() {
    return start(QStringLiteral("socks")).toInt();
}

int tlsServer(const QString& name, const QStringList& arguments) {
    certificatesDirectory();
    return start(QStringLiteral("tls"), QStringList{name} + arguments).toInt();
}

} // namespace peers
