/*
 * Tells observers, by key, that a value is about to change or has changed. The registry of
 * observers is created by the first registration and published through an atomic pointer, so
 * announcing on an unobserved object takes no lock. An announcement copies the matching slots
 * under the mutex and calls them after releasing it. Each registration returns a token whose
 * callback marks the slot removed and takes it out of the registry.
 */
#include "platform/foundation/KeyValueObserving.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace fnd {

struct KeyValueObserving::Registry {
    struct Slot {
        QString key;
        Observer observer;
        // Atomic because announce() reads it without holding the mutex.
        std::atomic<bool> removed{false};
    };
    std::mutex mutex;
    std::vector<std::shared_ptr<Slot>> slots;
    // The size of `slots`, read without the lock: most objects are never observed, and a change
    // announced to nobody costs one load.
    std::atomic<std::size_t> count{0};
};

KeyValueObserving::KeyValueObserving() = default;

KeyValueObserving::~KeyValueObserving() = default;

void KeyValueObserving::didAnnounceChangeForKey(QStringView) {}

ObserverToken KeyValueObserving::observeValueForKey(QStringView key, Observer observer) {
    auto slot = std::make_shared<Registry::Slot>();
    slot->key = key.toString();
    slot->observer = std::move(observer);
    std::call_once(registryOnce_, [this] {
        registry_ = std::make_shared<Registry>();
        registryPointer_.store(registry_.get(), std::memory_order_release);
    });
    {
        std::lock_guard lock(registry_->mutex);
        registry_->slots.push_back(slot);
        registry_->count.store(registry_->slots.size(), std::memory_order_release);
    }
    // Held weakly, so an outstanding token does not keep the registry alive and its callback can
    // still run once the registry is gone.
    std::weak_ptr<Registry> weakRegistry = registry_;
    return ObserverToken([weakRegistry, slot] {
        // Set before the erase, so an announcement that has already copied this slot skips it if
        // its turn has not come.
        slot->removed.store(true);
        if (auto registry = weakRegistry.lock()) {
            std::lock_guard lock(registry->mutex);
            std::erase(registry->slots, slot);
            registry->count.store(registry->slots.size(), std::memory_order_release);
        }
    });
}

void KeyValueObserving::willChangeValueForKey(QStringView key) {
    announce(key, KeyValuePhase::WillChange);
}

void KeyValueObserving::didChangeValueForKey(QStringView key) {
    announce(key, KeyValuePhase::DidChange);
    // Runs after the observers, and also when there are none.
    didAnnounceChangeForKey(key);
}

void KeyValueObserving::announce(QStringView key, KeyValuePhase phase) {
    Registry* const registry = registryPointer_.load(std::memory_order_acquire);
    if (!registry || registry->count.load(std::memory_order_acquire) == 0)
        return;
    std::vector<std::shared_ptr<Registry::Slot>> matching;
    {
        std::lock_guard lock(registry->mutex);
        for (const auto& slot : registry->slots) {
            if (slot->key == key)
                matching.push_back(slot);
        }
    }
    // With the mutex released, an observer may register, remove or announce without deadlock. One
    // added meanwhile is not called in this round.
    for (const auto& slot : matching) {
        if (!slot->removed.load())
            slot->observer(slot->key, phase);
    }
}

} // namespace fnd
