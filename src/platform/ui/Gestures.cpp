/*
 * Decides which gesture recognizers get a stroke of the left mouse button. One application-wide
 * filter passes mouse events, in window coordinates, to the arbiter of their window, whose answer
 * says whether the event is swallowed. At a press the arbiter gathers the enabled recognizers of
 * the touched view and its ancestors. Each then follows the stroke and calls recognize() once its
 * pattern fits, and the arbiter grants, delays or fails the request by the states of the others.
 * Recognizers report failure through setState(), because the arbiter must then look again at those
 * that wait.
 */
#include "platform/ui/Gestures.h"

#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <QtCore/QElapsedTimer>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <algorithm>
#include <cmath>

namespace ui {

namespace {

// The time of the touch event in hand, in milliseconds: the event's own timestamp (the window
// system's, or a test's), so a busy event loop does not stretch a stroke that was quick; the
// monotonic clock for an event that carries none.
qint64 touchTimeMs = 0;

// Must run before the event reaches the arbiter: the pan's samples and the swipe's time limit read
// touchTimeMs while they handle it.
void takeTouchTime(const QInputEvent& event) {
    static QElapsedTimer monotonic;
    if (!monotonic.isValid())
        monotonic.start();
    touchTimeMs = event.timestamp() ? qint64(event.timestamp()) : monotonic.elapsed();
}

// One application event filter for all windows: hands each left-button touch event to the arbiter
// of the window it happens in. A mouse event travelling up from an ignoring child reaches the
// filter once per widget it visits; only its first visit counts.
class GestureFilter : public QObject {
public:
    // Called for each new recognizer but installs one filter only. Without an application object
    // nothing is done, and the next recognizer tries again.
    static void ensureInstalled() {
        static GestureFilter* filter = nullptr;
        if (!filter && qApp) {
            filter = new GestureFilter(qApp);
            qApp->installEventFilter(filter);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
            type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget)
            return false;
        // A window on the window surface is a child widget there, not a top-level one.
        Window* window = nullptr;
        for (QWidget* w = widget; w && !window; w = w->parentWidget())
            window = dynamic_cast<Window*>(w);
        if (!window)
            return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A move event has no button of its own, so moves are judged by the buttons held down and
        // the other events by the button that caused them.
        if (type != QEvent::MouseMove && mouse->button() != Qt::LeftButton)
            return false;
        if (type == QEvent::MouseMove && !(mouse->buttons() & Qt::LeftButton))
            return false;
        // A later visit of the same event: the same (type, time, place) reaching an ancestor of the
        // widget that saw it last.
        const Key key{type, mouse->timestamp(), mouse->globalPosition(), window};
        // Example: a press that a label ignores is offered to its parent next. The key is the same
        // and the parent is an ancestor of the label, so the first answer is repeated and the
        // arbiter does not start a second touch.
        if (key == last_ && lastWidget_ && widget->isAncestorOf(lastWidget_)) {
            lastWidget_ = widget;
            return lastResult_;
        }
        last_ = key;
        lastWidget_ = widget;
        takeTouchTime(*mouse);
        const QPointF windowPoint =
            widget == window ? mouse->position() : widget->mapTo(window, mouse->position());
        GestureArbiter& arbiter = GestureArbiter::forWindow(*window);
        // Cleared before the early return below, so that later visits of this event do not repeat
        // the answer of an earlier one.
        lastResult_ = false;
        if (type == QEvent::MouseButtonDblClick && arbiter.isTouching())
            return false; // the second press of a double click, already seen as a press
        switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            lastResult_ = arbiter.press(widget, windowPoint);
            break;
        case QEvent::MouseMove:
            lastResult_ = arbiter.move(windowPoint);
            break;
        default:
            lastResult_ = arbiter.release(windowPoint);
            break;
        }
        return lastResult_;
    }

private:
    using QObject::QObject;
    struct Key {
        QEvent::Type type = QEvent::None;
        quint64 time = 0;
        QPointF global;
        const void* window = nullptr;
        bool operator==(const Key& other) const {
            return type == other.type && time == other.time && global == other.global &&
                   window == other.window;
        }
    };
    Key last_;
    QPointer<QWidget> lastWidget_;
    bool lastResult_ = false;
};

double gestureDistance(const QPointF& a, const QPointF& b) {
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

} // namespace

// ---------------------------------------------------------------- GestureRecognizer

GestureRecognizer::GestureRecognizer(View& view)
    : QObject(&view)
    , view_(&view) {
    // The recognizer is a child object of its view, which is also how the arbiter finds it:
    // press() searches the children of each view.
    GestureFilter::ensureInstalled();
}

GestureRecognizer::~GestureRecognizer() = default;

void GestureRecognizer::setEnabled(bool enabled) {
    if (enabled_ == enabled)
        return;
    enabled_ = enabled;
    if (enabled || !tracking_)
        return;
    // Tracking ends before the actions run, so a setState or recognize call made from an action
    // has no effect.
    tracking_ = false;
    const bool wasWaiting = waiting_;
    waiting_ = false;
    if (isRecognized()) {
        state_ = State::Cancelled;
        runActions();
    } else if (state_ == State::Possible || wasWaiting) {
        state_ = State::Failed;
    }
    // A recognizer that is no longer tracked does not hold up others, so those waiting for this
    // one may now go ahead.
    if (auto* window = view_->window())
        GestureArbiter::forWindow(*window).settleWaiters();
}

void GestureRecognizer::requireGestureRecognizerToFail(GestureRecognizer* other) {
    // A recognizer that had to wait for its own failure would block itself, so it is refused here,
    // as are null and duplicates. The entries are guarded pointers: a deleted recognizer reads as
    // null and holds nobody up.
    if (other && other != this && !requiresToFail(other))
        mustFail_.emplace_back(other);
}

bool GestureRecognizer::requiresToFail(const GestureRecognizer* other) const {
    return std::any_of(mustFail_.begin(), mustFail_.end(),
                       [other](const QPointer<GestureRecognizer>& r) { return r.data() == other; });
}

QPointF GestureRecognizer::locationInView(const View* view) const {
    // current_ is in window coordinates, and a null view gets it unchanged.
    return view ? view->convertPointFromView(current_, nullptr) : current_;
}

bool GestureRecognizer::shouldBegin() {
    auto d = delegate();
    return !d || d->gestureRecognizerShouldBegin(*this);
}

bool GestureRecognizer::shouldReceiveTouch(const QPointF& windowPoint, View* touchedView) {
    auto d = delegate();
    return !d || d->gestureRecognizerShouldReceiveTouch(*this, windowPoint, touchedView);
}

bool GestureRecognizer::canRecognizeSimultaneouslyWith(GestureRecognizer& other) {
    auto d = delegate();
    // Without a delegate the answer is no, unlike the two questions above. The arbiter asks both
    // recognizers of a pair, and one yes is enough.
    return d && d->gestureRecognizerShouldRecognizeSimultaneously(*this, other);
}

void GestureRecognizer::recognize(State state) {
    // A recognizer may ask again at each move. While an earlier request is waiting, or once the
    // state has left Possible, further requests are dropped.
    if (!tracking_ || state_ != State::Possible || waiting_)
        return;
    if (auto* window = view_->window())
        GestureArbiter::forWindow(*window).requestRecognition(*this, state);
}

void GestureRecognizer::setState(State state) {
    if (!tracking_)
        return;
    // Failing is possible only before recognition and goes through the arbiter, which then settles
    // those waiting for it. The other states are accepted only after recognition, so setState
    // cannot be used to get round the arbiter.
    if (state == State::Failed) {
        if (state_ != State::Possible)
            return;
        if (auto* window = view_->window())
            GestureArbiter::forWindow(*window).failed(*this);
        return;
    }
    if (!isRecognized())
        return;
    state_ = state;
    runActions();
}

void GestureRecognizer::runActions() {
    // An action may add targets or delete the recognizer. The loop therefore runs over a copy of
    // the list and checks the guarded pointer before each call.
    const QPointer<GestureRecognizer> self(this);
    const auto actions = actions_;
    for (const auto& action : actions) {
        if (!self)
            return;
        if (action)
            action(*this);
    }
}

// ---------------------------------------------------------------- PanGestureRecognizer

PanGestureRecognizer* PanGestureRecognizer::attach(View& view, Action action) {
    auto* pan = new PanGestureRecognizer(view);
    if (action)
        pan->addTarget(std::move(action));
    return pan;
}

PanGestureRecognizer::PanGestureRecognizer(View& view)
    : GestureRecognizer(view) {}

QPointF PanGestureRecognizer::translationInView(const View*) const {
    return current_ - translationBase_;
}

void PanGestureRecognizer::setTranslation(const QPointF& translation, const View*) {
    // Moves the base so that the translation reads as given from here on. With a press at x = 100
    // and the finger at 130 the translation is 30; after setting it to 0 the base is 130, and a
    // move to 135 reads 5.
    translationBase_ = current_ - translation;
}

QPointF PanGestureRecognizer::velocityInView(const View*) const {
    if (released_)
        return releaseVelocity_;
    return finger_.velocity();
}

void PanGestureRecognizer::sample(const QPointF& point) {
    finger_.add(touchTimeMs, point);
}

void PanGestureRecognizer::reset() {
    finger_.clear();
    released_ = false;
    releaseVelocity_ = {};
}

void PanGestureRecognizer::touchBegan(const QPointF& point) {
    reset();
    translationBase_ = point;
    sample(point);
}

void PanGestureRecognizer::touchMoved(const QPointF& point) {
    sample(point);
    if (state() == State::Possible) {
        // The distance is measured from the press, and the translation base is the press point
        // too, so the first report already includes the distance needed for recognition. Changed
        // is reported from the next move on.
        if (gestureDistance(point, start_) > kMinimumDistance)
            recognize(State::Began);
    } else if (isRecognized()) {
        setState(State::Changed);
    }
}

void PanGestureRecognizer::touchEnded(const QPointF& point) {
    sample(point);
    // The velocity has to be read before released_ is set: afterwards velocityInView returns
    // releaseVelocity_, which reset() left at zero.
    releaseVelocity_ = velocityInView(nullptr);
    released_ = true;
    if (isRecognized())
        setState(State::Ended);
}

// ---------------------------------------------------------------- LongPressGestureRecognizer

LongPressGestureRecognizer* LongPressGestureRecognizer::attach(View& view, Action action) {
    auto* press = new LongPressGestureRecognizer(view);
    if (action)
        press->addTarget(std::move(action));
    return press;
}

LongPressGestureRecognizer::LongPressGestureRecognizer(View& view)
    : GestureRecognizer(view) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // The timer is not stopped when another recognizer wins the touch, so it can still fire
        // after this one has failed; the state check makes that harmless.
        if (state() == State::Possible)
            recognize(State::Began);
    });
}

