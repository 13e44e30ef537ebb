// The HTTPS stand-in of the analytics and crash-collection services (telemetry_peer.py), started once
// per test process; its certificate is trusted while a test uses it. Every request it received is
// read back as parsed JSON.
#pragma once

#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <vector>

namespace telemetrypeer {

class TelemetryPeer {
public:
    // The running peer; throws testsupport::PeerError when it cannot start.
    static TelemetryPeer& shared();
    // "https://127.0.0.1:<port>" followed by `path`.
    QString url(const QString& path) const;
    // Trusts the peer's certificate (and nothing else) for HTTPS.
    void trust() const;
    static void untrust();
    // The requests recorded so far (waits up to `timeout` s for at least `atLeast`).
    std::vector<QJsonObject> records(std::size_t atLeast = 0, double timeout = 5) const;
    void clear() const;
    QString stateDirectory() const;

private:
    TelemetryPeer();
    struct State;
    State* state_;
    int port_ = 0;
};

} // namespace telemetrypeer
