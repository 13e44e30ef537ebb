// View animations: a frame, alpha or rotation of views moved to new values over a duration, as
// QPropertyAnimations on a small proxy per view, with one completion for the whole group.
//
//     ui::Animation(0.3).frame(row, target).alpha(label, 1).start([](bool finished) { ... });
//
// The completion runs once, on a later turn of the main loop, with true when every animation ran
// to its end and every view is still alive; a duration of zero (or less) applies the end values at
// once and still completes on a later turn, as the device does. `changes` run at once when the
// animation starts (for what has no in-between values). Views are held weakly. Rotation (degrees)
// is a view property ("rotation") that drawing code may read; `step` drives any other value. Main thread
// only.
#pragma once

#include <QtCore/QEasingCurve>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QVariant>
#include <functional>
#include <memory>
#include <vector>

namespace ui {

class View;

class Animation {
public:
    using Completion = std::function<void(bool finished)>;

    explicit Animation(double duration, double delay = 0, QEasingCurve curve = QEasingCurve::InOutQuad);

    Animation& frame(View& view, const QRectF& to);
    Animation& alpha(View& view, double to);
    Animation& rotation(View& view, double degrees);
    Animation& changes(std::function<void()> changes);
    // A value that no view property holds (a row's scroll offset): `apply` gets the eased progress
    // from 0 to 1 on every frame, and 1 at the end.
    Animation& step(std::function<void(double progress)> apply);

    // Starts the animation; the object may go away afterwards.
    void start(Completion completion = {});

    static double rotationOf(const View& view);
    static void setRotation(View& view, double degrees);
    // How many animations are running now (tests wait for zero).
    static int runningCount();
    // Off: every animation started meanwhile applies its end values at once (and still completes
    // on a later turn). The list layer's collection-view adapter switches them off around a batch.
    static void setAnimationsEnabled(bool enabled);
    static bool areAnimationsEnabled();

private:
    enum class Property { Frame, Alpha, Rotation };
    struct Target {
        QPointer<View> view;
        Property property;
        QVariant to;
    };
    double duration_;
    double delay_;
    QEasingCurve curve_;
    std::vector<Target> targets_;
    std::vector<std::function<void()>> changes_;
    std::vector<std::function<void(double)>> steps_;
};

// UIView's block form with explicit targets: `build` names what moves.
void animateWithDuration(double duration, const std::function<void(Animation&)>& build,
                         Animation::Completion completion = {});

// The side a reveal starts from.
enum class TransitionDirection { FromRight, FromLeft, FromTop, FromBottom };

// Shows the changes made to `view` in this turn as a reveal: a picture of the view as it looks now
// is laid over it and slides out of its box away from `direction` (from the right: towards the
// left), uncovering the view as it has become. Ease in and out over `duration`; the completion as
// for Animation (at once, on a later turn, with animations off).
void revealTransition(View& view, TransitionDirection direction, double duration,
                      Animation::Completion completion = {});

} // namespace ui
