// Push with the fake management library in place (each case in a process of its own): the push
// policies turn push on, several EWS hosts are tried in their order, and a diagnostics run against
// the scripted ActiveSync stand-in goes through the push stages (tenant id 13 to listener update 17,
// status 65 and the test mail) or ends at the listener registration (stage 15, status 64).
#include "DiagnosticsTestSupport.h"
#include "EasStub.h"
#include "ManagementTestSupport.h"
#include "PushTestSupport.h"
#include "WbxmlPeer.h"
#include "diagnostics/engine/EASPolicies.h"
#include "diagnostics/engine/PushRegistrationSwitch.h"
#include "management/bridge/ZulManager.h"
#include "push/PushDiagnostics.h"
#include "util/StringUtils.h"

namespace managed_push_test {

using namespace pushtest;

QJsonObject pushPolicies(const QString& ewsHosts) {
    return QJsonObject{
        {u"PushNotificationsEnabled"_s, u"true"_s},
        {u"PushNotificationsListenerServiceHostName"_s, kListenerHost},
        {u"PushNotificationsTenantId"_s, u"tenant-managed"_s},
        {u"PushNotificationsEWSHostName"_s, ewsHosts},
        {u"NetworkAccess"_s, u"NetworkAccessUnrestricted"_s},
    };
}

class PushManaged : public PushTest {
protected:
    void install(const QString& ewsHosts) {
        bundle.setData(QJsonObject{{u"policies"_s, pushPolicies(ewsHosts)}});
        bundle.install();
        ASSERT_TRUE(ZulManager::isAppManaged());
    }
    mgmttest::ManagementBundle bundle;
};

TEST_F(PushManaged, SeveralEwsHostsAreTriedFromTheSecond) {
    install(u"ews1.push.test,ews2.push.test,ews3.push.test"_s);
    EXPECT_TRUE(PushRegistrationNotificationManager::isPushNotificationEnabled());
    ASSERT_EQ(EASPolicies::pushNotificationEWSHostNames(),
              (QStringList{u"ews1.push.test"_s, u"ews2.push.test"_s, u"ews3.push.test"_s}));
    // The second host refuses, the third is tried and refuses too: failure 5, no retry of the third.
    peer().setPlan(QJsonObject{{u"subscribe@ews2.push.test"_s, QJsonObject{{u"ews_error"_s, true}}},
                               {u"subscribe@ews3.push.test"_s, QJsonObject{{u"status"_s, 500}}}});
    subscribeAndWait();
    ASSERT_EQ(reports->failures.size(), 1u);
    EXPECT_EQ(reports->failures[0].status, 5);
    EXPECT_EQ(peer().kinds(),
              (QStringList{u"registration"_s, u"subscribe@ews2.push.test"_s, u"subscribe@ews3.push.test"_s}));
    // The tenant came from the policy.
    EXPECT_EQ(peer().first(u"registration"_s)->value(u"segments"_s).toArray().at(1).toString(),
              u"tenant-managed"_s);

    // The third host answers: the chain goes on there.
    peer().clear();
    peer().setPlan(QJsonObject{{u"subscribe@ews2.push.test"_s, QJsonObject{{u"drop"_s, true}}}});
    reports = std::make_shared<PushReports>();
    manager().setPushConfigDelegate(reports);
    subscribeAndWait();
    EXPECT_EQ(reports->successes, 1);
    // (The HTTP layer may send the dropped request again.)
    QStringList kinds = peer().kinds();
    kinds.removeDuplicates();
    EXPECT_EQ(kinds,
              (QStringList{u"registration"_s, u"subscribe@ews2.push.test"_s, u"subscribe@ews3.push.test"_s,
                           u"getfolder@ews3.push.test"_s, u"update"_s}));
}

TEST_F(PushManaged, OneEwsHostKeepsTheAccountsEngine) {
    install(u"ews2.push.test"_s);
    subscribeAndWait();
    EXPECT_EQ(reports->successes, 1);
    // The account's own EWS host (the first stand-in name), not the policy's.
    EXPECT_EQ(peer().kinds(), (QStringList{u"registration"_s, u"subscribe@ews1.push.test"_s,
                                           u"getfolder@ews1.push.test"_s, u"update"_s}));
}

// A diagnostics run with push on.
class PushDiagnosticsRun : public diagnosticstestsupport::DiagnosticsTest {
protected:
    void SetUp() override {
        DiagnosticsTest::SetUp();
        easstub::reset();
        PushPeer::shared().route();
        PushPeer::shared().clear();
        fnd::UserDefaults::standardUserDefaults().setStringForKey(
            u"/usr/bin/python3 "_s + QStringLiteral(VESQUOR_TOKEN_SOURCE_SCRIPT) + u" ok"_s,
            kDeviceTokenSourceDefaultsKey);
        PushRegistrationNotificationManager::sharedInstance().resetForTesting();
        EWSController::sharedInstance().resetForTesting();
        PushDiagnostics::install();
        EASTestManager::setTestMailWaitSeconds(0.2);
        server =
            u"http://127.0.0.1:"_s + QString::number(easstub::port()) + u"/Microsoft-Server-ActiveSync"_s;
        bundle.setData(QJsonObject{{u"policies"_s, pushPolicies(kEwsHosts.first())}});
        bundle.install();
        // The policy checks ran in an earlier test of the run.
        AppSingleton::sharedSingleton().clearTestTriggered();
    }
    void TearDown() override {
        testsupport::waitUntil(
            [] { return !PushRegistrationNotificationManager::sharedInstance().hasPendingOperations(); }, 30);
        PushDiagnostics::uninstall();
        PushRegistrationNotificationManager::sharedInstance().resetForTesting();
        DeviceTokenHandOver::sharedInstance().stopTokenSource();
        EWSController::sharedInstance().resetForTesting();
        PushPeer::unroute();
        EASTestManager::setTestMailWaitSeconds(5);
        DiagnosticsTest::TearDown();
    }

