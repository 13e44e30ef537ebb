/*
 * Takes a view controller into a popover and out again, or settles the style it gets on a compact
 * width. present() hands over to the presenter; adaptedStyle picks the style, and showInPopover
 * builds the popover and points it at the anchor. popover_, presented_state_ and keepAlive_
 * describe the shown popover: showInPopover sets them, and closePopover (by code) or the
 * did-dismiss callback (by the user) clears them.
 */
#include "platform/ui/PopoverPresentationController.h"

#include "platform/ui/BarItems.h"
#include "platform/ui/Window.h"

#include <QtCore/QDebug>

namespace ui {

PopoverPresentationController::PopoverPresentationController(
    std::shared_ptr<ViewController> presentedViewController)
    : presented_(std::move(presentedViewController)) {}

PopoverPresentationController::~PopoverPresentationController() = default;

std::shared_ptr<PopoverPresentationController>
PopoverPresentationController::makeOwned(ViewController& controller) {
    // With presented_ null, presentedViewController() falls back to the weak ownedBy_, so a
    // controller that holds this presentation is not held by it in turn.
    auto presentation = std::make_shared<PopoverPresentationController>(nullptr);
    presentation->ownedBy_ = controller.weak_from_this();
    return presentation;
}

bool PopoverPresentationController::present(ViewController& presenter, bool animated,
                                            std::function<void()> completion) {
    auto presented = presentedViewController();
    if (!presented || isPresented())
        return false;
    presented->popoverPresentation_ = weak_from_this();
    presented->setModalPresentationStyle(ModalPresentationStyle::Popover);
    presenter.presentViewController(presented, animated, std::move(completion));
    return isPresented();
}

// A popover counts by its flag, an adapted style by the controller having a presenter. A refused
// popover leaves style_ at kModalPresentationNone, so the answer is false even with a presenter
// set.
bool PopoverPresentationController::isPresented() const {
    if (presented_state_)
        return true;
    auto presented = presentedViewController();
    return presented && presented->presentingViewController() && style_ != kModalPresentationNone;
}

ModalPresentationStyle PopoverPresentationController::adaptedStyle(const Window& window, bool animated) {
    if (auto delegate = delegate_.lock())
        delegate->prepareForPopoverPresentation(*this);
    const TraitCollection traits = window.traitCollection();
    ModalPresentationStyle style = kModalPresentationNone;
    if (traits.horizontalSizeClass == UserInterfaceSizeClass::Compact) {
        // Locked afresh, since preparing may have changed the delegate. An answer of Popover is
        // folded into kModalPresentationNone, so callers have one value to test for.
        auto delegate = delegate_.lock();
        const auto answer = delegate ? delegate->adaptivePresentationStyle(*this, traits) : std::nullopt;
        style = answer.value_or(ModalPresentationStyle::FullScreen);
        if (style == ModalPresentationStyle::Popover)
            style = kModalPresentationNone;
    }
    style_ = style;
    // The coordinator is a local, so its pointer is good only during the call. style_ is stored
    // first, so presentationStyle() agrees with what the delegate is told.
    const PresentationTransitionCoordinator coordinator{animated, animated ? 0.3 : 0};
    if (auto delegate = delegate_.lock())
        delegate->presentationControllerWillPresentWithAdaptiveStyle(*this, style_, &coordinator);
    return style_;
}

bool PopoverPresentationController::showInPopover(bool animated) {
    auto presented = presentedViewController();
    if (!presented)
        return false;
    if (!barButtonItem_ && !sourceView_) {
        qWarning() << "PopoverPresentationController: no bar button item and no source view to point at";
        return false;
    }
    popover_ = std::make_shared<PopoverController>(presented);
    // The delegate base is private, so shared_ptr cannot convert by itself; the aliasing
    // constructor takes the cast made here and shares this object's ownership. The popover stores
    // it weakly, which avoids a cycle.
    popover_->setDelegate(std::shared_ptr<PopoverControllerDelegate>(
        shared_from_this(), static_cast<PopoverControllerDelegate*>(this)));
    if (barButtonItem_)
        popover_->presentPopoverFromBarButtonItem(*barButtonItem_, arrows_, animated);
    else
        popover_->presentPopoverFromRect(sourceRect_, *sourceView_, arrows_, animated);
    presented_state_ = popover_->isPopoverVisible();
    // This self-reference is a cycle that lasts until closePopover or the did-dismiss callback
    // moves it out.
    if (presented_state_)
        keepAlive_ = shared_from_this();
    return presented_state_;
}

void PopoverPresentationController::closePopover(bool animated, std::function<void()> completion) {
    presented_state_ = false;
    // keepAlive_ may be the last reference, so a local takes it over and this object outlives the
    // rest of the function.
    auto keep = std::move(keepAlive_);
    // Let go of the popover (it holds the presented controller, which may hold this presentation);
    // it keeps itself until it has closed.
    if (auto popover = std::move(popover_))
        popover->dismissPopoverAnimated(animated, std::move(completion));
    else if (completion)
        completion();
}

void PopoverPresentationController::dismiss(bool animated, std::function<void()> completion) {
    auto presented = presentedViewController();
    if (!presented || !presented->presentingViewController()) {
        if (completion)
            completion();
        return;
    }
    presented->dismissViewControllerAnimated(animated, std::move(completion));
}

bool PopoverPresentationController::popoverControllerShouldDismissPopover(PopoverController&) {
    if (auto delegate = delegate_.lock())
        return delegate->popoverPresentationControllerShouldDismissPopover(*this);
    return true;
}

void PopoverPresentationController::popoverControllerDidDismissPopover(PopoverController&) {
    presented_state_ = false;
    // Holds this object through both calls below; the state is cleared before them, so neither
    // finds the popover still marked as shown.
    auto keep = std::move(keepAlive_);
    popover_.reset();
    if (auto presented = presentedViewController())
        presented->popoverDidCloseByUser();
    if (auto delegate = delegate_.lock())
        delegate->popoverPresentationControllerDidDismissPopover(*this);
}

void PopoverPresentationController::popoverControllerWillRepositionPopoverToRect(PopoverController&,
                                                                                 QRectF& rect, View*& view) {
    if (auto delegate = delegate_.lock())
        delegate->popoverPresentationControllerWillRepositionPopoverToRect(*this, rect, view);
}

} // namespace ui
