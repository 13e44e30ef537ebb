/*
 * Arranges two panes side by side in three ways. The master/detail split keeps one flag for the
 * hidden master and answers the platform's delegate questions from it, so a change of the flag
 * takes effect by triggering the display-mode action. The static split computes both frames from
 * the screen and the right width, and makes its containers on first use, so children and width can
 * be set before the view loads. The sizable split lets the platform lay out first and then
 * corrects the result.
 */
#include "ui/containers/SplitContainers.h"

#include "platform/ui/BarItems.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "ui/toolkit/ButtonUtils.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/DeviceUtils.h"
#include "ui/toolkit/ImageUtils.h"
#include "ui/toolkit/RTLSupport.h"
#include "ui/toolkit/ViewUtils.h"

// ---------------------------------------------------------------- AppSplitViewController

AppSplitViewController::AppSplitViewController(std::shared_ptr<ui::ViewController> master,
                                               std::shared_ptr<ui::ViewController> detail)
    : master_(std::move(master))
    , detail_(std::move(detail)) {
    setViewControllers({master_, detail_});
    if (DeviceUtils::iPhone())
        setPresentsWithGesture(true);
}

std::shared_ptr<AppSplitViewController>
AppSplitViewController::create(std::shared_ptr<ui::ViewController> master,
                               std::shared_ptr<ui::ViewController> detail) {
    auto split = std::make_shared<AppSplitViewController>(std::move(master), std::move(detail));
    // The constructor can't do this: the weak self-reference needs a shared_ptr that already owns
    // the object. A split made without this step has no delegate from here, and hideMasterView_
    // would not reach the platform.
    split->setDelegate(split->weakAs<ui::SplitViewControllerDelegate>());
    return split;
}

void AppSplitViewController::viewDidLoad() {
    ui::SplitViewController::viewDidLoad();
    ui::View* v = view();
    v->setBackgroundColor(ColorUtils::splitViewDividerLineColor());
    QRectF frame = v->frame();
    frame.setX(kMenuColumnWidth);
    // The width comes from the view, not from `frame`, since setX keeps the right edge and has
    // already narrowed the rectangle. For a view 1024 wide at x 0, `frame` is 980 wide by now;
    // taking 44 from that would give 936 instead of 980.
    frame.setWidth(v->frame().width() - kMenuColumnWidth);
    v->setFrame(frame);
    viewWillLayoutSubviews();
    v->setAutoresizesSubviews(true);
    // The left margin is not flexible, so the 44 points stay fixed while the width follows the
    // parent: if that shrinks from 1024 to 768, the view goes from 980 to 724.
    v->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
}

void AppSplitViewController::viewDidLayoutSubviews() {
    // The platform counts the master's x from the screen's right edge: move it onto this narrower view.
    if (!DeviceRTLSupport::layoutDirectionNeedRTL() || !master_ || !master_->isViewLoaded())
        return;
    ui::View* masterView = master_->view();
    QRectF frame = masterView->frame();
    // moveLeft keeps the width. On a screen 1024 wide with a view of 980, a master 320 wide at x
    // 704 moves by 44 to 660, and its right edge meets the view's at 980.
    frame.moveLeft(frame.x() - (ui::Screen::mainScreen().bounds().width() - view()->frame().width()));
    masterView->setFrame(frame);
}

void AppSplitViewController::setHideMasterView(bool hide) {
    // Set before the action runs, because the delegate methods below answer from this flag. They
    // don't look at the current mode, so both runs of the action get the same target and the
    // second doesn't toggle back.
    hideMasterView_ = hide;
    auto item = displayModeButtonItem();
    if (auto action = item->action()) {
        action(*item);
        action(*item);
    }
    auto button = toggleMasterButton();
    const QString normal = hide ? QStringLiteral("ico_minimize") : QStringLiteral("ico_expand");
    const QString pressed = hide ? QStringLiteral("ico_minimize_press") : QStringLiteral("ico_expand_press");
    button->setImage(ImageUtils::imageFlippedForRTL(ui::Image::imageNamed(normal)), ui::ControlStateNormal);
    button->setImage(ImageUtils::imageFlippedForRTL(ui::Image::imageNamed(pressed)),
                     ui::ControlStateHighlighted);
    // The identifier follows the image, so the button's current state can be read from it.
    button->setAccessibilityIdentifier(normal);
}

void AppSplitViewController::toggleMasterView() {
    setHideMasterView(!hideMasterView_);
}

std::shared_ptr<ui::Button> AppSplitViewController::toggleMasterButton() {
    if (!toggleButton_) {
        // The split owns the button and the button owns this block, so a strong capture would keep
        // all of them alive for good. The static cast holds because the pointer comes from this
        // very object.
        std::weak_ptr<ui::ViewController> weak = weak_from_this();
        toggleButton_ = ButtonUtils::toggleMasterButtonWithTarget([weak] {
            if (auto self = std::static_pointer_cast<AppSplitViewController>(weak.lock()))
                self->toggleMasterView();
        });
    }
    return toggleButton_;
}

std::shared_ptr<ui::BarButtonItem> AppSplitViewController::toggleMasterViewBarButton() {
    // The item wraps the same button that setHideMasterView updates, so the image in the bar
    // changes with the state.
    if (!toggleItem_)
        toggleItem_ = ui::BarButtonItem::withCustomView(toggleMasterButton());
    return toggleItem_;
}

std::optional<ui::SplitViewDisplayMode>
AppSplitViewController::targetDisplayModeForActionInSplitViewController(ui::SplitViewController&) {
    return hideMasterView_ ? ui::SplitViewDisplayMode::PrimaryHidden : ui::SplitViewDisplayMode::AllVisible;
}

