/*
 * Shows a content controller's view in a white box with an arrow, anchored to a rectangle of some
 * view, and takes it down again. Presenting builds a clear layer over the window, puts the shadow
 * and then the box on it, hosts the content in the box and lets place() choose side, frame and
 * arrow position. Presses and resizes reach the layer, which forwards them to the controller on
 * the next turn of the main queue. The layer owns the controller while the popover is up, so a
 * caller may drop its own reference; dismissal ends that hold. A non-null layer_ is the test for
 * "showing" throughout.
 */
#include "platform/ui/PopoverController.h"

#include "platform/foundation/Dispatch.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <QtCore/QDebug>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QRegion>
#include <algorithm>

namespace ui {

namespace {

constexpr double kPopoverMargin = 10;
// Added to the content size along the arrow's axis only: 320 x 480 content with the arrow on top
// needs a box of 320 x 493.
constexpr double kPopoverArrowHeight = 13;
constexpr double kPopoverArrowBase = 26;
constexpr double kPopoverCorner = 13;
// Used when neither the popover nor its content controller gives a non-empty size.
const QSizeF kPopoverDefaultSize(320, 480);
// The frame and shadow of the box, as the platform draws a popover's.
constexpr double kFrameWidth = 1;
const QColor kFrameColor(0xB2, 0xB2, 0xB2);
// Serves both as the margin of the shadow view around the box and as the half-width of the widest
// stroke drawn in it.
constexpr double kShadowReach = 14;
constexpr double kShadowDrop = 3;
constexpr double kShadowOpacity = 0.22;

// The transparent layer over the window: presses that reach it (outside the box, or inside it but
// unhandled there) go to the popover, which decides on the next turn; a resize re-anchors the
// popover.
class PopoverLayer : public View {
public:
    PopoverLayer(const QRectF& frame, std::shared_ptr<PopoverController> owner)
        : View(frame)
        , owner_(std::move(owner)) {
        setAccessibilityIdentifier(QStringLiteral("PopoverDismissLayer"));
    }
    // Ends the layer's ownership of the controller. The two hold each other while the popover is
    // up, so dismissal must call this or neither would be freed.
    void release() { owner_.reset(); }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        event->accept();
        // On the next turn: closing frees this layer, which must not happen inside its own event.
        std::weak_ptr<PopoverController> weak = owner_;
        const QPointF point = convertPointToView(event->position(), nullptr);
        fnd::DispatchQueue::main()->async([weak, point] {
            if (auto owner = weak.lock())
                owner->layerPressed(point);
        });
    }
    void boundsSizeDidChange(const QSizeF&) override {
        std::weak_ptr<PopoverController> weak = owner_;
        fnd::DispatchQueue::main()->async([weak] {
            if (auto owner = weak.lock())
                owner->repositionPopover();
        });
    }

private:
    std::shared_ptr<PopoverController> owner_;
};

class PopoverBox;

// The box's hairline frame, drawn over the content (a view on top, taking no touches).
class PopoverFrame : public View {
public:
    explicit PopoverFrame(PopoverBox& box)
        : box_(box) {
        setUserInteractionEnabled(false);
    }
    void drawRect(QPainter& painter, const QRectF&) override;

private:
    // A plain reference is enough because the box owns this view and draws through it only while
    // it exists.
    PopoverBox& box_;
};

// The white rounded box with its arrow; the content sits inside, clear of the arrow, cut to the
// box's rounded shape (a mask on the box), under the frame.
class PopoverBox : public View {
public:
    PopoverBox() {
        setAccessibilityIdentifier(QStringLiteral("PopoverView"));
        frame_ = std::make_shared<PopoverFrame>(*this);
        addSubview(frame_);
    }
    // The side of the box that carries the arrow, which points at the anchor: Up means that the
    // box hangs below the anchor.
    unsigned arrow = PopoverArrowDirectionUp;
    double arrowOffset = 0; // the arrow's tip along its edge, in bounds coordinates