void LongPressGestureRecognizer::reset() {
    timer_.stop();
}

void LongPressGestureRecognizer::touchBegan(const QPointF&) {
    // The duration is in seconds: 0.5 starts a timer of 500 ms.
    timer_.start(int(std::lround(minimumDuration_ * 1000)));
}

void LongPressGestureRecognizer::touchMoved(const QPointF& point) {
    if (state() == State::Possible) {
        // Measured from the press, not from the last move, so slow drift adds up. Once the press
        // is recognized the finger may go any distance, and each move reports Changed.
        if (gestureDistance(point, start_) > allowableMovement_) {
            timer_.stop();
            setState(State::Failed);
        }
    } else if (isRecognized()) {
        setState(State::Changed);
    }
}

void LongPressGestureRecognizer::touchEnded(const QPointF&) {
    timer_.stop();
    if (isRecognized())
        setState(State::Ended);
}

// ---------------------------------------------------------------- SwipeGestureRecognizer

SwipeGestureRecognizer* SwipeGestureRecognizer::attach(View& view, Action action, unsigned direction) {
    auto* swipe = new SwipeGestureRecognizer(view);
    swipe->setDirection(direction);
    if (action)
        swipe->addTarget(std::move(action));
    return swipe;
}

SwipeGestureRecognizer::SwipeGestureRecognizer(View& view)
    : GestureRecognizer(view) {}

