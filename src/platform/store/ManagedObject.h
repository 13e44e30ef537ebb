// A stored object: one row of an entity, as seen through one context.
//
// Objects are made by their context (insertNewObject, fetches, relationships, objectWithID) and are
// used only on their context's thread. A context holds one object per row (its identity map), so the
// same row reached twice is the same object. Objects refer to each other by id, never by pointer: an
// object keeps its values, while following a relationship asks the context.
//
// Values are read and written by key (valueForKey / setValueForKey, the relationship variants) or,
// in entity classes, by the typed accessors generated from the model. Every change of a value or
// relationship announces will-change / did-change for its key (fnd::KeyValueObserving) on the
// changing thread, also when a merge of another context's save changes it; observing the scalar key
// of a number attribute ("countValue") observes the attribute. Primitive setters change the value
// without announcing it (the change is still saved).
//
// Relationships keep their inverse in step: setting a message's folder adds the message to the
// folder's messages and removes it from its old folder's; both objects count as changed.
//
// Life-cycle hooks (override in entity classes): awakeFromInsert (after the defaults are set, on
// insert), awakeFromFetch (after the values are first loaded), willSave (before every save while the
// object has changes; it may change or delete objects and runs again until nothing changes),
// didSave, prepareForDeletion (once, when the deletion is processed, before delete rules run).
#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/KeyValueObserving.h"
#include "platform/store/Model.h"
#include "platform/store/ObjectID.h"
#include "platform/store/Predicate.h"
#include "platform/store/detail/CompactArray.h"
#include "platform/store/detail/Slot.h"

#include <QtCore/QVarLengthArray>
#include <QtCore/QVariantMap>
#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace store {

class ManagedObjectContext;
namespace detail {
struct ContextCore;
struct Access;
} // namespace detail

// Passed by the store to the constructors of object classes; only the store can make one.
class ObjectInit {
private:
    friend struct detail::Access;
    explicit ObjectInit(const EntityDescription* entity)
        : entity(entity) {}
    const EntityDescription* entity;
    friend class ManagedObject;
};

namespace detail {
// The key of a row in a context: its root entity and its row key (negative: temporary).
struct ObjectKey {
    const EntityDescription* root = nullptr;
    qint64 value = 0;
    bool isNull() const { return root == nullptr; }
    bool isTemporary() const { return value < 0; }
    bool operator==(const ObjectKey& o) const { return root == o.root && value == o.value; }
    bool operator!=(const ObjectKey& o) const { return !(*this == o); }
};
struct ObjectKeyHash {
    size_t operator()(const ObjectKey& k) const noexcept {
        // splitmix64 of the key mixed with the table: keys are small consecutive numbers.
        quint64 x =
            static_cast<quint64>(k.value) ^ (reinterpret_cast<quintptr>(k.root) * 0x9E3779B97F4A7C15ULL);
        x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
        x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
        return static_cast<size_t>(x ^ (x >> 31));
    }
};
// The keys of a relationship set's members, in the order they came (a set is read sorted where an
// order matters). A few are held in place, found by looking at each: most sets hold one or two (a
// new message's recipients, a body's or an address's message), and a set of hashed nodes cost each
// of them two blocks. From kIndexedSize on, an index of the keys' places finds them.
class KeySet {
public:
    using const_iterator = const ObjectKey*;

    KeySet() = default;
    KeySet(const KeySet& other)
        : keys_(other.keys_) {
        if (other.index_)
            index_ = std::make_unique<Index>(*other.index_);
    }
    KeySet& operator=(const KeySet& other) {
        if (this != &other) {
            keys_ = other.keys_;
            index_ = other.index_ ? std::make_unique<Index>(*other.index_) : nullptr;
        }
        return *this;
    }
    KeySet(KeySet&&) noexcept = default;
    // Not given: Qt 6.4's move assignment of the array takes the other's block of keys without
    // freeing its own (a set of more than two keys would leak it).
    KeySet& operator=(KeySet&&) = delete;

