// Autodiscovery against the python3 HTTPS stand-in: the names of the mail domain reach it through
// the connect-to map and TLS checks them against its authority. The primary and secondary queries,
// server and e-mail redirects, the cap of ten queried URLs, circular redirects, authentication
// failures, both error forms, empty and non-XML bodies, the plain-HTTP 302 probe, credentials sent
// over https only, and hosts outside the address's domain asked for before any request.
#include "AutodiscoverPeers.h"
#include "HostileReplies.h"
#include "ScriptedPeer.h"
#include "SetupTestSupport.h"
#include "TestSupport.h"
#include "activesync/autodiscovery/AutoDiscoverQueryOperation.h"
#include "activesync/autodiscovery/AutoDiscoverRedirectQueryOperation.h"
#include "activesync/autodiscovery/AutoDiscoveryManager.h"
#include "activesync/setup/AutoDiscoverProvisionController.h"
#include "net/http/HQRequestBounds.h"
#include "platform/foundation/Reachability.h"

#include <gtest/gtest.h>

namespace autodiscovery_stub_test {

using namespace Qt::StringLiterals;
using namespace autodiscoverpeers;

const QString kEndpoint = u"https://eas.example.test/Microsoft-Server-ActiveSync"_s;

// Both callbacks of the manager add to `calls`, so a run that reports twice, or reports an
// endpoint and an error, shows as a count above 1.
struct Outcome {
    std::optional<fnd::Url> endpoint;
    std::optional<fnd::Error> error;
    int calls = 0;
};

// Keeps the step texts in the order they arrive. The lock lets steps be added while the test
// reads, and all() hands out a copy taken under it, so the caller can go through the list without
// holding the lock.
class StepRecorder : public AutoDiscoveryEASTestDelegate {
public:
    void autodiscoveryStepWithProbedUrls(const std::vector<fnd::Url>& probedUrls,
                                         const QString& step) override {
        std::lock_guard lock(mutex);
        steps.append(step);
        lastProbedCount = probedUrls.size();
    }
    QStringList all() {
        std::lock_guard lock(mutex);
        return steps;
    }
    std::mutex mutex;
    QStringList steps;
    std::size_t lastProbedCount = 0;
};

class Autodiscovery : public ::testing::Test {
protected:
    // Reachability is forced so that the result does not depend on the machine's network. shared()
    // throws when its server could not start, which fails the test here before the run begins. The
    // reset can go before install() because control requests address the loopback port directly.
    void SetUp() override {
        fnd::Reachability::setForcedStatusForTesting(fnd::Reachability::Status::ReachableViaWiFi);
        stub = &AutodiscoverStub::shared();
        stub->reset();
        stub->install();
        Dnsmasq::shared().install();
    }
    // These settings outlive the fixture object, so anything left in place would reach into later
    // tests. The servers themselves stay up for the next test.
    void TearDown() override {
        AutodiscoverStub::uninstall();
        Dnsmasq::uninstall();
        fnd::Reachability::setForcedStatusForTesting(std::nullopt);
    }

    // Runs one autodiscovery to its end and returns what the callbacks reported. Both callbacks
    // hold their own copy of the shared_ptr, so one that fires after run() has returned still
    // writes to live memory. On a time-out both optionals stay empty, and the caller's check for
    // an endpoint or an error fails.
    Outcome run(const QString& address, const QString& user = u"alice"_s,
                const QString& password = u"secret"_s,
                AutoDiscoveryManager::HostConfirmation confirmation = {}) {
        auto outcome = std::make_shared<Outcome>();
        manager = AutoDiscoveryManager::create(
            address, user, {}, password, true,
            [outcome](const fnd::Url& url) {
                outcome->endpoint = url;
                ++outcome->calls;
            },
            [outcome](const fnd::Error& error) {
                outcome->error = error;
                ++outcome->calls;
            });
        // The recorder and the confirmation are set before the start, so the first step is caught
        // and the confirmation is in place when a foreign host comes up.
        manager->setAutoDiscoveryEASTestDelegate(steps);
        manager->setHostConfirmation(std::move(confirmation));
        manager->startAutoDiscovery();
        EXPECT_TRUE(testsupport::waitUntil([&] { return outcome->calls > 0; }, 60));
        // Gives a second callback 0.2 s to show up. The result is ignored because the next line
        // checks the count. The checks here are EXPECTs since googletest's ASSERT macros need a
        // function that returns void.
        testsupport::waitUntil([&] { return outcome->calls > 1; }, 0.2);
        EXPECT_EQ(outcome->calls, 1);
        return *outcome;
    }

