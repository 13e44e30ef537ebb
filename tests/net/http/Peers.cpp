/*
 * Starts test servers through a python3 script and hands out their ports, which the servers report
 * in files of one folder. A PeerSet first settles which folder it uses, a shared or a private one,
 * and every port request then goes through start(), which caches the port text or the failure by
 * peer name. Between processes, the folder's files and file locks are the only link. The free
 * functions at the end forward to one set per process.
 */
#include "Peers.h"

#include "PeerProcess.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QThread>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace peers {

namespace {

// The anchor folder the ctest fixture prepares ("peers.py shared-up").
QString sharedAnchor() {
    return QStringLiteral(VESQUOR_HTTP_PEERS_SHARED_DIR);
}

// An exclusive lock on "<folder>/<name>.lock" between the test processes of one run.
class FolderLock {
public:
    FolderLock(const QString& folder, const QString& name) {
        const QByteArray path = (folder + u'/' + name + QStringLiteral(".lock")).toLocal8Bit();
        // O_CLOEXEC matters because a flock belongs to the open file: a detached peer that
        // inherited the descriptor would keep the lock after this process let go.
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

// The folder named in "<anchor>/state" when it is one of shared peers (it has a "shared" file).
QString sharedFolderOf(const QString& anchor) {
    // Empty both when there is no state file and when the folder it names is a private one.
    const QString folder = fileText(anchor + QStringLiteral("/state"));
    return !folder.isEmpty() && QFile::exists(folder + QStringLiteral("/shared")) ? folder : QString();
}

// Whether the shared peer `name` is up: its port file is there and the process in its pid file lives.
bool sharedPeerAlive(const QString& directory, const QString& name) {
    const QString port = fileText(directory + u'/' + name + QStringLiteral(".port"));
    // A missing or garbled pid file gives 0, which must be ruled out: kill(0, 0) addresses the
    // caller's own process group and would succeed. Signal 0 only tests that the process exists.
    const pid_t pid = fileText(directory + u'/' + name + QStringLiteral(".pid")).toInt();
    return !port.isEmpty() && pid > 0 && ::kill(pid, 0) == 0;
}

} // namespace

QString script() {
    return QStringLiteral(VESQUOR_HTTP_PEERS_SCRIPT);
}

PeerSet::PeerSet(const QString& anchor) {
    QString folder = anchor;
    if (folder.isEmpty()) {
        privateAnchor_.emplace();
        folder = privateAnchor_->path();
    }
    directory_ = sharedFolderOf(folder);
    shared_ = !directory_.isEmpty();
    if (shared_)
        return;
    const auto made = testsupport::runProgram(
        {QStringLiteral("/usr/bin/python3"), script(), QStringLiteral("private-up"), folder});
    directory_ = fileText(folder + QStringLiteral("/state"));
    // The error is kept rather than thrown, so the set can still be constructed and each later
    // request reports the same cause.
    if (!made || made->exitCode != 0 || directory_.isEmpty())
        setUpError_ = "the HTTP peers' folder could not be made (peers.py private-up " +
                      folder.toStdString() +
                      "): " + (made ? made->errors.toStdString() : std::string("python3 did not run"));
}

PeerSet::~PeerSet() {
    processes_.clear(); // stops a private set's peers
    if (!shared_ && !directory_.isEmpty())
        QDir(directory_).removeRecursively();
}

QString PeerSet::stateDirectory() const {
    return directory_;
}

// The port text of the peer `name` of `kind`, started if it is not running. A shared peer runs in a
// session of its own so that it outlives this process, with its output in "<folder>/<name>.log": it
// must not hold on to ctest's pipes, or ctest would wait for it.
QString PeerSet::start(const QString& kind, const QStringList& extra) {
    // Held while the peer starts, so a second thread asking for the same peer waits and then finds
    // its port in the cache.
    std::lock_guard lock(mutex_);
    if (!setUpError_.empty())
        throw testsupport::PeerError(setUpError_);
    // The first extra argument names the peer, its files and its cache entry. squidPort("digest")
    // passes {"squid-digest", "digest"}, so the kind stays "squid" while the port is read from
    // "squid-digest.port".
    const QString name = extra.isEmpty() ? kind : extra.first();
    if (auto it = ports_.find(name); it != ports_.end())
        return it->second;
    // A failed peer is not tried again, which spares later tests another wait.
    if (auto it = failures_.find(name); it != failures_.end())
        throw testsupport::PeerError(it->second);
    const QString portPath = directory_ + u'/' + name + QStringLiteral(".port");
    const QString logPath = directory_ + u'/' + name + QStringLiteral(".log");
    const QStringList arguments =
        QStringList{QStringLiteral("/usr/bin/python3"), script(), kind, directory_} + extra;
    try {
        std::optional<FolderLock> folderLock;
        testsupport::PeerProcess* process = nullptr;
        if (shared_) {
            // The lock lasts to the end of the try block, past the wait for the port. Another
            // process blocked here therefore finds the peer alive and starts no second one.
            folderLock.emplace(directory_, name);
            if (!sharedPeerAlive(directory_, name)) {
                // A port file left by a dead peer would otherwise count as ready at once and give
                // an old port.
                QFile::remove(portPath);
                processes_.push_back(std::make_unique<testsupport::PeerProcess>(
                    name, arguments, logPath, testsupport::PeerProcess::Mode::Detached));
                process = processes_.back().get();
            }
        } else {
            processes_.push_back(std::make_unique<testsupport::PeerProcess>(name, arguments, logPath));
            process = processes_.back().get();
        }
        const auto ready = [&] { return testsupport::readTrimmed(portPath); };
        // No process here means a shared peer was already up, so its port file can be read without
        // waiting.
        const QString text = process ? process->waitUntilReady(ready) : fileText(portPath);
        ports_[name] = text;
        return text;
    } catch (const testsupport::PeerError& error) {
        failures_[name] = error.what();
        throw;
    }
}

QString PeerSet::certificatesDirectory() {
    if (!setUpError_.empty())
        throw testsupport::PeerError(setUpError_);
    std::optional<FolderLock> folderLock;
    if (shared_)
        folderLock.emplace(directory_, QStringLiteral("certs"));
    // Checked under the lock: of several processes sharing the folder, the first makes the
    // certificates and the others then find "done".
    if (!QFile::exists(directory_ + QStringLiteral("/done"))) {
        testsupport::PeerProcess maker(
            QStringLiteral("test certificates"),
            {QStringLiteral("/usr/bin/python3"), script(), QStringLiteral("certs"), directory_},
            directory_ + QStringLiteral("/certs.log"));
        maker.waitUntilReady([&]() -> std::optional<QString> {
            if (QFile::exists(directory_ + QStringLiteral("/done")))
                return QStringLiteral("done");
            return std::nullopt;
        });
    }
    return directory_;
}

int PeerSet::httpPort() {
    return start(QStringLiteral("http")).toInt();
}

NginxPorts PeerSet::nginx() {
    const QStringList parts = start(QStringLiteral("nginx")).split(u' ');
    NginxPorts ports;
    // The port text holds four numbers in this order: "8001 8002 8003 8004" gives http 8001 and
    // httpsClientCertificate 8004. With any other count all ports stay 0.
    if (parts.size() == 4) {
        ports.http = parts[0].toInt();
        ports.https = parts[1].toInt();
        ports.httpsExpired = parts[2].toInt();
        ports.httpsClientCertificate = parts[3].toInt();
    }
    return ports;
}

int PeerSet::squidPort() {
    return start(QStringLiteral("squid")).toInt();
}

int PeerSet::squidPort(const QString& scheme) {
    return start(QStringLiteral("squid"), {QStringLiteral("squid-") + scheme, scheme}).toInt();
}

int PeerSet::socksPort() {
    return start(QStringLiteral("socks")).toInt();
}

int PeerSet::tlsServer(const QString& name, const QStringList& arguments) {
    certificatesDirectory();
    return start(QStringLiteral("tls"), QStringList{name} + arguments).toInt();
}

PeerSet& processPeers() {
    // Without a shared folder the set gets an empty anchor, hence a temporary one, and nothing is
    // written to the fixture's anchor. The static is built on first use and destroyed at normal
    // exit, which ends private peers.
    static PeerSet instance(sharedFolderOf(sharedAnchor()).isEmpty() ? QString() : sharedAnchor());
    return instance;
}

QString stateDirectory() {
    return processPeers().stateDirectory();
}

QString certificatesDirectory() {
    return processPeers().certificatesDirectory();
}

int httpPort() {
    return processPeers().httpPort();
}

NginxPorts nginx() {
    return processPeers().nginx();
}

int squidPort() {
    return processPeers().squidPort();
}

int squidPort(const QString& scheme) {
    return processPeers().squidPort(scheme);
}

int socksPort() {
    return processPeers().socksPort();
}

// A name stands for one server as long as the set lives: a second call with the same name returns
// the first server's port, even if its arguments differ.
int tlsServer(const QString& name, const QStringList& arguments) {
    return processPeers().tlsServer(name, arguments);
}

} // namespace peers
