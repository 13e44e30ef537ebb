// The state and the working parts of a context (store-internal).
#pragma once

#include "platform/store/BatchDelete.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "platform/store/detail/ObjectRegistry.h"
#include "platform/store/detail/Query.h"
#include "platform/store/detail/Schema.h"

#include <unordered_map>
#include <unordered_set>

namespace store::detail {

class Connection;
class Statement;

struct Access {
    static ObjectInit init(const EntityDescription* entity) { return ObjectInit(entity); }
    static ContextCore& core(ManagedObjectContext& context) { return *context.core_; }
};

struct ContextCore {
    explicit ContextCore(ConcurrencyType type);
    ~ContextCore();

    ManagedObjectContext* owner = nullptr;
    std::weak_ptr<ManagedObjectContext> weakOwner;
    ConcurrencyType type;
    fnd::DispatchQueuePtr queue;

    PersistentStoreCoordinatorPtr coordinator;
    ManagedObjectModelPtr model;
    std::shared_ptr<const StoreLayout> layout;
    QString storeIdentifier;
    std::shared_ptr<Connection> connectionHandle;

    ObjectRegistry registry;
    size_t purgeAt = 4096;
    std::vector<ManagedObjectPtr> tracked; // objects with changes, held strongly
    std::vector<ManagedObjectPtr> pendingDeletions;
    quint64 stamp = 0;
    bool processing = false;
    bool saving = false;
    std::shared_ptr<SaveChanges> lastSave_;        // what the save that just committed changed
    const EntityDescription* lastEntity = nullptr; // of the last row read, to skip a lookup
    QByteArray lastEntityName;                     // its name as stored (UTF-8)

    // --- Store access
    fnd::Result<Connection*> connection();
    void setCoordinator(PersistentStoreCoordinatorPtr c);

    // --- Identity
    ObjectKey keyOf(const ManagedObject& o) const { return ObjectKey{&o.entity_->rootEntity(), o.key_}; }
    ManagedObjectID idOf(const ManagedObject& o) const;
    ManagedObjectPtr registered(const ObjectKey& key) const;
    void registerObject(const ManagedObjectPtr& o);
    void unregister(ManagedObject& o);
    void detach(ManagedObject& o);
    ManagedObjectPtr makeObject(const EntityDescription& entity, qint64 key, bool loaded);
    std::optional<ObjectKey> keyForID(const ManagedObjectID& id) const;

    // --- Reading rows
    ManagedObjectPtr objectForKey(const ObjectKey& key);
    // Reads the rows with these keys (missing ones are skipped) and returns their objects.
    std::vector<ManagedObjectPtr> loadRows(const EntityDescription& root, const std::vector<qint64>& keys);
    ManagedObjectPtr materialize(Statement& st, const TableLayout& table);
    // The entity of the statement's row (its _entity column), or null for one the model does not
    // know or of another table.
    const EntityDescription* entityOfRow(Statement& st, const TableLayout& table);
    // Writes a row's values into the object; unsaved changes stay (their saved values are updated).
    void applyRow(ManagedObject& o, Statement& st, bool announce);
    // Writes one property's value from the statement's column `c` into the object.
    void applyColumn(ManagedObject& o, const PropertyDescription& p, Statement& st, int c, bool announce);
    // Writes a row's values into an object just made for it (no values, no unsaved changes, no
    // observers yet): what applyRow does, without comparing with the values it replaces.
    void fillNewRow(ManagedObject& o, Statement& st);
    // The attribute's value in the statement's column `c` (invalid for NULL).
    QVariant columnValue(const PropertyDescription& p, Statement& st, int c);
    bool fire(ManagedObject& o);
    // Reads the rows of the faults among the objects, up to kKeysPerStatement to a statement.
    void fireFaults(const std::vector<ManagedObjectPtr>& objects);
    bool rowExists(const ObjectKey& key);