    // Scheme and method keep StubReply's "*", so the reply is not tied to HTTPS or to POST; tests
    // that aim at the plain-HTTP probe set the scheme themselves.
    static StubReply reply(const QString& host, int status, const QString& body = {},
                           QMap<QString, QString> headers = {{u"Content-Type"_s, u"text/xml"_s}}) {
        StubReply r;
        r.host = host;
        r.status = status;
        r.body = body;
        r.headers = std::move(headers);
        return r;
    }
    // Status 451 carries its target in X-MS-Location, every other status in Location. The map
    // given here takes the place of reply()'s default, so a redirect has no Content-Type.
    static StubReply redirect(const QString& host, int status, const QString& location) {
        return reply(host, status, {}, {{status == 451 ? u"X-MS-Location"_s : u"Location"_s, location}});
    }
    // Autodiscover queries are POSTs and the plain-HTTP probe is a GET, so the probe is left out
    // here; tests that need to see it read stub->requests().
    std::vector<StubRequest> queries() const {
        std::vector<StubRequest> result;
        for (auto& request : stub->requests()) {
            if (request.method == u"POST")
                result.push_back(request);
        }
        return result;
    }

    AutodiscoverStub* stub = nullptr;
    std::shared_ptr<AutoDiscoveryManager> manager;
    // One recorder serves every run() of a test, so after several runs the list holds the steps of
    // them all.
    std::shared_ptr<StepRecorder> steps = std::make_shared<StepRecorder>();
};

TEST_F(Autodiscovery, ThePrimaryUrlAnswers) {
    stub->enqueue(reply(u"autodiscover.example.test"_s, 200, mobileSyncEndpointResponse(kEndpoint)));
    // The address has capitals and outer spaces. The reply queued for the lower-case host must
    // still be reached, while the document sent keeps the capitals without the spaces and the
    // first recorded step shows both.
    const auto outcome = run(u"  Alice@Example.Test "_s, u"alice"_s);
    ASSERT_TRUE(outcome.endpoint) << (outcome.error ? outcome.error->description().toStdString() : "");
    EXPECT_EQ(outcome.endpoint->absoluteString(), kEndpoint);
    const auto sent = queries();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].scheme, u"https"_s);
    EXPECT_EQ(sent[0].path, u"/autodiscover/autodiscover.xml"_s);
    EXPECT_EQ(sent[0].header(u"Authorization"_s),
              u"Basic "_s + QString::fromLatin1(QByteArray("alice:secret").toBase64()));
    EXPECT_EQ(sent[0].header(u"Content-Type"_s), u"text/xml"_s);
    EXPECT_TRUE(sent[0].header(u"User-Agent"_s).startsWith(u"TekuMail/"_s));
    // The address as given (trimmed) is in the document.
    EXPECT_TRUE(sent[0].body.contains(u"<EMailAddress>Alice@Example.Test</EMailAddress>"_s))
        << sent[0].body.toStdString();
    const QStringList all = steps->all();
    ASSERT_FALSE(all.isEmpty());
    EXPECT_EQ(all.first(),
              u"Beginning Autodiscovery on entered Email Address <b>  Alice@Example.Test </b>"_s);
    EXPECT_EQ(all.last(), u"<font color=\"green\">Received valid ActiveSync endpoint <b>"_s + kEndpoint +
                              u"</b>.</font>"_s);
}

TEST_F(Autodiscovery, WithoutAUserNameTheAddressIsTheUser) {
    stub->enqueue(reply(u"autodiscover.example.test"_s, 200, mobileSyncEndpointResponse(kEndpoint)));
    ASSERT_TRUE(run(u"alice@example.test"_s, {}, u"pw"_s).endpoint);
    EXPECT_EQ(queries().at(0).header(u"Authorization"_s),
              u"Basic "_s + QString::fromLatin1(QByteArray("alice@example.test:pw").toBase64()));
}

