#include "platform/ui/PopoverPresentationController.h"

#include "platform/ui/BarItems.h"
#include "platform/ui/Device.h"

#include <QtCore/QDebug>

namespace ui {

PopoverPresentationController::PopoverPresentationController(
    std::shared_ptr<ViewController> presentedViewController)
    : presented_(std::move(presentedViewController)) {}

PopoverPresentationController::~PopoverPresentationController() = default;

bool PopoverPresentationController::present(ViewController& presenter, bool animated,
                                            std::function<void()> completion) {
    if (!presented_ || presented_state_)
        return false;
    if (auto delegate = delegate_.lock())
        delegate->prepareForPopoverPresentation(*this);
    const bool pad = Device::currentDevice().userInterfaceIdiom() == UserInterfaceIdiom::Pad;
    const PresentationTransitionCoordinator coordinator{animated, animated ? 0.3 : 0};
    if (!pad) {
        style_ = ModalPresentationStyle::FullScreen;
        if (auto delegate = delegate_.lock())
            delegate->presentationControllerWillPresentWithAdaptiveStyle(*this, style_, &coordinator);
        presented_->setModalPresentationStyle(ModalPresentationStyle::FullScreen);
        presenter.presentViewController(presented_, animated, std::move(completion));
        presented_state_ = presented_->presentingViewController() != nullptr;
        return presented_state_;
    }
    if (!barButtonItem_ && !sourceView_) {
        qWarning() << "PopoverPresentationController: no bar button item and no source view to point at";
        return false;
    }
    style_ = kModalPresentationNone;
    if (auto delegate = delegate_.lock())
        delegate->presentationControllerWillPresentWithAdaptiveStyle(*this, style_, &coordinator);
    popover_ = std::make_shared<PopoverController>(presented_);
    popover_->setDelegate(std::shared_ptr<PopoverControllerDelegate>(
        shared_from_this(), static_cast<PopoverControllerDelegate*>(this)));
    if (barButtonItem_)
        popover_->presentPopoverFromBarButtonItem(*barButtonItem_, arrows_, animated);
    else
        popover_->presentPopoverFromRect(sourceRect_, *sourceView_, arrows_, animated);
    presented_state_ = popover_->isPopoverVisible();
    if (presented_state_)
        keepAlive_ = shared_from_this();
    if (completion)
        completion();
    return presented_state_;
}

void PopoverPresentationController::dismiss(bool animated, std::function<void()> completion) {
    if (!presented_state_) {
        if (completion)
            completion();
        return;
    }
    presented_state_ = false;
    auto keep = std::move(keepAlive_);
    if (popover_) {
        popover_->dismissPopoverAnimated(animated, std::move(completion));
        return;
    }
    presented_->dismissViewControllerAnimated(animated, std::move(completion));
}

bool PopoverPresentationController::popoverControllerShouldDismissPopover(PopoverController&) {
    if (auto delegate = delegate_.lock())
        return delegate->popoverPresentationControllerShouldDismissPopover(*this);
    return true;
}

void PopoverPresentationController::popoverControllerDidDismissPopover(PopoverController&) {
    presented_state_ = false;
    auto keep = std::move(keepAlive_);
    if (auto delegate = delegate_.lock())
        delegate->popoverPresentationControllerDidDismissPopover(*this);
}

void PopoverPresentationController::popoverControllerWillRepositionPopoverToRect(PopoverController&,
                                                                                 QRectF& rect, View*& view) {
    if (auto delegate = delegate_.lock())
        delegate->popoverPresentationControllerWillRepositionPopoverToRect(*this, rect, view);
}

} // namespace ui