    // --- Values
    QVariant attributeValue(ManagedObject& o, const PropertyDescription& p);
    void setAttribute(ManagedObject& o, const PropertyDescription& p, const QVariant& value, bool announce);
    // The same with a value of the caller's own (a generated setter's): moved into the slot.
    void setAttribute(ManagedObject& o, const PropertyDescription& p, QVariant&& value, bool announce);
    template <typename Value>
    void assignAttribute(ManagedObject& o, const PropertyDescription& p, Value&& value, bool announce);
    ObjectKey toOneKey(ManagedObject& o, const PropertyDescription& p);
    ManagedObjectPtr toOneTarget(ManagedObject& o, const PropertyDescription& p);
    ManagedObject::SetState& setState(ManagedObject& o, const PropertyDescription& p);
    // The relationship's state as it is, made when missing (loaded and empty for a set known to be
    // empty, else still to be read).
    ManagedObject::SetState& stateOf(ManagedObject& o, const PropertyDescription& p);
    // Whether the relationship's set is loaded and empty without a state of its own.
    static bool setKnownEmpty(const ManagedObject& o, const PropertyDescription& p) {
        return o.isSetKnownEmpty(p.slot()) && !o.stateInSlot(p.slot());
    }
    std::vector<ObjectKey> memberKeys(ManagedObject& o, const PropertyDescription& p);
    std::vector<ManagedObjectPtr> setMembers(ManagedObject& o, const PropertyDescription& p);
    // The members of a relationship kept as a set (a join table or the inverse's column) as the last
    // save or read left them, in key order: the unsaved changes of both sides taken back.
    std::vector<ObjectKey> committedMemberKeys(ManagedObject& o, const PropertyDescription& p);
    // Reads the members of a relationship kept as a set; the objects of the rows read are handed to
    // `read` when given (the context holds its objects weakly: dropped, they would be read again).
    void loadSet(ManagedObject& o, const PropertyDescription& p,
                 std::vector<ManagedObjectPtr>* read = nullptr);

    // --- Relationship changes (keep inverses in step)
    void setToOne(ManagedObject& o, const PropertyDescription& p, ManagedObject* target);
    void addMember(ManagedObject& o, const PropertyDescription& p, ManagedObject& target);
    void removeMember(ManagedObject& o, const PropertyDescription& p, ManagedObject& target);
    // One side only: `o`'s relationship `p` gains or loses `target`.
    void link(ManagedObject& o, const PropertyDescription& p, const ObjectKey& target, bool add);

    void markChanged(ManagedObject& o);
    void noteCommitted(ManagedObject& o, const PropertyDescription& p);
    void noteSetChanged(ManagedObject& o, const PropertyDescription& p);
    bool isUpdated(const ManagedObject& o) const;

    // --- Life cycle: up to the save in ContextCore+Save.cpp, refresh, rollback, reset and merge in
    // ContextCore+Merge.cpp, the batch delete in ContextCore+BatchDelete.cpp
    ManagedObjectPtr insert(const QString& entityName);
    void deleteObject(ManagedObject& o);
    void processPendingChanges();
    void propagateDeletion(ManagedObject& o);
    fnd::Status save();
    fnd::Status saveOnce();
    void postDidSave();
    fnd::Status validate();
    fnd::Status writeChanges(std::unordered_map<qint64, qint64>& permanentKeys,
                             std::vector<ManagedObject*>& vanished);
    fnd::Result<qint64> deleteGraphInStore(const std::vector<ManagedObjectID>& roots,
                                           const std::vector<DeletionHook>& hooks);
    void refresh(ManagedObject& o, bool merge);
    void invalidateSets(ManagedObject& o, const QStringList& keys, bool announce);
    void rollback();
    void reset();
    void merge(const SaveChanges& changes);
    void postObjectsDidChange(ObjectChanges changes);

    // --- Fetching
    fnd::Result<std::vector<ManagedObjectPtr>> fetch(const FetchRequest& request);
    // A fetch with a batch size (no unsaved changes of the entity, no joins): keys and sort keys
    // read, faults made for the rows not registered, the first batch read whole.
    fnd::Result<std::vector<ManagedObjectPtr>> fetchBatched(const FetchRequest& request, Connection& conn,
                                                            const EntityDescription& entity,
                                                            const SqlQuery& q, const QString& limit,
                                                            bool mayCollateHere = true);
    fnd::Result<qint64> count(const FetchRequest& request);
    std::vector<ManagedObjectPtr> candidates(const EntityDescription& entity, bool includesSubentities) const;
};

} // namespace store::detail

Q_DECLARE_METATYPE(std::shared_ptr<const store::SaveChanges>)
Q_DECLARE_METATYPE(std::shared_ptr<const store::ObjectChanges>)
