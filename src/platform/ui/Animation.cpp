/*
 * Collects view targets, change blocks and step callbacks in a builder, then plays them together
 * when `start` is called. `start` either applies the end values at once or builds a Qt sequence of
 * an optional pause followed by a parallel group, with one animation per target or step. Both
 * paths share a count of running animations and report through a completion posted to a later turn
 * of the event loop. `revealTransition` is built on the same machinery: it lays a picture over the
 * view and animates that picture's frame.
 */
#include "platform/ui/Animation.h"

#include "platform/ui/View.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QParallelAnimationGroup>
#include <QtCore/QPauseAnimation>
#include <QtCore/QPropertyAnimation>
#include <QtCore/QSequentialAnimationGroup>
#include <QtCore/QTimer>
#include <QtCore/QVariantAnimation>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <cmath>

namespace ui {

namespace {

// Raised as soon as `start` is called and lowered just before the completion runs, so a delay and
// the last posted turn count as running too.
int gRunningAnimations = 0;
bool gAnimationsEnabled = true;

} // namespace

// The animatable properties of one view, for QPropertyAnimation.
class ViewAnimationProxy : public QObject {
    Q_OBJECT
    Q_PROPERTY(QRectF frame READ frame WRITE setFrame)
    Q_PROPERTY(double alpha READ alpha WRITE setAlpha)
    Q_PROPERTY(double rotation READ rotation WRITE setRotation)

public:
    // The proxy is the QObject that QPropertyAnimation drives by property name. A view destroyed
    // midway leaves `view_` null: the setters then do nothing and the animation simply runs out.
    ViewAnimationProxy(View* view, QObject* parent)
        : QObject(parent)
        , view_(view) {}

