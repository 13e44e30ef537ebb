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
// Calls the body without the arguments. Named by the dropped argument types, so that the call stays
// dependent inside weakAction's generic action and is checked only where those arguments are dropped.
template <class... Dropped, class Body, class Target>
void invokeDroppingArguments(Body& body, Target& target) {
    std::invoke(body, target);
}
} // namespace detail

template <class Self, class Body> auto weakAction(Self* self, Body body) {
    return [weak = self->weak_from_this(), body = std::move(body)](auto&&... args) {
        auto strong = weak.lock();
        if (!strong)
            return;
        Self& target = static_cast<Self&>(*strong);
        if constexpr (std::is_invocable_v<Body&, Self&, decltype(args)...>)
            std::invoke(body, target, std::forward<decltype(args)>(args)...);
        else
            detail::invokeDroppingArguments<decltype(args)...>(body, target);
    };
}

} // namespace ui
