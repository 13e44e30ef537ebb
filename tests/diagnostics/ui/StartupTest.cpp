// The application's launch into the diagnostics tool, in this process: the first-launch seeding,
// the window built only once the client-certificate probe ended (its address a loopback port), the
// phone's navigation root and the tablet's form sheet over the launch image, the window resized on
// the desktop (the screen follows it) and Tab through the main screen's fields; and the counted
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
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"

#include <QtWidgets/QLineEdit>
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
        ui::Application::sharedApplication().setUserInterfaceLayoutDirection(
            ui::LayoutDirection::LeftToRight);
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
        return uitest::saveScreenshot(*window, name);
    }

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

namespace {

// The views shown in the window that stick out of it: each one outside the window's rectangle or,
// within a scroll view, outside its sides (rows below the fold are fine, wider rows are not).
QStringList viewsOutside(ui::View& view, const QRectF& window, std::optional<QRectF> scroll = std::nullopt) {
    QStringList outside;
    for (const auto& subview : view.subviews()) {
        if (subview->isHidden() || subview->frame().isEmpty())
            continue;
        const QRectF rect = subview->convertRectToView(subview->bounds(), nullptr);
        const bool inside = scroll
                                ? rect.left() >= scroll->left() - 0.5 && rect.right() <= scroll->right() + 0.5
                                : window.adjusted(-0.5, -0.5, 0.5, 0.5).contains(rect);
        if (!inside)
            outside << QStringLiteral("%1 %2 at %3,%4 %5x%6")
                           .arg(QString::fromLatin1(subview->metaObject()->className()),
                                subview->accessibilityIdentifier())
                           .arg(rect.x())
                           .arg(rect.y())
                           .arg(rect.width())
                           .arg(rect.height());
        const bool scrolls = dynamic_cast<ui::ScrollView*>(subview.get()) != nullptr;
        outside << viewsOutside(*subview, window, scrolls ? std::optional<QRectF>(rect) : scroll);
    }
    return outside;
}

// Pixels of the strip that nothing painted: transparent, or the window's black fill.
int unpaintedPixels(const QImage& image, const QRect& strip) {
    int count = 0;
    for (int y = strip.top(); y <= strip.bottom(); ++y)
        for (int x = strip.left(); x <= strip.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() == 0 || (c.red() == 0 && c.green() == 0 && c.blue() == 0))
                ++count;
        }
    return count;
}

} // namespace

// The window is the screen: the user resizes the application's top-level window (as a window
// manager does) and the screen, the root view and the drawing follow, on the phone and the tablet
// idiom, right to left and with the largest text.
TEST_F(Startup, ResizedWindowIsTheScreenAndIsDrawnWhole) {
    struct Case {
        const char* name;
        ui::UserInterfaceIdiom idiom;
        bool rtl;
        const char16_t* textSize;
    };
    const Case cases[] = {
        {"phone", ui::UserInterfaceIdiom::Phone, false, ui::kContentSizeCategoryLarge},
        {"tablet", ui::UserInterfaceIdiom::Pad, false, ui::kContentSizeCategoryLarge},
        {"phone-rtl", ui::UserInterfaceIdiom::Phone, true, ui::kContentSizeCategoryLarge},
        {"phone-largest-text", ui::UserInterfaceIdiom::Phone, false,
         ui::kContentSizeCategoryAccessibilityExtraExtraExtraLarge},
    };
    auto& application = ui::Application::sharedApplication();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::Device::currentDevice().setUserInterfaceIdiom(c.idiom);
        application.setUserInterfaceLayoutDirection(c.rtl ? ui::LayoutDirection::RightToLeft
                                                          : ui::LayoutDirection::LeftToRight);
        application.setPreferredContentSizeCategory(QString::fromUtf16(c.textSize));
        launch();
        auto window = delegate->window();
        if (c.idiom == ui::UserInterfaceIdiom::Pad)
            ASSERT_TRUE(testsupport::waitUntil([&] { return delegate->testViewController()->isVisible(); }));
        for (const QSize size : {QSize(1024, 768), QSize(600, 900)}) {
            SCOPED_TRACE(size.width());
            ASSERT_TRUE(window->isWindow()) << "the application's window is a top-level widget";
            window->QWidget::resize(size);
            QCoreApplication::processEvents();
            window->layoutIfNeeded();
            const QRectF rect{QPointF(), QSizeF(size)};
            EXPECT_EQ(ui::Screen::mainScreen().bounds(), rect);
            EXPECT_EQ(window->bounds(), rect);
            EXPECT_EQ(window->rootViewController()->view()->frame(), rect);
            EXPECT_EQ(viewsOutside(*window, rect), QStringList());
            const QImage grab = window->grab().toImage();
            ASSERT_EQ(grab.size(), size * grab.devicePixelRatio());
            const int strip = 6;
            EXPECT_EQ(unpaintedPixels(grab, QRect(grab.width() - strip, 0, strip, grab.height())), 0)
                << "right strip";
            EXPECT_EQ(unpaintedPixels(grab, QRect(0, grab.height() - strip, grab.width(), strip)), 0)
                << "bottom strip";
            uitest::saveScreenshot(grab, QStringLiteral("diagnostics-window-%1-%2x%3")
                                             .arg(QLatin1String(c.name))
                                             .arg(size.width())
                                             .arg(size.height()));
        }
        delegate.reset();
        QCoreApplication::sendPostedEvents();
    }
    application.setUserInterfaceLayoutDirection(ui::LayoutDirection::LeftToRight);
    application.setPreferredContentSizeCategory(QString::fromUtf16(ui::kContentSizeCategoryLarge));
}