void SwipeGestureRecognizer::touchBegan(const QPointF&) {
    beganMs_ = touchTimeMs;
    // A mouse stroke is a single touch, so a swipe set to another number of touches fails at once
    // and does not hold up those waiting for it.
    if (touches_ != 1)
        setState(State::Failed);
}

void SwipeGestureRecognizer::check(const QPointF& point) {
    if (state() != State::Possible)
        return;
    // The time limit is tested before the distance, so a stroke that gets far enough too late
    // fails. A finger at rest sends no moves, so the limit is noticed at the next move or at the
    // release.
    if (touchTimeMs - beganMs_ > kMaximumDurationMs) {
        setState(State::Failed);
        return;
    }
    const QPointF d = point - start_;
    const struct {
        unsigned bit;
        double along, across;
    } candidates[] = {
        {SwipeDirectionRight, d.x(), std::abs(d.y())},
        {SwipeDirectionLeft, -d.x(), std::abs(d.y())},
        {SwipeDirectionUp, -d.y(), std::abs(d.x())},
        {SwipeDirectionDown, d.y(), std::abs(d.x())},
    };
    for (const auto& c : candidates) {
        // The stroke must go at least twice as far along the direction as across it. For a move of
        // (80, -30), right has 80 along and 30 across, within the 40 allowed; up has 30 along and
        // 80 across and is refused. So a diagonal stroke cannot match two directions.
        if ((direction_ & c.bit) && c.along >= kMinimumDistance && c.across <= c.along / 2) {
            // A swipe has no Began or Changed phase; it goes straight to Ended.
            recognize(State::Ended);
            return;
        }
    }
}

