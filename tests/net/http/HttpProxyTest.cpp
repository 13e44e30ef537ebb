// HQHTTPRequest through proxies (squid with Digest and NTLM proxy authentication, microsocks as a
// SOCKS 5 proxy), PAC scripts fetched over HTTP, and the client certificate fetched again after a 403
// from nginx.
#include "HttpTestSupport.h"
#include "platform/foundation/Codec.h"

#include <QtCore/QFile>
#include <QtCore/QUrl>

namespace http_proxy_test {

using namespace Qt::StringLiterals;

namespace {
QString pacUrlAnswering(const QString& answer) {
    return u"/pac?answer=%1"_s.arg(QString::fromUtf8(QUrl::toPercentEncoding(answer)));
}
} // namespace

TEST_F(HttpTest, DigestAndNtlmProxyAuthenticationThroughSquid) {
    struct Case {
        QString scheme;
        QString user;
        QString method;
    };
    const std::vector<Case> cases{{u"digest"_s, u"proxyuser"_s, u"Digest"_s},
                                  {u"ntlm"_s, u"DOMAIN\\proxyuser"_s, u"NTLM"_s}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scheme.toStdString());
        const int squid = peers::squidPort(c.scheme);
        ASSERT_GT(squid, 0);
        // Plain http is forwarded, https goes through a CONNECT tunnel: both need the proxy's consent.
        const auto nginxPorts = peers::nginx();
        for (const auto& url : {httpUrl(u"/echo/proxied"_s),
                                makeUrl(u"https://127.0.0.1:%1/small.txt"_s.arg(nginxPorts.https))}) {
            SCOPED_TRACE(url.absoluteString().toStdString());
            auto request = proxiedRequest(url, squid, c.user, u"proxypass"_s);
            auto outcome = runAsync(request);
            ASSERT_EQ(outcome->completions, 1)
                << (request->error() ? request->error()->description().toStdString() : "");
            EXPECT_EQ(request->responseStatusCode(), 200);
            EXPECT_EQ(request->settings().proxyAuthenticationScheme, c.method);
            if (url.scheme().value_or(QString()) == u"http"_s) {
                const QJsonObject headers = echoOf(request)[u"headers"_s].toObject();
                EXPECT_TRUE(headers.contains(u"Via"_s));
                EXPECT_FALSE(headers.contains(u"Proxy-Authorization"_s));
            } else {
                EXPECT_EQ(request->responseString(), u"small"_s);
            }
        }

        // Without credentials the challenge cannot be answered: code 3.
        auto refused = proxiedRequest(httpUrl(u"/echo/refused"_s), squid);
        auto refusedOutcome = runAsync(refused);
        ASSERT_EQ(refusedOutcome->failures, 1);
        EXPECT_EQ(refused->error()->code(), HQAuthenticationErrorType);
    }

    // squid checks Digest passwords (its NTLM helper accepts anyone): a wrong one fails with code 3.
    auto wrong =
        proxiedRequest(httpUrl(u"/echo/wrong"_s), peers::squidPort(u"digest"_s), u"proxyuser"_s, u"wrong"_s);
    auto wrongOutcome = runAsync(wrong);
    ASSERT_EQ(wrongOutcome->failures, 1);
    EXPECT_EQ(wrong->error()->code(), HQAuthenticationErrorType);
}

TEST_F(HttpTest, SocksProxyCarriesTheRequest) {
    const int socks = peers::socksPort();
    ASSERT_GT(socks, 0);
    // Named by the caller, or by a PAC script's "SOCKS" answer.
    auto named = HQHTTPRequest::requestWithURL(httpUrl(u"/echo/socks"_s));
    named->changeSettings([&](HQHTTPRequestSettings& settings) {
        settings.proxyHost = u"127.0.0.1"_s;
        settings.proxyPort = socks;
        settings.proxyType = QString::fromUtf16(net::kProxyTypeSOCKS);
    });
    ASSERT_EQ(runAsync(named)->completions, 1)
        << (named->error() ? named->error()->description().toStdString() : "");
    // microsocks connects from 127.0.0.2; a direct request comes from 127.0.0.1.
    EXPECT_EQ(echoOf(named)[u"client"_s].toString(), u"127.0.0.2"_s);

    auto viaPac = HQHTTPRequest::requestWithURL(httpUrl(u"/echo/socks-pac"_s));
    viaPac->changeSettings([&](HQHTTPRequestSettings& settings) {
        settings.PACurl = httpUrl(pacUrlAnswering(u"SOCKS 127.0.0.1:%1"_s.arg(socks)));
    });
    viaPac->startSynchronous();
    ASSERT_FALSE(viaPac->error()) << viaPac->error()->description().toStdString();
    EXPECT_EQ(viaPac->settings().proxyType, QString::fromUtf16(net::kProxyTypeSOCKS));
    EXPECT_EQ(echoOf(viaPac)[u"client"_s].toString(), u"127.0.0.2"_s);

    // TLS runs end to end through the tunnel.
    auto secure =
        HQHTTPRequest::requestWithURL(makeUrl(u"https://127.0.0.1:%1/small.txt"_s.arg(peers::nginx().https)));
    secure->changeSettings([&](HQHTTPRequestSettings& settings) {
        settings.proxyHost = u"127.0.0.1"_s;
        settings.proxyPort = socks;
        settings.proxyType = QString::fromUtf16(net::kProxyTypeSOCKS);
    });
    secure->startSynchronous();
    ASSERT_FALSE(secure->error()) << secure->error()->description().toStdString();
    EXPECT_EQ(secure->responseString(), u"small"_s);

    auto direct = HQHTTPRequest::requestWithURL(httpUrl(u"/echo/direct"_s));
    direct->startSynchronous();
    EXPECT_EQ(echoOf(direct)[u"client"_s].toString(), u"127.0.0.1"_s);
}

