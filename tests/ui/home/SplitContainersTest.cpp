// The split containers: the tablet's master/detail split as the container's mail pane (geometry in
// both directions, hiding the master by its button, the pane overlay, replacing the detail, appearance
// reaching both panes), and the static and sizable splits.
#include "ui/containers/SplitContainers.h"

#include "HomeTestSupport.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Button.h"
#include "ui/home/ContainerViewController.h"
#include "ui/toolkit/ColorUtils.h"

namespace split_containers_test {

using namespace Qt::StringLiterals;
using namespace home_test_support;

// A screen that counts its appearance calls.
class CountingScreen : public ui::ViewController {
public:
    int willAppear = 0;
    int didAppear = 0;
    // Counts calls instead of setting a flag, so a pane that is told twice about one appearance
    // fails the test.
    void viewWillAppear(bool) override { ++willAppear; }
    void viewDidAppear(bool) override { ++didAppear; }
};

// The parameter is the layout direction, true for right to left. SetUp passes it to the device
// before any view exists, so each test body runs unchanged in both directions.
class MailSplit : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        device_ = std::make_unique<DeviceSetUp>(ui::UserInterfaceIdiom::Pad, QSizeF(1024, 748), GetParam());
        store_ = std::make_unique<MailStore>();
        master_ = std::make_shared<CountingScreen>();
        master_->view()->setBackgroundColor(QColor(0xF4, 0xF1, 0xF8));
        detail_ = std::make_shared<CountingScreen>();
        detail_->view()->setBackgroundColor(QColor(0x2E, 0x6F, 0xB5));
        split_ = AppSplitViewController::create(master_, detail_);
        panes_ = std::make_shared<RecordingPanes>();
        // The split takes the place of the recorded mail pane before the interface is made, so
        // that the container picks it up as its mail content.
        panes_->mail = split_;
        interface_ = std::make_unique<RecordingInterface>(panes_, store_->context);
        auto& shell = *interface_->shell;
        window_ = std::make_shared<ui::Window>();
        shell.setMainWindow(window_);
        container_ = shell.containerViewController(store_->context);
        shell.setAppRootViewController(container_);
        // The button goes into the detail pane, which stays on screen when the master is hidden.
        // In the master it would vanish with it and could not be tapped again.
        auto button = split_->toggleMasterButton();
        button->setFrame(QRectF(QPointF(8, 8), button->frame().size()));
        ButtonUtilsSize(*button);
        detail_->view()->addSubview(button);
        window_->makeKeyAndVisible();
        window_->layoutIfNeeded();
    }
    // Grows the button to at least 44 by 44 points and never shrinks it, as expandedTo takes the
    // larger value for each dimension: 24 by 50 becomes 44 by 50. The origin stays as it was.
    static void ButtonUtilsSize(ui::Button& button) {
        QRectF frame = button.frame();
        frame.setSize(frame.size().expandedTo(QSizeF(44, 44)));
        button.setFrame(frame);
    }
    // The interface goes first, before the container, panes and split it works with, and the store
    // and device it was built on go last.
    void TearDown() override {
        interface_.reset();
        container_.reset();
        window_.reset();
        panes_.reset();
        split_.reset();
        store_.reset();
        device_.reset();
    }

    std::unique_ptr<DeviceSetUp> device_;
    std::unique_ptr<MailStore> store_;
    std::shared_ptr<CountingScreen> master_;
    std::shared_ptr<CountingScreen> detail_;
    std::shared_ptr<AppSplitViewController> split_;
    std::shared_ptr<RecordingPanes> panes_;
    std::unique_ptr<RecordingInterface> interface_;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ContainerViewController> container_;
};

