/*
 * Implements reading and writing of one object's attributes and relationships, by property number
 * and by key. The by-name methods look a key up in the entity, check the property's kind and then
 * use the numbered methods or the context's core directly. Attribute reads come from the object's
 * own slots, after loading a fault where the slot is not yet held. Relationship reads and changes
 * go through core_, because the object itself holds only keys of other rows. When core_ is null
 * the object is detached: attributes still work on the slots, while relationships read as null or
 * empty and ignore changes.
 */
#include "platform/store/ManagedObject.h"

#include "platform/store/detail/ContextCore.h"
#include "platform/store/detail/Values.h"

#include <utility>

namespace store {

using detail::ContextCore;

// Sets only the entity. The member defaults leave the object loaded, not inserted, with key 0 and
// detached, so relationship calls do nothing until core_ is set.
ManagedObject::ManagedObject(const ObjectInit& init)
    : entity_(init.entity) {}

ManagedObject::~ManagedObject() = default;

ManagedObjectID ManagedObject::objectID() const {
    // An attached object lets the core build its id. A detached one builds it from its own fields:
    // a key of 42 carries the kept store identifier, while a temporary key such as -3 gets none.
    if (core_)
        return core_->idOf(*this);
    return ManagedObjectID::make(entity_, key_, key_ < 0 ? QString() : storeIdentifier_);
}

std::shared_ptr<ManagedObjectContext> ManagedObject::managedObjectContext() const {
    // Null has two causes: the object is detached, or the core is still there but the context that
    // owns it has expired.
    return core_ ? core_->weakOwner.lock() : nullptr;
}

bool ManagedObject::isUpdated() const {
    // Inserted and deleted objects never count as updated, so the three states in hasChanges() do
    // not overlap. Changed attributes and Column to-ones show in committed_, relationships kept as
    // sets in changedSetIndexes_.
    return !inserted_ && !deleted_ && (!committed_.empty() || !changedSetIndexes_.empty());
}

void ManagedObject::fireFault() const {
    // Loading changes the object but not what it stands for, hence a const method with a
    // const_cast. A detached fault has no core to load it and stays a fault.
    if (!loaded_ && core_)
        core_->fire(const_cast<ManagedObject&>(*this));
}

void ManagedObject::willAccessValueForKey(QStringView) const {
    // Loads the whole object whatever the key is, so its counterpart below has nothing to undo.
    fireFault();
}

void ManagedObject::didAccessValueForKey(QStringView) const {}

// ---------------------------------------------------------------------------------------------
// By property number

QVariant ManagedObject::attributeValue(int index) const {
    return attributeSlot(index).toVariant();
}

const detail::Slot& ManagedObject::attributeSlot(int index) const {
    // The index numbers a property within the entity, while slot() is its place in this object's
    // storage; the two must not be mixed. The index is not range-checked.
    const PropertyDescription* p = entity_->properties()[static_cast<size_t>(index)];
    // A slot filled by a batched fetch is read as it is, so going through a long list by its sort
    // key does not load each fault.
    if (!holdsSlot(p->slot()))
        fireFault();
    return valueInSlot(p->slot());
}

// The value in its canonical form into the slot; `announce` tells observers (the primitive setters
// do not).
template <typename Value> void ManagedObject::assignAttributeValue(int index, Value&& value, bool announce) {
    const PropertyDescription* p = entity_->properties()[static_cast<size_t>(index)];
    // A value already in canonical form skips the conversion and is forwarded, so an rvalue can be
    // moved on instead of copied. Without a core, the value always takes the path through a Slot.
    if (core_ && detail::isCanonicalValue(p->attributeType(), value)) {
        core_->setAttribute(*this, *p, std::forward<Value>(value), announce);
        return;
    }
    auto canonical = detail::canonicalValue(p->attributeType(), value);
    // A value that cannot become the attribute's type is dropped silently. Callers that need to
    // know, such as setValueForKey, test the conversion first.
    if (!canonical)
        return;
    assignAttributeSlot(index, detail::Slot(std::move(*canonical)), announce);
}

void ManagedObject::assignAttributeSlot(int index, detail::Slot&& value, bool announce) {
    const PropertyDescription* p = entity_->properties()[static_cast<size_t>(index)];
    // The core takes over the whole change, including the `announce` choice, so nothing is
    // announced here for an attached object; doing both would risk telling observers twice.
    if (core_) {
        core_->setAttribute(*this, *p, std::move(value), announce);
        return;
    }
    if (announce)
        willChangeValueForKey(p->name());
    // The write must stay between the two announcements, so that observers see the old value
    // before it and the new one after. No committed_ entry is made here, so a write to a detached
    // object does not make it count as updated.
    slotForWrite(p->slot()) = std::move(value);
    if (announce)
        didChangeValueForKey(p->name());
}

void ManagedObject::setAttributeValue(int index, const QVariant& value) {
    assignAttributeValue(index, value, true);
}

void ManagedObject::setAttributeValue(int index, QVariant&& value) {
    assignAttributeValue(index, std::move(value), true);
}

QVariant ManagedObject::primitiveAttributeValue(int index) const {
    // Reading has no announcement to leave out, so the primitive read is the ordinary one and also
    // loads a fault.
    return attributeValue(index);
}

void ManagedObject::setPrimitiveAttributeValue(int index, const QVariant& value) {
    assignAttributeValue(index, value, false);
}

void ManagedObject::setPrimitiveAttributeValue(int index, QVariant&& value) {
    assignAttributeValue(index, std::move(value), false);
}

void ManagedObject::setAttributeSlot(int index, detail::Slot&& value) {
    assignAttributeSlot(index, std::move(value), true);
}

void ManagedObject::setPrimitiveAttributeSlot(int index, detail::Slot&& value) {
    assignAttributeSlot(index, std::move(value), false);
}

std::optional<fnd::Date> ManagedObject::dateValue(int index) const {
    return attributeSlot(index).toDate();
}

ManagedObjectPtr ManagedObject::toOneValue(int index) const {
    // Without a core there is no way from a stored key to an object, so a detached object reports
    // no target even if it still holds the key.
    if (!core_)
        return nullptr;
    const PropertyDescription* p = entity_->properties()[static_cast<size_t>(index)];
    return core_->toOneTarget(const_cast<ManagedObject&>(*this), *p);
}

void ManagedObject::setToOneValue(int index, const ManagedObjectPtr& object) {
    if (!core_ || (object && object->core_ != core_))
        return; // objects of different contexts cannot be related
    const PropertyDescription* p = entity_->properties()[static_cast<size_t>(index)];
    // A null object passes both checks and clears the relationship. A target of the wrong entity
    // is ignored without notice; setObjectForKey makes the same checks but returns false.
    if (object && !object->entity_->isKindOfEntity(*p->destinationEntity()))
        return;
    core_->setToOne(*this, *p, object.get());
}

std::vector<ManagedObjectPtr> ManagedObject::toManyValue(int index) const {
    if (!core_)
        return {};
    const PropertyDescription* p = entity_->properties()[static_cast<size_t>(index)];
    return core_->setMembers(const_cast<ManagedObject&>(*this), *p);
}

qint64 ManagedObject::toManyCount(int index) const {
    if (!core_)
        return 0;
    const PropertyDescription* p = entity_->properties()[static_cast<size_t>(index)];
    // Answers for a set that has no state yet, without calling setState for it.
    if (ContextCore::setKnownEmpty(*this, *p))
        return 0;
    // Counts the member keys, so no list of member objects has to be built as toManyValue does.
    return static_cast<qint64>(core_->setState(const_cast<ManagedObject&>(*this), *p).members.size());
}

void ManagedObject::addToManyValue(int index, const ManagedObjectPtr& object) {
    if (!core_ || !object || object->core_ != core_)
        return;
    const PropertyDescription* p = entity_->properties()[static_cast<size_t>(index)];
    if (!object->entity_->isKindOfEntity(*p->destinationEntity()))
        return;
    core_->addMember(*this, *p, *object);
}

void ManagedObject::removeToManyValue(int index, const ManagedObjectPtr& object) {
    if (!core_ || !object || object->core_ != core_)
        return;
    const PropertyDescription* p = entity_->properties()[static_cast<size_t>(index)];
    core_->removeMember(*this, *p, *object);
}

void ManagedObject::setToManyValue(int index, const std::vector<ManagedObjectPtr>& objects) {
    // Replaces the members by difference: with members {A, B} and `objects` {B, C}, A is removed,
    // then addMember is called for B and C. Members that stay are never taken out in between.
    if (!core_)
        return;
    const PropertyDescription* p = entity_->properties()[static_cast<size_t>(index)];
    // The members that go (none from an empty set, as a new object's are).
    const auto current = core_->setMembers(*this, *p);
    if (!current.empty()) {
        std::unordered_set<const ManagedObject*> wanted;
        for (const auto& o : objects) {
            if (o)
                wanted.insert(o.get());
        }
        // `current` is a separate list that holds its objects, so removing members does not
        // disturb this loop.
        for (const auto& member : current) {
            if (!wanted.count(member.get()))
                core_->removeMember(*this, *p, *member);
        }
    }
    for (const auto& o : objects) {
        // Entries that are null, from another context or of the wrong entity are skipped one by
        // one; the others are still added.
        if (o && o->core_ == core_ && o->entity_->isKindOfEntity(*p->destinationEntity()))
            core_->addMember(*this, *p, *o);
    }
}

// ---------------------------------------------------------------------------------------------
// By name

QVariant ManagedObject::valueForKey(QStringView key) const {
    // An invalid QVariant can mean an unknown key, a nil attribute or an empty to-one. A to-many
    // gives a QVariantList of object pointers, which is empty but valid when there are no members.
    const PropertyDescription* p = entity_->propertyNamed(key);
    if (!p)
        return QVariant();
    if (p->isAttribute())
        return attributeValue(p->index());
    if (p->isToMany()) {
        QVariantList list;
        for (const auto& o : toManyValue(p->index()))
            list << QVariant::fromValue(o);
        return list;
    }
    const auto target = toOneValue(p->index());
    return target ? QVariant::fromValue(target) : QVariant();
}

bool ManagedObject::setValueForKey(QStringView key, const QVariant& value) {
    const PropertyDescription* p = entity_->propertyNamed(key);
    // The conversion is tried here only for the return value, since setAttributeValue reports
    // nothing. The original value is then passed on and brought into canonical form there.
    if (!p || !p->isAttribute() || !detail::canonicalValue(p->attributeType(), value))
        return false;
    setAttributeValue(p->index(), value);
    return true;
}

QVariant ManagedObject::primitiveValueForKey(QStringView key) const {
    const PropertyDescription* p = entity_->propertyNamed(key);
    if (!p || !p->isAttribute())
        return QVariant();
    return primitiveAttributeValue(p->index());
}

bool ManagedObject::setPrimitiveValueForKey(QStringView key, const QVariant& value) {
    const PropertyDescription* p = entity_->propertyNamed(key);
    if (!p || !p->isAttribute() || !detail::canonicalValue(p->attributeType(), value))
        return false;
    setPrimitiveAttributeValue(p->index(), value);
    return true;
}

QVariant ManagedObject::valueForKeyPath(QStringView keyPath) const {
    const auto parts = keyPath.split(QLatin1Char('.'));
    // Holds a shared reference to the object reached so far, which keeps it alive while its next
    // relationship is followed. shared_from_this() requires that this object is already owned by a
    // shared_ptr.
    std::shared_ptr<const ManagedObject> current = shared_from_this();
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const bool last = i == parts.size() - 1;
        const PropertyDescription* p = current->entity_->propertyNamed(parts[i]);
        if (!p)
            return QVariant();
        // An attribute can only end a path; with more parts after it the result is invalid.
        if (p->isAttribute())
            return last ? current->attributeValue(p->index()) : QVariant();
        if (p->isToMany()) {
            // "@count" counts only as the last part and right after a to-many. In
            // "folder.messages.@count" the to-many is at i = 1, parts[2] is "@count" and 1 + 2
            // equals the size 3, so the count is returned. Any other part after a to-many gives an
            // invalid value.
            if (i + 1 < parts.size() && parts[i + 1] == u"@count" && i + 2 == parts.size())
                return QVariant(static_cast<qlonglong>(current->toManyCount(p->index())));
            return last ? current->valueForKey(parts[i]) : QVariant();
        }
        auto next = current->toOneValue(p->index());
        if (last)
            return next ? QVariant::fromValue(next) : QVariant();
        // An empty to-one in the middle ends the walk with an invalid value, the same answer as
        // for an unknown key.
        if (!next)
            return QVariant();
        current = next;
    }
    return QVariant();
}

