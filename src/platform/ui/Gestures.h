// Gesture recognizers with states: pan (translation and velocity), long press and swipe, arbitrated
// per window.
//
// A recognizer belongs to its view (a Qt child) and sees every touch that lands on the view or on
// one of its subviews, before the views do: one application event filter hands each mouse press,
// move and release to the window's arbiter, which offers the touch to the recognizers of the hit
// view and of its superviews (the hit view's first). The arbiter decides who may recognize:
// - a recognizer that requires another to fail waits while that one may still recognize; it goes
//   ahead when the other fails and fails itself when the other recognizes;
// - once one recognizer has recognized, another may recognize during the same touch only when
//   either of the two allows simultaneous recognition; the others fail;
// - a recognizer that recognizes with cancelsTouchesInView (the default) takes the touch from the
//   views: they are told touchesCancelled() and get no further events of that touch.
// Continuous recognizers (pan, long press) go Began, Changed..., Ended or Cancelled; discrete ones
// (swipe) go straight to Ended. Actions run on every state change except to Failed. Disabling a
// recognizer during its gesture cancels it. Speeds and durations come from the events' own
// timestamps (tests stamp their events on the test library's mouse clock, without sleeping).
// Main thread only.
#pragma once

#include "platform/ui/VelocityTracker.h"

#include <QtCore/QObject>
#include <QtCore/QPointF>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace ui {

class View;
class Window;
class GestureArbiter;

enum class GestureRecognizerState { Possible, Began, Changed, Ended, Cancelled, Failed };

class GestureRecognizer;

// Optional answers a recognizer's owner gives (held weakly).
class GestureRecognizerDelegate {
public:
    virtual ~GestureRecognizerDelegate() = default;
    // Whether the recognizer may leave Possible (begin or recognize).
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer& /*recognizer*/) { return true; }
    // Whether the recognizer gets the touch that starts at `windowPoint` on `touchedView`.
    virtual bool gestureRecognizerShouldReceiveTouch(GestureRecognizer& /*recognizer*/,
                                                     const QPointF& /*windowPoint*/, View* /*touchedView*/) {
        return true;
    }
    virtual bool gestureRecognizerShouldRecognizeSimultaneously(GestureRecognizer& /*recognizer*/,
                                                                GestureRecognizer& /*other*/) {
        return false;
    }
};

class GestureRecognizer : public QObject {
public:
    using State = GestureRecognizerState;
    using Action = std::function<void(GestureRecognizer&)>;

    ~GestureRecognizer() override;

    View* view() const { return view_; }
    State state() const { return state_; }
    void addTarget(Action action) { actions_.push_back(std::move(action)); }

    std::shared_ptr<GestureRecognizerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::weak_ptr<GestureRecognizerDelegate>& delegate) { delegate_ = delegate; }

    bool isEnabled() const { return enabled_; }
    // Disabling cancels a gesture in progress (Cancelled when it had begun).
    virtual void setEnabled(bool enabled);
    bool cancelsTouchesInView() const { return cancelsTouches_; }
    void setCancelsTouchesInView(bool cancels) { cancelsTouches_ = cancels; }

    // This recognizer recognizes only once `other` has failed.
    void requireGestureRecognizerToFail(GestureRecognizer* other);
    bool requiresToFail(const GestureRecognizer* other) const;

    // Where the touch is now (or was last), in the view's bounds coordinates (null: the window).
    QPointF locationInView(const View* view) const;
    // Where the touch is now, in window coordinates.
    QPointF windowLocation() const { return current_; }

    // Overridable answers; the base asks the delegate.
    virtual bool shouldBegin();
    virtual bool shouldReceiveTouch(const QPointF& windowPoint, View* touchedView);
    virtual bool canRecognizeSimultaneouslyWith(GestureRecognizer& other);

protected:
    explicit GestureRecognizer(View& view);

    // Touch callbacks from the arbiter, in window coordinates; elapsed: ms since the press.
    virtual void touchBegan(const QPointF& point) = 0;
    virtual void touchMoved(const QPointF& point) = 0;
    virtual void touchEnded(const QPointF& point) = 0;

    // Asks the arbiter to move to a recognized state (Began for continuous, Ended for discrete);
    // it may fail, or wait for a recognizer that has to fail first.
    void recognize(State state);
    // Moves on from a recognized state (Changed, Ended, Cancelled) or fails while Possible.
    void setState(State state);
    bool isRecognized() const { return state_ == State::Began || state_ == State::Changed; }
    // Called when the recognizer goes back to Possible for the next touch.
    virtual void reset() {}

    QPointF start_;   // window point of the press
    QPointF current_; // window point of the last event

