// The DNS SRV step against dnsmasq on a loopback port: the records and the best HTTPS one, a
// domain without records on 443, a name that does not exist, a server that never answers (the
// time-out), and the whole run ending on the SRV record's target (inside and outside the domain).
#include "AutodiscoverPeers.h"
#include "TestSupport.h"
#include "activesync/autodiscovery/AutoDiscoverServiceRecordQueryOperation.h"
#include "activesync/autodiscovery/AutoDiscoveryManager.h"
#include "platform/dns/DnsService.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace service_record_test {

using namespace Qt::StringLiterals;
using namespace autodiscoverpeers;

// Runs one lookup to its end and hands back the finished operation, so the tests can read its
// status, results and error. The flag is shared with the completion block, which can therefore
// still write to it if the wait of 20 seconds gives up first. The queue is static and so outlives
// each call.
std::shared_ptr<AutoDiscoverServiceRecordQueryOperation> query(const QString& name) {
    auto operation = std::make_shared<AutoDiscoverServiceRecordQueryOperation>(name);
    auto done = std::make_shared<std::atomic<bool>>(false);
    operation->setCompletionBlock([done] { *done = true; });
    static fnd::OperationQueue queue;
    queue.addOperation(operation);
    EXPECT_TRUE(testsupport::waitUntil([done] { return done->load(); }, 20));
    return operation;
}

// TearDown also uninstalls the autodiscover stub, which the derived fixture installs and this one
// does not.
class ServiceRecords : public ::testing::Test {
protected:
    void SetUp() override { Dnsmasq::shared().install(); }
    void TearDown() override {
        Dnsmasq::uninstall();
        AutodiscoverStub::uninstall();
    }
};

TEST_F(ServiceRecords, TheBestHttpsRecordHasTheHighestWeightOnPort443) {
    const auto operation = query(u"_autodiscover._tcp.srv.test"_s);
    ASSERT_EQ(operation->completionStatus(), ServiceRecordQueryCompletionStatusSuccess);
    ASSERT_EQ(operation->results().size(), 3u);
    // Each record is flattened to target:port/weight and the list sorted, because the order of
    // records in a DNS answer carries no meaning.
    QStringList targets;
    for (const auto& record : operation->results())
        targets.append(record->target() + u':' + QString::number(record->port()) + u'/' +
                       QString::number(record->weight()));
    targets.sort();
    EXPECT_EQ(targets,
              (QStringList{u"a.srv.test:443/10"_s, u"b.srv.test:443/50"_s, u"c.srv.test:8443/90"_s}));
    // The weight of 90 belongs to port 8443, so that record is out; between 10 and 50 on port 443
    // the second wins, which is b.srv.test.
    const auto best = operation->highestWeightHttpsEndpoint();
    ASSERT_TRUE(best);
    EXPECT_EQ(best->target(), u"b.srv.test"_s);

    // Two records exist but none on port 443: the query still counts as a success, and only the
    // choice of an HTTPS endpoint comes back empty.
    const auto otherPorts = query(u"_autodiscover._tcp.ports-only.test"_s);
    ASSERT_EQ(otherPorts->completionStatus(), ServiceRecordQueryCompletionStatusSuccess);
    EXPECT_EQ(otherPorts->results().size(), 2u);
    EXPECT_FALSE(otherPorts->highestWeightHttpsEndpoint());
}

// Both failures end in the Error status; the DNS layer's own code travels in the error's user info
// under dnsError, which tells the two apart.
TEST_F(ServiceRecords, DnsFailuresBecomeCode10) {
    const auto missing = query(u"_autodiscover._tcp.nowhere.test"_s);
    ASSERT_EQ(missing->completionStatus(), ServiceRecordQueryCompletionStatusError);
    ASSERT_TRUE(missing->error());
    EXPECT_EQ(missing->error()->domain(), QString::fromUtf16(kAutoDiscoveryErrorDomain));
    EXPECT_EQ(missing->error()->code(), AutoDiscoveryErrorDnsService);
    EXPECT_EQ(missing->error()->userInfo().value(u"dnsError"_s).toInt(), dns::kDNSServiceErr_NoSuchName);

    // A name server that never answers: the query times out.
    const int silent = ::socket(AF_INET, SOCK_DGRAM, 0);
    // The port stays 0 from the zero initialisation, so bind lets the system choose a free one and
    // getsockname writes the chosen port back into the same structure. Nothing reads from the
    // socket; it is bound so that queries to the port meet silence and not a refusal.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length), 0);
    dns::setServers(u"127.0.0.1:"_s + QString::number(ntohs(address.sin_port)));
    // Well under the 20 seconds query() waits, so the operation's own time-out ends the lookup and
    // not the test's.
    dns::setQueryTimeout(0.3);
    const auto timedOut = query(u"_autodiscover._tcp.srv.test"_s);
    ::close(silent);
    ASSERT_EQ(timedOut->completionStatus(), ServiceRecordQueryCompletionStatusError);
    EXPECT_EQ(timedOut->error()->userInfo().value(u"dnsError"_s).toInt(), -65568);
}

