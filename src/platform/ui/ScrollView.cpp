/*
 * Turns mouse presses, wheel turns and requests from code into a moving bounds origin, by two
 * routes. setContentOffset clamps to the scrollable range, while setPulledOffset takes the offset
 * as given, for rubber-band pulls and glide steps, and reports pulls to the refresh control. A
 * press begins with gesture_ None; the first move beyond the slop settles whether it is a swipe, a
 * drag or a drag for an enclosing scroll view, and a release without such a move is a tap. After a
 * drag, endDrag picks the resting offset and glideTo takes the content there.
 */
#include "platform/ui/ScrollView.h"

#include "platform/foundation/Dispatch.h"
#include "platform/ui/Animation.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/Window.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QVariantAnimation>
#include <QtGui/QMouseEvent>
#include <QtGui/QWheelEvent>
#include <cmath>

namespace ui {

namespace {
// The comparisons are strict: a finger exactly 10 points from the press can still end in a tap.
constexpr double kSlop = 10;
// How far a released drag glides: as far as this long at the let-go velocity.
constexpr double kGlideSeconds = 0.5;
// A flick faster than this (points per second) turns the page even when it moved less than half.
constexpr double kPagingFlickVelocity = 300;
} // namespace

ScrollView::ScrollView(const QRectF& frame)
    : View(frame) {}

ScrollView::~ScrollView() {
    // Stopping an animation short of its end does not emit finished, so no
    // scrollViewDidEndDecelerating goes out from here.
    if (glide_)
        glide_->stop();
}

// Content 1000 high with a bottom inset of 20 in a 400-point view gives 620. Content 100 high with
// a top inset of 10 would give -300, so the max returns -10, the start of the range, and the
// content cannot scroll.
double ScrollView::maximumOffsetY() const {
    return std::max(-contentInset_.top, contentSize_.height() + contentInset_.bottom - bounds().height());
}

double ScrollView::maximumOffsetX() const {
    return std::max(-contentInset_.left, contentSize_.width() + contentInset_.right - bounds().width());
}

// std::clamp requires its lower bound not to exceed the upper one; the max in maximumOffsetX and
// maximumOffsetY guarantees that even for content smaller than the view.
QPointF ScrollView::clamped(const QPointF& offset) const {
    return QPointF(std::clamp(offset.x(), -contentInset_.left, maximumOffsetX()),
                   std::clamp(offset.y(), -contentInset_.top, maximumOffsetY()));
}

// Content and insets that add up to exactly the view's width do not count as scrolling sideways.
bool ScrollView::scrollsHorizontally() const {
    return contentSize_.width() + contentInset_.left + contentInset_.right > bounds().width();
}

void ScrollView::setContentOffset(const QPointF& offset, bool animated) {
    const QPointF target = clamped(offset);
    // An offset that clamps to the present one changes nothing and is not reported, which lets
    // other methods call this freely just to bring the offset back into range.
    if (target != contentOffset()) {
        setBounds(QRectF(target, bounds().size()));
        contentOffsetDidChange();
        if (auto delegate = scrollDelegate())
            delegate->scrollViewDidScroll(*this);
    }
    // The offset has already jumped to its target; what is deferred is the notice. It is sent even
    // when the offset did not change, so a caller waiting for it is not left hanging.
    if (animated) {
        // The view may be gone by the time the block runs, so the block holds a weak reference and
        // then does nothing.
        std::weak_ptr<View> weak = weak_from_this();
        fnd::DispatchQueue::main()->async([weak] {
            if (auto self = weak.lock()) {
                auto* scroll = static_cast<ScrollView*>(self.get());
                if (auto delegate = scroll->scrollDelegate())
                    delegate->scrollViewDidEndScrollingAnimation(*scroll);
            }
        });
    }
}

// Does not clamp: callers pass offsets outside the range on purpose, or steps of a glide that may
// have started outside it.
void ScrollView::setPulledOffset(const QPointF& offset) {
    const QPointF old = contentOffset();
    if (offset == old)
        return;
    setBounds(QRectF(offset, bounds().size()));
    contentOffsetDidChange();
    // The distance above the start of the range: with a top inset of 20, an offset of -50 is a
    // pull of 30. Zero or less means not pulled.
    const double pulled = -contentInset_.top - offset.y();
    const double wasPulled = -contentInset_.top - old.y();
    // Testing the old pull as well lets the control hear a final 0 on the step that brings the
    // content back into range.
    if (refreshControl_ && offset.y() != old.y() && (pulled > 0 || wasPulled > 0))
        refreshControl_->scrollViewPulled(std::max(0.0, pulled));
    if (auto delegate = scrollDelegate())
        delegate->scrollViewDidScroll(*this);
}

void ScrollView::setRefreshControl(const std::shared_ptr<RefreshControl>& control) {
    if (refreshControl_)
        refreshControl_->removeFromSuperview();
    refreshControl_ = control;
    if (control) {
        insertSubviewAtIndex(control, 0);
        placeRefreshControl();
    }
}

// The control ends where the content begins, at y 0, so pulling down uncovers it from its bottom
// edge. The width follows the view, hence the call from boundsSizeDidChange too.
void ScrollView::placeRefreshControl() {
    if (refreshControl_)
        refreshControl_->setFrame(
            QRectF(0, -RefreshControl::kHeight, bounds().width(), RefreshControl::kHeight));
}

// Shorter content can leave the offset past the new end. During a glide the check is left to
// glideTo's finish, which clamps against the size in force by then.
void ScrollView::setContentSize(const QSizeF& size) {
    contentSize_ = size;
    if (glide_)
        return; // a glide past the edge springs back by itself
    const QPointF target = clamped(contentOffset());
    if (target != contentOffset())
        setContentOffset(target);
}

// Setting the same offset again clamps it to the new range: at offset -64, lowering the top inset
// from 64 to 0 moves the content to 0, while at offset 0 raising it to 64 moves nothing.
void ScrollView::setContentInset(const EdgeInsets& insets) {
    contentInset_ = insets;
    setContentOffset(contentOffset());
}

// With 100 to 500 visible, a rect from 480 to 560 gives the offset 560 - 400 = 160. A rect that
// sticks out at both ends is aligned by its top, since that is tested first.
void ScrollView::scrollRectToVisible(const QRectF& rect, bool animated) {
    QPointF offset = contentOffset();
    const QRectF visible = bounds();
    if (rect.top() < visible.top())
        offset.setY(rect.top());
    else if (rect.bottom() > visible.bottom())
        offset.setY(rect.bottom() - visible.height());
    setContentOffset(offset, animated);
}

// A taller view lowers the largest offset: 1000 points of content at offset 600 must move to 400
// when the height grows from 400 to 600.
void ScrollView::boundsSizeDidChange(const QSizeF&) {
    placeRefreshControl();
    const QPointF target = clamped(contentOffset());
    if (target != contentOffset())
        setContentOffset(target);
}

// ---------------------------------------------------------------- gliding

void ScrollView::stopDecelerating() {
    if (glide_) {
        glide_->stop();
        delete glide_.data();
    }
    // Clearing the flag also silences a finish already queued on the main loop by glideTo's
    // unanimated path, which checks it before doing anything.
    decelerating_ = false;
}

// Moves to the target in `duration` seconds and reports the start and the end. Any earlier glide
// is stopped first, so two animations do not compete for the offset.
void ScrollView::glideTo(const QPointF& target, double duration) {
    stopDecelerating();
    decelerating_ = true;
    if (auto delegate = scrollDelegate())
        delegate->scrollViewWillBeginDecelerating(*this);
    std::weak_ptr<View> weak = weak_from_this();
    auto finish = [weak] {
        auto self = std::static_pointer_cast<ScrollView>(weak.lock());
        // Nothing to finish when the view is gone or a press, a wheel turn or another caller has
        // stopped the glide.
        if (!self || !self->decelerating_)
            return;
        self->decelerating_ = false;
        self->setContentOffset(self->contentOffset()); // the content may have shrunk meanwhile
        if (auto delegate = self->scrollDelegate())
            delegate->scrollViewDidEndDecelerating(*self);
    };
    // Without animation the content jumps, but the end is still reported on a later turn of the
    // main loop, so the delegate hears begin, scroll and end in the same order as for a real
    // glide.
    if (!Animation::areAnimationsEnabled() || duration <= 0) {
        setPulledOffset(target);
        fnd::DispatchQueue::main()->async(finish);
        return;
    }
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(contentOffset());
    animation->setEndValue(target);
    animation->setDuration(int(duration * 1000));
    animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setPulledOffset(value.toPointF()); });
    connect(animation, &QVariantAnimation::finished, this, [animation, finish] {
        // Deleted later rather than at once, because this handler runs inside the animation's own
        // signal.
        animation->deleteLater();
        finish();
    });
    glide_ = animation;
    animation->start();
}