    QRectF frame() const { return view_ ? view_->frame() : QRectF(); }
    void setFrame(const QRectF& frame) {
        if (view_)
            view_->setFrame(frame);
    }
    double alpha() const { return view_ ? view_->alpha() : 0; }
    void setAlpha(double alpha) {
        if (view_)
            view_->setAlpha(alpha);
    }
    double rotation() const { return view_ ? Animation::rotationOf(*view_) : 0; }
    void setRotation(double degrees) {
        if (view_)
            Animation::setRotation(*view_, degrees);
    }

private:
    QPointer<View> view_;
};

Animation::Animation(double duration, double delay, QEasingCurve curve)
    : duration_(duration)
    , delay_(delay)
    , curve_(std::move(curve)) {}

// Only records the target; nothing moves before `start`. Returning the object itself lets calls be
// chained.
Animation& Animation::frame(View& view, const QRectF& to) {
    targets_.push_back({&view, Property::Frame, to});
    return *this;
}

Animation& Animation::alpha(View& view, double to) {
    targets_.push_back({&view, Property::Alpha, to});
    return *this;
}

Animation& Animation::rotation(View& view, double degrees) {
    targets_.push_back({&view, Property::Rotation, degrees});
    return *this;
}

Animation& Animation::changes(std::function<void()> changes) {
    changes_.push_back(std::move(changes));
    return *this;
}

Animation& Animation::step(std::function<void(double)> apply) {
    steps_.push_back(std::move(apply));
    return *this;
}

// A property that was never set gives an invalid QVariant, which converts to 0 degrees.
double Animation::rotationOf(const View& view) {
    return view.property("rotation").toDouble();
}

// Setting a dynamic property does not repaint by itself, hence the explicit `update`.
void Animation::setRotation(View& view, double degrees) {
    view.setProperty("rotation", degrees);
    view.update();
}

int Animation::runningCount() {
    return gRunningAnimations;
}

void Animation::setAnimationsEnabled(bool enabled) {
    gAnimationsEnabled = enabled;
}

bool Animation::areAnimationsEnabled() {
    return gAnimationsEnabled;
}

void Animation::start(Completion completion) {
    ++gRunningAnimations;
    // The count drops before the completion is called, so a completion that reads `runningCount`
    // no longer finds its own animation in it.
    auto finish = [completion = std::move(completion)](bool finished) {
        --gRunningAnimations;
        if (completion)
            completion(finished);
    };
    // Works on a copy of the targets, since the Animation object may be gone by the time it is
    // asked. Change blocks and steps name no view, so an animation made only of those reports
    // true.
    auto allAlive = [targets = targets_] {
        for (const auto& t : targets)
            if (!t.view)
                return false;
        return true;
    };
    // A zero duration alone is not enough for this path: duration 0 with delay 0.5 still goes
    // through the sequence and applies its values after the pause. With animations switched off
    // the delay is skipped as well.
    if ((duration_ <= 0 && delay_ <= 0) || !gAnimationsEnabled) {
        for (const auto& change : changes_)
            if (change)
                change();
        for (const auto& t : targets_) {
            if (!t.view)
                continue;
            switch (t.property) {
            case Property::Frame:
                t.view->setFrame(t.to.toRectF());
                break;
            case Property::Alpha:
                t.view->setAlpha(t.to.toDouble());
                break;
            case Property::Rotation:
                setRotation(*t.view, t.to.toDouble());
                break;
            }
        }
        for (const auto& apply : steps_)
            if (apply)
                apply(1);
        // Liveness is checked on the later turn here, so a view destroyed between this call and
        // that turn makes the result false.
        QTimer::singleShot(0, qApp, [finish, allAlive] { finish(allAlive()); });
        return;
    }
    auto* sequence = new QSequentialAnimationGroup(qApp);
    if (delay_ > 0)
        sequence->addPause(int(std::lround(delay_ * 1000)));
    auto* group = new QParallelAnimationGroup(sequence);
    const int ms = std::max(0, int(std::lround(duration_ * 1000)));
    for (const auto& t : targets_) {
        if (!t.view)
            continue;
        // The group owns the proxy and the sequence owns the group, so deleting the sequence frees
        // them all.
        auto* proxy = new ViewAnimationProxy(t.view.data(), group);
        const char* name = t.property == Property::Frame   ? "frame"
                           : t.property == Property::Alpha ? "alpha"
                                                           : "rotation";
        // No start value is set, so Qt takes the property's current value when the animation
        // starts running.
        auto* animation = new QPropertyAnimation(proxy, name, group);
        animation->setDuration(ms);
        animation->setEndValue(t.to);
        animation->setEasingCurve(curve_);
        group->addAnimation(animation);
    }
    // The value passed on is already eased: with InOutQuad, a quarter of the way through the time
    // gives 0.125 and half gives 0.5.
    for (const auto& apply : steps_) {
        auto* animation = new QVariantAnimation(group);
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        animation->setDuration(ms);
        animation->setEasingCurve(curve_);
        QObject::connect(animation, &QVariantAnimation::valueChanged, animation,
                         [apply](const QVariant& value) {
                             if (apply)
                                 apply(value.toDouble());
                         });
        group->addAnimation(animation);
    }
    // An empty group has no length. The pause keeps an animation made only of change blocks, or of
    // nothing, lasting `ms` before it completes.
    if (group->animationCount() == 0)
        group->addAnimation(new QPauseAnimation(ms, group));
    sequence->addAnimation(group);
    auto changes = changes_;
    // Start values are read when the group starts (after the delay); the changes go with them.
    QObject::connect(group, &QAbstractAnimation::stateChanged, group,
                     [changes](QAbstractAnimation::State state, QAbstractAnimation::State old) {
                         // Checking the old state limits this to a start from rest; resuming from
                         // a pause would not run the changes again.
                         if (state == QAbstractAnimation::Running && old == QAbstractAnimation::Stopped)
                             for (const auto& change : changes)
                                 if (change)
                                     change();
                     });
    // The sequence is still emitting its signal here, so it is released with `deleteLater`.
    // Liveness is fixed at this moment, and the completion follows one turn later.
    QObject::connect(sequence, &QAbstractAnimation::finished, sequence, [sequence, finish, allAlive] {
        sequence->deleteLater();
        const bool alive = allAlive();
        QTimer::singleShot(0, qApp, [finish, alive] { finish(alive); });
    });
    sequence->start();
}

// The local Animation dies when this returns; the running animations work on their own copies of
// its data.
void animateWithDuration(double duration, const std::function<void(Animation&)>& build,
                         Animation::Completion completion) {
    Animation animation(duration);
    if (build)
        build(animation);
    animation.start(std::move(completion));
}

namespace {

// The picture a reveal slides away.
class PictureView : public View {
public:
    explicit PictureView(QPixmap picture)
        : picture_(std::move(picture)) {}
    void drawRect(QPainter& painter, const QRectF& rect) override {
        painter.drawPixmap(rect, picture_, picture_.rect());
    }

private:
    QPixmap picture_;
};

} // namespace

// Pending layout is settled first so that the picture shows the view at its final size. The
// picture is taken before the box is added, which matters when the view has no superview and the
// box goes inside it.
void revealTransition(View& view, TransitionDirection direction, double duration,
                      Animation::Completion completion) {
    view.layoutIfNeeded();
    const QSizeF size = view.bounds().size();
    // A clipping box over the view (in its superview, else inside it) holds the old picture.
    auto box = std::make_shared<View>(view.superview() ? view.frame() : view.bounds());
    auto picture = std::make_shared<PictureView>(view.grab());
    picture->setFrame(QRectF(QPointF(), size));
    box->addSubview(picture);
    // The overlay is there to be looked at, so it takes no part in user interaction.
    box->setUserInteractionEnabled(false);
    if (View* superview = view.superview())
        superview->insertSubviewAboveSubview(box, &view);
    else
        view.addSubview(box);
    // The end position lies one full width or height off, outside the box. For a 320 by 480 view,
    // FromRight moves the picture from (0, 0) to (-320, 0) and FromTop moves it to (0, 480).
    QPointF away;
    switch (direction) {
    case TransitionDirection::FromRight:
        away = QPointF(-size.width(), 0);
        break;
    case TransitionDirection::FromLeft:
        away = QPointF(size.width(), 0);
        break;
    case TransitionDirection::FromTop:
        away = QPointF(0, size.height());
        break;
    case TransitionDirection::FromBottom:
        away = QPointF(0, -size.height());
        break;
    }
    // The completion holds the box until the slide ends, and takes it out of the hierarchy before
    // the caller's completion runs.
    Animation(duration, 0, QEasingCurve::InOutQuad)
        .frame(*picture, QRectF(away, size))
        .start([box, completion = std::move(completion)](bool finished) {
            box->removeFromSuperview();
            if (completion)
                completion(finished);
        });
}

} // namespace ui

#include "Animation.moc"
