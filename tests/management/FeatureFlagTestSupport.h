// A scripted feature-flag client: it accepts or refuses to start, answers from the flags it was last
// given and calls the manager back when the test delivers flags.
#pragma once

#include "management/features/FeatureFlagStore.h"
#include "management/features/LaunchDarklyFeatureManager.h"

#include <atomic>
#include <functional>
#include <mutex>

namespace mgmttest {

class ScriptedClient : public FeatureFlagClient {
public:
    bool start(const Configuration& configuration, const User& user) override {
        std::lock_guard lock(mutex);
        this->configuration = configuration;
        this->user = user;
        return accepts;
    }
    void setUserDidUpdateHandler(std::function<void()> handler) override {
        std::lock_guard lock(mutex);
        this->handler = std::move(handler);
    }
    void flush() override { ++flushes; }
    void setOnline(bool value) override {
        online = value;
        if (value)
            ++onlineRequests;
    }
    bool boolVariation(const QString& flagKey, bool fallback) override {
        std::lock_guard lock(mutex);
        return flags.contains(flagKey) ? featureFlagBooleanValueFromValue(flags.value(flagKey)) : fallback;
    }
    QVariantMap allFlags() override {
        std::lock_guard lock(mutex);
        return flags;
    }
    // The service delivers `values`.
    void deliver(const QVariantMap& values) {
        std::function<void()> callback;
        {
            std::lock_guard lock(mutex);
            flags = values;
            callback = handler;
        }
        if (callback)
            callback();
    }

    std::mutex mutex;
    bool accepts = true;
    Configuration configuration;
    User user;
    std::function<void()> handler;
    QVariantMap flags;
    std::atomic<int> flushes{0};
    std::atomic<int> onlineRequests{0};
    std::atomic<bool> online{false};
};

} // namespace mgmttest