TEST_F(HttpTest, PacScriptFetchedOverHttp) {
    const int squid = peers::squidPort();
    const QString viaSquid = pacUrlAnswering(u"PROXY 127.0.0.1:%1; DIRECT"_s.arg(squid));
    // Synchronous requests fetch the script on their own thread, asynchronous ones with a second
    // request on the queue.
    for (const bool synchronous : {true, false}) {
        SCOPED_TRACE(synchronous ? "synchronous" : "asynchronous");
        auto request = HQHTTPRequest::requestWithURL(httpUrl(u"/echo/pac"_s));
        request->changeSettings([&](HQHTTPRequestSettings& settings) {
            settings.PACurl = httpUrl(viaSquid);
            settings.proxyUsername = u"proxyuser"_s;
            settings.proxyPassword = u"proxypass"_s;
        });
        if (synchronous) {
            request->startSynchronous();
        } else {
            auto outcome = runAsync(request);
            EXPECT_EQ(outcome->completions, 1);
        }
        ASSERT_FALSE(request->error()) << request->error()->description().toStdString();
        EXPECT_EQ(request->settings().proxyHost, u"127.0.0.1"_s);
        EXPECT_EQ(request->settings().proxyPort, squid);
        EXPECT_TRUE(echoOf(request)[u"headers"_s].toObject().contains(u"Via"_s));
    }

    // A script that cannot be fetched leaves the request direct.
    for (const bool synchronous : {true, false}) {
        auto unreachable = HQHTTPRequest::requestWithURL(httpUrl(u"/echo/nopac"_s));
        unreachable->changeSettings([&](HQHTTPRequestSettings& settings) {
            settings.PACurl = makeUrl(u"http://127.0.0.1:1/proxy.pac"_s);
        });
        if (synchronous)
            unreachable->startSynchronous();
        else
            runAsync(unreachable);
        ASSERT_FALSE(unreachable->error()) << unreachable->error()->description().toStdString();
        EXPECT_TRUE(unreachable->settings().proxyHost.isEmpty());
        EXPECT_EQ(unreachable->responseStatusCode(), 200);
    }
}

namespace {
// A managed application whose client certificate is only there once it has been fetched again.
class RefetchingManagement : public HQManagementProvider {
public:
    std::shared_ptr<net::ClientIdentity> identity;
    std::vector<int> sources;
    bool fetched = false;
    bool isAppManaged() override { return true; }
    std::shared_ptr<net::ClientIdentity>
    clientCertificateWithFetchFromSource(int source, bool* didFlip, std::optional<fnd::Error>*) override {
        sources.push_back(source);
        if (didFlip)
            *didFlip = false;
        // The cached identity (source 0 or 1) is missing until a fetch has happened.
        if (!fetched && sources.size() > 1)
            fetched = true;
        return fetched ? identity : nullptr;
    }
};
} // namespace

TEST_F(HttpTest, ForbiddenReplyFetchesTheClientCertificateAgainAndRetries) {
    const QString dir = peers::certificatesDirectory();
    const int port = peers::nginx().httpsClientCertificate;
    ASSERT_GT(port, 0);
    QFile p12(dir + u"/client.p12"_s);
    ASSERT_TRUE(p12.open(QIODevice::ReadOnly));
    auto identity = net::ClientIdentity::fromPkcs12(p12.readAll(), u"secret"_s);
    ASSERT_TRUE(identity);

    auto management = std::make_shared<RefetchingManagement>();
    management->identity = *identity;
    HQHTTPRequest::setManagementProvider(management);
    auto request = HQHTTPRequest::requestWithURL(makeUrl(u"https://127.0.0.1:%1/"_s.arg(port)));
    auto outcome = runAsync(request);
    HQHTTPRequest::setManagementProvider(nullptr);
    ASSERT_EQ(outcome->completions, 1)
        << (request->error() ? request->error()->description().toStdString() : "");
    EXPECT_EQ(outcome->failures, 0);
    EXPECT_EQ(request->responseStatusCode(), 200);
    EXPECT_EQ(request->responseString(), u"certificate accepted"_s);
    // Without an identity, the 403 made the class fetch one (source 1) and start over on a new
    // connection, where the identity was presented.
    ASSERT_GE(management->sources.size(), 3u);
    EXPECT_EQ(management->sources[0], 1);
    EXPECT_EQ(management->sources[1], 1);

    // Opted out of client certificates, the 403 is the answer. (On a fresh connection: the pooled one
    // is already authenticated with the certificate, and the pool keys connections by host, port
    // and scheme only.)
    auto management2 = std::make_shared<RefetchingManagement>();
    management2->identity = *identity;
    HQHTTPRequest::setManagementProvider(management2);
    auto optedOut = HQHTTPRequest::requestWithURL(makeUrl(u"https://127.0.0.1:%1/"_s.arg(port)));
    optedOut->changeSettings([&](HQHTTPRequestSettings& settings) {
        settings.zulUseClientCertificateIfPresent = false;
        settings.shouldAttemptPersistentConnection = false;
    });
    auto optedOutOutcome = runAsync(optedOut);
    HQHTTPRequest::setManagementProvider(nullptr);
    EXPECT_EQ(optedOutOutcome->completions, 1);
    EXPECT_EQ(optedOut->responseStatusCode(), 403);
    EXPECT_TRUE(management2->sources.empty());
}

} // namespace http_proxy_test
