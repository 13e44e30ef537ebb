// Observable properties: the stand-in for key-value observation.
//
// Observers receive the old and new value synchronously on the setter's thread, after the value
// has changed. Every set notifies, even when the value is the same. An observer may ask for the
// current value at once when it registers. Removing an observer (also from within a callback, its
// own or another's) stops all later deliveries to it.
#pragma once

#include "platform/foundation/ObserverToken.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace fnd {

template <typename T> struct Change {
    std::optional<T> oldValue; // empty for the initial delivery
    T newValue;
    bool initial = false;
};

template <typename T> class Observable {
public:
    using Observer = std::function<void(const Change<T>&)>;

    explicit Observable(T value = T{})
        : core_(std::make_shared<Core>(std::move(value))) {}
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    T get() const {
        std::lock_guard lock(core_->mutex);
        return core_->value;
    }

    void set(T value) {
        Change<T> change;
        std::vector<std::shared_ptr<Slot>> slots;
        {
            std::lock_guard lock(core_->mutex);
            change.oldValue = std::exchange(core_->value, value);
            change.newValue = std::move(value);
            slots = core_->slots;
        }
        for (const auto& slot : slots) {
            if (!slot->removed.load())
                slot->observer(change);
        }
    }

    // Registers an observer; with `initial`, it is called once at once with the current value.
    ObserverToken observe(Observer observer, bool initial = false) {
        auto slot = std::make_shared<Slot>();
        slot->observer = std::move(observer);
        T current;
        {
            std::lock_guard lock(core_->mutex);
            core_->slots.push_back(slot);
            current = core_->value;
        }
        if (initial)
            slot->observer(Change<T>{std::nullopt, std::move(current), true});
        std::weak_ptr<Core> weakCore = core_;
        return ObserverToken([weakCore, slot] {
            slot->removed.store(true);
            if (auto core = weakCore.lock()) {
                std::lock_guard lock(core->mutex);
                std::erase(core->slots, slot);
            }
        });
    }

    std::size_t observerCount() const {
        std::lock_guard lock(core_->mutex);
        return core_->slots.size();
    }

private:
    struct Slot {
        Observer observer;
        std::atomic<bool> removed{false};
    };
    struct Core {
        explicit Core(T v)
            : value(std::move(v)) {}
        mutable std::mutex mutex;
        T value;
        std::vector<std::shared_ptr<Slot>> slots;
    };
    std::shared_ptr<Core> core_;
};

} // namespace fnd