    // The bounds less the strip taken by the arrow. A 320 x 493 box with its arrow up leaves (0,
    // 13, 320, 480), exactly the size asked for the content.
    QRectF contentRect() const {
        QRectF r = bounds();
        switch (arrow) {
        case PopoverArrowDirectionUp:
            return r.adjusted(0, kPopoverArrowHeight, 0, 0);
        case PopoverArrowDirectionDown:
            return r.adjusted(0, 0, 0, -kPopoverArrowHeight);
        case PopoverArrowDirectionLeft:
            return r.adjusted(kPopoverArrowHeight, 0, 0, 0);
        default:
            return r.adjusted(0, 0, -kPopoverArrowHeight, 0);
        }
    }
    // Gives every subview but the frame the content rectangle, then lays the frame over the whole
    // box and on top. The mask depends on the bounds, the arrow side and its offset, so a change
    // to any of them needs a new layout pass, even when the size stays the same.
    void layoutSubviews() override {
        for (const auto& sub : subviews())
            if (sub != frame_)
                sub->setFrame(contentRect());
        frame_->setFrame(bounds());
        bringSubviewToFront(frame_.get());
        setMask(QRegion(outline().toFillPolygon().toPolygon()));
        frame_->update();
    }
    // The box's outline with its arrow, in bounds coordinates.
    QPainterPath outline() const {
        const QRectF c = contentRect();
        QPainterPath path;
        path.addRoundedRect(c, kPopoverCorner, kPopoverCorner);
        // The triangle's base lies one point inside the rounded body, so the two shapes overlap
        // and unite into a single outline with no line between arrow and box.
        QPolygonF tip;
        const double half = kPopoverArrowBase / 2;
        switch (arrow) {
        case PopoverArrowDirectionUp:
            tip << QPointF(arrowOffset - half, c.top() + 1) << QPointF(arrowOffset, 0)
                << QPointF(arrowOffset + half, c.top() + 1);
            break;
        case PopoverArrowDirectionDown:
            tip << QPointF(arrowOffset - half, c.bottom() - 1) << QPointF(arrowOffset, bounds().bottom())
                << QPointF(arrowOffset + half, c.bottom() - 1);
            break;
        case PopoverArrowDirectionLeft:
            tip << QPointF(c.left() + 1, arrowOffset - half) << QPointF(0, arrowOffset)
                << QPointF(c.left() + 1, arrowOffset + half);
            break;
        default:
            tip << QPointF(c.right() - 1, arrowOffset - half) << QPointF(bounds().right(), arrowOffset)
                << QPointF(c.right() - 1, arrowOffset + half);
            break;
        }
        QPainterPath arrowPath;
        arrowPath.addPolygon(tip);
        return path.united(arrowPath);
    }
    void drawRect(QPainter& painter, const QRectF&) override {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(outline(), Qt::white);
    }

private:
    std::shared_ptr<PopoverFrame> frame_;
};

// The outline stroked twice the frame's width: the mask leaves the inner half.
void PopoverFrame::drawRect(QPainter& painter, const QRectF&) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kFrameColor, 2 * kFrameWidth));
    painter.drawPath(box_.outline());
}