// ---------------------------------------------------------------- touches

void ScrollView::sample(const QMouseEvent& event) {
    // Shared by all scroll views and used for events that carry no timestamp, so that their
    // samples still advance in milliseconds.
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    const qint64 ms = event.timestamp() ? qint64(event.timestamp()) : clock.elapsed();
    finger_.add(ms, event.position());
}

QPointF ScrollView::fingerVelocity() const {
    return finger_.velocity();
}

void ScrollView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    // A press catches gliding content where it is, before pressOffset_ records the offset the drag
    // starts from.
    stopDecelerating();
    // A handover left from an earlier press would divert this press's moves to the other view.
    handedTo_ = nullptr;
    pressed_ = true;
    gesture_ = Gesture::None;
    dragsX_ = dragsY_ = false;
    pressPoint_ = event->position();
    pressOffset_ = contentOffset();
    finger_.clear();
    sample(*event);
    touchBegan(pressPoint_ + contentOffset());
}

void ScrollView::mouseMoveEvent(QMouseEvent* event) {
    // Qt keeps sending the moves to the widget that got the press, so after a handover they have
    // to be passed on from here.
    if (handedTo_) {
        forward(*handedTo_, *event);
        return;
    }
    if (!pressed_) {
        event->ignore();
        return;
    }
    sample(*event);
    const QPointF delta = event->position() - pressPoint_;
    if (gesture_ == Gesture::None) {
        // A move of (12, 5) is sideways; (12, 14) is not, as the vertical part is larger.
        const bool sideways = std::abs(delta.x()) > kSlop && std::abs(delta.x()) > std::abs(delta.y());
        const bool horizontal = scrollsHorizontally();
        const bool taller =
            contentSize_.height() + contentInset_.top + contentInset_.bottom > bounds().height();
        // Content that scrolls sideways and fits the height does not drag vertically.
        const bool vertical = !horizontal || taller;
        // The highlight is undone and the drag flags are set before the delegate is called, so
        // isDragging() is already true for it.
        auto beginDrag = [&](bool x, bool y) {
            touchCancelled();
            gesture_ = Gesture::Drag;
            dragging_ = true;
            dragsX_ = x;
            dragsY_ = y;
            if (keyboardDismissMode_ == ScrollViewKeyboardDismissMode::OnDrag)
                if (Window* w = window())
                    w->endEditing(true);
            if (auto delegate = scrollDelegate())
                delegate->scrollViewWillBeginDragging(*this);
        };
        // A swipe is tried before scrolling and regardless of scrollEnabled_. A sideways move
        // leaves this chain settled or handed over whatever the answer, so swipeBegan is asked at
        // most once per press.
        if (sideways && swipeBegan(pressPoint_ + pressOffset_)) {
            touchCancelled();
            gesture_ = Gesture::Swipe;
        } else if (sideways && scrollEnabled_ && horizontal) {
            beginDrag(true, taller);
        } else if (std::abs(delta.y()) > kSlop && scrollEnabled_ && vertical) {
            beginDrag(horizontal, true);
        } else if (sideways && !horizontal && handOverSidewaysDrag(*event)) {
            return;
        } else if (std::abs(delta.x()) > kSlop || std::abs(delta.y()) > kSlop) {
            // dragging_ stays false, so the release neither taps nor reports the end of a drag.
            touchCancelled();
            gesture_ = Gesture::Drag; // moved off: no tap, nothing to scroll
        }
    }
    if (gesture_ == Gesture::Swipe) {
        swipeMoved(delta.x());
    } else if (gesture_ == Gesture::Drag && dragging_) {
        // Computed from the press rather than the previous move, so rounding and clamping do not
        // add up. From offset 100, a finger 30 points lower gives 70; an axis that does not drag
        // keeps its starting offset.
        QPointF wanted(dragsX_ ? pressOffset_.x() - delta.x() : pressOffset_.x(),
                       dragsY_ ? pressOffset_.y() - delta.y() : pressOffset_.y());
        const QPointF inRange = clamped(wanted);
        if (!bounces_) {
            setContentOffset(wanted);
            return;
        }
        // Past an edge the content follows at half the finger's speed; past the bottom it stops.
        QPointF shown(inRange.x() + (wanted.x() - inRange.x()) / 2, inRange.y());
        const double top = -contentInset_.top;
        // With the top at 0, a wanted offset of -60 is shown as -30.
        if (wanted.y() < top)
            shown.setY(top + (wanted.y() - top) / 2);
        if (shown == inRange)
            setContentOffset(inRange);
        else
            setPulledOffset(shown);
    }
}

