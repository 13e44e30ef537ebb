// The few touch recognizers the slide-out menu needs (pan with velocity, long press, swipe), each an
// event filter on its view's widget that sees the view's mouse events first, including those its
// subviews pass up. They recognize independently of each other (any two may run together); the
// action runs at each state change. Main thread only.
#pragma once

#include <QtCore/QElapsedTimer>
#include <QtCore/QObject>
#include <QtCore/QPointF>
#include <QtCore/QTimer>
#include <functional>

namespace ui {
class View;
}

namespace menugestures {

enum class State { Possible, Began, Changed, Ended, Cancelled, Failed };

class Recognizer : public QObject {
public:
    using Action = std::function<void(Recognizer&)>;

    ui::View* view() const { return view_; }
    State state() const { return state_; }
    bool isEnabled() const { return enabled_; }
    // Turning a running recognizer off cancels it (the action hears Cancelled).
    void setEnabled(bool enabled);
    // The touch's last position in the view's bounds.
    QPointF locationInView(const ui::View& view) const;
    void detach();

protected:
    Recognizer(ui::View& view, Action action);
    bool eventFilter(QObject* watched, QEvent* event) override;
    virtual void pressed() {}
    virtual void moved() {}
    virtual void released() {}
    void moveTo(State state);
    // Distance moved since the press.
    QPointF travel() const { return global_ - pressGlobal_; }

    ui::View* view_;
    Action action_;
    State state_ = State::Possible;
    QPointF global_;
    QPointF pressGlobal_;
    bool tracking_ = false;
    bool enabled_ = true;
};

// Begins once the touch moved 10 points; changes with each move; ends with the release.
class PanRecognizer : public Recognizer {
public:
    static PanRecognizer* attach(ui::View& view, Action action);
    // Points per second in the view's axes at the last event (0 when the finger rested 0.1 s).
    QPointF velocity() const { return velocity_; }

protected:
    using Recognizer::Recognizer;
    void pressed() override;
    void moved() override;
    void released() override;

private:
    QElapsedTimer clock_;
    qint64 lastMoveAt_ = 0;
    QPointF lastGlobal_;
    QPointF velocity_;
};

// Begins after the touch rested 0.5 s within 10 points; changes with moves; ends with the release.
class LongPressRecognizer : public Recognizer {
public:
    static LongPressRecognizer* attach(ui::View& view, Action action);
    static constexpr int kMinimumPressDurationMs = 500;
    // Whether it began during the current (or last) touch.
    bool recognizedInTouch() const { return recognizedInTouch_; }

protected:
    LongPressRecognizer(ui::View& view, Action action);
    void pressed() override;
    void moved() override;
    void released() override;

private:
    QTimer timer_;
    bool recognizedInTouch_ = false;
};

// Directions (bits, as the platform numbers them).
enum SwipeDirection : unsigned { SwipeRight = 1, SwipeLeft = 2, SwipeUp = 4, SwipeDown = 8 };

// Recognized (Ended) once the touch moved 30 points along the direction, more along it than across.
class SwipeRecognizer : public Recognizer {
public:
    static SwipeRecognizer* attach(ui::View& view, Action action, unsigned direction);
    unsigned direction() const { return direction_; }
    void setDirection(unsigned direction) { direction_ = direction; }

protected:
    SwipeRecognizer(ui::View& view, Action action, unsigned direction);
    void moved() override;
    void pressed() override;

private:
    unsigned direction_;
    bool done_ = false;
};

} // namespace menugestures
