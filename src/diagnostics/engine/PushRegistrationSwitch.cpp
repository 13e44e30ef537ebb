/*
 * Answers whether push is enabled by asking a replaceable provider kept behind a mutex.
 */
#include "diagnostics/engine/PushRegistrationSwitch.h"

#include <mutex>

namespace {
std::mutex& pushSwitchMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}
std::function<bool()>& pushSwitchProvider() {
    static auto* provider = new std::function<bool()>;
    return *provider;
}
} // namespace

bool PushRegistrationSwitch::isPushNotificationEnabled() {
    // The provider is copied under the lock and called after its release, so it may itself call
    // setProvider without deadlocking.
    std::function<bool()> provider;
    {
        std::lock_guard lock(pushSwitchMutex());
        provider = pushSwitchProvider();
    }
    return provider ? provider() : false;
}

void PushRegistrationSwitch::setProvider(std::function<bool()> provider) {
    std::lock_guard lock(pushSwitchMutex());
    pushSwitchProvider() = std::move(provider);
}
