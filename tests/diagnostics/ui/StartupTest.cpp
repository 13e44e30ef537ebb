// The application's launch into the diagnostics tool, in this process: the first-launch seeding,
// the window built only once the client-certificate probe ended (its address a loopback port), the
// phone's navigation root and the tablet's form sheet over the launch image; and the counted
// network-activity indicator of the application class.
#include "../screens/DiagnosticsScreen.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/MobileMail.h"
#include "diagnostics/engine/EASPolicies.h"
#include "diagnostics/engine/EASTestManager.h"
#include "diagnostics/engine/EASTestStorageManager.h"
#include "diagnostics/ui/main/EASTestMainViewController.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"

#include <thread>

namespace startup_test {

using namespace Qt::StringLiterals;

struct Startup : ::testing::Test {
    void SetUp() override {
        fnd::Reachability::setForcedStatusForTesting(fnd::Reachability::Status::ReachableViaWiFi);
        // A loopback port that refuses connections: the probe fails at once, as it does offline.
        fnd::UserDefaults::standardUserDefaults().setStringForKey(
            u"127.0.0.1:9"_s, QString::fromUtf16(AppDelegate::kClientCertProbeAddressKey));
    }
    void TearDown() override {
        if (delegate && delegate->window()) {
            if (auto root = delegate->window()->rootViewController())
                root->dismissViewControllerAnimated(false);
            if (auto presented = delegate->window()->rootViewController()) {
                if (auto* top = presented->presentedViewController())
                    top->dismissViewControllerAnimated(false);
            }
        }
        delegate.reset();
        QCoreApplication::sendPostedEvents();
        ui::Device::currentDevice().setUserInterfaceIdiom(std::nullopt);
        ui::Screen::mainScreen().setBounds(std::nullopt);
        fnd::Reachability::setForcedStatusForTesting(std::nullopt);
    }
    void launch() {
        delegate = std::make_shared<AppDelegate>();
        ASSERT_TRUE(delegate->didFinishLaunchingWithOptions({{u"url"_s, u"vesquor://ignored"_s}}));
        // Nothing is shown until the probe has ended.
        EXPECT_EQ(delegate->window(), nullptr);
        ASSERT_TRUE(testsupport::waitUntil([&] { return delegate->window() != nullptr; }, 60));
        delegate->window()->layoutIfNeeded();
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

// The first launch seeds the four lists before the driver reads them and sets the flag; a later
// launch leaves what is stored (a list changed since stays changed).
TEST_F(Startup, FirstLaunchSeedsTheStoredListsOnce) {
    ui::Device::currentDevice().setUserInterfaceIdiom(ui::UserInterfaceIdiom::Phone);
    launch();
    EXPECT_TRUE(fnd::UserDefaults::standardUserDefaults().boolForKey(u"EASTestAppLaunchedOnce"_s));
    EXPECT_EQ(EASTestStorageManager::readiOSVersionsList(),
              (QStringList{u"8.1"_s, u"8.0"_s, u"7.1.2"_s, u"7.1.1"_s, u"7.1"_s, u"7.0"_s}));
    EXPECT_EQ(EASTestStorageManager::readAndroidDeviceList().value_or(QStringList()).size(), 6);
    EXPECT_EQ(EASTestStorageManager::readAndroidVersionsList().value_or(QStringList()).first(),
              u"Android 4.0"_s);
    EXPECT_EQ(EASTestStorageManager::readiOSDeviceList(),
              (QStringList{u"iPad"_s, u"iPhone"_s, u"iPod"_s, u"iPod touch"_s}));
    EXPECT_EQ(delegate->testManager()->iOSDeviceList(), EASTestStorageManager::readiOSDeviceList().value());

    EASTestStorageManager::persistiOSDeviceList({u"iPhone"_s});
    delegate->initializePersistantStorage();
    EXPECT_EQ(EASTestStorageManager::readiOSDeviceList(), QStringList{u"iPhone"_s});
}

// Phone: the test screen is the window's navigation root, with only the input row (unmanaged).
// Tablet: the launch image under an empty bar, the test screen in a form sheet of its own.
TEST_F(Startup, PhoneRootAndTabletFormSheet) {
    ui::Device::currentDevice().setUserInterfaceIdiom(ui::UserInterfaceIdiom::Phone);
    ui::Screen::mainScreen().setBounds(QSizeF(375, 667));
    launch();
    auto* navigation =
        dynamic_cast<ui::NavigationController*>(delegate->window()->rootViewController().get());
    ASSERT_NE(navigation, nullptr);
    ASSERT_EQ(navigation->topViewController(), delegate->testViewController().get());
    EXPECT_TRUE(delegate->window()->isKeyWindow());
    EXPECT_EQ(delegate->testViewController()->servers(), QStringList{u"##EMPTY_CELL##"_s});
    EXPECT_EQ(navigation->presentedViewController(), nullptr) << "no policy forbids mail here";
    saveScreenshot(u"diagnostics-launch-phone"_s);
    delegate.reset();
    QCoreApplication::sendPostedEvents();

    ui::Device::currentDevice().setUserInterfaceIdiom(ui::UserInterfaceIdiom::Pad);
    ui::Screen::mainScreen().setBounds(QSizeF(768, 1024));
    launch();
    auto* background =
        dynamic_cast<ui::NavigationController*>(delegate->window()->rootViewController().get());
    ASSERT_NE(background, nullptr);
    ui::ViewController* backgroundScreen = background->topViewController();
    ASSERT_NE(backgroundScreen, nullptr);
    EXPECT_NE(backgroundScreen, delegate->testViewController().get());
    EXPECT_NE(dynamic_cast<ui::ImageView*>(backgroundScreen->view()), nullptr) << "the launch image";
    ASSERT_TRUE(testsupport::waitUntil([&] { return background->presentedViewController() != nullptr; }));
    auto* sheet = dynamic_cast<ui::NavigationController*>(background->presentedViewController());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->modalPresentationStyle(), ui::ModalPresentationStyle::FormSheet);
    EXPECT_EQ(sheet->topViewController(), delegate->testViewController().get());
    ASSERT_TRUE(testsupport::waitUntil([&] { return delegate->testViewController()->isVisible(); }));
    const QRectF sheetFrame = sheet->view()->convertRectToView(sheet->view()->bounds(), nullptr);
    EXPECT_LT(sheetFrame.width(), 768);
    saveScreenshot(u"diagnostics-launch-tablet"_s);
}

// YES, YES, NO keeps the indicator with one user; a further NO hides it; surplus NOs are absorbed
// and the next YES shows it again; calls from another thread count once the main queue ran them.
TEST(ApplicationClass, CountedNetworkActivityIndicator) {
    ui::Application& application = ui::Application::sharedApplication();
    auto settle = [] { QCoreApplication::sendPostedEvents(); };
    MobileMail::setNetworkActivityIndicatorVisible(true);
    MobileMail::setNetworkActivityIndicatorVisible(true);
    MobileMail::setNetworkActivityIndicatorVisible(false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return MobileMail::networkActivityIndicatorCount() == 1; }));
    settle();
    EXPECT_TRUE(application.isNetworkActivityIndicatorVisible());
    MobileMail::setNetworkActivityIndicatorVisible(false);
    MobileMail::setNetworkActivityIndicatorVisible(false);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return MobileMail::networkActivityIndicatorCount() == 0 &&
               !application.isNetworkActivityIndicatorVisible();
    }));
    std::thread([] { MobileMail::setNetworkActivityIndicatorVisible(true); }).join();
    EXPECT_EQ(MobileMail::networkActivityIndicatorCount(), 0) << "not before the main queue ran it";
    ASSERT_TRUE(testsupport::waitUntil([&] { return application.isNetworkActivityIndicatorVisible(); }));
    EXPECT_EQ(MobileMail::networkActivityIndicatorCount(), 1);
    MobileMail::setNetworkActivityIndicatorVisible(false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !application.isNetworkActivityIndicatorVisible(); }));
}

} // namespace startup_test
