// The batch delete (BatchDelete.h): the rows are found table by table through the relationships'
// columns and join tables (never an object per row), the deny, nullify and required rules are judged
// on those sets, and one transaction deletes them.
#include "platform/foundation/NotificationCenter.h"
#include "platform/store/StoreError.h"
#include "platform/store/detail/ContextCore.h"
#include "platform/store/detail/ContextCoreSupport.h"
#include "platform/store/detail/Sqlite.h"

#include <functional>
#include <map>
#include <sqlite3.h>

namespace store::detail {

namespace {

using Rows = std::map<qint64, const EntityDescription*>;      // key -> the row's entity
using RowsByTable = std::map<const EntityDescription*, Rows>; // by root entity

// The keys as a JSON array, bound to "IN (SELECT value FROM json_each(?))".
QString keysJson(const std::vector<qint64>& keys) {
    QString json;
    // Eight characters a key (seven digits and a comma) plus the two brackets is an estimate;
    // longer keys only make the string grow. Keys 3 and 15 give "[3,15]", and no keys give "[]",
    // from which json_each yields no rows.
    json.reserve(static_cast<qsizetype>(keys.size() * 8 + 2));
    json += u'[';
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i)
            json += u',';
        json += QString::number(keys[i]);
    }
    json += u']';
    return json;
}

// The keys come out in ascending order, as the map holds them, and are a copy: callers may go on
// adding to the map while they use the list.
std::vector<qint64> keysOf(const Rows& rows) {
    std::vector<qint64> keys;
    keys.reserve(rows.size());
    for (const auto& [key, entity] : rows)
        keys.push_back(key);
    return keys;
}

// The relationships declared by the entities of the table (each once), with a `keep` filter.
template <typename Keep>
std::vector<const PropertyDescription*> relationshipsOfTable(const ManagedObjectModel& model,
                                                             const EntityDescription& root, Keep keep) {
    std::vector<const PropertyDescription*> out;
    for (const EntityDescription* e : model.entities()) {
        // Entities with the same root entity share one table, so the relationships of subentities
        // are gathered along with those of the root.
        if (&e->rootEntity() != &root)
            continue;
        for (const PropertyDescription* p : e->properties()) {
            // An entity may list a property that another entity declares. Taking it only at its
            // declaring entity keeps the same query from running once per subentity.
            if (p->isRelationship() && &p->entity() == e && keep(*p))
                out.push_back(p);
        }
    }
    return out;
}

// "SELECT key, entity" of the rows the relationship `p` of the rows `keys` (of p's table) holds.
QString targetsQuery(const PropertyDescription& p) {
    // "u" is the target's table in each query below. Each query selects the key first and the
    // entity name second, the order in which the row reader takes them.
    const QString target = quoted(p.destinationEntity()->tableName());
    switch (p.storage()) {
    // The source row holds the target's key in its own column. The inner join supplies the
    // target's entity and drops null columns and keys without a row.
    case PropertyDescription::Storage::Column:
        return QStringLiteral("SELECT u._pk, u._entity FROM %1 t JOIN %2 u ON u._pk = t.%3 WHERE t._pk IN "
                              "(SELECT value FROM json_each(?))")
            .arg(quoted(p.entity().tableName()), target, quoted(p.name()));
    // The target rows hold the source's key, so the target table alone answers the query, through
    // the column of the inverse relationship.
    case PropertyDescription::Storage::InverseColumn:
        return QStringLiteral(
                   "SELECT u._pk, u._entity FROM %1 u WHERE u.%2 IN (SELECT value FROM json_each(?))")
            .arg(target, quoted(p.inverseRelationship()->name()));
    // Join rows hold the two keys in columns "a" and "b". When the source is first, a join row
    // a=4, b=9 makes key 4 yield target 9; otherwise the same row makes key 9 yield target 4.
    case PropertyDescription::Storage::JoinTable:
        return QStringLiteral("SELECT u._pk, u._entity FROM %1 j JOIN %2 u ON u._pk = j.%3 WHERE j.%4 IN "
                              "(SELECT value FROM json_each(?))")
            .arg(quoted(p.joinTable()), target,
                 p.joinSourceIsFirst() ? QStringLiteral("b") : QStringLiteral("a"),
                 p.joinSourceIsFirst() ? QStringLiteral("a") : QStringLiteral("b"));
    case PropertyDescription::Storage::None:
        break;
    }
    return {};
}

} // namespace

