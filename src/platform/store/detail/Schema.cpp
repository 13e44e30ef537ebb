/*
 * Maps a managed object model onto SQLite tables and brings a store file into line with that
 * mapping. Constructing a StoreLayout works out in memory which table and column hold each
 * property. prepareSchema then compares that layout with what the file holds, gathers the
 * differing DDL as a list of statements, and runs it with the metadata, sort keys and version
 * stamp in one transaction. The constructor must come first, since prepareSchema walks the tables
 * it filled in. sortKeysCurrent depends on the collation version that a successful prepareSchema
 * leaves behind.
 */
#include "platform/store/detail/Schema.h"

#include "platform/foundation/Codec.h"
#include "platform/foundation/Collation.h"
#include "platform/foundation/Date.h"
#include "platform/store/StoreError.h"
#include "platform/store/detail/Sqlite.h"

#include <QtCore/QSet>
#include <map>
#include <sqlite3.h>

namespace store::detail {

namespace {

// Used where the file is refused as it stands: it holds foreign tables, belongs to another model,
// comes from a newer version, or needs changes while migration is off. A step that fails while
// changing the file goes through migrationError instead.
fnd::Error incompatible(const QString& text) {
    return fnd::Error::withDescription(QString::fromUtf16(fnd::kCocoaErrorDomain),
                                       kPersistentStoreIncompatibleVersionHashError, text);
}

// A failed step of bringing a store up to date, with the failure under it.
fnd::Error migrationError(const QString& text, const fnd::Error& underlying) {
    return fnd::Error(QString::fromUtf16(fnd::kCocoaErrorDomain), kMigrationError,
                      {{QString::fromUtf16(fnd::kLocalizedDescriptionKey), text},
                       {QString::fromUtf16(fnd::kUnderlyingErrorKey), QVariant::fromValue(underlying)}});
}

// The SQL literal of an attribute's default, for columns added to existing tables.
QString defaultLiteral(const PropertyDescription& p) {
    // An empty result means no DEFAULT clause. An empty text default is still distinguishable from
    // that, because its literal is the two quotes.
    const QVariant& v = p.defaultValue();
    if (!v.isValid())
        return {};
    switch (p.attributeType()) {
    case AttributeType::Integer16:
    case AttributeType::Integer32:
    case AttributeType::Integer64:
        return QString::number(v.toLongLong());
    case AttributeType::Boolean:
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case AttributeType::Double:
    case AttributeType::Float:
        // 17 significant digits are enough for a double to survive the trip through text: 0.1 is
        // written as 0.10000000000000001 and reads back as the same value.
        return QString::number(v.toDouble(), 'g', 17);
    case AttributeType::String: {
        QString text = v.toString();
        // Doubling the quotes keeps the text inside its literal: O'Brien becomes 'O''Brien'.
        text.replace(QLatin1Char('\''), QStringLiteral("''"));
        return QLatin1Char('\'') + text + QLatin1Char('\'');
    }
    case AttributeType::Date:
        return QString::number(v.value<fnd::Date>().msecsSinceEpoch());
    case AttributeType::Binary:
        return QStringLiteral("X'%1'").arg(QString::fromLatin1(v.toByteArray().toHex()));
    case AttributeType::Transformable: {
        // Without a transformer, or when it gives no bytes, the column is added with no default
        // and existing rows read as NULL.
        const auto transformer = valueTransformerNamed(p.valueTransformerName());
        if (!transformer)
            return {};
        const auto bytes = transformer->transform(v);
        return bytes ? QStringLiteral("X'%1'").arg(QString::fromLatin1(bytes->toHex())) : QString();
    }
    }
    return {};
}

// An index the schema should have. prepareSchema collects these first and compares them with the
// file's own indexes afterwards, so the same index may be asked for more than once.
struct IndexSpec {
    QString name;
    QString table;
    QStringList columns;
    // Only rows with a value in the first column: most rows of a table hold none of most of its
    // relationships, and a look-up by value never asks for the rows without one (a comparison with a
    // value implies one, so SQLite uses the index for it; a test for nil reads the table).
    bool partial = false;

