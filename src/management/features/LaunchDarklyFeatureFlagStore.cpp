/*
 * Keeps feature-flag rows in one SQLite file and hands them out as plain records. The model,
 * coordinator and context are built lazily, each asking for the one it rests on, so the first
 * operation opens the file and later ones reuse the cached objects. An operation holds the
 * recursive mutex and does its row work inside the context's performAndWait. Rows are matched by
 * flag key and user key together. Removing the file also drops the cached context and coordinator,
 * which makes the next operation build them again.
 */
#include "management/features/LaunchDarklyFeatureFlagStore.h"

#include "launchdarkly/LaunchDarklyModel.h"
#include "logging/TvnLog.h"
#include "management/features/FeatureFlag.h"
#include "platform/store/StoreError.h"

#include <QtCore/QFileInfo>

namespace {

#define LD_LOG(level, format, ...)                                                                           \
    TVN_LOG_MODULE(kTvnModuleLaunchDarkly, level, format __VA_OPT__(, ) __VA_ARGS__)

// The SQLite files that belong to a store file.
const QStringList kJournalSuffixes = {QStringLiteral("-wal"), QStringLiteral("-shm"),
                                      QStringLiteral("-journal")};

// Copies a managed row into a plain record, so that a result can leave performAndWait without
// carrying an object tied to the context's queue. The two dates are optional and stay unset when
// the row has none.
FeatureFlagRecord recordFromRow(const FeatureFlag& row) {
    FeatureFlagRecord record;
    record.featureFlagKey = row.featureFlagKey();
    record.featureFlagStatus = row.featureFlagStatusValue();
    record.featureFlagToggleHandled = row.featureFlagToggleHandled();
    record.featureFlagTurnedOffFromOn = row.featureFlagTurnedOffFromOn();
    record.userKey = row.userKey();
    return record;
}

// Stands both for a context that could not be made and for a row that could not be created in
// saveFeatureFlags.
fnd::Error noStoreError() {
    return fnd::Error::withDescription(QString::fromUtf16(fnd::kCocoaErrorDomain), store::kCoreDataError,
                                       QStringLiteral("The feature-flag store is not available"));
}

} // namespace

// Only records the path and the delegate; no file is touched until the coordinator is first asked
// for. The delegate is held weakly, so the store does not keep it alive.
LaunchDarklyFeatureFlagStore::LaunchDarklyFeatureFlagStore(
    std::weak_ptr<LaunchDarklyDataProtectionEnabledProtocol> dataProtectionDelegate,
    QString persistentStorePath)
    : dataProtectionDelegate_(std::move(dataProtectionDelegate))
    , persistentStoreUrl_(fnd::Url::fromFilePath(persistentStorePath)) {}

LaunchDarklyFeatureFlagStore::~LaunchDarklyFeatureFlagStore() = default;

store::StoreOptions
LaunchDarklyFeatureFlagStore::storeOptionsFromPersistentStoreOptions(const QVariantMap& options) {
    store::StoreOptions storeOptions;
    const QVariantMap pragmas = options.value(QStringLiteral("NSSQLitePragmasOption")).toMap();
    for (auto it = pragmas.cbegin(); it != pragmas.cend(); ++it)
        storeOptions.pragmas.emplace_back(it.key(), it.value().toString());
    storeOptions.migrateAutomatically =
        options.value(QStringLiteral("NSMigratePersistentStoresAutomaticallyOption")).toBool();
    storeOptions.fileProtection = fnd::fileProtectionFromName(
        options.value(QStringLiteral("NSPersistentStoreFileProtectionKey")).toString());
    return storeOptions;
}

// A delegate that is gone counts as protection being off, which selects
// CompleteUntilFirstUserAuthentication for the file.
bool LaunchDarklyFeatureFlagStore::isDataProtectionEnabled() const {
    auto delegate = dataProtectionDelegate_.lock();
    return delegate && delegate->isDataPrototectionEnabled();
}

