/*
 * Runs one HTTP peer process for the test binary and reads back the requests it logged. The
 * constructor starts the process and waits for a port number in a file; requests() parses a log in
 * the same temporary folder. A failed start is kept as text, and shared() throws it.
 */
#include "ScriptedPeer.h"

#include "PeerProcess.h"
#include "TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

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
    // Port 0 marks a failed start. The static object is fully built even then, so later calls
    // throw the same error without starting another process.
    if (peer.port_ == 0)
        throw PeerError(peer.error_);
    return peer;
}

ScriptedPeer::ScriptedPeer() {
    const QString directory = stateDir().path();
    const QString portFile = directory + QStringLiteral("/port");
    try {
        process_ = std::make_unique<PeerProcess>(QStringLiteral("scripted HTTP peer"),
                                                 QStringList{QStringLiteral("/usr/bin/python3"),
                                                             QStringLiteral(VESQUOR_SCRIPTED_PEER), directory,
                                                             QStringLiteral(VESQUOR_TEST_DATA_DIR)},
                                                 directory + QStringLiteral("/peer.log"));
        port_ = process_
                    ->waitUntilReady([&]() -> std::optional<QString> {
                        const auto text = readTrimmed(portFile);
                        // toInt() gives 0 for empty or non-numeric text, so a port file that is
                        // still empty does not count as ready.
                        return text && text->toInt() > 0 ? text : std::nullopt;
                    })
                    .toInt();
    } catch (const PeerError& error) {
        error_ = error.what();
    }
}

// The peer asked the kernel to kill it when this process ends; test binaries leave without static
// destructors.
ScriptedPeer::~ScriptedPeer() = default;

QString ScriptedPeer::url(const QString& path) const {
    // The path goes in last, so a "%20" in it is not taken for a place marker by another arg().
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
            // Skips the empty piece after the final newline and a half-written line, which fails
            // to parse; the next pass rereads the whole log.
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
    // With atLeast 0 the first read already succeeds (0 >= 0), so nothing waits. After a timeout
    // the caller gets the shorter list.
    if (!read() && timeoutSeconds > 0)
        fnd::MainLoop::runUntil(read, timeoutSeconds);
    return result;
}

RecordedRequest ScriptedPeer::lastRequest(const QString& pathPrefix) const {
    // Asks for no minimum, so a request still under way is missed unless the caller has waited
    // through requests() first.
    const auto all = requests();
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (it->path.startsWith(pathPrefix))
            return *it;
    }
    return {};
}

} // namespace testsupport
