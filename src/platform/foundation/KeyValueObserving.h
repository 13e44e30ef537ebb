// Announced property changes: the stand-in for manual key-value observing.
//
// An object announces a change of one of its properties by name: `willChangeValueForKey(key)`
// before it writes the value and `didChangeValueForKey(key)` after. Observers register per key and
// are told of both, synchronously on the announcing thread, in the order the announcements are made
// (nested announcements such as will A, will B, did B, did A arrive exactly so). Observers read the
// value itself through the object's getters. Registering and removing are thread-safe, and removing
// (also from within a callback, its own or another's) stops every later delivery. A token may
// outlive the object it observes.
#pragma once

#include "platform/foundation/ObserverToken.h"

#include <QtCore/QString>
#include <QtCore/QStringView>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace fnd {

enum class KeyValuePhase { WillChange, DidChange };

class KeyValueObserving {
public:
    // Receives the observed key and whether the change is about to happen or has happened.
    using Observer = std::function<void(const QString& key, KeyValuePhase phase)>;

    KeyValueObserving(const KeyValueObserving&) = delete;
    KeyValueObserving& operator=(const KeyValueObserving&) = delete;

    // Registers `observer` for the changes of `key`; the registration ends with the token.
    ObserverToken observeValueForKey(QStringView key, Observer observer);

    // Tells the observers of `key` that its value is about to change / has changed.
    void willChangeValueForKey(QStringView key);
    void didChangeValueForKey(QStringView key);

protected:
    KeyValueObserving();
    virtual ~KeyValueObserving();

    // Runs on the announcing thread after the observers of `key` were told of a did-change, for
    // objects that react to their own announcements.
    virtual void didAnnounceChangeForKey(QStringView key);

private:
    struct Registry;
    void announce(QStringView key, KeyValuePhase phase);

    // Made by the first registration (most objects are never observed); kept for the object's life.
    std::once_flag registryOnce_;
    std::shared_ptr<Registry> registry_;
    std::atomic<Registry*> registryPointer_{nullptr}; // read by announcements without a lock
};

} // namespace fnd