// Works in a fixed order inside one transaction: collect the whole set, judge the deny rules,
// clear references from surviving rows, load the hooks' objects, delete. Only after the commit
// does the context learn of it. A failure on the way rolls everything back. The result counts
// entity rows, cascaded ones included, but not join rows.
fnd::Result<qint64> ContextCore::deleteGraphInStore(const std::vector<ManagedObjectID>& roots,
                                                    const std::vector<DeletionHook>& hooks) {
    auto conn = connection();
    if (!conn)
        return conn.error();
    if (saving || processing)
        return coreError(kPersistentStoreSaveError,
                         QStringLiteral("A batch delete was started from within a save"));
    // The set is worked out from the rows in the store alone, so changes still held in memory
    // would be missed by the rules judged here.
    if (owner->hasChanges())
        return coreError(kPersistentStoreSaveError,
                         QStringLiteral("A batch delete needs a context without unsaved changes"));
    // Grouped by root entity because a key identifies a row only within its table, and each table
    // is queried once for its roots.
    std::map<const EntityDescription*, std::vector<qint64>> rootKeys;
    for (const ManagedObjectID& id : roots) {
        const auto key = keyForID(id);
        // A temporary id has no row yet. This is checked before the transaction begins, so a plain
        // return is enough here.
        if (!key || id.isTemporaryID())
            return coreError(kCoreDataError, QStringLiteral("A batch delete needs the ids of saved rows"));
        rootKeys[key->root].push_back(key->value);
    }
    Connection* c = *conn;
    // IMMEDIATE takes the write lock at once. No other connection can then add or change a row
    // between the searches and the deletes, which would make the collected set stale.
    if (auto status = c->exec(QStringLiteral("BEGIN IMMEDIATE")); !status)
        return coreError(kPersistentStoreSaveError,
                         QStringLiteral("The store is busy: %1").arg(status.error().localizedDescription()));
    // Every failure after BEGIN has to leave through here, or the transaction would stay open on
    // the connection. The rollback's own result is dropped so that the caller sees the error that
    // caused it.
    const auto fail = [&](fnd::Error error) -> fnd::Error {
        (void)c->exec(QStringLiteral("ROLLBACK"));
        return error;
    };
    // Runs a "SELECT key, entity" query over the keys; false when it failed.
    const auto select = [&](const QString& sql, const std::vector<qint64>& keys,
                            const std::function<void(qint64, const EntityDescription*)>& row,
                            fnd::Error* error) {
        auto st = c->prepare(sql);
        if (!st) {
            *error = st.error();
            return false;
        }
        (*st)->bindText(1, keysJson(keys));
        // Only SQLITE_DONE means that all rows were read. After any other end the callback may
        // have seen part of them, so callers must give up rather than use what was collected.
        int rc;
        while ((rc = (*st)->step()) == SQLITE_ROW)
            row((*st)->columnInt64(0), model->entityNamed((*st)->columnText(1)));
        if (rc != SQLITE_DONE) {
            *error = c->error(kPersistentStoreSaveError, QStringLiteral("Finding the rows to delete"));
            return false;
        }
        return true;
    };
    fnd::Error error;

    // The roots' rows and everything their cascade rules reach, table by table.
    RowsByTable doomed;
    for (const auto& entry : rootKeys) {
        const EntityDescription* const root = entry.first;
        auto& rows = doomed[root];
        if (!select(
                QStringLiteral("SELECT _pk, _entity FROM %1 WHERE _pk IN (SELECT value FROM json_each(?))")
                    .arg(quoted(root->tableName())),
                entry.second,
                [&](qint64 key, const EntityDescription* entity) { rows[key] = entity ? entity : root; },
                &error))
            return fail(error);
        // The query returns just the rows that exist, so a missing root shows up as a gap: asked
        // for 5 and 8 and given only 5, the whole delete fails. A root named twice is harmless, as
        // the map holds it once.
        for (const qint64 key : entry.second) {
            if (!rows.count(key))
                return fail(coreError(kManagedObjectReferentialIntegrityError,
                                      QStringLiteral("A row to delete does not exist")));
        }
    }
    // The frontier holds the rows whose cascades have not been followed yet. It is a copy, so the
    // set can grow while the frontier is walked.
    RowsByTable frontier = doomed;
    while (!frontier.empty()) {
        RowsByTable next;
        for (const auto& [root, rows] : frontier) {
            const std::vector<qint64> keys = keysOf(rows);
            for (const PropertyDescription* p : relationshipsOfTable(
                     *model, *root, [](const auto& r) { return r.deleteRule() == DeleteRule::Cascade; })) {
                // The set is keyed by root entity, so a destination that is a subentity must be
                // mapped to its root to land in the right table's rows.
                const EntityDescription* target = &p->destinationEntity()->rootEntity();
                auto& known = doomed[target];
                if (!select(
                        targetsQuery(*p), keys,
                        [&](qint64 key, const EntityDescription* entity) {
                            // Only a row new to the set goes into the next round, which is what
                            // ends cycles: if 1 cascades to 2 and 2 back to 1, the second round
                            // finds 1 already known and the frontier becomes empty.
                            if (known.emplace(key, entity ? entity : p->destinationEntity()).second)
                                next[target][key] = known[key];
                        },
                        &error))
                    return fail(error);
            }
        }
        frontier = std::move(next);
    }

    // Deny rules: no row outside the set may still be held.
    for (const auto& [root, rows] : doomed) {
        // Looking up a table in the set by index creates an empty entry, so tables without rows to
        // delete do occur here.
        if (rows.empty())
            continue;
        const std::vector<qint64> keys = keysOf(rows);
        for (const PropertyDescription* p : relationshipsOfTable(
                 *model, *root, [](const auto& r) { return r.deleteRule() == DeleteRule::Deny; })) {
            // This may insert an entry into the map being walked; std::map keeps its iterators and
            // references valid through that.
            const auto& targets = doomed[&p->destinationEntity()->rootEntity()];
            // A deny rule gives way when the held rows are being deleted too: with targets 7 and
            // 9, and only 7 in the set, 9 makes it fail. This needs the finished set, since a
            // target may be reached through another relationship's cascade.
            bool held = false;
            if (!select(
                    targetsQuery(*p), keys,
                    [&](qint64 key, const EntityDescription*) { held = held || !targets.count(key); },
                    &error))
                return fail(error);
            if (held)
                return fail(coreError(kValidationRelationshipDeniedDeleteError,
                                      QStringLiteral("%1 cannot be deleted while its \"%2\" holds objects")
                                          .arg(p->entity().name(), p->name())));
        }
    }

    // Surviving rows whose to-one column names a deleted row lose the reference.
    auto changes = std::make_shared<SaveChanges>();
    changes->storeIdentifier = storeIdentifier;
    changes->coordinator = coordinator.get();
    for (const EntityDescription* e : model->entities()) {
        for (const PropertyDescription* p : e->properties()) {
            // Only a relationship stored as a column can leave a surviving row with a deleted key.
            // Join rows are removed together with the rows further down.
            if (&p->entity() != e || p->storage() != PropertyDescription::Storage::Column)
                continue;
            const auto target = doomed.find(&p->destinationEntity()->rootEntity());
            if (target == doomed.end() || target->second.empty())
                continue;
            // A referring row that is itself being deleted needs no notice of a change and cannot
            // break a required relationship.
            const auto& own = doomed[&e->rootEntity()];
            const std::vector<qint64> keys = keysOf(target->second);
            std::vector<ManagedObjectID> referrers;
            if (!select(
                    QStringLiteral("SELECT _pk, _entity FROM %1 WHERE %2 IN (SELECT value FROM json_each(?))")
                        .arg(quoted(e->tableName()), quoted(p->name())),
                    keys,
                    [&](qint64 key, const EntityDescription* entity) {
                        if (!own.count(key))
                            referrers.push_back(
                                ManagedObjectID::make(entity ? entity : e, key, storeIdentifier));
                    },
                    &error))
                return fail(error);
            if (referrers.empty())
                continue;
            // A required reference cannot be cleared, so one surviving referrer stops the whole
            // delete.
            if (!p->isOptional())
                return fail(coreError(kValidationMissingMandatoryPropertyError,
                                      QStringLiteral("%1.%2 is required").arg(e->name(), p->name())));
            auto st = c->prepare(
                QStringLiteral("UPDATE %1 SET %2 = NULL WHERE %2 IN (SELECT value FROM json_each(?))")
                    .arg(quoted(e->tableName()), quoted(p->name())));
            if (!st)
                return fail(st.error());
            (*st)->bindText(1, keysJson(keys));
            if (auto status = (*st)->run(QStringLiteral("Clearing references to deleted rows")); !status)
                return fail(status.error());
            for (auto& id : referrers) {
                changes->updatedKeys[id] << p->name();
                // A row may lose several references, each found in its own pass. It joins the
                // updated list only with its first key: a second cleared column makes the size 2
                // and adds nothing. The id is moved last, after its uses as a key.
                if (changes->updatedKeys[id].size() == 1)
                    changes->updated.push_back(std::move(id));
            }
        }
    }

    // The objects of the hooks, read whole while their rows are there.
    std::vector<ManagedObjectPtr> prepared;
    for (const DeletionHook& hook : hooks) {
        const EntityDescription* entity = model->entityNamed(hook.entityName);
        if (!entity)
            return fail(coreError(
                kCoreDataError,
                QStringLiteral("A deletion hook names the unknown entity %1").arg(hook.entityName)));
        // The rows found are those of the whole table; the fetch by the hook's entity name and
        // predicate then narrows them.
        const auto rows = doomed.find(&entity->rootEntity());
        if (rows == doomed.end() || rows->second.empty())
            continue;
        // In slices: the key list is one SQL parameter per key, and a store's limit of parameters
        // would otherwise refuse the delete of every large enough account for good.
        QVariantList ids;
        // Fetches the hook's objects among the collected ids and empties the list for the next
        // slice. Without the clearing, later slices would grow past the limit and load objects
        // again.
        const auto fetchSlice = [&]() -> fnd::Status {
            FetchRequest request = FetchRequest::withEntityName(hook.entityName);
            request.predicate = hook.predicate && key(QStringLiteral("self")).in(ids);
            auto objects = fetch(request);
            if (!objects)
                return objects.error();
            prepared.insert(prepared.end(), objects->begin(), objects->end());
            ids.clear();
            return {};
        };
        for (const auto& [key, rowEntity] : rows->second) {
            ids.append(QVariant::fromValue(ManagedObjectID::make(rowEntity, key, storeIdentifier)));
            if (ids.size() >= static_cast<qsizetype>(kKeysPerStatement)) {
                if (auto status = fetchSlice(); !status)
                    return fail(status.error());
            }
        }
        // The remainder after the last full slice: two and a half limits' worth of keys make two
        // fetches in the loop and one here. An exact multiple leaves nothing to fetch.
        if (!ids.isEmpty()) {
            if (auto status = fetchSlice(); !status)
                return fail(status.error());
        }
    }

    // The rows and their join rows.
    qint64 deleted = 0;
    for (const auto& [root, rows] : doomed) {
        if (rows.empty())
            continue;
        const QString json = keysJson(keysOf(rows));
        auto st = c->prepare(QStringLiteral("DELETE FROM %1 WHERE _pk IN (SELECT value FROM json_each(?))")
                                 .arg(quoted(root->tableName())));
        if (!st)
            return fail(st.error());
        (*st)->bindText(1, json);
        if (auto status = (*st)->run(QStringLiteral("Deleting rows")); !status)
            return fail(status.error());
        // Read before the join rows are deleted, so that those statements do not enter the count.
        deleted += c->changes();
        for (const PropertyDescription* p : relationshipsOfTable(*model, *root, [](const auto& r) {
                 return r.storage() == PropertyDescription::Storage::JoinTable;
             })) {
            // Removes the join rows by the column that holds this table's key, using the same key
            // list as the rows themselves.
            auto js =
                c->prepare(QStringLiteral("DELETE FROM %1 WHERE %2 IN (SELECT value FROM json_each(?))")
                               .arg(quoted(p->joinTable()),
                                    p->joinSourceIsFirst() ? QStringLiteral("a") : QStringLiteral("b")));
            if (!js)
                return fail(js.error());
            (*js)->bindText(1, json);
            if (auto status = (*js)->run(QStringLiteral("Deleting join rows")); !status)
                return fail(status.error());
        }
        // Each id carries the row's own entity, not the table's root entity.
        for (const auto& [key, entity] : rows)
            changes->deleted.push_back(ManagedObjectID::make(entity, key, storeIdentifier));
    }
    // A commit can fail as well, for instance on a full disk; the transaction is then rolled back
    // and neither the hooks nor the merge run.
    if (auto status = c->exec(QStringLiteral("COMMIT")); !status)
        return fail(status.error());

    // The store no longer holds the rows: the hooks run, the objects leave, everyone hears of it once.
    for (const auto& o : prepared) {
        // Running one hook may affect other objects, so each is checked for still belonging to
        // this context just before its turn.
        if (o->core_ == this)
            o->prepareForDeletion();
    }
    // The merge reads the changes before their ownership passes to lastSave_, and the notification
    // goes out last, when the context already reflects the delete.
    merge(*changes);
    lastSave_ = std::move(changes);
    postDidSave();
    return deleted;
}

} // namespace store::detail

namespace store {

fnd::Result<qint64> deleteObjectGraphsInStore(ManagedObjectContext& context,
                                              const std::vector<ManagedObjectID>& roots,
                                              const std::vector<DeletionHook>& hooks) {
    return detail::Access::core(context).deleteGraphInStore(roots, hooks);
}

} // namespace store
