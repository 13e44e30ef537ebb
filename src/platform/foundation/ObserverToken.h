// A registration that ends when its token is reset or destroyed.
#pragma once

#include <functional>
#include <utility>

namespace fnd {

class [[nodiscard]] ObserverToken {
public:
    ObserverToken() = default;
    explicit ObserverToken(std::function<void()> remove)
        : remove_(std::move(remove)) {}
    ~ObserverToken() { reset(); }

    ObserverToken(ObserverToken&& other) noexcept
        : remove_(std::exchange(other.remove_, nullptr)) {}
    ObserverToken& operator=(ObserverToken&& other) noexcept {
        if (this != &other) {
            reset();
            remove_ = std::exchange(other.remove_, nullptr);
        }
        return *this;
    }
    ObserverToken(const ObserverToken&) = delete;
    ObserverToken& operator=(const ObserverToken&) = delete;

    // Ends the registration now; safe from within the observer's own callback.
    void reset() {
        if (auto remove = std::exchange(remove_, nullptr))
            remove();
    }
    bool isActive() const { return static_cast<bool>(remove_); }

private:
    std::function<void()> remove_;
};

} // namespace fnd