    const_iterator begin() const { return keys_.data(); }
    const_iterator end() const { return keys_.data() + keys_.size(); }
    size_t size() const { return static_cast<size_t>(keys_.size()); }
    bool empty() const { return keys_.isEmpty(); }
    size_t count(const ObjectKey& key) const { return find(key) < keys_.size() ? 1 : 0; }

    // Whether the key was added (it was not there).
    bool insert(const ObjectKey& key) {
        if (find(key) < keys_.size())
            return false;
        keys_.append(key);
        if (index_)
            index_->emplace(key, keys_.size() - 1);
        else if (keys_.size() >= kIndexedSize)
            makeIndex();
        return true;
    }
    size_t erase(const ObjectKey& key) {
        const qsizetype at = find(key);
        if (at >= keys_.size())
            return 0;
        eraseAt(at);
        return 1;
    }
    // Removes the key at `it`; the last key takes its place, so `it` is where the walk goes on.
    const_iterator erase(const_iterator it) {
        const qsizetype at = it - begin();
        eraseAt(at);
        return begin() + at;
    }
    void clear() {
        keys_.clear();
        index_.reset();
    }
    // Each key passed to `change`, which may give it another value that no other key has.
    template <typename Change> void rekey(Change&& change) {
        for (qsizetype i = 0; i < keys_.size(); ++i) {
            const ObjectKey before = keys_[i];
            change(keys_[i]);
            if (index_ && keys_[i] != before) {
                index_->erase(before);
                index_->emplace(keys_[i], i);
            }
        }
    }

private:
    static constexpr qsizetype kIndexedSize = 16;
    using Index = std::unordered_map<ObjectKey, qsizetype, ObjectKeyHash>;

    qsizetype find(const ObjectKey& key) const {
        if (index_) {
            const auto it = index_->find(key);
            return it == index_->end() ? keys_.size() : it->second;
        }
        for (qsizetype i = 0; i < keys_.size(); ++i) {
            if (keys_[i] == key)
                return i;
        }
        return keys_.size();
    }
    void eraseAt(qsizetype at) {
        const qsizetype last = keys_.size() - 1;
        if (index_)
            index_->erase(keys_[at]);
        if (at != last) {
            keys_[at] = keys_[last];
            if (index_)
                (*index_)[keys_[at]] = at;
        }
        keys_.removeLast();
    }
    void makeIndex() {
        index_ = std::make_unique<Index>();
        index_->reserve(static_cast<size_t>(keys_.size()));
        for (qsizetype i = 0; i < keys_.size(); ++i)
            index_->emplace(keys_[i], i);
    }

    QVarLengthArray<ObjectKey, 2> keys_;
    std::unique_ptr<Index> index_;
};
} // namespace detail

class ManagedObject : public fnd::KeyValueObserving, public std::enable_shared_from_this<ManagedObject> {
public:
    explicit ManagedObject(const ObjectInit& init);
    ~ManagedObject() override;

    const EntityDescription& entity() const { return *entity_; }
    ManagedObjectID objectID() const;
    // The context the object belongs to; null once the object was removed from it (deleted and
    // saved, deleted by a merged save, or the context was reset or destroyed).
    std::shared_ptr<ManagedObjectContext> managedObjectContext() const;

    bool isInserted() const { return inserted_ && !deleted_; }
    bool isUpdated() const;
    bool isDeleted() const { return deleted_; }
    // Whether the values still have to be read (the object was refreshed without merging, or was
    // fetched beyond the first batch of a fetch with a batch size).
    bool isFault() const { return !loaded_; }
    bool hasChanges() const { return isInserted() || isUpdated() || isDeleted(); }

