// The test manager against the scripted ActiveSync stand-in (what the real server does not do on
// demand: 451 redirects, 403, 503, a Lotus server, several primary addresses), the client identity
// it presents, and the connectivity probe and validators. Unmanaged installation.
#include "AutodiscoverPeers.h"
#include "DiagnosticsTestSupport.h"
#include "EasStub.h"
#include "HostileReplies.h"
#include "LogCapture.h"
#include "WbxmlPeer.h"
#include "activesync/commands/ProvisionParser.h"
#include "activesync/engine/CommandBounds.h"
#include "activesync/engine/DeviceProperties.h"
#include "diagnostics/engine/ConnectivityProbe.h"
#include "diagnostics/engine/DiagnosticsServicesInstaller.h"
#include "diagnostics/engine/EASPolicies.h"
#include "diagnostics/engine/EASTestStorageManager.h"
#include "logging/TvnLogManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <atomic>
#include <thread>

namespace manager_against_stub_test {

using namespace Qt::StringLiterals;

const QString kDocType =
    u"<?xml version=\"1.0\"?><!DOCTYPE ActiveSync PUBLIC \"-//MICROSOFT//DTD ActiveSync//EN\" \"http://www.microsoft.com/\">"_s;

easstub::Reply wbxml(const QString& match, const QString& xml) {
    easstub::Reply reply;
    reply.match = match;
    reply.headers.insert(u"Content-Type"_s, u"application/vnd.ms-sync.wbxml"_s);
    reply.body = testsupport::xmlToWbxml(kDocType + xml).value_or(QByteArray());
    EXPECT_FALSE(reply.body.isEmpty()) << xml.toStdString();
    return reply;
}

easstub::Reply status(const QString& match, int httpStatus, QMap<QString, QString> headers = {}) {
    easstub::Reply reply;
    reply.match = match;
    reply.status = httpStatus;
    reply.headers = std::move(headers);
    return reply;
}

easstub::Reply noPolicyProvision() {
    return wbxml(
        u"Provision"_s,
        u"<Provision xmlns=\"Provision:\"><Status>1</Status><Policies><Policy><PolicyType>"
        u"MS-EAS-Provisioning-WBXML</PolicyType><Status>2</Status></Policy></Policies></Provision>"_s);
}

easstub::Reply
settings(const QString& userInformation = u"<EmailAddresses><SmtpAddress>alice@example.test</SmtpAddress>"
                                          u"</EmailAddresses>"_s) {
    return wbxml(
        u"Settings"_s,
        u"<Settings xmlns=\"Settings:\"><Status>1</Status><UserInformation><Status>1</Status><Get>"_s +
            userInformation + u"</Get></UserInformation></Settings>"_s);
}

std::vector<easstub::Reply> goodServer() {
    return {noPolicyProvision(), settings(),
            easstub::wbxmlReply(u"FolderSync"_s, u"activesync_setup/foldersync-with-drafts.xml"_s)};
}

QString stubAddress() {
    return u"http://127.0.0.1:"_s + QString::number(easstub::port()) + u"/Microsoft-Server-ActiveSync"_s;
}

std::vector<easstub::Received> received(const QString& command) {
    std::vector<easstub::Received> result;
    for (auto& request : easstub::requests()) {
        const bool options = request.method == u"OPTIONS";
        if ((command == u"OPTIONS" && options) ||
            (!options && request.path.contains(u"Cmd="_s + command + u"&"_s)))
            result.push_back(request);
    }
    return result;
}

class ManagerAgainstStub : public diagnosticstestsupport::DiagnosticsTest {
protected:
    void SetUp() override {
        DiagnosticsTest::SetUp();
        easstub::reset();
    }
    void enqueue(const std::vector<easstub::Reply>& replies) {
        for (const auto& reply : replies)
            easstub::enqueue(reply);
    }
};

TEST_F(ManagerAgainstStub, OutcomesEndAtTheirStageWithTheirWords) {
    struct Case {
        const char* name;
        std::vector<easstub::Reply> replies;
        bool passed;
        quint64 status;
        qint64 stage;
        QString message;
    };
    const std::vector<Case> cases = {
        {"Passes", goodServer(), true, 1, EASTestStageCompletedWithoutPush, QString()},
        {"Options403",
         {status(u"OPTIONS"_s, 403)},
         false,
         27,
         EASTestStageOptions,
         u"Your account doesn't have permission to sync with Outlook."_s},
        {"Provision403Twice",
         {status(u"Provision"_s, 403), status(u"Provision"_s, 403)},
         false,
         27,
         EASTestStageProvision,
         u"Your account doesn't have permission to sync with Outlook."_s},
        {"Options503",
         {status(u"OPTIONS"_s, 503)},
         false,
         15,
         EASTestStageOptions,
         u"Provisioning failed."_s},
        {"Settings401",
         {noPolicyProvision(), status(u"Settings"_s, 401)},
         false,
         19,
         EASTestStageSettings,
         u"Authentication failed."_s},
        // A hostile server (1 GiB of zeros gzip-compressed, 16 MiB of XML, a byte every 200 ms
        // forever): each reply past its bound ends the test at once with the bound's words (the
        // commands' time limit shortened to 2 s through its setting below).
        {"ProvisionGzipBomb",
         {easstub::gzipBomb(u"Provision"_s, 1024)},
         false,
         70,
         EASTestStageProvision,
         u"The server's reply to Provision inflated to more than 100 times its size on the wire; the test "
         u"stopped reading it."_s},
        {"ProvisionOversizedXml",
         {easstub::oversizedXml(u"Provision"_s, 16)},
         false,
         70,
         EASTestStageProvision,
         u"The server's reply to Provision was larger than the limit of 4 MB; the test stopped reading it."_s},
        {"OptionsEndlessTrickle",
         {easstub::endlessTrickle(u"OPTIONS"_s, 0.2)},
         false,
         71,
         EASTestStageOptions,
         u"The server took longer than the limit of 2 seconds to answer OPTIONS; the test stopped waiting."_s},
    };
    testsupport::BoundSettings bounds;
    bounds.set(eas_bounds::kSmallCommandTimeLimitKey, 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        easstub::reset();
        enqueue(c.replies);
        const auto outcome = runTest(stubAddress());
        ASSERT_TRUE(outcome->result);
        EXPECT_EQ(outcome->endings, 1);
        EXPECT_FALSE(outcome->viaFailureBlock);
        EXPECT_EQ(outcome->result->isTestSuccessful(), c.passed);
        EXPECT_EQ(outcome->result->provisionStatus, c.status);
        EXPECT_EQ(outcome->result->currentStage, c.stage);
        if (!c.passed) {
            EXPECT_EQ(outcome->result->errorDescription(), c.message);
            EXPECT_TRUE(outcome->result->isErrorInActiveSyncConfiguration());
        }
        if (c.status == 70 || c.status == 71) { // a passed bound is named in the log as well
            EXPECT_FALSE(testsupport::loggedLinesContaining(c.message).empty());
            EXPECT_EQ(outcome->result->recommendations().size(), 2);
        }
    }
}

TEST_F(ManagerAgainstStub, ARedirectIsFollowedOnceAtTheAddressTheServerNamed) {
    // The server names itself under another path: the second attempt goes there and passes.
    const QString target =
        u"http://127.0.0.1:"_s + QString::number(easstub::port()) + u"/eas2/Microsoft-Server-ActiveSync"_s;
    enqueue({status(u"OPTIONS"_s, 451, {{u"X-MS-Location"_s, target}})});
    enqueue(goodServer());
    const auto followed = runTest(stubAddress());
    ASSERT_TRUE(followed->result);
    EXPECT_TRUE(followed->result->isTestSuccessful());
    EXPECT_EQ(followed->endings, 1);
    EXPECT_EQ(followed->result->inputEmailOrServerAddress, stubAddress());
    const auto options = received(u"OPTIONS"_s);
    ASSERT_EQ(options.size(), 2u);
    EXPECT_TRUE(options[1].path.startsWith(u"/eas2/"_s));

    // Redirected again: the test ends, failed with the redirect's words, after one follow.
    easstub::reset();
    enqueue({status(u"OPTIONS"_s, 451, {{u"X-MS-Location"_s, target}}),
             status(u"OPTIONS"_s, 451, {{u"X-MS-Location"_s, stubAddress()}})});
    const auto again = runTest(stubAddress());
    ASSERT_TRUE(again->result);
    EXPECT_FALSE(again->result->isTestSuccessful());
    EXPECT_EQ(again->result->provisionStatus, 23u);
    EXPECT_EQ(again->result->errorDescription(), u"Request got redirected"_s);
    EXPECT_EQ(received(u"OPTIONS"_s).size(), 2u);
}

TEST_F(ManagerAgainstStub, A451RedirectTakesTheCredentialsOutOfTheDomainOnlyWithConsent) {
    // SOGo never answers 451, so the https stand-in plays the servers: every name on port 443
    // reaches it (the HTTP layer's connect-to map) and it records the Host of each request. The
    // test is of eas.example.test; eas2.example.test is in its domain, eas.other.test is another
    // organisation's server. Both targets answer OPTIONS with 503, ending the followed attempt.
    auto& stub = autodiscoverpeers::AutodiscoverStub::shared();
    stub.install();
    struct Uninstall {
        ~Uninstall() { autodiscoverpeers::AutodiscoverStub::uninstall(); }
    } uninstall;
    struct Case {
        const char* name;
        QString targetHost;
        QString scheme;
        std::optional<bool> answer; // nothing: no confirmation installed
        bool asked;
        bool reached;
        quint64 status;
    };
    const Case cases[] = {
        {"SameDomainFollowedUnasked", u"eas2.example.test"_s, u"https"_s, false, false, true, 15},
        {"OtherDomainNobodyToAsk", u"eas.other.test"_s, u"https"_s, std::nullopt, false, false, 69},
        {"OtherDomainRefused", u"eas.other.test"_s, u"https"_s, false, true, false, 69},
        {"OtherDomainAllowed", u"eas.other.test"_s, u"https"_s, true, true, true, 15},
        {"PlainHttpRefused", u"eas2.example.test"_s, u"http"_s, true, false, false, 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stub.reset();
        stub.enqueue(autodiscoverpeers::redirect451(
            u"eas.example.test"_s, c.scheme + u"://"_s + c.targetHost + u"/Microsoft-Server-ActiveSync"_s));
        autodiscoverpeers::StubReply unavailable;
        unavailable.host = c.targetHost;
        unavailable.status = 503;
        unavailable.sticky = true;
        stub.enqueue(unavailable);
        auto asked = std::make_shared<QStringList>();
        if (c.answer) {
            manager->setHostConfirmation(
                [asked, answer = *c.answer](const QString& host, std::function<void(bool)> decision) {
                    asked->append(host);
                    std::thread([decision, answer] { decision(answer); }).detach();
                });
        } else {
            manager->setHostConfirmation({});
        }

        const auto outcome = runTest(u"eas.example.test"_s);
        ASSERT_TRUE(outcome->result);
        EXPECT_EQ(outcome->endings, 1);
        EXPECT_FALSE(outcome->result->isTestSuccessful());
        EXPECT_EQ(outcome->result->provisionStatus, c.status);
        EXPECT_EQ(*asked, c.asked ? QStringList{c.targetHost} : QStringList{});
        if (c.status == 69)
            EXPECT_EQ(outcome->result->errorDescription(),
                      fnd::Bundle::mainBundle().localizedString(u"EASTestRedirectNotConfirmed"_s, {}));

        QString originAuthorization;
        std::vector<autodiscoverpeers::StubRequest> atTarget;
        for (const auto& request : stub.requests()) {
            if (request.host == u"eas.example.test")
                originAuthorization = request.header(u"Authorization"_s);
            else if (request.host == c.targetHost)
                atTarget.push_back(request);
            else
                ADD_FAILURE() << "a request to " << request.host.toStdString();
        }
        ASSERT_FALSE(originAuthorization.isEmpty());
        if (!c.reached) {
            EXPECT_TRUE(atTarget.empty()) << "the credentials reached " << c.targetHost.toStdString();
            continue;
        }
        ASSERT_FALSE(atTarget.empty());
        EXPECT_EQ(atTarget.front().scheme, u"https"_s);
        EXPECT_EQ(atTarget.front().header(u"Authorization"_s), originAuthorization);
    }
}

TEST_F(ManagerAgainstStub, ALotusServerGetsTheLotusUserAgentBeforeProvision) {
    enqueue({status(u"OPTIONS"_s, 200,
                    {{u"MS-ASProtocolVersions"_s, u"12.1"_s},
                     {u"MS-ASProtocolCommands"_s, u"Provision,Settings,FolderSync"_s},
                     {u"Server"_s, u"IBM Lotus Traveler"_s}}),
             status(u"Provision"_s, 500)});
    const QString exchangeAgent = manager->userAgentString();
    const auto outcome = runTest(stubAddress());
    ASSERT_TRUE(outcome->result);
    EXPECT_EQ(outcome->result->mailServerType, 1u);
    EXPECT_EQ(manager->mailServerType(), 1u);
    EXPECT_EQ(outcome->result->provisionStatus, 15u);
    const auto provisions = received(u"Provision"_s);
    ASSERT_FALSE(provisions.empty());
    const QString lotusAgent = u"Apple-iPhone TekuMail "_s + fnd::Bundle::mainBundle().shortVersion();
    EXPECT_EQ(provisions.front().header(u"User-Agent"_s), lotusAgent);
    EXPECT_NE(exchangeAgent, lotusAgent);
    EXPECT_EQ(manager->computedUserAgent(), lotusAgent);
}

TEST_F(ManagerAgainstStub, SeveralPrimaryAddressesAskTheChooser) {
    const QString twoPrimaries =
        u"<EmailAddresses><PrimarySmtpAddress>alice@example.test</PrimarySmtpAddress></"
        u"EmailAddresses><Accounts>"
        u"<Account><EmailAddresses><PrimarySmtpAddress>alice.smith@example.test</PrimarySmtpAddress>"
        u"</EmailAddresses></Account></Accounts>"_s;
    auto replies = goodServer();
    replies[1] = settings(twoPrimaries);

    // Without a chooser the test cannot go on: it ends failed at 67.
    enqueue(replies);
    const auto unanswered = runTest(stubAddress());
    ASSERT_TRUE(unanswered->result);
    EXPECT_EQ(unanswered->result->provisionStatus, 67u);
    EXPECT_FALSE(unanswered->result->isTestSuccessful());

    easstub::reset();
    enqueue(replies);
    QStringList offered;
    manager->setChooserPresenter(
        [&](const QStringList& addresses, std::function<void(const QString&)> choose) {
            offered = addresses;
            choose(addresses.value(1));
            choose(addresses.value(0)); // a second answer is ignored
        });
    const auto chosen = runTest(stubAddress());
    ASSERT_TRUE(chosen->result);
    EXPECT_EQ(offered, (QStringList{u"alice@example.test"_s, u"alice.smith@example.test"_s}));
    EXPECT_TRUE(chosen->result->isTestSuccessful());
    EXPECT_EQ(chosen->result->currentStage, EASTestStageCompletedWithoutPush);
    EXPECT_EQ(chosen->endings, 1);
    EXPECT_EQ(manager->provisionController()->currentExchangeAccount()->primarySMTPAddress(),
              u"alice.smith@example.test"_s);
    EXPECT_EQ(progress->dismissals() > 0, true);
}

TEST_F(ManagerAgainstStub, TheIdentityPresentedForEachChoice) {
    const QString version = fnd::Bundle::mainBundle().shortVersion();
    manager->setIOSDeviceList(QStringList{u"iPhone"_s, u"iPod touch"_s});
    manager->setIOSVersionsList(QStringList{u"8.1"_s});
    manager->setAndroidDeviceList(QStringList{u"SAMSUNGGTI9300 Galaxy"_s});
    manager->setAndroidVersionsList(QStringList{u"Android 4.4"_s, u"4.2.2"_s, u"android 4.1"_s});
    // A null list keeps the held one and writes nothing.
    manager->setIOSVersionsList(std::nullopt);
    EXPECT_EQ(manager->iOSVersionsList(), QStringList{u"8.1"_s});
    EXPECT_EQ(EASTestStorageManager::readAndroidVersionsList(), manager->androidVersionsList());

    struct Case {
        qint64 mode;
        quint64 platform;
        qint64 versionIndex;
        QString userAgent;
        QString os;
        QString model;
    };
    const std::vector<Case> cases = {
        {0, 0, 0, manager->automaticUserAgent(), u"iPhone OS"_s, manager->automaticUserString()},
        {1, 0, 0, u"TekuMail/%1 iPhone/8.1"_s.arg(version), u"8.1"_s, u"iPhone"_s},
        {1, 1, 0, u"TekuMail/%1 (SAMSUNGGTI9300; 4.4)"_s.arg(version), u"Android 4.4"_s, u"SAMSUNGGTI9300"_s},
        {1, 1, 1, u"TekuMail/%1 (SAMSUNGGTI9300; 4.2.2)"_s.arg(version), u"4.2.2"_s, u"SAMSUNGGTI9300"_s},
        // The prefix is matched with its letter case: "android 4.1" is kept whole.
        {1, 1, 2, u"TekuMail/%1 (SAMSUNGGTI9300; android 4.1)"_s.arg(version), u"android 4.1"_s,
         u"SAMSUNGGTI9300"_s},
        // Values outside 0 and 1 present the device itself.
        {5, 0, 0, manager->automaticUserAgent(), u"iPhone OS"_s, manager->automaticUserString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.userAgent.toStdString());
        manager->setClientSelectionMode(c.mode);
        manager->setClientPlatformType(c.platform);
        manager->setCurrentAndroidVersionIndex(c.versionIndex);
        EXPECT_EQ(manager->userAgentString(), c.userAgent);
        const auto properties = manager->deviceProperties();
        EXPECT_EQ(properties->OS(), c.os);
        EXPECT_EQ(properties->deviceModel(), c.model);
        EXPECT_EQ(properties->deviceType(), c.model);
    }

    // An agent set by other means passes unchanged when the server turns out to be Lotus.
    manager->setClientSelectionMode(0);
    manager->setComputedUserAgent(u"Custom/1.0"_s);
    EXPECT_EQ(manager->userAgentForServerType(1), u"Custom/1.0"_s);
    EXPECT_EQ(manager->mailServerType(), 0u);
    // A default one is recomputed for it.
    manager->setClientSelectionMode(1);
    manager->setClientPlatformType(0);
    manager->setComputedUserAgent(manager->userAgentString());
    EXPECT_EQ(manager->userAgentForServerType(1), u"Apple-iPhone TekuMail %1"_s.arg(version));
    EXPECT_EQ(manager->mailServerType(), 1u);
}

TEST(ConnectivityValidators, FormatTestsMatchWholeHosts) {
    struct Case {
        const char* text;
        bool hostName; // isValidHostName of the text's host
        bool strict;   // 0x2
        bool loose;    // 0x4
        bool domain;   // 0x80
    };
    const std::vector<Case> cases = {
        {"mail.example.com", true, false, true, true},
        {"mail.example.com:443", true, true, true, false},
        {"mail.example.com:70000", false, false, false, false},
        {"https://mail.example.com", true, false, true, false},
        {"machine", false, false, false, false},
        {"10.1.2.3", true, false, true, false},
        {"10.1.2.3:8443", true, true, true, false},
        // Matched whole: an address hidden inside a longer text is no address.
        {"999.1.1.1", false, false, false, false},
        {"256.256.256.256", false, false, false, true},
        {"1.2.3", true, false, true, true},
        {"mail.example.com/x y", false, false, false, false},
        {"", false, false, false, false},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(URLFormatParser::isValidHostName(URLFormatParser::fqdn(text)), c.hostName);
        EXPECT_EQ(URLFormatParser::isValidFQDN(text), c.strict);
        EXPECT_EQ(URLFormatParser::isValidFQDNWithoutPort(text) || URLFormatParser::isValidFQDN(text),
                  c.loose);
        EXPECT_EQ(URLFormatParser::isValidDomainName(text), c.domain);
    }
    EXPECT_TRUE(URLFormatParser::isValidFQDNWithProtocolAndOptionalPort(u"https://mail.example.com"_s));
    EXPECT_FALSE(URLFormatParser::isValidFQDNWithProtocolAndOptionalPort(u" https://mail.example.com"_s));

    EXPECT_EQ(URLFormatParser::urlForEWS(u"mail.example.com"_s),
              u"https://mail.example.com:443/EWS/Exchange.asmx"_s);
    EXPECT_EQ(URLFormatParser::urlForEWS(u"http://mail.example.com/own/path"_s),
              u"http://mail.example.com:443/own/path"_s);
    EXPECT_EQ(ConnectionCheck::validInputUrlStringWithHttps(u"https://mail.example.com"_s, false),
              u"https://mail.example.com:80"_s);
    EXPECT_EQ(ConnectionCheck::validInputUrlStringWithHttps(u"mail.example.com"_s, true),
              u"https://mail.example.com:443"_s);

    EXPECT_EQ(StringEASTestExt::firstWord(u"iPod touch"_s), u"iPod"_s);
    EXPECT_EQ(StringEASTestExt::firstWord(u" iPod"_s), QString());
    EXPECT_EQ(StringEASTestExt::tvnURLDecodedString(u"a+b%20c"_s), u"a b c"_s);
    EXPECT_TRUE(StringEASTestExt::containsNoWhiteSpaces(u"  a.example  "_s));
    EXPECT_FALSE(StringEASTestExt::containsNoWhiteSpaces(u"a .example"_s));
    EXPECT_FALSE(StringEASTestExt::validWithBenchMark(u"x"_s, QString()));
    EXPECT_TRUE(StringEASTestExt::validWithBenchMark(u" FullTunnel "_s, u"fulltunnel"_s));
}

TEST(ConnectivityValidators, TheValidatorReportsOnceInItsOrder) {
    struct Case {
        const char* value;
        quint64 options;
        const char* benchmark;
        bool passes;
    };
    const std::vector<Case> cases = {
        {"   ", 0x1, nullptr, false},
        {"a .example", 0x40, nullptr, false},
        {" a.example ", 0x40, nullptr, true},
        {"https://a.example", 0x80, nullptr, false},
        {"10.0.0.1", 0x80, nullptr, false},
        {"a.example", 0x2, nullptr, false},
        {"a.example:443", 0x2 | 0x4, nullptr, true},
        {"x", 0x20, nullptr, false},
        {"SecureBrowse", 0x20, "securebrowse", true},
        // Not tunnelled: the services policy reads as no list.
        {"a.example:443", 0x10, nullptr, false},
    };
    for (const auto& c : cases) {
        int successes = 0;
        int failures = 0;
        ZULPolicyValidator::validateZulPolicyWithOptions(
            QString::fromUtf8(c.value), c.options, c.benchmark ? QString::fromUtf8(c.benchmark) : QString(),
            [&] { ++successes; }, [&] { ++failures; });
        // Format checks answer before the call returns.
        EXPECT_EQ(successes, c.passes ? 1 : 0) << c.value;
        EXPECT_EQ(failures, c.passes ? 0 : 1) << c.value;
    }
}

TEST(ConnectivityValidators, APhaseThatTimesOutHasOneOutcome) {
    // The stand-in holds each answer longer than the guard allows: the guard fails the HTTPS phase
    // (the typed scheme stays), then the HTTP phase, and the strict probe fails exactly once, also
    // when the cancelled requests report later.
    easstub::reset();
    easstub::Reply slow;
    slow.delay = 3;
    easstub::enqueue(slow);
    easstub::enqueue(slow);
    const double guard = ConnectionCheck::phaseGuardSeconds();
    ConnectionCheck::setPhaseGuardSeconds(0.5);
    std::atomic<int> successes{0};
    std::atomic<int> failures{0};
    ConnectionCheck::checkConnectivityWithSuccessBlock(
        u"http://127.0.0.1:"_s + QString::number(easstub::port()), [&] { ++successes; }, [&] { ++failures; },
        false);
    EXPECT_TRUE(testsupport::waitUntil([&] { return failures > 0; }, 10));
    // Long enough for both held answers to arrive and be dropped.
    testsupport::waitUntil([] { return false; }, 4);
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(successes, 0);
    ConnectionCheck::setPhaseGuardSeconds(guard);

    // Loose: the TCP phase passes where both HTTP phases were refused an answer of 200.
    easstub::reset();
    easstub::enqueue(status(u"*"_s, 401));
    easstub::enqueue(status(u"*"_s, 401));
    successes = 0;
    failures = 0;
    ConnectionCheck::checkConnectivityWithSuccessBlock(
        u"127.0.0.1:"_s + QString::number(easstub::port()), [&] { ++successes; }, [&] { ++failures; }, true);
    EXPECT_TRUE(testsupport::waitUntil([&] { return successes + failures > 0; }, 30));
    EXPECT_EQ(successes, 1);
    TelnetClient client;
    EXPECT_TRUE(client.telnetToServerWithURLString(u"127.0.0.1:"_s + QString::number(easstub::port())));
    EXPECT_FALSE(client.telnetToServerWithURLString(QString()));
    TelnetClient closed;
    EXPECT_FALSE(closed.telnetToServerWithURLString(u"127.0.0.1:9"_s));
    TelnetClient defaultPort;
    (void)defaultPort.telnetToServerWithURLString(u"127.0.0.1"_s);
    EXPECT_EQ(defaultPort.curPort(), 443);
}

// A hostile server (the stand-in plays one) answers the probe's GET with 1 GiB of zeros
// gzip-compressed to about 1 MB: both HTTP phases stop at the probe's bound of 1 MB and the strict
// probe fails once, in bounded time, with nothing near the inflated size ever held.
TEST(ConnectivityValidators, AGzipBombFailsTheProbeAtItsBound) {
    easstub::reset();
    easstub::enqueue(easstub::gzipBomb(u"*"_s, 1024));
    easstub::enqueue(easstub::gzipBomb(u"*"_s, 1024));
    std::atomic<int> successes{0};
    std::atomic<int> failures{0};
    ConnectionCheck::checkConnectivityWithSuccessBlock(
        u"http://127.0.0.1:"_s + QString::number(easstub::port()), [&] { ++successes; }, [&] { ++failures; },
        false);
    EXPECT_TRUE(testsupport::waitUntil([&] { return successes + failures > 0; }, 20));
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(successes, 0);
    EXPECT_FALSE(testsupport::loggedLinesContaining(
                     u"The server's reply is larger than the limit of 1 MB for the connectivity probe."_s)
                     .empty());
}

} // namespace manager_against_stub_test

namespace manager_against_stub_test {

TEST(ClientCertificateProbe, TheProbeEndsOnceWhateverItsOutcomeAndUnmanagedFindsNoCertificate) {
    DiagnosticsServicesInstaller::install();
    const QString saved = ClientCertDetect::clientCertProbeAddress();
    // A server that answers, and a port where nothing listens.
    for (const QString& address :
         QStringList{u"http://127.0.0.1:"_s + QString::number(easstub::port()), u"127.0.0.1:9"_s}) {
        SCOPED_TRACE(address.toStdString());
        ClientCertDetect::setClientCertProbeAddress(address);
        ClientCertDetect::setClientCertAuth(); // left over from before: the probe clears it
        int completions = 0;
        ClientCertDetect::resetClientCertTestWithCompletionBlock([&] {
            EXPECT_TRUE(fnd::DispatchQueue::isMainThread());
            ++completions;
        });
        EXPECT_FALSE(ClientCertDetect::didPerformClientCertTest());
        EXPECT_TRUE(testsupport::waitUntil([&] { return completions > 0; }, 30));
        testsupport::waitUntil([] { return false; }, 0.3);
        EXPECT_EQ(completions, 1);
        EXPECT_FALSE(ClientCertDetect::isClientCertAuth());
        EXPECT_FALSE(EASPolicies::isClientCertAuthentication());
    }
    // A hostile server (the stand-in plays one) answers with 1 GiB of zeros gzip-compressed to about
    // 1 MB: the probe stops at its bound of 1 MB and ends once.
    easstub::reset();
    easstub::enqueue(easstub::gzipBomb(u"*"_s, 1024));
    ClientCertDetect::setClientCertProbeAddress(u"http://127.0.0.1:"_s + QString::number(easstub::port()));
    int completions = 0;
    ClientCertDetect::resetClientCertTestWithCompletionBlock([&] { ++completions; });
    EXPECT_TRUE(testsupport::waitUntil([&] { return completions > 0; }, 20));
    EXPECT_FALSE(
        testsupport::loggedLinesContaining(
            u"The server's reply is larger than the limit of 1 MB for the client-certificate probe."_s)
            .empty());
    ClientCertDetect::setClientCertProbeAddress(saved);
    DiagnosticsServicesInstaller::uninstall();
}

} // namespace manager_against_stub_test

namespace manager_against_stub_test {

TEST_F(ManagerAgainstStub, ThePolicyDocumentIsWrittenUnderTheRowsNumber) {
    auto document = std::make_shared<PolicyEASProvisionDoc>();
    document->maxAttachmentSize = 4096;
    document->devicePasswordEnabled = true;
    ASSERT_TRUE(EASTestManager::persistPolicyDocument(document, 2));
    const auto logs = TvnLogManager::logsDirectory();
    ASSERT_TRUE(logs);
    QFile file(QDir(*logs).filePath(u"TvnLog_Server2_Policies.txt"_s));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(u"4096"_s)) << text.toStdString();
    // Nothing of the document stays in the store.
    EXPECT_FALSE(stack()->managedObjectContext()->hasChanges());
    EXPECT_FALSE(EASTestManager::persistPolicyDocument(nullptr, 3));
}

} // namespace manager_against_stub_test
