// The notification centre: named notifications with a sender and a user-info map.
//
// - `post` delivers synchronously on the poster's thread to observers without a queue, in the
//   order they registered; observers registered with a queue get the notification posted to it.
// - An empty name observes every name; a null sender observes every sender.
// - Registering and removing are thread-safe, and removing (also from within a callback) stops every
//   later delivery, including ones already snapshotted by a post in progress.
#pragma once

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/ObserverToken.h"

#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace fnd {

struct Notification {
    QString name;
    const void* object = nullptr; // the sender, compared by identity
    QVariantMap userInfo;
};

class NotificationCenter {
public:
    using Callback = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // Target-style registration: `observer` identifies the registration for removeObserver.
    void addObserver(const void* observer, const QString& name, const void* object, Callback callback);
    void removeObserver(const void* observer);
    void removeObserver(const void* observer, const QString& name, const void* object = nullptr);

    // Block-style registration; `queue` null delivers on the poster's thread.
    ObserverToken addObserverForName(const QString& name, const void* object, DispatchQueuePtr queue,
                                     Callback callback);

    void post(const Notification& notification);
    void post(const QString& name, const void* object = nullptr, const QVariantMap& userInfo = {});

private:
    struct Entry;
    void remove(const std::function<bool(const Entry&)>& match);

    std::mutex mutex_;
    std::vector<std::shared_ptr<Entry>> entries_;
};

} // namespace fnd