    // The text is compared literally with the statement SQLite keeps in sqlite_master, so its
    // wording is part of the file format. Changing even a space here makes every existing index
    // look different: each is dropped and made again, or the store is refused when migration is
    // off.
    QString createStatement() const {
        QStringList cols;
        for (const auto& c : columns)
            cols << quoted(c);
        QString sql = QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
                          .arg(quoted(name), quoted(table), cols.join(QStringLiteral(", ")));
        // The condition names the first column, so a partial index needs at least one; the ones
        // asked for here have exactly one.
        if (partial)
            sql += QStringLiteral(" WHERE %1 IS NOT NULL").arg(quoted(columns.front()));
        return sql;
    }
};

// Every row's sort keys made again from its texts (read first, then written, one row at a time).
fnd::Status remakeSortKeys(Connection& connection, const TableLayout& table) {
    // The table must have at least one sort-keyed text, or both statements would be malformed; the
    // caller skips tables without any. The two lists and each row's keys follow the order of
    // sortKeyed, which is what pairs a text with its key column.
    QStringList texts, sets;
    for (const auto* p : table.sortKeyed) {
        texts << quoted(p->name());
        sets << quoted(sortKeyColumn(*p)) + QStringLiteral(" = ?");
    }
    // The new keys of the whole table are held here until the SELECT is finished, because SQLite
    // does not define whether a row changed during a read is met again by that read. Memory use
    // therefore grows with the number of rows.
    std::vector<std::pair<qint64, std::vector<QVariant>>> rows;
    {
        auto st = connection.prepare(QStringLiteral("SELECT _pk, %1 FROM %2")
                                         .arg(texts.join(QStringLiteral(", ")), quoted(table.name)));
        if (!st)
            return st.error();
        int rc;
        while ((rc = (*st)->step()) == SQLITE_ROW) {
            std::vector<QVariant> keys;
            // Result column 0 is _pk, so the text of sortKeyed[i] is at i + 1.
            for (int i = 0; i < int(table.sortKeyed.size()); ++i)
                keys.push_back((*st)->columnIsNull(i + 1) ? QVariant()
                                                          : sortKeyValue((*st)->columnText(i + 1)));
            rows.emplace_back((*st)->columnInt64(0), std::move(keys));
        }
        if (rc != SQLITE_DONE)
            return connection.error(kFileReadCorruptFileError,
                                    QStringLiteral("Reading the sorted texts failed"));
    }
    auto st = connection.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE _pk = ?")
                                     .arg(quoted(table.name), sets.join(QStringLiteral(", "))));
    if (!st)
        return st.error();
    // One prepared statement serves all the rows and is rewound after each, as SQLite refuses new
    // bindings on a statement that has been stepped and not reset. With two keys, they go to
    // parameters 1 and 2 and _pk to parameter 3.
    for (const auto& [pk, keys] : rows) {
        int n = 1;
        for (const QVariant& key : keys)
            (*st)->bind(n++, key);
        (*st)->bindInt64(n, pk);
        if (auto status = (*st)->run(QStringLiteral("Writing a row's sort keys")); !status)
            return status;
        (*st)->rewind();
    }
    return {};
}

} // namespace

// The declared type has to suit the literals of defaultLiteral: dates are whole milliseconds and
// booleans 0 or 1, hence INTEGER, while transformables are stored as bytes. A relationship's
// column has the same type as _pk.
QString sqlTypeOf(const PropertyDescription& p) {
    if (p.isRelationship())
        return QStringLiteral("INTEGER");
    switch (p.attributeType()) {
    case AttributeType::Integer16:
    case AttributeType::Integer32:
    case AttributeType::Integer64:
    case AttributeType::Boolean:
    case AttributeType::Date:
        return QStringLiteral("INTEGER");
    case AttributeType::Double:
    case AttributeType::Float:
        return QStringLiteral("REAL");
    case AttributeType::String:
        return QStringLiteral("TEXT");
    case AttributeType::Binary:
    case AttributeType::Transformable:
        return QStringLiteral("BLOB");
    }
    return QStringLiteral("BLOB");
}

// Table creation, added columns, indexes and remakeSortKeys all take the name from here: a text
// called title has its key in _sortkey_title. With another prefix, existing stores would be given
// new key columns and have every key made again.
QString sortKeyColumn(const PropertyDescription& p) {
    return QStringLiteral("_sortkey_") + p.name();
}

// A missing text and a text for which the collation gives no key both yield an invalid QVariant.
// An empty text is still a value and does go to the collation.
QVariant sortKeyValue(const QVariant& text) {
    if (!text.isValid())
        return {};
    auto key = fnd::localizedStandardSortKey(text.toString());
    return key ? QVariant(*key) : QVariant();
}

