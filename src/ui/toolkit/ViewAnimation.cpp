#include "ui/toolkit/ViewAnimation.h"

#include "platform/foundation/Dispatch.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtCore/QVariantAnimation>
#include <utility>

namespace ViewAnimation {

void animateAlpha(const std::shared_ptr<ui::View>& view, double to, double duration, double delay,
                  Completion completion, QEasingCurve curve) {
    if (!view)
        return;
    std::weak_ptr<ui::View> weak = view;
    auto start = [weak, to, duration, completion, curve] {
        auto target = weak.lock();
        if (!target)
            return;
        if (duration <= 0) {
            target->setAlpha(to);
            if (completion)
                fnd::DispatchQueue::main()->async([completion] { completion(true); });
            return;
        }
        auto* animation = new QVariantAnimation(target.get());
        animation->setStartValue(target->alpha());
        animation->setEndValue(to);
        animation->setDuration(int(duration * 1000));
        animation->setEasingCurve(curve);
        QObject::connect(animation, &QVariantAnimation::valueChanged, target.get(),
                         [weak](const QVariant& value) {
                             if (auto v = weak.lock())
                                 v->setAlpha(value.toDouble());
                         });
        // The completion leaves the animation when it ends and runs on a later turn: what it holds may
        // own the view, and so the animation, which must not die inside its own signal.
        auto box = std::make_shared<Completion>(completion);
        QObject::connect(animation, &QVariantAnimation::finished, target.get(), [weak, to, box] {
            if (auto v = weak.lock())
                v->setAlpha(to);
            if (auto done = std::exchange(*box, Completion()))
                fnd::DispatchQueue::main()->async([done] { done(true); });
        });
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    };
    if (delay > 0)
        QTimer::singleShot(int(delay * 1000), view.get(), start);
    else
        start();
}

void transitionWithView(ui::View&, double, const std::function<void()>& changes, Completion completion) {
    if (changes)
        changes();
    if (completion)
        fnd::DispatchQueue::main()->async([completion] { completion(true); });
}

} // namespace ViewAnimation
