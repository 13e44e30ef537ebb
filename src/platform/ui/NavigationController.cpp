/*
 * Keeps a stack of child controllers and shows the view of the last one below the bars. Push, pop
 * and set change the child list and then hand the controllers that come and go to show(), which
 * swaps the views, refreshes the bars and pairs the appearance calls. Push, the pops and the
 * stack's accessors first run installPendingRoot(), so a root given to the constructor lies at the
 * bottom of the stack. While the view is not loaded no views are swapped; loadView() later shows
 * the current top controller and applies the stored hidden flags.
 */
#include "platform/ui/NavigationController.h"

#include "platform/foundation/Dispatch.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/View.h"

#include <QtCore/QDebug>

namespace ui {

namespace {

// The frame of a screen's view: the content's, reaching up under a shown translucent bar when the
// screen extends its layout at the top edge.
QRectF screenFrame(const ViewController& screen, QRectF content, const NavigationBar& bar, bool barHidden) {
    // setTop keeps the bottom edge, so the rectangle grows: top 44 and height 436 become top 0 and
    // height 480.
    if (!barHidden && bar.isTranslucent() && (screen.edgesForExtendedLayout() & RectEdgeTop))
        content.setTop(0);
    return content;
}

} // namespace

// The navigation controller's view: lays out the bars and the top controller's view.
class NavigationContainerView : public View {
public:
    NavigationContainerView()
        : View(QRectF(0, 0, 320, 480)) {
        setBackgroundColor(Qt::white);
    }
    void layoutSubviews() override {
        // The cast gives null when no navigation controller owns the view; the layout is then left
        // alone.
        if (auto* owner = dynamic_cast<NavigationController*>(viewController()))
            owner->layoutContainer();
    }
};

// The root only waits here: inside a constructor weak_from_this() is still empty, and show()
// relies on it.
NavigationController::NavigationController(std::shared_ptr<ViewController> root)
    : pendingRoot_(std::move(root)) {}

void NavigationController::installPendingRoot() {
    if (!pendingRoot_)
        return;
    // pendingRoot_ is empty before setViewControllers runs, so the topViewController() call in
    // there finds nothing left to install.
    auto root = std::move(pendingRoot_);
    pendingRoot_.reset();
    setViewControllers({root}, false);
}

const NavigationController::ViewControllers& NavigationController::viewControllers() {
    installPendingRoot();
    return childViewControllers();
}

ViewController* NavigationController::topViewController() {
    installPendingRoot();
    return childViewControllers().empty() ? nullptr : childViewControllers().back().get();
}

ViewController* NavigationController::visibleViewController() {
    if (ViewController* presented = presentedViewController())
        return presented;
    return topViewController();
}

NavigationBar* NavigationController::navigationBar() {
    // Called for its effect: loading the view is what creates the bars, and bar_ is null until
    // then.
    view();
    return bar_.get();
}

Toolbar* NavigationController::toolbar() {
    view();
    return toolbar_.get();
}

void NavigationController::loadView() {
    auto container = std::make_shared<NavigationContainerView>();
    bar_ = std::make_shared<NavigationBar>();
    bar_->setAccessibilityIdentifier(QStringLiteral("NavigationBar"));
    toolbar_ = std::make_shared<Toolbar>();
    toolbar_->setAccessibilityIdentifier(QStringLiteral("Toolbar"));
    toolbar_->setHidden(toolbarHidden_);
    bar_->setHidden(barHidden_);
    container->addSubview(bar_);
    container->addSubview(toolbar_);
    // The controller owns the bar and the bar owns this action, so a strong pointer here would
    // form a cycle and neither would be freed.
    std::weak_ptr<ViewController> weak = weak_from_this();
    bar_->setBackAction([weak] {
        if (auto self = weak.lock())
            static_cast<NavigationController*>(self.get())->popViewControllerAnimated(true);
    });
    // The view is set before the root is installed, because show() attaches a screen only once the
    // view is loaded.
    setView(container);
    installPendingRoot();
    // Covers controllers pushed before the view existed, for which show() had no container to
    // insert into. Index 0 puts the screen beneath both bars.
    if (ViewController* top = topViewController()) {
        container->insertSubviewAtIndex(top->sharedView(), 0);
        updateBars();
    }
}

// Only the top controller is named, since the views of those under it are not in the hierarchy.
std::vector<ViewController*> NavigationController::childrenForAppearance() const {
    const auto& children = childViewControllers();
    if (children.empty())
        return {};
    return {children.back().get()};
}

// A view 480 high with both bars shown gives top 44 and height 392. In a view too low for its bars
// the height stops at 0 instead of turning negative.
QRectF NavigationController::contentFrame() {
    const QRectF b = view()->bounds();
    double top = 0, bottom = b.height();
    if (!barHidden_)
        top = NavigationBar::kHeight;
    if (!toolbarHidden_)
        bottom -= Toolbar::kHeight;
    return QRectF(0, top, b.width(), std::max(0.0, bottom - top));
}

void NavigationController::layoutContainer() {
    const QRectF b = view()->bounds();
    bar_->setFrame(QRectF(0, 0, b.width(), NavigationBar::kHeight));
    toolbar_->setFrame(QRectF(0, b.height() - Toolbar::kHeight, b.width(), Toolbar::kHeight));
    // The isViewLoaded() test keeps a layout pass from loading the screen's view. The frame is
    // computed as in show(), so a later layout does not move a screen just shown.
    if (ViewController* top = topViewController(); top && top->isViewLoaded())
        top->view()->setFrame(screenFrame(*top, contentFrame(), *bar_, barHidden_));
}

void NavigationController::updateBars() {
    if (!isViewLoaded())
        return;
    // Items go in stack order, top last, which is how the bar finds its top item and the one for
    // the back button.
    std::vector<NavigationItem*> items;
    for (const auto& controller : childViewControllers())
        items.push_back(&controller->navigationItem());
    bar_->setItems(items);
    ViewController* top = topViewController();
    toolbar_->setItems(top ? top->toolbarItems() : BarButtonItems{});
}

void NavigationController::setNavigationBarHidden(bool hidden, bool) {
    // The flag is stored even without a view, and loadView() applies it. With a view, the layout
    // runs at once, so the content frame is already right on return. The second argument is
    // ignored.
    barHidden_ = hidden;
    if (bar_)
        bar_->setHidden(hidden);
    if (isViewLoaded()) {
        view()->setNeedsLayout();
        view()->layoutIfNeeded();
    }
}

void NavigationController::setToolbarHidden(bool hidden, bool) {
    toolbarHidden_ = hidden;
    if (toolbar_)
        toolbar_->setHidden(hidden);
    if (isViewLoaded()) {
        view()->setNeedsLayout();
        view()->layoutIfNeeded();
    }
}

// Swaps the shown view and runs the appearance calls; `finish` runs once the transition ends (at
// once without animation, on a later turn of the main loop with it).
void NavigationController::show(ViewController* incoming, ViewController* outgoing, bool animated,
                                const std::function<void()>& finish) {
    // Read once and captured by `end`, so each begin call gets its matching end call even if
    // visibility changes before a deferred end.
    const bool onScreen = isVisible();
    if (incoming && willShowViewController)
        willShowViewController(*incoming, animated);
    if (onScreen) {
        if (outgoing)
            outgoing->beginAppearanceTransition(false, animated);
        if (incoming)
            incoming->beginAppearanceTransition(true, animated);
    }
    if (isViewLoaded()) {
        if (outgoing && outgoing->isViewLoaded())
            outgoing->view()->removeFromSuperview();
        if (incoming) {
            incoming->view()->setFrame(screenFrame(*incoming, contentFrame(), *bar_, barHidden_));
            view()->insertSubviewAtIndex(incoming->sharedView(), 0);
        }
        updateBars();
    }
    // A popped controller may have no other owner left, so these pointers keep both controllers
    // alive until `end` has run. The navigation controller itself is held weakly: if it is gone,
    // the end calls and `finish` still run and only didShowViewController is skipped.
    std::shared_ptr<ViewController> keepIn = incoming ? incoming->shared_from_this() : nullptr;
    std::shared_ptr<ViewController> keepOut = outgoing ? outgoing->shared_from_this() : nullptr;
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    auto end = [weakSelf, keepIn, keepOut, onScreen, animated, finish] {
        if (onScreen) {
            if (keepOut)
                keepOut->endAppearanceTransition();
            if (keepIn)
                keepIn->endAppearanceTransition();
        }
        if (finish)
            finish();
        auto self = std::static_pointer_cast<NavigationController>(weakSelf.lock());
        if (self && keepIn && self->didShowViewController)
            self->didShowViewController(*keepIn, animated);
    };
    if (animated)
        fnd::DispatchQueue::main()->async(end);
    else
        end();
}

void NavigationController::pushViewController(const std::shared_ptr<ViewController>& controller,
                                              bool animated) {
    installPendingRoot();
    // This also refuses null and a controller already in this stack, since that one has a parent.
    if (!controller || controller->parentViewController()) {
        qWarning() << "NavigationController: cannot push a controller that already has a parent";
        return;
    }
    // Taken before the child is added; afterwards topViewController() would return the new
    // controller.
    ViewController* outgoing = topViewController();
    // Set before show() so that the appearance calls see the move in progress; cleared when the
    // transition ends.
    controller->movingToParent_ = true;
    addChildViewController(controller);
    show(controller.get(), outgoing, animated, [controller, this_ = weak_from_this()] {
        controller->movingToParent_ = false;
        if (auto self = this_.lock())
            controller->didMoveToParentViewController(self.get());
    });
}

std::shared_ptr<ViewController> NavigationController::popViewControllerAnimated(bool animated) {
    installPendingRoot();
    if (childViewControllers().size() < 2)
        return nullptr;
    // A strong copy, because removal from the parent drops the stack's own reference while the
    // controller is still needed below.
    std::shared_ptr<ViewController> top = childViewControllers().back();
    if (!top->shouldAllowClose())
        return nullptr;
    top->onClose();
    // onClose may have changed the stack.
    if (childViewControllers().empty() || childViewControllers().back() != top ||
        childViewControllers().size() < 2)
        return nullptr;
    top->willMoveToParentViewController(nullptr);
    top->movingFromParent_ = true;
    top->removeFromParentViewController();
    // After the removal topViewController() is the controller that was underneath.
    show(topViewController(), top.get(), animated, [top] {
        top->movingFromParent_ = false;
        top->didMoveToParentViewController(nullptr);
    });
    return top;
}

NavigationController::ViewControllers NavigationController::popToViewController(const ViewController* target,
                                                                                bool animated) {
    installPendingRoot();
    const auto& stack = childViewControllers();
    auto it = std::find_if(stack.begin(), stack.end(), [&](const auto& c) { return c.get() == target; });
    // An unknown target, or one already on top, pops nothing.
    if (it == stack.end() || it + 1 == stack.end())
        return {};
    // Copied out because `stack` refers to the live child list, which shrinks during removal. With
    // A, B, C, D and target B, this holds C and D; show() then swaps D for B, and C gets
    // containment calls but no appearance calls.
    ViewControllers popped(it + 1, stack.end());
    std::shared_ptr<ViewController> top = popped.back();
    for (const auto& controller : popped) {
        controller->willMoveToParentViewController(nullptr);
        controller->movingFromParent_ = true;
    }
    for (const auto& controller : popped)
        controller->removeFromParentViewController();
    show(topViewController(), top.get(), animated, [popped] {
        for (const auto& controller : popped) {
            controller->movingFromParent_ = false;
            controller->didMoveToParentViewController(nullptr);
        }
    });
    return popped;
}

NavigationController::ViewControllers NavigationController::popToRootViewControllerAnimated(bool animated) {
    installPendingRoot();
    if (childViewControllers().empty())
        return {};
    return popToViewController(childViewControllers().front().get(), animated);
}

// The new stack replaces a root that was still waiting.
void NavigationController::setViewControllers(const ViewControllers& controllers, bool animated) {
    pendingRoot_.reset();
    ViewController* outgoing = childViewControllers().empty() ? nullptr : childViewControllers().back().get();
    std::shared_ptr<ViewController> keepOut = outgoing ? outgoing->shared_from_this() : nullptr;
    // A copy, since the loops below change the child list.
    const ViewControllers old = childViewControllers();
    for (const auto& controller : old)
        if (std::find(controllers.begin(), controllers.end(), controller) == controllers.end()) {
            controller->willMoveToParentViewController(nullptr);
            controller->removeFromParentViewController();
        }
    // Controllers that stay are taken out too and added again, so the order follows the argument:
    // A, B, C set to C, A drops B and ends as C, A.
    for (const auto& controller : old)
        if (std::find(controllers.begin(), controllers.end(), controller) != controllers.end())
            controller->removeFromParentViewController();
    // Null entries and controllers that still have a parent are skipped, so a duplicate is added
    // once.
    for (const auto& controller : controllers)
        if (controller && !controller->parentViewController())
            addChildViewController(controller);
    ViewController* incoming = topViewController();
    // With the same controller on top no view changes; only the bars can differ, for example by a
    // new back item.
    if (incoming == outgoing) {
        updateBars();
        return;
    }
    show(incoming, outgoing, animated, [controllers, this_ = weak_from_this()] {
        if (auto self = this_.lock())
            for (const auto& controller : controllers)
                controller->didMoveToParentViewController(self.get());
    });
}

} // namespace ui