// The velocity is in content terms. With deceleration on, 1000 points per second proposes a rest
// 500 points further on.
void ScrollView::endDrag(const QPointF& velocity) {
    QPointF proposed = contentOffset();
    if (decelerationEnabled_)
        proposed += velocity * kGlideSeconds;
    if (pagingEnabled_) {
        const QSizeF page = bounds().size();
        // With pages of 300, a drag from 300 to 420 rounds 1.4 to page 1 and returns to 300, but
        // at 400 points per second it goes to page 2, at 600. The clamp holds a long drag to one
        // page either side of its start.
        auto snap = [&](double start, double now, double v, double size) {
            if (size <= 0)
                return now;
            const double from = std::round(start / size);
            double to = std::round(now / size);
            if (v > kPagingFlickVelocity)
                to = from + 1;
            else if (v < -kPagingFlickVelocity)
                to = from - 1;
            return std::clamp(to, from - 1, from + 1) * size;
        };
        proposed = QPointF(dragsX_ ? snap(pressOffset_.x(), contentOffset().x(), velocity.x(), page.width())
                                   : proposed.x(),
                           dragsY_ ? snap(pressOffset_.y(), contentOffset().y(), velocity.y(), page.height())
                                   : proposed.y());
    }
    QPointF target = targetContentOffsetForDrag(clamped(proposed), velocity);
    if (auto delegate = scrollDelegate())
        delegate->scrollViewWillEndDragging(*this, velocity, target);
    // The delegate may have written any offset, so the range is enforced again.
    target = clamped(target);
    // Content let go while pulled past a side edge glides back through here: its offset is out of
    // range, so it differs from the clamped target.
    const bool glides = target != contentOffset();
    if (auto delegate = scrollDelegate())
        delegate->scrollViewDidEndDragging(*this, glides);
    if (glides) {
        // Longer ways take longer: 400 points glide for 0.5 seconds, and from 1000 points on the
        // time stays at 0.8.
        const double distance =
            std::hypot(target.x() - contentOffset().x(), target.y() - contentOffset().y());
        glideTo(target, pagingEnabled_ ? 0.3 : std::min(0.8, 0.3 + distance / 2000));
    }
}