    // Attributes by name (invalid QVariant: nil). setValueForKey returns false, changing nothing,
    // for an unknown key or a value that cannot become the attribute's type.
    QVariant valueForKey(QStringView key) const;
    bool setValueForKey(QStringView key, const QVariant& value);
    QVariant primitiveValueForKey(QStringView key) const;
    bool setPrimitiveValueForKey(QStringView key, const QVariant& value);
    // Through to-one relationships: "folder.exchangeAccount.accountId"; "x.@count" for a to-many.
    QVariant valueForKeyPath(QStringView keyPath) const;

    // Relationships by name.
    ManagedObjectPtr objectForKey(QStringView key) const;
    bool setObjectForKey(QStringView key, const ManagedObjectPtr& object);
    std::vector<ManagedObjectPtr> objectsForKey(QStringView key) const; // to-many, in key order
    qint64 countForKey(QStringView key) const;                          // size of a to-many
    bool addObjectForKey(QStringView key, const ManagedObjectPtr& object);
    bool removeObjectForKey(QStringView key, const ManagedObjectPtr& object);
    bool setObjectsForKey(QStringView key, const std::vector<ManagedObjectPtr>& objects);

    // The changed attributes and relationships since the last save (relationships as ManagedObjectID
    // values, to-many ones as QVariantLists of them), and the saved values of the keys asked for
    // (all when empty; relationships kept as sets give the members as last saved).
    QVariantMap changedValues() const;
    QVariantMap committedValuesForKeys(const QStringList& keys = {}) const;

    // Observing a number attribute's scalar key observes the attribute itself.
    fnd::ObserverToken observeValueForKey(QStringView key, Observer observer);

    virtual void awakeFromInsert() {}
    virtual void awakeFromFetch() {}
    virtual void willSave() {}
    virtual void didSave() {}
    virtual void prepareForDeletion() {}

protected:
    // Bracket direct access to a relationship's storage: the object's values are read first.
    void willAccessValueForKey(QStringView key) const;
    void didAccessValueForKey(QStringView key) const;

    // Typed access by property number for generated accessors.
    QVariant attributeValue(int index) const;
    // The value as the object holds it, without a copy (the object's values are read first if it is
    // a fault); valid until the object's values change.
    const detail::Slot& attributeSlot(int index) const;
    void setAttributeValue(int index, const QVariant& value);
    QVariant primitiveAttributeValue(int index) const;
    void setPrimitiveAttributeValue(int index, const QVariant& value);
    // The same with a value made for the call (the generated setters'): moved into the object.
    void setAttributeValue(int index, QVariant&& value);
    void setPrimitiveAttributeValue(int index, QVariant&& value);
    // The generated setters': a value of the attribute's own type (in its range, a Float's at float
    // precision), moved into the slot without a QVariant.
    void setAttributeSlot(int index, detail::Slot&& value);
    void setPrimitiveAttributeSlot(int index, detail::Slot&& value);
    ManagedObjectPtr toOneValue(int index) const;
    void setToOneValue(int index, const ManagedObjectPtr& object);
    std::vector<ManagedObjectPtr> toManyValue(int index) const;
    qint64 toManyCount(int index) const;
    void addToManyValue(int index, const ManagedObjectPtr& object);
    void removeToManyValue(int index, const ManagedObjectPtr& object);
    void setToManyValue(int index, const std::vector<ManagedObjectPtr>& objects);