TEST_F(Autodiscovery, SecondaryAfterAFailedPrimary) {
    // A 500 from the autodiscover host does not end the run; the next query goes to the bare mail
    // domain.
    stub->enqueue(reply(u"autodiscover.example.test"_s, 500));
    stub->enqueue(reply(u"example.test"_s, 200, mobileSyncEndpointResponse(kEndpoint)));
    const auto outcome = run(u"alice@example.test"_s);
    ASSERT_TRUE(outcome.endpoint);
    const auto sent = queries();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].host, u"example.test"_s);
}

TEST_F(Autodiscovery, ServerRedirectsByStatus451And302) {
    // Each reply names the next host: autodiscover to mail by 451, mail to mail2 by 302. All three
    // requests count in queries(), so the 302 too is followed by another POST rather than a GET,
    // and the credentials go along to the last host.
    stub->enqueue(redirect(u"autodiscover.example.test"_s, 451, u"https://mail.example.test/ad/First.xml"_s));
    stub->enqueue(redirect(u"mail.example.test"_s, 302, u"https://mail2.example.test/ad/second.xml"_s));
    stub->enqueue(reply(u"mail2.example.test"_s, 200, mobileSyncEndpointResponse(kEndpoint)));
    const auto outcome = run(u"alice@example.test"_s);
    ASSERT_TRUE(outcome.endpoint);
    const auto sent = queries();
    ASSERT_EQ(sent.size(), 3u);
    // Redirect targets are queried with their path's case kept.
    EXPECT_EQ(sent[1].path, u"/ad/First.xml"_s);
    EXPECT_EQ(sent[2].host, u"mail2.example.test"_s);
    EXPECT_FALSE(sent[2].header(u"Authorization"_s).isEmpty());
}

