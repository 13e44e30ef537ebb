// The management failure screen on a managed device (the fake management library, in a process of
// its own): a failed gateway-ticket check on a tunnelled device shows the check rows and the
// recommendations; screenshot "diagnostics-management-failure-managed.png".
#include "DiagnosticsScreen.h"
#include "ManagementTestSupport.h"
#include "diagnostics/engine/AppSingleton.h"
#include "diagnostics/engine/BQConfiguration.h"
#include "diagnostics/ui/EASTestReportScreens.h"
#include "platform/ui/WebView.h"

namespace managed_failure_screen_test {

using diagnostics_screen::ScreenFixture;

using ScreensManaged = ScreenFixture;

TEST_F(ScreensManaged, FailedTicketCheckShowsTheCheckTable) {
    mgmttest::ManagementBundle bundle;
    bundle.setData(QJsonObject{
        {u"policies"_qs, QJsonObject{{u"PushNotificationsEnabled"_qs, u"true"_qs},
                                     {u"PushNotificationsEWSHostName"_qs, u"ews.example.test"_qs},
                                     {u"BackgroundServicesGateway"_qs, u"gw.example.test:443"_qs}}}});
    bundle.install();
    AppSingleton::sharedSingleton().resetForTesting();
    QFile config(BQConfiguration::configFilePath());
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("<Configuration><SplitTunnel><State>Off</State></SplitTunnel></Configuration>");
    config.close();

    auto result = std::make_shared<EASTestResult>(u"mail.example.test"_qs);
    result->username = u"alice"_qs;
    result->currentStage = EASTestStageGatewayTicketing;
    result->provisionStatus = ProvisionStatusGatewayTicketCheckFailed;
    auto screen = std::make_shared<ZULErrorViewController>(result);
    navigation->pushViewController(screen, false);
    window->layoutIfNeeded();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return screen->detailsWebView()->plainText().contains(u"RPB Configuration Check"); }));
    const QString text = screen->detailsWebView()->plainText();
    EXPECT_TRUE(text.contains(u"Split Tunnel State"));
    EXPECT_TRUE(text.contains(u"Push Notification Listener Check"));
    EXPECT_TRUE(text.contains(u"Push Notification EWS Policy Check"));
    EXPECT_FALSE(text.contains(u"Preferred VPN Mode Check")); // no client certificate
    const QString page = screen->htmlReport();
    const QString cell = QStringLiteral(" </strong></td><td style=\"text-align:left\"> ");
    EXPECT_TRUE(page.contains(u"RPB Configuration Check"_qs + cell + u"<font color=\"red\">Failed"_qs));
    EXPECT_TRUE(page.contains(u"Push Notification Listener Check"_qs + cell + u"Not Performed"_qs));
    saveScreenshot(QStringLiteral("diagnostics-management-failure-managed"));
}

} // namespace managed_failure_screen_test