    template <typename T> std::optional<T> optionalNumber(int index) const {
        const detail::Slot& v = attributeSlot(index);
        if (v.isNil())
            return std::nullopt;
        if constexpr (std::is_same_v<T, bool>)
            return v.toBool();
        else if constexpr (std::is_floating_point_v<T>)
            return static_cast<T>(v.toDouble());
        else
            return static_cast<T>(v.toLongLong());
    }
    template <typename T> T primitiveNumber(int index) const {
        const detail::Slot& v = attributeSlot(index);
        if constexpr (std::is_same_v<T, bool>)
            return v.toBool();
        else if constexpr (std::is_floating_point_v<T>)
            return static_cast<T>(v.toDouble());
        else
            return static_cast<T>(v.toLongLong());
    }
    template <typename T> static QVariant numberVariant(const std::optional<T>& value) {
        if (!value)
            return QVariant();
        if constexpr (std::is_same_v<T, bool>)
            return QVariant(*value);
        else if constexpr (std::is_floating_point_v<T>)
            return QVariant(static_cast<double>(*value));
        else
            return QVariant(static_cast<qlonglong>(*value));
    }
    template <typename T> static detail::Slot numberSlot(const std::optional<T>& value) {
        if (!value)
            return detail::Slot();
        if constexpr (std::is_same_v<T, bool>)
            return detail::Slot::boolean(*value);
        else if constexpr (std::is_floating_point_v<T>)
            return detail::Slot::real(static_cast<double>(*value));
        else
            return detail::Slot::integer(static_cast<qint64>(*value));
    }
    std::optional<fnd::Date> dateValue(int index) const;
    static QVariant dateVariant(const std::optional<fnd::Date>& value) {
        return value ? QVariant::fromValue(*value) : QVariant();
    }
    static detail::Slot dateSlot(const std::optional<fnd::Date>& value) {
        return value ? detail::Slot::date(*value) : detail::Slot();
    }

    template <typename T>
    static std::vector<std::shared_ptr<T>> castObjects(const std::vector<ManagedObjectPtr>& objects) {
        std::vector<std::shared_ptr<T>> out;
        out.reserve(objects.size());
        for (const auto& o : objects)
            out.push_back(std::static_pointer_cast<T>(o));
        return out;
    }
    template <typename T>
    static std::vector<ManagedObjectPtr> upcastObjects(const std::vector<std::shared_ptr<T>>& objects) {
        return std::vector<ManagedObjectPtr>(objects.begin(), objects.end());
    }

private:
    friend struct detail::ContextCore;
    friend struct detail::Access;
    friend class ManagedObjectContext;

    struct SetState {
        bool loaded = false;
        detail::KeySet members;
        // Join-table relationships: the members as saved, kept while changed.
        bool dirty = false;
        detail::KeySet committed;
    };
    // A changed attribute or Column to-one and its value as saved.
    struct Committed {
        int index;
        QVariant value;
        detail::ObjectKey ref;
    };

    void fireFault() const;
    // Whether the value in the slot can be read as it is: the object is loaded, or the slot is one
    // of those a batched fetch filled in the fault.
    bool holdsSlot(int slot) const { return loaded_ || prefetched_.contains(slot); }
    // The value in an attribute slot. A fault's slots are made as they are filled (a batched fetch
    // fills only its sort keys, and a long list holds thousands of faults), so a slot not made yet
    // reads as nil; a loaded object has them all.
    const detail::Slot& valueInSlot(int slot) const {
        static const detail::Slot nil;
        return static_cast<size_t>(slot) < values_.size() ? values_[static_cast<size_t>(slot)] : nil;
    }
    template <typename Value> void assignAttributeValue(int index, Value&& value, bool announce);
    void assignAttributeSlot(int index, detail::Slot&& value, bool announce);
    detail::Slot& slotForWrite(int slot) {
        if (static_cast<size_t>(slot) >= values_.size())
            values_.resize(static_cast<size_t>(slot) + 1);
        return values_[static_cast<size_t>(slot)];
    }

    const EntityDescription* entity_;
    // The context's state, null when detached: the context and its store's identifier are read
    // through it (each object holding its own references to them cost four atomic counts a fetched
    // object, two when made and two when released).
    detail::ContextCore* core_ = nullptr;
    QString storeIdentifier_; // the store's identifier, kept when the object is detached
    qint64 key_ = 0;

    bool loaded_ = true;
    bool inserted_ = false;
    bool deleted_ = false;
    bool deletionProcessed_ = false;
    bool tracked_ = false; // held in the context's list of changed objects
    bool rowMissing_ = false;
    bool notifiedInsert_ = false;