// The layout keeps pointers to the model's entity and property descriptions, so these must outlive
// it. A root and all its descendants share one table, named after the root.
StoreLayout::StoreLayout(const ManagedObjectModel& model) {
    for (const EntityDescription* root : model.rootEntities()) {
        TableLayout& table = tables_[root];
        table.root = root;
        table.name = root->name();
        // selfAndDescendants counts the root itself, so a size of 1 means no sub-entities.
        table.hasSubentities = root->selfAndDescendants().size() > 1;
        for (const EntityDescription* e : root->selfAndDescendants()) {
            for (const PropertyDescription* p : e->properties()) {
                // A name already met in this hierarchy adds no second column; the first
                // description found stands for it in the table.
                if (!p->hasColumn() || table.columnIndex.contains(p->name()))
                    continue;
                table.columnIndex.insert(p->name(), static_cast<int>(table.columns.size()));
                table.columns.push_back(p);
                if (p->isAttribute() && p->hasSortKey())
                    table.sortKeyed.push_back(p);
            }
        }
        // The order is relied on when reading rows: _pk is result column 0, _entity is 1, and
        // columns[i] is i + 2, so a property with columnIndex 3 is read from result column 5. The
        // sort key columns are left out, as they serve ordering and not values.
        table.selectList = QStringLiteral("t0._pk, t0._entity");
        for (const auto* p : table.columns)
            table.selectList += QStringLiteral(", t0.") + quoted(p->name());
        table.quotedName = quoted(table.name);
    }
    // This second pass starts once all tables are complete, since it takes their addresses and
    // looks up final column indexes. Each entity gets its own property descriptions, paired with
    // their position in the shared table.
    for (const EntityDescription* e : model.entities()) {
        EntityLayout& layout = entities_[e];
        layout.table = &tables_.at(&e->rootEntity());
        for (const PropertyDescription* p : e->properties()) {
            if (p->hasColumn())
                layout.columns.emplace_back(layout.table->columnIndex.value(p->name()), p);
        }
    }
}

// The collation version is asked for at every call, so a change of it while the store is open
// turns the answer to false. The stored version is empty when the model has no sort-keyed texts,
// which also gives false.
bool StoreLayout::sortKeysCurrent() const {
    return !sortKeysMixed_.load(std::memory_order_relaxed) && !sortKeyVersion_.isEmpty() &&
           sortKeyVersion_ == fnd::localizedStandardSortKeyVersion();
}

