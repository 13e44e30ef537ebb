// A scroll view: a viewport onto content larger than itself. The content offset is the bounds'
// origin, so subviews placed in content coordinates scroll with it.
//
// Dragging (a press that moves more than 10 points on content that does not take the press itself)
// scrolls the content with the finger: vertically, and sideways when the content is wider than the
// view (then a view whose content fits its height does not drag vertically). The mouse wheel
// scrolls too. Offsets stay between -contentInset and the end of the content, except while a drag
// pulls past an edge of a bouncing view (the rubber band, at half the finger's speed): pulled down
// past the top it springs back or starts the refresh control's refresh; pulled sideways it springs
// back when let go.
//
// Letting go: the delegate is told the finger's velocity (points per second in content terms, from
// the events' own timestamps over the last 100 ms) and the offset where the content will come to
// rest, which it may change (scrollViewWillEndDragging). That offset is where the finger left it,
// or, when deceleration is on, as far again as half a second at the let-go velocity goes; with
// paging on, the next page in the flick's direction (one page at most) or the nearest one. A
// subclass may adjust it first (targetContentOffsetForDrag: a collection view asks its layout).
// When the resting offset differs from the present one the content glides there (decelerating),
// reporting every step and scrollViewDidEndDecelerating at the end; a press stops it where it is.
//
// With keyboard dismissal on drag, a drag that starts ends the editing in the window. The scroll
// delegate hears of drags and offset changes. Subclasses get the presses that turn out to be taps
// (touchEndedAsTap) and, when they accept, horizontal swipes (swipe...). Main thread only.
#pragma once

#include "platform/ui/VelocityTracker.h"
#include "platform/ui/View.h"

#include <QtCore/QPointer>
#include <deque>

class QVariantAnimation;

namespace ui {

class RefreshControl;
class ScrollView;

class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView& /*scrollView*/) {}
    virtual void scrollViewWillBeginDragging(ScrollView& /*scrollView*/) {}
    // The finger let go with `velocity` (points per second); `targetContentOffset` is where the
    // content will come to rest, and may be changed.
    virtual void scrollViewWillEndDragging(ScrollView& /*scrollView*/, const QPointF& /*velocity*/,
                                           QPointF& /*targetContentOffset*/) {}
    virtual void scrollViewDidEndDragging(ScrollView& /*scrollView*/, bool /*willDecelerate*/) {}
    virtual void scrollViewWillBeginDecelerating(ScrollView& /*scrollView*/) {}
    virtual void scrollViewDidEndDecelerating(ScrollView& /*scrollView*/) {}
    virtual void scrollViewDidEndScrollingAnimation(ScrollView& /*scrollView*/) {}
};

enum class ScrollViewKeyboardDismissMode { None, OnDrag };

class ScrollView : public View {
public:
    explicit ScrollView(const QRectF& frame = {});
    ~ScrollView() override;

    QPointF contentOffset() const { return bounds().topLeft(); }
    // Moves the content (clamped to the scrollable range); animated offsets also report the end of
    // the scrolling animation on a later turn of the main loop.
    void setContentOffset(const QPointF& offset, bool animated = false);
    QSizeF contentSize() const { return contentSize_; }
    void setContentSize(const QSizeF& size);
    EdgeInsets contentInset() const { return contentInset_; }
    void setContentInset(const EdgeInsets& insets);
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool enabled) { scrollEnabled_ = enabled; }
    bool bounces() const { return bounces_; }
    void setBounces(bool bounces) { bounces_ = bounces; }
    bool showsVerticalScrollIndicator() const { return showsIndicator_; }
    void setShowsVerticalScrollIndicator(bool shows) { showsIndicator_ = shows; }
    bool showsHorizontalScrollIndicator() const { return showsHorizontalIndicator_; }
    void setShowsHorizontalScrollIndicator(bool shows) { showsHorizontalIndicator_ = shows; }
    // Off by default: the content stops where the finger lets go (collection views turn it on).
    bool isDecelerationEnabled() const { return decelerationEnabled_; }
    void setDecelerationEnabled(bool enabled) { decelerationEnabled_ = enabled; }
    // Drags come to rest on multiples of the view's size.
    bool isPagingEnabled() const { return pagingEnabled_; }
    void setPagingEnabled(bool enabled) { pagingEnabled_ = enabled; }
    ScrollViewKeyboardDismissMode keyboardDismissMode() const { return keyboardDismissMode_; }
    void setKeyboardDismissMode(ScrollViewKeyboardDismissMode mode) { keyboardDismissMode_ = mode; }
    bool isDragging() const { return dragging_; }
    bool isTracking() const { return pressed_; }
    bool isDecelerating() const { return decelerating_; }
    // Stops a glide where it is (scrollViewDidEndDecelerating is not sent).
    void stopDecelerating();
    void touchesCancelled() override;
    // Scrolls the least needed so that `rect` (content coordinates) is visible.
    void scrollRectToVisible(const QRectF& rect, bool animated);
    // The largest vertical and horizontal offsets.
    double maximumOffsetY() const;
    double maximumOffsetX() const;

    // The pull-to-refresh control above the content (null: none); the scroll view holds it as a
    // subview and sizes it to its width.
    RefreshControl* refreshControl() const { return refreshControl_.get(); }
    void setRefreshControl(const std::shared_ptr<RefreshControl>& control);

    std::shared_ptr<ScrollViewDelegate> scrollDelegate() const { return scrollDelegate_.lock(); }
    void setScrollDelegate(const std::weak_ptr<ScrollViewDelegate>& delegate) { scrollDelegate_ = delegate; }

