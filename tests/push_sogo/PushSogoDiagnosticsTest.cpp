// A diagnostics run with push on against the real ActiveSync server (SOGo on loopback), each case in
// a process of its own: the fake management library turns push on (listener host, tenant id, two
// EWS hosts, so the second one is subscribed), the listener service and EWS stand-ins answer the
// push steps (tests/peers/push/push_peer.py, reached by name through the connect-to map) and the
// token source gives the device token. A good run goes through the policy checks, the set-up, the
// push stages 13 to 17 and status 65, sends the test mail through the outbox to the account's own
// address, and the probe sync finds it in the server's Inbox: passed without a warning. A listener
// that refuses the registration ends the run at stage 15 with status 64, before any mail is sent.
// Other binaries deliver to the same Inbox meanwhile: the run looks only for its own subject.
#include "DiagnosticsTestSupport.h"
#include "ManagementTestSupport.h"
#include "PushTestSupport.h"
#include "SogoPeer.h"
#include "activesync/services/SendMailService.h"
#include "diagnostics/engine/EASPolicies.h"
#include "diagnostics/engine/PushRegistrationSwitch.h"
#include "mail/MessageItem.h"
#include "management/bridge/ZulManager.h"
#include "push/PushDiagnostics.h"
#include "store/Folder.h"
#include "util/StringUtils.h"

#include <QtCore/QUuid>

namespace push_sogo_diagnostics_test {

using namespace pushtest;

class PushSogoDiagnostics : public diagnosticstestsupport::DiagnosticsTest {
protected:
    void SetUp() override {
        DiagnosticsTest::SetUp();
        manager->setUsername(sogo::kUser);
        manager->setPassword(sogo::kPassword);
        // A device of its own: the server keeps sync state per device, and other runs share it.
        ASSERT_TRUE(SecureCredentialManager::setActiveSyncDeviceId(
            QUuid::createUuid().toString(QUuid::Id128).toUpper(), sogo::kUser, nullptr));
        PushPeer::shared().route();
        PushPeer::shared().clear();
        fnd::UserDefaults::standardUserDefaults().setStringForKey(
            u"/usr/bin/python3 "_s + QStringLiteral(VESQUOR_TOKEN_SOURCE_SCRIPT) + u" ok"_s,
            kDeviceTokenSourceDefaultsKey);
        PushRegistrationNotificationManager::sharedInstance().resetForTesting();
        EWSController::sharedInstance().resetForTesting();
        PushDiagnostics::install();
        PushDiagnostics::installTestMailOutbox();
        bundle.setData(QJsonObject{
            {u"policies"_s, QJsonObject{
                                {u"PushNotificationsEnabled"_s, u"true"_s},
                                {u"PushNotificationsListenerServiceHostName"_s, kListenerHost},
                                {u"PushNotificationsTenantId"_s, u"tenant-sogo"_s},
                                {u"PushNotificationsEWSHostName"_s, u"ews1.push.test,ews2.push.test"_s},
                                {u"NetworkAccess"_s, u"NetworkAccessUnrestricted"_s},
                            }}});
        bundle.install();
        ASSERT_TRUE(ZulManager::isAppManaged());
        ASSERT_TRUE(PushRegistrationSwitch::isPushNotificationEnabled());
        // The policy checks run first, as after a tap on Diagnose.
        AppSingleton::sharedSingleton().setTestTriggered();
        server =
            u"http://127.0.0.1:"_s + QString::number(sogo::kHttpPort) + u"/Microsoft-Server-ActiveSync"_s;
    }
    void TearDown() override {
        testsupport::waitUntil(
            [] { return !PushRegistrationNotificationManager::sharedInstance().hasPendingOperations(); }, 30);
        PushDiagnostics::uninstall();
        SendMailService::resetSharedInstanceForTesting();
        PushRegistrationNotificationManager::sharedInstance().resetForTesting();
        DeviceTokenHandOver::sharedInstance().stopTokenSource();
        EWSController::sharedInstance().resetForTesting();
        PushPeer::unroute();
        DiagnosticsTest::TearDown();
    }

    // The push steps and the test mail's steps the progress overlay showed, in order.
    QStringList pushAndMailSteps() const {
        QStringList steps;
        for (const QString& subtitle : progress->subtitles()) {
            if ((subtitle.startsWith(u"Validating Push Subscription"_s) ||
                 subtitle.contains(u"Tenant ID"_s) || subtitle.contains(u"Test Mail"_s) ||
                 subtitle.contains(u"Test Email"_s)) &&
                (steps.isEmpty() || steps.last() != subtitle))
                steps << subtitle;
        }
        return steps;
    }

