/*
 * Runs one animation as a queue operation, and slides one screen over another. A factory stores
 * either a view with its block of changes or the timing with a build function; start() picks the
 * matching branch and hands it a shared completion that ends in finish(). finish() goes through
 * the two flag setters, which tell observers of each change. The slide animator is separate: it
 * places the incoming view, animates both views and any toolbar, then removes the outgoing view
 * and reports completion.
 */
#include "ui/toolkit/AnimationOperation.h"

#include "platform/ui/CollectionView.h"
#include "platform/ui/TableView.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>

std::shared_ptr<AnimationOperation>
AnimationOperation::operationForCollectionView(const std::shared_ptr<ui::CollectionView>& view,
                                               Animations animations) {
    std::shared_ptr<AnimationOperation> operation(new AnimationOperation());
    // Held weakly, so a queued operation does not keep the view alive. If the view is gone by the
    // time start() runs, the stored block is not run: control falls through to the plain animation
    // with duration 0 and no build function.
    operation->collectionView_ = view;
    operation->animations_ = std::move(animations);
    return operation;
}

std::shared_ptr<AnimationOperation>
AnimationOperation::operationForTableView(const std::shared_ptr<ui::TableView>& view, Animations animations) {
    std::shared_ptr<AnimationOperation> operation(new AnimationOperation());
    operation->tableView_ = view;
    operation->animations_ = std::move(animations);
    return operation;
}

std::shared_ptr<AnimationOperation> AnimationOperation::operationWithDuration(double duration, Build build) {
    return operationWithDuration(duration, 0, QEasingCurve::InOutQuad, std::move(build));
}

std::shared_ptr<AnimationOperation>
AnimationOperation::operationWithDuration(double duration, double delay, QEasingCurve options, Build build) {
    std::shared_ptr<AnimationOperation> operation(new AnimationOperation());
    operation->duration_ = duration;
    operation->delay_ = delay;
    operation->options_ = std::move(options);
    operation->build_ = std::move(build);
    return operation;
}

bool AnimationOperation::isExecuting() const {
    std::lock_guard guard(lock_);
    return executing_;
}

bool AnimationOperation::isFinished() const {
    std::lock_guard guard(lock_);
    return finished_;
}

// Setting the same value again returns early and sends no notification. Both notifications go out
// with the lock released, because an observer that reads isExecuting() from its callback would
// otherwise block on the non-recursive mutex.
void AnimationOperation::setExecuting(bool executing) {
    {
        std::lock_guard guard(lock_);
        if (executing_ == executing)
            return;
    }
    willChangeValueForKey(u"isExecuting");
    {
        std::lock_guard guard(lock_);
        executing_ = executing;
    }
    didChangeValueForKey(u"isExecuting");
}

void AnimationOperation::setFinished(bool finished) {
    {
        std::lock_guard guard(lock_);
        if (finished_ == finished)
            return;
    }
    willChangeValueForKey(u"isFinished");
    {
        std::lock_guard guard(lock_);
        finished_ = finished;
    }
    didChangeValueForKey(u"isFinished");
}

// Executing is cleared first, so an observer told of isFinished already sees isExecuting() false.
// A second call changes nothing and notifies nobody.
void AnimationOperation::finish() {
    setExecuting(false);
    setFinished(true);
}

void AnimationOperation::start() {
    // A cancelled operation must still become finished, or a queue waiting for isFinished would
    // stay stuck on it. Executing was not set yet, so just the finished change is announced.
    if (isCancelled()) {
        finish();
        return;
    }
    setExecuting(true);
    // The completions hold the operation weakly; the queue keeps it until it finished, and the
    // strong copy below keeps it until the announcement is done.
    std::weak_ptr<Operation> weak = shared_from_this();
    // The bool is ignored, so an interrupted animation ends the operation as well. The downcast is
    // needed because shared_from_this() yields the base type.
    auto done = [weak](bool) {
        if (auto self = std::static_pointer_cast<AnimationOperation>(weak.lock()))
            self->finish();
    };
    if (auto collection = collectionView_.lock()) {
        collection->performBatchUpdates(animations_, done);
        return;
    }
    if (auto table = tableView_.lock()) {
        // The table's row changes apply with the update; the operation ends on a later turn, once
        // they have been laid out.
        table->beginUpdates();
        // An empty block is allowed; the begin and end calls stay paired and the operation still
        // finishes.
        if (animations_)
            animations_();
        table->endUpdates();
        QTimer::singleShot(0, qApp, [done] { done(true); });
        return;
    }
    ui::Animation animation(duration_, delay_, options_);
    // The properties must be named before start(); duration, delay and easing come from the
    // factory.
    if (build_)
        build_(animation);
    animation.start(done);
}

// ---------------------------------------------------------------- slide transition

void ViewControllerSlideAnimationController::animateTransition(const SlideTransitionContext& context) {
    ui::View* from = context.fromView.get();
    ui::View* to = context.toView.get();
    // Without both views and the container nothing is touched, and the transition is reported as
    // not completed.
    if (!from || !to || !context.containerView) {
        if (context.completeTransition)
            context.completeTransition(false);
        return;
    }
    context.containerView->addSubview(context.toView);
    const QRectF f = from->frame();
    const QRectF t = to->frame();
    ui::Animation animation(transitionDuration());
    // With both views 320 wide, the incoming one starts at x -320 and ends at 0, while the
    // outgoing one moves from its place to x 320 and fades to 0.2. Its toolbar, if given, leaves
    // to the right with it.
    if (slideDirection_ == 1) {
        to->setFrame(QRectF(-t.width(), t.y(), t.width(), t.height()));
        animation.frame(*to, QRectF(0, 0, t.width(), t.height())).alpha(*to, 1);
        animation.frame(*from, QRectF(f.width(), f.y(), f.width(), f.height())).alpha(*from, 0.2);
        if (auto* bar = context.fromToolbar.get()) {
            const QRectF b = bar->frame();
            animation.alpha(*bar, 0.2).frame(*bar, QRectF(t.width(), b.y(), b.width(), b.height()));
        }
    } else {
        // The mirror case: at width 320 the incoming view starts at x 320 and the outgoing one
        // ends at -320. The incoming view starts in the outgoing one's size and reaches its own
        // during the slide.
        to->setFrame(QRectF(t.width(), t.y(), f.width(), f.height()));
        if (auto* bar = context.toToolbar.get()) {
            const QRectF b = bar->frame();
            // Starts two bar widths out, so a 320 wide bar covers 640 points while the screen
            // covers 320, and trails in behind it.
            bar->setFrame(QRectF(2 * b.width(), b.y(), b.width(), b.height()));
            animation.frame(*bar, QRectF(0, b.y(), b.width(), b.height()));
        }
        animation.frame(*to, QRectF(0, t.y(), t.width(), t.height())).alpha(*to, 1);
        animation.frame(*from, QRectF(-f.width(), f.y(), f.width(), f.height())).alpha(*from, 0.2);
    }
    // The transition completes even when the animation is cut short, so the navigation can go on.
    auto fromView = context.fromView;
    // Copied because the context is only a reference and may be gone when the animation ends. The
    // outgoing view leaves the hierarchy before the completion is called.
    auto complete = context.completeTransition;
    animation.start([fromView, complete](bool) {
        fromView->removeFromSuperview();
        if (complete)
            complete(true);
    });
}