TEST_F(ServiceRecords, CancelDoesNotCutTheQueryShort) {
    auto operation =
        std::make_shared<AutoDiscoverServiceRecordQueryOperation>(u"_autodiscover._tcp.srv.test"_s);
    std::atomic<bool> done{false};
    operation->setCompletionBlock([&] { done = true; });
    fnd::OperationQueue queue;
    queue.addOperation(operation);
    // The cancel races with the queue starting the operation, so either end is accepted below.
    // What is required is that the completion block runs.
    operation->cancel();
    ASSERT_TRUE(testsupport::waitUntil([&] { return done.load(); }, 20));
    // Cancelled before start it ends as cancelled; once running it ends by the answer.
    EXPECT_TRUE(operation->completionStatus() == ServiceRecordQueryCompletionStatusCancelled ||
                operation->completionStatus() == ServiceRecordQueryCompletionStatusSuccess);
}

class ServiceRecordRuns : public ServiceRecords {
protected:
    void SetUp() override {
        ServiceRecords::SetUp();
        stub = &AutodiscoverStub::shared();
        stub->reset();
        stub->install();
    }
    struct Outcome {
        std::optional<fnd::Url> endpoint;
        std::optional<fnd::Error> error;
    };
    Outcome run(const QString& address, AutoDiscoveryManager::HostConfirmation confirmation = {}) {
        // Shared with both callbacks, so they have somewhere valid to write even after a wait that
        // timed out has let run() return.
        auto outcome = std::make_shared<Outcome>();
        auto done = std::make_shared<bool>(false);
        manager = AutoDiscoveryManager::create(
            address, u"alice"_s, {}, u"secret"_s, true,
            [outcome, done](const fnd::Url& url) {
                outcome->endpoint = url;
                *done = true;
            },
            [outcome, done](const fnd::Error& error) {
                outcome->error = error;
                *done = true;
            });
        // Set before the start, so that it is in place when a target outside the domain comes up.
        // An empty function means nobody can be asked.
        manager->setHostConfirmation(std::move(confirmation));
        manager->startAutoDiscovery();
        EXPECT_TRUE(testsupport::waitUntil([done] { return *done; }, 60));
        return *outcome;
    }
    // Keeps the POST requests only, so the counts in the tests leave out requests sent with other
    // methods.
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
};

TEST_F(ServiceRecordRuns, TheRecordsTargetIsQueriedLast) {
    // The reply is tied to the record's target, and none is queued for the two queries sent before
    // it. The endpoint reported comes from the body of that reply, so its host differs from the
    // one queried.
    StubReply answer;
    answer.host = u"b.srv.test"_s;
    answer.body = mobileSyncEndpointResponse(u"https://eas.srv.test/Microsoft-Server-ActiveSync"_s);
    stub->enqueue(answer);
    const auto outcome = run(u"alice@srv.test"_s);
    ASSERT_TRUE(outcome.endpoint) << (outcome.error ? outcome.error->description().toStdString() : "");
    EXPECT_EQ(outcome.endpoint->absoluteString(), u"https://eas.srv.test/Microsoft-Server-ActiveSync"_s);
    const auto sent = queries();
    ASSERT_EQ(sent.size(), 3u); // primary, secondary, the record's target
    EXPECT_EQ(sent[2].host, u"b.srv.test"_s);
}

TEST_F(ServiceRecordRuns, WhenTheRecordsTargetFailsTheRunEndsWithItsError) {
    // Nothing answers on b.srv.test: the run ends with that query's error, not a circular redirect
    // to the secondary URL probed before.
    const auto outcome = run(u"alice@srv.test"_s);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->domain(), QString::fromUtf16(kAutoDiscoveryErrorDomain));
    EXPECT_EQ(outcome.error->code(), AutoDiscoveryErrorUnexpectedHttpStatus);
    EXPECT_EQ(queries().size(), 3u);
}

TEST_F(ServiceRecordRuns, RecordsOnOtherPortsOnlyGiveNoHttpsEndpoint) {
    const auto outcome = run(u"alice@ports-only.test"_s);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code(), AutoDiscoveryErrorNonHttpsEndpoint);
}

TEST_F(ServiceRecordRuns, ATargetOutsideTheDomainIsAskedFor) {
    StubReply answer;
    answer.host = u"mail.hoster.test"_s;
    answer.body = mobileSyncEndpointResponse(u"https://eas.hoster.test/Microsoft-Server-ActiveSync"_s);
    answer.sticky = true;
    stub->enqueue(answer);
    auto outcome = run(u"alice@outside.test"_s);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code(), AutoDiscoveryErrorHostNotConfirmed);
    // Checked before the second run, because the stub is not reset in between and that run does
    // reach this host.
    for (const auto& request : stub->requests())
        EXPECT_NE(request.host, u"mail.hoster.test"_s);

    QStringList asked;
    // The same address succeeds once the caller agrees. The host is asked about exactly once, and
    // the question names the record's target, not the endpoint found there.
    outcome = run(u"alice@outside.test"_s, [&](const QString& host, std::function<void(bool)> decision) {
        asked.append(host);
        decision(true);
    });
    ASSERT_TRUE(outcome.endpoint);
    EXPECT_EQ(asked, QStringList{u"mail.hoster.test"_s});
}

} // namespace service_record_test
