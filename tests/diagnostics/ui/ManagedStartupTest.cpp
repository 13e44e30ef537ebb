// The launch on a managed device (the fake management library, in a process of its own): the
// Exchange-server policy's addresses become the first rows (probed as the screen loads, Reset
// restoring them), the managed user name and mail domain fill the credentials, and the policy that
// forbids composing mail shows its warning over the test screen.
#include "../screens/DiagnosticsScreen.h"
#include "ManagementTestSupport.h"
#include "app/shell/AppDelegate.h"
#include "diagnostics/engine/AppSingleton.h"
#include "diagnostics/engine/EASTestAlerts.h"
#include "diagnostics/ui/main/EASTestMainViewController.h"
#include "management/bridge/ZulManager.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertController.h"
#include "ui/toolkit/SettingsCells.h"

#include <QtCore/QJsonObject>

namespace managed_startup_test {

using namespace Qt::StringLiterals;

TEST(DiagnosticsUiManaged, PolicyRowsCredentialsAndTheMailComposeWarning) {
    mgmttest::ManagementBundle bundle;
    bundle.setData(
        QJsonObject{{u"policies"_s, QJsonObject{{u"ExchangeServer"_s, u" 127.0.0.1:1, mail.example.test "_s},
                                                {u"MailDomain"_s, u"EXAMPLE"_s},
                                                {u"MailCompose"_s, u"Blocked"_s},
                                                {u"NetworkAccess"_s, u"NetworkAccessUnrestricted"_s}}},
                    {u"managedUserInformation"_s, QJsonObject{{u"Username"_s, u" alice "_s}}}});
    bundle.install();
    ASSERT_TRUE(ZulManager::isAppManaged());
    fnd::Reachability::setForcedStatusForTesting(fnd::Reachability::Status::ReachableViaWiFi);
    ui::Device::currentDevice().setUserInterfaceIdiom(ui::UserInterfaceIdiom::Phone);
    ui::Screen::mainScreen().setBounds(QSizeF(375, 667));
    fnd::UserDefaults::standardUserDefaults().setStringForKey(
        u"127.0.0.1:9"_s, QString::fromUtf16(AppDelegate::kClientCertProbeAddressKey));

    auto delegate = std::make_shared<AppDelegate>();
    ASSERT_TRUE(delegate->didFinishLaunchingWithOptions({}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return delegate->window() != nullptr; }, 60));
    auto screen = delegate->testViewController();
    const QStringList policyRows{u"127.0.0.1:1"_s, u"mail.example.test"_s, u"##EMPTY_CELL##"_s};
    EXPECT_EQ(screen->servers(), policyRows);
    EXPECT_EQ(screen->initialServerList(), policyRows);
    EXPECT_EQ(screen->domainCell().textField()->text(), u"EXAMPLE"_s);
    EXPECT_EQ(screen->usernameCell().textField()->text(), u"alice"_s);

    // The warning comes over the test screen.
    auto* navigation =
        dynamic_cast<ui::NavigationController*>(delegate->window()->rootViewController().get());
    ASSERT_NE(navigation, nullptr);
    ui::AlertController* alert = nullptr;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        alert = dynamic_cast<ui::AlertController*>(navigation->presentedViewController());
        return alert != nullptr;
    }));
    EXPECT_EQ(alert->message(), EASTestAlerts::mailComposePolicyMessage());
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen->isSemaphoreFree(); }, 60));
    EXPECT_EQ(screen->probeStateAtRow(0), EASTestMainViewController::ProbeState::Failed);
    EXPECT_EQ(screen->probeStateAtRow(1), EASTestMainViewController::ProbeState::Failed);
    delegate->window()->layoutIfNeeded();
    const QImage image = delegate->window()->snapshot();
    uitest::saveScreenshot(image, u"diagnostics-launch-managed-alert"_s);
    navigation->dismissViewControllerAnimated(false);

    // Reset brings back the policy's rows.
    screen->onReset();
    EXPECT_EQ(screen->servers(), policyRows);
    delegate.reset();
    QCoreApplication::sendPostedEvents();
    fnd::Reachability::setForcedStatusForTesting(std::nullopt);
}

} // namespace managed_startup_test
