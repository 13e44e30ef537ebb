// The application's store stack: the model, the coordinator over the store file "Brastel.sqlite" in
// the Documents folder, and the main context, each built on first use and kept for the life of the
// process. This is the store facet of the application delegate: the application shell owns one
// StoreStack (the shared instance), sets `databaseUpgradeRequired` from its migration check and, in
// its core initialisation, calls registerForSaveMerges().
//
// - The main context serves the main thread; every other unit of work makes its own worker context
//   with ManagedObjectContextUtils::createContext(), saves it itself and passes only ids on.
// - Building is guarded by a lock, so concurrent first users build one coordinator.
// - A store that cannot be attached is logged and its error kept (storeOpenError); the getters answer
//   null and the next call tries the whole build again. The file is never removed, replaced or
//   written to because of it: whoever reports the failure names the file (storePath).
// - A store that attaches with damage its quick check found (a page of one table or index) is used
//   for what can still be read; the findings are logged and kept (storeIntegrityFindings).
// - With save merges registered, a save of any context on the shared coordinator is merged into the
//   main context on the main thread while the saving thread waits.
#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/PersistentStoreCoordinator.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class StoreStack {
public:
    // The application's stack; made on first use over the application's Documents folder.
    static std::shared_ptr<StoreStack> sharedInstance();
    // Replaces the shared stack (the application shell at start-up, tests).
    static void setSharedInstance(std::shared_ptr<StoreStack> stack);

    // A stack whose store file lies in `documentsDirectory` (the application's Documents folder when
    // empty).
    explicit StoreStack(QString documentsDirectory = {});
    ~StoreStack();
    StoreStack(const StoreStack&) = delete;
    StoreStack& operator=(const StoreStack&) = delete;

    // "Brastel.sqlite" in the Documents folder.
    QString storePath() const;
    // The error of the last attempt to attach the store when it failed ("...: file is not a
    // database"); nothing before any attempt and after one that attached the store.
    std::optional<fnd::Error> storeOpenError() const;
    // What the quick check of the attached store found wrong (PersistentStoreCoordinator::
    // integrityFindings); empty without a coordinator or for a sound store.
    QStringList storeIntegrityFindings() const;

    // The model (null when it cannot be built; logged).
    store::ManagedObjectModelPtr managedObjectModel();
    // The coordinator with the store attached; null when the store could not be attached. While
    // databaseUpgradeRequired() is true a first build gives a coordinator without a store, which the
    // migration attaches itself.
    store::PersistentStoreCoordinatorPtr persistentStoreCoordinator();
    // The main context; null while there is no coordinator.
    store::ManagedObjectContextPtr managedObjectContext();
    // Whether the coordinator has been built; builds nothing.
    bool havePersistentStoreCoordinator() const;

    // Plain setters; the shell discards a coordinator without a store with a null coordinator.
    void setPersistentStoreCoordinator(store::PersistentStoreCoordinatorPtr coordinator);
    void setManagedObjectContext(store::ManagedObjectContextPtr context);
    void setManagedObjectModel(store::ManagedObjectModelPtr model);

    // Set by the application shell: the store on disk needs a migration that the shell performs.
    bool databaseUpgradeRequired() const;
    void setDatabaseUpgradeRequired(bool required);

    // Merges a did-save notification of another context on the same coordinator into the main
    // context, on the main thread, and returns when the merge is done. Saves of the main context
    // itself and of other coordinators are ignored.
    void mergeChangesIntoManagedObjectContextFromSaveNotification(const fnd::Notification& notification);

    // The merge registration of the shell's core initialisation: builds the main context and merges
    // every later save of every context into it. Ends with unregisterForSaveMerges() or the stack.
    void registerForSaveMerges();
    void unregisterForSaveMerges();

private:
    store::PersistentStoreCoordinatorPtr buildCoordinatorLocked();
    store::ManagedObjectModelPtr modelLocked();

    QString documentsDirectory_;
    mutable std::recursive_mutex mutex_;
    store::ManagedObjectModelPtr model_;
    store::PersistentStoreCoordinatorPtr coordinator_;
    store::ManagedObjectContextPtr mainContext_;
    std::optional<fnd::Error> openError_;
    bool databaseUpgradeRequired_ = false;
    fnd::ObserverToken mergeRegistration_;
};

// NSPersistentStoreCoordinator(Utils)
namespace PersistentStoreCoordinatorUtils {
// {"cache_size": "10000"}
QVariantMap pragmasDictionary();
// The options of the mail store: the pragmas, automatic migration and the store file's protection
// class (read from the data-protection policy at each call).
store::StoreOptions tekuMailPersistentStoreOptions();
// Why a store could not be attached, in SQLite's words when SQLite said ("file is not a database"),
// else the error's description.
QString storeFailureReason(const fnd::Error& error);
} // namespace PersistentStoreCoordinatorUtils

// NSManagedObjectContext(Utils)
namespace ManagedObjectContextUtils {
// A worker context on the shared stack's coordinator (building the coordinator, not the main
// context), confined to the calling thread. Without a store the context has no coordinator: its
// inserts give null and its fetches and saves fail.
store::ManagedObjectContextPtr createContext();
store::ManagedObjectContextPtr
createContextWithPersistentStoreCoordinator(const store::PersistentStoreCoordinatorPtr& coordinator);
store::ManagedObjectContextPtr createContextWithConcurrency(store::ConcurrencyType type);

// Deletes every object of the entity (sub-entities excluded) from the context; does not save. A
// failed fetch deletes nothing.
void deleteAllEntitiesWithName(const store::ManagedObjectContextPtr& context, const QString& entityName);
void refreshObjects(const store::ManagedObjectContextPtr& context,
                    const std::vector<store::ManagedObjectPtr>& objects, bool mergeChanges);
// The count, or nothing when it failed (logged at level 2, the error in `error` when given); the
// duration is logged at level 5 as "<prefix> - fetchRequest took <n> ms".
std::optional<qint64> timedCountForFetchRequest(const store::ManagedObjectContextPtr& context,
                                                const store::FetchRequest& request, const QString& prefix,
                                                fnd::Error* error = nullptr);
std::optional<std::vector<store::ManagedObjectPtr>>
executeTimedFetchRequest(const store::ManagedObjectContextPtr& context, const store::FetchRequest& request,
                         const QString& prefix, fnd::Error* error = nullptr);
// The objects that still exist, in the order of the ids; ids that do not resolve are skipped.
std::vector<store::ManagedObjectPtr> existingObjectsWithIds(const store::ManagedObjectContextPtr& context,
                                                            const std::vector<store::ManagedObjectID>& ids);
// For a long-lived context that observes every context's saves itself: merges the saves of other
// contexts on its coordinator, on `context`'s thread (the main thread for a main-thread context).
void mergeMainThreadSaveNotification(const store::ManagedObjectContextPtr& context,
                                     const fnd::Notification& notification);
} // namespace ManagedObjectContextUtils

// NSManagedObject(Utilities)
namespace ManagedObjectUtilities {
// True without a context, when marked deleted, or when the context can no longer load the row.
bool isDeletedFromPersistentStore(const store::ManagedObjectPtr& object);
// True once the object has been saved (its id is permanent).
bool isPersisted(const store::ManagedObjectPtr& object);
} // namespace ManagedObjectUtilities
