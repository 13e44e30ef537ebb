// Managed runs against the real ActiveSync server (the fake management library, each case in a
// process of its own as a loaded library stays loaded): with "NetworkAccess" unrestricted neither
// the gateway nor the background-services list is checked; without the policy the device reads as tunnelled,
// so the gateway, its ticket and the background-services list are checked first. Push stays off; both pass at
// stage 19.
#include "DiagnosticsTestSupport.h"
#include "ManagementTestSupport.h"
#include "ScriptedPeer.h"
#include "SogoPeer.h"
#include "diagnostics/engine/EASPolicies.h"
#include "management/bridge/ZulManager.h"
#include "management/credentials/SecureCredentialManager.h"

#include <QtCore/QJsonObject>
#include <QtCore/QUuid>

namespace diagnostics_sogo_managed_test {

using namespace Qt::StringLiterals;

class DiagnosticsSogoManaged : public diagnosticstestsupport::DiagnosticsTest {
protected:
    void SetUp() override {
        DiagnosticsTest::SetUp();
        manager->setUsername(sogo::kUser);
        manager->setPassword(sogo::kPassword);
        ASSERT_TRUE(SecureCredentialManager::setActiveSyncDeviceId(
            QUuid::createUuid().toString(QUuid::Id128).toUpper(), sogo::kUser, nullptr));
        server =
            u"http://127.0.0.1:"_s + QString::number(sogo::kHttpPort) + u"/Microsoft-Server-ActiveSync"_s;
        policies = QJsonObject{
            {u"BackgroundServices"_s, QString(u"127.0.0.1:"_s + QString::number(sogo::kHttpPort))},
            {u"BackgroundServicesGateway"_s,
             QString(u"127.0.0.1:"_s + QString::number(testsupport::ScriptedPeer::shared().port()))},
            {u"PushNotificationsEnabled"_s, u"false"_s},
        };
    }

    // Installs the library with the policies and a gateway ticket, and runs one test from Diagnose.
    std::shared_ptr<diagnosticstestsupport::Outcome> managedRun() {
        bundle.setData(QJsonObject{{u"policies"_s, policies}, {u"rpbTicket"_s, u"gateway-ticket-5c1e"_s}});
        bundle.install();
        EXPECT_TRUE(ZulManager::isAppManaged());
        AppSingleton::sharedSingleton().setTestTriggered();
        return runTest(server, true, 120);
    }

    void expectPassed(const diagnosticstestsupport::Outcome& outcome) {
        ASSERT_TRUE(outcome.result);
        EXPECT_FALSE(outcome.viaFailureBlock);
        EXPECT_EQ(outcome.endings, 1);
        EXPECT_TRUE(outcome.result->isTestSuccessful()) << outcome.result->errorDescription().toStdString();
        EXPECT_EQ(outcome.result->currentStage, EASTestStageCompletedWithoutPush);
        EXPECT_EQ(outcome.result->provisionStatus, 1u);
    }

    mgmttest::ManagementBundle bundle;
    QString server;
    QJsonObject policies;
};

TEST_F(DiagnosticsSogoManaged, UnrestrictedNetworkAccessChecksNoGatewayNorServicesList) {
    policies.insert(u"NetworkAccess"_s, u"NetworkAccessUnrestricted"_s);
    const auto outcome = managedRun();
    ASSERT_NO_FATAL_FAILURE(expectPassed(*outcome));
    EXPECT_EQ(EASPolicies::networkAccess(), quint64(EASPolicies::NetworkAccessUnrestricted));
    EXPECT_FALSE(progress->subtitles().contains(u"Validating RPB and Gateway Configuration.."_s))
        << progress->subtitles().join(u" | "_s).toStdString();
    // Nor the background-services list, which only a tunnelled device goes through.
    EXPECT_FALSE(progress->subtitles().contains(u"Validating Background Network Services Policy Success"_s));
}

TEST_F(DiagnosticsSogoManaged, WithoutTheNetworkAccessPolicyTheTunnelledGatewayIsCheckedFirst) {
    const auto outcome = managedRun();
    ASSERT_NO_FATAL_FAILURE(expectPassed(*outcome));
    EXPECT_EQ(EASPolicies::networkAccess(), quint64(EASPolicies::NetworkAccessTunneled));
    const QStringList subtitles = progress->subtitles();
    EXPECT_TRUE(subtitles.contains(u"Validating RPB and Gateway Configuration.."_s))
        << subtitles.join(u" | "_s).toStdString();
    EXPECT_TRUE(subtitles.contains(u"Validating RPB and Gateway Configuration Success"_s));
    EXPECT_TRUE(subtitles.contains(u"Validating Background Network Services Policy Success"_s));
}

} // namespace diagnostics_sogo_managed_test
