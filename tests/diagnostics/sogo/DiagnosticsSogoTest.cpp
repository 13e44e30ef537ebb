// Server tests of the diagnostics tool against the real ActiveSync server (SOGo on loopback): over
// http, over https with the accept-all switch off (the untrusted certificate ends the test, its
// message saying where a certificate goes to be trusted) and on (the test passes with the warning
// that the certificate was not checked, in the record and in its report), from an e-mail address
// through the autodiscover stand-in (passing, and failing with its report in the log bundle), with
// a wrong password, against a host that does not answer, and with each client identity (the
// User-Agent and device type the peer logged). Without push registration a good server passes at
// stage 19.
#include "../reports/ReportTools.h"
#include "AutodiscoverPeers.h"
#include "DiagnosticsTestSupport.h"
#include "SogoAccount.h"
#include "SogoMailFixture.h"
#include "SogoPeer.h"
#include "TestMailOnServer.h"
#include "diagnostics/engine/ConnectivityProbe.h"
#include "diagnostics/engine/PushRegistrationSwitch.h"
#include "diagnostics/engine/TestMailServices.h"
#include "diagnostics/reports/EASTestResultManager.h"
#include "mail/MessageItem.h"
#include "management/credentials/SecureCredentialManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/net/HttpReadStream.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QUuid>

