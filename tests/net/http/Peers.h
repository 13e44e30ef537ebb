// Real peers on 127.0.0.1 for the HTTP request tests, started on first use by the test process and
// stopped when it exits: the scripted python3 server, nginx, squid and openssl s_server
// (tests/net/http/peers/peers.py).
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
};
NginxPorts nginx();
// Basic proxy authentication: proxyuser / proxypass.
int squidPort();
// An openssl s_server with extra arguments, under `name`.
int tlsServer(const QString& name, const QStringList& arguments);

} // namespace peers
