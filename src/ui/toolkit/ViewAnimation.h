// Animations of views: a change of alpha over a duration after a delay, and view transitions.
//
// The animation belongs to the view (it stops when the view goes) and holds it weakly; the
// completion runs once, with true when the animation ran to its end. A zero duration applies the
// value at once and completes on the next turn of the main loop. Main thread only.
#pragma once

#include "platform/ui/View.h"

#include <QtCore/QEasingCurve>
#include <functional>
#include <memory>

namespace ViewAnimation {

using Completion = std::function<void(bool finished)>;

void animateAlpha(const std::shared_ptr<ui::View>& view, double to, double duration, double delay = 0,
                  Completion completion = {}, QEasingCurve curve = QEasingCurve::InOutQuad);

// A view transition: the changes are made at once (drawn from the next frame), the completion
// follows on the next turn of the main loop.
void transitionWithView(ui::View& view, double duration, const std::function<void()>& changes,
                        Completion completion = {});

} // namespace ViewAnimation