TEST_P(MailSplit, PanesBesideTheMenuColumnInBothDirections) {
    const bool rtl = GetParam();
    // The menu column takes 44 of the 1024 points and leaves 980. The split starts after it at x
    // 44, or at 0 when the column is on the right.
    EXPECT_EQ(split_->view()->frame(), QRectF(rtl ? 0 : 44, 0, 980, 748));
    // The master keeps to the split's leading edge, the detail takes the rest past the divider.
    EXPECT_EQ(master_->view()->frame(), QRectF(rtl ? 660 : 0, 0, 320, 748));
    // 980 less the master's 320 and a one-point divider leaves 659. The detail starts at 321, or
    // at 0 right to left, where the master starts at 980 - 320 = 660. The divider is the split's
    // own background showing through the gap.
    EXPECT_EQ(detail_->view()->frame(), QRectF(rtl ? 0 : 321, 0, 659, 748));
    EXPECT_EQ(split_->view()->backgroundColor(), QColor(0xCC, 0xCC, 0xCC));
    // Both panes heard the window appear.
    EXPECT_EQ(master_->willAppear, 1);
    EXPECT_EQ(detail_->didAppear, 1);
    // Covers the master so that the screenshot records the overlay as well.
    split_->disableViewController(0);
    uitest::saveScreenshot(ui::WindowSurface::mainSurface(), rtl ? u"ipad_split_rtl"_s : u"ipad_split_ltr"_s);
}

TEST_P(MailSplit, ToggleButtonHidesAndShowsTheMaster) {
    const bool rtl = GetParam();
    auto button = split_->toggleMasterButton();
    tapAt(screenFrame(*button).center());
    EXPECT_TRUE(split_->hideMasterView());
    EXPECT_EQ(split_->displayMode(), ui::SplitViewDisplayMode::PrimaryHidden);
    // The tap changes the mode at once, but the panes get their new frames with the next layout,
    // which is forced here.
    window_->layoutIfNeeded();
    EXPECT_TRUE(master_->view()->isHidden());
    // The detail takes the whole 980 points, including the divider's one, in both directions.
    EXPECT_EQ(detail_->view()->frame(), QRectF(0, 0, 980, 748));
    EXPECT_EQ(button->accessibilityIdentifier(), u"ico_minimize"_s);
    // The toolbar item carries the same button.
    EXPECT_EQ(split_->toggleMasterViewBarButton()->customView(), button);
    // The position is worked out again because the button moved with the detail pane. Left to
    // right its left edge went from 44 + 321 + 8 = 373 to 44 + 8 = 52, and the old point would
    // miss it.
    tapAt(screenFrame(*button).center());
    EXPECT_FALSE(split_->hideMasterView());
    window_->layoutIfNeeded();
    EXPECT_FALSE(master_->view()->isHidden());
    EXPECT_EQ(master_->view()->frame().x(), rtl ? 660 : 0);
    EXPECT_EQ(button->accessibilityIdentifier(), u"ico_expand"_s);
}

INSTANTIATE_TEST_SUITE_P(Directions, MailSplit, ::testing::Values(false, true),
                         [](const auto& param) { return param.param ? "RightToLeft" : "LeftToRight"; });

// A suite of its own, because parameters are bound to a suite by its class name. The tests below
// share the fixture but run left to right only, so their frames can be plain numbers.
class MailSplitLtr : public MailSplit {};

TEST_P(MailSplitLtr, OneOverlayCoversOnePaneAtATime) {
    split_->disableViewController(2); // as many panes as there are: nothing
    EXPECT_EQ(split_->disablingView(), nullptr);
    split_->disableViewController(1);
    ASSERT_NE(split_->disablingView(), nullptr);
    // Holding the overlay here keeps it alive after the split drops it, so that its superview can
    // still be checked at the end.
    auto overlay = split_->disablingView();
    EXPECT_EQ(overlay->superview(), detail_->view());
    EXPECT_EQ(overlay->frame(), detail_->view()->bounds());
    EXPECT_EQ(overlay->backgroundColor(), ColorUtils::transparentBlack());
    EXPECT_NEAR(overlay->backgroundColor().alphaF(), 0.5, 0.01);
    // A tap on the disabled pane reaches the overlay, not the pane's button.
    EXPECT_EQ(firstHit(screenFrame(*split_->toggleMasterButton()).center()), overlay.get());
    split_->disableViewController(0);
    EXPECT_EQ(overlay->superview(), master_->view()) << "the one overlay moved";
    // Index 1 names the detail while the overlay lies over the master, and it is removed all the
    // same.
    split_->enableViewController(1); // any valid index removes it wherever it is
    EXPECT_EQ(split_->disablingView(), nullptr);
    EXPECT_EQ(overlay->superview(), nullptr);
}

