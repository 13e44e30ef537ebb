// The management-policy checks of a server test with the fake management library in place: a
// device that tunnels to the internal network (no "NetworkAccess" policy), its gateway on loopback
// (the scripted HTTP peer), the gateway ticket, the push listener and EWS host names, the
// "Background Network Services" list, and the gateway's configuration file in the log folder. The
// server is the scripted ActiveSync stand-in. Each case in a process of its own.
#include "DiagnosticsTestSupport.h"
#include "EasStub.h"
#include "ManagementTestSupport.h"
#include "ScriptedPeer.h"
#include "WbxmlPeer.h"
#include "diagnostics/engine/BQConfiguration.h"
#include "diagnostics/engine/EASPolicies.h"
#include "management/bridge/ZulManager.h"
#include "platform/foundation/FileManager.h"

#include <QtCore/QDir>

namespace managed_checks_test {

using namespace Qt::StringLiterals;

const QString kDocType =
    u"<?xml version=\"1.0\"?><!DOCTYPE ActiveSync PUBLIC \"-//MICROSOFT//DTD ActiveSync//EN\" \"http://www.microsoft.com/\">"_s;

easstub::Reply managedWbxml(const QString& match, const QString& xml) {
    easstub::Reply reply;
    reply.match = match;
    reply.headers.insert(u"Content-Type"_s, u"application/vnd.ms-sync.wbxml"_s);
    reply.body = testsupport::xmlToWbxml(kDocType + xml).value_or(QByteArray());
    return reply;
}

void enqueueGoodServer() {
    easstub::enqueue(managedWbxml(
        u"Provision"_s, u"<Provision xmlns=\"Provision:\"><Status>1</Status><Policies><Policy><PolicyType>"
                        u"MS-EAS-Provisioning-WBXML</PolicyType><Status>2</Status></Policy></Policies>"
                        u"</Provision>"_s));
    easstub::enqueue(managedWbxml(u"Settings"_s,
                                  u"<Settings xmlns=\"Settings:\"><Status>1</Status><UserInformation>"
                                  u"<Status>1</Status><Get><EmailAddresses><SmtpAddress>alice@example.test"
                                  u"</SmtpAddress></EmailAddresses></Get></UserInformation></Settings>"_s));
    easstub::enqueue(easstub::wbxmlReply(u"FolderSync"_s, u"activesync_setup/foldersync-with-drafts.xml"_s));
}

class DiagnosticsManagedRun : public diagnosticstestsupport::DiagnosticsTest {
protected:
    void SetUp() override {
        DiagnosticsTest::SetUp();
        easstub::reset();
        gateway = u"127.0.0.1:"_s + QString::number(testsupport::ScriptedPeer::shared().port());
        server =
            u"http://127.0.0.1:"_s + QString::number(easstub::port()) + u"/Microsoft-Server-ActiveSync"_s;
        policies = QJsonObject{
            {u"BackgroundServices"_s, QString(u"127.0.0.1:"_s + QString::number(easstub::port()))},
            {u"BackgroundServicesGateway"_s, gateway},
            {u"PushNotificationsEnabled"_s, u"false"_s},
        };
    }

    // Writes the policies (and the ticket) for the library and arms the checks for the next test.
    void apply(const QJsonValue& ticket = QJsonValue(u"gateway-ticket-7f3a"_s)) {
        bundle.setData(QJsonObject{{u"policies"_s, policies}, {u"rpbTicket"_s, ticket}});
        AppSingleton::sharedSingleton().setTestTriggered();
    }

    static void writeGatewayConfig(const QByteArray& xml) {
        const QString path = BQConfiguration::configFilePath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        ASSERT_TRUE(fnd::FileManager::writeData(path, xml).ok());
    }

