// A row of the feature-flag store: the last known value of one flag for one user.
//
// The class methods work on a context and never save it; the caller saves. A failed fetch is logged
// at level 2 and reads as "no row".
#pragma once

#include "launchdarkly/_FeatureFlag.h"

#include <QtCore/QStringList>
#include <memory>
#include <optional>
#include <vector>

class FeatureFlag : public _FeatureFlag {
public:
    using _FeatureFlag::_FeatureFlag;

    // The first row of the key and user, or null.
    static std::shared_ptr<FeatureFlag> findFeatureFlagWithFeatureKeyUserKeyManagedObjectContext(
        const QString& featureFlagKey, const QString& userKey, const store::ManagedObjectContextPtr& context);
    // A new row with the key, status and user; featureFlagToggleHandled is the distant past.
    static std::shared_ptr<FeatureFlag>
    createFeatureFlagWithFeatureKeyFeatureFlagStatusUserKeyManagedObjectContext(
        const QString& featureFlagKey, bool featureFlagStatus, const QString& userKey,
        const store::ManagedObjectContextPtr& context);
    // Marks the user's rows of those keys deleted and answers NO whatever happened; the number of
    // rows marked goes to `deleted` when asked for.
    static bool deleteFeatureFlagsWithFeatureKeysForUserKeyManagedObjectContext(
        const QStringList& featureFlagKeys, const QString& userKey,
        const store::ManagedObjectContextPtr& context, int* deleted = nullptr);
    // Sets featureFlagToggleHandled of the row to now; nothing when there is no row.
    static void setFeatureFlagToggleHandledValueForFeatureKeyForUserKeyManagedObjectContext(
        const QString& featureFlagKey, const QString& userKey, const store::ManagedObjectContextPtr& context);
    // Every row of every user; nullopt after a failed fetch (then `error` when asked for).
    static std::optional<std::vector<std::shared_ptr<FeatureFlag>>>
    allFeatureFlagsUsingManagedObjectContext(const store::ManagedObjectContextPtr& context,
                                             fnd::Error* error = nullptr);
};