protected:
    // Called after every change of the offset, before the delegate hears of it.
    virtual void contentOffsetDidChange() {}
    // A press on the content (content coordinates); subclasses highlight what is under it.
    virtual void touchBegan(const QPointF& /*point*/) {}
    // The press became a drag or a swipe: undo any highlight.
    virtual void touchCancelled() {}
    // The press ended without moving: a tap.
    virtual void touchEndedAsTap(const QPointF& /*point*/) {}
    // Whether a horizontal move from `point` starts a swipe (instead of nothing).
    virtual bool swipeBegan(const QPointF& /*point*/) { return false; }
    virtual void swipeMoved(double /*dx*/) {}
    virtual void swipeEnded(double /*dx*/) {}
    // Where a drag let go with `velocity` comes to rest, before the delegate is asked; the base
    // keeps the proposal.
    virtual QPointF targetContentOffsetForDrag(const QPointF& proposed, const QPointF& /*velocity*/) {
        return proposed;
    }

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void boundsSizeDidChange(const QSizeF& oldSize) override;

private:
    QPointF clamped(const QPointF& offset) const;
    // A drag past an edge (bouncing): the offset set as it is; the refresh control told of a pull
    // past the top.
    void setPulledOffset(const QPointF& offset);
    void placeRefreshControl();
    bool scrollsHorizontally() const;
    // The finger's velocity in viewport points per second over the last 100 ms.
    QPointF fingerVelocity() const;
    void sample(const QMouseEvent& event);
    // Let go of a drag that did not end in a pull past the top.
    void endDrag(const QPointF& velocity);
    void glideTo(const QPointF& target, double duration);
    // A sideways drag over content that does not scroll sideways goes on as a drag of the nearest
    // enclosing scroll view that does (a page's vertical area inside a horizontal strip); false when
    // there is none.
    bool handOverSidewaysDrag(const QMouseEvent& event);
    static void forward(ScrollView& to, const QMouseEvent& event);

    std::shared_ptr<RefreshControl> refreshControl_;

    std::weak_ptr<ScrollViewDelegate> scrollDelegate_;
    QSizeF contentSize_;
    EdgeInsets contentInset_;
    QPointF pressPoint_; // in the viewport
    QPointF pressOffset_;
    enum class Gesture { None, Drag, Swipe } gesture_ = Gesture::None;
    VelocityTracker finger_;
    QPointer<QVariantAnimation> glide_;
    QPointer<ScrollView> handedTo_; // the scroll view this press's drag was handed to
    ScrollViewKeyboardDismissMode keyboardDismissMode_ = ScrollViewKeyboardDismissMode::None;
    bool pressed_ = false;
    bool dragging_ = false;
    bool dragsX_ = false;
    bool dragsY_ = false;
    bool decelerating_ = false;
    bool scrollEnabled_ = true;
    bool bounces_ = true;
    bool showsIndicator_ = true;
    bool showsHorizontalIndicator_ = true;
    bool decelerationEnabled_ = false;
    bool pagingEnabled_ = false;
};

} // namespace ui