// Tab and Shift+Tab on the main screen move through its fields top to bottom and round (the rows
// below the fold scrolled in), typing nothing.
TEST_F(Startup, TabMovesThroughTheMainScreensFields) {
    ui::Device::currentDevice().setUserInterfaceIdiom(ui::UserInterfaceIdiom::Phone);
    launch();
    auto window = delegate->window();
    const QStringList order{u"EASTestNewServer"_s, u"EASTestUsername"_s, u"EASTestDomain"_s,
                            u"EASTestPassword"_s, u"EASTestUserAgent"_s};
    auto focused = [&]() -> ui::TextField* { return dynamic_cast<ui::TextField*>(window->firstResponder()); };
    auto press = [&](Qt::Key key) {
        ui::TextField* from = focused();
        if (!from)
            return u"(none)"_s;
        // Kept: its row may leave the table as the table scrolls.
        const std::shared_ptr<ui::View> keep = from->sharedView();
        QTest::keyClick(from->editor(), key);
        window->layoutIfNeeded();
        EXPECT_FALSE(from->text().contains(u'\t'))
            << "no tab typed in " << from->accessibilityIdentifier().toStdString();
        return focused() ? focused()->accessibilityIdentifier() : u"(none)"_s;
    };
    // What the fields hold, in order (fields of rows out of sight read through the screen's cells).
    auto texts = [&] {
        QStringList all;
        for (const QString& name : order)
            if (auto* field = window->findChild<ui::TextField*>(name))
                all << name + u'=' + field->text();
        return all;
    };
    auto* input = window->findChild<ui::TextField*>(order.first());
    ASSERT_NE(input, nullptr);
    uitest::tap(*input);
    ASSERT_EQ(focused(), input);
    const QStringList textsBefore = texts();
    QStringList forward;
    for (qsizetype i = 0; i < order.size(); ++i)
        forward << press(Qt::Key_Tab);
    EXPECT_EQ(forward, order.mid(1) + order.mid(0, 1));
    QStringList backward;
    for (qsizetype i = 0; i < order.size(); ++i)
        backward << press(Qt::Key_Backtab);
    QStringList reversed = order;
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(backward, reversed);
    EXPECT_EQ(texts(), textsBefore) << "Tab types nothing";

    // Tab out of an address typed in the input row commits it as a server row (the rows change as
    // the field ends editing) and the keyboard goes on to a field below.
    ASSERT_EQ(focused(), window->findChild<ui::TextField*>(order.first()));
    QTest::keyClicks(focused()->editor(), u"127.0.0.1:9"_s);
    const QString next = press(Qt::Key_Tab);
    EXPECT_EQ(delegate->testViewController()->servers().first(), u"127.0.0.1:9"_s);
    EXPECT_NE(next, u"(none)"_s);
    EXPECT_FALSE(next.startsWith(u"EASTestServer"_s)) << next.toStdString();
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
