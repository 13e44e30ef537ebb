// HQHTTPRequest: authentication (python3 Basic, Digest and NTLM challenges), TLS against nginx and
// openssl s_server, proxies through squid, PAC scripts, and nginx keep-alive, gzip and chunked replies.
#include "HttpTestSupport.h"
#include "platform/foundation/FileManager.h"
#include "platform/net/TlsIdentity.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

namespace http_security_test {

using namespace Qt::StringLiterals;

namespace {
fnd::Url nginxUrl(const QString& path, bool https = false) {
    const auto ports = peers::nginx();
    return makeUrl(u"%1://127.0.0.1:%2%3"_s.arg(https ? u"https"_s : u"http"_s)
                       .arg(https ? ports.https : ports.http)
                       .arg(path));
}

// Flattens two levels into one optional: nullopt means either that the request has no error or
// that its error carries no cause. Tests that need to tell these apart check request->error()
// first.
std::optional<fnd::Error> underlying(const HQHTTPRequestPtr& request) {
    return request->error() ? request->error()->underlyingError() : std::nullopt;
}
} // namespace

// Authentication ------------------------------------------------------------------------------------

TEST_F(HttpTest, BasicDigestAndNtlmChallengesAreAnswered) {
    // One row per scheme. The expected body names the user, so a match shows which account the
    // server accepted and not merely that it answered.
    struct Case {
        QString path;
        QString user;
        QString password;
        QString expected;
    };
    // The NTLM row carries its domain in the user name. The C++ literal doubles the backslash, so
    // the request and the expected reply hold a single one.
    const std::vector<Case> cases{{u"/basic"_s, u"alice"_s, u"wonderland"_s, u"hello alice"_s},
                                  {u"/digest"_s, u"alice"_s, u"wonderland"_s, u"digest ok alice"_s},
                                  {u"/ntlm"_s, u"DOMAIN\\bob"_s, u"builder"_s, u"ntlm ok DOMAIN\\bob"_s}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        auto request = HQHTTPRequest::requestWithURL(httpUrl(c.path));
        // The credentials go into the settings and no Authorization header is added, so building
        // the header for each scheme is left to the request.
        request->changeSettings([&](HQHTTPRequestSettings& settings) {
            settings.username = c.user;
            settings.password = c.password;
        });
        auto outcome = runAsync(request);
        // ASSERT stops at the first failing scheme. The message is built only on failure, and the
        // conditional in it covers a run that ended in neither outcome and so has no error to
        // describe.
        ASSERT_EQ(outcome->completions, 1)
            << (request->error() ? request->error()->description().toStdString() : "");
        EXPECT_EQ(request->responseStatusCode(), 200);
        EXPECT_EQ(request->responseString(), c.expected);
    }
}

TEST_F(HttpTest, RejectedCredentialsFailWithCodeThree) {
    struct Case {
        QString path;
        QString user;
        QString location;
    };
    // The three rows share one error code, so the location string is what tells the paths apart:
    // Basic and Digest give up at (01), NTLM at (02). Changing these markers in the request breaks
    // this table.
    const std::vector<Case> cases{
        {u"/digest"_s, u"alice"_s, u"attemptToApplyCredentialsAndResume(01)"_s},
        {u"/basic"_s, u"alice"_s, u"attemptToApplyCredentialsAndResume(01)"_s},
        {u"/ntlm"_s, u"DOMAIN\\bob"_s, u"attemptToApplyCredentialsAndResume(02)"_s}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        auto request = HQHTTPRequest::requestWithURL(httpUrl(c.path));
        // The user names are those that succeed in the test above. Session persistence stays at
        // its default, so the password given here has to count even if an earlier test in the same
        // process left a stored login for alice.
        request->changeSettings([&](HQHTTPRequestSettings& settings) {
            settings.username = c.user;
            settings.password = u"wrong"_s;
        });
        auto outcome = runAsync(request);
        // Asserting the failure count first keeps the error() dereferences below from running on a
        // request that succeeded or is still open.
        ASSERT_EQ(outcome->failures, 1);
        EXPECT_EQ(request->error()->code(), HQAuthenticationErrorType);
        EXPECT_EQ(request->error()->userInfo().value(u"location"_s).toString(), c.location);
    }
}

TEST_F(HttpTest, OwnAuthorizationHeaderGetsNoStoredCredentials) {
    // An earlier request of alice succeeded on this server.
    auto first = HQHTTPRequest::requestWithURL(httpUrl(u"/basic"_s));
    // This login fills the store that the rest of the test depends on. If it failed, the later
    // rejections would prove nothing, hence the ASSERT on its status.
    first->changeSettings([&](HQHTTPRequestSettings& settings) {
        settings.username = u"alice"_s;
        settings.password = u"wonderland"_s;
    });
    // The synchronous start returns once the request is done, so the store is filled before the
    // next request is built.
    first->startSynchronous();
    ASSERT_EQ(first->responseStatusCode(), 200);

    // A request with its own (wrong) header is not answered from the store: code 3, location (03).
    auto engine = HQHTTPRequest::requestWithURL(httpUrl(u"/basic"_s));
    // The header is set by hand and no user name goes into the settings. The request therefore has
    // credentials of its own that it did not build, and the stored login of alice must not replace
    // them.
    engine->addRequestHeader(u"Authorization"_s, u"BASIC bm9ib2R5Om5vdGhpbmc="_s);
    engine->startSynchronous();
    ASSERT_TRUE(engine->error());
    EXPECT_EQ(engine->error()->code(), HQAuthenticationErrorType);
    // Location (03) separates this case from (01) and (02), where credentials taken from the
    // settings were tried and refused.
    EXPECT_EQ(engine->error()->userInfo().value(u"location"_s).toString(),
              u"attemptToApplyCredentialsAndResume(03)"_s);

    // Nor is a request without a user, nor one of another user.
    auto anonymous = HQHTTPRequest::requestWithURL(httpUrl(u"/basic"_s));
    // Neither a header nor a user name is given. A stored login for the same URL must not be lent
    // to a request that names nobody.
    anonymous->startSynchronous();
    EXPECT_EQ(anonymous->error()->code(), HQAuthenticationErrorType);

    // The same user without a password is answered pre-emptively.
    auto again = HQHTTPRequest::requestWithURL(httpUrl(u"/basic"_s));
    // The user name alone selects the stored login, and the password comes from the first request.
    // Together with the anonymous case this shows that the name is what unlocks the store.
    again->changeSettings([&](HQHTTPRequestSettings& settings) { settings.username = u"alice"_s; });
    again->startSynchronous();
    EXPECT_EQ(again->responseStatusCode(), 200);
}

TEST_F(HttpTest, BasicHeaderAndBase64) {
    // Base64 turns three bytes into four characters, so the inputs cover the padding cases: three
    // bytes need none, two need one equals sign, one needs two.
    EXPECT_EQ(HQHTTPRequest::base64forData("abc"), u"YWJj"_s);
    EXPECT_EQ(HQHTTPRequest::base64forData("ab"), u"YWI="_s);
    EXPECT_EQ(HQHTTPRequest::base64forData("a"), u"YQ=="_s);
    // Empty input gives an empty string. The comparison accepts a null QString as well as an empty
    // one, because Qt treats them as equal.
    EXPECT_EQ(HQHTTPRequest::base64forData(QByteArray()), QString());
    auto request = HQHTTPRequest::requestWithURL(httpUrl(u"/echo"_s));
    // The request is not started; the call writes the header at once, so it can be read back
    // directly.
    request->addBasicAuthenticationHeaderWithUsernameAndPassword(u"a"_s, u"b"_s);
    // The pair is joined as a:b, three bytes, hence four characters without padding. The scheme
    // word is written in capitals, which HTTP allows because scheme names ignore case.
    EXPECT_EQ(request->requestHeaders().value(u"Authorization"_s), u"BASIC YTpi"_s);
}

// TLS -----------------------------------------------------------------------------------------------

TEST_F(HttpTest, TrustedServerAnswersOverTls) {
    // The settings are left alone, so the certificate is checked. It passes because
    // HttpTest::SetUp installs ca.crt as the trusted file; without that step this request would
    // have no root to check against.
    auto request = HQHTTPRequest::requestWithURL(nginxUrl(u"/small.txt"_s, true));
    request->startSynchronous();
    ASSERT_FALSE(request->error()) << request->error()->description().toStdString();
    EXPECT_EQ(request->responseString(), u"small"_s);
}

TEST_F(HttpTest, UntrustedCertificatesAreClassified) {
    const auto ports = peers::nginx();
    // The first argument names the peer and the list holds options for openssl s_server. Each of
    // the three peers gets its own certificate and matching key, so that one defect is tested at a
    // time.
    const int selfSigned =
        peers::tlsServer(u"selfsigned"_s, {u"-cert"_s, peers::certificatesDirectory() + u"/selfsigned.crt"_s,
                                           u"-key"_s, peers::certificatesDirectory() + u"/selfsigned.key"_s});
    const int wrongHost =
        peers::tlsServer(u"wronghost"_s, {u"-cert"_s, peers::certificatesDirectory() + u"/wronghost.crt"_s,
                                          u"-key"_s, peers::certificatesDirectory() + u"/wronghost.key"_s});
    const int notYet =
        peers::tlsServer(u"notyet"_s, {u"-cert"_s, peers::certificatesDirectory() + u"/notyet.crt"_s,
                                       u"-key"_s, peers::certificatesDirectory() + u"/notyet.key"_s});
    // The expired certificate is served by nginx on a port of its own, the other three by the
    // peers started above. They share one loop because the request reports them alike.
    for (const int port : {ports.httpsExpired, selfSigned, wrongHost, notYet}) {
        SCOPED_TRACE(port);
        auto request = HQHTTPRequest::requestWithURL(makeUrl(u"https://127.0.0.1:%1/"_s.arg(port)));
        request->startSynchronous();
        ASSERT_TRUE(request->error());
        EXPECT_EQ(request->error()->code(), HQConnectionFailureErrorType);
        // Only the start of the text is compared, which leaves the rest free to differ between the
        // certificates.
        EXPECT_TRUE(request->error()->localizedDescription().startsWith(
            u"A connection failure occurred: SSL problem"_s));
        // The cause must exist before its domain and code are read. The domain constant is UTF-16
        // text and has to be converted before it can be compared with a QString.
        ASSERT_TRUE(underlying(request));
        EXPECT_EQ(underlying(request)->domain(), QString::fromUtf16(TovrinExpandedNetworkErrorDomain));
        EXPECT_EQ(underlying(request)->code(), TovrinExpandedNetworkErrorUntrustedCertificate);

        // Without certificate checks the same server answers.
        auto unchecked = HQHTTPRequest::requestWithURL(makeUrl(u"https://127.0.0.1:%1/"_s.arg(port)));
        unchecked->changeSettings(
            [&](HQHTTPRequestSettings& settings) { settings.validatesSecureCertificate = false; });
        // This second run is the control: it reaches the same port with a fresh request, so the
        // failure above came from the certificate check and not from a dead peer.
        unchecked->startSynchronous();
        EXPECT_FALSE(unchecked->error());
    }
}

// "https://" to nginx's plain-HTTP port: OpenSSL reads an HTTP reply as its first record ("wrong
// version number"). That is no certificate problem: the error says the port does not speak TLS.
TEST_F(HttpTest, AHandshakeWithAPlainHttpPortIsNoCertificateProblem) {
    const auto ports = peers::nginx();
    for (const bool checked : {true, false}) {
        SCOPED_TRACE(checked);
        // nginxUrl ties the port to the scheme and so cannot build this mismatch; the URL is put
        // together by hand from https and the plain port.
        auto request = HQHTTPRequest::requestWithURL(makeUrl(u"https://127.0.0.1:%1/"_s.arg(ports.http)));
        // Both values of the setting must give the same error, because the handshake breaks off
        // before a certificate has been received.
        request->changeSettings(
            [&](HQHTTPRequestSettings& settings) { settings.validatesSecureCertificate = checked; });
        request->startSynchronous();
        ASSERT_TRUE(request->error());
        EXPECT_EQ(request->error()->code(), HQConnectionFailureErrorType);
        EXPECT_TRUE(request->error()->localizedDescription().contains(u"does not speak TLS"_s))
            << request->error()->localizedDescription().toStdString();
        // "SSL problem" is the wording that the untrusted certificates above produce. Its absence
        // keeps the two diagnoses apart for whoever reads the message.
        EXPECT_FALSE(request->error()->localizedDescription().contains(u"SSL problem"_s));
        ASSERT_TRUE(underlying(request));
        EXPECT_EQ(underlying(request)->domain(), QString::fromUtf16(TovrinExpandedNetworkErrorDomain));
        EXPECT_EQ(underlying(request)->code(), TovrinExpandedNetworkErrorPeerNotSpeakingTls);
    }
}

TEST_F(HttpTest, OldTlsVersionsAreNeverNegotiated) {
    // The peer speaks TLS 1.1 alone. Current OpenSSL refuses that version at its higher security
    // levels, so the cipher string lowers the level to 0; otherwise the peer could not complete a
    // handshake with anyone and the test would pass for the wrong reason.
    const int tls11 = peers::tlsServer(u"tls11"_s, {u"-tls1_1"_s, u"-cipher"_s, u"DEFAULT:@SECLEVEL=0"_s});
    auto request = HQHTTPRequest::requestWithURL(makeUrl(u"https://127.0.0.1:%1/"_s.arg(tls11)));
    // The level belongs to the class, not to the request, and is set between building the request
    // and starting it. Even this lowest setting must not bring TLS 1.1 back.
    HQHTTPRequest::setConnectionSecurityLevel(ConnectionSecurityLevelTLSv10_SSLv3);
    request->startSynchronous();
    // The level is put back before the first ASSERT, because a failing ASSERT leaves the function
    // and later tests would then run with the changed level.
    HQHTTPRequest::setConnectionSecurityLevel(ConnectionSecurityLevelTLSv10);
    ASSERT_TRUE(request->error());
    EXPECT_EQ(request->error()->code(), HQConnectionFailureErrorType);
    ASSERT_TRUE(underlying(request));
    // A failed negotiation has its own code, distinct from the one for an untrusted certificate.
    EXPECT_EQ(underlying(request)->code(), TovrinExpandedNetworkErrorSSLNegotiationFailed);

    // A policy may raise the floor: a TLS 1.2-only server then fails too.
    const int tls12 = peers::tlsServer(u"tls12"_s, {u"-tls1_2"_s});
    // The floor is now above what the peer offers: TLS 1.3 is demanded of a server limited to 1.2,
    // so no common version is left.
    HQHTTPRequest::setConnectionSecurityLevel(ConnectionSecurityLevelTLSv13);
    auto strict = HQHTTPRequest::requestWithURL(makeUrl(u"https://127.0.0.1:%1/"_s.arg(tls12)));
    strict->startSynchronous();
    HQHTTPRequest::setConnectionSecurityLevel(ConnectionSecurityLevelTLSv10);
    ASSERT_TRUE(strict->error());
    EXPECT_EQ(underlying(strict)->code(), TovrinExpandedNetworkErrorSSLNegotiationFailed);
    // The same peer answers once the level is back, which pins the strict failure on the floor and
    // not on the server.
    auto normal = HQHTTPRequest::requestWithURL(makeUrl(u"https://127.0.0.1:%1/"_s.arg(tls12)));
    normal->startSynchronous();
    EXPECT_FALSE(normal->error());
}

namespace {
// Stands in for the management layer: it hands out whatever identity the test has put in and
// counts the calls, so a test can tell whether the request consulted it.
class FakeManagement : public HQManagementProvider {
public:
    // Null until a test assigns it. It is shared, so the fake and the test can hold the same
    // identity.
    std::shared_ptr<net::ClientIdentity> identity;
    int fetches = 0;
    int clientCertNotes = 0;
    bool isAppManaged() override { return true; }
    std::shared_ptr<net::ClientIdentity>
    clientCertificateWithFetchFromSource(int, bool* didFlip, std::optional<fnd::Error>*) override {
        ++fetches;
        // The caller may pass no flag, hence the check. False reports that nothing flipped, and
        // the error argument is left untouched.
        if (didFlip)
            *didFlip = false;
        return identity;
    }
    // Counts the notes that a client certificate was used; the test below expects exactly one
    // after a successful request.
    void setClientCertAuth() override { ++clientCertNotes; }
};
} // namespace

TEST_F(HttpTest, ClientCertificateFromTheManagementLayerIsPresented) {
    const QString dir = peers::certificatesDirectory();
    // With s_server, -Verify in capitals makes a client certificate mandatory, and
    // -verify_return_error ends the handshake on a bad one. TLS 1.2 is forced because under 1.3
    // the client finishes its side before the server can reject a missing certificate, so the
    // refusal would show up later, while reading.
    const int port =
        peers::tlsServer(u"clientcert"_s, {u"-Verify"_s, u"1"_s, u"-CAfile"_s, dir + u"/ca.crt"_s,
                                           u"-verify_return_error"_s, u"-tls1_2"_s});
    const auto url = makeUrl(u"https://127.0.0.1:%1/"_s.arg(port));

    // No provider is installed yet, so there is nothing to present. The refusal appears as a
    // connection failure, not as an authentication error, since it happens below HTTP.
    auto without = HQHTTPRequest::requestWithURL(url);
    without->startSynchronous();
    ASSERT_TRUE(without->error());
    EXPECT_EQ(without->error()->code(), HQConnectionFailureErrorType);

    QFile p12(dir + u"/client.p12"_s);
    ASSERT_TRUE(p12.open(QIODevice::ReadOnly));
    const QByteArray bytes = p12.readAll();
    // A wrong password gives an empty result. Both attempts use the same bytes, so the password is
    // the only difference between them.
    EXPECT_FALSE(net::ClientIdentity::fromPkcs12(bytes, u"wrong"_s));
    auto identity = net::ClientIdentity::fromPkcs12(bytes, u"secret"_s);
    ASSERT_TRUE(identity);

    auto management = std::make_shared<FakeManagement>();
    management->identity = *identity;
    // The provider is class-wide. It is removed right after the synchronous start and before the
    // next ASSERT, so a failure here cannot leave it in place for other tests.
    HQHTTPRequest::setManagementProvider(management);
    auto with = HQHTTPRequest::requestWithURL(url);
    with->startSynchronous();
    HQHTTPRequest::setManagementProvider(nullptr);
    ASSERT_FALSE(with->error()) << with->error()->description().toStdString();
    EXPECT_EQ(with->responseStatusCode(), 200);
    // One note for one request: the earlier attempt ran without a provider and could not add to
    // the count.
    EXPECT_EQ(management->clientCertNotes, 1);

    auto optedOut = HQHTTPRequest::requestWithURL(url);
    // The provider installed for this run is the one that just succeeded, so the setting alone
    // accounts for the failure.
    optedOut->changeSettings(
        [&](HQHTTPRequestSettings& settings) { settings.zulUseClientCertificateIfPresent = false; });
    HQHTTPRequest::setManagementProvider(management);
    optedOut->startSynchronous();
    HQHTTPRequest::setManagementProvider(nullptr);
    EXPECT_TRUE(optedOut->error());
}

TEST_F(HttpTest, StatusLineRefetchRule) {
    // The base class is used directly, so this checks its own rule and not an override.
    HQManagementProvider rule;
    // A bare 403 and substatus 16 ask for a new certificate, while another substatus such as 14
    // does not. The number after the dot therefore has to be looked at, not just the 403.
    EXPECT_TRUE(rule.shouldRefetchCertForStatusLine(u"HTTP/1.1 403 Forbidden"_s));
    EXPECT_TRUE(rule.shouldRefetchCertForStatusLine(u"HTTP/1.1 403.16 Client certificate untrusted"_s));
    EXPECT_FALSE(rule.shouldRefetchCertForStatusLine(u"HTTP/1.1 403.14 x"_s));
    // A status line that stops after the protocol has no code to read; the rule must answer false
    // for it.
    EXPECT_FALSE(rule.shouldRefetchCertForStatusLine(u"HTTP/1.1"_s));
}

// nginx: keep-alive, gzip, chunked ------------------------------------------------------------------

TEST_F(HttpTest, SequentialGetsShareOneConnectionAndPostsDoNot) {
    auto first = HQHTTPRequest::requestWithURL(nginxUrl(u"/small.txt"_s));
    // runAsync returns after the request has finished, so its connection is free again before the
    // second request looks for one.
    runAsync(first);
    // The query makes a different URL while scheme, host and port stay the same, and those are
    // what a shared connection has to match.
    auto second = HQHTTPRequest::requestWithURL(nginxUrl(u"/small.txt?again"_s));
    runAsync(second);
    // Two empty ids would also compare equal, so the first must be shown to exist before the
    // comparison means anything.
    ASSERT_TRUE(first->connectionID());
    EXPECT_EQ(first->connectionID(), second->connectionID());
    EXPECT_EQ(second->responseString(), u"small"_s);

    auto secure = HQHTTPRequest::requestWithURL(nginxUrl(u"/small.txt"_s, true));
    runAsync(secure);
    // The TLS port needs a connection of its own even though host and path are the same.
    EXPECT_NE(secure->connectionID(), first->connectionID());

    auto post = HQHTTPRequest::requestWithURL(nginxUrl(u"/small.txt"_s));
    // The POST is not started: setting the method already switches persistence off in the
    // settings, and that is what is checked.
    post->setRequestMethod(u"POST"_s);
    EXPECT_FALSE(post->settings().shouldAttemptPersistentConnection);
}

TEST_F(HttpTest, GzipIsInflatedWhileReadingOrAfterwards) {
    for (const bool onTheFly : {true, false}) {
        auto request = HQHTTPRequest::requestWithURL(nginxUrl(u"/big.txt"_s));
        request->changeSettings([&](HQHTTPRequestSettings& settings) {
            // The setting is the inverse of the loop variable: true keeps the compressed body and
            // inflates it at the end, false inflates while reading. Both must give the same text.
            settings.shouldWaitToInflateCompressedResponses = !onTheFly;
        });
        request->startSynchronous();
        ASSERT_FALSE(request->error());
        EXPECT_TRUE(request->isResponseCompressed());
        // The counter holds bytes as they came over the wire. The text is 20000 lines of 48 bytes,
        // 960,000 in all, so staying under 200,000 shows that it was sent compressed.
        EXPECT_LT(request->status().totalBytesRead, 200000u);
        const QByteArray body = request->responseData().value_or(QByteArray());
        EXPECT_EQ(body.count('\n'), 20000);
        EXPECT_TRUE(body.startsWith("line 000000 of a long text"));
    }
    std::vector<QByteArray> pieces;
    auto streamed = HQHTTPRequest::requestWithURL(nginxUrl(u"/big.txt"_s));
    streamed->changeSettings(
        [&](HQHTTPRequestSettings& settings) { settings.shouldWaitToInflateCompressedResponses = false; });
    // The block captures a local by reference, which works here because the synchronous start is
    // over before the vector goes away.
    streamed->setDataReceivedBlock([&](const QByteArray& data) { pieces.push_back(data); });
    streamed->startSynchronous();
    qsizetype total = 0;
    for (const auto& piece : pieces)
        total += piece.size();
    // More than one piece shows that inflated data is passed on in parts and not in a single block
    // at the end.
    EXPECT_GT(pieces.size(), 1u);
    // The pieces add up to the inflated size, 960,000 bytes, so the owner gets plain text and not
    // the gzip stream.
    EXPECT_EQ(total, 20000 * 48);
    EXPECT_TRUE(streamed->responseData()->isEmpty()); // handed on, not kept

    // The damaged stream comes from the python3 peer and is inflated while reading. It has to end
    // as a compression error and not as a short but successful reply.
    auto corrupt = HQHTTPRequest::requestWithURL(httpUrl(u"/gzip?corrupt=1"_s));
    corrupt->changeSettings(
        [&](HQHTTPRequestSettings& settings) { settings.shouldWaitToInflateCompressedResponses = false; });
    corrupt->startSynchronous();
    ASSERT_TRUE(corrupt->error());
    EXPECT_EQ(corrupt->error()->code(), HQCompressionError);
}

TEST_F(HttpTest, RedirectFromHttpsToHttpIsNotFollowed) {
    auto request = HQHTTPRequest::requestWithURL(nginxUrl(u"/downgrade"_s, true));
    // The header gives the request something that would travel unencrypted if the redirect were
    // followed.
    request->addRequestHeader(u"Authorization"_s, u"Basic c2VjcmV0OnNlY3JldA=="_s);
    auto outcome = runAsync(request);
    ASSERT_EQ(outcome->completions, 1);
    // The redirect itself is the answer; nothing went out in the clear.
    EXPECT_EQ(request->responseStatusCode(), 302);
    // The request's URL is still the https one, so it did not move on to the target.
    EXPECT_EQ(request->url()->scheme().value_or(QString()), u"https"_s);
    // The Location header shows that the server really did point at the plain port; without this
    // check a wrongly configured peer could pass the test.
    EXPECT_EQ(request->responseHeaderValue(u"Location"_s),
              u"http://127.0.0.1:%1/small.txt"_s.arg(peers::nginx().http));
}

TEST_F(HttpTest, ChunkedReplyIsRead) {
    auto request = HQHTTPRequest::requestWithURL(nginxUrl(u"/chunked"_s));
    // Turning compression off keeps gzip out of the reply, so the test covers the chunk framing by
    // itself. The size lines must not show up in the body.
    request->changeSettings(
        [&](HQHTTPRequestSettings& settings) { settings.allowCompressedResponse = false; });
    request->startSynchronous();
    EXPECT_EQ(request->responseString(), u"chunky"_s);
}

// Proxies -------------------------------------------------------------------------------------------

TEST_F(HttpTest, SquidAsksForProxyCredentialsAndTunnels) {
    const int squid = peers::squidPort();
    // The two URLs take different routes through squid: the http one is forwarded as an ordinary
    // request, the https one needs a CONNECT tunnel, where the proxy has to be answered before TLS
    // begins.
    for (const auto& url : {httpUrl(u"/echo"_s), nginxUrl(u"/small.txt"_s, true)}) {
        SCOPED_TRACE(url.absoluteString().toStdString());
        // Built without proxy credentials and with session persistence off, so a proxy login
        // remembered from another request cannot turn the expected refusal into a success.
        auto refused = proxiedRequest(url, squid);
        auto refusedOutcome = runAsync(refused);
        ASSERT_EQ(refusedOutcome->failures, 1);
        EXPECT_EQ(refused->error()->code(), HQAuthenticationErrorType);

        auto request = HQHTTPRequest::requestWithURL(url);
        request->changeSettings([&](HQHTTPRequestSettings& settings) {
            settings.proxyHost = u"127.0.0.1"_s;
            settings.proxyPort = squid;
            settings.proxyUsername = u"proxyuser"_s;
            settings.proxyPassword = u"proxypass"_s;
        });
        auto outcome = runAsync(request);
        ASSERT_EQ(outcome->completions, 1)
            << (request->error() ? request->error()->description().toStdString() : "");
        EXPECT_EQ(request->responseStatusCode(), 200);
    }
}

TEST_F(HttpTest, PacScriptChoosesTheProxy) {
    const int squid = peers::squidPort();
    QTemporaryDir scripts;
    const QString dir = scripts.path();
    // Returns a file URL for the new script. The QFile closes when the lambda returns, which
    // writes out its buffer, so the text is on disk before a request reads it.
    auto writeScript = [&](const QString& name, const QByteArray& text) {
        QFile file(dir + u'/' + name);
        file.open(QIODevice::WriteOnly);
        file.write(text);
        return fnd::Url::fromFilePath(file.fileName());
    };
    // The port is known only at run time and is spliced into the script. The list ends in DIRECT,
    // so a successful reply alone would not prove that squid was used; the checks below do.
    const auto viaSquid = writeScript(
        u"proxy.pac"_s, QByteArray("function FindProxyForURL(url, host) { return \"PROXY 127.0.0.1:") +
                            QByteArray::number(squid) + "; DIRECT\"; }");
    auto request = HQHTTPRequest::requestWithURL(httpUrl(u"/echo"_s));
    // The script names the proxy but cannot carry a login, so the credentials squid asks for still
    // come from the settings.
    request->changeSettings([&](HQHTTPRequestSettings& settings) {
        settings.PACurl = viaSquid;
        settings.proxyUsername = u"proxyuser"_s;
        settings.proxyPassword = u"proxypass"_s;
    });
    request->startSynchronous();
    ASSERT_FALSE(request->error());
    // The resolver's choice is written back to the settings, which is where the test can see it.
    EXPECT_EQ(request->settings().proxyHost, u"127.0.0.1"_s);
    EXPECT_EQ(request->settings().proxyPort, squid);
    // squid adds a Via header to what it forwards, and the peer echoes the headers it received.
    EXPECT_TRUE(echoOf(request)[u"headers"_s].toObject().contains(u"Via"_s));

    const auto direct =
        writeScript(u"direct.pac"_s, "function FindProxyForURL(url, host) { return \"DIRECT\"; }");
    // The counterpart to the case above: with DIRECT, no proxy host is filled in and the echo
    // shows no Via header.
    auto straight = HQHTTPRequest::requestWithURL(httpUrl(u"/echo"_s));
    straight->changeSettings([&](HQHTTPRequestSettings& settings) { settings.PACurl = direct; });
    straight->startSynchronous();
    EXPECT_FALSE(straight->error());
    EXPECT_TRUE(straight->settings().proxyHost.isEmpty());
    EXPECT_FALSE(echoOf(straight)[u"headers"_s].toObject().contains(u"Via"_s));

    // An endless script is stopped after the time-out and the request goes direct.
    const auto endless =
        writeScript(u"endless.pac"_s, "function FindProxyForURL(url, host) { while (true) {} }");
    auto patient = HQHTTPRequest::requestWithURL(httpUrl(u"/echo"_s));
    patient->changeSettings([&](HQHTTPRequestSettings& settings) {
        settings.PACurl = endless;
        // The one-second time-out bounds the script as well, and it keeps this case short compared
        // with the 15-second default from SetUp.
        settings.timeOutSeconds = 1;
    });
    patient->startSynchronous();
    // A stopped script is not an error of the request; it counts as having named no proxy.
    EXPECT_FALSE(patient->error());
    EXPECT_EQ(patient->responseStatusCode(), 200);

    // A script in ISO Latin-1 that is not UTF-8 still runs.
    const auto latin =
        writeScript(u"latin.pac"_s, "// caf\xe9\nfunction FindProxyForURL(url, host) { return \"DIRECT\"; }");
    // The byte e9 opens a three-byte sequence in UTF-8, but a newline follows it, so the file
    // cannot be decoded as UTF-8 and needs the fallback to Latin-1.
    auto latinRequest = HQHTTPRequest::requestWithURL(httpUrl(u"/echo"_s));
    latinRequest->changeSettings([&](HQHTTPRequestSettings& settings) { settings.PACurl = latin; });
    latinRequest->startSynchronous();
    EXPECT_EQ(latinRequest->responseStatusCode(), 200);
}

TEST_F(HttpTest, SystemSettingsNameTheProxy) {
    const int squid = peers::squidPort();
    net::SystemProxyConfiguration configuration;
    // The proxy is given as a single host:port text, which the resolver has to split; the port is
    // checked again further down.
    configuration.httpProxy = u"127.0.0.1:%1"_s.arg(squid);
    net::ProxyResolver::setSystemConfigurationForTesting(configuration);
    auto request = HQHTTPRequest::requestWithURL(httpUrl(u"/echo"_s));
    // The request names no proxy itself, only the login for one, so the host and port have to come
    // from the system configuration.
    request->changeSettings([&](HQHTTPRequestSettings& settings) {
        settings.proxyUsername = u"proxyuser"_s;
        settings.proxyPassword = u"proxypass"_s;
    });
    request->startSynchronous();
    // The configuration is shared by the whole process, so an empty one is put back before any
    // check.
    net::ProxyResolver::setSystemConfigurationForTesting(net::SystemProxyConfiguration{});
    EXPECT_EQ(request->settings().proxyPort, squid);
    EXPECT_EQ(request->responseStatusCode(), 200);
}

} // namespace http_security_test