void SwipeGestureRecognizer::touchMoved(const QPointF& point) {
    check(point);
}

void SwipeGestureRecognizer::touchEnded(const QPointF& point) {
    // The last part of a quick stroke may arrive only with the release, so the end point is
    // checked as well.
    check(point);
}

// ---------------------------------------------------------------- GestureArbiter

GestureArbiter::GestureArbiter(Window& window)
    : QObject(&window)
    , window_(&window) {}

// The arbiter is a child object of its window, made at first use and found again by its type among
// the window's children.
GestureArbiter& GestureArbiter::forWindow(Window& window) {
    for (QObject* child : window.children())
        if (auto* arbiter = dynamic_cast<GestureArbiter*>(child))
            return *arbiter;
    return *new GestureArbiter(window);
}

std::vector<GestureRecognizer*> GestureArbiter::participants() const {
    std::vector<GestureRecognizer*> out;
    for (const auto& r : participants_)
        if (r && r->tracking_)
            out.push_back(r.data());
    return out;
}

bool GestureArbiter::press(QWidget* target, const QPointF& windowPoint) {
    // A press while a touch is still open means its release did not arrive here; the old touch is
    // closed first, so its undecided recognizers fail.
    if (touching_)
        finishTouch();
    for (const auto& r : participants_)
        if (r) {
            // The final states of the last touch stay readable until this press, which returns
            // them to Possible.
            r->state_ = GestureRecognizerState::Possible;
            r->reset();
        }
    participants_.clear();
    pressTarget_ = target;
    touching_ = true;
    touchTaken_ = false;

    View* hitView = nullptr;
    // The walk goes from the pressed widget outwards, so recognizers of inner views come first in
    // participants_. When two pans pass their distance in the same move, the inner one therefore
    // asks first.
    for (QWidget* w = target; w; w = w->parentWidget()) {
        auto* view = dynamic_cast<View*>(w);
        if (!view)
            continue;
        if (!hitView)
            hitView = view;
        for (QObject* child : view->children()) {
            auto* r = dynamic_cast<GestureRecognizer*>(child);
            if (!r || !r->enabled_)
                continue;
            // The state is cleaned before the delegate is asked, so a recognizer that is refused
            // this touch does not keep the result of an earlier one.
            r->state_ = GestureRecognizerState::Possible;
            r->waiting_ = false;
            r->reset();
            if (!r->shouldReceiveTouch(windowPoint, hitView))
                continue;
            r->tracking_ = true;
            r->start_ = r->current_ = windowPoint;
            participants_.emplace_back(r);
        }
        if (w == window_)
            break;
    }
    // touchBegan runs in a second pass because a recognizer may fail or recognize at once, and the
    // arbiter then needs the complete set of tracked participants. The loop runs over a copy,
    // since actions may change the list.
    const auto list = participants_;
    for (const auto& r : list)
        if (r && r->tracking_)
            r->touchBegan(windowPoint);
    return touchTaken_;
}