    quint64 changeStamp_ = 0;
    quint64 willSaveStamp_ = 0;
    quint64 notifiedStamp_ = 0;

    detail::CompactArray<detail::Slot> values_;
    detail::CompactArray<detail::ObjectKey> refs_;
    // The states of the relationships kept as sets, by set slot: made (all slots at once) when the
    // first state is, so that an object that keeps none holds no array for them.
    detail::CompactArray<std::unique_ptr<SetState>> sets_;
    SetState* stateInSlot(int slot) const {
        return static_cast<size_t>(slot) < sets_.size() ? sets_[static_cast<size_t>(slot)].get() : nullptr;
    }
    std::unique_ptr<SetState>& stateSlotForWrite(int slot) {
        if (sets_.empty())
            sets_.resize(static_cast<size_t>(entity_->setSlotCount()));
        return sets_[static_cast<size_t>(slot)];
    }
    // Relationship sets read as loaded and empty while they have no state (by set slot, the first
    // kEmptySetSlots): a new object's sets, whose states are made when one is first changed, so
    // that the many an object never uses cost nothing. A set with a state has its bit clear.
    static constexpr int kEmptySetSlots = 64;
    quint64 emptySets_ = 0;
    bool isSetKnownEmpty(int slot) const { return slot < kEmptySetSlots && ((emptySets_ >> slot) & 1U) != 0; }
    detail::CompactArray<Committed> committed_;   // changed since the last save (not for inserted objects)
    detail::CompactArray<int> changedSetIndexes_; // relationship sets changed since the last save
    // A fault's attribute slots read by a batched fetch: its sort keys, one or two, kept in the object
    // (a list's sections read them from thousands of faults in turn, one memory block each).
    class PrefetchedSlots {
    public:
        bool contains(int slot) const {
            return std::find(inline_.begin(), inline_.begin() + inlineCount_, slot) !=
                       inline_.begin() + inlineCount_ ||
                   std::find(more_.begin(), more_.end(), slot) != more_.end();
        }
        bool empty() const { return inlineCount_ == 0; }
        void add(int slot) {
            if (inlineCount_ < static_cast<int>(inline_.size()))
                inline_[static_cast<size_t>(inlineCount_++)] = slot;
            else
                more_.push_back(slot);
        }
        void clear() {
            inlineCount_ = 0;
            more_.clear();
        }
        // Room for `count` slots in all, taken once.
        void reserve(size_t count) {
            if (count > inline_.size())
                more_.reserve(count - inline_.size());
        }
        template <typename F> void forEach(F&& visit) const {
            for (int i = 0; i < inlineCount_; ++i)
                visit(inline_[static_cast<size_t>(i)]);
            for (const int slot : more_)
                visit(slot);
        }

    private:
        std::array<int, 3> inline_{};
        int inlineCount_ = 0;
        detail::CompactArray<int> more_;
    };
    PrefetchedSlots prefetched_;
};

// A typed view of one to-many relationship of an object (the generated "...Set" accessors).
template <typename T> class RelationshipSet {
public:
    RelationshipSet(std::shared_ptr<ManagedObject> owner, QString key)
        : owner_(std::move(owner))
        , key_(std::move(key)) {}
    std::vector<std::shared_ptr<T>> objects() const {
        std::vector<std::shared_ptr<T>> out;
        for (auto& o : owner_->objectsForKey(key_))
            out.push_back(std::static_pointer_cast<T>(o));
        return out;
    }
    qint64 count() const { return owner_->countForKey(key_); }
    bool contains(const std::shared_ptr<T>& object) const {
        for (auto& o : owner_->objectsForKey(key_)) {
            if (o == object)
                return true;
        }
        return false;
    }
    void add(const std::shared_ptr<T>& object) { owner_->addObjectForKey(key_, object); }
    void remove(const std::shared_ptr<T>& object) { owner_->removeObjectForKey(key_, object); }

private:
    std::shared_ptr<ManagedObject> owner_;
    QString key_;
};

} // namespace store
