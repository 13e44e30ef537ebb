// A popover: a content controller shown in a small box that points with an arrow at an anchor (a
// rectangle in a view, or a bar button item), over a transparent layer that covers the window.
//
// A press on that layer outside the box asks the delegate whether the popover may close
// (popoverControllerShouldDismissPopover, yes when there is no delegate); if so, the popover closes
// and the delegate is told popoverControllerDidDismissPopover. Closing by code
// (dismissPopoverAnimated) tells the delegate nothing. When the window changes size the popover asks
// the delegate where to point now (willRepositionPopoverToRect, given the last rectangle and view
// by reference) and places itself again.
//
// Placement: the arrow directions the caller permits are tried in the order up (the box below the
// anchor), down (above), left (to the right of it) and right; the first in which the whole box fits
// inside its room less a 10-point margin wins, else the one with the most room, the box then
// shortened to fit. The room is the window, or, when the anchor lies in a form or page sheet, the
// part of the window that sheet covers. The box is centred on the anchor along the arrow's edge and
// kept in its room. It is white with a hairline frame and a soft shadow under it (a view of its own
// behind the box, "PopoverShadowView"), as the platform draws popovers.
//
// While visible the popover is held by its layer (as the system holds a shown popover), so the
// caller may let go of it. Main thread only.
#pragma once

#include "platform/ui/View.h"

#include <QtCore/QPointer>
#include <functional>
#include <memory>
#include <vector>

namespace ui {

class BarButtonItem;
class PopoverController;
class ViewController;

enum PopoverArrowDirection : unsigned {
    PopoverArrowDirectionUp = 1,
    PopoverArrowDirectionDown = 2,
    PopoverArrowDirectionLeft = 4,
    PopoverArrowDirectionRight = 8,
    PopoverArrowDirectionAny = 15,
    PopoverArrowDirectionUnknown = ~0u,
};

class PopoverControllerDelegate {
public:
    virtual ~PopoverControllerDelegate() = default;
    virtual bool popoverControllerShouldDismissPopover(PopoverController& /*popover*/) { return true; }
    virtual void popoverControllerDidDismissPopover(PopoverController& /*popover*/) {}
    // `view` may be replaced along with `rect`; both are what the popover points at afterwards.
    virtual void popoverControllerWillRepositionPopoverToRect(PopoverController& /*popover*/,
                                                              QRectF& /*rect*/, View*& /*view*/) {}
};

class PopoverController : public std::enable_shared_from_this<PopoverController> {
public:
    explicit PopoverController(std::shared_ptr<ViewController> contentViewController = {});
    virtual ~PopoverController();

    PopoverController(const PopoverController&) = delete;
    PopoverController& operator=(const PopoverController&) = delete;

    std::shared_ptr<ViewController> contentViewController() const { return content_; }
    void setContentViewController(std::shared_ptr<ViewController> controller);
    // The content's size; when unset, the content's preferred size, else 320 x 480.
    QSizeF popoverContentSize() const;
    void setPopoverContentSize(const QSizeF& size, bool animated = false);
    std::shared_ptr<PopoverControllerDelegate> delegate() const { return delegate_.lock(); }
    virtual void setDelegate(const std::weak_ptr<PopoverControllerDelegate>& delegate) {
        delegate_ = delegate;
    }
    // Views that take presses through the layer while the popover shows.
    std::vector<View*> passthroughViews() const;
    virtual void setPassthroughViews(const std::vector<View*>& views);

    bool isPopoverVisible() const { return layer_ != nullptr; }
    // The arrow direction in use (Unknown while not shown).
    unsigned popoverArrowDirection() const { return arrow_; }
    // The box (content and arrow) while shown, else null.
    View* popoverView() const;

    // `rect` is in `view`'s bounds; the view must be in a window.
    void presentPopoverFromRect(const QRectF& rect, View& view, unsigned arrowDirections, bool animated);
    void presentPopoverFromBarButtonItem(BarButtonItem& item, unsigned arrowDirections, bool animated);
    // Closes the popover; the completion runs once it has gone (a later turn when animated).
    void dismissPopoverAnimated(bool animated, std::function<void()> completion = {});

    // Asks the delegate for the anchor and places the box again (the layer calls it on a resize).
    void repositionPopover();
    // A press on the layer at a window point: outside the box and its passthrough views, the
    // should-dismiss question, then the dismissal.
    void layerPressed(const QPointF& windowPoint);

private:
    void place();

    std::shared_ptr<ViewController> content_;
    std::weak_ptr<PopoverControllerDelegate> delegate_;
    std::vector<QPointer<View>> passthrough_;
    QSizeF contentSize_;
    std::shared_ptr<View> layer_;
    std::shared_ptr<View> box_;
    std::shared_ptr<View> shadow_;
    QPointer<View> anchorView_;
    QRectF anchorRect_;
    unsigned permitted_ = PopoverArrowDirectionAny;
    unsigned arrow_ = PopoverArrowDirectionUnknown;
};

} // namespace ui
