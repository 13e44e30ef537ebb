// Real peers on 127.0.0.1 for the HTTP request tests (tests/net/http/peers/peers.py): the scripted
// python3 server, nginx, squid, microsocks and openssl s_server. Each is started on first use. Under
// ctest they are shared by every test process of the run (the "net_http_peers" fixture stops them);
// a binary run by hand stops its own when it exits. Shared peers keep their state between test
// processes: tests use paths and names of their own.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace peers {

// The folder of this process's peers and test certificates.
QString stateDirectory();
// The test certificates (ca.crt, server, expired, notyet, wronghost, selfsigned, client.p12).
QString certificatesDirectory();

int httpPort();
struct NginxPorts {
    int http = 0;
    int https = 0;
    int httpsExpired = 0;
    // Answers 403 unless the client presents a certificate of the test CA.
    int httpsClientCertificate = 0;
};
NginxPorts nginx();
// Basic proxy authentication: proxyuser / proxypass.
int squidPort();
// squid asking for "digest" (proxyuser / proxypass) or "ntlm" (any user) proxy authentication.
int squidPort(const QString& scheme);
// microsocks (SOCKS 5, no authentication); its connections to the target come from 127.0.0.2.
int socksPort();
// An openssl s_server with extra arguments, under `name`.
int tlsServer(const QString& name, const QStringList& arguments);

} // namespace peers
