// The diagnostics tool run as a user runs it, against the real ActiveSync server (SOGo on loopback):
// the application's start-up builds the window, QTest key events type the server address and the
// credentials into the main screen, a real click taps "Diagnose" (found by its object name), the
// test runs through the engine and the report screen appears with the server passed.
#include "../screens/DiagnosticsScreen.h"
#include "SetupTestSupport.h"
#include "SogoPeer.h"
#include "app/shell/AppDelegate.h"
#include "diagnostics/engine/AppSingleton.h"
#include "diagnostics/engine/EASTestResult.h"
#include "diagnostics/ui/main/EASProgressOverlay.h"
#include "diagnostics/ui/main/EASTestMainViewController.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "ui/toolkit/SettingsCells.h"

#include <QtWidgets/QLineEdit>

namespace tool_as_a_user_test {

using namespace Qt::StringLiterals;

class ToolAsAUser : public setuptestsupport::SetupTest {
protected:
    void SetUp() override {
        setuptestsupport::SetupTest::SetUp();
        AppSingleton::sharedSingleton().resetForTesting();
        ui::Device::currentDevice().setUserInterfaceIdiom(ui::UserInterfaceIdiom::Phone);
        ui::Screen::mainScreen().setBounds(QSizeF(375, 812));
        fnd::UserDefaults::standardUserDefaults().setStringForKey(
            u"127.0.0.1:9"_s, QString::fromUtf16(AppDelegate::kClientCertProbeAddressKey));
    }
    void TearDown() override {
        if (delegate && delegate->window())
            if (auto root = delegate->window()->rootViewController())
                root->dismissViewControllerAnimated(false);
        EASProgressOverlay::dismissGlobalHud();
        QCoreApplication::sendPostedEvents();
        delegate.reset();
        QCoreApplication::sendPostedEvents();
        ui::Device::currentDevice().setUserInterfaceIdiom(std::nullopt);
        ui::Screen::mainScreen().setBounds(std::nullopt);
        AppSingleton::sharedSingleton().resetForTesting();
        setuptestsupport::SetupTest::TearDown();
    }
    void typeInto(ui::TextField& field, const QString& text) {
        delegate->window()->layoutIfNeeded();
        uitest::tap(field);
        ASSERT_TRUE(field.isFirstResponder());
        QTest::keyClicks(field.editor(), text);
    }
    QImage saveScreenshot(const QString& name) {
        auto window = delegate->window();
        window->layoutIfNeeded();
        const QImage image = window->snapshot();
        const QString folder = QDir::current().filePath(u"screenshots"_s);
        QDir().mkpath(folder);
        EXPECT_TRUE(image.save(QDir(folder).filePath(name + u".png"_s)));
        return image;
    }

    diagnostics_screen::ScopedDiagnosticsArtwork artwork;
    std::shared_ptr<AppDelegate> delegate;
};

TEST_F(ToolAsAUser, TypesTheServerAndCredentialsTapsDiagnoseAndSeesTheReport) {
    delegate = std::make_shared<AppDelegate>();
    ASSERT_TRUE(delegate->didFinishLaunchingWithOptions({}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return delegate->window() != nullptr; }, 60));
    auto window = delegate->window();
    auto screen = delegate->testViewController();
    window->layoutIfNeeded();

    const QString address =
        u"http://127.0.0.1:"_s + QString::number(sogo::kHttpPort) + u"/Microsoft-Server-ActiveSync"_s;
    ui::TextField* input = screen->serverTextFieldAtRow(0);
    ASSERT_NE(input, nullptr);
    typeInto(*input, address);
    QTest::keyClick(input->editor(), Qt::Key_Return);
    ASSERT_EQ(screen->servers(), (QStringList{address, u"##EMPTY_CELL##"_s}));
    typeInto(*screen->usernameCell().textField(), sogo::kUser);
    QTest::keyClick(screen->usernameCell().textField()->editor(), Qt::Key_Return);
    ASSERT_TRUE(screen->domainCell().textField()->isFirstResponder()) << "return moves to the domain";
    QTest::keyClicks(screen->domainCell().textField()->editor(), u"EXAMPLE"_s);
    QTest::keyClick(screen->domainCell().textField()->editor(), Qt::Key_Return);
    ASSERT_TRUE(screen->passwordCell().textField()->isFirstResponder()) << "return moves to the password";
    QTest::keyClicks(screen->passwordCell().textField()->editor(), sogo::kPassword);
    QTest::keyClick(screen->passwordCell().textField()->editor(), Qt::Key_Return);
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen->isSemaphoreFree(); }, 60));
    // The probe's plain GET of the ActiveSync path is refused without credentials (403): the row
    // shows the failed probe, and the run tests it all the same.
    EXPECT_EQ(screen->probeStateAtRow(0), EASTestMainViewController::ProbeState::Failed);
    saveScreenshot(u"diagnostics-user-typed"_s);

    window->layoutIfNeeded();
    auto* diagnose = window->findChild<ui::View*>(u"Diagnose"_s);
    ASSERT_NE(diagnose, nullptr);
    ASSERT_TRUE(screen->diagnoseButtonItem().isEnabled());
    const QPointF at = diagnose->convertPointToView(diagnose->bounds().center(), nullptr);
    QWidget* target = uitest::widgetAt(*window, at);
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(window.get(), at.toPoint()));

    // The overlay names the server while the test runs.
    ASSERT_TRUE(testsupport::waitUntil([] { return EASProgressOverlay::isOpenProgressView(); }, 10));
    // The report screen is presented over the main screen when the run ends.
    ui::ViewController* presented = nullptr;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            presented = screen->navigationController()->presentedViewController();
            return presented != nullptr && !screen->currentServerUnderTest();
        },
        180));
    auto* reportNavigation = dynamic_cast<ui::NavigationController*>(presented);
    ASSERT_NE(reportNavigation, nullptr);
    ASSERT_NE(reportNavigation->topViewController(), nullptr);
    const auto passed = screen->serverTestsPassed();
    ASSERT_EQ(passed.size(), 1u);
    EXPECT_EQ(passed.begin()->second->currentStage, EASTestStageCompletedWithoutPush);
    EXPECT_TRUE(screen->serverTestsFailed().empty());
    ASSERT_TRUE(testsupport::waitUntil([] { return !EASProgressOverlay::isOpenProgressView(); }, 10));
    saveScreenshot(u"diagnostics-user-report"_s);
}

} // namespace tool_as_a_user_test
