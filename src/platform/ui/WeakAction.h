// The one way an action held by a view, a bar item, a timer or a queue reaches its screen without
// keeping it alive: the action holds the screen (or view) weakly and does nothing once it is gone.
//
//     item->setAction(ui::weakAction(this, &MyScreen::onDone));           // extra arguments dropped
//     button->addAction(ui::weakAction(this, [](MyScreen& screen, ui::Control&) { screen.close(); }));
//
// `self` is a controller or view made with std::make_shared (anything with weak_from_this()). The
// action forwards its arguments when the member or body takes them, else calls it without them.
// Main thread only, like what it calls.
#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace ui {

namespace detail {

// The call with the arguments when the body takes them, else without them. A function template of
// its own, so that the call the body does not take is never compiled.
template <class Body, class Target, class... Args>
void invokeDroppingUnusedArguments(Body& body, Target& target, Args&&... args) {
    if constexpr (std::is_invocable_v<Body&, Target&, Args...>)
        std::invoke(body, target, std::forward<Args>(args)...);
    else
        std::invoke(body, target);
}

} // namespace detail

template <class Self, class Body> auto weakAction(Self* self, Body body) {
    return [weak = self->weak_from_this(), body = std::move(body)](auto&&... args) {
        auto strong = weak.lock();
        if (!strong)
            return;
        Self& target = static_cast<Self&>(*strong);
        detail::invokeDroppingUnusedArguments(body, target, std::forward<decltype(args)>(args)...);
    };
}

} // namespace ui
