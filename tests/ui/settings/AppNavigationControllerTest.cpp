// The application's navigation controller: a screen that refuses to close, Back on the root of a
// presented navigation, screens closed through their own block once, popovers and the tablet, and
// the toolbar's separator line, and the bar's back button and items in the palette's accent.
#include "ui/containers/AppNavigationController.h"

#include "TestSupport.h"
#include "UiTestSupport.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/ProgressViews.h"

#include <gtest/gtest.h>

namespace app_navigation_controller_test {

using namespace ui;

// A screen that counts its closings and may refuse them.
class Screen : public ViewController {
public:
    bool allow = true;
    int closes = 0;
    bool shouldAllowClose() override { return allow; }
    void onClose() override { ++closes; }
};

class AppNavigation : public ::testing::Test {
protected:
    void SetUp() override {
        Device::currentDevice().setUserInterfaceIdiom(UserInterfaceIdiom::Phone);
        window_ = std::make_shared<Window>(QRectF(0, 0, 375, 667));
        base_ = std::make_shared<ViewController>();
        window_->setRootViewController(base_);
        window_->makeKeyAndVisible();
    }
    void TearDown() override {
        base_->dismissViewControllerAnimated(false);
        window_.reset();
        QCoreApplication::sendPostedEvents();
        Device::currentDevice().setUserInterfaceIdiom(std::nullopt);
    }
    std::shared_ptr<AppNavigationController> presentWith(const std::shared_ptr<ViewController>& root) {
        auto navigation = std::make_shared<AppNavigationController>(root);
        base_->presentViewController(navigation, false);
        window_->layoutIfNeeded();
        return navigation;
    }
    void tapBack(AppNavigationController& navigation) {
        window_->layoutIfNeeded();
        Button* back = navigation.navigationBar()->backButton();
        ASSERT_NE(back, nullptr);
        uitest::tap(*back);
    }

    std::shared_ptr<Window> window_;
    std::shared_ptr<ViewController> base_;
};

TEST_F(AppNavigation, RefusingScreenStaysAndHearsNothing) {
    auto navigation = presentWith(std::make_shared<ViewController>());
    auto screen = std::make_shared<Screen>();
    screen->allow = false;
    navigation->pushViewController(screen, false);
    tapBack(*navigation);
    EXPECT_EQ(navigation->topViewController(), screen.get());
    EXPECT_EQ(screen->closes, 0);
    EXPECT_EQ(navigation->popViewControllerAnimated(false), nullptr);

    screen->allow = true;
    tapBack(*navigation);
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->viewControllers().size() == 1; }));
    EXPECT_EQ(screen->closes, 1); // told once, although the pop goes through the base's stack
}

TEST_F(AppNavigation, BackOnThePresentedRootDismissesTheNavigation) {
    auto root = std::make_shared<Screen>();
    auto navigation = presentWith(root);
    EXPECT_EQ(base_->presentedViewController(), navigation.get());
    EXPECT_EQ(navigation->popViewControllerAnimated(true), root);
    EXPECT_EQ(root->closes, 1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return base_->presentedViewController() == nullptr; }));

    // cancelAction asks first: a refusing root keeps the navigation.
    auto other = std::make_shared<Screen>();
    auto again = presentWith(other);
    other->allow = false;
    again->cancelAction();
    EXPECT_EQ(base_->presentedViewController(), again.get());
    other->allow = true;
    again->cancelAction();
    ASSERT_TRUE(testsupport::waitUntil([&] { return base_->presentedViewController() == nullptr; }));
    EXPECT_EQ(other->closes, 1);
}

TEST_F(AppNavigation, CustomCloseBlockRunsOnceThenTheNormalPop) {
    auto navigation = presentWith(std::make_shared<ViewController>());
    auto screen = std::make_shared<Screen>();
    int blocks = 0;
    navigation->pushViewControllerWithCustomAnimationBlock(screen, false, [&] { ++blocks; });
    EXPECT_EQ(navigation->customCloseAnimationCount(), 1u);
    tapBack(*navigation);
    EXPECT_EQ(blocks, 1);
    EXPECT_EQ(navigation->topViewController(), screen.get()); // the block decides; it did not pop
    EXPECT_EQ(navigation->customCloseAnimationCount(), 0u);
    EXPECT_EQ(navigation->popViewControllerAnimated(false), screen);
    EXPECT_EQ(blocks, 1);
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    EXPECT_EQ(screen->closes, 2);
}