ManagedObjectPtr ManagedObject::objectForKey(QStringView key) const {
    const PropertyDescription* p = entity_->propertyNamed(key);
    if (!p || !p->isToOne())
        return nullptr;
    return toOneValue(p->index());
}

bool ManagedObject::setObjectForKey(QStringView key, const ManagedObjectPtr& object) {
    const PropertyDescription* p = entity_->propertyNamed(key);
    // The checks of setToOneValue are repeated here so that a refusal can be reported; the core is
    // then called directly.
    if (!p || !p->isToOne() || !core_ || (object && object->core_ != core_))
        return false;
    if (object && !object->entity_->isKindOfEntity(*p->destinationEntity()))
        return false;
    core_->setToOne(*this, *p, object.get());
    return true;
}

std::vector<ManagedObjectPtr> ManagedObject::objectsForKey(QStringView key) const {
    const PropertyDescription* p = entity_->propertyNamed(key);
    if (!p || !p->isToMany())
        return {};
    return toManyValue(p->index());
}

qint64 ManagedObject::countForKey(QStringView key) const {
    const PropertyDescription* p = entity_->propertyNamed(key);
    if (!p || !p->isToMany())
        return 0;
    return toManyCount(p->index());
}

bool ManagedObject::addObjectForKey(QStringView key, const ManagedObjectPtr& object) {
    const PropertyDescription* p = entity_->propertyNamed(key);
    if (!p || !p->isToMany() || !core_ || !object || object->core_ != core_ ||
        !object->entity_->isKindOfEntity(*p->destinationEntity()))
        return false;
    core_->addMember(*this, *p, *object);
    return true;
}

