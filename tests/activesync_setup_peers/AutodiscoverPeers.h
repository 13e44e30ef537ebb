// The peers of the autodiscovery tests, each started once per test process on first use and
// stopped when the process ends; a peer that cannot start fails every test that asks for it.
//   - AutodiscoverStub: tests/peers/autodiscover/autodiscover_stub.py, HTTPS and plain HTTP on
//     loopback with a certificate authority made by openssl at its start. install() routes every
//     connection to port 443 and 80, whatever the host name, to it (the HTTP wire's connect-to map)
//     and trusts its authority, so TLS checks the real names.
//   - Dnsmasq: dnsmasq on a loopback port with the SRV records of the tests (_autodiscover._tcp of
//     srv.test, ports-only.test, outside.test and example.test) and NXDOMAIN for every other name
//     under .test; install() points the DNS queries at it.
#pragma once

#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <vector>

namespace autodiscoverpeers {

struct StubReply {
    QString host = QStringLiteral("*");
    QString scheme = QStringLiteral("*");
    QString method = QStringLiteral("*");
    int status = 200;
    QMap<QString, QString> headers;
    QString body;
    bool sticky = false;
};

// The OPTIONS answer of `host` that sends the client elsewhere: 451 with X-MS-Location `location`.
inline StubReply redirect451(const QString& host, const QString& location) {
    StubReply reply;
    reply.host = host;
    reply.method = QStringLiteral("OPTIONS");
    reply.status = 451;
    reply.headers = {{QStringLiteral("X-MS-Location"), location}};
    return reply;
}

struct StubRequest {
    QString scheme;
    QString method;
    QString host;
    QString path;
    QMap<QString, QString> headers;
    QString body;
    QString header(const QString& name) const;
};

class AutodiscoverStub {
public:
    static AutodiscoverStub& shared();

    int httpsPort() const { return httpsPort_; }
    int httpPort() const { return httpPort_; }
    QString certificateAuthorityPath() const;

    void enqueue(const StubReply& reply);
    std::vector<StubRequest> requests() const;
    void reset();

    // Routes ports 443 and 80 here and trusts the stand-in's authority and the PEM files given.
    void install(const QStringList& extraTrustedCertificates = {});
    static void uninstall();

    ~AutodiscoverStub();

private:
    AutodiscoverStub();
    QByteArray control(const QString& path, const QByteArray& body) const;
    struct State;
    State* state_;
    int httpsPort_ = 0;
    int httpPort_ = 0;
};

class Dnsmasq {
public:
    static Dnsmasq& shared();
    int port() const { return port_; }
    // Points the DNS queries at it, with a short time-out.
    void install() const;
    static void uninstall();
    ~Dnsmasq();

private:
    Dnsmasq();
    struct State;
    State* state_;
    int port_ = 0;
};

// Reply documents of the mobile-sync response schema.
QString mobileSyncEndpointResponse(const QString& endpointUrl);
QString emailRedirectResponse(const QString& address);
QString actionErrorResponse(const QString& status, const QString& message);
QString genericErrorResponse(const QString& errorCode, const QString& message);

} // namespace autodiscoverpeers