store::ManagedObjectModelPtr LaunchDarklyFeatureFlagStore::managedObjectModel() {
    // The mutex has to be recursive: managedObjectContext calls persistentStoreCoordinator, which
    // calls this method, and each locks it again on the same thread.
    std::lock_guard lock(mutex_);
    if (!managedObjectModel_) {
        auto model = LaunchDarklyManagedObjectModel();
        if (!model) {
            LD_LOG(TVNLOG_ERROR, u"The feature-flag model cannot be built: %@",
                   model.error().localizedDescription());
            // The failure is not cached, so the next call tries to build the model again.
            return nullptr;
        }
        managedObjectModel_ = *model;
    }
    return managedObjectModel_;
}

store::PersistentStoreCoordinatorPtr LaunchDarklyFeatureFlagStore::persistentStoreCoordinator() {
    std::lock_guard lock(mutex_);
    // A cached coordinator is returned even if its file could not be added. The file is therefore
    // not tried again until deletePersistentStore clears the coordinator.
    if (persistentStoreCoordinator_)
        return persistentStoreCoordinator_;
    auto model = managedObjectModel();
    if (!model)
        return nullptr;
    persistentStoreCoordinator_ = store::PersistentStoreCoordinator::create(model);

    const QString path = persistentStoreUrl_.path();
    const QString text = persistentStoreUrl_.absoluteString();
    // The folder must exist before SQLite can create a file in it. Its status goes into the same
    // variable as the one from adding the store, so either failure reaches the single error log
    // below.
    fnd::Status added = fnd::FileManager::createDirectory(QFileInfo(path).absolutePath());
    if (added.ok()) {
        const QVariantMap options =
            LaunchDarklyFeatureManager::persistentStoreOptionsWithZULPolicy(isDataProtectionEnabled());
        added = persistentStoreCoordinator_->addPersistentStore(
            path, storeOptionsFromPersistentStoreOptions(options));
    }
    if (added.ok()) {
        LD_LOG(TVNLOG_INFO, u"Successfully attached persistent store with url=%@.", text);
    } else {
        const QVariant userInfo(added.error().userInfo());
        LD_LOG(TVNLOG_ERROR,
               u"Failed to addPersistentStore for url=%@ error.domain=%@ and error.code = %ld "
               u"error.userinfo:%@.",
               text, added.error().domain(), added.error().code(), userInfo);
    }
    // Runs after the store is added, because the attributes can be read only from a file that
    // exists. It only logs, so a mismatch does not stop the coordinator from being used.
    LaunchDarklyFeatureManager::assertValidDataProtectionOnFileWithURL(persistentStoreUrl_,
                                                                       isDataProtectionEnabled());
    return persistentStoreCoordinator_;
}

store::ManagedObjectContextPtr LaunchDarklyFeatureFlagStore::managedObjectContext() {
    std::lock_guard lock(mutex_);
    if (!managedObjectContext_) {
        auto coordinator = persistentStoreCoordinator();
        if (!coordinator)
            return nullptr;
        // A private-queue context must be used through performAndWait, as the operations below do.
        managedObjectContext_ = store::ManagedObjectContext::create(store::ConcurrencyType::PrivateQueue);
        managedObjectContext_->setPersistentStoreCoordinator(coordinator);
    }
    return managedObjectContext_;
}

// Gives nullopt both for a missing row and for a missing context; only the second fills in the
// error. A caller that passes a null error cannot tell the two apart.
std::optional<FeatureFlagRecord> LaunchDarklyFeatureFlagStore::findFeatureFlag(const QString& featureFlagKey,
                                                                               const QString& userKey,
                                                                               fnd::Error* error) {
    std::lock_guard lock(mutex_);
    auto context = managedObjectContext();
    if (!context) {
        if (error)
            *error = noStoreError();
        return std::nullopt;
    }
    std::optional<FeatureFlagRecord> record;
    // The call blocks until the block has run, which is what makes capturing the locals by
    // reference valid.
    context->performAndWait([&] {
        if (auto row = FeatureFlag::findFeatureFlagWithFeatureKeyUserKeyManagedObjectContext(
                featureFlagKey, userKey, context))
            record = recordFromRow(*row);
    });
    return record;
}