    static easstub::Reply wbxml(const QString& match, const QString& xml) {
        easstub::Reply reply;
        reply.match = match;
        reply.headers.insert(u"Content-Type"_s, u"application/vnd.ms-sync.wbxml"_s);
        reply.body =
            testsupport::xmlToWbxml(
                u"<?xml version=\"1.0\"?><!DOCTYPE ActiveSync PUBLIC \"-//MICROSOFT//DTD ActiveSync//EN\" "
                u"\"http://www.microsoft.com/\">"_s +
                xml)
                .value_or(QByteArray());
        return reply;
    }
    void enqueueGoodServer() {
        easstub::enqueue(
            wbxml(u"Provision"_s,
                  u"<Provision xmlns=\"Provision:\"><Status>1</Status><Policies><Policy><PolicyType>"
                  u"MS-EAS-Provisioning-WBXML</PolicyType><Status>2</Status></Policy></Policies>"
                  u"</Provision>"_s));
        easstub::enqueue(wbxml(u"Settings"_s,
                               u"<Settings xmlns=\"Settings:\"><Status>1</Status><UserInformation>"
                               u"<Status>1</Status><Get><EmailAddresses><SmtpAddress>alice@example.test"
                               u"</SmtpAddress></EmailAddresses></Get></UserInformation></Settings>"_s));
        easstub::enqueue(
            easstub::wbxmlReply(u"FolderSync"_s, u"activesync_setup/foldersync-with-drafts.xml"_s));
    }

    QString server;
    mgmttest::ManagementBundle bundle;
};

TEST_F(PushDiagnosticsRun, ARunGoesThroughThePushStagesToTheTestMail) {
    ASSERT_TRUE(PushRegistrationSwitch::isPushNotificationEnabled());
    enqueueGoodServer();
    auto outcome = runTest(server, true, 120);
    ASSERT_TRUE(outcome->result);
    EXPECT_FALSE(outcome->viaFailureBlock);
    EXPECT_EQ(outcome->endings, 1);
    // Past the push stages: the test mail and the probe sync followed the push success.
    EXPECT_EQ(outcome->result->currentStage, EASTestStageTestMail);
    EXPECT_EQ(PushPeer::shared().kinds(), (QStringList{u"registration"_s, u"subscribe@ews1.push.test"_s,
                                                       u"getfolder@ews1.push.test"_s, u"update"_s}));
    QStringList pushSteps;
    for (const QString& subtitle : progress->subtitles()) {
        if (subtitle.startsWith(u"Validating Push Subscription"_s) || subtitle.contains(u"Tenant ID"_s) ||
            subtitle.contains(u"Test Mail"_s))
            pushSteps << subtitle;
    }
    EXPECT_EQ(pushSteps,
              kPushProgressSubtitles + QStringList{u"Checking for receipt of the sent Test Mail"_s});
    // The registration went to the address the server gave.
    const QJsonObject body = PushPeer::shared().first(u"registration"_s)->value(u"json"_s).toObject();
    EXPECT_EQ(body.value(u"emailId"_s).toString(), StringUtils::sha256Hash(u"alice@example.test"_s));
}

TEST_F(PushDiagnosticsRun, AFailingListenerEndsTheRunAtItsRegistration) {
    PushPeer::shared().setPlan(QJsonObject{{u"registration"_s, QJsonObject{{u"status"_s, 500}}}});
    enqueueGoodServer();
    auto outcome = runTest(server, true, 120);
    ASSERT_TRUE(outcome->result);
    EXPECT_FALSE(outcome->viaFailureBlock);
    EXPECT_EQ(outcome->endings, 1);
    EXPECT_FALSE(outcome->result->isTestSuccessful());
    EXPECT_EQ(outcome->result->currentStage, EASTestStageListenerRegistration);
    EXPECT_EQ(outcome->result->provisionStatus, 64u);
    ASSERT_TRUE(outcome->result->error);
    EXPECT_EQ(outcome->result->error->code(), 500);
    EXPECT_TRUE(outcome->result->isErrorInPushMailConfiguration());
    EXPECT_EQ(PushPeer::shared().kinds(), QStringList{u"registration"_s});
}

} // namespace managed_push_test
