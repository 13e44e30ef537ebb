// The tool's alerts: one alert presented, on a later turn of the main loop, on whatever the given
// screen shows on top; the default button; the two pre-checks. Driven offscreen, with a screenshot.
#include "LogCapture.h"
#include "ManagementTestSupport.h"
#include "ScreenHarness.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "diagnostics/engine/EASTestAlerts.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Reachability.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <QtCore/QDir>
#include <gtest/gtest.h>

namespace tool_alerts_test {

using namespace Qt::StringLiterals;

class ToolAlerts : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_shared<ui::Window>(QRectF(0, 0, 375, 667));
        root = std::make_shared<ui::ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        fnd::Reachability::setForcedStatusForTesting(std::nullopt);
        root->dismissViewControllerAnimated(false);
        root.reset();
        window.reset();
        QCoreApplication::sendPostedEvents();
    }
    std::shared_ptr<ui::AlertController> presentedAlert(ui::ViewController* on) {
        std::shared_ptr<ui::AlertController> found;
        testsupport::waitUntil([&] {
            auto* top = EASTestAlerts::visibleViewController(on);
            auto* alert = dynamic_cast<ui::AlertController*>(top);
            if (alert)
                found = std::dynamic_pointer_cast<ui::AlertController>(alert->shared_from_this());
            return alert != nullptr;
        });
        return found;
    }
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> root;
};

TEST_F(ToolAlerts, AnAlertWithoutTextsOrButtonsShowsTheDefaultButtonOnTheTopScreen) {
    // The root presents a navigation controller: the alert goes on its last screen.
    auto second = std::make_shared<ui::ViewController>();
    auto navigation = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
    navigation->pushViewController(second, false);
    root->presentViewController(navigation, false);
    EXPECT_EQ(EASTestAlerts::visibleViewController(root.get()), second.get());
    EXPECT_EQ(EASTestAlerts::visibleViewController(second.get()), second.get());

    auto alert = EASTestAlerts::alertOnViewController(root.get(), QString(), QString(), {});
    EXPECT_FALSE(alert->presentingViewController()); // presented on a later turn
    ASSERT_EQ(presentedAlert(root.get()), alert);
    // Presented from the navigation's last screen, that is by the navigation controller.
    EXPECT_EQ(alert->presentingViewController(), navigation.get());
    EXPECT_EQ(alert->title(), QString());
    EXPECT_EQ(alert->message(), QString());
    ASSERT_EQ(alert->actions().size(), 1u);
    EXPECT_EQ(alert->actions()[0]->style(), ui::AlertActionStyle::Cancel);
    // The string table's text, or the key itself when it has none.
    const QString ok = fnd::Bundle::mainBundle().localizedString(u"EASTestAlertOK"_s, QString());
    EXPECT_EQ(alert->actions()[0]->title(), ok.isEmpty() ? u"EASTestAlertOK"_s : ok);
}

TEST_F(ToolAlerts, ButtonsRunTheirActionsAndThePreChecksDecide) {
    int tapped = 0;
    auto alert = EASTestAlerts::alertOnViewController(
        root.get(), u"Open in Default Browser"_s, u"Do you want to open this in Native Browser?"_s,
        {AlertButton::alertButtonWithTitle(u"Load Here"_s, ui::AlertActionStyle::Default,
                                           [&](ui::AlertAction&) { ++tapped; }),
         AlertButton::alertButtonWithTitle(QString(), ui::AlertActionStyle::Cancel, {})});
    ASSERT_EQ(presentedAlert(root.get()), alert);
    ASSERT_EQ(alert->actions().size(), 2u);
    EXPECT_EQ(alert->actions()[1]->title(), QString());
    auto* button = alert->buttonForAction(*alert->actions()[0]);
    ASSERT_TRUE(button);
    uitest::tap(*button);
    EXPECT_TRUE(testsupport::waitUntil([&] { return tapped == 1; }));
    EXPECT_TRUE(testsupport::waitUntil([&] { return !root->presentedViewController(); }));

    // Unmanaged: mail may be composed, the block runs at once.
    mgmttest::ManagementBundle bundle;
    int goOn = 0;
    EXPECT_FALSE(EASTestAlerts::checkForMailComposePolicyOnViewController(root.get(), [&] { ++goOn; }));
    EXPECT_EQ(goOn, 1);
    // No internet: the connection alert, and the block does not run.
    fnd::Reachability::setForcedStatusForTesting(fnd::Reachability::Status::NotReachable);
    EXPECT_TRUE(EASTestAlerts::checkReachabilityOnViewController(root.get(), [&] { ++goOn; }));
    EXPECT_EQ(goOn, 1);
    auto connection = presentedAlert(root.get());
    ASSERT_TRUE(connection);
    // The screenshot of an alert as the tool shows one (the alert above, with its button of no
    // title made on purpose, is not one a person meets).
    uitest::saveScreenshot(*window, u"diagnostics_engine_alert"_s);
    EXPECT_EQ(connection->message(), u"Your Internet access is not currently available."_s);
    EXPECT_FALSE(
        testsupport::loggedLinesContaining(u"Your Internet access is not currently available."_s).empty());
}

} // namespace tool_alerts_test