// Only a redirect's scheme and host are case-insensitive: its path and query are queried as the
// server wrote them, whether a query's 302 or the plain-HTTP probe's 302 names it, and a redirect is
// circular when it names a probed URL's scheme and host in any case with the same path and query.
TEST_F(Autodiscovery, RedirectsKeepTheCaseOfTheirPathAndQuery) {
    StubReply probe = redirect(u"autodiscover.example.test"_s, 302,
                               u"https://AD.Example.TEST/Exchange/AutoDiscover.xml?Tenant=ABC"_s);
    // Ties this reply to the plain-HTTP probe, which asks the same host name as the primary HTTPS
    // query.
    probe.scheme = u"http"_s;
    // `queried` lists POSTs only. In the probe's case the GET therefore does not appear: the two
    // failed queries come first, then the URL that the probe's 302 named. An empty `error` means
    // that the run has to end with an endpoint.
    const struct Case {
        const char* name;
        std::vector<StubReply> replies;
        QStringList queried; // host and path (with query) of each POST
        std::optional<qint64> error;
    } cases[] = {
        {"a query's 302",
         {redirect(u"autodiscover.example.test"_s, 302,
                   u"https://Mail.Example.TEST/AutoDiscover/AutoDiscover.xml?Tenant=ABC&Id=x7Y"_s),
          reply(u"mail.example.test"_s, 200, mobileSyncEndpointResponse(kEndpoint))},
         {u"autodiscover.example.test/autodiscover/autodiscover.xml"_s,
          u"mail.example.test/AutoDiscover/AutoDiscover.xml?Tenant=ABC&Id=x7Y"_s},
         std::nullopt},
        {"the probe's 302",
         {reply(u"autodiscover.example.test"_s, 500), reply(u"example.test"_s, 500), probe,
          reply(u"ad.example.test"_s, 200, mobileSyncEndpointResponse(kEndpoint))},
         {u"autodiscover.example.test/autodiscover/autodiscover.xml"_s,
          u"example.test/autodiscover/autodiscover.xml"_s,
          u"ad.example.test/Exchange/AutoDiscover.xml?Tenant=ABC"_s},
         std::nullopt},
        {"back to a probed URL, its host in capitals: circular",
         {redirect(u"autodiscover.example.test"_s, 302, u"https://mail.example.test/Ad/A?Q=1"_s),
          redirect(u"mail.example.test"_s, 302, u"https://MAIL.Example.Test/Ad/A?Q=1"_s)},
         {u"autodiscover.example.test/autodiscover/autodiscover.xml"_s, u"mail.example.test/Ad/A?Q=1"_s},
         AutoDiscoveryErrorCircularRedirect},
        {"to the same host with another path or query case: a new URL",
         {redirect(u"autodiscover.example.test"_s, 302, u"https://mail.example.test/Ad/A?Q=1"_s),
          redirect(u"mail.example.test"_s, 302, u"https://mail.example.test/ad/a?Q=1"_s),
          redirect(u"mail.example.test"_s, 302, u"https://mail.example.test/ad/a?q=1"_s),
          reply(u"mail.example.test"_s, 200, mobileSyncEndpointResponse(kEndpoint))},
         {u"autodiscover.example.test/autodiscover/autodiscover.xml"_s, u"mail.example.test/Ad/A?Q=1"_s,
          u"mail.example.test/ad/a?Q=1"_s, u"mail.example.test/ad/a?q=1"_s},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stub->reset();
        for (const StubReply& r : c.replies)
            stub->enqueue(r);
        const auto outcome = run(u"alice@example.test"_s);
        QStringList queried;
        // `path` carries the query string too, so host and path together show the case of
        // everything that was sent.
        for (const auto& request : queries())
            queried << request.host + request.path;
        EXPECT_EQ(queried, c.queried);
        if (c.error) {
            ASSERT_TRUE(outcome.error);
            EXPECT_EQ(outcome.error->code(), *c.error);
        } else {
            EXPECT_TRUE(outcome.endpoint)
                << (outcome.error ? outcome.error->description().toStdString() : "");
        }
    }
}

TEST_F(Autodiscovery, AnEndlessChainStopsAfterTenUrls) {
    // The first reply answers the primary URL and names chain/1, so the ten queries are the
    // primary URL and chain/1 to chain/9. The tenth reply names chain/10, which is not asked for.
    // Twelve replies are queued so that the cap ends the run and not an empty queue; the host "*"
    // lets them serve whatever host is queried.
    for (int hop = 1; hop <= 12; ++hop)
        stub->enqueue(
            redirect(u"*"_s, 451, u"https://autodiscover.example.test/chain/"_s + QString::number(hop)));
    const auto outcome = run(u"alice@example.test"_s);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code(), AutoDiscoveryErrorTooManyRedirects);
    EXPECT_EQ(queries().size(), 10u);
    EXPECT_EQ(steps->all().last(),
              u"<font color=\"red\">Reached Cap value <b>10</b> of ActiveSync endpoint probes</font>"_s);
}

TEST_F(Autodiscovery, ARedirectBackIsCircular) {
    stub->enqueue(redirect(u"autodiscover.example.test"_s, 302, u"https://mail.example.test/a"_s));
    stub->enqueue(redirect(u"mail.example.test"_s, 302,
                           u"https://AUTODISCOVER.Example.TEST/autodiscover/autodiscover.xml"_s));
    const auto outcome = run(u"alice@example.test"_s);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code(), AutoDiscoveryErrorCircularRedirect);
    EXPECT_EQ(outcome.error->localizedDescription(), u"A circular redirect was detected."_s);
    EXPECT_EQ(queries().size(), 2u);
}

TEST_F(Autodiscovery, EmailRedirectStartsAgainWithTheNewAddress) {
    // The new address has its own domain, so the run starts over at
    // autodiscover.mail.example.test. That host lies under the first domain, and the run reaches
    // it although no confirmation is given.
    stub->enqueue(
        reply(u"autodiscover.example.test"_s, 200, emailRedirectResponse(u"alice@mail.example.test"_s)));
    stub->enqueue(reply(u"autodiscover.mail.example.test"_s, 200, mobileSyncEndpointResponse(kEndpoint)));
    const auto outcome = run(u"alice@example.test"_s);
    ASSERT_TRUE(outcome.endpoint);
    const auto sent = queries();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(sent[1].body.contains(u"<EMailAddress>alice@mail.example.test</EMailAddress>"_s));
}

