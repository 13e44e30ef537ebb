// The life cycle of a context's objects up to their save: inserting, deleting (with the delete
// rules), pending changes, validation, and the save that writes the changes in one transaction and
// announces them.
#include "platform/foundation/NotificationCenter.h"
#include "platform/store/StoreError.h"
#include "platform/store/detail/ContextCore.h"
#include "platform/store/detail/ContextCoreSupport.h"
#include "platform/store/detail/Sqlite.h"
#include "platform/store/detail/Values.h"

#include <algorithm>
#include <sqlite3.h>

namespace store::detail {

namespace {
// The most rows one insert statement writes (fewer where the columns would pass SQLite's parameter
// limit).
constexpr size_t kRowsPerInsert = 32;

// Binds an attribute's canonical value as its column holds it, from its slot without a QVariant;
// false for the kinds left to sqlValueOf (transformable values).
bool bindAttributeValue(Statement& st, int n, const PropertyDescription& p, const Slot& value) {
    // Nil goes to NULL here for every attribute type, so the cases below can read the value
    // without testing for it.
    if (value.isNil()) {
        st.bindNull(n);
        return true;
    }
    switch (p.attributeType()) {
    case AttributeType::String:
        // A text attribute whose slot holds another kind is refused with nothing bound. The caller
        // then keeps its parameter number and converts the value through sqlValueOf instead.
        if (value.kind() != Slot::Kind::Text)
            return false;
        st.bindText(n, value.textView());
        return true;
    case AttributeType::Boolean:
        st.bindInt64(n, value.toBool() ? 1 : 0);
        return true;
    case AttributeType::Date:
        // Dates are stored as whole milliseconds since the epoch, so one second past it is 1000.
        st.bindInt64(n, value.toDate()->msecsSinceEpoch());
        return true;
    case AttributeType::Integer16:
    case AttributeType::Integer32:
    case AttributeType::Integer64:
        if (value.kind() != Slot::Kind::Integer)
            return false;
        st.bindInt64(n, value.integerValue());
        return true;
    case AttributeType::Double:
    case AttributeType::Float:
    case AttributeType::Binary:
        st.bind(n, value.toVariant());
        return true;
    case AttributeType::Transformable:
        return false;
    }
    return false;
}
} // namespace

// Makes the object under a temporary key and writes nothing to the store; writeChanges gives it a
// permanent key and a row at the next save. Returns null without a coordinator, model or
// connection, and for an entity that is unknown or abstract.
ManagedObjectPtr ContextCore::insert(const QString& entityName) {
    if (!coordinator || !model)
        return nullptr;
    if (!connection())
        return nullptr;
    const EntityDescription* entity = model->entityNamed(entityName);
    if (!entity || entity->isAbstract())
        return nullptr;
    auto o = makeObject(*entity, nextTemporaryKey(), true);
    o->inserted_ = true;
    for (const auto* p : entity->defaultedAttributes()) // the new object's values are all nil
        o->slotForWrite(p->slot()) = Slot(p->defaultValue());
    for (const auto* p : entity->setKeptRelationships()) {
        // A new object's sets are empty: their states are made when first changed.
        if (p->slot() < ManagedObject::kEmptySetSlots) {
            // One bit per slot marks a set as known to be empty: slot 3 adds 8 to the mask. Slots
            // from kEmptySetSlots on have no bit and get a real state below.
            o->emptySets_ |= quint64{1} << p->slot();
            continue;
        }
        auto state = std::make_unique<ManagedObject::SetState>();
        // Loaded with no members means empty. Left unloaded, the set would look as if it still had
        // to be read from the store, where this object has no row yet.
        state->loaded = true;
        o->stateSlotForWrite(p->slot()) = std::move(state);
    }
    registerObject(o);
    markChanged(*o);
    // The hook runs last, when the defaults and empty sets are in place and the object is
    // registered and marked as changed.
    o->awakeFromInsert();
    return o;
}

// Only marks and queues the object. Its delete rules run in processPendingChanges and its row goes
// in writeChanges. An object of another context, or one already deleted, is left alone.
void ContextCore::deleteObject(ManagedObject& o) {
    if (o.core_ != this || o.deleted_)
        return;
    // Set before anything else happens, so a second call returns early and the object is queued
    // once. Cascades that lead back to their start end on this flag too.
    o.deleted_ = true;
    markChanged(o);
    pendingDeletions.push_back(o.shared_from_this());
}

void ContextCore::processPendingChanges() {
    // Hooks such as prepareForDeletion run inside this method and may lead back here. The inner
    // call returns at once, and deletions it would have handled are picked up by the outer loop.
    if (processing)
        return;
    processing = true;
    // Cascades add to pendingDeletions while a batch is being worked through, so each batch is
    // moved out first and the loop repeats until no more come. If A cascades to B and B to C, that
    // takes three passes.
    while (!pendingDeletions.empty()) {
        auto batch = std::move(pendingDeletions);
        pendingDeletions.clear();
        for (auto& o : batch) {
            // A hook run for an earlier object may have refreshed or detached this one since it
            // was queued. The deletionProcessed_ test keeps prepareForDeletion from running twice
            // for one deletion.
            if (o->deleted_ && !o->deletionProcessed_ && o->core_ == this)
                propagateDeletion(*o);
        }
    }
    // What changed since the last notification.
    ObjectChanges changes;
    for (const auto& o : tracked) {
        // An object is due when it changed after it was last reported: a changeStamp_ of 7 against
        // a notifiedStamp_ of 5 is reported once, and then not again until a later change.
        if (o->changeStamp_ <= o->notifiedStamp_)
            continue;
        o->notifiedStamp_ = o->changeStamp_;
        if (o->deleted_) {
            // An object inserted and deleted between two notifications is reported in neither
            // list, since observers never heard of it. If its insertion was announced, its
            // deletion is too.
            if (!o->inserted_ || o->notifiedInsert_)
                changes.deleted.push_back(o);
        } else if (o->inserted_ && !o->notifiedInsert_) {
            // The insertion is announced once. Changes made after that but before the save count
            // as updates, although the object is still unsaved.
            o->notifiedInsert_ = true;
            changes.inserted.push_back(o);
        } else {
            changes.updated.push_back(o);
        }
    }
    // Cleared before posting, so that an observer that changes objects and calls this method again
    // is not turned away.
    processing = false;
    if (!changes.inserted.empty() || !changes.updated.empty() || !changes.deleted.empty())
        postObjectsDidChange(std::move(changes));
}

// Applies the delete rule of each relationship to the objects at its other end. Cascade deletes
// them; the remaining rule takes this object out of their inverse, where there is one. Deny is not
// judged here but in validate, when it is known what else is being deleted.
void ContextCore::propagateDeletion(ManagedObject& o) {
    o.deletionProcessed_ = true;
    // Keeps the object alive through the hook and the unlinking, whatever references they drop.
    auto hold = o.shared_from_this();
    o.prepareForDeletion();
    const ObjectKey self = keyOf(o);
    for (const auto* p : o.entity_->properties()) {
        if (p->isAttribute() || p->deleteRule() == DeleteRule::NoAction ||
            p->deleteRule() == DeleteRule::Deny)
            continue;
        // The targets are gathered in a list of their own first, because unlinking changes
        // relationships while the loop below is still running.
        std::vector<ManagedObjectPtr> targets;
        if (p->isToOne()) {
            if (auto t = toOneTarget(o, *p))
                targets.push_back(std::move(t));
        } else {
            targets = setMembers(o, *p);
        }
        for (auto& t : targets) {
            // Skipping targets already deleted is what ends a cycle: if A and B cascade to each
            // other, deleting A deletes B, and B then finds A done.
            if (t->deleted_)
                continue;
            // deleteObject only queues the target, so a long chain of cascades is worked off by
            // the loop in processPendingChanges rather than by recursion.
            if (p->deleteRule() == DeleteRule::Cascade)
                deleteObject(*t);
            else if (const PropertyDescription* inverse = p->inverseRelationship())
                link(*t, *inverse, self, false);
        }
    }
}

// Checks the tracked objects and returns the first error found. It runs before writeChanges opens
// its transaction, so a failure here leaves nothing to roll back.
fnd::Status ContextCore::validate() {
    for (const auto& o : tracked) {
        if (o->deleted_) {
            // Inserted and deleted again before a save: there is no row to delete, so no rule can
            // stop it.
            if (o->inserted_)
                continue;
            for (const auto* p : o->entity_->properties()) {
                if (p->isAttribute() || p->deleteRule() != DeleteRule::Deny)
                    continue;
                std::vector<ManagedObjectPtr> targets;
                if (p->isToOne()) {
                    if (auto t = toOneTarget(*o, *p))
                        targets.push_back(std::move(t));
                } else {
                    targets = setMembers(*o, *p);
                }
                for (const auto& t : targets) {
                    // A target that is itself being deleted does not block. An object with three
                    // targets under Deny can go in the same save as all three, but not with only
                    // two of them.
                    if (!t->deleted_) {
                        fnd::Error error =
                            coreError(kValidationRelationshipDeniedDeleteError,
                                      QStringLiteral("%1 cannot be deleted while its \"%2\" holds objects")
                                          .arg(o->entity_->name(), p->name()));
                        error.userInfo().insert(QString::fromUtf16(kValidationObjectErrorKey),
                                                idOf(*o).uriRepresentation());
                        error.userInfo().insert(QString::fromUtf16(kValidationKeyErrorKey), p->name());
                        return error;
                    }
                }
            }
            continue;
        }
        // The slots of a fault do not hold its row's values, so a nil found there would not mean
        // that the row lacks the value.
        if (!o->loaded_)
            continue;
        for (const auto* p : o->entity_->requiredProperties()) {
            // A to-one is judged by its key alone, without fetching the target. The temporary key
            // of a new object counts as present.
            const bool missing =
                p->isAttribute() ? o->valueInSlot(p->slot()).isNil() : toOneKey(*o, *p).isNull();
            if (missing) {
                fnd::Error error =
                    coreError(kValidationMissingMandatoryPropertyError,
                              QStringLiteral("%1.%2 is required").arg(o->entity_->name(), p->name()));
                error.userInfo().insert(QString::fromUtf16(kValidationObjectErrorKey),
                                        idOf(*o).uriRepresentation());
                error.userInfo().insert(QString::fromUtf16(kValidationKeyErrorKey), p->name());
                return error;
            }
        }
    }
    return {};
}

// Wraps saveOnce with the guard against nesting and posts the did-save notification after a
// success. On failure nothing is posted.
fnd::Status ContextCore::save() {
    auto conn = connection();
    if (!conn)
        return conn.error();
    // The willSave and didSave hooks run while the flag is set, so a save started from one of them
    // ends here with an error.
    if (saving)
        return coreError(kPersistentStoreSaveError, QStringLiteral("A save was started from within a save"));
    saving = true;
    const auto status = saveOnce();
    // Cleared before postDidSave, so observers of the notification may start a save of their own.
    saving = false;
    if (status.ok())
        postDidSave();
    return status;
}

// Runs the hooks, validates, writes, and only then changes the objects to match the store. Every
// failure returns before `tracked` is emptied, so the pending changes stay and the save can be
// tried again.
fnd::Status ContextCore::saveOnce() {
    processPendingChanges();

    // A willSave may change its own object or others, so rounds repeat until no object has changed
    // since its last call. If some are still due after kMaxWillSaveRounds rounds, the save fails
    // before anything is written.
    for (int round = 0;; ++round) {
        // Collected before any hook runs, because a willSave that inserts or deletes objects can
        // change `tracked` while it would be walked.
        std::vector<ManagedObjectPtr> due;
        due.reserve(tracked.size());
        for (const auto& o : tracked) {
            if (o->changeStamp_ > o->willSaveStamp_ && !(o->inserted_ && o->deleted_) && o->core_ == this)
                due.push_back(o);
        }
        if (due.empty())
            break;
        if (round >= kMaxWillSaveRounds)
            return coreError(kPersistentStoreSaveError,
                             QStringLiteral("willSave kept changing objects; nothing was saved"));
        for (const auto& o : due) {
            // Stamped before the call, so a change made inside willSave counts as later. If the
            // stamp becomes 41 here and the hook's change is stamped 42, the object is due again
            // in the next round.
            o->willSaveStamp_ = ++stamp;
            o->willSave();
        }
        // Runs the delete rules for what willSave deleted; the objects these touch can then come
        // up in the next round.
        processPendingChanges();
    }

    // Objects whose changes cancelled out (inserted and deleted) just leave.
    bool anything = false;
    for (const auto& o : tracked) {
        if (!(o->inserted_ && o->deleted_))
            anything = true;
    }
    // This also covers an empty `tracked`. No transaction is opened and lastSave_ is not set, so
    // save succeeds but postDidSave has nothing to post.
    if (!anything) {
        for (auto& o : tracked) {
            unregister(*o);
            detach(*o);
        }
        tracked.clear();
        return {};
    }
    // Comes after the willSave rounds, so that values filled in by the hooks are what gets
    // checked.
    if (auto status = validate(); !status)
        return status;

    PermanentKeys permanentKeys;
    // These are plain pointers. They stay valid because `tracked`, and then `saved`, owns the
    // objects they point to.
    std::vector<ManagedObject*> vanished;
    if (auto status = writeChanges(permanentKeys, vanished); !status)
        return status;

    // The commit went through: the context now matches the store.
    auto saved = std::move(tracked);
    // Changes made from here on, such as those in didSave, start a new list and belong to the next
    // save.
    tracked.clear();
    auto changes = std::make_shared<SaveChanges>();
    changes->storeIdentifier = storeIdentifier;
    changes->coordinator = coordinator.get();
    changes->inserted.reserve(permanentKeys.size());
    // Which of the saved objects are told didSave, by their place in `saved` (which holds them).
    std::vector<bool> toldDidSave(saved.size());
    for (size_t i = 0; i < saved.size(); ++i) {
        ManagedObjectPtr& o = saved[i];
        o->tracked_ = false;
        if (o->inserted_ && o->deleted_) {
            unregister(*o);
            detach(*o);
            continue;
        }
        // The update found no row, so the object is treated as deleted here. It is reported
        // neither as updated nor as deleted, and gets no didSave.
        if (std::find(vanished.begin(), vanished.end(), o.get()) != vanished.end()) {
            unregister(*o);
            o->deleted_ = true;
            detach(*o);
            continue;
        }
        if (o->deleted_) {
            // The ID is taken first, while the object is still registered and attached.
            changes->deleted.push_back(idOf(*o));
            unregister(*o);
            detach(*o);
            toldDidSave[i] = true;
            continue;
        }
        if (o->inserted_) {
            // Registered again under the permanent key, in its entry.
            const ObjectKey temporary = keyOf(*o);
            // The temporary key was read just above because this line overwrites it, and the
            // registry needs both the old key and the new one.
            o->key_ = permanentKeys.at(o->key_);
            o->inserted_ = false;
            o->notifiedInsert_ = false;
            registry.rekey(temporary, keyOf(*o), o);
            changes->inserted.push_back(idOf(*o));
        } else {
            // The names cover changed columns and changed sets. A context that merges this save
            // uses them to choose which sets to read again; an empty list there means all of them.
            QStringList keys;
            for (const auto& c : o->committed_)
                keys << o->entity_->properties()[static_cast<size_t>(c.index)]->name();
            for (int index : o->changedSetIndexes_)
                keys << o->entity_->properties()[static_cast<size_t>(index)]->name();
            const ManagedObjectID id = idOf(*o);
            changes->updated.push_back(id);
            changes->updatedKeys.insert(id, keys);
        }
        // writeChanges takes the columns to update from committed_, so entries left here would be
        // written again by the next save.
        o->committed_.clear();
        o->changedSetIndexes_.clear();
        for (auto& s : o->sets_) {
            if (s && s->dirty) {
                // A merge passes over dirty sets to protect unsaved changes. With the flag
                // cleared, this set can be refreshed from the store again.
                s->dirty = false;
                s->committed.clear();
            }
        }
        toldDidSave[i] = true;
    }
    // References to objects that were new now use their permanent keys.
    if (!permanentKeys.empty()) {
        // Replaces a temporary key by the permanent one. Keys without an entry, those of objects
        // inserted and deleted again, stay as they are.
        const auto remap = [&](ObjectKey& k) {
            if (k.isTemporary()) {
                const auto it = permanentKeys.find(k.value);
                if (it != permanentKeys.end())
                    k.value = it->second;
            }
        };
        // The whole registry is walked, not just the saved objects, since a temporary key may sit
        // in any live object's references, noted old values or sets. Entries whose object is gone
        // are skipped.
        for (auto& [key, weak] : registry) {
            auto o = weak.lock();
            if (!o)
                continue;
            for (auto& r : o->refs_)
                remap(r);
            for (auto& c : o->committed_)
                remap(c.ref);
            for (auto& s : o->sets_) {
                if (!s)
                    continue;
                s->members.rekey(remap);
                s->committed.rekey(remap);
            }
        }
    }
    // Kept for postDidSave, which save calls once the didSave hooks are through.
    lastSave_ = std::move(changes);
    // A separate pass after the remapping, so each hook sees permanent keys throughout the
    // context. Deleted objects are told as well; `saved` still holds them although they are
    // detached.
    for (size_t i = 0; i < saved.size(); ++i) {
        if (toldDidSave[i])
            saved[i]->didSave();
    }
    return {};
}

void ContextCore::postDidSave() {
    // Moving the changes out leaves lastSave_ null, so they are posted once, and an observer that
    // saves again sets its own. Null here means the save had nothing to write.
    auto changes = std::move(lastSave_);
    if (!changes)
        return;
    fnd::Notification notification;
    notification.name = QString::fromUtf16(kContextDidSaveNotification);
    notification.object = owner;
    // Observers share one constant SaveChanges, the form that merge takes in another context of
    // the same store.
    notification.userInfo.insert(changesKey(),
                                 QVariant::fromValue(std::shared_ptr<const SaveChanges>(std::move(changes))));
    fnd::NotificationCenter::defaultCenter().post(notification);
}

// Writes all changes in one transaction: key sequences, new rows, changed columns, deletions, then
// join tables. Objects are only read, so a rollback needs no repair in memory. The caller must
// have checked the connection, which is used here without a test.
fnd::Status ContextCore::writeChanges(PermanentKeys& permanentKeys, std::vector<ManagedObject*>& vanished) {
    Connection* c = *connection();
    // IMMEDIATE takes SQLite's write lock at the start. A busy store therefore fails before any
    // work is done, and no other writer can move the key sequence between reading and writing it.
    if (auto status = c->exec(QStringLiteral("BEGIN IMMEDIATE")); !status)
        return coreError(kPersistentStoreSaveError,
                         QStringLiteral("The store is busy: %1").arg(status.error().localizedDescription()));
    // Every failure after BEGIN goes through here. The results are cleared so that the caller
    // never sees keys that were not committed. Errors with other codes, a value transformer's for
    // example, are wrapped as a save error with the original kept inside.
    const auto fail = [&](fnd::Error error) -> fnd::Status {
        (void)c->exec(QStringLiteral("ROLLBACK"));
        permanentKeys.clear();
        vanished.clear();
        if (error.code() != kPersistentStoreSaveError && error.code() != kFileReadCorruptFileError) {
            fnd::Error wrapped =
                coreError(kPersistentStoreSaveError,
                          QStringLiteral("The save failed: %1").arg(error.localizedDescription()));
            wrapped.userInfo().insert(QString::fromUtf16(fnd::kUnderlyingErrorKey),
                                      QVariant::fromValue(error));
            return wrapped;
        }
        return error;
    };

    // Keys for new rows, per table, from the table's sequence (never reused).
    std::map<const EntityDescription*, std::vector<ManagedObject*>> inserts;
    // Grouped by root entity because entities under one root share its table, and so its keys.
    for (const auto& o : tracked) {
        if (o->inserted_ && !o->deleted_)
            inserts[&o->entity_->rootEntity()].push_back(o.get());
    }
    for (auto& [root, objects] : inserts) {
        qint64 last = 0;
        {
            // Takes the greater of the noted sequence and the highest key in the table. With 10
            // noted and 12 in the table, three new rows get 13, 14 and 15, and 15 is noted.
            // SQLite's max of several arguments is NULL if one of them is, hence IFNULL; an empty
            // table starts at 1.
            auto st = c->prepare(QStringLiteral("SELECT max(IFNULL((SELECT value FROM _store_sequence WHERE "
                                                "name = ?), 0), IFNULL((SELECT max(_pk) FROM %1), 0))")
                                     .arg(quoted(root->tableName())));
            if (!st)
                return fail(st.error());
            (*st)->bindText(1, root->tableName());
            if ((*st)->step() != SQLITE_ROW)
                return fail(
                    c->error(kPersistentStoreSaveError, QStringLiteral("Reading the key sequence failed")));
            last = (*st)->columnInt64(0);
        }
        for (ManagedObject* o : objects)
            permanentKeys.add(o->key_, ++last);
        auto st =
            c->prepare(QStringLiteral("INSERT OR REPLACE INTO _store_sequence (name, value) VALUES (?, ?)"));
        if (!st)
            return fail(st.error());
        (*st)->bindText(1, root->tableName());
        (*st)->bindInt64(2, last);
        if (auto status = (*st)->run(QStringLiteral("Writing the key sequence")); !status)
            return fail(status.error());
    }
    // All keys are in by now, and the lookups below start only after this sort.
    permanentKeys.sort();
    // Gives the value to store for a reference. Both a null key and a temporary key that got no
    // permanent one, because its object was deleted before being saved, become NULL.
    const auto keyValue = [&](const ObjectKey& k) -> QVariant {
        if (k.isNull())
            return QVariant();
        if (!k.isTemporary())
            return QVariant(static_cast<qlonglong>(k.value));
        const auto it = permanentKeys.find(k.value);
        return it == permanentKeys.end() ? QVariant() : QVariant(static_cast<qlonglong>(it->second));
    };
    // Failure is told through `error`, because an invalid QVariant is also the proper result for
    // NULL. Callers have to test the error's code before using the value.
    const auto columnValue = [&](ManagedObject& o, const PropertyDescription& p,
                                 fnd::Error* error) -> QVariant {
        if (p.isRelationship())
            return keyValue(o.refs_[static_cast<size_t>(p.slot())]);
        auto v = sqlValueOf(p, o.valueInSlot(p.slot()).toVariant());
        if (!v) {
            *error =
                coreError(kValidationError, QStringLiteral("%1.%2 cannot be stored by its value transformer")
                                                .arg(o.entity_->name(), p.name()));
            return QVariant();
        }
        return *v;
    };

    // Whether the save writes sort keys: made under another collation than the store's keys (the
    // process's locale changed since the store was opened), they leave the store marked to make
    // every key again at its next opening.
    bool writesSortKeys = false;

    // New rows, by prepared statements per entity that insert several rows at once (SQLite opens
    // the table and each of its indexes once per statement, not once per row), the rows left over
    // one at a time.
    std::map<const EntityDescription*, std::vector<ManagedObject*>> insertsByEntity;
    // Grouped by the object's own entity this time, not its root, since the column list differs
    // between entities sharing a table.
    for (const auto& o : tracked) {
        if (o->inserted_ && !o->deleted_)
            insertsByEntity[o->entity_].push_back(o.get());
    }
    for (const auto& entry : insertsByEntity) {
        // Named for the lambdas below: clang 14 lambdas cannot capture structured bindings.
        const EntityDescription* const entity = entry.first;
        const std::vector<ManagedObject*>& objects = entry.second;
        const EntityLayout& el = layout->entity(*entity);
        // The order of this list, key, entity, columns, then sort keys, is the order in which
        // bindRow numbers its parameters. The two must change together.
        QString columns = QStringLiteral("_pk, _entity");
        for (const auto& [index, p] : el.columns)
            columns += QStringLiteral(", ") + quoted(p->name());
        // The sort keys of the texts that keep one, after the columns.
        std::vector<const PropertyDescription*> sortKeyed;
        for (const auto& [index, p] : el.columns) {
            if (p->isAttribute() && p->hasSortKey()) {
                sortKeyed.push_back(p);
                columns += QStringLiteral(", ") + quoted(sortKeyColumn(*p));
            }
        }
        writesSortKeys = writesSortKeys || !sortKeyed.empty();
        // The 2 stands for _pk and _entity.
        const int perRow = static_cast<int>(el.columns.size() + sortKeyed.size()) + 2;
        // Bound without a copy to every row of a statement's first use: the statement keeps its
        // bindings from one use to the next (only the row's own values are bound again).
        const QByteArray entityName = entity->name().toUtf8();
        // With a limit of 999 parameters, 40 per row allow 24 rows, while 10 per row would allow
        // 99 and are held to 32. A row wider than the limit gives 0, which is raised to 1.
        const size_t rowsPerBatch =
            std::clamp<size_t>(static_cast<size_t>(c->parameterLimit() / perRow), 1, kRowsPerInsert);
        const auto insertOf = [&](size_t rows) {
            const QString row =
                QLatin1Char('(') + placeholders(static_cast<size_t>(perRow)) + QLatin1Char(')');
            QStringList values;
            for (size_t i = 0; i < rows; ++i)
                values << row;
            return c->prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
                                  .arg(quoted(el.table->name), columns, values.join(QLatin1Char(','))));
        };
        // Binds one object's row from parameter `first` on (the entity's name too when asked).
        const auto bindRow = [&](Statement& st, ManagedObject* o, int first, bool withEntity) -> fnd::Status {
            st.bindInt64(first, permanentKeys.at(o->key_));
            // The bytes are not copied, so entityName has to outlive the statements; it is
            // declared outside the blocks that hold them.
            if (withEntity)
                st.bindUtf8NoCopy(first + 1, entityName);
            // Skips the entity's parameter even when it was not bound this time, as it still holds
            // the name from the first use.
            int n = first + 2;
            for (const auto& [index, p] : el.columns) {
                if (p->isRelationship()) {
                    // The related row's key (permanent once this save gave it one), without a QVariant.
                    const ObjectKey& k = o->refs_[static_cast<size_t>(p->slot())];
                    const auto permanent =
                        k.isTemporary() ? permanentKeys.find(k.value) : permanentKeys.end();
                    // The same rule as keyValue, so a change to one belongs in the other.
                    if (k.isNull() || (k.isTemporary() && permanent == permanentKeys.end()))
                        st.bindNull(n++);
                    else
                        st.bindInt64(n++, k.isTemporary() ? permanent->second : k.value);
                    continue;
                }
                // On false nothing was bound and `n` still names this column's parameter, which
                // the fallback below fills.
                if (bindAttributeValue(st, n, *p, o->valueInSlot(p->slot()))) {
                    ++n;
                    continue;
                }
                fnd::Error error;
                const QVariant v = columnValue(*o, *p, &error);
                if (error.code())
                    return error;
                st.bind(n++, v);
            }
            for (const auto* p : sortKeyed)
                st.bind(n++, sortKeyValue(o->valueInSlot(p->slot()).toVariant()));
            return {};
        };
        const auto run = [&](Statement& st, ManagedObject* const* rows, size_t count,
                             bool firstUse) -> fnd::Status {
            for (size_t i = 0; i < count; ++i) {
                // Parameters count from 1 across the whole statement: with 5 per row, the third
                // row starts at 11.
                if (auto status = bindRow(st, rows[i], static_cast<int>(i) * perRow + 1, firstUse); !status)
                    return status;
            }
            if (st.step() != SQLITE_DONE)
                return c->error(kPersistentStoreSaveError, QStringLiteral("Inserting a row failed"));
            st.rewind(); // the next rows bind their values again over these
            return {};
        };
        size_t done = 0;
        // Of 70 objects at 32 per statement, 64 go in two batches and 6 through the single-row
        // statement. With fewer objects than one batch, the larger statement is not prepared at
        // all.
        if (rowsPerBatch > 1 && objects.size() >= rowsPerBatch) {
            auto st = insertOf(rowsPerBatch);
            if (!st)
                return fail(st.error());
            for (; objects.size() - done >= rowsPerBatch; done += rowsPerBatch) {
                if (auto status = run(**st, objects.data() + done, rowsPerBatch, done == 0); !status)
                    return fail(status.error());
            }
        }
        if (done < objects.size()) {
            auto st = insertOf(1);
            if (!st)
                return fail(st.error());
            // This is a new statement, so its first use has to bind the entity's name again even
            // when batches ran before.
            for (const size_t start = done; done < objects.size(); ++done) {
                if (auto status = run(**st, objects.data() + done, 1, done == start); !status)
                    return fail(status.error());
            }
        }
    }
    // Changed columns of changed rows.
    for (const auto& o : tracked) {
        if (o->inserted_ || o->deleted_ || o->committed_.empty())
            continue;
        QStringList sets;
        std::vector<const PropertyDescription*> props;
        // The entries only tell which properties changed; the values written are the current ones
        // in the slots. Properties without a column are left to the join-table pass.
        for (const auto& cm : o->committed_) {
            const PropertyDescription* p = o->entity_->properties()[static_cast<size_t>(cm.index)];
            if (!p->hasColumn())
                continue;
            sets << quoted(p->name()) + QStringLiteral(" = ?");
            props.push_back(p);
        }
        std::vector<const PropertyDescription*> sortKeyed;
        // A sort key is derived from its text, so it is written along with it. Otherwise rows
        // would go on sorting by the old text.
        for (const auto* p : props) {
            if (p->isAttribute() && p->hasSortKey()) {
                sets << quoted(sortKeyColumn(*p)) + QStringLiteral(" = ?");
                sortKeyed.push_back(p);
            }
        }
        writesSortKeys = writesSortKeys || !sortKeyed.empty();
        if (props.empty())
            continue;
        auto st = c->prepare(QStringLiteral("UPDATE %1 SET %2 WHERE _pk = ?")
                                 .arg(quoted(o->entity_->tableName()), sets.join(QStringLiteral(", "))));
        if (!st)
            return fail(st.error());
        int n = 1;
        for (const auto* p : props) {
            fnd::Error error;
            const QVariant v = columnValue(*o, *p, &error);
            if (error.code())
                return fail(error);
            (*st)->bind(n++, v);
        }
        for (const auto* p : sortKeyed)
            (*st)->bind(n++, sortKeyValue(o->valueInSlot(p->slot()).toVariant()));
        (*st)->bindInt64(n, o->key_);
        if (auto status = (*st)->run(QStringLiteral("Updating a row")); !status)
            return fail(status.error());
        // SQLite counts matched rows even if their values stay the same, so 0 means that the row
        // is gone. The save carries on with the other objects.
        if (c->changes() == 0)
            vanished.push_back(o.get()); // another context deleted the row meanwhile
    }
    if (writesSortKeys && !layout->sortKeysCurrent()) {
        layout->noteSortKeysMixed();
        // Part of the same transaction, so the mark and the sort keys that call for it are
        // committed or undone together.
        if (auto status = c->exec(QStringLiteral("DELETE FROM _store_metadata WHERE key = 'sortKeyVersion'"));
            !status)
            return fail(status.error());
    }
    // Deleted rows and their join-table entries.
    for (const auto& o : tracked) {
        if (!o->deleted_ || o->inserted_)
            continue;
        // Unlike the updates above, the number of rows is not looked at: a row already deleted
        // elsewhere counts as done.
        auto st =
            c->prepare(QStringLiteral("DELETE FROM %1 WHERE _pk = ?").arg(quoted(o->entity_->tableName())));
        if (!st)
            return fail(st.error());
        (*st)->bindInt64(1, o->key_);
        if (auto status = (*st)->run(QStringLiteral("Deleting a row")); !status)
            return fail(status.error());
        for (const auto* p : o->entity_->properties()) {
            if (p->storage() != PropertyDescription::Storage::JoinTable)
                continue;
            // Entries are removed whichever side of the table this object is on: its key is in
            // column a if it is the first side, otherwise in b.
            auto js =
                c->prepare(QStringLiteral("DELETE FROM %1 WHERE %2 = ?")
                               .arg(quoted(p->joinTable()),
                                    p->joinSourceIsFirst() ? QStringLiteral("a") : QStringLiteral("b")));
            if (!js)
                return fail(js.error());
            (*js)->bindInt64(1, o->key_);
            if (auto status = (*js)->run(QStringLiteral("Deleting join rows")); !status)
                return fail(status.error());
        }
    }
    // Join-table changes, written from the owning side.
    for (const auto& o : tracked) {
        if (o->deleted_)
            continue;
        for (const auto* p : o->entity_->properties()) {
            // Only the side whose key is in column a writes, so a pair changed at both ends is
            // written once.
            if (p->storage() != PropertyDescription::Storage::JoinTable || !p->joinSourceIsFirst())
                continue;
            const auto* s = o->stateInSlot(p->slot());
            if (!s || (!s->dirty && !o->inserted_))
                continue;
            const QVariant self = keyValue(keyOf(*o));
            // Writes the difference between the set as last committed and as it is now. From {1,
            // 2} to {2, 3}, this loop adds 3 and the one below removes 1. A new object writes all
            // its members.
            for (const auto& k : s->members) {
                if (s->committed.count(k) && !o->inserted_)
                    continue;
                const QVariant other = keyValue(k);
                // The member was inserted and deleted before this save, so it has no row to join
                // to.
                if (!other.isValid())
                    continue;
                auto st = c->prepare(QStringLiteral("INSERT OR IGNORE INTO %1 (a, b) VALUES (?, ?)")
                                         .arg(quoted(p->joinTable())));
                if (!st)
                    return fail(st.error());
                (*st)->bind(1, self);
                (*st)->bind(2, other);
                if (auto status = (*st)->run(QStringLiteral("Adding a join row")); !status)
                    return fail(status.error());
            }
            if (o->inserted_)
                continue;
            for (const auto& k : s->committed) {
                // A temporary key never reached the table, so there is no entry to remove.
                if (s->members.count(k) || k.isTemporary())
                    continue;
                auto st = c->prepare(
                    QStringLiteral("DELETE FROM %1 WHERE a = ? AND b = ?").arg(quoted(p->joinTable())));
                if (!st)
                    return fail(st.error());
                (*st)->bind(1, self);
                (*st)->bindInt64(2, k.value);
                if (auto status = (*st)->run(QStringLiteral("Removing a join row")); !status)
                    return fail(status.error());
            }
        }
    }
    // A failing COMMIT is handled like any other failure: it is rolled back and the new keys are
    // dropped, while the objects still hold their pending changes.
    if (auto status = c->exec(QStringLiteral("COMMIT")); !status)
        return fail(status.error());
    return {};
}

} // namespace store::detail
