// A scripted python3 HTTP peer on loopback (tests/support/scripted_peer.py) whose replies are
// fixtures under tests/data, chosen by the request path. Started once per test process on first
// use; the kernel stops it when the process ends. Every request it received can be read back.
// Stateless: the test cases of a binary share it.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

class PeerProcess;

struct RecordedRequest {
    QString method;
    QString path;
    QMap<QString, QString> headers; // names in lower case
    QByteArray body;
};

class ScriptedPeer {
public:
    // The running peer (started on first call). Throws PeerError, in every test that asks, when it
    // could not start.
    static ScriptedPeer& shared();

    int port() const { return port_; }
    // "http://127.0.0.1:<port>" followed by `path`.
    QString url(const QString& path) const;
    // The folder of the peer's state (its port file and request log).
    QString stateDirectory() const;

    // Every request received so far, in order; waits up to `timeoutSeconds` for at least `atLeast`.
    std::vector<RecordedRequest> requests(std::size_t atLeast = 0, double timeoutSeconds = 5.0) const;
    // The newest request whose path starts with `pathPrefix`; an empty method when there is none.
    RecordedRequest lastRequest(const QString& pathPrefix) const;

    ~ScriptedPeer();

private:
    ScriptedPeer();
    std::unique_ptr<PeerProcess> process_;
    int port_ = 0;
    std::string error_;
};

} // namespace testsupport