TEST_F(Autodiscovery, RepliesThatEndTheRun) {
    // These replies are final, whereas a 404, a 500, an empty body or a body that is no XML lets
    // the run go on to the next URL. The count of one query shows that the secondary URL is not
    // tried after them.
    struct Case {
        const char* name;
        StubReply reply;
        QString domain;
        qint64 code;
        int queries;
    };
    // An error document arrives with status 200 and is reported in the parser's domain, as 2 for
    // the Action form and 1 for the general form. A 401 and an endpoint that is not https are
    // reported in the autodiscovery domain.
    const Case cases[] = {
        {"Unauthorized",
         reply(u"autodiscover.example.test"_s, 401, {}, {{u"WWW-Authenticate"_s, u"Basic realm=\"ad\""_s}}),
         QString::fromUtf16(kAutoDiscoveryErrorDomain), AutoDiscoveryErrorAuthenticationFailed, 1},
        {"ActionError",
         reply(u"autodiscover.example.test"_s, 200, actionErrorResponse(u"1"_s, u"Unknown user"_s)),
         QString::fromUtf16(kAutoDiscoveryParserErrorDomain), 2, 1},
        {"GenericError",
         reply(u"autodiscover.example.test"_s, 200, genericErrorResponse(u"600"_s, u"Invalid Request"_s)),
         QString::fromUtf16(kAutoDiscoveryParserErrorDomain), 1, 1},
        {"HttpEndpoint",
         reply(u"autodiscover.example.test"_s, 200,
               mobileSyncEndpointResponse(u"http://eas.example.test/"_s)),
         QString::fromUtf16(kAutoDiscoveryErrorDomain), AutoDiscoveryErrorNonHttpsEndpoint, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stub->reset();
        stub->enqueue(c.reply);
        const auto outcome = run(u"alice@example.test"_s);
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->domain(), c.domain);
        EXPECT_EQ(outcome.error->code(), c.code);
        EXPECT_EQ(queries().size(), static_cast<std::size_t>(c.queries));
    }
}

TEST_F(Autodiscovery, UnreadableRepliesMoveOnAndTheProbeFindsTheServer) {
    // Primary: an empty body; secondary: no XML; the plain-HTTP probe: a 302 to the real server.
    stub->enqueue(reply(u"autodiscover.example.test"_s, 200, {}));
    stub->enqueue(reply(u"example.test"_s, 200, u"<html>not autodiscover"_s));
    StubReply probe = redirect(u"autodiscover.example.test"_s, 302,
                               u"https://ad.example.test/autodiscover/autodiscover.xml"_s);
    probe.scheme = u"http"_s;
    // Replaces the map that redirect() built. The header name is in lower case here, so the probe
    // has to find it whatever its case.
    probe.headers = {{u"location"_s, u"https://ad.example.test/autodiscover/autodiscover.xml"_s}};
    stub->enqueue(probe);
    stub->enqueue(reply(u"ad.example.test"_s, 200, mobileSyncEndpointResponse(kEndpoint)));
    const auto outcome = run(u"alice@example.test"_s);
    ASSERT_TRUE(outcome.endpoint) << (outcome.error ? outcome.error->description().toStdString() : "");
    // Reads all requests because the probe is a GET. It comes third, after the POSTs to the two
    // hosts of the domain and before the POST to ad.example.test, and it must carry neither
    // credentials nor a body.
    const auto all = stub->requests();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[2].scheme, u"http"_s);
    EXPECT_EQ(all[2].method, u"GET"_s);
    EXPECT_TRUE(all[2].header(u"Authorization"_s).isEmpty());
    EXPECT_TRUE(all[2].body.isEmpty());
}

TEST_F(Autodiscovery, CredentialsGoOverHttpsOnly) {
    // The probe names a plain-HTTP address: it is queried, without credentials.
    stub->enqueue(reply(u"autodiscover.example.test"_s, 404));
    stub->enqueue(reply(u"example.test"_s, 404));
    StubReply probe = redirect(u"autodiscover.example.test"_s, 302,
                               u"http://ad.example.test/autodiscover/autodiscover.xml"_s);
    probe.scheme = u"http"_s;
    stub->enqueue(probe);
    StubReply answer = reply(u"ad.example.test"_s, 200, mobileSyncEndpointResponse(kEndpoint));
    // The answer is there for plain HTTP only, so the run finds the endpoint only if the address
    // is queried as the probe's redirect wrote it, without a change to https.
    answer.scheme = u"http"_s;
    stub->enqueue(answer);
    const auto outcome = run(u"alice@example.test"_s);
    ASSERT_TRUE(outcome.endpoint);
    const auto sent = queries();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[2].scheme, u"http"_s);
    EXPECT_TRUE(sent[2].header(u"Authorization"_s).isEmpty());
    // Goes through every request, so the probe's GET is covered as well as the three POSTs checked
    // above.
    for (const auto& request : stub->requests())
        EXPECT_TRUE(request.scheme == u"https" || request.header(u"Authorization"_s).isEmpty())
            << request.host.toStdString();
}