bool ManagedObject::removeObjectForKey(QStringView key, const ManagedObjectPtr& object) {
    const PropertyDescription* p = entity_->propertyNamed(key);
    if (!p || !p->isToMany() || !core_ || !object || object->core_ != core_)
        return false;
    core_->removeMember(*this, *p, *object);
    // True means the arguments were acceptable, not that the object was a member.
    return true;
}

bool ManagedObject::setObjectsForKey(QStringView key, const std::vector<ManagedObjectPtr>& objects) {
    const PropertyDescription* p = entity_->propertyNamed(key);
    if (!p || !p->isToMany() || !core_)
        return false;
    // Unsuitable entries are skipped inside setToManyValue, so the result is true even if some
    // objects were not added.
    setToManyValue(p->index(), objects);
    return true;
}

QVariantMap ManagedObject::changedValues() const {
    QVariantMap out;
    if (!core_)
        return out;
    // Adds the current value of one property, in the form its storage needs: a slot's value, an id
    // made from a Column key, or a list of ids from a set's state. Ids are built from keys alone,
    // so no related object is fetched. Temporary keys carry no store identifier.
    const auto add = [&](const PropertyDescription* p) {
        if (p->isAttribute())
            out.insert(p->name(), valueInSlot(p->slot()).toVariant());
        else if (p->storage() == PropertyDescription::Storage::Column) {
            const auto& ref = refs_[static_cast<size_t>(p->slot())];
            out.insert(p->name(), ref.isNull()
                                      ? QVariant()
                                      : QVariant::fromValue(ManagedObjectID::make(
                                            ref.root, ref.value,
                                            ref.isTemporary() ? QString() : core_->storeIdentifier)));
        } else {
            QVariantList ids;
            // A set without a state has no members to list here and is reported as an empty list.
            const auto* s = stateInSlot(p->slot());
            if (s) {
                for (const auto& k : s->members)
                    ids << QVariant::fromValue(ManagedObjectID::make(
                        k.root, k.value, k.isTemporary() ? QString() : core_->storeIdentifier));
            }
            out.insert(p->name(), ids);
        }
    };
    // A new object has no committed_ entries to go by, so its non-nil attributes are listed, along
    // with every relationship, even a null or empty one.
    if (inserted_) {
        for (const auto* p : entity_->properties()) {
            if (p->isAttribute() ? !valueInSlot(p->slot()).isNil() : true)
                add(p);
        }
        return out;
    }
    // The entries serve only to tell which properties changed; `add` reads the present value, not
    // the saved one kept in the entry.
    for (const auto& c : committed_)
        add(entity_->properties()[static_cast<size_t>(c.index)]);
    for (int index : changedSetIndexes_)
        add(entity_->properties()[static_cast<size_t>(index)]);
    return out;
}

