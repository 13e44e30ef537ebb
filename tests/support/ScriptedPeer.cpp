#include "ScriptedPeer.h"

#include "TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <spawn.h>

extern char** environ;

namespace testsupport {

namespace {
QTemporaryDir& stateDir() {
    static QTemporaryDir directory;
    return directory;
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

ScriptedPeer& ScriptedPeer::shared() {
    static ScriptedPeer peer;
    return peer;
}

ScriptedPeer::ScriptedPeer() {
    const QString directory = stateDir().path();
    const QByteArray script = QByteArrayLiteral(VESQUOR_SCRIPTED_PEER);
    const QByteArray state = directory.toLocal8Bit();
    const QByteArray fixtures = QByteArrayLiteral(VESQUOR_TEST_DATA_DIR);
    QByteArray python("python3");
    char* argv[] = {python.data(), const_cast<char*>(script.constData()),
                    const_cast<char*>(state.constData()), const_cast<char*>(fixtures.constData()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "python3", nullptr, nullptr, argv, environ) != 0)
        return;
    const QString portFile = directory + QStringLiteral("/port");
    // The main loop is not needed here: the peer is a separate process.
    fnd::MainLoop::runUntil([&] { return QFile::exists(portFile); }, 20.0);
    port_ = QString::fromUtf8(readFile(portFile)).trimmed().toInt();
}

// The peer is not stopped from here: this runs among the static destructors, while the HTTP
// network thread may still hold a connection to it, and closing that connection now would wake the
// thread among half-destroyed statics. The peer asked the kernel to kill it when this process ends.
ScriptedPeer::~ScriptedPeer() = default;

QString ScriptedPeer::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
}

QString ScriptedPeer::stateDirectory() const {
    return stateDir().path();
}

std::vector<RecordedRequest> ScriptedPeer::requests(std::size_t atLeast, double timeoutSeconds) const {
    const QString log = stateDirectory() + QStringLiteral("/requests.jsonl");
    std::vector<RecordedRequest> result;
    auto read = [&] {
        result.clear();
        for (const QByteArray& line : readFile(log).split('\n')) {
            const QJsonObject object = QJsonDocument::fromJson(line).object();
            if (object.isEmpty())
                continue;
            RecordedRequest request;
            request.method = object.value(u"method").toString();
            request.path = object.value(u"path").toString();
            const QJsonObject headers = object.value(u"headers").toObject();
            for (auto it = headers.begin(); it != headers.end(); ++it)
                request.headers.insert(it.key(), it.value().toString());
            request.body = QByteArray::fromBase64(object.value(u"body").toString().toLatin1());
            result.push_back(request);
        }
        return result.size() >= atLeast;
    };
    if (!read() && timeoutSeconds > 0)
        fnd::MainLoop::runUntil(read, timeoutSeconds);
    return result;
}

RecordedRequest ScriptedPeer::lastRequest(const QString& pathPrefix) const {
    const auto all = requests();
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (it->path.startsWith(pathPrefix))
            return *it;
    }
    return {};
}

} // namespace testsupport
