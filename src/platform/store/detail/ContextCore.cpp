/*
 * Maps rows of an SQLite store to managed objects and keeps at most one registered object per key.
 * connection() must succeed before `layout` is used; row reads then pass through materialize(),
 * which fills the object found in the weak registry or makes one, while batched fetches make
 * faults that fire() fills on demand. Edits go through assignAttribute() or link(), which note the
 * saved state first and then enter the object in `tracked`, which holds it strongly. fetch() and
 * count() take the store's answer and correct it with the tracked objects, so unsaved changes
 * count. Relationship edits change both sides, one link() call per side.
 */
#include "platform/store/detail/ContextCore.h"

#include "platform/foundation/Collation.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/store/StoreError.h"
#include "platform/store/detail/ContextCoreSupport.h"
#include "platform/store/detail/Sqlite.h"
#include "platform/store/detail/Values.h"

#include <algorithm>
#include <cstring>
#include <sqlite3.h>

namespace store::detail {

namespace {

// Saved keys come first in rising order, then temporary ones in falling order: 3, 7, -1, -2. The
// root entity is not compared, so the order suits keys of one entity hierarchy, such as the
// members of one relationship.
bool keyLess(const ObjectKey& a, const ObjectKey& b) {
    if (a.isTemporary() != b.isTemporary())
        return !a.isTemporary();
    return a.isTemporary() ? a.value > b.value : a.value < b.value;
}

} // namespace

ContextCore::ContextCore(ConcurrencyType t)
    : type(t) {
    // For a type that is neither of these two, the queue stays as default-constructed.
    if (type == ConcurrencyType::PrivateQueue)
        queue = fnd::DispatchQueue::createSerial(QStringLiteral("store.context.private"));
    else if (type == ConcurrencyType::MainQueue)
        queue = fnd::DispatchQueue::main();
}

ContextCore::~ContextCore() {
    reset();
}

// ---------------------------------------------------------------------------------------------
// Store access and identity

void ContextCore::setCoordinator(PersistentStoreCoordinatorPtr c) {
    // Runs before anything is replaced, while the old connection, layout and identifier are still
    // in place.
    reset();
    connectionHandle.reset();
    coordinator = std::move(c);
    // The model is needed to check IDs before any connection exists, so it is taken at once.
    // Layout and identifier are only cleared; connection() sets them anew together with the next
    // connection.
    model = coordinator ? coordinator->managedObjectModel() : nullptr;
    layout.reset();
    storeIdentifier.clear();
}

// Acquires the connection on first use and returns the same one afterwards. Layout and store
// identifier are set in the same step, so a caller that has a connection may dereference `layout`.
// A failure stores nothing, and the next call tries again.
fnd::Result<Connection*> ContextCore::connection() {
    if (connectionHandle)
        return connectionHandle.get();
    if (!coordinator)
        return coreError(kCoreDataError, QStringLiteral("The context has no persistent store coordinator"));
    auto acquired = coordinator->acquireConnection();
    if (!acquired)
        return acquired.error();
    connectionHandle = std::move(acquired).value();
    layout = coordinator->storeLayout();
    storeIdentifier = coordinator->storeIdentifier();
    return connectionHandle.get();
}

ManagedObjectID ContextCore::idOf(const ManagedObject& o) const {
    // A negative key has no row yet, so its ID names no store.
    return ManagedObjectID::make(o.entity_, o.key_, o.key_ < 0 ? QString() : storeIdentifier);
}

std::optional<ObjectKey> ContextCore::keyForID(const ManagedObjectID& id) const {
    // The entity is compared by address: an ID whose entity has the same name but belongs to
    // another model instance is refused.
    if (!id.isValid() || !model || model->entityNamed(id.entity()->name()) != id.entity())
        return std::nullopt;
    if (!id.isTemporaryID() && id.persistentStoreIdentifier() != storeIdentifier)
        return std::nullopt;
    // The root entity stands in the key because an entity and its subentities share one table and
    // therefore one range of primary keys.
    return ObjectKey{&id.entity()->rootEntity(), id.key()};
}

ManagedObjectPtr ContextCore::registered(const ObjectKey& key) const {
    return registry.lock(key);
}

void ContextCore::registerObject(const ManagedObjectPtr& o, size_t held) {
    registry.assign(keyOf(*o), o);
    // `held` is how many objects the caller is keeping alive in its results. Those cannot have
    // expired, so they raise the threshold instead of setting off a useless sweep: with purgeAt at
    // 4096 and 10000 held, the sweep waits until the registry passes 14096 entries.
    if (registry.size() > purgeAt + held)
        purgeRegistry();
}

void ContextCore::purgeRegistry() {
    registry.removeExpired();
    // Doubling spreads the cost of sweeps over the registrations between them. With 5000 live
    // entries left the next sweep is due past 10000; with 100 left it is due past 4096.
    purgeAt = std::max<size_t>(4096, registry.size() * 2);
}

void ContextCore::unregister(ManagedObject& o) {
    const ObjectKey key = keyOf(o);
    if (auto* slot = registry.find(key)) {
        auto live = slot->lock();
        // The entry goes only if it is expired or still names this object. Another live object
        // that has taken over the key keeps its entry.
        if (!live || live.get() == &o)
            registry.erase(key);
    }
}

void ContextCore::detach(ManagedObject& o) {
    // The identifier is copied to the object because it can no longer be reached through core_
    // once that is null. The object is not taken out of `tracked` here; candidates() passes over
    // it by its core_.
    o.storeIdentifier_ = storeIdentifier;
    o.core_ = nullptr;
    o.tracked_ = false;
}

// Makes an object without registering it; that is up to the caller. With `loaded` false the
// attribute slots are not made here, so values_ is empty unless the constructor set something, a
// difference materialize() relies on.
ManagedObjectPtr ContextCore::makeObject(const EntityDescription& entity, qint64 key, bool loaded) {
    const ObjectInit init = Access::init(&entity);
    ManagedObjectPtr o = entity.factory() ? entity.factory()(init) : std::make_shared<ManagedObject>(init);
    o->core_ = this;
    o->key_ = key;
    o->loaded_ = loaded;
    if (loaded)
        o->values_.resize(static_cast<size_t>(entity.attributeSlotCount()));
    // Sized for faults too, so that a to-one slot can be indexed without a check before and after
    // the row is read.
    o->refs_.resize(static_cast<size_t>(entity.toOneSlotCount()));
    return o;
}

// ---------------------------------------------------------------------------------------------
// Reading rows

ManagedObjectPtr ContextCore::objectForKey(const ObjectKey& key) {
    if (key.isNull())
        return nullptr;
    if (auto o = registered(key))
        return o;
    // A temporary key has no row to read: if its object is not registered, there is none to
    // return.
    if (key.isTemporary())
        return nullptr;
    // The vector in the loop holds the new object strongly until the return value has its own
    // reference; the registry alone would let it expire.
    for (auto& o : loadRows(*key.root, {key.value})) {
        if (keyOf(*o) == key)
            return o;
    }
    return nullptr;
}

// Reads whole rows by primary key, in no promised order. A key without a row is simply absent from
// the result, and a failure ends the reading with what was read so far. The result holds the only
// strong references to newly made objects, so it may be dropped only when the wanted objects are
// held elsewhere, as fire() and fireFaults() do.
std::vector<ManagedObjectPtr> ContextCore::loadRows(const EntityDescription& root,
                                                    const std::vector<qint64>& keys) {
    std::vector<ManagedObjectPtr> loaded;
    auto conn = connection();
    if (!conn || keys.empty())
        return loaded;
    const TableLayout& table = layout->table(root);
    // SQLite limits the bound parameters of one statement, so the keys go out in chunks. The last
    // chunk has placeholders for the remainder only.
    for (size_t start = 0; start < keys.size(); start += kKeysPerStatement) {
        const size_t n = std::min<size_t>(kKeysPerStatement, keys.size() - start);
        const QString sql = QStringLiteral("SELECT %1 FROM %2 t0 WHERE t0._pk IN (%3)")
                                .arg(table.selectList, table.quotedName, placeholders(n));
        auto st = (*conn)->prepare(sql);
        if (!st)
            return loaded;
        for (size_t i = 0; i < n; ++i)
            (*st)->bindInt64(static_cast<int>(i + 1), keys[start + i]);
        while ((*st)->step() == SQLITE_ROW) {
            if (auto o = materialize(**st, table, loaded.size()))
                loaded.push_back(std::move(o));
        }
    }
    return loaded;
}

const EntityDescription* ContextCore::entityOfRow(Statement& st, const TableLayout& table) {
    // Compared as stored: the name is decoded only when it differs from the last row's.
    const QByteArrayView entityName = st.columnUtf8View(1);
    const EntityDescription* entity = lastEntity;
    if (!entity || entityName != QByteArrayView(lastEntityName)) {
        entity = model->entityNamed(QString::fromUtf8(entityName));
        // A null result is remembered as well, but the test above then looks the name up again for
        // the next row.
        lastEntity = entity;
        lastEntityName = entityName.toByteArray();
    }
    // A known entity from another hierarchy is refused too, since its slots and columns would not
    // fit this table's layout.
    return entity && &entity->rootEntity() == table.root ? entity : nullptr;
}

// Turns the current row into its one object. The statement must select _pk, then _entity, then the
// table's columns in layout order. An object already registered under the key is refreshed in
// place, so pointers held elsewhere see the new values.
ManagedObjectPtr ContextCore::materialize(Statement& st, const TableLayout& table, size_t held) {
    const qint64 pk = st.columnInt64(0);
    const EntityDescription* entity = entityOfRow(st, table);
    if (!entity)
        return nullptr; // a row of an entity this model does not know
    const ObjectKey key{table.root, pk};
    // Must come before slotFor(). A slot just made is still empty and would count as expired, so a
    // purge after that point could remove the entry that `slot` refers to.
    purgeRegistryIfDue(held);
    std::weak_ptr<ManagedObject>& slot = registry.slotFor(key);
    if (auto existing = slot.lock()) {
        // The registered object has another entity than the row says. It is returned untouched,
        // because the row's columns would not match its slots.
        if (existing->entity_ != entity)
            return existing;
        const bool wasLoaded = existing->loaded_;
        // Only an object that was already loaded announces the values that differ. A fault is
        // filled silently and gets awakeFromFetch() afterwards instead.
        applyRow(*existing, st, wasLoaded);
        if (!wasLoaded) {
            existing->loaded_ = true;
            existing->rowMissing_ = false;
            existing->prefetched_.clear();
            existing->awakeFromFetch();
        }
        return existing;
    }
    // Its slots made here, all nil, unless its constructor set values.
    auto o = makeObject(*entity, pk, false);
    // Entered in the registry before awakeFromFetch() runs, so that code there asking for this key
    // gets this object and does not make a second one.
    slot = o;
    o->loaded_ = true;
    if (o->values_.empty()) {
        o->values_.resize(static_cast<size_t>(entity->attributeSlotCount()));
        applyNewRow(*o, st);
    } else {
        applyRow(*o, st, false);
    }
    // Called last: the values are in and loaded_ is set, so reading an attribute inside it does
    // not fire the object again.
    o->awakeFromFetch();
    return o;
}

void ContextCore::applyRow(ManagedObject& o, Statement& st, bool announce) {
    // All slots are made up front. applyColumn() keeps a reference to one slot while observers
    // run, and an observer setting another attribute must not cause the vector to grow and move.
    o.values_.resize(std::max(o.values_.size(), static_cast<size_t>(o.entity_->attributeSlotCount())));
    // The first two result columns are _pk and _entity, so the layout's column 0 is result column
    // 2.
    for (const auto& [column, p] : layout->entity(*o.entity_).columns)
        applyColumn(o, *p, st, column + 2, announce);
}

namespace {

// The attribute's value from the statement's column `c`, which is not NULL.
Slot columnValue(const PropertyDescription& p, Statement& st, int c) {
    // The caller has checked for NULL, since numeric columns would otherwise read as 0 and not as
    // nil. A type without a case here falls through to nil.
    switch (p.attributeType()) {
    case AttributeType::Integer16:
    case AttributeType::Integer32:
    case AttributeType::Integer64:
        return Slot::integer(st.columnInt64(c));
    case AttributeType::Boolean:
        return Slot::boolean(st.columnInt64(c) != 0);
    case AttributeType::Double:
        return Slot::real(st.columnDouble(c));
    case AttributeType::Float:
        // Rounds to float precision before widening again, so a stored 0.1 reads as
        // 0.10000000149011612, the same number a float attribute can hold.
        return Slot::real(static_cast<double>(static_cast<float>(st.columnDouble(c))));
    case AttributeType::String:
        return Slot(st.columnText(c));
    case AttributeType::Date:
        return Slot::date(fnd::Date::fromMSecsSinceEpoch(st.columnInt64(c)));
    case AttributeType::Binary:
        return Slot(st.columnBlob(c));
    case AttributeType::Transformable: {
        const auto transformer = valueTransformerNamed(p.valueTransformerName());
        // Without a registered transformer of that name the value reads as nil; the stored bytes
        // are not handed out raw.
        return transformer ? Slot(transformer->reverse(st.columnBlob(c))) : Slot();
    }
    }
    return Slot();
}

} // namespace

// The quick path for an object just made. It neither announces nor looks at committed_, as such an
// object has no edits to protect. values_ must already have its full size and hold only nil slots,
// because the slots are constructed over and their old contents are not destroyed.
void ContextCore::applyNewRow(ManagedObject& o, Statement& st) {
    for (const auto& [column, p] : layout->entity(*o.entity_).columns) {
        const int c = column + 2;
        // The values are made in their slots, which hold nothing yet (a nil slot owns nothing).
        void* slot =
            p->isAttribute() ? static_cast<void*>(&o.values_[static_cast<size_t>(p->slot())]) : nullptr;
        if (p->isAttribute() && p->attributeType() == AttributeType::String) {
            // A NULL column reads as a null text, which is nil (no type check for the others).
            ::new (slot) Slot(st.columnText(c));
            continue;
        }
        if (st.columnIsNull(c))
            continue; // the slot is nil already
        if (p->isAttribute()) {
            ::new (slot) Slot(columnValue(*p, st, c));
        } else {
            // The column holds just the number; the root entity of the destination completes the
            // key, as in keyForID().
            o.refs_[static_cast<size_t>(p->slot())] =
                ObjectKey{&p->destinationEntity()->rootEntity(), st.columnInt64(c)};
        }
    }
}

void ContextCore::applyColumn(ManagedObject& o, const PropertyDescription& p, Statement& st, int c,
                              bool announce) {
    const auto propertyIndex = p.index();
    auto committed = std::find_if(o.committed_.begin(), o.committed_.end(),
                                  [&](const auto& e) { return e.index == propertyIndex; });
    if (p.isAttribute()) {
        Slot v = st.columnIsNull(c) ? Slot() : columnValue(p, st, c);
        // An unsaved edit survives a fresh read: only the saved value underneath it is replaced.
        // With a title saved as "A" and edited to "B", a row now holding "C" leaves the object at
        // "B" and changes the committed entry to "C".
        if (committed != o.committed_.end()) {
            committed->value = v.toVariant();
            return;
        }
        Slot& slot = o.slotForWrite(p.slot());
        // Equal values end here, so rereading an unchanged row notifies nobody.
        if (slot == v)
            return;
        if (announce)
            o.willChangeValueForKey(p.name());
        slot = std::move(v);
        if (announce)
            o.didChangeValueForKey(p.name());
        return;
    }
    ObjectKey ref;
    if (!st.columnIsNull(c))
        ref = ObjectKey{&p.destinationEntity()->rootEntity(), st.columnInt64(c)};
    if (committed != o.committed_.end()) {
        committed->ref = ref;
        return;
    }
    ObjectKey& slot = o.refs_[static_cast<size_t>(p.slot())];
    if (slot == ref)
        return;
    if (announce)
        o.willChangeValueForKey(p.name());
    slot = ref;
    if (announce)
        o.didChangeValueForKey(p.name());
}

// Makes sure the object is loaded. It returns false when it finds no row to read, yet sets loaded_
// even then, so a later call returns true without another query. Code that must know about a
// vanished row has to look at rowMissing_.
bool ContextCore::fire(ManagedObject& o) {
    if (o.loaded_)
        return true;
    // A loaded object has all its slots, read or not (a later batched fetch writes into them in place
    // while it tells observers, who may set others).
    const auto loadedEmpty = [&o] {
        o.values_.resize(std::max(o.values_.size(), static_cast<size_t>(o.entity_->attributeSlotCount())));
        o.loaded_ = true;
    };
    // A new object has no row, and without a connection nothing can be learned about one. Both
    // read as empty, and rowMissing_ stays as it was.
    if (o.key_ < 0 || !connection()) {
        loadedEmpty();
        return false;
    }
    // Keeps the object alive while its row is read, since awakeFromFetch() may run code that drops
    // other references. loadRows() reaches the object through the registry, so it has to be
    // registered under its key to be filled.
    auto hold = o.shared_from_this();
    (void)loadRows(o.entity_->rootEntity(), {o.key_});
    if (!o.loaded_) {
        // The row is gone: the object reads as empty from now on.
        loadedEmpty();
        o.rowMissing_ = true;
        o.prefetched_.clear();
        return false;
    }
    return true;
}

// Fills many faults with few statements: the keys are grouped by root entity, because each
// hierarchy has its own table. Null pointers, loaded objects, objects of other contexts and
// unsaved ones are skipped.
void ContextCore::fireFaults(const std::vector<ManagedObjectPtr>& objects) {
    std::map<const EntityDescription*, std::vector<qint64>> keys;
    for (const auto& o : objects) {
        if (o && !o->loaded_ && o->core_ == this && o->key_ > 0)
            keys[&o->entity_->rootEntity()].push_back(o->key_);
    }
    // Without a connection the objects stay faults and can be read later, whereas fire() on a
    // single one would make it empty.
    if (keys.empty() || !connection())
        return;
    for (const auto& [root, rootKeys] : keys)
        (void)loadRows(*root, rootKeys);
    for (const auto& o : objects) {
        if (o && !o->loaded_ && o->core_ == this && o->key_ > 0)
            fire(*o); // its row is gone: it reads as empty, as a single fault does
    }
}

// Asks the store alone and touches neither registry nor objects. False also stands for a failed
// connection or statement, so it does not prove that the row is gone.
bool ContextCore::rowExists(const ObjectKey& key) {
    if (key.isTemporary())
        return false;
    auto conn = connection();
    if (!conn)
        return false;
    auto st =
        (*conn)->prepare(QStringLiteral("SELECT 1 FROM %1 WHERE _pk = ?").arg(quoted(key.root->tableName())));
    if (!st)
        return false;
    (*st)->bindInt64(1, key.value);
    return (*st)->step() == SQLITE_ROW;
}

// ---------------------------------------------------------------------------------------------
// Values

QVariant ContextCore::attributeValue(ManagedObject& o, const PropertyDescription& p) {
    // A fault from a batched fetch can hold a few attributes already. Reading one of those costs
    // no query; any other attribute reads the whole row.
    if (!o.holdsSlot(p.slot()))
        fire(o);
    return o.valueInSlot(p.slot()).toVariant();
}

// Keeps the value as saved, so it must run before the slot is changed. Only the first change of a
// property is noted: going from "A" to "B" to "C" leaves "A" here. Setting "A" again does not
// remove the entry. An inserted object has no saved values and notes nothing.
void ContextCore::noteCommitted(ManagedObject& o, const PropertyDescription& p) {
    if (o.inserted_)
        return;
    for (const auto& c : o.committed_) {
        if (c.index == p.index())
            return;
    }
    ManagedObject::Committed c{p.index(), {}, {}};
    if (p.isAttribute())
        c.value = o.valueInSlot(p.slot()).toVariant();
    else
        c.ref = o.refs_[static_cast<size_t>(p.slot())];
    o.committed_.push_back(std::move(c));
}

// Records just that the relationship changed, once per property. The saved members of a join table
// are kept apart, in the set's own state.
void ContextCore::noteSetChanged(ManagedObject& o, const PropertyDescription& p) {
    if (o.inserted_)
        return;
    if (std::find(o.changedSetIndexes_.begin(), o.changedSetIndexes_.end(), p.index()) ==
        o.changedSetIndexes_.end())
        o.changedSetIndexes_.push_back(p.index());
}

// Each change gets a higher stamp, while the tracked_ flag keeps the object from entering the list
// twice. The strong reference in `tracked` is what keeps an edited object alive when nobody else
// holds it.
void ContextCore::markChanged(ManagedObject& o) {
    o.changeStamp_ = ++stamp;
    if (!o.tracked_) {
        o.tracked_ = true;
        tracked.push_back(o.shared_from_this());
    }
}

// Inserted and deleted objects are left out, so an object is not counted under two kinds of
// change. An edit that was later set back still counts, as its committed entry remains.
bool ContextCore::isUpdated(const ManagedObject& o) const {
    return !o.inserted_ && !o.deleted_ && (!o.committed_.empty() || !o.changedSetIndexes_.empty());
}

template <typename Value>
void ContextCore::assignAttribute(ManagedObject& o, const PropertyDescription& p, Value&& value,
                                  bool announce) {
    // The row is read first. Otherwise noteCommitted() would keep nil as the saved value, and a
    // later read of the row would treat the property as edited.
    fire(o);
    // Every slot made before one is held: the announcements below may set other values.
    o.values_.resize(std::max(o.values_.size(), static_cast<size_t>(o.entity_->attributeSlotCount())));
    Slot& slot = o.values_[static_cast<size_t>(p.slot())];
    Slot made(std::forward<Value>(value));
    // Setting an equal value is no change at all: no announcement, no committed entry and no
    // tracking.
    if (slot == made)
        return;
    if (announce)
        o.willChangeValueForKey(p.name());
    // The order matters: the saved value is taken from the slot before the next line overwrites
    // it.
    noteCommitted(o, p);
    slot = std::move(made);
    markChanged(o);
    if (announce)
        o.didChangeValueForKey(p.name());
}

void ContextCore::setAttribute(ManagedObject& o, const PropertyDescription& p, const QVariant& value,
                               bool announce) {
    assignAttribute(o, p, value, announce);
}

void ContextCore::setAttribute(ManagedObject& o, const PropertyDescription& p, QVariant&& value,
                               bool announce) {
    assignAttribute(o, p, std::move(value), announce);
}

void ContextCore::setAttribute(ManagedObject& o, const PropertyDescription& p, Slot&& value, bool announce) {
    assignAttribute(o, p, std::move(value), announce);
}

// A to-one kept in a column of this entity's table is read straight from its slot. The far side of
// a one-to-one has no column and is held as a set, whose first key in keyLess order is the answer.
ObjectKey ContextCore::toOneKey(ManagedObject& o, const PropertyDescription& p) {
    if (p.storage() == PropertyDescription::Storage::Column) {
        fire(o);
        return o.refs_[static_cast<size_t>(p.slot())];
    }
    const auto keys = memberKeys(o, p);
    return keys.empty() ? ObjectKey{} : keys.front();
}

ManagedObjectPtr ContextCore::toOneTarget(ManagedObject& o, const PropertyDescription& p) {
    return objectForKey(toOneKey(o, p));
}

// Gives the set's state without reading the store, so the state may be unloaded. A set known to be
// empty becomes a loaded state without members, and its bit is cleared because the state now
// carries that knowledge.
ManagedObject::SetState& ContextCore::stateOf(ManagedObject& o, const PropertyDescription& p) {
    auto& state = o.stateSlotForWrite(p.slot());
    if (!state) {
        state = std::make_unique<ManagedObject::SetState>();
        if (o.isSetKnownEmpty(p.slot())) {
            state->loaded = true;
            o.emptySets_ &= ~(quint64{1} << p.slot());
        }
    }
    return *state;
}

// Like stateOf(), but read from the store if need be. The state lives on the heap behind its slot,
// so the reference outlives a move of the slots when other sets are added.
ManagedObject::SetState& ContextCore::setState(ManagedObject& o, const PropertyDescription& p) {
    auto& state = stateOf(o, p);
    if (!state.loaded)
        loadSet(o, p);
    return state;
}

// Fills the set from the store, replacing the members it had. With `read` the caller also receives
// strong references to the objects made on the way; without them, objects nobody else holds expire
// on return and only their keys stay in the set.
void ContextCore::loadSet(ManagedObject& o, const PropertyDescription& p,
                          std::vector<ManagedObjectPtr>* read) {
    auto& state = o.stateSlotForWrite(p.slot());
    if (!state)
        state = std::make_unique<ManagedObject::SetState>();
    // Slots from kEmptySetSlots on have no bit. The test also avoids shifting a 64-bit value by 64
    // or more, which is undefined.
    o.emptySets_ &= ~(p.slot() < ManagedObject::kEmptySetSlots ? quint64{1} << p.slot() : 0);
    // Set before any row is read: awakeFromFetch() of a member may ask for this same set, and
    // would otherwise start reading it again from inside. If the connection or the statement
    // fails, the set stays loaded and empty.
    state->loaded = true;
    state->members.clear();
    if (o.key_ < 0 || o.inserted_)
        return; // a new object has no related rows yet
    auto conn = connection();
    if (!conn)
        return;
    auto hold = o.shared_from_this();
    const EntityDescription& dest = *p.destinationEntity();
    const TableLayout& table = layout->table(dest);
    std::vector<ManagedObjectPtr> found;
    if (p.storage() == PropertyDescription::Storage::JoinTable) {
        // The join table's columns are `a` and `b`. When this side is first, the statement joins
        // on t0._pk = j.b and filters by j.a = this key; otherwise the two letters swap.
        const QString self = p.joinSourceIsFirst() ? QStringLiteral("a") : QStringLiteral("b");
        const QString other = p.joinSourceIsFirst() ? QStringLiteral("b") : QStringLiteral("a");
        const QString sql = QStringLiteral("SELECT %1 FROM %2 j JOIN %3 t0 ON t0._pk = j.%4 WHERE j.%5 = ?")
                                .arg(table.selectList, quoted(p.joinTable()), table.quotedName, other, self);
        auto st = (*conn)->prepare(sql);
        if (!st)
            return;
        (*st)->bindInt64(1, o.key_);
        while ((*st)->step() == SQLITE_ROW) {
            if (auto m = materialize(**st, table, found.size()))
                found.push_back(std::move(m));
        }
        // Looked up again instead of using `state`: code run while the rows were read may have
        // added sets to this object and moved its slots.
        auto* s = o.stateInSlot(p.slot());
        for (const auto& m : found)
            s->members.insert(keyOf(*m));
        // Fresh from the store, so current and saved members are the same until link() changes one
        // of them.
        s->committed = s->members;
        if (read)
            *read = std::move(found);
        return;
    }
    // The inverse to-one's column in the destination's table.
    const PropertyDescription* inverse = p.inverseRelationship();
    const QString sql = QStringLiteral("SELECT %1 FROM %2 t0 WHERE t0.%3 = ?")
                            .arg(table.selectList, table.quotedName, quoted(inverse->name()));
    auto st = (*conn)->prepare(sql);
    if (!st)
        return;
    (*st)->bindInt64(1, o.key_);
    while ((*st)->step() == SQLITE_ROW) {
        if (auto m = materialize(**st, table, found.size()))
            found.push_back(std::move(m));
    }
    // An example for the two passes below: employee 7 is saved in department 3 and moved to 4
    // without a save. For department 3 the store returns 7, but its reference names 4, so it is
    // left out. For department 4 the store does not return it, and the pass over tracked objects
    // adds it.
    const ObjectKey self = keyOf(o);
    auto* s = o.stateInSlot(p.slot());
    // Rows read from the store, as their objects now point (unsaved changes count) ...
    for (const auto& m : found) {
        if (!m->deleted_ && m->entity_->isKindOfEntity(inverse->entity()) &&
            m->refs_[static_cast<size_t>(inverse->slot())] == self)
            s->members.insert(keyOf(*m));
    }
    // ... and changed objects that point here now.
    for (const auto& t : tracked) {
        // An unread object's reference has not come from its row yet, and an object of another
        // kind has no slot for this inverse at that index.
        if (t->deleted_ || !t->entity_->isKindOfEntity(inverse->entity()) || !t->loaded_)
            continue;
        if (t->refs_[static_cast<size_t>(inverse->slot())] == self)
            s->members.insert(keyOf(*t));
    }
    if (read)
        *read = std::move(found);
}

std::vector<ObjectKey> ContextCore::memberKeys(ManagedObject& o, const PropertyDescription& p) {
    // Answers without creating a state, which spares objects whose sets are known to be empty.
    if (setKnownEmpty(o, p))
        return {};
    auto& state = setState(o, p);
    std::vector<ObjectKey> keys(state.members.begin(), state.members.end());
    std::sort(keys.begin(), keys.end(), keyLess);
    return keys;
}

// The members as of the last save, whatever has been edited since. Nothing is returned for unsaved
// objects, attributes and to-ones kept in a column, and temporary keys are left out, since no
// saved row can refer to them.
std::vector<ObjectKey> ContextCore::committedMemberKeys(ManagedObject& o, const PropertyDescription& p) {
    if (o.inserted_ || o.key_ < 0 || p.storage() == PropertyDescription::Storage::Column || p.isAttribute())
        return {};
    auto& state = setState(o, p);
    std::unordered_set<ObjectKey, ObjectKeyHash> saved;
    if (p.storage() == PropertyDescription::Storage::JoinTable) {
        // A changed join set keeps its members as saved until the next save.
        for (const auto& k : state.dirty ? state.committed : state.members) {
            if (!k.isTemporary())
                saved.insert(k);
        }
    } else if (const PropertyDescription* inverse = p.inverseRelationship()) {
        // Kept by the inverse's column: a member counts when that column, as saved, names this object.
        const ObjectKey self = keyOf(o);
        // The saved target of a member: its committed entry if the reference was edited, otherwise
        // the current reference, which then still equals the saved one.
        const auto savedTarget = [&](const ManagedObject& m) {
            for (const auto& c : m.committed_) {
                if (c.index == inverse->index())
                    return c.ref;
            }
            return m.refs_[static_cast<size_t>(inverse->slot())];
        };
        for (const auto& k : state.members) {
            if (k.isTemporary())
                continue;
            // registered() does not read rows, so checking the members costs no query.
            const auto m = registered(k);
            // Unregistered and unread members are unchanged: the store put them in the set.
            if (!m || !m->loaded_ || (!m->inserted_ && savedTarget(*m) == self))
                saved.insert(k);
        }
        // Changed objects that pointed here when saved (moved away or deleted since).
        for (const auto& t : tracked) {
            // With employee 7 moved from department 3 to 4, the members of 3 lack it, but its
            // saved target is still 3, so it is added back here. The loop above has left it out
            // for 4 for the same reason.
            if (t->core_ == this && !t->inserted_ && t->loaded_ &&
                t->entity_->isKindOfEntity(inverse->entity()) && savedTarget(*t) == self)
                saved.insert(keyOf(*t));
        }
    }
    std::vector<ObjectKey> keys(saved.begin(), saved.end());
    std::sort(keys.begin(), keys.end(), keyLess);
    return keys;
}

// Live objects in the order of memberKeys(). The result can be shorter than the list of keys: a
// member whose row cannot be read is dropped.
std::vector<ManagedObjectPtr> ContextCore::setMembers(ManagedObject& o, const PropertyDescription& p) {
    // A set read for the first time reads its members' rows whole: their objects are held here, so
    // that they are not read a second time below.
    if (setKnownEmpty(o, p))
        return {};
    std::vector<ManagedObjectPtr> read;
    // `read` must live until the end of the method. The registry is weak, so without it the
    // members just read would expire before the lookup below.
    if (const auto* state = o.stateInSlot(p.slot()); !state || !state->loaded)
        loadSet(o, p, &read);
    const auto keys = memberKeys(o, p);
    // Read the rows of members that are not registered in one go.
    std::vector<qint64> missing;
    for (const auto& k : keys) {
        if (!k.isTemporary() && !registered(k))
            missing.push_back(k.value);
    }
    if (!missing.empty()) {
        auto more = loadRows(p.destinationEntity()->rootEntity(), missing);
        read.insert(read.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    std::vector<ManagedObjectPtr> out;
    out.reserve(keys.size());
    for (const auto& k : keys) {
        if (auto m = registered(k)) {
            // A detached object may still be registered; it no longer belongs to this context and
            // is not handed out.
            if (m->core_ == this)
                out.push_back(std::move(m));
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Relationship changes

void ContextCore::link(ManagedObject& o, const PropertyDescription& p, const ObjectKey& target, bool add) {
    // Changes one side of a relationship and leaves the other to the caller. setToOne(),
    // addMember() and removeMember() pair the calls so that both sides agree.
    if (p.storage() == PropertyDescription::Storage::Column) {
        fire(o);
        ObjectKey& slot = o.refs_[static_cast<size_t>(p.slot())];
        const ObjectKey next = add ? target : ObjectKey{};
        // A removal takes effect only while the slot still names the given target. If it already
        // names 4, removing 3 does nothing, so a newer reference is not cleared.
        if (slot == next || (!add && slot != target))
            return;
        o.willChangeValueForKey(p.name());
        noteCommitted(o, p);
        slot = next;
        markChanged(o);
        o.didChangeValueForKey(p.name());
        return;
    }
    ManagedObject::SetState* state = &stateOf(o, p);
    // Join tables and the far side of a one-to-one are read before they change; a to-many kept by the
    // inverse's column is worked out from that column when it is read, so an unread one stays unread.
    const bool mustLoad = p.storage() == PropertyDescription::Storage::JoinTable || !p.isToMany();
    if (!state->loaded && mustLoad)
        state = &setState(o, p);
    if (state->loaded) {
        // The far side of a one-to-one holds at most one member after an add, so it is unchanged
        // only if the target is its sole member. For the rest, adding a present key or removing an
        // absent one is no change.
        if (!p.isToMany() && add) {
            if (state->members.size() == 1 && state->members.count(target))
                return;
        } else if (add == static_cast<bool>(state->members.count(target))) {
            return;
        }
    }
    o.willChangeValueForKey(p.name());
    // The saved members are copied once, before the first change since the save. `dirty` stops
    // later changes from overwriting that copy with edited members.
    if (p.storage() == PropertyDescription::Storage::JoinTable && !state->dirty && !o.inserted_) {
        state->committed = state->members;
    }
    if (p.storage() == PropertyDescription::Storage::JoinTable)
        state->dirty = true;
    // An unread set gets no members here, since a partial list would pass for the whole. loadSet()
    // finds the change later through the inverse reference of the tracked object. The change is
    // still noted and announced below.
    if (state->loaded) {
        if (!p.isToMany() && add)
            state->members.clear();
        if (add)
            state->members.insert(target);
        else
            state->members.erase(target);
    }
    noteSetChanged(o, p);
    markChanged(o);
    o.didChangeValueForKey(p.name());
}

// Points a to-one at `target`, or at nothing when it is null, and mends up to three other ends.
// Say person A has passport 1 and B has passport 2. Giving A passport 2 takes A from passport 1,
// takes passport 2 from B, sets A on passport 2 and lastly sets passport 2 on A.
void ContextCore::setToOne(ManagedObject& o, const PropertyDescription& p, ManagedObject* target) {
    const ObjectKey old = toOneKey(o, p);
    const ObjectKey next = target ? keyOf(*target) : ObjectKey{};
    if (old == next)
        return;
    // link() runs observers of several objects, and one of them might drop the last other
    // reference to this object.
    auto hold = o.shared_from_this();
    const PropertyDescription* inverse = p.inverseRelationship();
    if (inverse) {
        if (!old.isNull()) {
            if (auto previous = objectForKey(old))
                link(*previous, *inverse, keyOf(o), false);
        }
        if (target && !inverse->isToMany()) {
            // One-to-one: the target's former partner loses it.
            const ObjectKey formerKey = toOneKey(*target, *inverse);
            if (!formerKey.isNull() && formerKey != keyOf(o)) {
                if (auto former = objectForKey(formerKey))
                    link(*former, p, next, false);
            }
        }
        if (target)
            link(*target, *inverse, keyOf(o), true);
    }
    // Clearing goes through a removal that names the old target, so it has no effect if an
    // observer has meanwhile pointed the slot elsewhere.
    if (target)
        link(o, p, next, true);
    else
        link(o, p, old, false);
}

// Adding a present member is a no-op, which is why the set is read first. For a one-to-many,
// adding employee 7 of department 3 to department 4 takes 7 out of the set of 3, points 7 at 4 and
// then puts 7 into the set of 4.
void ContextCore::addMember(ManagedObject& o, const PropertyDescription& p, ManagedObject& target) {
    const ObjectKey t = keyOf(target);
    auto& state = setState(o, p);
    if (state.members.count(t))
        return;
    auto hold = o.shared_from_this();
    const PropertyDescription* inverse = p.inverseRelationship();
    if (inverse) {
        if (!inverse->isToMany()) {
            // The target leaves its former owner.
            const ObjectKey formerKey = toOneKey(target, *inverse);
            if (!formerKey.isNull() && formerKey != keyOf(o)) {
                if (auto former = objectForKey(formerKey))
                    link(*former, p, t, false);
            }
        }
        link(target, *inverse, keyOf(o), true);
    }
    link(o, p, t, true);
}

void ContextCore::removeMember(ManagedObject& o, const PropertyDescription& p, ManagedObject& target) {
    const ObjectKey t = keyOf(target);
    auto& state = setState(o, p);
    // A target that is not a member is left alone. It may belong to another owner by now, and that
    // link must stay.
    if (!state.members.count(t))
        return;
    auto hold = o.shared_from_this();
    if (const PropertyDescription* inverse = p.inverseRelationship())
        link(target, *inverse, keyOf(o), false);
    link(o, p, t, false);
}

// ---------------------------------------------------------------------------------------------
// Fetching

std::vector<ManagedObjectPtr> ContextCore::candidates(const EntityDescription& entity,
                                                      bool includesSubentities) const {
    // The changed objects of this entity, deleted ones included: fetch() and count() need those to
    // take their rows out of the store's answer. Without subentities the entity must match
    // exactly.
    std::vector<ManagedObjectPtr> out;
    for (const auto& o : tracked) {
        if (o->core_ != this)
            continue;
        if (includesSubentities ? o->entity_->isKindOfEntity(entity) : o->entity_ == &entity)
            out.push_back(o);
    }
    return out;
}

// With no changed candidates, SQL does the filtering, ordering and cutting. With some, SQL only
// supplies enough rows, and the changed objects are judged, sorted in and cut to the requested
// window in memory. Errors in the entity name, predicate or sorts come back before any row is
// read.
fnd::Result<std::vector<ManagedObjectPtr>> ContextCore::fetch(const FetchRequest& request) {
    auto conn = connection();
    if (!conn)
        return conn.error();
    const EntityDescription* entity = model->entityNamed(request.entityName);
    if (!entity)
        return coreError(kCoreDataError, QStringLiteral("Unknown entity \"%1\"").arg(request.entityName));
    if (request.includesPendingChanges)
        processPendingChanges();
    std::optional<CompiledNode> predicate;
    if (request.predicate) {
        auto compiled = compilePredicate(*request.predicate, *entity, storeIdentifier);
        if (!compiled)
            return compiled.error();
        predicate = std::move(compiled).value();
    }
    auto sorts = compileSorts(request.sortDescriptors, *entity);
    if (!sorts)
        return sorts.error();

    const auto pending = request.includesPendingChanges ? candidates(*entity, request.includesSubentities)
                                                        : std::vector<ManagedObjectPtr>();
    const SqlQuery q =
        buildSql(*layout, *entity, request.includesSubentities, predicate ? &*predicate : nullptr, *sorts);
    const TableLayout& table = layout->table(*entity);
    QString sql = QStringLiteral("SELECT %1%2 %3 %4 %5")
                      .arg(q.joined ? QStringLiteral("DISTINCT ") : QString(), table.selectList, q.from,
                           q.where, q.orderBy);
    // A negative offset counts as none.
    const qint64 offset = std::max<qint64>(0, request.fetchOffset);
    if (pending.empty()) {
        // SQLite accepts OFFSET only after a LIMIT, and a negative limit means no limit; hence
        // LIMIT -1 for an offset alone.
        QString limit;
        if (request.fetchLimit > 0)
            limit = QStringLiteral(" LIMIT %1 OFFSET %2").arg(request.fetchLimit).arg(offset);
        else if (offset > 0)
            limit = QStringLiteral(" LIMIT -1 OFFSET %1").arg(offset);
        // Batches are used only when no changed object has to be merged in and no join can repeat
        // a row.
        if (request.fetchBatchSize > 0 && !q.joined)
            return fetchBatched(request, **conn, *entity, q, limit);
        sql += limit;
    } else if (request.fetchLimit > 0) {
        // Each changed object can remove at most one stored row from the result, so that many
        // extra rows are enough. With offset 20, limit 10 and 3 changed objects, 33 rows are read;
        // should all 3 drop out, 30 remain and cover places 21 to 30. OFFSET is left out of the
        // SQL because the changes can shift those places.
        sql += QStringLiteral(" LIMIT %1")
                   .arg(offset + request.fetchLimit + static_cast<qint64>(pending.size()));
    }
    auto st = (*conn)->prepare(sql);
    if (!st)
        return st.error();
    (*st)->bindAll(q.binds);
    std::vector<ManagedObjectPtr> results;
    std::unordered_set<const ManagedObject*> seen;
    int rc;
    while ((rc = (*st)->step()) == SQLITE_ROW) {
        auto o = materialize(**st, table, results.size());
        if (o && (!q.joined || seen.insert(o.get()).second)) // joins through one-to-ones may repeat rows
            results.push_back(std::move(o));
    }
    // A loop that ends in anything but SQLITE_DONE was cut short, and its partial rows must not
    // pass for the full result.
    if (rc != SQLITE_DONE)
        return (*conn)->error(kCoreDataError, QStringLiteral("The fetch failed"));
    if (pending.empty())
        return results;

    // Unsaved changes: changed objects are judged by their current values.
    std::unordered_set<const ManagedObject*> pendingSet;
    // The store judged these objects by their saved values, so its verdict is discarded and made
    // anew. An object saved with age 20 and edited to 15 is returned by SQL for "age > 18", taken
    // out here, and not put back by evaluate().
    for (const auto& o : pending)
        pendingSet.insert(o.get());
    std::vector<ManagedObjectPtr> merged;
    merged.reserve(results.size() + pending.size());
    for (auto& o : results) {
        if (!pendingSet.count(o.get()))
            merged.push_back(std::move(o));
    }
    for (const auto& o : pending) {
        if (o->deleted_)
            continue;
        if (!predicate || evaluate(*predicate, *o, *this))
            merged.push_back(o);
    }
    // The stable sort lets objects that compare equal keep their order: stored rows as SQL
    // returned them, then the changed objects.
    std::stable_sort(merged.begin(), merged.end(), [&](const ManagedObjectPtr& a, const ManagedObjectPtr& b) {
        return compareObjects(*sorts, *a, *b, *this) < 0;
    });
    // The cut stops at the end of the list, so an offset beyond it gives an empty result.
    if (offset > 0)
        merged.erase(merged.begin(),
                     merged.begin() + std::min<qint64>(offset, static_cast<qint64>(merged.size())));
    if (request.fetchLimit > 0 && static_cast<qint64>(merged.size()) > request.fetchLimit)
        merged.resize(static_cast<size_t>(request.fetchLimit));
    return merged;
}

namespace {

bool isLocalized(SortComparator comparator) {
    return comparator == SortComparator::LocalizedStandardCompare ||
           comparator == SortComparator::LocalizedCaseInsensitiveCompare;
}

// An empty optional means that no sort key could be made; fetchBatched() uses this to find out
// beforehand whether it can sort by keys at all.
std::optional<QByteArray> collationKey(SortComparator comparator, const QString& text) {
    return comparator == SortComparator::LocalizedStandardCompare
               ? fnd::localizedStandardSortKey(text)
               : fnd::localizedCaseInsensitiveSortKey(text);
}

// Writes straight into the shared buffer, which saves a byte array of its own for each row.
void appendCollationKey(QByteArray& out, SortComparator comparator, const QString& text) {
    (void)(comparator == SortComparator::LocalizedStandardCompare
               ? fnd::appendLocalizedStandardSortKey(out, text)
               : fnd::appendLocalizedCaseInsensitiveSortKey(out, text));
}

// A row's place in a sort made here: its bytes in the buffer of all places.
struct RowPlace {
    // An offset and not a pointer, because the buffer may move as it grows.
    qsizetype from;
    qsizetype size;
    // The row's index in the results before sorting; it also decides between rows whose bytes are
    // equal.
    size_t row;
};

} // namespace

// Returns an object for every row but reads only the sort keys and the attributes named in the
// request; rows beyond the first batch that were not loaded before stay faults. The caller must
// have ruled out changed objects and joins, since neither is handled here. `mayCollateHere` is
// false for the second attempt, in which SQL does the sorting.
fnd::Result<std::vector<ManagedObjectPtr>>
ContextCore::fetchBatched(const FetchRequest& request, Connection& conn, const EntityDescription& entity,
                          const SqlQuery& q, const QString& limit, bool mayCollateHere) {
    const TableLayout& table = layout->table(entity);
    // The sort keys that are columns of the table, read into every object, then the other
    // attributes the faults hold (heldColumns: the sort keys first).
    std::vector<const PropertyDescription*> sortColumns;
    std::vector<const PropertyDescription*> heldColumns;
    QString select = QStringLiteral("t0._pk, t0._entity");
    // Adds an attribute to the select list once. It refuses names that are no stored column and
    // names already held, so a sort key given twice leaves sortColumns shorter than the
    // descriptors, which turns off sorting here. The position in heldColumns plus 2 is the result
    // column.
    const auto hold = [&](const QString& name) {
        const PropertyDescription* p = entity.propertyNamed(name);
        if (!p || !p->isAttribute() || p->isTransient() || !table.columnIndex.contains(p->name()) ||
            std::find(heldColumns.begin(), heldColumns.end(), p) != heldColumns.end())
            return false;
        heldColumns.push_back(p);
        select += QStringLiteral(", t0.") + quoted(p->name());
        return true;
    };
    for (const auto& sort : request.sortDescriptors)
        if (hold(sort.key))
            sortColumns.push_back(heldColumns.back());
    for (const QString& name : request.propertiesHeldByFaults)
        (void)hold(name);
    // New faults get slots only up to the highest one held: holding slots 1 and 4 takes five
    // slots, not the entity's full count.
    size_t heldSlotsEnd = 0;
    for (const auto* p : heldColumns)
        heldSlotsEnd = std::max(heldSlotsEnd, size_t(p->slot()) + 1);
    // Every row is read and every sort is a localized comparison of a text column of the table (a
    // list sorted by names): the rows come in key order and are sorted here by collation keys made
    // once per row, in the order SQL gives them with the collation (which SQLite calls for every
    // pair it compares, many times per row). A row's place is one text of bytes: per sort 1 for
    // null, or 2, the value's key and 0 (keys hold no 0), all bytes inverted for a descending sort;
    // the places of all rows share one buffer. A value that is no text (a column of another type
    // written into) leaves the sort to SQL, as does a text whose stored sort keys SQL orders by.
    bool sortHere = mayCollateHere && limit.isEmpty() && !request.sortDescriptors.empty() &&
                    sortColumns.size() == request.sortDescriptors.size() &&
                    collationKey(SortComparator::LocalizedStandardCompare, QString()).has_value();
    bool storedKeys = false;
    for (size_t i = 0; sortHere && i < sortColumns.size(); ++i) {
        sortHere = isLocalized(request.sortDescriptors[i].comparator) &&
                   sortColumns[i]->attributeType() == AttributeType::String;
        storedKeys = storedKeys ||
                     (request.sortDescriptors[i].comparator == SortComparator::LocalizedStandardCompare &&
                      sortColumns[i]->hasSortKey());
    }
    // Only current stored keys leave the order to SQL; if they are not current, the rows are still
    // sorted here.
    if (sortHere && storedKeys && layout->sortKeysCurrent())
        sortHere = false;
    const QString orderBy = sortHere ? QStringLiteral("ORDER BY t0._pk ASC") : q.orderBy;
    auto st =
        conn.prepare(QStringLiteral("SELECT %1 %2 %3 %4%5").arg(select, q.from, q.where, orderBy, limit));
    if (!st)
        return st.error();
    (*st)->bindAll(q.binds);
    std::vector<ManagedObjectPtr> results;
    QByteArray placeBytes;
    std::vector<RowPlace> places;
    int rc;
    while ((rc = (*st)->step()) == SQLITE_ROW) {
        const qint64 pk = (*st)->columnInt64(0);
        const EntityDescription* rowEntity = entityOfRow(**st, table);
        if (!rowEntity)
            continue; // a row of an entity this model does not know
        const ObjectKey key{table.root, pk};
        ManagedObjectPtr o = registered(key);
        if (!o) {
            // A fault made for the row: it takes the held values as they are.
            o = makeObject(*rowEntity, pk, false);
            registerObject(o, results.size());
            // The constructor may have made more slots than are needed here; those must not be cut
            // off.
            o->values_.resize(std::max(o->values_.size(), heldSlotsEnd));
            o->prefetched_.reserve(heldColumns.size());
            for (size_t i = 0; i < heldColumns.size(); ++i) {
                const int c = int(i) + 2;
                if (!(*st)->columnIsNull(c))
                    o->values_[size_t(heldColumns[i]->slot())] = columnValue(*heldColumns[i], **st, c);
                // Marked for NULL columns too: the nil is then known to be the value, and reading
                // it does not fire the fault.
                o->prefetched_.add(heldColumns[i]->slot());
            }
        } else if (o->entity_ == rowEntity) {
            // A loaded object takes the held values as saved, as a full fetch would give them; a
            // fault holds them until its row is read.
            for (size_t i = 0; i < heldColumns.size(); ++i) {
                applyColumn(*o, *heldColumns[i], **st, int(i) + 2, o->loaded_);
                if (!o->loaded_ && !o->holdsSlot(heldColumns[i]->slot()))
                    o->prefetched_.add(heldColumns[i]->slot());
            }
        }
        if (sortHere) {
            const qsizetype start = placeBytes.size();
            for (size_t i = 0; i < sortColumns.size(); ++i) {
                const int column = int(i) + 2;
                const int type = sqlite3_column_type((*st)->handle(), column);
                // The rows read so far are given up and the whole fetch starts over. Passing false
                // keeps the second call from coming back to this point.
                if (type != SQLITE_NULL && type != SQLITE_TEXT)
                    return fetchBatched(request, conn, entity, q, limit, false);
                const qsizetype from = placeBytes.size();
                // For a key of the single byte 5A, the place is 02 5A 00, and a null is 01, so
                // nulls come first. Descending, they become FD A5 FF and FE, so nulls come last.
                // The closing 0 puts a text before a longer one it begins, and as FF after it,
                // even when the bytes of another sort key follow.
                if (type == SQLITE_NULL) {
                    placeBytes += char(1);
                } else {
                    placeBytes += char(2);
                    appendCollationKey(placeBytes, request.sortDescriptors[i].comparator,
                                       (*st)->columnText(column));
                    placeBytes += char(0);
                }
                if (!request.sortDescriptors[i].ascending)
                    for (qsizetype b = from; b < placeBytes.size(); ++b)
                        placeBytes[b] = char(~uchar(placeBytes[b]));
            }
            // One place and one result are added per row that gets this far, so the count of
            // places is the index the object is about to take in `results`.
            places.push_back({start, placeBytes.size() - start, places.size()});
        }
        results.push_back(std::move(o));
    }
    if (rc != SQLITE_DONE)
        return conn.error(kCoreDataError, QStringLiteral("The fetch failed"));
    if (sortHere) {
        // Byte by byte, a shorter place before a longer one it begins; rows that sort the same keep
        // their key order (the order they came in).
        const char* bytes = placeBytes.constData();
        std::sort(places.begin(), places.end(), [bytes](const RowPlace& a, const RowPlace& b) {
            const int order = std::memcmp(bytes + a.from, bytes + b.from, size_t(std::min(a.size, b.size)));
            if (order != 0)
                return order < 0;
            return a.size != b.size ? a.size < b.size : a.row < b.row;
        });
        std::vector<ManagedObjectPtr> sorted;
        sorted.reserve(results.size());
        for (const RowPlace& place : places)
            sorted.push_back(std::move(results[place.row]));
        results = std::move(sorted);
    }
    // The first batch is read whole (loaded objects read again, as a full fetch reads them).
    const std::vector<ManagedObjectPtr> firstBatch(
        results.begin(),
        results.begin() + std::clamp<qsizetype>(request.fetchBatchSize, 0, qsizetype(results.size())));
    // Strong copies of the batch are kept, so the rows can be read without losing an object. The
    // batch size is clamped to the rows there are: 50 asked for with 20 found reads 20.
    std::vector<qint64> keys;
    keys.reserve(firstBatch.size());
    for (const auto& o : firstBatch)
        keys.push_back(o->key_);
    (void)loadRows(*table.root, keys);
    // Objects filled by loadRows() are skipped, so this deals only with those whose row it did not
    // return.
    fireFaults(firstBatch);
    return results;
}

// Counts in SQL and then corrects the number for the changed objects, without making objects for
// the stored rows. Predicate and entity are handled as in fetch(); sort descriptors are not
// compiled, since order does not affect a count.
fnd::Result<qint64> ContextCore::count(const FetchRequest& request) {
    auto conn = connection();
    if (!conn)
        return conn.error();
    const EntityDescription* entity = model->entityNamed(request.entityName);
    if (!entity)
        return coreError(kCoreDataError, QStringLiteral("Unknown entity \"%1\"").arg(request.entityName));
    if (request.includesPendingChanges)
        processPendingChanges();
    std::optional<CompiledNode> predicate;
    if (request.predicate) {
        auto compiled = compilePredicate(*request.predicate, *entity, storeIdentifier);
        if (!compiled)
            return compiled.error();
        predicate = std::move(compiled).value();
    }
    const SqlQuery q =
        buildSql(*layout, *entity, request.includesSubentities, predicate ? &*predicate : nullptr, {});
    qint64 total = 0;
    {
        // A join can repeat a row, so distinct keys are counted in that case.
        auto st = (*conn)->prepare(
            QStringLiteral("SELECT %1 %2 %3")
                .arg(q.joined ? QStringLiteral("COUNT(DISTINCT t0._pk)") : QStringLiteral("COUNT(*)"), q.from,
                     q.where));
        if (!st)
            return st.error();
        (*st)->bindAll(q.binds);
        if ((*st)->step() != SQLITE_ROW)
            return (*conn)->error(kCoreDataError, QStringLiteral("The count failed"));
        total = (*st)->columnInt64(0);
    }
    const auto pending = request.includesPendingChanges ? candidates(*entity, request.includesSubentities)
                                                        : std::vector<ManagedObjectPtr>();
    if (!pending.empty()) {
        // Which changed objects the store counted, and which match now.
        std::vector<qint64> saved;
        for (const auto& o : pending) {
            // New objects have negative keys and no row, so the store cannot have counted them.
            if (o->key_ > 0)
                saved.push_back(o->key_);
        }
        std::unordered_set<qint64> countedByStore;
        for (size_t start = 0; start < saved.size(); start += kKeysPerStatement) {
            const size_t n = std::min<size_t>(kKeysPerStatement, saved.size() - start);
            // The same condition as the count above, narrowed to the changed objects, so it tells
            // exactly which of them are in `total`.
            const QString where =
                (q.where.isEmpty() ? QStringLiteral("WHERE ") : q.where + QStringLiteral(" AND ")) +
                QStringLiteral("t0._pk IN (%1)").arg(placeholders(n));
            auto st = (*conn)->prepare(QStringLiteral("SELECT DISTINCT t0._pk %1 %2").arg(q.from, where));
            if (!st)
                return st.error();
            (*st)->bindAll(q.binds);
            // The predicate's values take the first parameters and the keys follow: with 2 binds,
            // the first key is parameter 3.
            for (size_t i = 0; i < n; ++i)
                (*st)->bindInt64(static_cast<int>(q.binds.size() + i + 1), saved[start + i]);
            int rc;
            while ((rc = (*st)->step()) == SQLITE_ROW)
                countedByStore.insert((*st)->columnInt64(0));
            if (rc != SQLITE_DONE)
                return (*conn)->error(kCoreDataError, QStringLiteral("The count failed"));
        }
        for (const auto& o : pending) {
            const bool now = !o->deleted_ && (!predicate || evaluate(*predicate, *o, *this));
            const bool before = o->key_ > 0 && countedByStore.count(o->key_);
            // Adds 1 for an object that matches only now, takes off 1 for one that matched only as
            // saved, and leaves the total alone otherwise. With 10 counted, two new matches and
            // one deleted object that had been counted, the result is 11.
            total += static_cast<qint64>(now) - static_cast<qint64>(before);
        }
    }
    return total;
}

} // namespace store::detail