QVariantMap ManagedObject::committedValuesForKeys(const QStringList& keys) const {
    QVariantMap out;
    if (inserted_)
        return out;
    // The slots and refs_ are read directly below, so a fault has to be loaded first.
    fireFault();
    // Walks the entity's properties rather than the requested keys, so an unknown key is simply
    // absent from the result.
    for (const auto* p : entity_->properties()) {
        if (!keys.isEmpty() && !keys.contains(p->name()))
            continue;
        if (p->isAttribute()) {
            QVariant v = valueInSlot(p->slot()).toVariant();
            // Starts from the present value and replaces it if the attribute has changed. With 3
            // saved and 5 set since, the slot holds 5 and the committed_ entry 3, so 3 is
            // returned; without an entry the slot still holds the saved value.
            for (const auto& c : committed_) {
                if (c.index == p->index())
                    v = c.value;
            }
            out.insert(p->name(), v);
        } else if (p->storage() == PropertyDescription::Storage::Column) {
            detail::ObjectKey ref = refs_[static_cast<size_t>(p->slot())];
            for (const auto& c : committed_) {
                if (c.index == p->index())
                    ref = c.ref;
            }
            out.insert(p->name(), ref.isNull() || !core_ ? QVariant()
                                                         : QVariant::fromValue(ManagedObjectID::make(
                                                               ref.root, ref.value, core_->storeIdentifier)));
        } else {
            QVariantList ids;
            if (core_) {
                // The saved members come from the core, because a set's present members may
                // include unsaved changes.
                for (const auto& k : core_->committedMemberKeys(const_cast<ManagedObject&>(*this), *p))
                    ids << QVariant::fromValue(
                        ManagedObjectID::make(k.root, k.value, core_->storeIdentifier));
            }
            // A to-one that is not stored as a Column also arrives as a list of keys; its first id
            // is the value, or an invalid QVariant if there is none.
            if (p->isToMany())
                out.insert(p->name(), ids);
            else
                out.insert(p->name(), ids.isEmpty() ? QVariant() : ids.front());
        }
    }
    return out;
}

fnd::ObserverToken ManagedObject::observeValueForKey(QStringView key, Observer observer) {
    for (const auto* p : entity_->properties()) {
        if (!p->scalarKey().isEmpty() && p->scalarKey() == key) {
            // The observer is registered under the attribute's own name but is told the scalar key
            // it asked for: observing "countValue" reports "countValue". The key is copied into a
            // QString because the view may no longer be valid when a change is announced.
            const QString scalar = key.toString();
            return KeyValueObserving::observeValueForKey(
                p->name(), [scalar, observer = std::move(observer)](
                               const QString&, fnd::KeyValuePhase phase) { observer(scalar, phase); });
        }
    }
    // Reached only when no scalar key matched, so `observer` has not been moved from yet.
    return KeyValueObserving::observeValueForKey(key, std::move(observer));
}

} // namespace store
