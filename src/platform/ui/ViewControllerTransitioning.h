// Custom presentation transitions: a presented controller's transitioning delegate may hand out an
// animator for its presentation and for its dismissal; the animator moves the views itself and
// says when it is done.
//
// Presenting (animated, any style but a popover shown as one): the window gets a clear container
// view over its whole bounds; the animator adds the presented controller's view ("to") to it,
// animates, and calls completeTransition. Only then does did-appear run and the completion follow.
// Dismissing (animated): the animator animates the presented view ("from") away in its container
// (the view's superview) and calls completeTransition; the view and the container are then removed
// (if the animator did not) and did-disappear and the completion follow. Without an animator, or
// without animation, the layer's own transitions apply. Transitions are not interactive: they
// always complete. Main thread only.
#pragma once

#include <QtCore/QRectF>
#include <functional>
#include <memory>
#include <utility>

namespace ui {

class View;
class ViewController;

enum class TransitionContextKey { From, To };

class ViewControllerContextTransitioning {
public:
    ViewControllerContextTransitioning(View* container, ViewController* from, ViewController* to,
                                       View* fromView, View* toView, QRectF finalFrame, bool animated,
                                       std::function<void()> completion)
        : container_(container)
        , from_(from)
        , to_(to)
        , fromView_(fromView)
        , toView_(toView)
        , finalFrame_(finalFrame)
        , animated_(animated)
        , completion_(std::move(completion)) {}

    View* containerView() const { return container_; }
    ViewController* viewControllerForKey(TransitionContextKey key) const {
        return key == TransitionContextKey::From ? from_ : to_;
    }
    // The presented controller's view ("to" when presenting, "from" when dismissing); the
    // presenter's view is not part of the transition (it stays where it is).
    View* viewForKey(TransitionContextKey key) const {
        return key == TransitionContextKey::From ? fromView_ : toView_;
    }
    // Where the presented view ends up when presenting (empty when dismissing).
    QRectF finalFrameForViewController(const ViewController& controller) const {
        return &controller == to_ ? finalFrame_ : QRectF();
    }
    bool isAnimated() const { return animated_; }
    bool transitionWasCancelled() const { return false; }
    // Ends the transition (once; later calls do nothing).
    void completeTransition(bool /*didComplete*/) {
        if (auto completion = std::exchange(completion_, nullptr))
            completion();
    }

private:
    View* container_;
    ViewController* from_;
    ViewController* to_;
    View* fromView_;
    View* toView_;
    QRectF finalFrame_;
    bool animated_;
    std::function<void()> completion_;
};

class ViewControllerAnimatedTransitioning {
public:
    virtual ~ViewControllerAnimatedTransitioning() = default;
    virtual double transitionDuration(const ViewControllerContextTransitioning* context) = 0;
    // The context may be kept (by the animation's completion) until completeTransition is called.
    virtual void animateTransition(const std::shared_ptr<ViewControllerContextTransitioning>& context) = 0;
};

class ViewControllerTransitioningDelegate {
public:
    virtual ~ViewControllerTransitioningDelegate() = default;
    virtual std::shared_ptr<ViewControllerAnimatedTransitioning>
    animationControllerForPresentedController(ViewController& /*presented*/, ViewController& /*presenting*/,
                                              ViewController& /*source*/) {
        return nullptr;
    }
    virtual std::shared_ptr<ViewControllerAnimatedTransitioning>
    animationControllerForDismissedController(ViewController& /*dismissed*/) {
        return nullptr;
    }
};

} // namespace ui