bool GestureArbiter::move(const QPointF& windowPoint) {
    if (!touching_)
        return false;
    const auto list = participants_;
    for (const auto& r : list) {
        if (!r || !r->tracking_)
            continue;
        // Read afresh for each recognizer, because one handled earlier in this loop may have been
        // granted and have failed this one.
        const auto s = r->state_;
        if (s == GestureRecognizerState::Failed || s == GestureRecognizerState::Cancelled ||
            s == GestureRecognizerState::Ended)
            continue;
        r->current_ = windowPoint;
        r->touchMoved(windowPoint);
    }
    // Once a recognizer has taken the touch, this and the later moves are swallowed and no longer
    // reach the views.
    return touchTaken_;
}

bool GestureArbiter::release(const QPointF& windowPoint) {
    if (!touching_)
        return false;
    const auto list = participants_;
    for (const auto& r : list) {
        if (!r || !r->tracking_)
            continue;
        const auto s = r->state_;
        if (s == GestureRecognizerState::Failed || s == GestureRecognizerState::Cancelled ||
            s == GestureRecognizerState::Ended)
            continue;
        r->current_ = windowPoint;
        r->touchEnded(windowPoint);
    }
    // Read first, because finishTouch clears the flag.
    const bool taken = touchTaken_;
    finishTouch();
    return taken;
}

void GestureArbiter::finishTouch() {
    // Whatever has not recognized by the end of the touch fails, which may free those waiting.
    bool changed = true;
    // Repeats until a round changes nothing. Each change takes a recognizer out of Possible, and
    // none returns there during the touch, so the loop ends.
    while (changed) {
        changed = false;
        for (const auto& r : participants_) {
            if (r && r->tracking_ && r->state_ == GestureRecognizerState::Possible && !r->waiting_) {
                r->state_ = GestureRecognizerState::Failed;
                changed = true;
            }
        }
        settleWaiters();
        // Two recognizers that wait for each other are both still Possible, so settleWaiters lets
        // neither go. A waiting one does not count as blocking here, so both fail.
        for (const auto& r : participants_) {
            if (r && r->tracking_ && r->waiting_) {
                // Still blocked by something that neither failed nor recognized: it fails too.
                bool blocked = false;
                for (const auto& other : r->mustFail_)
                    if (other && other->tracking_ && other->state_ == GestureRecognizerState::Possible &&
                        !other->waiting_)
                        blocked = true;
                if (!blocked) {
                    r->waiting_ = false;
                    r->state_ = GestureRecognizerState::Failed;
                    changed = true;
                }
            }
        }
    }
    // A discrete recognizer granted while the touch ended has already run its actions.
    for (const auto& r : participants_)
        if (r)
            r->tracking_ = false;
    touching_ = false;
    touchTaken_ = false;
    pressTarget_ = nullptr;
}

