// The feature-flag store on the object store: "FeatureFlag" rows of the "com.launchdarkly" model in
// one SQLite file (by default "com.tovrin.launchdarkly.sqlite" in the Documents folder).
//
// - The store file is opened once, on first use, with the options of
//   LaunchDarklyFeatureManager::persistentStoreOptionsWithZULPolicy; the protection class follows
//   the data-protection delegate and is checked on the file afterwards. A file that cannot be opened
//   (damaged, unreadable, of another model) is logged and left as it is; the store then answers "no
//   row" and refuses saves, and the manager goes on with defaults and the client's values.
// - Every operation runs synchronously on the context's private queue, so it may be called from any
//   thread.
// - deletePersistentStore closes the store, removes its file (and the SQLite journal files beside
//   it) and opens a new, empty file at the next operation.
#pragma once

#include "management/features/FeatureFlagStore.h"
#include "management/features/LaunchDarklyFeatureManager.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/PersistentStoreCoordinator.h"

#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <memory>
#include <mutex>

class LaunchDarklyFeatureFlagStore : public FeatureFlagStore {
public:
    explicit LaunchDarklyFeatureFlagStore(
        std::weak_ptr<LaunchDarklyDataProtectionEnabledProtocol> dataProtectionDelegate,
        QString persistentStorePath = LaunchDarklyFeatureManager::persistentStorePath());
    ~LaunchDarklyFeatureFlagStore() override;

    // The store's options (persistentStoreOptionsWithZULPolicy) in the object store's terms: the
    // pragmas, automatic migration and the protection class. Inferred mapping models have no
    // counterpart: the object store brings an older schema up to the model by itself.
    static store::StoreOptions storeOptionsFromPersistentStoreOptions(const QVariantMap& options);

    const fnd::Url& persistentStoreUrl() const { return persistentStoreUrl_; }
    // The compiled model; null when it cannot be built (logged).
    store::ManagedObjectModelPtr managedObjectModel();
    // Made on first use with the store file added (or without a store when that failed).
    store::PersistentStoreCoordinatorPtr persistentStoreCoordinator();
    // A private-queue context on the coordinator; use it through performAndWait.
    store::ManagedObjectContextPtr managedObjectContext();

    std::optional<FeatureFlagRecord> findFeatureFlag(const QString& featureFlagKey, const QString& userKey,
                                                     fnd::Error* error) override;
    std::optional<std::vector<FeatureFlagRecord>> allFeatureFlags(fnd::Error* error) override;
    fnd::Status saveFeatureFlags(const std::vector<FeatureFlagRecord>& rows) override;
    fnd::Result<int> deleteFeatureFlags(const QStringList& featureFlagKeys, const QString& userKey) override;
    fnd::Status deletePersistentStore() override;

private:
    bool isDataProtectionEnabled() const;

    std::weak_ptr<LaunchDarklyDataProtectionEnabledProtocol> dataProtectionDelegate_;
    fnd::Url persistentStoreUrl_;
    std::recursive_mutex mutex_;
    store::ManagedObjectModelPtr managedObjectModel_;
    store::PersistentStoreCoordinatorPtr persistentStoreCoordinator_;
    store::ManagedObjectContextPtr managedObjectContext_;
};