private:
    friend class GestureArbiter;
    void runActions();

    View* view_;
    State state_ = State::Possible;
    std::vector<Action> actions_;
    std::weak_ptr<GestureRecognizerDelegate> delegate_;
    std::vector<QPointer<GestureRecognizer>> mustFail_;
    bool enabled_ = true;
    bool cancelsTouches_ = true;
    bool tracking_ = false; // takes part in the current touch
    bool waiting_ = false;  // recognized, waiting for another to fail
    State waitingFor_ = State::Possible;
};

// A finger dragged more than 10 points; velocity in points per second over the last 100 ms (measured
// from the last event before that window).
class PanGestureRecognizer : public GestureRecognizer {
public:
    static PanGestureRecognizer* attach(View& view, Action action = {});

    QPointF translationInView(const View* view) const;
    void setTranslation(const QPointF& translation, const View* view);
    QPointF velocityInView(const View* view) const;

    static constexpr double kMinimumDistance = 10;

protected:
    explicit PanGestureRecognizer(View& view);
    void touchBegan(const QPointF& point) override;
    void touchMoved(const QPointF& point) override;
    void touchEnded(const QPointF& point) override;
    void reset() override;

private:
    void sample(const QPointF& point);
    QPointF translationBase_;
    VelocityTracker finger_;
    QPointF releaseVelocity_;
    bool released_ = false;
};

// A finger held still (within allowableMovement) for minimumPressDuration; then Changed on moves.
class LongPressGestureRecognizer : public GestureRecognizer {
public:
    static LongPressGestureRecognizer* attach(View& view, Action action = {});

    double minimumPressDuration() const { return minimumDuration_; }
    void setMinimumPressDuration(double seconds) { minimumDuration_ = seconds; }
    double allowableMovement() const { return allowableMovement_; }
    void setAllowableMovement(double points) { allowableMovement_ = points; }

protected:
    explicit LongPressGestureRecognizer(View& view);
    void touchBegan(const QPointF& point) override;
    void touchMoved(const QPointF& point) override;
    void touchEnded(const QPointF& point) override;
    void reset() override;

private:
    QTimer timer_;
    double minimumDuration_ = 0.5;
    double allowableMovement_ = 10;
};

// A quick straight stroke: at least 50 points in one of the allowed directions within 0.5 s,
// drifting no more than half as far across it. Discrete.
enum SwipeDirection : unsigned {
    SwipeDirectionRight = 1,
    SwipeDirectionLeft = 2,
    SwipeDirectionUp = 4,
    SwipeDirectionDown = 8,
};

class SwipeGestureRecognizer : public GestureRecognizer {
public:
    static SwipeGestureRecognizer* attach(View& view, Action action = {},
                                          unsigned direction = SwipeDirectionRight);

    unsigned direction() const { return direction_; }
    void setDirection(unsigned direction) { direction_ = direction; }
    // A mouse has one touch: recognizers asking for more never recognize.
    int numberOfTouchesRequired() const { return touches_; }
    void setNumberOfTouchesRequired(int touches) { touches_ = touches; }

    static constexpr double kMinimumDistance = 50;
    static constexpr qint64 kMaximumDurationMs = 500;

protected:
    explicit SwipeGestureRecognizer(View& view);
    void touchBegan(const QPointF& point) override;
    void touchMoved(const QPointF& point) override;
    void touchEnded(const QPointF& point) override;

private:
    void check(const QPointF& point);
    unsigned direction_ = SwipeDirectionRight;
    int touches_ = 1;
    qint64 beganMs_ = 0;
};

// The per-window referee of the touch in progress (see the file comment).
class GestureArbiter : public QObject {
public:
    static GestureArbiter& forWindow(Window& window);
    // The recognizers taking part in the current touch.
    std::vector<GestureRecognizer*> participants() const;

    // Entry points of the event filter, in window coordinates; true: the views do not get the event.
    bool press(QWidget* target, const QPointF& windowPoint);
    bool move(const QPointF& windowPoint);
    bool release(const QPointF& windowPoint);
    bool isTouching() const { return touching_; }

private:
    friend class GestureRecognizer;
    explicit GestureArbiter(Window& window);
    void requestRecognition(GestureRecognizer& recognizer, GestureRecognizerState state);
    void failed(GestureRecognizer& recognizer);
    void grant(GestureRecognizer& recognizer, GestureRecognizerState state);
    void cancelViewTouches();
    void finishTouch();
    void settleWaiters();

    Window* window_;
    std::vector<QPointer<GestureRecognizer>> participants_;
    QPointer<QWidget> pressTarget_;
    bool touchTaken_ = false;
    bool touching_ = false;
};

} // namespace ui