// An empty vector means that the store was read and holds no rows, while nullopt means that it
// could not be read.
std::optional<std::vector<FeatureFlagRecord>>
LaunchDarklyFeatureFlagStore::allFeatureFlags(fnd::Error* error) {
    std::lock_guard lock(mutex_);
    auto context = managedObjectContext();
    if (!context) {
        if (error)
            *error = noStoreError();
        return std::nullopt;
    }
    std::optional<std::vector<FeatureFlagRecord>> records;
    context->performAndWait([&] {
        auto rows = FeatureFlag::allFeatureFlagsUsingManagedObjectContext(context, error);
        if (!rows)
            return;
        // Made before the loop so that a successful read of zero rows still returns a vector and
        // not nullopt.
        records.emplace();
        for (const auto& row : *rows)
            records->push_back(recordFromRow(*row));
    });
    return records;
}

// Updates the row with the same flag key and user key, or creates it, and then writes all the
// records with one save. Two records with the same keys in one call end in one row, with the later
// values.
fnd::Status LaunchDarklyFeatureFlagStore::saveFeatureFlags(const std::vector<FeatureFlagRecord>& records) {
    std::lock_guard lock(mutex_);
    auto context = managedObjectContext();
    if (!context)
        return noStoreError();
    fnd::Status saved;
    context->performAndWait([&] {
        for (const auto& record : records) {
            auto row = FeatureFlag::findFeatureFlagWithFeatureKeyUserKeyManagedObjectContext(
                record.featureFlagKey, record.userKey, context);
            if (!row) {
                row =
                    FeatureFlag::createFeatureFlagWithFeatureKeyFeatureFlagStatusUserKeyManagedObjectContext(
                        record.featureFlagKey, record.featureFlagStatus, record.userKey, context);
                if (!row) {
                    saved = noStoreError();
                    return;
                }
            }
            // Each setter runs only on a difference, so a record equal to its row does not mark
            // the context as changed. The status is compared as an optional: a row without a
            // status differs from false as well, and false is then written.
            if (row->featureFlagStatus() != std::optional<bool>(record.featureFlagStatus))
                row->setFeatureFlagStatusValue(record.featureFlagStatus);
            if (row->featureFlagToggleHandled() != record.featureFlagToggleHandled)
                row->setFeatureFlagToggleHandled(record.featureFlagToggleHandled);
            if (row->featureFlagTurnedOffFromOn() != record.featureFlagTurnedOffFromOn)
                row->setFeatureFlagTurnedOffFromOn(record.featureFlagTurnedOffFromOn);
        }
        // When nothing differed the file is not written and the initial status is returned.
        if (context->hasChanges())
            saved = context->save();
    });
    return saved;
}

// Returns the number of rows deleted for this user, 0 when no key matched, or the error when the
// save failed. The count is reported only after the save succeeded.
fnd::Result<int> LaunchDarklyFeatureFlagStore::deleteFeatureFlags(const QStringList& featureFlagKeys,
                                                                  const QString& userKey) {
    std::lock_guard lock(mutex_);
    auto context = managedObjectContext();
    if (!context)
        return noStoreError();
    fnd::Result<int> result = 0;
    context->performAndWait([&] {
        int deleted = 0;
        FeatureFlag::deleteFeatureFlagsWithFeatureKeysForUserKeyManagedObjectContext(featureFlagKeys, userKey,
                                                                                     context, &deleted);
        if (deleted == 0 || !context->hasChanges())
            return;
        if (auto saved = context->save(); !saved.ok())
            result = saved.error();
        else
            result = deleted;
    });
    return result;
}

fnd::Status LaunchDarklyFeatureFlagStore::deletePersistentStore() {
    std::lock_guard lock(mutex_);
    // Close the store first: the connections would otherwise keep writing into the removed file, and
    // a journal left behind would be replayed into the next file made at this path.
    if (managedObjectContext_) {
        // The context is emptied on its own queue before the references to it are dropped. It goes
        // before the coordinator it works on. The model stays cached, since it does not depend on
        // the file.
        auto context = managedObjectContext_;
        context->performAndWait([&] { context->reset(); });
        managedObjectContext_.reset();
    }
    persistentStoreCoordinator_.reset();

    const QString path = persistentStoreUrl_.path();
    // Only this result is returned. The journal files are looked for even when this removal
    // failed, and errors in removing them are dropped.
    const fnd::Status removed = fnd::FileManager::removeItem(path);
    for (const auto& suffix : kJournalSuffixes) {
        if (fnd::FileManager::fileExists(path + suffix))
            (void)fnd::FileManager::removeItem(path + suffix);
    }
    return removed;
}