// Returns the store's identifier, newly made or read from the file. Everything from the first read
// to the version stamp happens in one transaction, so a failure at any step leaves the file as it
// was. With migrate off, an existing store whose schema needs a statement is refused.
fnd::Result<QString> StoreLayout::prepareSchema(Connection& connection, const ManagedObjectModel& model,
                                                bool migrate) {
    // The first read of the file: a damaged or foreign file fails here.
    auto status = connection.exec(QStringLiteral("BEGIN IMMEDIATE"));
    // No transaction is open yet, so this is the one failure that returns without a rollback.
    if (!status)
        return status.error();
    // Callers build their error before this runs, so connection.error still describes the failed
    // step and not the ROLLBACK. The result of the ROLLBACK is dropped in favour of that first
    // error.
    auto fail = [&](fnd::Error error) -> fnd::Result<QString> {
        (void)connection.exec(QStringLiteral("ROLLBACK"));
        return error;
    };

    QSet<QString> tables;
    // The file's indexes by name, with their table and the statement that made them (SQLite's
    // automatic indexes of primary keys have none and are left alone).
    struct ExistingIndex {
        QString table;
        QString sql;
    };
    std::map<QString, ExistingIndex> indexes;
    {
        auto st = connection.prepare(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master"));
        if (!st)
            return fail(st.error());
        int rc;
        while ((rc = (*st)->step()) == SQLITE_ROW) {
            const QString type = (*st)->columnText(0);
            if (type == u"table")
                tables.insert((*st)->columnText(1));
            else if (type == u"index" && !(*st)->columnIsNull(3))
                indexes.emplace((*st)->columnText(1),
                                ExistingIndex{(*st)->columnText(2), (*st)->columnText(3)});
        }
        // step ends the loop on a failure as well as at the last row. Without this check, a
        // half-read schema would pass for a complete one and existing tables would be created
        // again.
        if (rc != SQLITE_DONE)
            return fail(connection.error(kFileReadCorruptFileError,
                                         QStringLiteral("Reading the store's schema failed")));
    }

    QString identifier;
    QString storedSortKeyVersion;
    qint64 storeVersion = 0;
    // A new, empty file lists no tables and counts as fresh. So does a file with other tables but
    // no _store_metadata, which is why those are looked for next.
    const bool fresh = !tables.contains(QStringLiteral("_store_metadata"));
    if (fresh) {
        for (const auto& t : tables) {
            // SQLite reserves the sqlite_ prefix for its own tables, such as sqlite_stat1, so
            // these do not make the file a foreign one.
            if (!t.startsWith(u"sqlite_"))
                return fail(
                    incompatible(QStringLiteral("The file holds tables of something else (\"%1\")").arg(t)));
        }
        identifier = fnd::createUuidString();
    } else {
        auto st = connection.prepare(QStringLiteral("SELECT key, value FROM _store_metadata"));
        if (!st)
            return fail(st.error());
        QString modelName;
        int rc;
        while ((rc = (*st)->step()) == SQLITE_ROW) {
            const QString k = (*st)->columnText(0);
            if (k == u"identifier")
                identifier = (*st)->columnText(1);
            else if (k == u"model")
                modelName = (*st)->columnText(1);
            else if (k == u"sortKeyVersion")
                storedSortKeyVersion = (*st)->columnText(1);
        }
        if (rc != SQLITE_DONE)
            return fail(connection.error(kFileReadCorruptFileError,
                                         QStringLiteral("Reading the store's metadata failed")));
        if (modelName != model.name() || identifier.isEmpty())
            return fail(incompatible(QStringLiteral("The store belongs to the model \"%1\", not \"%2\"")
                                         .arg(modelName, model.name())));
        // user_version is a number in the database header that SQLite leaves to the application;
        // it is 0 until set.
        auto version = connection.prepare(QStringLiteral("PRAGMA user_version"));
        if (!version)
            return fail(version.error());
        if ((*version)->step() != SQLITE_ROW)
            return fail(connection.error(kFileReadCorruptFileError,
                                         QStringLiteral("Reading the store's version failed")));
        storeVersion = (*version)->columnInt64(0);
        // Only a newer store is turned away. With a model at version 3, a store at 2 goes on and
        // is brought up to date, while one at 4 fails here before anything is changed.
        if (storeVersion > model.versionNumber())
            return fail(incompatible(
                QStringLiteral("The store was written by version %1 of the model \"%2\"; this is version %3")
                    .arg(storeVersion)
                    .arg(model.name())
                    .arg(model.versionNumber())));
    }

    // What the schema must hold.
    QStringList statements;
    // These come first in the list because the metadata and sort key version are written once the
    // list has run.
    if (fresh) {
        statements << QStringLiteral("CREATE TABLE _store_metadata (key TEXT PRIMARY KEY, value TEXT)")
                   << QStringLiteral(
                          "CREATE TABLE _store_sequence (name TEXT PRIMARY KEY, value INTEGER NOT NULL)");
    }
    std::vector<IndexSpec> wantedIndexes;
    bool newSortKeyColumns = false;
    for (const auto& [root, table] : tables_) {
        const QString q = quoted(table.name);
        if (!tables.contains(table.name)) {
            QString create =
                QStringLiteral("CREATE TABLE %1 (_pk INTEGER PRIMARY KEY, _entity TEXT NOT NULL").arg(q);
            for (const auto* p : table.columns)
                create += QStringLiteral(", %1 %2").arg(quoted(p->name()), sqlTypeOf(*p));
            for (const auto* p : table.sortKeyed)
                create += QStringLiteral(", %1 BLOB").arg(quoted(sortKeyColumn(*p)));
            create += QLatin1Char(')');
            statements << create;
        } else {
            QSet<QString> existing;
            auto st = connection.prepare(QStringLiteral("SELECT name FROM pragma_table_info(?)"));
            if (!st)
                return fail(st.error());
            (*st)->bindText(1, table.name);
            int rc;
            while ((rc = (*st)->step()) == SQLITE_ROW)
                existing.insert((*st)->columnText(0));
            if (rc != SQLITE_DONE)
                return fail(connection.error(kFileReadCorruptFileError,
                                             QStringLiteral("Reading a table's columns failed")));
            // Columns are matched by name and only ever added; one the model no longer names stays
            // in the table with its data.
            for (const auto* p : table.columns) {
                if (existing.contains(p->name()))
                    continue;
                QString add = QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                                  .arg(q, quoted(p->name()), sqlTypeOf(*p));
                // SQLite gives existing rows the DEFAULT of an added column: a Boolean defaulting
                // to true is added with DEFAULT 1, and old rows then read as 1. Relationships get
                // no default, so old rows hold NULL.
                const QString literal = p->isAttribute() ? defaultLiteral(*p) : QString();
                if (!literal.isEmpty())
                    add += QStringLiteral(" DEFAULT ") + literal;
                statements << add;
            }
            for (const auto* p : table.sortKeyed) {
                if (existing.contains(sortKeyColumn(*p)))
                    continue;
                // The added key column is NULL in every existing row, so the flag has
                // remakeSortKeys run even when the collation version is unchanged.
                statements
                    << QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 BLOB").arg(q, quoted(sortKeyColumn(*p)));
                newSortKeyColumns = true;
            }
        }
        // An index naming an attribute with a sort key holds the key: it serves the sorts.
        const TableLayout& layout = table; // clang 14 lambdas cannot capture structured bindings
        // For example, a compound index over folder and title, where title has a sort key, covers
        // folder and _sortkey_title. The index is still named after the properties, and a name
        // without a column in the table is passed through as it is.
        const auto indexColumn = [&layout](const QString& name) {
            const int column = layout.columnIndex.value(name, -1);
            const PropertyDescription* p = column >= 0 ? layout.columns[size_t(column)] : nullptr;
            return p && p->isAttribute() && p->hasSortKey() ? sortKeyColumn(*p) : name;
        };
        // Without sub-entities every row has the same _entity, and an index on it would narrow
        // nothing.
        if (table.hasSubentities)
            wantedIndexes.push_back(
                {table.name + QStringLiteral("__entity"), table.name, {QStringLiteral("_entity")}});
        for (const auto* p : table.columns) {
            // A to-one's index, and that of an attribute only a sub-entity has, skip the rows
            // without a value (for a sub-entity's attribute: every row of the other entities).
            const bool partial = p->isRelationship() || &p->entity() != root;
            if (p->isRelationship() || p->isIndexed())
                wantedIndexes.push_back({table.name + QLatin1Char('_') + p->name(),
                                         table.name,
                                         {indexColumn(p->name())},
                                         partial});
        }
        // Sub-entities' compound indexes go on the root's table, where their columns are. An index
        // listed by several entities has the same name each time and is made once, by way of
        // seenIndexes below.
        for (const EntityDescription* e : root->selfAndDescendants()) {
            for (const auto& compound : e->compoundIndexes()) {
                QStringList columns;
                for (const QString& name : compound)
                    columns << indexColumn(name);
                wantedIndexes.push_back(
                    {table.name + QLatin1Char('_') + compound.join(QLatin1Char('_')), table.name, columns});
            }
        }
    }
    QSet<QString> joinTables;
    for (const EntityDescription* e : model.entities()) {
        for (const PropertyDescription* p : e->properties()) {
            // Several properties can name the same join table, as the two sides of a many-to-many
            // relationship do; it is created and indexed once.
            if (p->storage() != PropertyDescription::Storage::JoinTable ||
                joinTables.contains(p->joinTable()))
                continue;
            joinTables.insert(p->joinTable());
            // WITHOUT ROWID stores the rows in primary key order, so a look-up by a reads the
            // table itself. The index on b and a below answers the opposite direction, and holds
            // both columns, so it need not go back to the table.
            if (!tables.contains(p->joinTable()))
                statements << QStringLiteral("CREATE TABLE %1 (a INTEGER NOT NULL, b INTEGER NOT NULL, "
                                             "PRIMARY KEY (a, b)) WITHOUT ROWID")
                                  .arg(quoted(p->joinTable()));
            wantedIndexes.push_back({p->joinTable() + QStringLiteral("_b"),
                                     p->joinTable(),
                                     {QStringLiteral("b"), QStringLiteral("a")}});
        }
    }
    // Indexes an earlier version made on the model's tables that the model no longer asks for go,
    // and one made otherwise than the model now asks is made again (indexes hold no data of their
    // own); indexes of other tables in the file are left alone.
    QSet<QString> seenIndexes;
    // Three cases follow: an index with the same statement is kept, one with the same name but
    // another statement is dropped and created again, and a missing one is created. These come
    // after the table statements, so the tables and columns they name exist by then.
    for (const auto& index : wantedIndexes) {
        if (seenIndexes.contains(index.name))
            continue;
        seenIndexes.insert(index.name);
        const QString create = index.createStatement();
        const auto existing = indexes.find(index.name);
        if (existing != indexes.end() && existing->second.sql == create)
            continue;
        if (existing != indexes.end())
            statements << QStringLiteral("DROP INDEX %1").arg(quoted(index.name));
        statements << create;
    }
    QSet<QString> modelTables = joinTables;
    for (const auto& [root, table] : tables_)
        modelTables.insert(table.name);
    for (const auto& [name, index] : indexes) {
        // Put at the front, so that obsolete indexes are gone before any table is altered or new
        // index built.
        if (!seenIndexes.contains(name) && modelTables.contains(index.table))
            statements.prepend(QStringLiteral("DROP INDEX %1").arg(quoted(name)));
    }

    // A fresh file is exempt, as creating its schema is not a migration. For an existing one, any
    // difference counts, even a single obsolete index.
    if (!fresh && !statements.isEmpty() && !migrate)
        return fail(incompatible(
            QStringLiteral("The store's schema differs from the model \"%1\" and migration is off")
                .arg(model.name())));

    for (const auto& sql : statements) {
        status = connection.exec(sql);
        if (!status)
            return fail(migrationError(QStringLiteral("Updating the store's schema failed"), status.error()));
    }
    if (fresh) {
        auto st = connection.prepare(QStringLiteral(
            "INSERT INTO _store_metadata (key, value) VALUES ('identifier', ?), ('model', ?)"));
        if (!st)
            return fail(st.error());
        (*st)->bindText(1, identifier);
        (*st)->bindText(2, model.name());
        status = (*st)->run(QStringLiteral("Writing the store's metadata"));
        if (!status)
            return fail(status.error());
    }
    // The sort keys, made for every row where a key column is new or the collation is another.
    bool hasSortKeys = false;
    for (const auto& [root, table] : tables_)
        hasSortKeys = hasSortKeys || !table.sortKeyed.empty();
    // Stays empty when no table has sort-keyed texts; sortKeysCurrent then answers false.
    const QString sortKeyVersion = hasSortKeys ? fnd::localizedStandardSortKeyVersion() : QString();
    // This and the next condition differ on purpose. A new key column under an unchanged collation
    // remakes the keys but leaves the recorded version alone; a changed collation does both; a
    // fresh store has no rows to remake and only records the version. A changed collation adds no
    // statement to the list, so this also runs with migration off.
    if (hasSortKeys && !fresh && (newSortKeyColumns || storedSortKeyVersion != sortKeyVersion)) {
        for (const auto& [root, table] : tables_) {
            if (table.sortKeyed.empty())
                continue;
            status = remakeSortKeys(connection, table);
            if (!status)
                return fail(
                    migrationError(QStringLiteral("Making the store's sort keys failed"), status.error()));
        }
    }
    if (hasSortKeys && (fresh || storedSortKeyVersion != sortKeyVersion)) {
        auto st = connection.prepare(QStringLiteral(
            "INSERT OR REPLACE INTO _store_metadata (key, value) VALUES ('sortKeyVersion', ?)"));
        if (!st)
            return fail(st.error());
        (*st)->bindText(1, sortKeyVersion);
        status = (*st)->run(QStringLiteral("Writing the store's metadata"));
        if (!status)
            return fail(status.error());
    }
    if (storeVersion != model.versionNumber())
        status = connection.exec(QStringLiteral("PRAGMA user_version=%1").arg(model.versionNumber()));
    // Every earlier failure has returned, so status is an error here only if the stamp failed; the
    // COMMIT is then skipped and the rollback follows.
    if (status)
        status = connection.exec(QStringLiteral("COMMIT"));
    if (!status)
        return fail(status.error());
    // Set only after the COMMIT, so a rolled-back run never claims keys the file does not have. It
    // is written without a lock, so other threads must not call sortKeysCurrent until this method
    // has returned.
    sortKeyVersion_ = sortKeyVersion;
    return identifier;
}

} // namespace store::detail
