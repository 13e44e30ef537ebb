// The popover presentation style: a view controller presented in a popover that points at a bar
// button item, or at a rectangle in a source view, with a delegate that prepares the anchor, is asked
// where to point when the popover is placed anew, answers the adaptive-style question, hears of the
// style used and of the user's dismissal.
//
// A controller with the popover style presented by presentViewController goes through its own
// presentation (ViewController::popoverPresentationController); present() does the same for a
// presentation made apart from its controller. The delegate's prepareForPopoverPresentation runs
// first (it may set the anchor and the arrows). Where the window's width is compact (a phone, a
// narrow tablet window: TraitCollection) the delegate is asked which style to use instead
// (adaptivePresentationStyle; full screen unless it answers, kModalPresentationNone keeps the
// popover). Then presentationControllerWillPresentWithAdaptiveStyle is told the style: with
// kModalPresentationNone the controller shows in a ui::PopoverController (a press outside asks the
// delegate whether it may close, then tells it popoverPresentationControllerDidDismiss), otherwise
// the presenter presents it in that style (with the controller's transitioning delegate's animator
// when it has one). A popover without any anchor is refused (nothing shows, false). The presented
// controller's presentingViewController is the presenter in both cases, and dismissing it closes
// the popover.
//
// The delegate is held weakly, as on the platform: the presenting side keeps it. While shown in a
// popover the presentation controller keeps itself alive. Main thread only.
#pragma once

#include "platform/ui/PopoverController.h"
#include "platform/ui/TraitCollection.h"
#include "platform/ui/ViewController.h"

#include <QtCore/QPointer>
#include <functional>
#include <memory>
#include <optional>

namespace ui {

class PopoverPresentationController;

// The presentation style that does not adapt.
inline constexpr ModalPresentationStyle kModalPresentationNone = static_cast<ModalPresentationStyle>(-1);

// What goes with an adaptive change: whether it is animated and over how long.
struct PresentationTransitionCoordinator {
    bool animated = false;
    double duration = 0;
};

class PopoverPresentationControllerDelegate {
public:
    virtual ~PopoverPresentationControllerDelegate() = default;
    virtual void prepareForPopoverPresentation(PopoverPresentationController& /*presentation*/) {}
    virtual bool popoverPresentationControllerShouldDismissPopover(PopoverPresentationController& /*p*/) {
        return true;
    }
    virtual void popoverPresentationControllerDidDismissPopover(PopoverPresentationController& /*p*/) {}
    // `rect` in `view`; both may be replaced.
    virtual void
    popoverPresentationControllerWillRepositionPopoverToRect(PopoverPresentationController& /*p*/,
                                                             QRectF& /*rect*/, View*& /*view*/) {}
    // The style to use where the width is compact; nullopt (not answered): full screen.
    virtual std::optional<ModalPresentationStyle>
    adaptivePresentationStyle(PopoverPresentationController& /*p*/, const TraitCollection& /*traits*/) {
        return std::nullopt;
    }
    virtual void presentationControllerWillPresentWithAdaptiveStyle(
        PopoverPresentationController& /*p*/, ModalPresentationStyle /*style*/,
        const PresentationTransitionCoordinator* /*coordinator*/) {}
};

class PopoverPresentationController : public std::enable_shared_from_this<PopoverPresentationController>,
                                      private PopoverControllerDelegate {
public:
    explicit PopoverPresentationController(std::shared_ptr<ViewController> presentedViewController);
    ~PopoverPresentationController() override;

    std::shared_ptr<ViewController> presentedViewController() const {
        return presented_ ? presented_ : ownedBy_.lock();
    }
    std::shared_ptr<PopoverPresentationControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<PopoverPresentationControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    View* sourceView() const { return sourceView_.data(); }
    void setSourceView(View* view) { sourceView_ = view; }
    QRectF sourceRect() const { return sourceRect_; }
    void setSourceRect(const QRectF& rect) { sourceRect_ = rect; }
    std::shared_ptr<BarButtonItem> barButtonItem() const { return barButtonItem_; }
    void setBarButtonItem(std::shared_ptr<BarButtonItem> item) { barButtonItem_ = std::move(item); }
    unsigned permittedArrowDirections() const { return arrows_; }
    void setPermittedArrowDirections(unsigned arrows) { arrows_ = arrows; }

    // Presents the controller with the popover style from `presenter`; whether it shows.
    bool present(ViewController& presenter, bool animated, std::function<void()> completion = {});
    // Closes by code (the delegate hears nothing of it, as with a popover closed by code).
    void dismiss(bool animated, std::function<void()> completion = {});
    bool isPresented() const;
    // The style used: kModalPresentationNone in a popover, else the adapted style.
    ModalPresentationStyle presentationStyle() const { return style_; }
    // The popover showing the controller while it shows in one, else null.
    std::shared_ptr<PopoverController> popover() const { return popover_; }

private:
    friend class ViewController;
    // The presentation a controller makes of itself (it holds the controller weakly).
    static std::shared_ptr<PopoverPresentationController> makeOwned(ViewController& controller);
    // Prepares the anchor, asks the adaptive question and tells the style (for a window of this size).
    ModalPresentationStyle adaptedStyle(const Window& window, bool animated);
    bool showInPopover(bool animated);
    void closePopover(bool animated, std::function<void()> completion);

    bool popoverControllerShouldDismissPopover(PopoverController& popover) override;
    void popoverControllerDidDismissPopover(PopoverController& popover) override;
    void popoverControllerWillRepositionPopoverToRect(PopoverController& popover, QRectF& rect,
                                                      View*& view) override;

    std::shared_ptr<ViewController> presented_;
    std::weak_ptr<ViewController> ownedBy_;
    std::weak_ptr<PopoverPresentationControllerDelegate> delegate_;
    QPointer<View> sourceView_;
    QRectF sourceRect_;
    std::shared_ptr<BarButtonItem> barButtonItem_;
    std::shared_ptr<PopoverController> popover_;
    std::shared_ptr<PopoverPresentationController> keepAlive_;
    unsigned arrows_ = PopoverArrowDirectionAny;
    ModalPresentationStyle style_ = kModalPresentationNone;
    bool presented_state_ = false;
};

} // namespace ui
