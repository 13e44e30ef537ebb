// A window resized on the desktop (QWidget::resize on the top-level widget, as a window manager
// does): the window takes the size, the key window's size is the screen's, the controllers hear
// of it and the views lay out over the whole window; an explicit screen size still wins.
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowSurface.h"

#include <gtest/gtest.h>

namespace window_resize_test {

using namespace ui;

namespace {

// A screen that records the sizes it is told it will take.
class SizeRecorder : public ViewController {
public:
    std::vector<QSizeF> sizes;
    void viewWillTransitionToSize(const QSizeF& size) override {
        sizes.push_back(size);
        ViewController::viewWillTransitionToSize(size);
    }
};

struct WindowResize : ::testing::Test {
    void TearDown() override {
        Screen::mainScreen().setBounds(std::nullopt);
        QCoreApplication::sendPostedEvents();
    }
};

} // namespace

TEST_F(WindowResize, TheKeyWindowIsTheScreenAndItsScreensLayOutAtTheNewSize) {
    const QRectF launch = Screen::mainScreen().bounds();
    const UserInterfaceIdiom idiom = Device::currentDevice().userInterfaceIdiom();
    auto window = std::make_shared<Window>(QRectF(0, 0, 375, 667));
    auto root = std::make_shared<SizeRecorder>();
    auto child = std::make_shared<SizeRecorder>();
    root->addChildViewController(child);
    child->view()->setFrame(QRectF(0, 0, 375, 300));
    child->view()->setAutoresizingMask(AutoresizingFlexibleWidth);
    root->view()->addSubview(child->sharedView());
    child->didMoveToParentViewController(root.get());
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    auto covering = std::make_shared<SizeRecorder>();
    root->presentViewController(covering, false);

    for (const QSize size : {QSize(1024, 768), QSize(600, 900)}) {
        SCOPED_TRACE(size.width());
        root->sizes.clear();
        window->QWidget::resize(size);
        const QRectF rect{QPointF(), QSizeF(size)};
        EXPECT_EQ(window->bounds(), rect);
        EXPECT_EQ(Screen::mainScreen().bounds(), rect);
        EXPECT_EQ(root->sizes, std::vector<QSizeF>{QSizeF(size)});
        EXPECT_EQ(child->sizes.back(), QSizeF(size)) << "the base passes the size to the children";
        EXPECT_EQ(covering->sizes.back(), QSizeF(size)) << "presented screens hear of it too";
        EXPECT_EQ(root->view()->frame(), rect);
        EXPECT_EQ(covering->view()->frame(), rect);
        EXPECT_EQ(child->view()->frame().width(), size.width());
        EXPECT_EQ(Device::currentDevice().userInterfaceIdiom(), idiom) << "the idiom is the launch size's";
        // Drawn over the whole widget: the covering screen's white reaches the far corner.
        const QImage grab = window->grab().toImage();
        ASSERT_EQ(grab.size() / grab.devicePixelRatio(), size);
        EXPECT_EQ(grab.pixelColor(grab.width() - 2, grab.height() - 2), QColor(Qt::white));
    }

    // An explicit size wins while it is set; the window still takes its own size.
    Screen::mainScreen().setBounds(QSizeF(320, 480));
    window->QWidget::resize(800, 600);
    EXPECT_EQ(window->bounds(), QRectF(0, 0, 800, 600));
    EXPECT_EQ(Screen::mainScreen().bounds(), QRectF(0, 0, 320, 480));
    Screen::mainScreen().setBounds(std::nullopt);
    EXPECT_EQ(Screen::mainScreen().bounds(), QRectF(0, 0, 800, 600));

    // Another window (not key) takes its size without moving the screen.
    auto other = std::make_shared<Window>(QRectF(0, 0, 200, 100));
    other->setHidden(false);
    other->QWidget::resize(300, 250);
    EXPECT_EQ(other->bounds(), QRectF(0, 0, 300, 250));
    EXPECT_EQ(Screen::mainScreen().bounds(), QRectF(0, 0, 800, 600));

    // A size set in code is no desktop resize: the controllers are not told.
    root->sizes.clear();
    window->setFrame(QRectF(0, 0, 700, 500));
    EXPECT_TRUE(root->sizes.empty());

    root->dismissViewControllerAnimated(false);
    window.reset();
    EXPECT_EQ(Screen::mainScreen().bounds(), launch) << "the window gone, the screen is the launch size";
}

// On the tablet a form sheet is 540 x 620 points at most: a window grown from a phone's size gives
// it its full size, centred, and tells it that size.
TEST_F(WindowResize, AFormSheetTakesItsSizeInTheNewWindowCentred) {
    Device::currentDevice().setUserInterfaceIdiom(UserInterfaceIdiom::Pad);
    auto window = std::make_shared<Window>(QRectF(0, 0, 375, 667));
    auto root = std::make_shared<ViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    auto sheet = std::make_shared<SizeRecorder>();
    sheet->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
    root->presentViewController(sheet, false);
    EXPECT_EQ(sheet->view()->frame(), QRectF(0, 23.5, 375, 620));

    window->QWidget::resize(1024, 768);
    EXPECT_EQ(sheet->sizes, std::vector<QSizeF>{QSizeF(540, 620)});
    EXPECT_EQ(sheet->view()->frame(), QRectF(242, 74, 540, 620));
    window->QWidget::resize(500, 600);
    EXPECT_EQ(sheet->view()->frame(), QRectF(0, 0, 500, 600));
    root->dismissViewControllerAnimated(false);
    Device::currentDevice().setUserInterfaceIdiom(std::nullopt);
}

TEST_F(WindowResize, TheWindowsCoveringASurfaceFollowItsSize) {
    WindowSurface surface;
    surface.setGeometry(0, 0, 375, 667);
    auto content = std::make_shared<Window>(QRectF(0, 0, 375, 667));
    auto root = std::make_shared<SizeRecorder>();
    content->setRootViewController(root);
    auto banner = std::make_shared<Window>(QRectF(0, 0, 375, 40));
    surface.addWindow(content);
    surface.addWindow(banner, kWindowLevelStatusBar);
    content->makeKeyAndVisible();

    surface.resize(1024, 768);
    EXPECT_EQ(content->frame(), QRectF(0, 0, 1024, 768));
    EXPECT_EQ(root->view()->frame(), QRectF(0, 0, 1024, 768));
    EXPECT_EQ(root->sizes, std::vector<QSizeF>{QSizeF(1024, 768)});
    EXPECT_EQ(banner->frame(), QRectF(0, 0, 375, 40)) << "a window not covering the surface keeps its frame";
    EXPECT_EQ(Screen::mainScreen().bounds(), QRectF(0, 0, 1024, 768));
    surface.removeWindow(content.get());
    surface.removeWindow(banner.get());
}

} // namespace window_resize_test
