// What the delegate's remote-notification and background-fetch entry points ask of push registration
// and of the account controller. By default the shared PushRegistrationNotificationManager and
// ASController answer; tests put recorders in their place. Main thread only.
#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"

#include <QtCore/QString>
#include <functional>
#include <optional>

struct RemoteWorkCalls {
    using FetchCompletion = std::function<void(quint64 result)>;

    // Push registration.
    std::function<bool()> isPushNotificationEnabled;
    // (account id, session id, listener token or empty)
    std::function<void(const QString&, const QString&, const QString&)> performDevicePushSubscription;
    // The same within the system's time box (seconds since 1970 of the call); the completion gets
    // the fetch result.
    std::function<void(const QString&, const QString&, const QString&, double, FetchCompletion)>
        performTimeBoxedDevicePushSubscription;
    std::function<void(std::function<void(const QString& tenantId, const std::optional<fnd::Error>& error)>)>
        retrieveTenantId;
    // (account id, tenant id, session id)
    std::function<void(const QString&, const QString&, const QString&)> validateSubscription;

    // The account controller.
    // (folder id, account id)
    std::function<bool(const QString&, const QString&)> isFolderBeingSynced;
    // (account id, call date, call time in seconds since 1970, mode 0 fetch / 1 push, completion)
    std::function<void(const QString&, fnd::Date, double, int, FetchCompletion)> performBackgroundFetch;

    // Every hook, for the composition's listing (platform/foundation/HookListing.h); the binding
    // counts the members, so one added here and not listed stops the build.
    template <class List> void listHooks(List& list) const {
        [[maybe_unused]] const auto& [_1, _2, _3, _4, _5, _6, _7] = *this;
        list(u"isPushNotificationEnabled", isPushNotificationEnabled);
        list(u"performDevicePushSubscription", performDevicePushSubscription);
        list(u"performTimeBoxedDevicePushSubscription", performTimeBoxedDevicePushSubscription);
        list(u"retrieveTenantId", retrieveTenantId);
        list(u"validateSubscription", validateSubscription);
        list(u"isFolderBeingSynced", isFolderBeingSynced);
        list(u"performBackgroundFetch", performBackgroundFetch);
    }

    static RemoteWorkCalls& shared();
    // Back to the shared manager and controller.
    static void reset();
};