// The soft shadow under the box: a view behind it, larger by the shadow's reach on every side,
// drawing the box's outline blurred and dropped a little. Takes no touches.
class PopoverShadow : public View {
public:
    explicit PopoverShadow(PopoverBox& box)
        : box_(&box) {
        setAccessibilityIdentifier(QStringLiteral("PopoverShadowView"));
        setUserInteractionEnabled(false);
    }
    // Follows the box's frame.
    void follow() {
        if (box_)
            setFrame(box_->frame().adjusted(-kShadowReach, -kShadowReach, kShadowReach, kShadowReach));
        update();
    }
    void drawRect(QPainter& painter, const QRectF&) override {
        if (!box_)
            return;
        painter.setRenderHint(QPainter::Antialiasing);
        // The outline is in the box's coordinates, while this view starts one reach further up and
        // left; shifting by the reach lines them up, and the drop moves the shadow down.
        const QPainterPath path = static_cast<PopoverBox*>(box_.data())
                                      ->outline()
                                      .translated(kShadowReach, kShadowReach + kShadowDrop);
        // Strokes of falling width, each faint: together a shadow that fades over its reach.
        constexpr int kSteps = 12;
        QColor shade(0, 0, 0);
        shade.setAlphaF(kShadowOpacity / kSteps);
        // The widths run from 28 points down to about 2.3, half of each falling outside the
        // outline. A point just outside is covered by all 12 strokes, one 8 points out by the 6
        // widest, and one beyond 14 points by none, which gives the fade.
        for (int step = kSteps; step >= 1; --step) {
            painter.setPen(
                QPen(shade, 2.0 * kShadowReach * step / kSteps, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.drawPath(path);
        }
        painter.fillPath(path, shade);
    }

private:
    // Becomes null when the box is destroyed, so a late draw or follow() does nothing with it.
    QPointer<View> box_;
};

} // namespace

PopoverController::PopoverController(std::shared_ptr<ViewController> contentViewController)
    : content_(std::move(contentViewController)) {}

PopoverController::~PopoverController() {
    if (box_)
        box_->removeFromSuperview();
    if (shadow_)
        shadow_->removeFromSuperview();
    if (layer_)
        layer_->removeFromSuperview();
}

void PopoverController::setContentViewController(std::shared_ptr<ViewController> controller) {
    content_ = std::move(controller);
}

// An explicitly set size wins over the content controller's preferred one. A size counts as empty
// when either side is zero or less, so 300 x 0 falls through to the next choice.
QSizeF PopoverController::popoverContentSize() const {
    if (!contentSize_.isEmpty())
        return contentSize_;
    if (content_ && !content_->preferredContentSize().isEmpty())
        return content_->preferredContentSize();
    return kPopoverDefaultSize;
}

// Takes effect at once when the popover is up. Setting an empty size returns to the content's
// preferred size or the default; the animation flag is ignored.
void PopoverController::setPopoverContentSize(const QSizeF& size, bool) {
    contentSize_ = size;
    if (layer_)
        place();
}

// Entries whose view no longer exists are left out, so the list may be shorter than the one set.
std::vector<View*> PopoverController::passthroughViews() const {
    std::vector<View*> views;
    for (const auto& view : passthrough_)
        if (view)
            views.push_back(view.data());
    return views;
}

void PopoverController::setPassthroughViews(const std::vector<View*>& views) {
    passthrough_.assign(views.begin(), views.end());
}

// Null unless the popover is up, as the box is created on presenting and dropped on dismissal.
View* PopoverController::popoverView() const {
    return box_.get();
}

void PopoverController::presentPopoverFromBarButtonItem(BarButtonItem& item, unsigned arrowDirections,
                                                        bool animated) {
    auto view = item.barView();
    // An item without a bar view gives nothing to point at, so the call does nothing.
    if (!view)
        return;
    presentPopoverFromRect(view->bounds(), *view, arrowDirections, animated);
}

void PopoverController::presentPopoverFromRect(const QRectF& rect, View& view, unsigned arrowDirections,
                                               bool animated) {
    Window* window = view.window();
    if (!window || !content_) {
        qWarning() << "PopoverController: cannot present: no content, or the anchor is not in a window";
        return;
    }
    // Anchor and permitted sides are stored before the test for a popover already up: presenting
    // again then only moves it to the new anchor, with no second layer and no further appearance
    // calls. Zero directions stand for any.
    anchorView_ = &view;
    anchorRect_ = rect;
    permitted_ = arrowDirections ? arrowDirections : PopoverArrowDirectionAny;
    const bool showing = layer_ != nullptr;
    if (!showing) {
        auto layer = std::make_shared<PopoverLayer>(window->bounds(), shared_from_this());
        layer->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
        layer_ = layer;
        box_ = std::make_shared<PopoverBox>();
        shadow_ = std::make_shared<PopoverShadow>(static_cast<PopoverBox&>(*box_));
        // The order matters: the shadow goes in first so that the box covers its inner part.
        layer_->addSubview(shadow_);
        layer_->addSubview(box_);
        // Begins before the content's view enters the box; the matching end comes after place(),
        // when the content has its frame.
        content_->beginAppearanceTransition(true, animated);
        box_->addSubview(content_->view()->sharedView());
        window->addSubview(layer_);
    }
    place();
    if (!showing) {
        // Captured on its own, so the controller that got the begin call also gets the end call
        // even if content_ is replaced before the next turn.
        auto content = content_;
        if (animated)
            fnd::DispatchQueue::main()->async([content] { content->endAppearanceTransition(); });
        else
            content->endAppearanceTransition();
    }
}

// Works in window coordinates: the layer fills the window, so its bounds serve as they are, while
// sheet and anchor are converted. Without an anchor view the box stays where it was.
void PopoverController::place() {
    if (!layer_ || !anchorView_ || !box_)
        return;
    // Inside the window, and inside the sheet that presents it when a sheet holds the anchor.
    QRectF room = layer_->bounds();
    if (const View* sheet = ViewController::sheetViewHolding(*anchorView_))
        room &= sheet->convertRectToView(sheet->bounds(), nullptr);
    const QRectF area = room.adjusted(kPopoverMargin, kPopoverMargin, -kPopoverMargin, -kPopoverMargin);
    const QRectF anchor = anchorView_->convertRectToView(anchorRect_, nullptr);
    const QSizeF wanted = popoverContentSize();
    struct Option {
        unsigned arrow;
        double room;   // along the arrow's axis
        double needed; // the box with its arrow along that axis
    };
    // The order is the preference: the first permitted side with enough room wins. In a 1024 x 768
    // window, an anchor from y 100 to 120 leaves 758 - 120 = 638 below, enough for 493, so the
    // arrow points up. With the anchor from 700 to 720 only 38 are left below but 690 above, so
    // the arrow points down and the box starts at y 207.
    const Option options[] = {
        {PopoverArrowDirectionUp, area.bottom() - anchor.bottom(), wanted.height() + kPopoverArrowHeight},
        {PopoverArrowDirectionDown, anchor.top() - area.top(), wanted.height() + kPopoverArrowHeight},
        {PopoverArrowDirectionLeft, area.right() - anchor.right(), wanted.width() + kPopoverArrowHeight},
        {PopoverArrowDirectionRight, anchor.left() - area.left(), wanted.width() + kPopoverArrowHeight},
    };
    const Option* chosen = nullptr;
    for (const auto& option : options)
        if ((permitted_ & option.arrow) && option.room >= option.needed) {
            chosen = &option;
            break;
        }
    // Nothing fits in full: take the permitted side with the most room, the earlier one on a tie.
    // The box is then cut to that room.
    if (!chosen)
        for (const auto& option : options)
            if ((permitted_ & option.arrow) && (!chosen || option.room > chosen->room))
                chosen = &option;
    // Reached only when the permitted mask names none of the four sides.
    if (!chosen)
        chosen = &options[0];
    arrow_ = chosen->arrow;

    auto* box = static_cast<PopoverBox*>(box_.get());
    box->arrow = arrow_;
    QRectF frame;
    const bool vertical = arrow_ == PopoverArrowDirectionUp || arrow_ == PopoverArrowDirectionDown;
    if (vertical) {
        const double width = std::min(wanted.width(), area.width());
        // Cut to the room on the chosen side and never negative. With 300 points of room instead
        // of 493 the box is 300 high and its content 287.
        const double height = std::max(0.0, std::min(wanted.height() + kPopoverArrowHeight, chosen->room));
        // Centred on the anchor, then pushed back inside the area. For an anchor centred at x 20
        // and a width of 320, -140 becomes 10.
        double x = std::clamp(anchor.center().x() - width / 2, area.left(), area.right() - width);
        const double y = arrow_ == PopoverArrowDirectionUp ? anchor.bottom() : anchor.top() - height;
        frame = QRectF(x, y, width, height);
        // The tip follows the anchor's centre but keeps the arrow's base off the rounded corners,
        // 13 + 13 = 26 points from either end. In the case above 20 - 10 = 10 is raised to 26.
        box->arrowOffset = std::clamp(anchor.center().x() - x, kPopoverCorner + kPopoverArrowBase / 2,
                                      width - kPopoverCorner - kPopoverArrowBase / 2);
    } else {
        const double height = std::min(wanted.height(), area.height());
        const double width = std::max(0.0, std::min(wanted.width() + kPopoverArrowHeight, chosen->room));
        double y = std::clamp(anchor.center().y() - height / 2, area.top(), area.bottom() - height);
        const double x = arrow_ == PopoverArrowDirectionLeft ? anchor.right() : anchor.left() - width;
        frame = QRectF(x, y, width, height);
        box->arrowOffset = std::clamp(anchor.center().y() - y, kPopoverCorner + kPopoverArrowBase / 2,
                                      height - kPopoverCorner - kPopoverArrowBase / 2);
    }
    box_->setFrame(frame);
    // Asked for explicitly because the arrow may have moved while the size stayed the same, and
    // the mask and content rectangle must follow. Layout runs before the shadow copies the box.
    box_->setNeedsLayout();
    box_->layoutIfNeeded();
    box_->update();
    static_cast<PopoverShadow*>(shadow_.get())->follow();
}

void PopoverController::repositionPopover() {
    if (!layer_)
        return;
    // The delegate works on local values, which are taken over only if the view is in a window;
    // otherwise the previous anchor stands.
    QRectF rect = anchorRect_;
    View* view = anchorView_.data();
    if (auto delegate = delegate_.lock())
        delegate->popoverControllerWillRepositionPopoverToRect(*this, rect, view);
    if (view && view->window()) {
        anchorView_ = view;
        anchorRect_ = rect;
    }
    place();
}

// Decides whether a press closes the popover. Presses within the box's rectangle, arrow strip
// included, or over a passthrough view leave it open; otherwise the delegate may refuse, and
// without a delegate it closes.
void PopoverController::layerPressed(const QPointF& windowPoint) {
    if (!layer_ || !box_)
        return;
    if (box_->convertRectToView(box_->bounds(), nullptr).contains(windowPoint))
        return;
    for (const auto& view : passthrough_)
        if (view && view->convertRectToView(view->bounds(), nullptr).contains(windowPoint))
            return;
    auto self = shared_from_this();
    if (auto delegate = delegate_.lock(); delegate && !delegate->popoverControllerShouldDismissPopover(*this))
        return;
    // The did-dismiss message goes out only on this path; a direct call to dismissPopoverAnimated
    // tells the delegate nothing. The captured self keeps the controller alive until the message
    // is sent, and the delegate is looked up at that moment.
    dismissPopoverAnimated(true, [self] {
        if (auto delegate = self->delegate_.lock())
            delegate->popoverControllerDidDismissPopover(*self);
    });
}

void PopoverController::dismissPopoverAnimated(bool animated, std::function<void()> completion) {
    // Not showing: the completion still runs, at once, so callers can rely on it.
    if (!layer_) {
        if (completion)
            completion();
        return;
    }
    auto self = shared_from_this(); // the layer's hold goes below
    auto content = content_;
    content->beginAppearanceTransition(false, animated);
    // The content's view is taken out of the box before the box is dropped, so it is free to be
    // shown again.
    if (content->isViewLoaded())
        content->view()->removeFromSuperview();
    box_->removeFromSuperview();
    box_.reset();
    shadow_->removeFromSuperview();
    shadow_.reset();
    layer_->removeFromSuperview();
    // From here the layer no longer owns the controller; self above may be the last reference and
    // carries it through the rest of the function.
    static_cast<PopoverLayer*>(layer_.get())->release();
    layer_.reset();
    arrow_ = PopoverArrowDirectionUnknown;
    // The completion comes after the content's end call. When animated, both wait for the next
    // turn, though the views are already gone; otherwise both run before this function returns.
    auto finish = [self, content, completion] {
        content->endAppearanceTransition();
        if (completion)
            completion();
    };
    if (animated)
        fnd::DispatchQueue::main()->async(finish);
    else
        finish();
}

} // namespace ui
