// The guide to the store build: shown in its own window of the window surface above the main window,
// switching the main screen blocked while it is shown, refreshed by a second call, closed by a real
// tap on its Close button (the main window key again), then held back for two minutes. Screenshots
// in both layout directions.
#include "LogCapture.h"
#include "ScreenHarness.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "app/shell/AppDelegate.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowSurface.h"
#include "ui/settings/MigrationToAppStoreGuideVC.h"
#include "util/UserDefaultsTKUtils.h"

#include <QtCore/QDir>
#include <gtest/gtest.h>

namespace migration_guide_test {

using namespace Qt::StringLiterals;

class MigrationGuide : public ::testing::Test {
protected:
    void SetUp() override {
        delegate_ = std::make_shared<AppDelegate>();
        mainWindow_ = std::make_shared<ui::Window>(QRectF(0, 0, 375, 667));
        mainRoot_ = std::make_shared<ui::ViewController>();
        mainWindow_->setRootViewController(mainRoot_);
        ui::WindowSurface::mainSurface().addWindow(mainWindow_);
        mainWindow_->makeKeyAndVisible();
        delegate_->setWindow(mainWindow_);
    }
    void TearDown() override {
        ui::Application::sharedApplication().setUserInterfaceLayoutDirection(
            ui::LayoutDirection::LeftToRight);
        auto& surface = ui::WindowSurface::mainSurface();
        if (const auto guide = delegate_->migrationGuideWindow())
            surface.removeWindow(guide.get());
        surface.removeWindow(mainWindow_.get());
        delegate_.reset();
        mainWindow_.reset();
        QCoreApplication::sendPostedEvents();
    }

    MigrationToAppStoreGuideVC* guide() const {
        const auto window = delegate_->migrationGuideWindow();
        return window ? dynamic_cast<MigrationToAppStoreGuideVC*>(window->rootViewController().get())
                      : nullptr;
    }
    // A tap where the window surface delivers it: the press goes to whatever lies on top there.
    static void tapInSurface(ui::View& view) {
        auto& surface = ui::WindowSurface::mainSurface();
        view.window()->layoutIfNeeded();
        const QPoint point = surface.mapFromGlobal(view.mapToGlobal(view.bounds().center().toPoint()));
        QWidget* target = surface.widgetAt(point);
        ASSERT_TRUE(target);
        const QPoint local = target->mapFrom(&surface, point);
        QTest::mousePress(target, Qt::LeftButton, {}, local);
        QTest::mouseRelease(target, Qt::LeftButton, {}, local);
    }
    static void saveScreenshot(const QString& name) {
        uitest::saveScreenshot(ui::WindowSurface::mainSurface(), name);
    }