bool ScrollView::handOverSidewaysDrag(const QMouseEvent& event) {
    ScrollView* outer = nullptr;
    for (QWidget* widget = parentWidget(); widget && !outer; widget = widget->parentWidget())
        if (auto* candidate = dynamic_cast<ScrollView*>(widget);
            candidate && candidate->scrollEnabled_ && candidate->scrollsHorizontally())
            outer = candidate;
    if (!outer)
        return false;
    touchCancelled();
    // With pressed_ cleared, later moves are ignored here should the outer view be destroyed,
    // since handedTo_ then reads null.
    pressed_ = false;
    gesture_ = Gesture::None;
    handedTo_ = outer;
    outer->stopDecelerating();
    outer->handedTo_ = nullptr;
    outer->pressed_ = true;
    outer->gesture_ = Gesture::None;
    outer->dragsX_ = outer->dragsY_ = false;
    // Subtracting the finger's movement so far gives the global point of the original press. The
    // outer view thus sees the whole distance, already beyond the slop, and can start its drag on
    // the event forwarded below.
    outer->pressPoint_ = outer->mapFromGlobal(event.globalPosition() - (event.position() - pressPoint_));
    outer->pressOffset_ = outer->contentOffset();
    outer->finger_.clear();
    forward(*outer, event);
    return true;
}

