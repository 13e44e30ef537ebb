// A scroll view: a viewport onto content larger than itself. The content offset is the bounds'
// origin, so subviews placed in content coordinates scroll with it.
//
// Dragging (a press that moves more than 10 points vertically on content that does not take the
// press itself) scrolls the content with the finger; the mouse wheel scrolls too. Offsets stay
// between -contentInset.top and the end of the content, except while a drag pulls the content down
// past its top on a bouncing view (the rubber band, at half the finger's speed; released, it springs
// back, or starts the refresh control's refresh). The scroll delegate hears of drags and
// offset changes. Subclasses get the presses that turn out to be taps (touchEndedAsTap) and, when
// they accept, horizontal swipes (swipe...). Main thread only.
#pragma once

#include "platform/ui/View.h"

namespace ui {

class RefreshControl;
class ScrollView;

class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView& /*scrollView*/) {}
    virtual void scrollViewWillBeginDragging(ScrollView& /*scrollView*/) {}
    virtual void scrollViewDidEndDragging(ScrollView& /*scrollView*/, bool /*willDecelerate*/) {}
    virtual void scrollViewDidEndDecelerating(ScrollView& /*scrollView*/) {}
    virtual void scrollViewDidEndScrollingAnimation(ScrollView& /*scrollView*/) {}
};

class ScrollView : public View {
public:
    explicit ScrollView(const QRectF& frame = {});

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
    bool isDragging() const { return dragging_; }
    bool isTracking() const { return pressed_; }
    void touchesCancelled() override;
    // Scrolls the least needed so that `rect` (content coordinates) is visible.
    void scrollRectToVisible(const QRectF& rect, bool animated);
    // The largest vertical offset.
    double maximumOffsetY() const;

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

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void boundsSizeDidChange(const QSizeF& oldSize) override;

private:
    QPointF clamped(const QPointF& offset) const;
    // A drag past the top (bouncing): the offset set as it is, the refresh control told.
    void setPulledOffset(const QPointF& offset);
    void placeRefreshControl();

    std::shared_ptr<RefreshControl> refreshControl_;

    std::weak_ptr<ScrollViewDelegate> scrollDelegate_;
    QSizeF contentSize_;
    EdgeInsets contentInset_;
    QPointF pressPoint_; // in the viewport
    QPointF pressOffset_;
    enum class Gesture { None, Drag, Swipe } gesture_ = Gesture::None;
    bool pressed_ = false;
    bool dragging_ = false;
    bool scrollEnabled_ = true;
    bool bounces_ = true;
    bool showsIndicator_ = true;
};

} // namespace ui