TEST_F(Autodiscovery, HostsOutsideTheDomainNeedConfirmation) {
    // The reply for mail.hoster.test is queued in the refused parts too. A request that went there
    // would be answered and counted, so the count of one query shows that none was sent.
    const auto redirectElsewhere = [&] {
        stub->reset();
        stub->enqueue(redirect(u"autodiscover.example.test"_s, 451,
                               u"https://mail.hoster.test/autodiscover/autodiscover.xml"_s));
        stub->enqueue(reply(u"mail.hoster.test"_s, 200, mobileSyncEndpointResponse(kEndpoint)));
    };
    // Without a confirmation: refused before anything is sent there.
    redirectElsewhere();
    auto outcome = run(u"alice@example.test"_s);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code(), AutoDiscoveryErrorHostNotConfirmed);
    EXPECT_EQ(queries().size(), 1u);

    // Refused by the caller.
    redirectElsewhere();
    QStringList asked;
    outcome = run(u"alice@example.test"_s, u"alice"_s, u"secret"_s,
                  [&](const QString& host, std::function<void(bool)> decision) {
                      asked.append(host);
                      // The decision is given inside the callback itself, so the manager has to
                      // cope with an answer that arrives before the callback returns.
                      decision(false);
                  });
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code(), AutoDiscoveryErrorHostNotConfirmed);
    EXPECT_EQ(asked, QStringList{u"mail.hoster.test"_s});
    EXPECT_EQ(queries().size(), 1u);

    // Allowed (later, from another thread): the query goes there, once asked.
    redirectElsewhere();
    asked.clear();
    outcome = run(u"alice@example.test"_s, u"alice"_s, u"secret"_s,
                  [&](const QString& host, std::function<void(bool)> decision) {
                      asked.append(host);
                      // The opposite order: the callback returns first and the decision follows
                      // from a global queue. The block holds its own copy of `decision`, as the
                      // parameter is gone by then, and the run must not take the return as a
                      // refusal.
                      fnd::DispatchQueue::global()->async([decision] { decision(true); });
                  });
    ASSERT_TRUE(outcome.endpoint);
    EXPECT_EQ(asked, QStringList{u"mail.hoster.test"_s});
    EXPECT_EQ(queries().size(), 2u);

    // An address at a public suffix names no domain: even its own autodiscover host is asked about,
    // and without a confirmation nothing is posted there.
    stub->reset();
    outcome = run(u"alice@test"_s);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code(), AutoDiscoveryErrorHostNotConfirmed);
    EXPECT_TRUE(queries().empty());
}

TEST_F(Autodiscovery, ARunEndsWithTheDnsErrorWhenNothingAnswers) {
    // Nothing is queued, so the run goes through its whole sequence: a POST to each of the two
    // hosts, the GET probe, then the DNS lookup. dnsmasq has no record for example.test and does
    // not forward names under .test, so the lookup fails, and its error is the one reported.
    const auto outcome = run(u"alice@example.test"_s);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code(), AutoDiscoveryErrorDnsService);
    EXPECT_EQ(outcome.error->userInfo().value(u"dnsError"_s).toInt(), -65538); // no such name
    EXPECT_EQ(queries().size(), 2u);
    EXPECT_EQ(stub->requests().size(), 3u); // and the probe
}