void ScrollView::forward(ScrollView& to, const QMouseEvent& event) {
    // Positions through the screen: the view that got the press moves with the content it hands over.
    QMouseEvent moved(event.type(), to.mapFromGlobal(event.globalPosition()), event.scenePosition(),
                      event.globalPosition(), event.button(), event.buttons(), event.modifiers());
    // A newly built event has no timestamp; without the copy, sample would fall back to its own
    // clock and the velocity would rest on other times than the event's.
    moved.setTimestamp(event.timestamp());
    if (event.type() == QEvent::MouseButtonRelease)
        to.mouseReleaseEvent(&moved);
    else
        to.mouseMoveEvent(&moved);
}

void ScrollView::mouseReleaseEvent(QMouseEvent* event) {
    if (handedTo_) {
        const QPointer<ScrollView> to = handedTo_;
        handedTo_ = nullptr;
        if (to)
            forward(*to, *event);
        return;
    }
    if (!pressed_) {
        event->ignore();
        return;
    }
    sample(*event);
    pressed_ = false;
    // A callback below may drop the view's last other owner; this reference keeps it alive until
    // gesture_ is reset.
    const std::shared_ptr<View> keep = sharedView();
    const QPointF delta = event->position() - pressPoint_;
    switch (gesture_) {
    case Gesture::None:
        touchEndedAsTap(event->position() + contentOffset());
        break;
    case Gesture::Swipe:
        swipeEnded(delta.x());
        break;
    case Gesture::Drag:
        if (dragging_) {
            dragging_ = false;
            // A pull past the top does not go through endDrag: the refresh control may keep the
            // content pulled, and if it declines, clamping puts it back. Either way the delegate
            // hears that no deceleration follows.
            const double pulled = -contentInset_.top - contentOffset().y();
            if (pulled > 0) {
                if (!refreshControl_ || !refreshControl_->scrollViewReleased(pulled))
                    setContentOffset(contentOffset()); // springs back into range
                if (auto delegate = scrollDelegate())
                    delegate->scrollViewDidEndDragging(*this, false);
            } else {
                const QPointF finger = fingerVelocity();
                // The signs flip because the content offset grows as the finger moves up or left.
                // An axis that was not dragged gets 0, so stray finger movement cannot make it
                // glide.
                endDrag(QPointF(dragsX_ ? -finger.x() : 0, dragsY_ ? -finger.y() : 0));
            }
        }
        break;
    }
    gesture_ = Gesture::None;
}

// Ends the press without a tap or a glide; a drag in progress is clamped back into range and
// reported as ended.
void ScrollView::touchesCancelled() {
    if (!pressed_)
        return;
    pressed_ = false;
    gesture_ = Gesture::None;
    touchCancelled();
    if (dragging_) {
        dragging_ = false;
        setContentOffset(contentOffset());
        if (auto delegate = scrollDelegate())
            delegate->scrollViewDidEndDragging(*this, false);
    }
}

void ScrollView::wheelEvent(QWheelEvent* event) {
    if (!scrollEnabled_) {
        event->ignore();
        return;
    }
    event->accept();
    stopDecelerating();
    const QPoint pixels = event->pixelDelta();
    // Qt reports 120 for one notch of a common wheel, which makes 40 points here; a pixel delta,
    // where the device gives one, is used as it is. A notch of -120 raises the offset by 40.
    const double dy = !pixels.isNull() ? pixels.y() : event->angleDelta().y() / 120.0 * 40.0;
    const double dx = !pixels.isNull() ? pixels.x() : event->angleDelta().x() / 120.0 * 40.0;
    setContentOffset(contentOffset() - QPointF(scrollsHorizontally() ? dx : 0, dy));
}

} // namespace ui
