/*
 * Keeps every registration as a shared entry in one list behind a mutex, and delivers a post from
 * a snapshot of the matching entries after the lock is released. Target-style and block-style
 * registrations differ only in how they are removed and whether they can name a queue. Removal
 * marks the entry as well as erasing it, which is how snapshots and queued deliveries learn of it.
 */
#include "platform/foundation/NotificationCenter.h"

#include <atomic>

namespace fnd {

// Apart from `removed`, the fields are set before the entry joins the list and stay unchanged, so
// deliveries read them without the lock.
struct NotificationCenter::Entry {
    const void* observer = nullptr; // null for block-style registrations
    QString name;
    const void* object = nullptr;
    DispatchQueuePtr queue;
    Callback callback;
    std::atomic<bool> removed{false};

    bool matches(const Notification& n) const {
        return (name.isEmpty() || name == n.name) && (object == nullptr || object == n.object);
    }
};

NotificationCenter& NotificationCenter::defaultCenter() {
    static auto* center = new NotificationCenter; // used until the very end of the process
    return *center;
}

void NotificationCenter::addObserver(const void* observer, const QString& name, const void* object,
                                     Callback callback) {
    // A null observer is refused because null marks block-style entries and `removeObserver`
    // ignores it.
    if (!observer || !callback)
        return;
    auto entry = std::make_shared<Entry>();
    entry->observer = observer;
    entry->name = name;
    entry->object = object;
    entry->callback = std::move(callback);
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
}

// `match` runs with the mutex held, so it must not call back into the centre.
void NotificationCenter::remove(const std::function<bool(const Entry&)>& match) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](const std::shared_ptr<Entry>& entry) {
        if (!match(*entry))
            return false;
        entry->removed.store(true);
        return true;
    });
}

void NotificationCenter::removeObserver(const void* observer) {
    // Null would otherwise match every block-style entry, whose removal belongs to its token.
    if (!observer)
        return;
    remove([&](const Entry& e) { return e.observer == observer; });
}

void NotificationCenter::removeObserver(const void* observer, const QString& name, const void* object) {
    if (!observer)
        return;
    remove([&](const Entry& e) {
        // An empty name or null object widens the removal. A specific name does not touch an entry
        // registered for all names.
        return e.observer == observer && (name.isEmpty() || e.name == name) &&
               (object == nullptr || e.object == object);
    });
}

ObserverToken NotificationCenter::addObserverForName(const QString& name, const void* object,
                                                     DispatchQueuePtr queue, Callback callback) {
    if (!callback)
        return {};
    auto entry = std::make_shared<Entry>();
    entry->name = name;
    entry->object = object;
    entry->queue = std::move(queue);
    entry->callback = std::move(callback);
    {
        std::lock_guard lock(mutex_);
        entries_.push_back(entry);
    }
    // Weak, so the token does not keep the callback alive and does nothing once the entry is gone.
    std::weak_ptr<Entry> weak = entry;
    return ObserverToken([this, weak] {
        if (auto e = weak.lock()) {
            const Entry* raw = e.get();
            remove([raw](const Entry& candidate) { return &candidate == raw; });
        }
    });
}

void NotificationCenter::post(const Notification& notification) {
    // Callbacks may register or remove, which takes the mutex. Observers added meanwhile miss this
    // post.
    std::vector<std::shared_ptr<Entry>> targets;
    {
        std::lock_guard lock(mutex_);
        for (const auto& entry : entries_) {
            if (entry->matches(notification))
                targets.push_back(entry);
        }
    }
    for (const auto& entry : targets) {
        if (entry->removed.load())
            continue;
        if (entry->queue && !entry->queue->isCurrent()) {
            entry->queue->async([entry, notification] {
                // Checked again because the entry may be removed while the block waits in the
                // queue.
                if (!entry->removed.load())
                    entry->callback(notification);
            });
        } else {
            entry->callback(notification);
        }
    }
}

void NotificationCenter::post(const QString& name, const void* object, const QVariantMap& userInfo) {
    post(Notification{name, object, userInfo});
}

} // namespace fnd
