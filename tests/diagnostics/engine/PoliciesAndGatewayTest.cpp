// The policy getters of the tool, the gateway configuration reader and the split-tunnel state, the
// policy-dependent texts of the result record. Managed cases run through the fake management library,
// each in a process of its own (the library stays loaded once it is).
#include "ManagementTestSupport.h"
#include "TestSupport.h"
#include "diagnostics/engine/AppSingleton.h"
#include "diagnostics/engine/BQConfiguration.h"
#include "diagnostics/engine/EASPolicies.h"
#include "diagnostics/engine/EASTestResult.h"
#include "logging/TvnLogManager.h"
#include "management/bridge/ZulManager.h"
#include "platform/foundation/FileManager.h"

#include <QtCore/QDir>
#include <gtest/gtest.h>

namespace policies_and_gateway_test {

using namespace Qt::StringLiterals;

void writeGatewayConfig(const QByteArray& xml) {
    const QString path = BQConfiguration::configFilePath();
    ASSERT_FALSE(path.isEmpty());
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_TRUE(fnd::FileManager::writeData(path, xml).ok());
}

TEST(BQConfigReader, ElementsBecomeNestedDictionariesWithWhiteSpaceIgnored) {
    struct Case {
        const char* xml;
        QVariantMap expected;
    };
    const QVariantMap on{
        {u"Configuration"_s, QVariantMap{{u"SplitTunnel"_s, QVariantMap{{u"State"_s, u"On"_s}}}}}};
    const std::vector<Case> cases = {
        {"<Configuration><SplitTunnel><State>On</State></SplitTunnel></Configuration>", on},
        // Pretty-printed: the same dictionary, the value without the white space that follows it.
        {"<?xml version=\"1.0\"?>\n<Configuration>\n  <SplitTunnel>\n    <State>On</State>\n  "
         "</SplitTunnel>\n"
         "</Configuration>\n",
         on},
        // Attributes are ignored; a later sibling of the same name wins; a leaf keeps its own text.
        {"<Configuration a=\"1\"><X>first</X><X> second </X></Configuration>",
         QVariantMap{{u"Configuration"_s, QVariantMap{{u"X"_s, u" second "_s}}}}},
        {"<Configuration>", QVariantMap()},
        {"", QVariantMap()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BQConfigXMLParser::dictionaryFromXMLData(c.xml), c.expected) << c.xml;
}

TEST(BQConfigReader, UnmanagedIsNeverSplitTunnelled) {
    mgmttest::ManagementBundle bundle;
    writeGatewayConfig("<Configuration><SplitTunnel><State>Off</State></SplitTunnel></Configuration>");
    EXPECT_EQ(BQConfiguration::splitTunnelState(), BQConfiguration::BQSplitTunnelStateOff);
    EXPECT_FALSE(BQConfiguration::splitTunneled());
    EXPECT_FALSE(BQConfiguration::notSplitTunneled());
    EXPECT_FALSE(BQConfiguration::noBrevgate());
    EXPECT_TRUE(EASPolicies::tkExchangeServer().isEmpty());
    EXPECT_TRUE(EASPolicies::backgroundNetworkServices().isEmpty());
    EXPECT_FALSE(EASPolicies::dontAllowMailCompose());
    EXPECT_TRUE(EASPolicies::preferredVPNModeValid());
    EXPECT_FALSE(EASPolicies::isClientCertAuthentication());
}

TEST(DiagnosticsManaged, PolicyGettersAndSplitTunnelState) {
    mgmttest::ManagementBundle bundle;
    bundle.setData(
        QJsonObject{{u"policies"_s, QJsonObject{
                                        {u"ExchangeServer"_s, u" a.example:443, b.example "_s},
                                        {u"BackgroundServices"_s, u"a.example:443, b.example:443"_s},
                                        {u"BackgroundServicesGateway"_s, u"gw.example:443"_s},
                                        {u"MailCompose"_s, u" blocked "_s},
                                        {u"PushNotificationsEnabled"_s, u"true"_s},
                                        {u"PushNotificationsEWSHostName"_s, u"e1.example,e2.example"_s},
                                    }}});
    bundle.install();
    ASSERT_TRUE(ZulManager::isAppManaged());
    // No "NetworkAccess": tunnelled.
    EXPECT_EQ(EASPolicies::networkAccess(), EASPolicies::NetworkAccessTunneled);
    EXPECT_TRUE(EASPolicies::tunneledToInternalNetwork());
    // White space is removed from the server policy but makes the services policy unreadable.
    EXPECT_EQ(EASPolicies::tkExchangeServer(), (QStringList{u"a.example:443"_s, u"b.example"_s}));
    EXPECT_TRUE(EASPolicies::backgroundNetworkServices().isEmpty());
    EXPECT_EQ(EASPolicies::backgroundNetworkServiceGateway(), u"gw.example:443"_s);
    EXPECT_EQ(EASPolicies::mailComposeOption(), EASPolicies::MailComposeOptionBlocked);
    EXPECT_TRUE(EASPolicies::dontAllowMailCompose());
    EXPECT_EQ(EASPolicies::pushNotificationEWSHostNames(), (QStringList{u"e1.example"_s, u"e2.example"_s}));

    struct Access {
        const char* value;
        quint64 expected;
    };
    for (const auto& access : std::vector<Access>{{"networkaccessunrestricted", 0},
                                                  {"NetworkAccessBlocked", 1},
                                                  {"networkaccessblocked", 2},
                                                  {"anything", 2}}) {
        auto data = bundle.data();
        auto policies = data.value(u"policies"_s).toObject();
        policies.insert(u"NetworkAccess"_s, QString::fromUtf8(access.value));
        data.insert(u"policies"_s, policies);
        bundle.setData(data);
        EXPECT_EQ(EASPolicies::networkAccess(), access.expected) << access.value;
    }

    // Split-tunnel state, read anew on every call; only a tunnelled application is split or not.
    auto data = bundle.data();
    auto policies = data.value(u"policies"_s).toObject();
    policies.insert(u"NetworkAccess"_s, u"Tunnelled"_s);
    data.insert(u"policies"_s, policies);
    bundle.setData(data);
    EXPECT_TRUE(BQConfiguration::noBrevgate());
    writeGatewayConfig(
        "<Configuration>\n <SplitTunnel>\n  <State>Off</State>\n </SplitTunnel>\n</Configuration>\n");
    EXPECT_TRUE(BQConfiguration::notSplitTunneled());
    EXPECT_EQ(EASTestResult::errorMessageForProvisionStatus(49),
              u"Tovrin Listener service not entered in Background Network Services."_s);
    EXPECT_TRUE(EASTestResult::recommendationForProvisionStatus(47).last().contains(u"TVN-40117"_s));
    writeGatewayConfig("<Configuration><SplitTunnel><State>on</State></SplitTunnel></Configuration>");
    EXPECT_EQ(BQConfiguration::splitTunnelState(), BQConfiguration::BQSplitTunnelStateNotFound);
    writeGatewayConfig("<Configuration><SplitTunnel><State>On</State></SplitTunnel></Configuration>");
    EXPECT_TRUE(BQConfiguration::splitTunneled());
    EXPECT_EQ(EASTestResult::errorMessageForProvisionStatus(49),
              u"Tovrin Listener service couldn't be connected."_s);

    // Managed stage tests: a tunnelled device stopping at the gateway or the services check.
    EASTestResult result(u"a.example"_s);
    result.currentStage = EASTestStageGatewayTicketing;
    EXPECT_TRUE(result.isErrorInRPBConfigValidation());
    result.currentStage = EASTestStagePushListener;
    EXPECT_TRUE(result.isErrorInPushListenerValidation());
    EXPECT_FALSE(result.isErrorInRPBConfigValidation());
    // Two EWS host names: the texts for several values.
    EXPECT_TRUE(EASTestResult::recommendationForProvisionStatus(50).at(1).startsWith(u"Values in the"_s));
}

TEST(DiagnosticsManaged, SecureBrowseWithClientCertificateWarnsAboutTheVpnMode) {
    mgmttest::ManagementBundle bundle;
    bundle.setData(QJsonObject{{u"policies"_s, QJsonObject{{u"PreferredVpnMode"_s, u"securebrowse"_s}}}});
    bundle.install();
    AppSingleton::sharedSingleton().resetForTesting();
    EXPECT_TRUE(EASPolicies::preferredVPNModeValid()); // no client certificate yet
    ClientCertDetect::setClientCertAuth();
    EXPECT_TRUE(EASPolicies::isClientCertAuthentication());
    EXPECT_FALSE(EASPolicies::preferredVPNModeValid());
    EXPECT_EQ(EASTestResult(u"x"_s).appWarnings, quint64(EASTestWarningPreferredVpnMode));
    // Managed with a client certificate: the authentication advice goes on to the certificate items.
    EXPECT_EQ(EASTestResult::recommendationForProvisionStatus(19).size(), 6);
    AppSingleton::sharedSingleton().resetForTesting();
}

} // namespace policies_and_gateway_test