    mgmttest::ManagementBundle bundle;
    QString server;
};

TEST_F(PushSogoDiagnostics, ARunGoesThroughThePushStagesAndTheProbeSyncFindsTheTestMail) {
    // The set-up statuses, in order, as the run wrote them (on any thread).
    std::mutex mutex;
    std::vector<quint64> statuses;
    fnd::ObserverToken observation;
    const auto outcome = [&] {
        auto result = std::make_shared<diagnosticstestsupport::Outcome>();
        manager->testServer(
            server,
            [result](const EASTestResultPtr& r) {
                result->ended = true;
                ++result->endings;
                result->result = r;
            },
            [result](const EASTestResultPtr& r) {
                result->ended = true;
                result->viaFailureBlock = true;
                ++result->endings;
                result->result = r;
            },
            true);
        observation = manager->provisionController()->addProvisioningStatusObserver([&](quint64 status) {
            std::lock_guard lock(mutex);
            statuses.push_back(status);
        });
        EXPECT_TRUE(testsupport::waitUntil([&] { return result->ended; }, 240));
        return result;
    }();
    ASSERT_TRUE(outcome->result);
    EXPECT_FALSE(outcome->viaFailureBlock);
    EXPECT_EQ(outcome->endings, 1);
    EXPECT_TRUE(outcome->result->isTestSuccessful()) << outcome->result->errorDescription().toStdString();
    EXPECT_EQ(outcome->result->currentStage, EASTestStageTestMail);
    // The test mail came back: no warning.
    EXPECT_EQ(manager->appWarnings(), 0u);
    ASSERT_TRUE(outcome->result->emailAddress);
    EXPECT_EQ(outcome->result->emailAddress->primarySmtpAddresses, QStringList{sogo::kAddress});

    // Stages 13 to 17 in order, push completed (65), then the probe sync (52). The account is new on
    // the server: its first Sync of each folder only hands out a key and the sync asks again, so the
    // one probe sync brings the mail.
    const std::vector<quint64> expected{
        ProvisionStatusPushRegistrationStarted,     ProvisionStatusPushRequestingApnsToken,
        ProvisionStatusPushRegisteringWithListener, ProvisionStatusPushSubscribingWithEws,
        ProvisionStatusPushReadingInboxFolder,      ProvisionStatusPushUpdatingListener,
        ProvisionStatusPushConfigurationCompleted,  ProvisionStatusProbeSyncStarted};
    std::vector<quint64> pushStatuses;
    std::lock_guard lock(mutex);
    for (const quint64 status : statuses) {
        // (The set-up writes a status again when it is set twice.)
        if (std::find(expected.begin(), expected.end(), status) != expected.end() &&
            (pushStatuses.empty() || pushStatuses.back() != status))
            pushStatuses.push_back(status);
    }
    EXPECT_EQ(pushStatuses, expected);
    EXPECT_EQ(pushAndMailSteps(),
              (pushtest::kPushProgressSubtitles +
               QStringList{u"Sending Test Email..."_s, u"Checking for receipt of the sent Test Mail"_s}))
        << progress->subtitles().join(u" | "_s).toStdString();

    // The stand-ins saw the registration (tenant of the policy, the server's address hashed), the
    // subscription at the second EWS host and the listener update.
    QStringList kinds = PushPeer::shared().kinds();
    kinds.removeAll(u"probe"_s);
    EXPECT_EQ(kinds, (QStringList{u"registration"_s, u"subscribe@ews2.push.test"_s,
                                  u"getfolder@ews2.push.test"_s, u"update"_s}));
    const auto registration = PushPeer::shared().first(u"registration"_s);
    ASSERT_TRUE(registration);
    EXPECT_EQ(registration->value(u"segments"_s).toArray().at(1).toString(), u"tenant-sogo"_s);
    EXPECT_EQ(registration->value(u"json"_s).toObject().value(u"emailId"_s).toString(),
              StringUtils::sha256Hash(sogo::kAddress));

    // The mail went out through the outbox and came back into the account's Inbox, unread.
    const QString subject = manager->currentRandomTestMailSubjectLine();
    ASSERT_TRUE(subject.startsWith(u"Test Mail for the \"Vesquor\" App - Sent on "_s));
    const auto context = ManagedObjectContextUtils::createContext();
    const auto account = TKExchangeAccount::findWithAccountId(
        manager->provisionController()->currentExchangeAccount()->accountId(), context);
    ASSERT_TRUE(account);
    const auto inbox = account->inboxFolder();
    ASSERT_TRUE(inbox);
    EXPECT_TRUE(MessageItem::isMailPresentWithSubjectLine(subject, inbox->folderId(), account, context));
}

TEST_F(PushSogoDiagnostics, AListenerRefusingTheRegistrationEndsTheRunAtStage15) {
    PushPeer::shared().setPlan(QJsonObject{{u"registration"_s, QJsonObject{{u"status"_s, 500}}}});
    const auto outcome = runTest(server, true, 180);
    ASSERT_TRUE(outcome->result);
    EXPECT_FALSE(outcome->viaFailureBlock);
    EXPECT_EQ(outcome->endings, 1);
    EXPECT_FALSE(outcome->result->isTestSuccessful());
    EXPECT_EQ(outcome->result->currentStage, EASTestStageListenerRegistration);
    EXPECT_EQ(outcome->result->provisionStatus, quint64(ProvisionStatusPushListenerRegistrationFailed));
    ASSERT_TRUE(outcome->result->error);
    EXPECT_EQ(outcome->result->error->code(), 500);
    EXPECT_TRUE(outcome->result->isErrorInPushMailConfiguration());
    QStringList kinds = PushPeer::shared().kinds();
    kinds.removeAll(u"probe"_s);
    EXPECT_EQ(kinds, QStringList{u"registration"_s});
    // No test mail.
    EXPECT_TRUE(manager->currentRandomTestMailSubjectLine().isEmpty());
    EXPECT_FALSE(progress->subtitles().contains(u"Sending Test Email..."_s));
}

} // namespace push_sogo_diagnostics_test
