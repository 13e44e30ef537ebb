#include "AutodiscoverPeers.h"

#include "PeerProcess.h"
#include "TestSupport.h"
#include "net/http/HQHTTPRequest.h"
#include "platform/dns/DnsService.h"
#include "platform/net/HttpReadStream.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <arpa/inet.h>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace autodiscoverpeers {

namespace {

// A loopback port free for both UDP and TCP at the time of asking.
int freeLoopbackPort() {
    // UDP and TCP ports are separate, so a number free for one may be taken for the other. Each
    // round lets the kernel pick a UDP port and tries the same number for TCP; after 20 rounds
    // without a match the result is 0, which Dnsmasq's constructor turns into an error.
    for (int attempt = 0; attempt < 20; ++attempt) {
        const int udp = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t length = sizeof address;
        // The bind has to come first: the socket was asked for port 0 and gets its real port
        // there, which getsockname then writes into `address` for the TCP attempt below.
        if (udp < 0 || ::bind(udp, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::getsockname(udp, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            if (udp >= 0)
                ::close(udp);
            continue;
        }
        const int tcp = ::socket(AF_INET, SOCK_STREAM, 0);
        const bool tcpFree =
            tcp >= 0 && ::bind(tcp, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        if (tcp >= 0)
            ::close(tcp);
        ::close(udp);
        if (tcpFree)
            return ntohs(address.sin_port);
    }
    return 0;
}

// The line of the log file that starts with `prefix`, without it.
std::optional<QString> logLine(const QString& path, const QByteArray& prefix) {
    // Gives the first match only, and nullopt both while the file cannot be opened and while the
    // line is not there, so it can serve as a readiness probe. With the prefix "PORTS ", the line
    // "PORTS 5001 5002" gives "5001 5002".
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.startsWith(prefix))
            return QString::fromUtf8(line.mid(prefix.size()));
    }
    return std::nullopt;
}

// Leaves Autodiscover and Response open for kResponseSuffix to close. The inner Response declares
// the mobilesync namespace, which the elements placed between the two inherit.
const QString kResponsePrefix =
    u"<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    u"<Autodiscover xmlns=\"http://schemas.microsoft.com/exchange/autodiscover/responseschema/2006\">"
    u"<Response xmlns=\"http://schemas.microsoft.com/exchange/autodiscover/mobilesync/responseschema/2006\">"_s;
const QString kResponseSuffix = u"</Response></Autodiscover>"_s;

} // namespace

// ---- The autodiscover stand-in ----

struct AutodiscoverStub::State {
    // Members are destroyed in reverse order, so the process object goes before the directory that
    // holds its log and certificates.
    QTemporaryDir directory;
    std::unique_ptr<testsupport::PeerProcess> process;
    std::string error;
};

// A PeerError is stored instead of leaving the constructor. If it escaped, the static in shared()
// would count as not initialised and the next call would start the script again; this way one
// failed start is remembered.
AutodiscoverStub::AutodiscoverStub()
    : state_(new State) {
    const QString log = state_->directory.filePath(u"autodiscover_stub.log"_s);
    try {
        state_->process = std::make_unique<testsupport::PeerProcess>(
            u"autodiscover stand-in"_s,
            QStringList{u"/usr/bin/python3"_s, QStringLiteral(VESQUOR_AUTODISCOVER_STUB_SCRIPT),
                        state_->directory.path()},
            log);
        const QString ports = state_->process->waitUntilReady([&] { return logLine(log, "PORTS "); });
        // The HTTPS port comes first, the plain HTTP port second. A missing part or one that is no
        // number becomes 0, which shared() rejects.
        const QStringList parts = ports.split(u' ');
        httpsPort_ = parts.value(0).toInt();
        httpPort_ = parts.value(1).toInt();
    } catch (const testsupport::PeerError& e) {
        state_->error = e.what();
    }
}

AutodiscoverStub::~AutodiscoverStub() {
    delete state_;
}

AutodiscoverStub& AutodiscoverStub::shared() {
    // Made once; a stand-in that could not start fails every test that asks.
    static auto* stub = new AutodiscoverStub;
    if (stub->httpsPort_ == 0 || stub->httpPort_ == 0)
        throw testsupport::PeerError(stub->state_->error.empty()
                                         ? std::string("the autodiscover stand-in gave no ports")
                                         : stub->state_->error);
    return *stub;
}

QString AutodiscoverStub::certificateAuthorityPath() const {
    return state_->directory.filePath(u"ca.pem"_s);
}

// A null body makes a GET and any other body a POST, even an empty one: requests() passes
// QByteArray() to read, reset() passes QByteArray("") to post nothing. The URL names the real
// loopback port, so this works before install() has set the connect-to map. A transport error or a
// status other than 200 throws.
QByteArray AutodiscoverStub::control(const QString& path, const QByteArray& body) const {
    auto request = HQHTTPRequest::requestWithURL(
        fnd::Url::fromString(u"http://127.0.0.1:"_s + QString::number(httpPort_) + path));
    request->setRequestMethod(body.isNull() ? u"GET"_s : u"POST"_s);
    if (!body.isNull())
        request->setPostBody(body);
    request->changeSettings(
        [&](HQHTTPRequestSettings& settings) { settings.shouldAttemptPersistentConnection = false; });
    request->startSynchronous();
    if (request->error() || request->responseStatusCode() != 200)
        throw std::runtime_error("the autodiscover stand-in refused a control request");
    return request->responseData().value_or(QByteArray());
}

void AutodiscoverStub::enqueue(const StubReply& reply) {
    QJsonObject headers;
    for (auto it = reply.headers.cbegin(); it != reply.headers.cend(); ++it)
        headers.insert(it.key(), it.value());
    const QJsonObject entry{{u"host"_s, reply.host},     {u"scheme"_s, reply.scheme},
                            {u"method"_s, reply.method}, {u"status"_s, reply.status},
                            {u"headers"_s, headers},     {u"body"_s, reply.body},
                            {u"sticky"_s, reply.sticky}};
    control(u"/__enqueue"_s, QJsonDocument(entry).toJson(QJsonDocument::Compact));
}

std::vector<StubRequest> AutodiscoverStub::requests() const {
    std::vector<StubRequest> result;
    // Text that is not a JSON array becomes an empty array, so such a reply reads as no requests
    // at all.
    const auto array = QJsonDocument::fromJson(control(u"/__requests"_s, QByteArray())).array();
    for (const auto& value : array) {
        const auto object = value.toObject();
        StubRequest request;
        request.scheme = object.value(u"scheme"_s).toString();
        request.method = object.value(u"method"_s).toString();
        request.host = object.value(u"host"_s).toString();
        request.path = object.value(u"path"_s).toString();
        request.body = object.value(u"body"_s).toString();
        const auto headers = object.value(u"headers"_s).toObject();
        for (auto it = headers.begin(); it != headers.end(); ++it)
            request.headers.insert(it.key(), it.value().toString());
        result.push_back(std::move(request));
    }
    return result;
}

void AutodiscoverStub::reset() {
    control(u"/__reset"_s, QByteArray(""));
}

QString StubRequest::header(const QString& name) const {
    // HTTP header names are case-insensitive but the map's keys are not, so a plain lookup could
    // miss. A missing header gives a null string, which isEmpty() cannot tell from an empty value.
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
    }
    return {};
}

