/*
 * Turns the pull distance reported by a scroll view into a progress arc and, on release, into a
 * refresh. Starts by the user and by code meet in setRefreshing, which alone switches the spinner
 * and the scroll view's inset. The arc is drawn only while not refreshing, so it and the spinner
 * share one place.
 */
#include "platform/ui/RefreshControl.h"

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/ScrollView.h"

#include <QtGui/QPainter>
#include <algorithm>

namespace ui {

RefreshControl::RefreshControl()
    : Control(QRectF(0, -kHeight, 320, kHeight)) {
    setAccessibilityIdentifier(QStringLiteral("refreshControl"));
    setAutoresizingMask(AutoresizingFlexibleWidth);
    spinner_ = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::Gray);
    spinner_->setHidesWhenStopped(true);
    addSubview(spinner_);
}

ScrollView* RefreshControl::scrollView() const {
    return dynamic_cast<ScrollView*>(superview());
}

void RefreshControl::setTitle(const QString& title) {
    title_ = title;
    update();
}

void RefreshControl::setRefreshing(bool refreshing) {
    // A repeated start must stop here, or the top inset would grow by another 60.
    if (refreshing_ == refreshing)
        return;
    refreshing_ = refreshing;
    if (refreshing)
        spinner_->startAnimating();
    else
        spinner_->stopAnimating();
    progress_ = 0;
    ScrollView* scroll = scrollView();
    // With a top inset of 20, starting gives 80 and scrolls to y = -80; ending takes off the 60
    // recorded in addedInset_ and gives 20 again. If nothing was added, ending leaves the inset
    // alone.
    if (scroll && (refreshing || addedInset_ > 0)) {
        EdgeInsets insets = scroll->contentInset();
        insets.top += refreshing ? kHeight : -addedInset_;
        addedInset_ = refreshing ? kHeight : 0;
        scroll->setContentInset(insets);
        if (refreshing)
            scroll->setContentOffset(QPointF(scroll->contentOffset().x(), -insets.top));
    }
    update();
}

void RefreshControl::beginRefreshing() {
    setRefreshing(true);
}

void RefreshControl::endRefreshing() {
    setRefreshing(false);
}

void RefreshControl::scrollViewPulled(double distance) {
    if (refreshing_)
        return;
    progress_ = std::clamp(distance / kHeight, 0.0, 1.0);
    update();
}

bool RefreshControl::scrollViewReleased(double distance) {
    // A pull of exactly 60 starts a refresh; a disabled control never starts one this way.
    if (refreshing_ || distance < kHeight || !isEnabled()) {
        progress_ = 0;
        update();
        return false;
    }
    // An action may drop the last other reference to this control, so one is held until the
    // return. Refreshing is set before the actions run, so an action may call endRefreshing at
    // once.
    const std::shared_ptr<View> keep = sharedView();
    setRefreshing(true);
    sendActionsForControlEvents(ControlEventValueChanged);
    return true;
}

void RefreshControl::layoutSubviews() {
    const QRectF b = bounds();
    spinner_->setCenter(QPointF(b.center().x(), title_.isEmpty() ? b.center().y() : b.top() + 22));
}

void RefreshControl::drawRect(QPainter& painter, const QRectF& rect) {
    const QColor colour = tintColor().isValid() ? QColor(128, 128, 128) : QColor(128, 128, 128);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!refreshing_ && progress_ > 0) {
        // The pull so far: an arc that closes as the threshold comes near.
        const QRectF ring(rect.center().x() - 10,
                          (title_.isEmpty() ? rect.center().y() : rect.top() + 22) - 10, 20, 20);
        painter.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap));
        // Qt counts angles in sixteenths of a degree, with negative spans clockwise: from the top,
        // progress 0.5 sweeps -2880, half a circle.
        painter.drawArc(ring, 90 * 16, -int(progress_ * 360 * 16));
    }
    if (!title_.isEmpty()) {
        painter.setPen(colour);
        painter.drawText(QRectF(rect.left(), rect.top() + 36, rect.width(), 20), Qt::AlignCenter, title_);
    }
}

} // namespace ui