TEST_F(AppNavigation, PopoversTabletAndToolbarLine) {
    struct Case {
        UserInterfaceIdiom idiom;
        bool inPopover;
        bool sheetsInPopover;
        bool line;
    };
    for (const Case& c : {Case{UserInterfaceIdiom::Phone, false, false, true},
                          Case{UserInterfaceIdiom::Pad, false, true, true},
                          Case{UserInterfaceIdiom::Pad, true, false, false}}) {
        Device::currentDevice().setUserInterfaceIdiom(c.idiom);
        auto navigation =
            std::make_shared<AppNavigationController>(std::make_shared<ViewController>(), c.inPopover);
        navigation->view();
        EXPECT_EQ(navigation->actionSheetsInPopover(), c.sheetsInPopover);
        // Asked as any navigation controller, the answer is the same; a plain one answers by device.
        EXPECT_EQ(NavigationControllerActionSheets::actionSheetsInPopover(*navigation), c.sheetsInPopover);
        auto plain = std::make_shared<NavigationController>(std::make_shared<ViewController>());
        EXPECT_EQ(NavigationControllerActionSheets::actionSheetsInPopover(*plain),
                  c.idiom == UserInterfaceIdiom::Pad);
        EXPECT_EQ(navigation->toolbarEmbossedLine() != nullptr, c.line);
        EXPECT_EQ(EmbossedLine::embossedLinePresentInView(*navigation->toolbar()), c.line);
        EXPECT_EQ(navigation->edgesForExtendedLayout(),
                  c.inPopover ? unsigned(RectEdgeNone) : unsigned(RectEdgeAll));
        if (c.line) {
            navigation->setToolbarEmbossedLineHidden(true);
            EXPECT_TRUE(navigation->toolbarEmbossedLine()->isHidden());
        }
    }
}

// A settings screen pushed over the list, in a window of no tint of its own: its back button and an
// item without a tint take the accent; an item tinted by its screen keeps that tint.
TEST_F(AppNavigation, TheBarsBackButtonAndItemsTakeThePalettesAccent) {
    auto list = std::make_shared<ViewController>();
    list->setTitle(u"Settings"_qs);
    auto signature = std::make_shared<ViewController>();
    signature->setTitle(u"Signature"_qs);
    auto save = BarButtonItem::withTitle(u"Save"_qs, BarButtonItemStyle::Plain, {});
    auto remove = BarButtonItem::withTitle(u"Delete"_qs, BarButtonItemStyle::Plain, {});
    remove->setTintColor(QColor(0xEC, 0x50, 0x26));
    signature->navigationItem().setRightBarButtonItems({save, remove});
    auto navigation = std::make_shared<AppNavigationController>(list);
    base_->presentViewController(navigation, false);
    navigation->pushViewController(signature, false);
    navigation->view()->layoutIfNeeded();
    Button* back = navigation->navigationBar()->backButton();
    ASSERT_NE(back, nullptr);
    const QColor accent = ColorUtils::AppPrimaryActionColor();
    EXPECT_EQ(back->titleLabel()->textColor(), accent);
    EXPECT_EQ(static_cast<Button*>(save->barView().get())->titleLabel()->textColor(), accent);
    EXPECT_EQ(static_cast<Button*>(remove->barView().get())->titleLabel()->textColor(),
              QColor(0xEC, 0x50, 0x26));
}

// The bar is drawn over the header gradient: outside a popover without the hairline, the landscape
// picture where the height is compact (a phone turned); in a popover over the popover's gradient, its
// hairline kept. Each case drawn, its top and bottom rows read.
TEST_F(AppNavigation, TheBarIsDrawnOverTheHeaderGradientOfItsMetrics) {
    const struct Case {
        const char* name;
        QSizeF screen;
        bool inPopover;
        BarMetrics metrics;
        const char* image;
        bool hairline;
    } cases[] = {
        {"phone, portrait", {375, 667}, false, BarMetrics::Default, "img_header_bg", false},
        {"phone, landscape", {667, 375}, false, BarMetrics::Compact, "img_header_landscape_bg", false},
        {"in a popover", {375, 667}, true, BarMetrics::Default, "img_header_bg-iOS6", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::Screen::mainScreen().setBounds(c.screen);
        auto window = std::make_shared<Window>(QRectF(QPointF(), c.screen));
        auto navigation =
            std::make_shared<AppNavigationController>(std::make_shared<ViewController>(), c.inPopover);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
        NavigationBar& bar = *navigation->navigationBar();
        EXPECT_EQ(bar.currentMetrics(), c.metrics);
        const Image wanted = Image::imageNamed(QString::fromLatin1(c.image));
        ASSERT_TRUE(wanted) << c.image << " has no artwork";
        EXPECT_EQ(bar.backgroundImage(c.metrics).qimage(), wanted.qimage());
        EXPECT_EQ(bar.showsHairline(), c.hairline);
        const QImage drawn = bar.grab().toImage();
        ASSERT_FALSE(drawn.isNull());
        const int x = drawn.width() / 2;
        // The gradient's ends: white at the top, #F4F4F4 at the bottom (or the hairline's grey).
        EXPECT_EQ(QColor(drawn.pixel(x, 0)), QColor(Qt::white));
        const QColor bottom(drawn.pixel(x, drawn.height() - 1));
        if (c.hairline) {
            EXPECT_EQ(bottom, QColor(0xB2, 0xB2, 0xB2));
        } else {
            EXPECT_GE(bottom.red(), 0xF0);
            EXPECT_LT(bottom.red(), 0xFF) << "the bottom row is no gradient";
        }
        window.reset();
    }
    ui::Screen::mainScreen().setBounds(std::nullopt);
}

} // namespace app_navigation_controller_test