void AutodiscoverStub::install(const QStringList& extraTrustedCertificates) {
    // The part before the first colon is the host to match; left empty, it matches every name.
    net::HttpReadStream::setConnectToMap({u":443:127.0.0.1:"_s + QString::number(httpsPort_),
                                          u":80:127.0.0.1:"_s + QString::number(httpPort_)});
    QByteArray bundle;
    for (const QString& path : QStringList{certificateAuthorityPath()} + extraTrustedCertificates) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw testsupport::PeerError("a certificate to trust cannot be read: " + path.toStdString());
        // The newline keeps the END line of one PEM file from running into the BEGIN line of the
        // next when a file has no final line break.
        bundle += file.readAll() + '\n';
    }
    const QString trusted = state_->directory.filePath(u"trusted.pem"_s);
    QFile out(trusted);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bundle) != bundle.size())
        throw testsupport::PeerError("the trusted certificates file cannot be written");
    // Closing writes out what QFile still buffers, so the file is complete before its path is
    // handed on.
    out.close();
    net::HttpReadStream::setTrustedCertificatesFile(trusted);
}

void AutodiscoverStub::uninstall() {
    net::HttpReadStream::setConnectToMap({});
    net::HttpReadStream::setTrustedCertificatesFile({});
}

// ---- dnsmasq ----

struct Dnsmasq::State {
    QTemporaryDir directory;
    std::unique_ptr<testsupport::PeerProcess> process;
    std::string error;
};

