/*
 * Turns left-button mouse events into control states and calls to registered actions. A press
 * starts tracking, moves switch the highlight as the pointer crosses an enlarged border, and a
 * release or cancellation ends tracking. The state setters call stateDidChange only when their
 * flag really changes, and each action runs when its event mask shares a bit with the events sent.
 */
#include "platform/ui/Control.h"

#include <QtGui/QMouseEvent>

namespace ui {

Control::Control(const QRectF& frame)
    : View(frame) {}

void Control::setEnabled(bool enabled) {
    if (enabled_ == enabled)
        return;
    enabled_ = enabled;
    // Cleared directly rather than through setHighlighted, so that disabling a highlighted control
    // calls stateDidChange once, with both flags already changed.
    if (!enabled && highlighted_)
        highlighted_ = false;
    stateDidChange();
}

void Control::setSelected(bool selected) {
    if (selected_ == selected)
        return;
    selected_ = selected;
    stateDidChange();
}

void Control::setHighlighted(bool highlighted) {
    if (highlighted_ == highlighted)
        return;
    highlighted_ = highlighted;
    stateDidChange();
}

unsigned Control::state() const {
    unsigned state = ControlStateNormal;
    if (highlighted_)
        state |= ControlStateHighlighted;
    if (!enabled_)
        state |= ControlStateDisabled;
    if (selected_)
        state |= ControlStateSelected;
    return state;
}

void Control::setContentHorizontalAlignment(ContentHorizontalAlignment alignment) {
    hAlign_ = alignment;
    setNeedsLayout();
}

void Control::setContentVerticalAlignment(ContentVerticalAlignment alignment) {
    vAlign_ = alignment;
    setNeedsLayout();
}

int Control::addAction(unsigned events, Action action) {
    const int id = nextId_++;
    targets_.push_back({id, events, std::move(action)});
    return id;
}

// An unknown id removes nothing. Ids come from a counter, so removing one action leaves the other
// ids valid.
void Control::removeAction(int id) {
    std::erase_if(targets_, [id](const Target& t) { return t.id == id; });
}

void Control::removeAllActions() {
    targets_.clear();
}

bool Control::hasActionsForControlEvents(unsigned events) const {
    return std::any_of(targets_.begin(), targets_.end(),
                       [events](const Target& t) { return (t.events & events) != 0; });
}

void Control::sendActionsForControlEvents(unsigned events) {
    // Actions may remove the control (and so this object): keep it alive, and copy the list.
    const std::shared_ptr<View> keep = sharedView();
    // With the copy, an action added during this send waits for the next one, and an action
    // removed during it still runs.
    const auto targets = targets_;
    for (const Target& target : targets)
        if ((target.events & events) && target.action)
            target.action(*this);
}

// The margin lets a finger or pointer stray without losing the press: bounds of 100 by 40 at the
// origin accept x from -70 to 170 and y from -70 to 110.
bool Control::isInsideForTracking(const QPointF& point) const {
    return bounds().adjusted(-70, -70, 70, 70).contains(point);
}

void Control::mousePressEvent(QMouseEvent* event) {
    if (!enabled_ || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    tracking_ = true;
    inside_ = true;
    setHighlighted(true);
    sendActionsForControlEvents(ControlEventTouchDown);
}

void Control::mouseMoveEvent(QMouseEvent* event) {
    if (!tracking_) {
        event->ignore();
        return;
    }
    // The event position counts from the view's corner, so the bounds' origin is added before
    // comparing with bounds().
    const bool inside = isInsideForTracking(event->position() + bounds().topLeft());
    if (inside != inside_) {
        inside_ = inside;
        setHighlighted(inside);
        sendActionsForControlEvents(inside ? ControlEventTouchDragEnter : ControlEventTouchDragExit);
    }
    // A move that crosses the border sends two events, such as the exit and then the outside drag.
    sendActionsForControlEvents(inside ? ControlEventTouchDragInside : ControlEventTouchDragOutside);
}

void Control::mouseReleaseEvent(QMouseEvent* event) {
    if (!tracking_) {
        event->ignore();
        return;
    }
    tracking_ = false;
    const bool inside = isInsideForTracking(event->position() + bounds().topLeft());
    const std::shared_ptr<View> keep = sharedView();
    setHighlighted(false);
    sendActionsForControlEvents(inside ? ControlEventTouchUpInside : ControlEventTouchUpOutside);
}

// Sends no event to the actions; with tracking off, a later release is ignored too.
void Control::touchesCancelled() {
    if (!tracking_)
        return;
    tracking_ = false;
    setHighlighted(false);
}

} // namespace ui
