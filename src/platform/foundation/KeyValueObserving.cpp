#include "platform/foundation/KeyValueObserving.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace fnd {

struct KeyValueObserving::Registry {
    struct Slot {
        QString key;
        Observer observer;
        std::atomic<bool> removed{false};
    };
    std::mutex mutex;
    std::vector<std::shared_ptr<Slot>> slots;
};

KeyValueObserving::KeyValueObserving()
    : registry_(std::make_shared<Registry>()) {}

KeyValueObserving::~KeyValueObserving() = default;

void KeyValueObserving::didAnnounceChangeForKey(QStringView) {}

ObserverToken KeyValueObserving::observeValueForKey(QStringView key, Observer observer) {
    auto slot = std::make_shared<Registry::Slot>();
    slot->key = key.toString();
    slot->observer = std::move(observer);
    {
        std::lock_guard lock(registry_->mutex);
        registry_->slots.push_back(slot);
    }
    std::weak_ptr<Registry> weakRegistry = registry_;
    return ObserverToken([weakRegistry, slot] {
        slot->removed.store(true);
        if (auto registry = weakRegistry.lock()) {
            std::lock_guard lock(registry->mutex);
            std::erase(registry->slots, slot);
        }
    });
}

void KeyValueObserving::willChangeValueForKey(QStringView key) {
    announce(key, KeyValuePhase::WillChange);
}

void KeyValueObserving::didChangeValueForKey(QStringView key) {
    announce(key, KeyValuePhase::DidChange);
    didAnnounceChangeForKey(key);
}

void KeyValueObserving::announce(QStringView key, KeyValuePhase phase) {
    std::vector<std::shared_ptr<Registry::Slot>> matching;
    {
        std::lock_guard lock(registry_->mutex);
        for (const auto& slot : registry_->slots) {
            if (slot->key == key)
                matching.push_back(slot);
        }
    }
    for (const auto& slot : matching) {
        if (!slot->removed.load())
            slot->observer(slot->key, phase);
    }
}

} // namespace fnd
