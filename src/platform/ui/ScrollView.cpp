#include "platform/ui/ScrollView.h"

#include "platform/foundation/Dispatch.h"
#include "platform/ui/RefreshControl.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QWheelEvent>
#include <cmath>

namespace ui {

namespace {
constexpr double kSlop = 10;
}

ScrollView::ScrollView(const QRectF& frame)
    : View(frame) {}

double ScrollView::maximumOffsetY() const {
    return std::max(-contentInset_.top, contentSize_.height() + contentInset_.bottom - bounds().height());
}

QPointF ScrollView::clamped(const QPointF& offset) const {
    const double maxX =
        std::max(-contentInset_.left, contentSize_.width() + contentInset_.right - bounds().width());
    return QPointF(std::clamp(offset.x(), -contentInset_.left, maxX),
                   std::clamp(offset.y(), -contentInset_.top, maximumOffsetY()));
}

void ScrollView::setContentOffset(const QPointF& offset, bool animated) {
    const QPointF target = clamped(offset);
    if (target != contentOffset()) {
        setBounds(QRectF(target, bounds().size()));
        contentOffsetDidChange();
        if (auto delegate = scrollDelegate())
            delegate->scrollViewDidScroll(*this);
    }
    if (animated) {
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

void ScrollView::setPulledOffset(const QPointF& offset) {
    if (offset == contentOffset())
        return;
    setBounds(QRectF(offset, bounds().size()));
    contentOffsetDidChange();
    if (refreshControl_)
        refreshControl_->scrollViewPulled(-contentInset_.top - offset.y());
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

void ScrollView::placeRefreshControl() {
    if (refreshControl_)
        refreshControl_->setFrame(
            QRectF(0, -RefreshControl::kHeight, bounds().width(), RefreshControl::kHeight));
}

void ScrollView::setContentSize(const QSizeF& size) {
    contentSize_ = size;
    const QPointF target = clamped(contentOffset());
    if (target != contentOffset())
        setContentOffset(target);
}

void ScrollView::setContentInset(const EdgeInsets& insets) {
    contentInset_ = insets;
    setContentOffset(contentOffset());
}

void ScrollView::scrollRectToVisible(const QRectF& rect, bool animated) {
    QPointF offset = contentOffset();
    const QRectF visible = bounds();
    if (rect.top() < visible.top())
        offset.setY(rect.top());
    else if (rect.bottom() > visible.bottom())
        offset.setY(rect.bottom() - visible.height());
    setContentOffset(offset, animated);
}

void ScrollView::boundsSizeDidChange(const QSizeF&) {
    placeRefreshControl();
    const QPointF target = clamped(contentOffset());
    if (target != contentOffset())
        setContentOffset(target);
}

void ScrollView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    pressed_ = true;
    gesture_ = Gesture::None;
    pressPoint_ = event->position();
    pressOffset_ = contentOffset();
    touchBegan(pressPoint_ + contentOffset());
}

void ScrollView::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_) {
        event->ignore();
        return;
    }
    const QPointF delta = event->position() - pressPoint_;
    if (gesture_ == Gesture::None) {
        if (std::abs(delta.x()) > kSlop && std::abs(delta.x()) > std::abs(delta.y()) &&
            swipeBegan(pressPoint_ + pressOffset_)) {
            touchCancelled();
            gesture_ = Gesture::Swipe;
        } else if (std::abs(delta.y()) > kSlop && scrollEnabled_) {
            touchCancelled();
            gesture_ = Gesture::Drag;
            dragging_ = true;
            if (auto delegate = scrollDelegate())
                delegate->scrollViewWillBeginDragging(*this);
        } else if (std::abs(delta.x()) > kSlop || std::abs(delta.y()) > kSlop) {
            touchCancelled();
            gesture_ = Gesture::Drag; // moved off: no tap, nothing to scroll
        }
    }
    if (gesture_ == Gesture::Swipe)
        swipeMoved(delta.x());
    else if (gesture_ == Gesture::Drag && dragging_) {
        const QPointF wanted(pressOffset_.x(), pressOffset_.y() - delta.y());
        const double top = -contentInset_.top;
        if (bounces_ && wanted.y() < top)
            setPulledOffset(QPointF(clamped(wanted).x(), top + (wanted.y() - top) / 2));
        else
            setContentOffset(wanted);
    }
}

void ScrollView::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressed_) {
        event->ignore();
        return;
    }
    pressed_ = false;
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
            const double pulled = -contentInset_.top - contentOffset().y();
            if (pulled > 0) {
                if (!refreshControl_ || !refreshControl_->scrollViewReleased(pulled))
                    setContentOffset(contentOffset()); // springs back into range
            }
            if (auto delegate = scrollDelegate())
                delegate->scrollViewDidEndDragging(*this, false);
        }
        break;
    }
    gesture_ = Gesture::None;
}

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
    const QPoint pixels = event->pixelDelta();
    const double dy = !pixels.isNull() ? pixels.y() : event->angleDelta().y() / 120.0 * 40.0;
    setContentOffset(contentOffset() - QPointF(0, dy));
}

} // namespace ui
