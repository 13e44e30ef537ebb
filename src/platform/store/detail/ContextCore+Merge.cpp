// Bringing a context's objects back in step: refreshing one object from the store, rolling back and
// resetting, and merging the changes another context saved.
#include "platform/foundation/NotificationCenter.h"
#include "platform/store/StoreError.h"
#include "platform/store/detail/ContextCore.h"
#include "platform/store/detail/ContextCoreSupport.h"
#include "platform/store/detail/Sqlite.h"
#include "platform/store/detail/Values.h"

#include <algorithm>
#include <sqlite3.h>

namespace store::detail {

void ContextCore::invalidateSets(ManagedObject& o, const QStringList& keys, bool announce) {
    for (const auto* p : o.entity_->properties()) {
        if (p->isAttribute() || p->storage() == PropertyDescription::Storage::Column)
            continue;
        if (!keys.isEmpty() && !keys.contains(p->name()))
            continue;
        if (setKnownEmpty(o, *p)) {
            // Loaded and empty: read again when next used, as a loaded state would be.
            if (announce)
                o.willChangeValueForKey(p->name());
            o.emptySets_ &= ~(quint64{1} << p->slot());
            if (announce)
                o.didChangeValueForKey(p->name());
            continue;
        }
        auto* s = o.stateInSlot(p->slot());
        if (!s || !s->loaded || s->dirty)
            continue;
        if (announce)
            o.willChangeValueForKey(p->name());
        s->loaded = false;
        s->members.clear();
        if (announce)
            o.didChangeValueForKey(p->name());
    }
}

void ContextCore::refresh(ManagedObject& o, bool merge) {
    if (o.core_ != this || o.inserted_)
        return;
    auto hold = o.shared_from_this();
    if (!merge) {
        if (o.tracked_) {
            o.tracked_ = false;
            tracked.erase(
                std::remove_if(tracked.begin(), tracked.end(), [&](const auto& t) { return t.get() == &o; }),
                tracked.end());
        }
        pendingDeletions.erase(std::remove_if(pendingDeletions.begin(), pendingDeletions.end(),
                                              [&](const auto& t) { return t.get() == &o; }),
                               pendingDeletions.end());
        o.deleted_ = false;
        o.deletionProcessed_ = false;
        o.committed_.clear();
        o.changedSetIndexes_.clear();
        o.loaded_ = false;
        o.prefetched_.clear();
        for (auto& v : o.values_)
            v = Slot();
        for (auto& r : o.refs_)
            r = ObjectKey{};
        for (auto& s : o.sets_)
            s.reset();
        o.emptySets_ = 0;
        return;
    }
    if (!o.loaded_) {
        // A fault reads its row when next used; the sort keys a batched fetch left in it go, since
        // they may be out of date.
        o.prefetched_.forEach([&o](int slot) { o.slotForWrite(slot) = Slot(); });
        o.prefetched_.clear();
        return;
    }
    auto conn = connection();
    if (!conn)
        return;
    const TableLayout& table = layout->table(*o.entity_);
    auto st = (*conn)->prepare(
        QStringLiteral("SELECT %1 FROM %2 t0 WHERE t0._pk = ?").arg(table.selectList, table.quotedName));
    if (!st)
        return;
    (*st)->bindInt64(1, o.key_);
    if ((*st)->step() != SQLITE_ROW) {
        o.rowMissing_ = true;
        return;
    }
    applyRow(o, **st, true);
    invalidateSets(o, {}, true);
}

void ContextCore::rollback() {
    auto objects = std::move(tracked);
    tracked.clear();
    pendingDeletions.clear();
    for (auto& o : objects) {
        o->tracked_ = false;
        if (o->inserted_) {
            unregister(*o);
            detach(*o);
        } else {
            refresh(*o, false);
        }
    }
}

void ContextCore::reset() {
    // One pass, in the order the objects were made: each entry's reference to its object's block is
    // let go as the object is looked at (a second pass would reach every block again), and the
    // blocks of objects already released are given back one after another.
    for (auto& [key, weak] : registry) {
        if (auto o = weak.lock())
            detach(*o);
        weak.reset();
    }
    for (auto& o : tracked)
        detach(*o);
    registry.clear();
    tracked.clear();
    pendingDeletions.clear();
}

void ContextCore::merge(const SaveChanges& changes) {
    if (!connection() || changes.storeIdentifier != storeIdentifier)
        return;
    ObjectChanges out;
    // Deleted rows leave this context.
    std::unordered_set<ObjectKey, ObjectKeyHash> gone;
    for (const auto& id : changes.deleted) {
        const auto key = keyForID(id);
        if (!key)
            continue;
        gone.insert(*key);
        auto o = registered(*key);
        if (!o)
            continue;
        if (o->tracked_) {
            tracked.erase(std::remove(tracked.begin(), tracked.end(), o), tracked.end());
            o->tracked_ = false;
        }
        unregister(*o);
        o->deleted_ = true;
        detach(*o);
        out.deleted.push_back(o);
    }
    if (!gone.empty()) {
        for (auto& [key, weak] : registry) {
            auto o = weak.lock();
            if (!o)
                continue;
            for (size_t i = 0; i < o->sets_.size(); ++i) {
                auto& s = o->sets_[i];
                if (!s || !s->loaded)
                    continue;
                // Whichever side is smaller is walked (a batch delete's list runs to thousands).
                if (s->members.size() < gone.size()) {
                    for (auto it = s->members.begin(); it != s->members.end();)
                        it = gone.count(*it) ? s->members.erase(it) : std::next(it);
                } else {
                    for (const auto& k : gone)
                        s->members.erase(k);
                }
            }
        }
    }
    // Updated rows registered here are read again.
    std::map<const EntityDescription*, std::vector<qint64>> reload;
    std::vector<std::pair<ManagedObjectPtr, QStringList>> updated;
    for (const auto& id : changes.updated) {
        const auto key = keyForID(id);
        if (!key)
            continue;
        auto o = registered(*key);
        if (!o) {
            out.updatedUnregistered.push_back(id);
            continue;
        }
        // A fault holding the sort keys of a batched fetch is read too: they may have changed.
        if (o->loaded_ || !o->prefetched_.empty())
            reload[key->root].push_back(key->value);
        updated.emplace_back(o, changes.updatedKeys.value(id));
    }
    for (const auto& [root, keys] : reload)
        (void)loadRows(*root, keys); // applies the rows, announcing what changed
    for (auto& [o, keys] : updated) {
        invalidateSets(*o, keys, true);
        out.updated.push_back(o);
    }
    // Inserted rows become faults here, read when first used.
    for (const auto& id : changes.inserted) {
        const auto key = keyForID(id);
        if (!key)
            continue;
        if (auto known = registered(*key)) { // already read here by a fetch
            out.inserted.push_back(std::move(known));
            continue;
        }
        auto o = makeObject(*id.entity(), key->value, false);
        registerObject(o);
        out.inserted.push_back(o);
    }
    if (!out.inserted.empty() || !out.updated.empty() || !out.deleted.empty() ||
        !out.updatedUnregistered.empty())
        postObjectsDidChange(std::move(out));
}

void ContextCore::postObjectsDidChange(ObjectChanges changes) {
    fnd::Notification notification;
    notification.name = QString::fromUtf16(kObjectsDidChangeNotification);
    notification.object = owner;
    notification.userInfo.insert(
        changesKey(), QVariant::fromValue(std::make_shared<const ObjectChanges>(std::move(changes))));
    fnd::NotificationCenter::defaultCenter().post(notification);
}

} // namespace store::detail
