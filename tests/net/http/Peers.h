// Real peers on 127.0.0.1 for the HTTP request tests (tests/net/http/peers/peers.py): the scripted
// python3 server, nginx, squid, microsocks and openssl s_server. Each is started on first use. Under
// ctest they are shared by every test process of the run (the "net_http_peers" fixture stops them);
// a binary run by hand stops its own when it exits. Shared peers keep their state between test
// processes: tests use paths and names of their own.
//
// The peers run in a folder of their own in the system's temporary folder, never in the build tree:
// started by root, nginx's workers and squid run as other users (www-data, proxy), who may not enter
// the clone (one in root's home, say). The build tree holds only the "anchor" folder, whose "state"
// file names that folder (peers.py explains its permissions).
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {
class PeerProcess;
}

namespace peers {

struct NginxPorts {
    int http = 0;
    int https = 0;
    int httpsExpired = 0;
    // Answers 403 unless the client presents a certificate of the test CA.
    int httpsClientCertificate = 0;
};

// One set of peers and their folder, named in "<anchor>/state". When "peers.py shared-up <anchor>"
// made it (the ctest fixture), the peers are shared: started in sessions of their own under a file
// lock by the first process that asks, found by the others, stopped by "peers.py shared-down
// <anchor>". Otherwise the set makes a private folder ("peers.py private-up"; in a temporary anchor
// of its own when `anchor` is empty) whose peers are children of this process, and removes it when
// destroyed. The methods throw PeerError when a peer cannot start, in every test that asks again.
class PeerSet {
public:
    explicit PeerSet(const QString& anchor = {});
    ~PeerSet();
    PeerSet(const PeerSet&) = delete;
    PeerSet& operator=(const PeerSet&) = delete;

    bool shared() const { return shared_; }
    // The folder of the peers and the test certificates.
    QString stateDirectory() const;
    // The same, with the test certificates made (ca.crt, server, expired, notyet, wronghost,
    // selfsigned, client.p12).
    QString certificatesDirectory();

    int httpPort();
    NginxPorts nginx();
    // Basic proxy authentication: proxyuser / proxypass.
    int squidPort();
    // squid asking for "digest" (proxyuser / proxypass) or "ntlm" (any user) proxy authentication.
    int squidPort(const QString& scheme);
    // microsocks (SOCKS 5, no authentication); its connections to the target come from 127.0.0.2.
    int socksPort();
    // An openssl s_server with extra arguments, under `name`.
    int tlsServer(const QString& name, const QStringList& arguments);

private:
    QString start(const QString& kind, const QStringList& extra = {});

    std::mutex mutex_;
    std::optional<QTemporaryDir> privateAnchor_;
    bool shared_ = false;
    QString directory_;
    std::string setUpError_;
    std::vector<std::unique_ptr<testsupport::PeerProcess>> processes_;
    std::map<QString, QString> ports_;
    std::map<QString, std::string> failures_;
};

// peers.py, which the sets run.
QString script();

// The peers of this test process: those of the ctest run when its fixture set them up, else its own.
PeerSet& processPeers();

// processPeers()'s.
QString stateDirectory();
QString certificatesDirectory();
int httpPort();
NginxPorts nginx();
int squidPort();
int squidPort(const QString& scheme);
int socksPort();
int tlsServer(const QString& name, const QStringList& arguments);

} // namespace peers
