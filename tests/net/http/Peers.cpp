#include "Peers.h"

#include "PeerProcess.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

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

QString fileText(const QString& path) {
    return testsupport::readTrimmed(path).value_or(QString());
}

// Peers live in the shared folder when the ctest fixture set it up (they outlive this process and
// are stopped by the fixture's clean-up), otherwise in a private folder and die with this process.
struct Registry {
    std::mutex mutex;
    bool shared = QFile::exists(sharedFolder() + QStringLiteral("/shared"));
    QTemporaryDir privateDirectory;
    std::vector<std::unique_ptr<testsupport::PeerProcess>> processes;
    std::map<QString, QString> ports;
    std::map<QString, std::string> failures;
    QString directory() const { return shared ? sharedFolder() : privateDirectory.path(); }
};

Registry& registry() {
    static Registry instance;
    return instance;
}

// Whether the shared peer `name` is up: its port file is there and the process in its pid file lives.
bool sharedPeerAlive(const QString& directory, const QString& name) {
    const QString port = fileText(directory + u'/' + name + QStringLiteral(".port"));
    const pid_t pid = fileText(directory + u'/' + name + QStringLiteral(".pid")).toInt();
    return !port.isEmpty() && pid > 0 && ::kill(pid, 0) == 0;
}

// The port text of the peer `name` of `kind`, started if it is not running. A shared peer runs in a
// session of its own so that it outlives this process, with its output in "<folder>/<name>.log": it
// must not hold on to ctest's pipes, or ctest would wait for it. Throws PeerError (in every test
// that asks again) when it does not come up.
QString start(const QString& kind, const QStringList& extra = {}) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const QString name = extra.isEmpty() ? kind : extra.first();
    if (auto it = r.ports.find(name); it != r.ports.end())
        return it->second;
    if (auto it = r.failures.find(name); it != r.failures.end())
        throw testsupport::PeerError(it->second);
    const QString directory = r.directory();
    const QString portPath = directory + u'/' + name + QStringLiteral(".port");
    const QString logPath = directory + u'/' + name + QStringLiteral(".log");
    const QStringList arguments = QStringList{QStringLiteral("python3"), script(), kind, directory} + extra;
    try {
        std::optional<FolderLock> folderLock;
        testsupport::PeerProcess* process = nullptr;
        if (r.shared) {
            folderLock.emplace(directory, name);
            if (!sharedPeerAlive(directory, name)) {
                QFile::remove(portPath);
                r.processes.push_back(std::make_unique<testsupport::PeerProcess>(
                    name, arguments, logPath, testsupport::PeerProcess::Mode::Detached));
                process = r.processes.back().get();
            }
        } else {
            r.processes.push_back(std::make_unique<testsupport::PeerProcess>(name, arguments, logPath));
            process = r.processes.back().get();
        }
        const auto ready = [&] { return testsupport::readTrimmed(portPath); };
        const QString text = process ? process->waitUntilReady(ready) : fileText(portPath);
        r.ports[name] = text;
        return text;
    } catch (const testsupport::PeerError& error) {
        r.failures[name] = error.what();
        throw;
    }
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
        testsupport::PeerProcess maker(
            QStringLiteral("test certificates"),
            {QStringLiteral("python3"), script(), QStringLiteral("certs"), directory},
            directory + QStringLiteral("/certs.log"));
        maker.waitUntilReady([&]() -> std::optional<QString> {
            if (QFile::exists(directory + QStringLiteral("/done")))
                return QStringLiteral("done");
            return std::nullopt;
        });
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