TEST_F(Autodiscovery, CancelDuringAQueryEndsTheRun) {
    // A reply that never comes within the test: the query is cancelled while it waits.
    auto& peer = testsupport::ScriptedPeer::shared();
    auto operation = std::make_shared<AutoDiscoverRedirectQueryOperation>(
        *fnd::Url::fromString(peer.url(u"/slow/10000/reply/200/-"_s)), u"agent"_s);
    // Atomic because the completion block can run on another thread while the test polls the
    // count.
    std::atomic<int> completions{0};
    operation->setCompletionBlock([&] { ++completions; });
    fnd::OperationQueue queue;
    queue.addOperation(operation);
    // Cancelling only once the operation is executing exercises the path of a running request, not
    // that of an operation still waiting in the queue.
    ASSERT_TRUE(testsupport::waitUntil([&] { return operation->isExecuting(); }));
    peer.requests(1, 5);
    operation->cancel();
    ASSERT_TRUE(testsupport::waitUntil([&] { return completions.load() > 0; }, 5));
    // Leaves 0.3 s for a second completion, for instance one from the cancel and one from the
    // request ending; the count must stay at 1.
    testsupport::waitUntil([&] { return completions.load() > 1; }, 0.3);
    EXPECT_EQ(completions.load(), 1);
    EXPECT_EQ(operation->completionStatus(), RedirectCompletionStatusCancelled);
}

// Replies of a hostile server to the autodiscover query and to the redirect probe (the scripted
// peer stands in for one): a gzip body inflating to 1 GiB, an XML body of 3 MiB without a length to
// refuse it by, and one byte every 200 ms forever. Each query ends with the bound's clear error
// long before the body would have; the time limit is shortened to 2 s through its setting.
TEST_F(Autodiscovery, HostileRepliesEndAtTheirBoundsWithAClearError) {
    testsupport::BoundSettings settings;
    settings.set(hq_bounds::kAutodiscoverTimeLimitKey, 2);
    auto& peer = testsupport::ScriptedPeer::shared();
    for (const auto& c : testsupport::hostileReplies(u"Autodiscover"_s, 1, 2)) {
        SCOPED_TRACE(c.name);
        const fnd::Url url = *fnd::Url::fromString(peer.url(c.path));
        // The query and the probe fetch the same URL from one queue, so each hostile reply is
        // tried against both in a single round. The wait below needs both completions, with 20 s
        // as its outer limit.
        auto query = std::make_shared<AutoDiscoverQueryOperation>(url, u"alice@example.test"_s, u"alice"_s,
                                                                  u"secret"_s, u"agent"_s, true);
        auto probe = std::make_shared<AutoDiscoverRedirectQueryOperation>(url, u"agent"_s);
        std::atomic<int> completions{0};
        query->setCompletionBlock([&] { ++completions; });
        probe->setCompletionBlock([&] { ++completions; });
        fnd::OperationQueue queue;
        queue.addOperation(query);
        queue.addOperation(probe);
        ASSERT_TRUE(testsupport::waitUntil([&] { return completions.load() == 2; }, 20));
        EXPECT_FALSE(query->activeSyncEndpointUrl());
        EXPECT_EQ(probe->completionStatus(), RedirectCompletionStatusError);
        // Both operations must report the error of the request layer unchanged, not one from
        // autodiscovery's own domain, so the same domain, code and message are expected of each.
        for (const auto& error : {query->completionError(), probe->completionError()}) {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->domain(), QString::fromUtf16(NetworkRequestErrorDomain));
            EXPECT_EQ(error->code(), c.code);
            EXPECT_EQ(error->localizedDescription(), c.message);
        }
    }
}

// Notes each call as a short string, such as "error 11", so that a test can compare order and
// content in one go. Enabling hands the step recorder to the manager and resetting takes it away
// again; a null manager is still noted but gets no recorder.
class RecordingResultDelegate : public AutoDiscoveryResultEASTestDelegate {
public:
    explicit RecordingResultDelegate(std::shared_ptr<StepRecorder> steps)
        : steps_(std::move(steps)) {}
    void enableDelegateForAutoDiscoveryManager(AutoDiscoveryManager* manager) override {
        calls.append(u"enable"_s);
        if (manager)
            manager->setAutoDiscoveryEASTestDelegate(steps_);
    }
    void resetAutoDiscoveryManagerEASTestDelegateForManager(AutoDiscoveryManager* manager) override {
        calls.append(u"reset"_s);
        if (manager)
            manager->setAutoDiscoveryEASTestDelegate({});
    }
    void informAutodiscoveryActiveSyncEndPoint(const fnd::Url& endpoint) override {
        calls.append(u"endpoint "_s + endpoint.absoluteString());
    }
    void informAutodiscoveryError(const fnd::Error& error) override {
        calls.append(u"error "_s + QString::number(error.code()));
    }
    QStringList calls;

private:
    std::shared_ptr<StepRecorder> steps_;
};