TEST_P(MailSplitLtr, ReplacingTheDetail) {
    // Setting the current detail again must leave it in place.
    split_->setSecondaryViewController(detail_);
    EXPECT_EQ(split_->viewControllers().back(), detail_);
    auto other = colouredScreen(u"Other"_s, Qt::darkGreen);
    split_->setSecondaryViewController(other);
    EXPECT_EQ(split_->detailVC(), other);
    EXPECT_EQ(split_->viewControllers().back(), other);
    // The replaced controller is fully released as a child, so it could be put into another
    // parent.
    EXPECT_EQ(detail_->parentViewController(), nullptr);
    window_->layoutIfNeeded();
    // The new detail takes over the old one's frame: 321 for the master and divider, then 659.
    EXPECT_EQ(other->view()->frame(), QRectF(321, 0, 659, 748));
    // Collapsed (on a phone) only the detail is recorded.
    ui::Device::currentDevice().setUserInterfaceIdiom(ui::UserInterfaceIdiom::Phone);
    auto third = colouredScreen(u"Third"_s, Qt::darkRed);
    split_->setSecondaryViewController(third);
    EXPECT_EQ(split_->detailVC(), third);
    EXPECT_EQ(split_->viewControllers().back(), other);
}

INSTANTIATE_TEST_SUITE_P(Ltr, MailSplitLtr, ::testing::Values(false));

TEST(StaticSplit, ContainersAndChildren) {
    DeviceSetUp device(ui::UserInterfaceIdiom::Pad, QSizeF(1024, 768), false);
    auto split = std::make_shared<StaticSplitViewController>();
    split->setRightWidth(300);
    // The left container gets what the right one leaves: 1024 - 300 = 724, which is also where the
    // right one starts.
    EXPECT_EQ(split->leftContainerView()->frame(), QRectF(0, 0, 724, 768));
    EXPECT_EQ(split->rightContainerView()->frame(), QRectF(724, 0, 300, 768));
    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(split);
    window->makeKeyAndVisible();
    // Set after the view loaded: the child's view goes into the container already on screen.
    auto left = colouredScreen(u"Left"_s, Qt::darkBlue);
    split->setLeftViewController(left);
    EXPECT_EQ(left->view()->superview(), split->leftContainerView().get());
    EXPECT_EQ(left->view()->frame(), QRectF(0, 0, 724, 768));
    EXPECT_EQ(left->parentViewController(), split.get());
    // Takes effect at once, with no layout call in between: the right container moves to 1024 -
    // 400 = 624.
    split->setRightWidth(400);
    EXPECT_EQ(split->rightContainerView()->frame(), QRectF(624, 0, 400, 768));
    EXPECT_EQ(split->rightWidth(), 400);
}

TEST(SizableSplit, LeftPaneTakesItsWidthAndTheRightFollows) {
    DeviceSetUp device(ui::UserInterfaceIdiom::Pad, QSizeF(1024, 768), false);
    auto split = std::make_shared<SizableSplitViewController>();
    auto left = colouredScreen(u"Left"_s, Qt::darkBlue);
    auto right = colouredScreen(u"Right"_s, Qt::darkGreen);
    split->setViewControllers({left, right});
    // Set before the split is in a window, so the first layout already has to use it.
    split->setLeftPaneWidth(200);
    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(split);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    EXPECT_EQ(left->view()->frame(), QRectF(0, 0, 200, 768));
    // The right pane begins after the 200 points and a one-point divider, and gets the rest: 1024
    // - 201 = 823.
    EXPECT_EQ(right->view()->frame(), QRectF(201, 0, 823, 768));
}

} // namespace split_containers_test
