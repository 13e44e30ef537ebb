/*
 * Starts a Python script as a child process and talks to it through files in a temporary
 * directory. The script leaves its port, certificate and request log there; the constructor waits
 * for the port, and the other methods build paths to the rest. A failed start is kept in the
 * shared state and thrown by the accessor, so the object exists even when the script does not run.
 */
#include "TelemetryPeer.h"

#include "PeerProcess.h"
#include "TestSupport.h"
#include "platform/net/HttpReadStream.h"

#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>
#include <memory>

using namespace Qt::StringLiterals;

namespace telemetrypeer {

struct TelemetryPeer::State {
    QTemporaryDir directory;
    std::unique_ptr<testsupport::PeerProcess> process;
    std::string error;
};

TelemetryPeer::TelemetryPeer()
    : state_(new State) {
    // Caught so that the constructor completes: a throw would leave the static in shared() unset,
    // and the next call would start the script again.
    try {
        state_->process = std::make_unique<testsupport::PeerProcess>(
            u"telemetry stand-in"_s,
            QStringList{u"/usr/bin/python3"_s, QStringLiteral(VESQUOR_TELEMETRY_PEER_SCRIPT),
                        state_->directory.path()},
            state_->directory.filePath(u"peer.log"_s));
        // Text that is no number becomes 0, which shared() treats as a failed start.
        port_ = state_->process
                    ->waitUntilReady(
                        [&] { return testsupport::readTrimmed(state_->directory.filePath(u"port"_s)); })
                    .toInt();
    } catch (const testsupport::PeerError& e) {
        state_->error = e.what();
    }
}

TelemetryPeer& TelemetryPeer::shared() {
    static auto* peer = new TelemetryPeer;
    if (peer->port_ == 0)
        throw testsupport::PeerError(peer->state_->error.empty()
                                         ? std::string("the telemetry stand-in gave no port")
                                         : peer->state_->error);
    return *peer;
}

QString TelemetryPeer::url(const QString& path) const {
    return u"https://127.0.0.1:"_s + QString::number(port_) + path;
}

QString TelemetryPeer::stateDirectory() const {
    return state_->directory.path();
}

void TelemetryPeer::trust() const {
    net::HttpReadStream::setTrustedCertificatesFile(state_->directory.filePath(u"cert.pem"_s));
}

void TelemetryPeer::untrust() {
    net::HttpReadStream::setTrustedCertificatesFile({});
}

std::vector<QJsonObject> TelemetryPeer::records(std::size_t atLeast, double timeout) const {
    std::vector<QJsonObject> result;
    // waitUntil may run this several times, so it starts from an empty list; otherwise earlier
    // lines would be counted twice.
    auto read = [&] {
        result.clear();
        QFile file(state_->directory.filePath(u"requests.jsonl"_s));
        if (!file.open(QIODevice::ReadOnly))
            return result.size() >= atLeast;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (!line.isEmpty())
                result.push_back(QJsonDocument::fromJson(line).object());
        }
        return result.size() >= atLeast;
    };
    // The outcome of the wait is dropped: after a timeout the caller gets the fewer records read
    // so far.
    if (atLeast > 0)
        testsupport::waitUntil(read, timeout);
    else
        read();
    return result;
}

void TelemetryPeer::clear() const {
    QFile::remove(state_->directory.filePath(u"requests.jsonl"_s));
}

} // namespace telemetrypeer