TEST_F(Autodiscovery, TheSetupPassesItsHostConfirmationOnAndTellsTheDiagnosticsDelegate) {
    auto redirectElsewhere = [&] {
        stub->reset();
        stub->enqueue(redirect(u"autodiscover.example.test"_s, 451,
                               u"https://mail.hoster.test/autodiscover/autodiscover.xml"_s));
        stub->enqueue(reply(u"mail.hoster.test"_s, 200, mobileSyncEndpointResponse(kEndpoint)));
    };
    // `asked` is used only when a confirmation is set, so the other case may pass nullptr. The
    // callback keeps the pointer, so the list has to live as long as the controller may ask.
    auto setup = [&](bool withConfirmation, QStringList* asked) {
        auto controller = AutoDiscoverProvisionController::createWithEmailAddress(
            u"alice@example.test"_s, u"alice"_s, {}, true, u"secret"_s, u"zul-alice"_s, {}, {}, {}, false);
        if (withConfirmation)
            controller->setHostConfirmation([asked](const QString& host, std::function<void(bool)> decision) {
                asked->append(host);
                decision(true);
            });
        return controller;
    };

    // Without a confirmation the run ends in autodiscovery (4), the delegate told of error 11.
    redirectElsewhere();
    auto refused = setup(false, nullptr);
    auto delegate = std::make_shared<RecordingResultDelegate>(steps);
    // The delegate and the status recorder are attached before beginValidation(), so that neither
    // misses the first event.
    refused->setAutoDiscoveryResultEASTestDelegate(delegate);
    setuptestsupport::StatusRecorder refusedStatuses(refused);
    refused->beginValidation();
    ASSERT_TRUE(refusedStatuses.waitForEnd(60));
    EXPECT_EQ(refusedStatuses.statuses(), (std::vector<quint64>{2, 4}));
    // The error stands between enable and reset, so the delegate is told of the outcome before the
    // manager loses its step recorder.
    EXPECT_EQ(delegate->calls, (QStringList{u"enable"_s, u"error 11"_s, u"reset"_s}));
    // The test still holds the delegate, so an empty result means that the controller has let go
    // of it and not that it has expired.
    EXPECT_FALSE(refused->autoDiscoveryResultEASTestDelegate());
    // Steps can get here only through the recorder that the enable call put in place, which shows
    // that the call came with a real manager.
    EXPECT_FALSE(steps->all().isEmpty());

    // With it, the endpoint found there becomes the ActiveSync address (and the EWS default).
    redirectElsewhere();
    QStringList asked;
    // The second half uses a new controller, and a new delegate whose call list starts empty.
    auto allowed = setup(true, &asked);
    auto told = std::make_shared<RecordingResultDelegate>(steps);
    allowed->setAutoDiscoveryResultEASTestDelegate(told);
    setuptestsupport::StatusRecorder allowedStatuses(allowed);
    allowed->beginValidation();
    ASSERT_TRUE(allowedStatuses.waitForEnd(60));
    EXPECT_EQ(asked, QStringList{u"mail.hoster.test"_s});
    EXPECT_EQ(told->calls, (QStringList{u"enable"_s, u"endpoint "_s + kEndpoint, u"reset"_s}));
    EXPECT_EQ(allowed->activeSyncHostUrlString(), kEndpoint);
    // The default is built from the endpoint's scheme and host: the path
    // /Microsoft-Server-ActiveSync gives way to /EWS/Exchange.asmx, and port 443 is written out
    // although the endpoint leaves it implied.
    EXPECT_EQ(allowed->ewsHostUrlString(), u"https://eas.example.test:443/EWS/Exchange.asmx"_s);
    // The stand-in has no ActiveSync behind that address: the attempt ends at OPTIONS.
    EXPECT_EQ(allowedStatuses.statuses(), (std::vector<quint64>{2, 5, 6, 15}));
}

} // namespace autodiscovery_stub_test
