/*
 * Keeps one process-wide pair of handlers behind a mutex, created on first use and replaced
 * together, so that hasHandlers cannot see half of an update.
 */
#include "platform/foundation/UrlOpener.h"

#include <mutex>

namespace fnd {

namespace {

struct Handlers {
    std::mutex mutex;
    UrlOpener::CanOpenHandler canOpen;
    UrlOpener::OpenHandler open;
};

Handlers& handlers() {
    static auto* instance = new Handlers; // used until the very end of the process
    return *instance;
}

} // namespace

void UrlOpener::setHandlers(CanOpenHandler canOpen, OpenHandler open) {
    auto& h = handlers();
    std::lock_guard lock(h.mutex);
    h.canOpen = std::move(canOpen);
    h.open = std::move(open);
}

bool UrlOpener::hasHandlers() {
    auto& h = handlers();
    std::lock_guard lock(h.mutex);
    return h.canOpen && h.open;
}

bool UrlOpener::canOpenUrl(const Url& url) {
    // The handler is copied under the lock and called after it is released, so a handler may
    // itself call setHandlers without deadlocking on the non-recursive mutex.
    CanOpenHandler canOpen;
    {
        auto& h = handlers();
        std::lock_guard lock(h.mutex);
        canOpen = h.canOpen;
    }
    return canOpen ? canOpen(url) : false;
}

bool UrlOpener::openUrl(const Url& url) {
    OpenHandler open;
    {
        auto& h = handlers();
        std::lock_guard lock(h.mutex);
        open = h.open;
    }
    return open ? open(url) : false;
}

} // namespace fnd
