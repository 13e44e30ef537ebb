// The state and the working parts of a context (store-internal).
#pragma once

#include "platform/store/BatchDelete.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "platform/store/detail/ObjectRegistry.h"
#include "platform/store/detail/Query.h"
#include "platform/store/detail/Schema.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

namespace store::detail {

class Connection;
class Statement;

struct Access {
    static ObjectInit init(const EntityDescription* entity) { return ObjectInit(entity); }
    static ContextCore& core(ManagedObjectContext& context) { return *context.core_; }
};

// The permanent keys a save gives its new rows, by their temporary keys: one sorted array (a hash
// map's node and bucket per new row cost each of them about 40 bytes until the save ended).
class PermanentKeys {
public:
    using Entry = std::pair<qint64, qint64>; // temporary, permanent
    using const_iterator = std::vector<Entry>::const_iterator;

    // Adds a key's pair; sort() before the look-ups.
    void add(qint64 temporary, qint64 permanent) { entries_.emplace_back(temporary, permanent); }
    // New objects come in the order they were inserted, whose temporary keys fall: reversed, they
    // are in order.
    void sort() {
        if (std::is_sorted(entries_.rbegin(), entries_.rend()))
            std::reverse(entries_.begin(), entries_.end());
        else
            std::sort(entries_.begin(), entries_.end());
    }

    const_iterator find(qint64 temporary) const {
        if (entries_.empty())
            return entries_.end();
        // Keys made one after another (the usual case) sit at their distance from the first.
        const quint64 offset = static_cast<quint64>(temporary) - static_cast<quint64>(entries_.front().first);
        if (offset < entries_.size() && entries_[static_cast<size_t>(offset)].first == temporary)
            return entries_.begin() + static_cast<std::ptrdiff_t>(offset);
        const auto it = std::lower_bound(entries_.begin(), entries_.end(), temporary,
                                         [](const Entry& e, qint64 key) { return e.first < key; });
        return it != entries_.end() && it->first == temporary ? it : entries_.end();
    }
    const_iterator end() const { return entries_.end(); }
    qint64 at(qint64 temporary) const {
        const auto it = find(temporary);
        if (it == entries_.end())
            throw std::out_of_range("no permanent key for a temporary key");
        return it->second;
    }
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    void clear() { entries_.clear(); }

private:
    std::vector<Entry> entries_;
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
    // `held`: the objects the read in progress has registered and holds (see purgeRegistryIfDue).
    void registerObject(const ManagedObjectPtr& o, size_t held = 0);
    // Drops the registry's entries of objects that are gone (now and then, as it grows).
    void purgeRegistry();
    // Purges once the registry has grown past purgeAt by more than `held` entries: those of the
    // objects a read in progress holds are alive, and a read of many rows into a new context would
    // otherwise look at each of them again at every doubling.
    void purgeRegistryIfDue(size_t held = 0) {
        if (registry.size() >= purgeAt + held)
            purgeRegistry();
    }
    void unregister(ManagedObject& o);
    void detach(ManagedObject& o);
    ManagedObjectPtr makeObject(const EntityDescription& entity, qint64 key, bool loaded);
    std::optional<ObjectKey> keyForID(const ManagedObjectID& id) const;

    // --- Reading rows
    ManagedObjectPtr objectForKey(const ObjectKey& key);
    // Reads the rows with these keys (missing ones are skipped) and returns their objects.
    std::vector<ManagedObjectPtr> loadRows(const EntityDescription& root, const std::vector<qint64>& keys);
    // `held`: the objects of rows the read has made so far and holds.
    ManagedObjectPtr materialize(Statement& st, const TableLayout& table, size_t held = 0);
    // The entity of the statement's row (its _entity column), or null for one the model does not
    // know or of another table.
    const EntityDescription* entityOfRow(Statement& st, const TableLayout& table);
    // Writes a row's values into the object; unsaved changes stay (their saved values are updated).
    void applyRow(ManagedObject& o, Statement& st, bool announce);
    // Writes a row's values into an object just made, whose slots are all nil (no changes, no
    // observers).
    void applyNewRow(ManagedObject& o, Statement& st);
    // Writes one property's value from the statement's column `c` into the object.
    void applyColumn(ManagedObject& o, const PropertyDescription& p, Statement& st, int c, bool announce);
    bool fire(ManagedObject& o);
    // Reads the rows of the faults among the objects, up to kKeysPerStatement to a statement.
    void fireFaults(const std::vector<ManagedObjectPtr>& objects);
    bool rowExists(const ObjectKey& key);

    // --- Values
    QVariant attributeValue(ManagedObject& o, const PropertyDescription& p);
    void setAttribute(ManagedObject& o, const PropertyDescription& p, const QVariant& value, bool announce);
    // The same with a value of the caller's own (a generated setter's): moved into the slot.
    void setAttribute(ManagedObject& o, const PropertyDescription& p, QVariant&& value, bool announce);
    void setAttribute(ManagedObject& o, const PropertyDescription& p, Slot&& value, bool announce);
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
    fnd::Status writeChanges(PermanentKeys& permanentKeys, std::vector<ManagedObject*>& vanished);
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
