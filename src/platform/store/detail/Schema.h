// How a model is laid out in SQLite tables, and creating or bringing up to date a store's schema.
//
// - One table per root entity, named after it: "_pk" INTEGER PRIMARY KEY, "_entity" TEXT (the row's
//   entity), then one column per stored attribute and per Column to-one of every entity of the
//   family, named after the property.
// - One table per join-table relationship pair, "_join_<Entity>_<relationship>", columns "a" (the
//   owning side's key) and "b".
// - A String attribute with a sort key (PropertyDescription::hasSortKey) has a second column,
//   "_sortkey_<name>" BLOB: the collation key of its value for localized standard sorts
//   (fnd::localizedStandardSortKey in the process's locale, NULL for nil), which orders bytewise as
//   the collation does; an index that names the attribute holds this column in its place.
// - "_store_metadata" (key, value): "identifier" (UUID), "model" (the model's name) and, in a store
//   with sort keys, "sortKeyVersion" (fnd::localizedStandardSortKeyVersion when the keys were made).
// - "_store_sequence" (name, value): the last key handed out per table; keys are never reused.
// - PRAGMA user_version: the model's version.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/store/Model.h"

#include <QtCore/QHash>
#include <QtCore/QString>
#include <atomic>
#include <map>
#include <memory>
#include <vector>

namespace store::detail {

class Connection;

struct TableLayout {
    const EntityDescription* root = nullptr;
    QString name;                                      // unquoted
    std::vector<const PropertyDescription*> columns;   // after _pk and _entity: select column = 2 + i
    QHash<QString, int> columnIndex;                   // property name -> index in `columns`
    std::vector<const PropertyDescription*> sortKeyed; // the columns with a sort key column
    bool hasSubentities = false;
    // What every read of whole rows selects, made once: "t0._pk, t0._entity, t0."col", ...", and the
    // table's name quoted.
    QString selectList;
    QString quotedName;
};

struct EntityLayout {
    const TableLayout* table = nullptr;
    // The entity's own and inherited columns: (index in table columns, property).
    std::vector<std::pair<int, const PropertyDescription*>> columns;
};

class StoreLayout {
public:
    explicit StoreLayout(const ManagedObjectModel& model);
    const TableLayout& table(const EntityDescription& entity) const {
        return tables_.at(&entity.rootEntity());
    }
    const EntityLayout& entity(const EntityDescription& entity) const { return entities_.at(&entity); }

    // Creates or checks and updates the schema inside one transaction; answers the store identifier.
    // In the same transaction, the sort keys of every row are made when a sort key column is new or
    // the keys were made under another collation than the process's (its locale or ICU's version):
    // the file is brought up to date whole or, on any failure, left as it was.
    fnd::Result<QString> prepareSchema(Connection& connection, const ManagedObjectModel& model, bool migrate);

    // Whether the stored sort keys order as the process's collation does now (the collation they
    // were made under at opening is still in force); else sorts compare the texts.
    bool sortKeysCurrent() const;
    // What the stored keys were made under (empty without sort keys or collation data).
    const QString& sortKeyVersion() const { return sortKeyVersion_; }
    // A save wrote keys under another collation than the one at opening: the stored keys are of
    // two collations until the next opening remakes them, even if the first one comes back.
    void noteSortKeysMixed() const { sortKeysMixed_.store(true, std::memory_order_relaxed); }

private:
    QString sortKeyVersion_;
    mutable std::atomic<bool> sortKeysMixed_{false};
    std::map<const EntityDescription*, TableLayout> tables_;
    std::map<const EntityDescription*, EntityLayout> entities_;
};

QString sqlTypeOf(const PropertyDescription& property);
// "_sortkey_<name>" (unquoted).
QString sortKeyColumn(const PropertyDescription& property);
// The stored key of a value (a text or nil): the collation key as a blob, else NULL.
QVariant sortKeyValue(const QVariant& text);

} // namespace store::detail