    std::shared_ptr<AppDelegate> delegate_;
    std::shared_ptr<ui::Window> mainWindow_;
    std::shared_ptr<ui::ViewController> mainRoot_;
};

// The grace period left (72 hours without the management policy), counted in whole seconds from
// the day the guide was enabled.
TEST_F(MigrationGuide, TheStatusIsTheGracePeriodLeft) {
    const fnd::Date now = fnd::Date::now();
    struct Case {
        const char* what;
        std::optional<double> enabledSecondsAgo;
        bool over;
        QString timeLeft;
    };
    const Case cases[] = {
        {"not enabled yet", std::nullopt, false, u"3 days"_s},
        {"enabled half a second ago", 0.5, false, u"3 days"_s},
        {"enabled a day ago", 86400, false, u"2 days"_s},
        {"an hour left", 71 * 3600, false, u"1 hour"_s},
        {"ends now", 72 * 3600, true, QString()},
        {"ended", 80 * 3600, true, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UserDefaultsTKUtils::setMigrateToAppStoreGuideEnabledDate(
            c.enabledSecondsAgo ? std::optional(now.addingTimeInterval(-*c.enabledSecondsAgo))
                                : std::nullopt);
        const auto status = AppDelegate::appStoreMigrationStatus(now);
        EXPECT_EQ(status.gracePeriodOver, c.over);
        EXPECT_EQ(status.timeLeft, c.timeLeft);
    }
    EXPECT_EQ(MigrationToAppStoreGuideVC::statusText({false, u"2 days"_s}),
              u"You can keep using this version for 2 days."_s);
    EXPECT_EQ(MigrationToAppStoreGuideVC::statusText({true, QString()}),
              u"The time to move has ended. Please install Teku Mail from the store now."_s);
}

TEST_F(MigrationGuide, ShownAboveTheMainWindowAndClosedByItsButtonInBothDirections) {
    for (const auto direction : {ui::LayoutDirection::LeftToRight, ui::LayoutDirection::RightToLeft}) {
        const bool rtl = direction == ui::LayoutDirection::RightToLeft;
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        ui::Application::sharedApplication().setUserInterfaceLayoutDirection(direction);
        UserDefaultsTKUtils::setMigrateToAppStoreGuideEnabledDate(std::nullopt);
        UserDefaultsTKUtils::setLastMigrationGuideShownDate(std::nullopt);
        const QString enabling = u"Enabling AppStore migration guide. Grace period available is 3 days"_s;
        const size_t enablingBefore = testsupport::loggedLinesContaining(enabling).size();

        delegate_->showMigrateToAppStoreGuide();
        const auto window = delegate_->migrationGuideWindow();
        ASSERT_TRUE(window);
        ASSERT_TRUE(guide());
        const auto enabled = UserDefaultsTKUtils::migrateToAppStoreGuideEnabledDate();
        ASSERT_TRUE(enabled);
        EXPECT_LT(std::abs(enabled->timeIntervalSinceNow()), 5);
        EXPECT_EQ(testsupport::loggedLinesContaining(enabling).size(), enablingBefore + 1);
        auto& surface = ui::WindowSurface::mainSurface();
        EXPECT_EQ(surface.levelOfWindow(window.get()), ui::kWindowLevelAlert - 1);
        EXPECT_EQ(window->frame(), QRectF(0, 0, 375, 667)) << "the bounds of the main window's root";
        EXPECT_TRUE(window->isKeyWindow());
        EXPECT_TRUE(delegate_->preventSwitchBetweenNavigationControllers());
        EXPECT_EQ(guide()->statusLabel()->text(), u"You can keep using this version for 3 days."_s);

        // Its screen covers the main window: a tap at the Close button reaches the button.
        ui::Button* close = guide()->closeButton();
        window->layoutIfNeeded();
        const QRectF closeFrame = close->convertRectToView(close->bounds(), nullptr);
        EXPECT_NEAR(closeFrame.center().x(), 375 / 2.0, 1);
        const QRectF status = guide()->statusLabel()->frame();
        EXPECT_LT(status.bottom(), closeFrame.top());
        EXPECT_GE(status.left(), 24);
        EXPECT_LE(status.right(), 375 - 24);
        saveScreenshot(rtl ? u"migration_guide_rtl"_s : u"migration_guide_ltr"_s);

        // While it is shown the main screen stays.
        delegate_->setAppRootViewController(std::make_shared<ui::ViewController>());
        EXPECT_EQ(mainWindow_->rootViewController(), mainRoot_);

        tapInSurface(*close);
        EXPECT_FALSE(delegate_->migrationGuideWindow());
        EXPECT_FALSE(delegate_->preventSwitchBetweenNavigationControllers());
        EXPECT_TRUE(mainWindow_->isKeyWindow());
        EXPECT_TRUE(mainWindow_->isVisibleWindow());
        const auto shown = UserDefaultsTKUtils::lastMigrationGuideShownDate();
        ASSERT_TRUE(shown);
        EXPECT_LT(std::abs(shown->timeIntervalSinceNow()), 5);
        const ui::Window* closed = window.get();
        ASSERT_TRUE(testsupport::waitUntil([&] {
            const auto windows = surface.windows();
            return std::find(windows.begin(), windows.end(), closed) == windows.end();
        }));

        // Switching works again.
        auto next = std::make_shared<ui::ViewController>();
        delegate_->setAppRootViewController(next);
        EXPECT_EQ(mainWindow_->rootViewController(), next);
        mainWindow_->setRootViewController(mainRoot_);
    }
}

// Within two minutes of closing the guide stays away; after that it comes back. While it is shown a
// second call refreshes it in place.
TEST_F(MigrationGuide, HeldBackTwoMinutesAfterClosingAndRefreshedWhileShown) {
    const fnd::Date now = fnd::Date::now();
    // Enabled a minute ahead: the seconds the cases take on a busy machine still leave three whole
    // days of the grace period.
    UserDefaultsTKUtils::setMigrateToAppStoreGuideEnabledDate(now.addingTimeInterval(60));
    struct Case {
        const char* what;
        double closedSecondsAgo;
        bool shown;
    };
    const Case cases[] = {
        {"closed just now", 1, false},
        {"closed 100 s ago", 100, false},
        {"closed 140 s ago", 140, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UserDefaultsTKUtils::setLastMigrationGuideShownDate(now.addingTimeInterval(-c.closedSecondsAgo));
        delegate_->showMigrateToAppStoreGuide();
        EXPECT_EQ(delegate_->migrationGuideWindow() != nullptr, c.shown);
        EXPECT_EQ(delegate_->preventSwitchBetweenNavigationControllers(), c.shown);
    }
    ASSERT_TRUE(guide());
    EXPECT_EQ(guide()->statusLabel()->text(), u"You can keep using this version for 3 days."_s);

    // The grace period ran out meanwhile: the second call shows it in the same window.
    const auto window = delegate_->migrationGuideWindow();
    UserDefaultsTKUtils::setMigrateToAppStoreGuideEnabledDate(now.addingTimeInterval(-73 * 3600));
    const size_t enablings =
        testsupport::loggedLinesContaining(u"Enabling AppStore migration guide"_s).size();
    delegate_->showMigrateToAppStoreGuide();
    EXPECT_EQ(delegate_->migrationGuideWindow(), window);
    EXPECT_TRUE(guide()->migrationStatus().gracePeriodOver);
    EXPECT_EQ(guide()->statusLabel()->text(),
              u"The time to move has ended. Please install Teku Mail from the store now."_s);
    EXPECT_EQ(testsupport::loggedLinesContaining(
                  u"AppStore migration guide is already present to user, refreshing it."_s)
                  .size(),
              1u);
    EXPECT_EQ(testsupport::loggedLinesContaining(u"Enabling AppStore migration guide"_s).size(), enablings)
        << "enabled once";
}

} // namespace migration_guide_test
