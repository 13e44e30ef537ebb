// Animation plumbing: an operation that counts as finished only when its animation has ended (a
// batch of collection-view updates, a block of table-view updates, or a plain view animation), so
// that a series of them on the main queue plays strictly one after the other; and a transition
// animator that slides the incoming screen in from one side while the outgoing one slides out and
// fades. Main thread, except that the operation's two flags are read under a lock.
#pragma once

#include "platform/foundation/OperationQueue.h"
#include "platform/ui/Animation.h"

#include <QtCore/QEasingCurve>
#include <functional>
#include <memory>
#include <mutex>

namespace ui {
class CollectionView;
class TableView;
class View;
} // namespace ui

class AnimationOperation : public fnd::Operation {
public:
    using Animations = std::function<void()>;
    // How a plain view animation moves: `animations` applies the end state; `build` names the
    // animated properties for the view animation (ui::Animation).
    using Build = std::function<void(ui::Animation&)>;

    static std::shared_ptr<AnimationOperation>
    operationForCollectionView(const std::shared_ptr<ui::CollectionView>& view, Animations animations);
    static std::shared_ptr<AnimationOperation>
    operationForTableView(const std::shared_ptr<ui::TableView>& view, Animations animations);
    static std::shared_ptr<AnimationOperation> operationWithDuration(double duration, Build build);
    static std::shared_ptr<AnimationOperation> operationWithDuration(double duration, double delay,
                                                                     QEasingCurve options, Build build);

    void start() override;
    bool isExecuting() const override;
    bool isFinished() const override;
    bool isAsynchronous() const override { return false; }
    bool isConcurrent() const override { return false; }

private:
    AnimationOperation() = default;
    void setExecuting(bool executing);
    void setFinished(bool finished);
    void finish();

    std::weak_ptr<ui::CollectionView> collectionView_;
    std::weak_ptr<ui::TableView> tableView_;
    Animations animations_;
    Build build_;
    double duration_ = 0;
    double delay_ = 0;
    QEasingCurve options_ = QEasingCurve::InOutQuad;
    mutable std::mutex lock_;
    bool executing_ = false;
    bool finished_ = false;
};

// What a screen transition gives its animator.
struct SlideTransitionContext {
    std::shared_ptr<ui::View> containerView;
    std::shared_ptr<ui::View> fromView;
    std::shared_ptr<ui::View> toView;
    std::shared_ptr<ui::View> fromToolbar; // may be null
    std::shared_ptr<ui::View> toToolbar;   // may be null
    std::function<void(bool completed)> completeTransition;
};

class ViewControllerSlideAnimationController {
public:
    // 1: the incoming screen comes in from the left; anything else: from the right.
    explicit ViewControllerSlideAnimationController(qint64 slideDirection)
        : slideDirection_(slideDirection) {}
    qint64 slideDirection() const { return slideDirection_; }
    void setSlideDirection(qint64 direction) { slideDirection_ = direction; }
    double transitionDuration() const { return 0.5; }
    void animateTransition(const SlideTransitionContext& context);

private:
    qint64 slideDirection_;
};
