// What the feature-flag manager needs of its flag store and of the feature-flag service's client.
//
// The store keeps the last known value of every flag per user (the "FeatureFlag" rows), so that a
// flag has a value before the service has answered and after it has gone quiet. The manager calls
// a store from one thread at a time; the store need not lock. A store logs its own failed fetches;
// the manager logs failed saves.
#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <functional>
#include <optional>
#include <vector>

// One row: the last known value of a flag for a user.
struct FeatureFlagRecord {
    QString featureFlagKey;
    bool featureFlagStatus = false;
    // When the user was told about the last change: the distant past on creation, cleared when the
    // value changes, now when the user has been told.
    std::optional<fnd::Date> featureFlagToggleHandled;
    // When the value last went from YES to NO; cleared when it goes from NO to YES.
    std::optional<fnd::Date> featureFlagTurnedOffFromOn;
    QString userKey;

    // A new row: the key, status and user, told about "since ever" (the distant past).
    static FeatureFlagRecord created(const QString& featureFlagKey, bool featureFlagStatus,
                                     const QString& userKey) {
        return {featureFlagKey, featureFlagStatus, fnd::Date::distantPast(), std::nullopt, userKey};
    }

    bool operator==(const FeatureFlagRecord&) const = default;
};

class FeatureFlagStore {
public:
    virtual ~FeatureFlagStore() = default;

    // The row of the key and user; nullopt when there is none or the fetch failed (then `error`).
    virtual std::optional<FeatureFlagRecord> findFeatureFlag(const QString& featureFlagKey,
                                                             const QString& userKey, fnd::Error* error) = 0;
    // Every row of every user; nullopt after a failed fetch.
    virtual std::optional<std::vector<FeatureFlagRecord>> allFeatureFlags(fnd::Error* error) = 0;
    // Inserts the rows or replaces those with the same key and user, all in one save.
    virtual fnd::Status saveFeatureFlags(const std::vector<FeatureFlagRecord>& rows) = 0;
    // Deletes the user's rows of those keys and saves; the number of rows deleted.
    virtual fnd::Result<int> deleteFeatureFlags(const QStringList& featureFlagKeys,
                                                const QString& userKey) = 0;
    // Removes the store's file; the store stays usable as far as it can.
    virtual fnd::Status deletePersistentStore() = 0;
};

// The client of the feature-flag service, by its role.
class FeatureFlagClient {
public:
    struct Configuration {
        QString mobileKey;
        int connectionTimeoutSeconds = 0;
    };
    struct User {
        QString key;
        QString firstName;
        QVariantMap customAttributes;
    };

    virtual ~FeatureFlagClient() = default;

    // Starts the shared client; false when it refuses.
    virtual bool start(const Configuration& configuration, const User& user) = 0;
    // Called (on any thread) when the user's flags have been updated from the service.
    virtual void setUserDidUpdateHandler(std::function<void()> handler) = 0;
    virtual void flush() = 0;
    // Online makes the client fetch the user's flags.
    virtual void setOnline(bool online) = 0;
    virtual bool boolVariation(const QString& featureFlagKey, bool fallback) = 0;
    // The current user's flag values, by key.
    virtual QVariantMap allFlags() = 0;
};