    QStringList statusesSeen;
    mgmttest::ManagementBundle bundle;
    QString gateway;
    QString server;
    QJsonObject policies;
};

TEST_F(DiagnosticsManagedRun, FailedChecksEndOnTheFailureScreenOrFailTheTest) {
    bundle.install();
    ASSERT_TRUE(ZulManager::isAppManaged());
    mgmttest::enableDetailLogging();
    writeGatewayConfig(
        "<Configuration>\n  <SplitTunnel>\n    <State>Off</State>\n  </SplitTunnel>\n</Configuration>\n");

    // No gateway ticket: 46, the failure block.
    apply(QJsonValue());
    auto noTicket = runTest(server, true, 90);
    ASSERT_TRUE(noTicket->result);
    EXPECT_TRUE(noTicket->viaFailureBlock);
    EXPECT_EQ(noTicket->result->provisionStatus, 46u);
    EXPECT_EQ(noTicket->result->currentStage, EASTestStageGatewayTicketing);
    EXPECT_TRUE(noTicket->result->isErrorInRPBConfigValidation());
    EXPECT_TRUE(progress->subtitles().contains(u"Validating RPB Configuration : Requesting RPB Ticket.."_s));

    // A ticket, push on, a listener that does not answer: 49.
    policies.insert(u"PushNotificationsEnabled"_s, u"true"_s);
    policies.insert(u"PushNotificationsListenerServiceHostName"_s, u"127.0.0.1:9"_s);
    apply();
    auto listener = runTest(server, true, 120);
    ASSERT_TRUE(listener->result);
    EXPECT_TRUE(listener->viaFailureBlock);
    EXPECT_EQ(listener->result->provisionStatus, 49u);
    EXPECT_EQ(listener->result->currentStage, EASTestStagePushListener);
    // The gateway configuration says split tunnelling is off.
    EXPECT_EQ(listener->result->errorDescription(),
              u"Tovrin Listener service not entered in Background Network Services."_s);

    // The listener answers (a host listed in the services), an EWS host name is an e-mail address: 50.
    policies.insert(u"PushNotificationsListenerServiceHostName"_s, gateway);
    policies.insert(u"BackgroundServices"_s, QString(u"127.0.0.1:"_s + QString::number(easstub::port())));
    policies.insert(u"PushNotificationsEWSHostName"_s, u"alice@example.test"_s);
    apply();
    auto ews = runTest(server, true, 120);
    ASSERT_TRUE(ews->result);
    EXPECT_TRUE(ews->viaFailureBlock);
    EXPECT_EQ(ews->result->provisionStatus, 50u);
    EXPECT_EQ(ews->result->currentStage, EASTestStagePushEwsHostName);

    // Push off, the server missing from the services: 47 fails the test through the completion.
    policies.insert(u"PushNotificationsEnabled"_s, u"false"_s);
    policies.insert(u"BackgroundServices"_s, u"other.example:443"_s);
    apply();
    auto missing = runTest(server, true, 120);
    ASSERT_TRUE(missing->result);
    EXPECT_FALSE(missing->viaFailureBlock);
    EXPECT_FALSE(missing->result->isTestSuccessful());
    EXPECT_EQ(missing->result->provisionStatus, 47u);
    EXPECT_EQ(missing->result->currentStage, EASTestStageBackgroundServices);
    EXPECT_EQ(missing->result->errorDescription(),
              u"Entered Servername not present in Background Network Services."_s);

    // The gateway ticket never reaches the log.
    EXPECT_TRUE(mgmttest::logged(u"gateway-ticket-7f3a"_s).isEmpty());
    EXPECT_FALSE(mgmttest::logged(u"RPB Ticket successfully issued and received"_s).isEmpty());
}

TEST_F(DiagnosticsManagedRun, AGoodManagedRunChecksThePoliciesOnceAndTheServicesEveryTime) {
    bundle.install();
    apply();
    enqueueGoodServer();
    auto first = runTest(server, true, 120);
    ASSERT_TRUE(first->result);
    EXPECT_TRUE(first->result->isTestSuccessful());
    EXPECT_EQ(first->result->currentStage, EASTestStageCompletedWithoutPush);
    EXPECT_TRUE(progress->subtitles().contains(u"Validating RPB and Gateway Configuration Success"_s));
    const int gatewayChecks =
        int(progress->subtitles().count(u"Validating RPB and Gateway Configuration.."_s));
    EXPECT_EQ(gatewayChecks, 1);

    // The next test of the run skips the policy checks but not the services check.
    enqueueGoodServer();
    auto second = runTest(server, true, 120);
    ASSERT_TRUE(second->result);
    EXPECT_TRUE(second->result->isTestSuccessful());
    EXPECT_EQ(progress->subtitles().count(u"Validating RPB and Gateway Configuration.."_s), gatewayChecks);
    EXPECT_EQ(progress->subtitles().count(u"Validating Background Network Services Policy Success"_s), 2);

    // An Android identity skips the policy checks even when they are due.
    manager->setAndroidVersionsList(QStringList{u"Android 4.1"_s});
    manager->setAndroidDeviceList(QStringList{u"SAMSUNGGTN7100"_s});
    manager->setClientSelectionMode(1);
    manager->setClientPlatformType(1);
    AppSingleton::sharedSingleton().setTestTriggered();
    enqueueGoodServer();
    auto android = runTest(server, true, 120);
    ASSERT_TRUE(android->result);
    EXPECT_TRUE(android->result->isTestSuccessful());
    EXPECT_EQ(progress->subtitles().count(u"Validating RPB and Gateway Configuration.."_s), gatewayChecks);
    EXPECT_TRUE(AppSingleton::sharedSingleton().testTriggeredByDiagnoseTap());
}

} // namespace managed_checks_test

namespace managed_checks_test {

TEST_F(DiagnosticsManagedRun, AFailedClientCertificateAttemptIsRepeatedOnceWithBasicCredentials) {
    policies.insert(u"NetworkAccess"_s, u"NetworkAccessUnrestricted"_s);
    bundle.install();
    apply();
    ClientCertDetect::setClientCertAuth(); // the start-up probe found a client certificate
    ASSERT_TRUE(EASPolicies::isClientCertAuthentication());
    // Both attempts are refused at Settings (401: status 19).
    for (int attempt = 0; attempt < 2; ++attempt) {
        easstub::enqueue(
            managedWbxml(u"Provision"_s,
                         u"<Provision xmlns=\"Provision:\"><Status>1</Status><Policies><Policy><PolicyType>"
                         u"MS-EAS-Provisioning-WBXML</PolicyType><Status>2</Status></Policy></Policies>"
                         u"</Provision>"_s));
        easstub::Reply refused;
        refused.match = u"Settings"_s;
        refused.status = 401;
        easstub::enqueue(refused);
    }
    const auto outcome = runTest(server, false, 120);
    ASSERT_TRUE(outcome->result);
    EXPECT_EQ(outcome->endings, 1);
    EXPECT_FALSE(outcome->result->isTestSuccessful());
    EXPECT_EQ(outcome->result->provisionStatus, 19u);
    EXPECT_TRUE(manager->appWarnings() & EASTestWarningClientCertFailed);
    // The repetition kept the record of the test.
    EXPECT_EQ(outcome->result, manager->testResult());
    int settingsRequests = 0;
    for (const auto& request : easstub::requests())
        settingsRequests += request.path.contains(u"Cmd=Settings&"_s) ? 1 : 0;
    EXPECT_EQ(settingsRequests, 2);
    // With client certificates the authentication advice goes on to the certificate items.
    EXPECT_EQ(outcome->result->recommendations().size(), 6);
    AppSingleton::sharedSingleton().resetForTesting();
}

} // namespace managed_checks_test
