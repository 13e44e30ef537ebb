// A context: a scratch pad of objects over one coordinator's store.
//
// - A context is used on one thread: the thread that made it (Confinement), the main thread
//   (MainQueue, through perform on the main queue), or its own serial queue (PrivateQueue, only inside
//   perform / performAndWait). It reads and writes the store through its own SQLite connection.
// - It holds at most one object per row (identity map); objects stay registered while someone holds
//   them or while they have unsaved changes.
// - Fetches see the context's unsaved inserts, changes and deletes (see FetchRequest).
// - save() writes every change in one SQLite transaction: only the changed columns of changed rows
//   (so per column the last save wins), new rows and deleted rows; a failed save changes nothing in
//   the store and leaves the context's changes in place. After the commit the did-save notification
//   (kContextDidSaveNotification) is posted synchronously on the saving thread with the inserted,
//   updated and deleted ids; another context takes it in with mergeChangesFromContextDidSaveNotification.
// - Deletions are processed (prepareForDeletion, then the delete rules) by processPendingChanges, which
//   fetches and save() call first; it also posts kObjectsDidChangeNotification for the changes made
//   since the last time.
// - Failures come back as fnd::Error values; nothing here throws, logs or aborts.
#pragma once

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/Predicate.h"

#include <QtCore/QHash>
#include <memory>
#include <vector>

namespace store {

class PersistentStoreCoordinator;

enum class ConcurrencyType { Confinement, PrivateQueue, MainQueue };

// Posted on the default notification centre by a context after a successful save, synchronously on
// the saving thread; the sender (Notification::object) is the context. Read it with saveChanges().
inline constexpr auto kContextDidSaveNotification = u"NSManagedObjectContextDidSaveNotification";
// Posted by a context on its own thread when its objects changed (processPendingChanges, merges,
// refreshes); the sender is the context. Read it with objectChanges().
inline constexpr auto kObjectsDidChangeNotification = u"NSManagedObjectContextObjectsDidChangeNotification";

// The content of a did-save notification: ids only, so it may be read on any thread.
struct SaveChanges {
    QString storeIdentifier;
    const void* coordinator = nullptr; // the saving context's coordinator, compared by identity
    std::vector<ManagedObjectID> inserted;
    std::vector<ManagedObjectID> updated;
    std::vector<ManagedObjectID> deleted;
    // The keys changed in each updated object.
    QHash<ManagedObjectID, QStringList> updatedKeys;
};

// The content of an objects-did-change notification: objects of the posting context, for its thread.
struct ObjectChanges {
    std::vector<ManagedObjectPtr> inserted;
    std::vector<ManagedObjectPtr> updated;
    std::vector<ManagedObjectPtr> deleted;
    // Merges only: rows the merged save updated that had no object in this context (so that a list
    // can tell whether such a row now belongs to it).
    std::vector<ManagedObjectID> updatedUnregistered;
};

// The content of those notifications, or null for other notifications.
std::shared_ptr<const SaveChanges> saveChanges(const fnd::Notification& notification);
std::shared_ptr<const ObjectChanges> objectChanges(const fnd::Notification& notification);

class ManagedObjectContext : public std::enable_shared_from_this<ManagedObjectContext> {
public:
    static std::shared_ptr<ManagedObjectContext> create(ConcurrencyType type = ConcurrencyType::Confinement);
    ~ManagedObjectContext();
    ManagedObjectContext(const ManagedObjectContext&) = delete;
    ManagedObjectContext& operator=(const ManagedObjectContext&) = delete;

    ConcurrencyType concurrencyType() const;
    // PrivateQueue: runs the block on the context's queue; MainQueue: on the main queue;
    // Confinement: at once on the calling thread.
    void perform(fnd::Block block);
    void performAndWait(const fnd::Block& block);

    void setPersistentStoreCoordinator(std::shared_ptr<PersistentStoreCoordinator> coordinator);
    std::shared_ptr<PersistentStoreCoordinator> persistentStoreCoordinator() const;

    // Inserts a new object of the entity (null for an unknown or abstract entity, or without a
    // coordinator): defaults set, temporary id, awakeFromInsert called.
    ManagedObjectPtr insertNewObject(const QString& entityName);
    // Marks the object deleted; its deletion is processed by the next processPendingChanges.
    void deleteObject(const ManagedObjectPtr& object);

    // The object with that id: the registered one, else the row read from the store; null when the
    // row does not exist (or the id is of another store, or temporary and not registered here).
    ManagedObjectPtr objectWithID(const ManagedObjectID& id);
    // As objectWithID, with the reason in `error` (kManagedObjectReferentialIntegrityError when the
    // row does not exist); a registered object is checked against the store.
    ManagedObjectPtr existingObjectWithID(const ManagedObjectID& id, fnd::Error* error = nullptr);
    // The object registered for the id, without reading anything.
    ManagedObjectPtr objectRegisteredForID(const ManagedObjectID& id) const;
    // Reads the rows of the faults among the objects in a few statements (a fault whose row is gone
    // reads as empty, as when it fires alone); loaded objects are left as they are.
    void fireFaults(const std::vector<ManagedObjectPtr>& objects);

    fnd::Result<std::vector<ManagedObjectPtr>> executeFetchRequest(const FetchRequest& request);
    fnd::Result<qint64> countForFetchRequest(const FetchRequest& request);
    template <typename T> fnd::Result<std::vector<std::shared_ptr<T>>> fetch(const FetchRequest& request) {
        auto result = executeFetchRequest(request);
        if (!result)
            return result.error();
        std::vector<std::shared_ptr<T>> out;
        out.reserve(result->size());
        for (auto& o : *result)
            out.push_back(std::dynamic_pointer_cast<T>(o));
        return out;
    }

    bool hasChanges() const;
    std::vector<ManagedObjectPtr> insertedObjects() const;
    std::vector<ManagedObjectPtr> updatedObjects() const;
    std::vector<ManagedObjectPtr> deletedObjects() const;
    std::vector<ManagedObjectPtr> registeredObjects() const;

    fnd::Status save();

    // Processes pending deletions and posts kObjectsDidChangeNotification for the changes made since
    // the last call.
    void processPendingChanges();

    // Without merging: drops the object's unsaved changes (an unsaved deletion too) and makes it a
    // fault that reads its row again when next used. With merging: reads its row again and keeps the
    // unsaved changes on top; keys whose saved value changed are announced.
    void refreshObject(const ManagedObjectPtr& object, bool mergeChanges);
    // Drops every unsaved change: inserted objects leave the context, others become faults.
    void rollback();
    // Forgets every object; objects held elsewhere are detached from the context.
    void reset();

    // Takes in another context's save: updated objects registered here are read again (their unsaved
    // changes kept on top, changed keys announced), deleted ones leave the context; then posts
    // kObjectsDidChangeNotification. Saves of other stores and this context's own saves are ignored.
    void mergeChangesFromContextDidSaveNotification(const fnd::Notification& notification);
    void mergeChanges(const SaveChanges& changes);

private:
    friend struct detail::ContextCore;
    friend struct detail::Access;
    friend class ManagedObject;
    explicit ManagedObjectContext(ConcurrencyType type);
    std::unique_ptr<detail::ContextCore> core_;
};

using ManagedObjectContextPtr = std::shared_ptr<ManagedObjectContext>;

} // namespace store
