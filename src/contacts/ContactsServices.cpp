#include "contacts/ContactsServices.h"

#include <mutex>

namespace ContactsServices {

namespace {
std::mutex& handlerMutex() {
    static std::mutex mutex;
    return mutex;
}
std::function<void()>& handlerSlot() {
    static auto* handler = new std::function<void()>();
    return *handler;
}
} // namespace

void registerClientChangeOccurred() {
    std::function<void()> handler;
    {
        std::lock_guard lock(handlerMutex());
        handler = handlerSlot();
    }
    if (handler)
        handler();
}

std::function<void()> setClientChangeHandler(std::function<void()> handler) {
    std::lock_guard lock(handlerMutex());
    return std::exchange(handlerSlot(), std::move(handler));
}

} // namespace ContactsServices
