// The base of controls: enabled, selected and highlighted states, and actions sent on control
// events.
//
// Touch tracking: a press highlights the control and sends TouchDown; moving in and out of it
// (with 70 points of slack, as on the platform) changes the highlight; the release sends
// TouchUpInside inside and TouchUpOutside outside. A disabled control ignores touches (they go to
// its superview). Actions run in the order they were added. Main thread only.
#pragma once

#include "platform/ui/View.h"

#include <functional>

namespace ui {

enum ControlState : unsigned {
    ControlStateNormal = 0,
    ControlStateHighlighted = 1 << 0,
    ControlStateDisabled = 1 << 1,
    ControlStateSelected = 1 << 2,
};

enum ControlEvent : unsigned {
    ControlEventTouchDown = 1 << 0,
    ControlEventTouchDownRepeat = 1 << 1,
    ControlEventTouchDragInside = 1 << 2,
    ControlEventTouchDragOutside = 1 << 3,
    ControlEventTouchDragEnter = 1 << 4,
    ControlEventTouchDragExit = 1 << 5,
    ControlEventTouchUpInside = 1 << 6,
    ControlEventTouchUpOutside = 1 << 7,
    ControlEventTouchCancel = 1 << 8,
    ControlEventValueChanged = 1 << 12,
    ControlEventPrimaryActionTriggered = 1 << 13,
    ControlEventEditingDidBegin = 1 << 16,
    ControlEventEditingChanged = 1 << 17,
    ControlEventEditingDidEnd = 1 << 18,
    ControlEventEditingDidEndOnExit = 1 << 19,
    ControlEventAllTouchEvents = 0x0FFF,
    ControlEventAllEditingEvents = 0xF0000,
    // Bits a control may give events of its own (a token field's frame changes).
    ControlEventApplicationReserved = 0x0F000000,
    ControlEventAllEvents = 0xFFFFFFFF,
};

enum class ContentHorizontalAlignment { Center, Left, Right, Fill, Leading, Trailing };
enum class ContentVerticalAlignment { Center, Top, Bottom, Fill };

class Control : public View {
public:
    using Action = std::function<void(Control&)>;

    explicit Control(const QRectF& frame = {});

    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool enabled);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);
    bool isTracking() const { return tracking_; }
    void touchesCancelled() override;
    // The state bits (ControlState); a subclass may report a state of its own (buttons pick their
    // title and image by it).
    virtual unsigned state() const;

    ContentHorizontalAlignment contentHorizontalAlignment() const { return hAlign_; }
    void setContentHorizontalAlignment(ContentHorizontalAlignment alignment);
    ContentVerticalAlignment contentVerticalAlignment() const { return vAlign_; }
    void setContentVerticalAlignment(ContentVerticalAlignment alignment);

    // Adds an action for the events (ControlEvent bits); returns an id for removeAction.
    int addAction(unsigned events, Action action);
    void removeAction(int id);
    void removeAllActions();
    // Whether any action listens to one of the events.
    bool hasActionsForControlEvents(unsigned events) const;
    void sendActionsForControlEvents(unsigned events);

protected:
    // Called whenever enabled, selected or highlighted changed.
    virtual void stateDidChange() { update(); }
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Whether `point` (in bounds coordinates) counts as inside while tracking.
    bool isInsideForTracking(const QPointF& point) const;

private:
    struct Target {
        int id;
        unsigned events;
        Action action;
    };
    std::vector<Target> targets_;
    ContentHorizontalAlignment hAlign_ = ContentHorizontalAlignment::Center;
    ContentVerticalAlignment vAlign_ = ContentVerticalAlignment::Center;
    int nextId_ = 1;
    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
    bool tracking_ = false;
    bool inside_ = false;
};

} // namespace ui