Dnsmasq::Dnsmasq()
    : state_(new State) {
    const QString log = state_->directory.filePath(u"dnsmasq.log"_s);
    const int port = freeLoopbackPort();
    try {
        if (port == 0)
            throw testsupport::PeerError("dnsmasq: no free loopback port");
        // SRV records: target, port, priority, weight.
        const QStringList records = {
            u"_autodiscover._tcp.srv.test,a.srv.test,443,0,10"_s,
            u"_autodiscover._tcp.srv.test,b.srv.test,443,0,50"_s,
            u"_autodiscover._tcp.srv.test,c.srv.test,8443,0,90"_s,
            u"_autodiscover._tcp.ports-only.test,mail.ports-only.test,8443,0,10"_s,
            u"_autodiscover._tcp.ports-only.test,mail.ports-only.test,80,0,20"_s,
            u"_autodiscover._tcp.outside.test,mail.hoster.test,443,0,10"_s,
        };
        // The options cut the server off from the machine's own configuration: no configuration
        // file, resolv.conf or hosts file, and names under .test are answered here or not at all.
        // Its log goes to standard error, and the readiness check below looks for the startup line
        // in the log file.
        QStringList arguments = {u"/usr/sbin/dnsmasq"_s,
                                 u"--keep-in-foreground"_s,
                                 u"--conf-file=/dev/null"_s,
                                 u"--no-resolv"_s,
                                 u"--no-hosts"_s,
                                 u"--no-poll"_s,
                                 u"--pid-file"_s,
                                 u"--listen-address=127.0.0.1"_s,
                                 u"--bind-interfaces"_s,
                                 u"--port="_s + QString::number(port),
                                 u"--local=/test/"_s,
                                 u"--log-queries"_s,
                                 u"--log-facility=-"_s};
        for (const QString& record : records)
            arguments.append(u"--srv-host="_s + record);
        state_->process = std::make_unique<testsupport::PeerProcess>(u"dnsmasq"_s, arguments, log);
        state_->process->waitUntilReady([&]() -> std::optional<QString> {
            QFile file(log);
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains("started, version"))
                return u"up"_s;
            return std::nullopt;
        });
        // Set last, after the server is ready, so 0 marks a failed start; shared() tests only that
        // and throws the stored error.
        port_ = port;
    } catch (const testsupport::PeerError& e) {
        state_->error = e.what();
    }
}

Dnsmasq::~Dnsmasq() {
    delete state_;
}

Dnsmasq& Dnsmasq::shared() {
    static auto* server = new Dnsmasq;
    if (server->port_ == 0)
        throw testsupport::PeerError(server->state_->error);
    return *server;
}

void Dnsmasq::install() const {
    dns::setServers(u"127.0.0.1:"_s + QString::number(port_));
    dns::setQueryTimeout(3);
}

void Dnsmasq::uninstall() {
    dns::setServers({});
    dns::setQueryTimeout(5);
}

// ---- Reply documents ----

QString mobileSyncEndpointResponse(const QString& endpointUrl) {
    // The URL is escaped because a query would break the XML: "?a=1&b=2" has to be written
    // "?a=1&amp;b=2" for a parser to read the original back.
    return kResponsePrefix +
           u"<Culture>en:us</Culture><User><DisplayName>Alice</DisplayName><EMailAddress>alice@example.test"
           u"</EMailAddress></User><Action><Settings><Server><Type>MobileSync</Type><Url>"_s +
           endpointUrl.toHtmlEscaped() + u"</Url><Name>"_s + endpointUrl.toHtmlEscaped() +
           u"</Name></Server></Settings></Action>"_s + kResponseSuffix;
}

QString emailRedirectResponse(const QString& address) {
    return kResponsePrefix + u"<Action><Redirect>"_s + address.toHtmlEscaped() + u"</Redirect></Action>"_s +
           kResponseSuffix;
}

QString actionErrorResponse(const QString& status, const QString& message) {
    // Both arguments go in unescaped, so callers have to pass text that is already valid XML
    // content.
    return kResponsePrefix + u"<Action><Error><Status>"_s + status + u"</Status><Message>"_s + message +
           u"</Message><DebugData>MailUser</DebugData></Error></Action>"_s + kResponseSuffix;
}

QString genericErrorResponse(const QString& errorCode, const QString& message) {
    // Does not use kResponsePrefix because this Response declares no namespace of its own and so
    // belongs to the outer one.
    return u"<?xml version=\"1.0\" encoding=\"utf-8\"?>"
           u"<Autodiscover xmlns=\"http://schemas.microsoft.com/exchange/autodiscover/responseschema/2006\">"
           u"<Response><Error Time=\"16:42:44.4218750\" Id=\"1054084152\"><ErrorCode>"_s +
           errorCode + u"</ErrorCode><Message>"_s + message +
           u"</Message><DebugData /></Error></Response></Autodiscover>"_s;
}

} // namespace autodiscoverpeers
