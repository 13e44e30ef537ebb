// The diagnostics tool driven as a user drives it, for the end-to-end cases: the application's
// start-up builds the window (phone idiom), QTest key events type server addresses and credentials
// into the main screen, a real click taps "Diagnose" (found by its object name), and the report
// screen that ends the run is waited for, its rows opened and closed with real taps.
#pragma once

#include "../screens/DiagnosticsScreen.h"
#include "SetupTestSupport.h"
#include "app/composition/ApplicationComposition.h"
#include "app/process/ProcessModelServices.h"
#include "app/shell/AppDelegate.h"
#include "diagnostics/engine/AppSingleton.h"
#include "diagnostics/ui/EASTestReportScreens.h"
#include "diagnostics/ui/main/EASProgressOverlay.h"
#include "diagnostics/ui/main/EASTestMainViewController.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "ui/toolkit/SettingsCells.h"

#include <QtWidgets/QLineEdit>

namespace tool_as_a_user {

using namespace Qt::StringLiterals;

class ToolAsAUserFixture : public setuptestsupport::SetupTest {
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
        quit();
        if (composition_.delegate)
            composition_.tearDown();
        ui::Device::currentDevice().setUserInterfaceIdiom(std::nullopt);
        ui::Screen::mainScreen().setBounds(std::nullopt);
        AppSingleton::sharedSingleton().resetForTesting();
        setuptestsupport::SetupTest::TearDown();
    }
    void typeInto(ui::TextField& field, const QString& text) {
        delegate->window()->layoutIfNeeded();
        uitest::tap(field);
        ASSERT_TRUE(field.isFirstResponder());
        uitest::typeText(field.editor(), text);
    }
    // A person's tap on what the window shows under that name or text.
    void tapOn(const QString& name) { ASSERT_TRUE(uitest::activate(*delegate->window(), name)); }
    QImage saveScreenshot(const QString& name) {
        auto window = delegate->window();
        return uitest::saveScreenshot(*window, name);
    }

    // Starts the application as main() does (composed, then the launch into the diagnostics tool) and
    // waits for the main screen's window.
    virtual void launch() {
        composition_ = ApplicationComposition::compose(processModelServices());
        delegate = composition_.delegate;
        ASSERT_TRUE(delegate->didFinishLaunchingWithOptions({}));
        ASSERT_TRUE(testsupport::waitUntil([&] { return delegate->window() != nullptr; }, 60));
        screen = delegate->testViewController();
        delegate->window()->layoutIfNeeded();
    }
    // Ends the application as quitting does: its screens and the overlay go; the store, the keychain
    // and the files stay for the next launch.
    void quit() {
        if (delegate && delegate->window())
            if (auto root = delegate->window()->rootViewController())
                root->dismissViewControllerAnimated(false);
        EASProgressOverlay::dismissGlobalHud();
        QCoreApplication::sendPostedEvents();
        screen.reset();
        delegate.reset();
        QCoreApplication::sendPostedEvents();
    }

    // Launches the tool and types the addresses into the server rows with key events, each followed
    // by return, and the credentials.
    void launchAndType(const QStringList& addresses, const QString& user, const QString& domain,
                       const QString& password) {
        ASSERT_NO_FATAL_FAILURE(launch());
        auto window = delegate->window();
        for (const QString& address : addresses) {
            ui::TextField* input = screen->serverTextFieldAtRow(screen->serverCount());
            ASSERT_NE(input, nullptr);
            ASSERT_NO_FATAL_FAILURE(typeInto(*input, address));
            QTest::keyClick(input->editor(), Qt::Key_Return);
            window->layoutIfNeeded();
        }
        ASSERT_EQ(screen->servers(), addresses + QStringList{u"##EMPTY_CELL##"_s});
        typeInto(*screen->usernameCell().textField(), user);
        QTest::keyClick(screen->usernameCell().textField()->editor(), Qt::Key_Return);
        ASSERT_TRUE(screen->domainCell().textField()->isFirstResponder()) << "return moves to the domain";
        QTest::keyClicks(screen->domainCell().textField()->editor(), domain);
        QTest::keyClick(screen->domainCell().textField()->editor(), Qt::Key_Return);
        ASSERT_TRUE(screen->passwordCell().textField()->isFirstResponder()) << "return moves to the password";
        QTest::keyClicks(screen->passwordCell().textField()->editor(), password);
        QTest::keyClick(screen->passwordCell().textField()->editor(), Qt::Key_Return);
        ASSERT_TRUE(testsupport::waitUntil([&] { return screen->isSemaphoreFree(); }, 60));
    }

    // A real click on "Diagnose" (found by its object name), which must be enabled.
    void clickDiagnose() {
        ASSERT_TRUE(screen->diagnoseButtonItem().isEnabled());
        tapOn(QString::fromUtf16(EASTestMainViewController::kDiagnoseIdentifier));
    }

    // Waits until the run ended and its report screen is presented over the main screen.
    ui::NavigationController* waitForTheReport() {
        ui::ViewController* presented = nullptr;
        EXPECT_TRUE(testsupport::waitUntil(
            [&] {
                presented = screen->navigationController()->presentedViewController();
                return presented != nullptr && !screen->currentServerUnderTest();
            },
            240));
        EXPECT_TRUE(testsupport::waitUntil([] { return !EASProgressOverlay::isOpenProgressView(); }, 10));
        return dynamic_cast<ui::NavigationController*>(presented);
    }

    // Opens a report row with a real tap and waits for its page to hold `text`.
    EASTestReportDetailViewController* openReport(ui::NavigationController& reportNavigation,
                                                  const QString& text, qsizetype row = 0) {
        auto* list =
            dynamic_cast<EASTestDiagnosticReportViewController*>(reportNavigation.topViewController());
        EXPECT_NE(list, nullptr);
        if (!list)
            return nullptr;
        delegate->window()->layoutIfNeeded();
        uitest::tap(*list->reportsTableView()->cellForRowAtIndexPath({0, row}));
        EASTestReportDetailViewController* detail = nullptr;
        EXPECT_TRUE(testsupport::waitUntil([&] {
            detail = dynamic_cast<EASTestReportDetailViewController*>(reportNavigation.topViewController());
            return detail && detail->detailsWebView()->plainText().contains(text);
        }));
        if (detail)
            delegate->window()->layoutIfNeeded();
        return detail;
    }

    // Closes the report with a real tap on its cancel button and waits for the main screen.
    void closeTheReport(ui::NavigationController& reportNavigation) {
        auto* list =
            dynamic_cast<EASTestDiagnosticReportViewController*>(reportNavigation.topViewController());
        ASSERT_NE(list, nullptr);
        tapOn(QString::fromUtf16(EASTestDiagnosticReportViewController::kCancelIdentifier));
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return screen->navigationController()->presentedViewController() == nullptr; }, 60));
    }

    // The application as main() composes it; its delegate is `delegate`.
    ApplicationComposition composition_;
    std::shared_ptr<AppDelegate> delegate;
    std::shared_ptr<EASTestMainViewController> screen;
};

} // namespace tool_as_a_user
