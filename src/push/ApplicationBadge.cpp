/*
 * Keeps the last badge number in an atomic and passes each new one to the installed handler, if
 * there is one.
 */
#include "push/ApplicationBadge.h"

#include <atomic>
#include <mutex>

namespace {
std::atomic<qint64> badgeNumber{0};
std::mutex& badgeHandlerMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}
std::function<void(qint64)>& badgeHandler() {
    static auto* handler = new std::function<void(qint64)>;
    return *handler;
}
} // namespace

void ApplicationBadge::setApplicationIconBadgeNumber(qint64 number) {
    badgeNumber.store(number);
    std::function<void(qint64)> handler;
    {
        std::lock_guard lock(badgeHandlerMutex());
        handler = badgeHandler();
    }
    // The copy is called after the lock is released, so a handler may call setHandler without
    // deadlocking on the non-recursive mutex.
    if (handler)
        handler(number);
}

qint64 ApplicationBadge::applicationIconBadgeNumber() {
    return badgeNumber.load();
}

void ApplicationBadge::setHandler(std::function<void(qint64)> handler) {
    std::lock_guard lock(badgeHandlerMutex());
    badgeHandler() = std::move(handler);
}