void GestureArbiter::requestRecognition(GestureRecognizer& recognizer, GestureRecognizerState state) {
    // The checks run in a fixed order: the delegate, then recognizers that already have the touch,
    // then those that must fail first. A request that waited passes through them again, so the
    // delegate can be asked more than once.
    if (!recognizer.shouldBegin()) {
        failed(recognizer);
        return;
    }
    for (const auto& other : participants_) {
        if (!other || other == &recognizer || !other->tracking_)
            continue;
        const auto s = other->state_;
        // Ended counts as well: a swipe recognized in mid-stroke keeps a later pan out for the
        // rest of the touch, unless one of the two allows both.
        const bool recognized = s == GestureRecognizerState::Began || s == GestureRecognizerState::Changed ||
                                s == GestureRecognizerState::Ended;
        if (recognized && !recognizer.canRecognizeSimultaneouslyWith(*other) &&
            !other->canRecognizeSimultaneouslyWith(recognizer)) {
            failed(recognizer);
            return;
        }
    }
    bool wait = false;
    // Example: a pan that requires a swipe to fail passes its distance while the swipe is
    // Possible, so it waits with Began stored. If the swipe runs out of time, the pan's request is
    // made again with Began; if the swipe is recognized, the pan fails.
    for (const auto& other : recognizer.mustFail_) {
        if (!other || !other->tracking_)
            continue;
        const auto s = other->state_;
        if (s == GestureRecognizerState::Began || s == GestureRecognizerState::Changed ||
            s == GestureRecognizerState::Ended) {
            failed(recognizer);
            return;
        }
        if (s == GestureRecognizerState::Possible)
            wait = true;
    }
    if (wait) {
        // The state stays Possible during the wait, so the recognizer can still be failed by
        // another one's grant and still holds up those waiting for it.
        recognizer.waiting_ = true;
        recognizer.waitingFor_ = state;
        return;
    }
    grant(recognizer, state);
}

void GestureArbiter::grant(GestureRecognizer& recognizer, GestureRecognizerState state) {
    recognizer.waiting_ = false;
    // Set before the others are failed and the actions run, so that delegates and actions already
    // see the new state.
    recognizer.state_ = state;
    for (const auto& other : participants_) {
        if (!other || other == &recognizer || !other->tracking_ ||
            other->state_ != GestureRecognizerState::Possible)
            continue;
        if (!recognizer.canRecognizeSimultaneouslyWith(*other) &&
            !other->canRecognizeSimultaneouslyWith(recognizer)) {
            other->waiting_ = false;
            other->state_ = GestureRecognizerState::Failed;
        }
    }
    // The views are told once per touch, at the first grant that takes it, and before the actions
    // run.
    if (recognizer.cancelsTouches_ && !touchTaken_) {
        touchTaken_ = true;
        cancelViewTouches();
    }
    const QPointer<GestureRecognizer> self(&recognizer);
    recognizer.runActions();
    // An action may delete the recognizer along with its window, and the arbiter is a child of
    // that window. When the recognizer is gone, no member is touched any more.
    if (self)
        settleWaiters();
}

void GestureArbiter::failed(GestureRecognizer& recognizer) {
    recognizer.waiting_ = false;
    recognizer.state_ = GestureRecognizerState::Failed;
    settleWaiters();
}

void GestureArbiter::settleWaiters() {
    for (bool changed = true; changed;) {
        changed = false;
        for (const auto& r : participants_) {
            if (!r || !r->tracking_ || !r->waiting_)
                continue;
            // Recognizers that failed, were cancelled or are no longer tracked do not count. One
            // that was recognized makes the waiter lose, even if another is still undecided.
            bool blocked = false;
            bool lost = false;
            for (const auto& other : r->mustFail_) {
                if (!other || !other->tracking_)
                    continue;
                const auto s = other->state_;
                if (s == GestureRecognizerState::Began || s == GestureRecognizerState::Changed ||
                    s == GestureRecognizerState::Ended)
                    lost = true;
                else if (s == GestureRecognizerState::Possible)
                    blocked = true;
            }
            if (lost) {
                r->waiting_ = false;
                r->state_ = GestureRecognizerState::Failed;
                // This failure may free a recognizer waiting for this one, perhaps earlier in the
                // list, so another round is needed.
                changed = true;
            } else if (!blocked) {
                const auto state = r->waitingFor_;
                r->waiting_ = false;
                // A full request rather than a direct grant, because another recognizer may have
                // taken the touch during the wait.
                requestRecognition(*r, state);
                return; // the list may have changed under the actions; settled again there
            }
        }
    }
}

void GestureArbiter::cancelViewTouches() {
    // A press ignored by the target may have been handled by an ancestor, so each view on the way
    // up to the window is told.
    for (QWidget* w = pressTarget_; w; w = w->parentWidget()) {
        if (auto* view = dynamic_cast<View*>(w))
            view->touchesCancelled();
        if (w == window_)
            break;
    }
}

} // namespace ui