std::optional<bool> AppSplitViewController::shouldHideViewController(ui::SplitViewController&,
                                                                     ui::ViewController&, int) {
    // The answer is the same for every controller and orientation; only the flag counts.
    return hideMasterView_;
}

std::shared_ptr<ui::View> AppSplitViewController::makeDisablingView() {
    if (!disablingView_) {
        disablingView_ = std::make_shared<ui::View>();
        disablingView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
        disablingView_->setBackgroundColor(ColorUtils::transparentBlack());
        disablingView_->setAccessibilityIdentifier(QStringLiteral("SplitViewDisablingView"));
    }
    return disablingView_;
}

void AppSplitViewController::disableViewController(qsizetype index) {
    const auto& panes = viewControllers();
    if (index < 0 || index >= qsizetype(panes.size()))
        return;
    ui::View* paneView = panes[size_t(index)]->view();
    auto overlay = makeDisablingView();
    // Bounds, not frame, as the overlay lives in the pane's own coordinates: for a pane at x 320
    // the frame would shift the overlay 320 points to the right.
    overlay->setFrame(paneView->bounds());
    paneView->addSubview(overlay);
}

void AppSplitViewController::enableViewController(qsizetype index) {
    // The index is only checked for range. The overlay is taken off whichever pane carries it.
    if (index < 0 || index >= qsizetype(viewControllers().size()))
        return;
    if (disablingView_)
        disablingView_->removeFromSuperview();
    disablingView_.reset();
}

void AppSplitViewController::setSecondaryViewController(
    const std::shared_ptr<ui::ViewController>& controller) {
    if (controller == detail_)
        return;
    detail_ = controller;
    if (!isCollapsed())
        setViewControllers({master_, detail_});
}

// ---------------------------------------------------------------- StaticSplitViewController

QRectF StaticSplitViewController::leftContainerFrameWithRightWidth(double width) {
    QRectF frame = ui::Screen::mainScreen().bounds();
    frame.setWidth(frame.width() - width);
    return frame;
}

QRectF StaticSplitViewController::rightContainerFrameWithRightWidth(double width) {
    const QRectF screen = ui::Screen::mainScreen().bounds();
    // With a screen 1024 wide and a width of 300, the right container starts at 724 and the left
    // one is 724 wide, so they meet without a gap. At the initial width 0 the left one covers the
    // whole screen.
    return QRectF(screen.width() - width, screen.y(), width, screen.height());
}

const std::shared_ptr<ui::View>& StaticSplitViewController::leftContainerView() {
    if (!leftContainer_) {
        leftContainer_ = std::make_shared<ui::View>(leftContainerFrameWithRightWidth(rightWidth_));
        leftContainer_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    }
    return leftContainer_;
}

const std::shared_ptr<ui::View>& StaticSplitViewController::rightContainerView() {
    if (!rightContainer_) {
        rightContainer_ = std::make_shared<ui::View>(rightContainerFrameWithRightWidth(rightWidth_));
        // Fixed width and flexible left margin keep this container at the right edge, while the
        // left one takes up changes in width.
        rightContainer_->setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin |
                                             ui::AutoresizingFlexibleHeight);
    }
    return rightContainer_;
}

void StaticSplitViewController::loadView() {
    ui::ViewController::loadView();
    view()->addSubview(leftContainerView());
    view()->addSubview(rightContainerView());
}

void StaticSplitViewController::setRightWidth(double width) {
    // The accessors create a container that doesn't exist yet, so this works before loadView; the
    // new width is passed on explicitly because rightWidth_ still holds the old one.
    leftContainerView()->setFrame(leftContainerFrameWithRightWidth(width));
    rightContainerView()->setFrame(rightContainerFrameWithRightWidth(width));
    rightWidth_ = width;
}

void StaticSplitViewController::setLeftViewController(const std::shared_ptr<ui::ViewController>& controller) {
    if (controller)
        ViewControllerUtils::addChildViewController(*this, controller, leftContainerView()->bounds(),
                                                    leftContainerView().get());
    left_ = controller;
}

void StaticSplitViewController::setRightViewController(
    const std::shared_ptr<ui::ViewController>& controller) {
    if (controller)
        ViewControllerUtils::addChildViewController(*this, controller, rightContainerView()->bounds(),
                                                    rightContainerView().get());
    right_ = controller;
}

// ---------------------------------------------------------------- SizableSplitViewController

void SizableSplitViewController::viewDidLayoutSubviews() {
    const auto& panes = viewControllers();
    if (panes.size() < 2)
        return;
    ui::View* left = panes[0]->view();
    ui::View* right = panes[1]->view();
    // Measured before the left frame is changed. If the platform made the left pane 300 wide and
    // 320 is wanted, delta is 20: a right pane at 300, 724 wide, goes to 320 and 704, so its right
    // edge stays at 1024. A negative delta widens it the same way, and once the widths agree delta
    // is 0 and nothing moves.
    const double delta = leftPaneWidth_ - left->frame().width();
    QRectF leftFrame = left->frame();
    leftFrame.setWidth(leftPaneWidth_);
    left->setFrame(leftFrame);
    QRectF rightFrame = right->frame();
    rightFrame.moveLeft(rightFrame.x() + delta);
    rightFrame.setWidth(rightFrame.width() - delta);
    right->setFrame(rightFrame);
    left->setNeedsLayout();
    right->setNeedsLayout();
}
