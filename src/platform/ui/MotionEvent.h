// Device motion (a shake of the device) as a Qt event that windows receive.
//
// Desktops report no device motion, so nothing here produces these events on its own: whatever can
// sense a shake (tests, a future sensor source) sends a MotionEvent to a window, and the window
// hands it to its motion handlers (Window::motionBegan, motionEnded, motionCancelled) with the
// event's subtype. The event keeps the platform's numbering: event type 1 is a motion, subtype 1 a
// shake. Main thread only.
#pragma once

#include <QtCore/QEvent>

namespace ui {

class Window;

enum class EventType : int { Touches = 0, Motion = 1, RemoteControl = 2, Presses = 3 };
enum class EventSubtype : int { None = 0, MotionShake = 1 };

class MotionEvent : public QEvent {
public:
    enum class Phase { Began, Ended, Cancelled };

    MotionEvent(Phase phase, EventSubtype subtype, EventType eventType = EventType::Motion);

    // The Qt event type all motion events share (registered once).
    static QEvent::Type qtType();

    Phase phase() const { return phase_; }
    EventType eventType() const { return eventType_; }
    EventSubtype subtype() const { return subtype_; }

    // Delivers the motion to the window synchronously; whether the window took it.
    static bool send(Window& window, Phase phase, EventSubtype subtype,
                     EventType eventType = EventType::Motion);

private:
    Phase phase_;
    EventType eventType_;
    EventSubtype subtype_;
};

} // namespace ui
