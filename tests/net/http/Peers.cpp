#include "Peers.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>

#include <csignal>
#include <map>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace peers {

namespace {
struct Registry {
    std::mutex mutex;
    QTemporaryDir directory;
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
};

Registry& registry() {
    static Registry instance;
    return instance;
}

QString script() {
    return QStringLiteral(VESQUOR_HTTP_PEERS_SCRIPT);
}

pid_t spawn(const QStringList& arguments) {
    std::vector<QByteArray> bytes;
    for (const QString& argument : arguments)
        bytes.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "python3", nullptr, nullptr, argv.data(), environ) != 0)
        return 0;
    return pid;
}

QString start(const QString& kind, const QStringList& extra = {}) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const QString name = extra.isEmpty() ? kind : extra.first();
    if (auto it = r.ports.find(name); it != r.ports.end())
        return it->second;
    const QString directory = r.directory.path();
    const pid_t pid = spawn(QStringList{QStringLiteral("python3"), script(), kind, directory} + extra);
    if (pid == 0)
        return {};
    r.children.push_back(pid);
    QFile file(directory + u'/' + name + QStringLiteral(".port"));
    for (int i = 0; i < 1200 && !file.exists(); ++i)
        QThread::msleep(50);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll()).trimmed();
    r.ports[name] = text;
    return text;
}
} // namespace

QString stateDirectory() {
    return registry().directory.path();
}

QString certificatesDirectory() {
    const QString directory = stateDirectory();
    if (!QFile::exists(directory + QStringLiteral("/done"))) {
        const pid_t pid = spawn({QStringLiteral("python3"), script(), QStringLiteral("certs"), directory});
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
    if (parts.size() == 3) {
        ports.http = parts[0].toInt();
        ports.https = parts[1].toInt();
        ports.httpsExpired = parts[2].toInt();
    }
    return ports;
}

int squidPort() {
    return start(QStringLiteral("squid")).toInt();
}

int tlsServer(const QString& name, const QStringList& arguments) {
    certificatesDirectory();
    return start(QStringLiteral("tls"), QStringList{name} + arguments).toInt();
}

} // namespace peers
