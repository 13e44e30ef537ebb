/*
 * Draws a fixed-size switch and flips it when a tracked press is released inside. The tap path
 * changes the state before it notifies anyone, so handlers read the new value from isOn(). Setters
 * repaint and send no event.
 */
#include "platform/ui/Switch.h"

#include "platform/ui/Application.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

namespace ui {

// Only the frame's position is used; its size is replaced by 51 by 31.
Switch::Switch(const QRectF& frame)
    : Control(QRectF(frame.topLeft(), QSizeF(51, 31))) {}

void Switch::setOn(bool on, bool) {
    on_ = on;
    update();
}

void Switch::setOnTintColor(const QColor& color) {
    onTint_ = color;
    update();
}

void Switch::setOffTintColor(const QColor& color) {
    offTint_ = color;
    update();
}

void Switch::setThumbTintColor(const QColor& color) {
    thumbTint_ = color;
    update();
}

void Switch::mouseReleaseEvent(QMouseEvent* event) {
    // A release with no press tracked here is ignored, so Qt can offer it to the parent widget.
    if (!isTracking()) {
        event->ignore();
        return;
    }
    const bool inside = isInsideForTracking(event->position() + bounds().topLeft());
    if (inside) {
        on_ = !on_;
        update();
    }
    // The base handler and the actions may drop the last outside reference; this one keeps the
    // switch alive until the function returns.
    const std::shared_ptr<View> keep = sharedView();
    Control::mouseReleaseEvent(event);
    if (inside)
        sendActionsForControlEvents(ControlEventValueChanged);
}

void Switch::drawRect(QPainter& painter, const QRectF& rect) {
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(rect.left() + 0.5, rect.top() + 0.5, 50, 30);
    QPainterPath path;
    path.addRoundedRect(track, 15, 15);
    painter.fillPath(path, on_ ? onTint_ : offTint_);
    // The knob is at the end of the on side: right to left, the switch is mirrored.
    const bool knobAtRight = on_ != Application::sharedApplication().isRightToLeft();
    // The knob is 28 wide with a gap of 1. On a track from 0.5 to 50.5 it starts at 21.5 on the
    // right or 1.5 on the left.
    const QRectF thumb(knobAtRight ? track.right() - 29 : track.left() + 1, track.top() + 1, 28, 28);
    painter.setPen(QPen(QColor(0, 0, 0, 60), 0.5));
    QColor thumbColor = thumbTint_;
    if (!isEnabled())
        thumbColor = thumbColor.darker(105);
    painter.setBrush(thumbColor);
    painter.drawEllipse(thumb);
    // The pale wash goes on last, so it dims the knob as well as the track.
    if (!isEnabled()) {
        painter.setOpacity(0.5);
        painter.fillPath(path, QColor(255, 255, 255, 120));
    }
}

} // namespace ui