namespace diagnostics_sogo_test {

using namespace Qt::StringLiterals;

const QString kPath = u"/Microsoft-Server-ActiveSync"_s;

QString httpAddress() {
    return u"http://127.0.0.1:"_s + QString::number(sogo::kHttpPort) + kPath;
}

QString httpsAddress() {
    return u"https://127.0.0.1:"_s + QString::number(sogo::kHttpsPort) + kPath;
}

// The peer's access-log lines of one device (its id is new in every case).
QStringList peerLogLinesForDevice(const QString& deviceId) {
    QFile log(u"/var/log/sogo-peer/nginx-access.log"_s);
    if (!log.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    for (const QByteArray& line : log.readAll().split('\n')) {
        const QString text = QString::fromUtf8(line);
        if (!deviceId.isEmpty() && text.contains(u"DeviceId="_s + deviceId))
            lines << text;
    }
    return lines;
}

class DiagnosticsSogo : public diagnosticstestsupport::DiagnosticsTest {
protected:
    void SetUp() override {
        DiagnosticsTest::SetUp();
        manager->setUsername(sogo::kUser);
        manager->setPassword(sogo::kPassword);
        // A device of its own: the server keeps sync state per device, and other runs share the peer.
        ASSERT_TRUE(SecureCredentialManager::setActiveSyncDeviceId(
            QUuid::createUuid().toString(QUuid::Id128).toUpper(), sogo::kUser, nullptr));
    }
    void TearDown() override {
        net::HttpReadStream::setTrustedCertificatesFile({});
        autodiscoverpeers::AutodiscoverStub::uninstall();
        autodiscoverpeers::Dnsmasq::uninstall();
        DiagnosticsTest::TearDown();
    }

    void expectPassedWithoutPush(const diagnosticstestsupport::Outcome& outcome) {
        ASSERT_TRUE(outcome.result);
        EXPECT_FALSE(outcome.viaFailureBlock);
        EXPECT_EQ(outcome.endings, 1);
        EXPECT_TRUE(outcome.result->isTestSuccessful());
        EXPECT_EQ(outcome.result->currentStage, EASTestStageCompletedWithoutPush);
        EXPECT_EQ(outcome.result->provisionStatus, 1u);
        ASSERT_TRUE(outcome.result->emailAddress);
        EXPECT_EQ(outcome.result->emailAddress->primarySmtpAddresses, QStringList{sogo::kAddress});
        ASSERT_TRUE(outcome.result->serverCapabilities);
        EXPECT_TRUE(outcome.result->serverCapabilities->supportedServerVersions().contains(u"14.1"_s));
        EXPECT_EQ(outcome.result->username, sogo::kUser);
    }

    QString deviceId() const { return manager->provisionController()->deviceProperties()->deviceId(); }
};

TEST_F(DiagnosticsSogo, AGoodServerOverHttpPassesAtStage19) {
    const auto outcome = runTest(httpAddress(), true, 120);
    expectPassedWithoutPush(*outcome);
    EXPECT_EQ(outcome->result->inputEmailOrServerAddress, httpAddress());
    EXPECT_FALSE(outcome->result->isInputEmailAddress());
    EXPECT_EQ(manager->appWarnings(), 0u);
    EXPECT_FALSE(AppSingleton::sharedSingleton().currentExchangeAccount());
}

TEST_F(DiagnosticsSogo, HttpsWithTheAcceptAllSwitchOffAndOn) {
    const fnd::IndexPath first{0, 0};
    const QString notChecked = u"The server's certificate was not checked: Accept all certificates is on."_s;
    manager->setAcceptAllCertificates(false);
    const auto refused = runTest(httpsAddress(), true, 120);
    ASSERT_TRUE(refused->result);
    EXPECT_FALSE(refused->result->isTestSuccessful());
    EXPECT_EQ(refused->result->provisionStatus, 16u);
    // The message as it stands, then where the server's own certificate goes to be trusted.
    const QString message = refused->result->errorDescription();
    EXPECT_TRUE(message.startsWith(u"Provisioning failed due to an untrusted SSL certificate. "_s))
        << message.toStdString();
    EXPECT_TRUE(message.contains(u"/usr/local/share/ca-certificates/"_s)) << message.toStdString();
    EXPECT_TRUE(message.contains(u"docs/CERTIFICATES.md"_s));
    EXPECT_TRUE(refused->result->isErrorInActiveSyncConfiguration());
    EXPECT_EQ(refused->result->recommendations().first(),
              u"Ensure that certificate is issued by a trusted CA."_s);
    EXPECT_EQ(refused->result->appWarnings & EASTestWarningCertificateNotChecked, 0u);
    const QStringList refusedRows = report_tools::rowTexts(report_tools::outline(
        EASTestResultManager({httpsAddress(), QString()}, {}, {{first, refused->result}})
            .diagnosticReportForIndexPath(first)));
    EXPECT_TRUE(refusedRows.contains(u"Reported error|"_s + message))
        << refusedRows.join(u'\n').toStdString();
    EXPECT_FALSE(refusedRows.join(u'\n').contains(notChecked));

    // Accepted: the test passes, and the record and its report say that nothing was checked.
    manager->setAcceptAllCertificates(true);
    const auto accepted = runTest(httpsAddress(), true, 120);
    expectPassedWithoutPush(*accepted);
    EXPECT_NE(manager->appWarnings() & EASTestWarningCertificateNotChecked, 0u);
    EXPECT_NE(accepted->result->appWarnings & EASTestWarningCertificateNotChecked, 0u);
    EXPECT_TRUE(accepted->result->warnings().contains(notChecked));
    const QJsonObject report = report_tools::outline(
        EASTestResultManager({httpsAddress(), QString()}, {{first, accepted->result}}, {})
            .diagnosticReportForIndexPath(first));
    report_tools::expectBalanced(report);
    const QStringList rows = report_tools::rowTexts(report);
    EXPECT_TRUE(rows.contains(u"Test Result|PASSED"_s));
    EXPECT_TRUE(rows.contains(u"Warning|"_s + notChecked)) << rows.join(u'\n').toStdString();
    EXPECT_TRUE(report.value(u"text"_s).toString().contains(
        u"To have the certificate checked, turn Accept all certificates off"_s));

    // Over http there is no certificate to check: the switch adds no warning.
    const auto plain = runTest(httpAddress(), true, 120);
    expectPassedWithoutPush(*plain);
    EXPECT_EQ(plain->result->appWarnings & EASTestWarningCertificateNotChecked, 0u);
}

TEST_F(DiagnosticsSogo, AFailedAutodiscoveryShowsItsStepsAsMarkupInTheLogBundle) {
    // SOGo answers no autodiscover: the scripted stand-in refuses every request with 401, and the
    // test ends at the autodiscovery. Its steps file in the bundle shows the address in bold, not
    // the tags as text.
    auto& stub = autodiscoverpeers::AutodiscoverStub::shared();
    stub.reset();
    stub.install({sogo::kCertificatePath});
    autodiscoverpeers::Dnsmasq::shared().install();
    autodiscoverpeers::StubReply refusal;
    refusal.status = 401;
    refusal.sticky = true;
    stub.enqueue(refusal);

    const auto outcome = runTest(sogo::kAddress, true, 120);
    ASSERT_TRUE(outcome->result);
    EXPECT_FALSE(outcome->result->isTestSuccessful());
    EXPECT_TRUE(outcome->result->isErrorInAutoDiscovery());
    ASSERT_FALSE(outcome->result->autoDiscoverSteps.isEmpty());

    const fnd::IndexPath first{0, 0};
    const EASTestResultManager reports({sogo::kAddress, QString()}, {}, {{first, outcome->result}});
    const std::optional<QByteArray> zip = reports.attachmentData();
    ASSERT_TRUE(zip);
    const QString file = report_tools::zipListing(*zip)
                             .value(u"html"_s)
                             .toObject()
                             .value(u"FailureReports/Server1_autodiscovery.html"_s)
                             .toString();
    ASSERT_FALSE(file.isEmpty());
    const QJsonObject parsed = report_tools::outline(file);
    report_tools::expectBalanced(parsed, {u"table"_s, u"tr"_s, u"td"_s, u"b"_s, u"font"_s});
    EXPECT_TRUE(report_tools::boldTexts(parsed).contains(sogo::kAddress))
        << report_tools::boldTexts(parsed).join(u'\n').toStdString();
    EXPECT_TRUE(report_tools::rowTexts(parsed).contains(
        u"1|Beginning Autodiscovery on entered Email Address "_s + sogo::kAddress))
        << report_tools::rowTexts(parsed).join(u'\n').toStdString();
    const QString text = parsed.value(u"text"_s).toString();
    EXPECT_FALSE(text.contains(u"<b>"_s) || text.contains(u"&lt;"_s) || text.contains(u"&amp;"_s))
        << text.toStdString();
}

TEST_F(DiagnosticsSogo, FromAnEmailAddressThroughTheAutodiscoverStandIn) {
    auto& stub = autodiscoverpeers::AutodiscoverStub::shared();
    stub.reset();
    stub.install({sogo::kCertificatePath});
    autodiscoverpeers::Dnsmasq::shared().install();
    autodiscoverpeers::StubReply answer;
    answer.host = u"autodiscover.example.test"_s;
    answer.method = u"POST"_s;
    answer.headers = {{u"Content-Type"_s, u"text/xml; charset=utf-8"_s}};
    const QString endpoint = u"https://localhost:"_s + QString::number(sogo::kHttpsPort) + kPath;
    answer.body = autodiscoverpeers::mobileSyncEndpointResponse(endpoint);
    stub.enqueue(answer);

    const auto outcome = runTest(sogo::kAddress, true, 120);
    expectPassedWithoutPush(*outcome);
    EXPECT_TRUE(outcome->result->isInputEmailAddress());
    ASSERT_TRUE(outcome->result->autoDiscoveryReturnedUrl);
    EXPECT_EQ(outcome->result->autoDiscoveryReturnedUrl->absoluteString(), endpoint);
    EXPECT_FALSE(outcome->result->autodiscoveryTriedServers.isEmpty());
    EXPECT_FALSE(outcome->result->autoDiscoverSteps.isEmpty());
    EXPECT_TRUE(progress->titles().contains(u"Autodiscovery for alice@example.test"_s));
}

TEST_F(DiagnosticsSogo, AWrongPasswordAndAnUnreachableHostFailTheTest) {
    manager->setPassword(u"not-the-password"_s);
    const auto wrong = runTest(httpAddress(), true, 120);
    ASSERT_TRUE(wrong->result);
    EXPECT_FALSE(wrong->viaFailureBlock);
    EXPECT_FALSE(wrong->result->isTestSuccessful());
    EXPECT_EQ(wrong->result->provisionStatus, 19u);
    EXPECT_EQ(wrong->result->errorDescription(), u"Authentication failed."_s);
    // Unmanaged: no client certificate, so no second attempt.
    EXPECT_EQ(manager->appWarnings() & EASTestWarningClientCertFailed, 0u);

    manager->setPassword(sogo::kPassword);
    // Nothing listens on this port of the loopback.
    const auto unreachable = runTest(u"http://127.0.0.1:9/Microsoft-Server-ActiveSync"_s, true, 120);
    ASSERT_TRUE(unreachable->result);
    EXPECT_FALSE(unreachable->result->isTestSuccessful());
    EXPECT_EQ(unreachable->result->provisionStatus, 13u);
    EXPECT_EQ(unreachable->result->errorDescription(), u"Cannot connect to ActiveSync Server."_s);
    EXPECT_EQ(unreachable->result->currentStage, EASTestStageOptions);
}

TEST_F(DiagnosticsSogo, EachClientIdentityIsWhatThePeerSees) {
    const QString version = fnd::Bundle::mainBundle().shortVersion();
    struct Identity {
        qint64 mode;
        quint64 platform;
        QString userAgent;
        QString deviceType;
    };
    manager->setIOSDeviceList(QStringList{u"iPad"_s, u"iPod touch"_s});
    manager->setIOSVersionsList(QStringList{u"8.1"_s, u"7.1.2"_s});
    manager->setAndroidDeviceList(QStringList{u"SAMSUNGGTN7100"_s});
    manager->setAndroidVersionsList(QStringList{u"Android 4.3"_s, u"Android 4.4"_s});
    manager->setCurrentiOSDeviceIndex(1);
    manager->setCurrentiOSVersionIndex(1);
    manager->setCurrentAndroidVersionIndex(1);
    const std::vector<Identity> identities = {
        {0, 0, manager->automaticUserAgent(), manager->automaticUserString()},
        {1, 0, u"TekuMail/%1 iPod/7.1.2"_s.arg(version), u"iPod"_s},
        {1, 1, u"TekuMail/%1 (SAMSUNGGTN7100; 4.4)"_s.arg(version), u"SAMSUNGGTN7100"_s},
    };
    for (const auto& identity : identities) {
        SCOPED_TRACE(identity.userAgent.toStdString());
        // A device id of its own for each identity, so that the peer's log lines can be told apart
        // from those of every other run against the shared peer.
        const QString ownId = QUuid::createUuid().toString(QUuid::Id128).toUpper();
        ASSERT_TRUE(SecureCredentialManager::setActiveSyncDeviceId(ownId, sogo::kUser, nullptr));
        manager->setClientSelectionMode(identity.mode);
        manager->setClientPlatformType(identity.platform);
        manager->setComputedUserAgent(manager->userAgentString());
        EXPECT_EQ(manager->userAgentString(), identity.userAgent);
        const auto outcome = runTest(httpAddress(), true, 120);
        expectPassedWithoutPush(*outcome);
        EXPECT_EQ(deviceId(), ownId);
        const QStringList lines = peerLogLinesForDevice(ownId);
        ASSERT_FALSE(lines.isEmpty()) << deviceId().toStdString();
        for (const QString& line : lines) {
            EXPECT_TRUE(line.endsWith(u"\""_s + identity.userAgent + u"\""_s)) << line.toStdString();
            EXPECT_TRUE(line.contains(u"DeviceType="_s + identity.deviceType + u" "_s)) << line.toStdString();
        }
        // The stored device lists are the ones the manager was given.
        EXPECT_EQ(manager->provisionController()->deviceProperties()->OS(),
                  identity.mode == 0 ? u"iPhone OS"_s : manager->systemVersion());
    }
}

TEST_F(DiagnosticsSogo, TheConnectivityProbeAgainstThePeer) {
    // Strict: the HTTPS phase is answered (not with 200 without credentials), the HTTP phase too;
    // loose: the TCP phase decides. A closed port fails both.
    struct Case {
        QString address;
        bool loose;
        bool reachable;
    };
    const std::vector<Case> cases = {
        {u"127.0.0.1:"_s + QString::number(sogo::kHttpsPort), true, true},
        {u"127.0.0.1:9"_s, true, false},
        {u"127.0.0.1:9"_s, false, false},
    };
    for (const auto& c : cases) {
        std::atomic<int> outcome{0};
        ConnectionCheck::checkConnectivityWithSuccessBlock(
            c.address, [&] { outcome = 1; }, [&] { outcome = 2; }, c.loose);
        ASSERT_TRUE(testsupport::waitUntil([&] { return outcome != 0; }, 90)) << c.address.toStdString();
        EXPECT_EQ(outcome == 1, c.reachable) << c.address.toStdString();
    }
}

TEST_F(DiagnosticsSogo, WithPushTheTestMailAndTheProbeSyncEndTheTest) {
    // Push registration stands in as completed at once; the outbox stand-in takes the saved test mail
    // and sends nothing. The probe sync runs against the server, finds no such mail, and the test
    // passes at the test-mail stage with the warning.
    EASTestManager::setTestMailWaitSeconds(0.5);
    PushRegistrationSwitch::setProvider([] { return true; });
    TestMailServices::setPushRegistrationStarter([](EASTestManager& started) {
        started.provisionController()->setProvisionStatus(ProvisionStatusPushConfigurationCompleted);
    });
    QStringList queuedSubjects;
    TestMailServices::setTestMailQueue([&](const std::shared_ptr<MessageItem>& message) {
        queuedSubjects << message->subject();
        return true;
    });

    // Other binaries' cases send real test mails to the same mailbox, and a subject names the second
    // it was made in: a mail of theirs made in this run's second is what this run's probe finds. Such
    // a run (the server holds a mail of this run's subject, which its stand-in outbox never sent) is
    // made again in a later second.
    std::shared_ptr<diagnosticstestsupport::Outcome> outcome;
    for (int attempt = 0; attempt < 3; ++attempt) {
        queuedSubjects.clear();
        outcome = runTest(httpAddress(), true, 180);
        if (!outcome->result || (manager->appWarnings() & EASTestWarningTestMailNotFound) ||
            queuedSubjects.size() != 1 || diagnosticstestsupport::testMailOnServer(queuedSubjects[0]).empty())
            break;
        ASSERT_NO_FATAL_FAILURE(setuptestsupport::waitForTheServersNextSecond());
    }
    ASSERT_TRUE(outcome->result);
    EXPECT_EQ(outcome->endings, 1);
    EXPECT_TRUE(outcome->result->isTestSuccessful());
    EXPECT_EQ(outcome->result->currentStage, EASTestStageTestMail);
    EXPECT_TRUE(manager->appWarnings() & EASTestWarningTestMailNotFound);
    ASSERT_EQ(queuedSubjects.size(), 1);
    EXPECT_TRUE(queuedSubjects[0].startsWith(u"Test Mail for the \"Vesquor\" App - Sent on "_s));
    EXPECT_EQ(manager->currentRandomTestMailSubjectLine(), queuedSubjects[0]);
    EXPECT_TRUE(progress->subtitles().contains(u"Sending Test Email..."_s));
    EXPECT_TRUE(progress->subtitles().contains(u"Checking for receipt of the sent Test Mail"_s));
    EXPECT_FALSE(AppSingleton::sharedSingleton().currentExchangeAccount());

    PushRegistrationSwitch::setProvider({});
    TestMailServices::setPushRegistrationStarter({});
    TestMailServices::setTestMailQueue({});
    EASTestManager::setTestMailWaitSeconds(5);
}

TEST(DiagnosticsTestMail, TheBodyEscapesTheServerItNames) {
    const QString body = EASTestManager::htmlBodyForServer(u"<b>x</b>&.example"_s);
    EXPECT_TRUE(body.contains(u"<mark><b>&lt;b&gt;x&lt;/b&gt;&amp;.example</b></mark>"_s));
    EXPECT_FALSE(body.contains(u"<b>x</b>"_s));
    EXPECT_TRUE(EASTestManager::generateRandomSubject().startsWith(
        u"Test Mail for the \"Vesquor\" App - Sent on "_s));
}

} // namespace diagnostics_sogo_test
