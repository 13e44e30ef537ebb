/*
 * Turns a view's mouse events into gesture states. The base class filters the events, records the
 * press and current positions in global coordinates, and calls pressed, moved and released; the
 * subclasses decide there when to change state. moveTo stores the state and then runs the action,
 * while a failure is written to the state directly and so stays silent. A press starts each touch
 * afresh from Possible.
 */
#include "ui/home/MenuGestures.h"

#include "platform/ui/View.h"

#include <QtGui/QMouseEvent>
#include <cmath>

namespace menugestures {

namespace {
constexpr double kPanHysteresis = 10;
constexpr double kSwipeDistance = 30;
constexpr qint64 kRestingMs = 100;
} // namespace

// The view is the QObject parent, so it deletes the recognizer with itself; callers of attach()
// need not own the result.
Recognizer::Recognizer(ui::View& view, Action action)
    : QObject(&view)
    , view_(&view)
    , action_(std::move(action)) {
    view.installEventFilter(this);
}

void Recognizer::detach() {
    if (view_)
        view_->removeEventFilter(this);
    view_ = nullptr;
}

void Recognizer::setEnabled(bool enabled) {
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    // The action runs with isEnabled() already false. A touch that had not begun is dropped
    // without a call.
    if (!enabled && (state_ == State::Began || state_ == State::Changed))
        moveTo(State::Cancelled);
    // The rest of this touch is ignored even if the recognizer is turned on again before the
    // release.
    if (!enabled)
        tracking_ = false;
}

QPointF Recognizer::locationInView(const ui::View& view) const {
    // Adds the bounds origin to the widget position: with bounds starting at (0, 100), widget
    // point (5, 7) becomes (5, 107).
    return QPointF(view.mapFromGlobal(global_.toPoint())) + view.bounds().topLeft();
}

void Recognizer::moveTo(State state) {
    state_ = state;
    if (action_)
        action_(*this);
}

bool Recognizer::eventFilter(QObject*, QEvent* event) {
    if (!view_ || !enabled_)
        return false;
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    global_ = mouse->globalPosition();
    if (type == QEvent::MouseButtonPress) {
        tracking_ = true;
        state_ = State::Possible;
        pressGlobal_ = global_;
        pressed();
    } else if (type == QEvent::MouseMove && tracking_ && (mouse->buttons() & Qt::LeftButton)) {
        moved();
    } else if (type == QEvent::MouseButtonRelease && tracking_) {
        tracking_ = false;
        released();
    }
    // The event is not consumed, so the view and its other recognizers still receive it.
    return false;
}

// ---------------------------------------------------------------- pan

PanRecognizer* PanRecognizer::attach(ui::View& view, Action action) {
    return new PanRecognizer(view, std::move(action));
}

void PanRecognizer::pressed() {
    clock_.start();
    lastMoveAt_ = 0;
    lastGlobal_ = global_;
    velocity_ = {};
}

void PanRecognizer::moved() {
    const qint64 now = clock_.elapsed();
    const qint64 dt = now - lastMoveAt_;
    // Two moves within one millisecond keep the former velocity instead of dividing by zero. A
    // step of 6 points in 12 ms gives 500 points per second.
    if (dt > 0)
        velocity_ = (global_ - lastGlobal_) * (1000.0 / double(dt));
    lastMoveAt_ = now;
    lastGlobal_ = global_;
    if (state_ == State::Possible) {
        // A travel of (6, 8) is exactly 10 and begins the pan.
        if (std::hypot(travel().x(), travel().y()) < kPanHysteresis)
            return;
        moveTo(State::Began);
        return;
    }
    if (state_ == State::Began || state_ == State::Changed)
        moveTo(State::Changed);
}

void PanRecognizer::released() {
    // Cleared before the action hears Ended, since that is where the velocity is read. A release
    // 150 ms after the last move reports 0.
    if (clock_.elapsed() - lastMoveAt_ > kRestingMs)
        velocity_ = {};
    if (state_ == State::Began || state_ == State::Changed)
        moveTo(State::Ended);
    else
        state_ = State::Failed;
}

// ---------------------------------------------------------------- long press

LongPressRecognizer::LongPressRecognizer(ui::View& view, Action action)
    : Recognizer(view, std::move(action)) {
    timer_.setSingleShot(true);
    timer_.setInterval(kMinimumPressDurationMs);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
        // Turning the recognizer off does not stop the timer, so the touch is checked again when
        // it fires.
        if (tracking_ && enabled_ && state_ == State::Possible) {
            recognizedInTouch_ = true;
            moveTo(State::Began);
        }
    });
}

LongPressRecognizer* LongPressRecognizer::attach(ui::View& view, Action action) {
    return new LongPressRecognizer(view, std::move(action));
}

void LongPressRecognizer::pressed() {
    recognizedInTouch_ = false;
    timer_.start();
}

void LongPressRecognizer::moved() {
    if (state_ == State::Possible) {
        // Exactly 10 points is still tolerated. Once the press has begun, movement no longer fails
        // it.
        if (std::hypot(travel().x(), travel().y()) > kPanHysteresis) {
            timer_.stop();
            state_ = State::Failed;
        }
        return;
    }
    if (state_ == State::Began || state_ == State::Changed)
        moveTo(State::Changed);
}

void LongPressRecognizer::released() {
    timer_.stop();
    if (state_ == State::Began || state_ == State::Changed)
        moveTo(State::Ended);
    else
        state_ = State::Failed;
}

// ---------------------------------------------------------------- swipe

SwipeRecognizer::SwipeRecognizer(ui::View& view, Action action, unsigned direction)
    : Recognizer(view, std::move(action))
    , direction_(direction) {}

SwipeRecognizer* SwipeRecognizer::attach(ui::View& view, Action action, unsigned direction) {
    return new SwipeRecognizer(view, std::move(action), direction);
}

void SwipeRecognizer::pressed() {
    done_ = false;
}

void SwipeRecognizer::moved() {
    if (done_)
        return;
    const QPointF d = travel();
    bool hit = false;
    // A travel of (30, 20) counts as right, (30, 30) does not. Direction bits may be combined, as
    // each is tested on its own.
    if ((direction_ & SwipeRight) && d.x() >= kSwipeDistance && std::abs(d.x()) > std::abs(d.y()))
        hit = true;
    if ((direction_ & SwipeLeft) && -d.x() >= kSwipeDistance && std::abs(d.x()) > std::abs(d.y()))
        hit = true;
    if ((direction_ & SwipeDown) && d.y() >= kSwipeDistance && std::abs(d.y()) > std::abs(d.x()))
        hit = true;
    if ((direction_ & SwipeUp) && -d.y() >= kSwipeDistance && std::abs(d.y()) > std::abs(d.x()))
        hit = true;
    if (hit) {
        // Set before the action runs, so one touch gives at most one swipe.
        done_ = true;
        moveTo(State::Ended);
    }
}

} // namespace menugestures
