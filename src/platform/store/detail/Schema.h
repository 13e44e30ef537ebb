// How a model is laid out in SQLite tables, and creating or bringing up to date a store's schema.
//
// - One table per root entity, named after it: "_pk" INTEGER PRIMARY KEY, "_entity" TEXT (the row's
//   entity), then one column per stored attribute and per Column to-one of every entity of the
//   family, named after the property.
// - One table per join-table relationship pair, "_join_<Entity>_<relationship>", columns "a" (the
//   owning side's key) and "b".
// - "_store_metadata" (key, value): "identifier" (UUID) and "model" (the model's name).
// - "_store_sequence" (name, value): the last key handed out per table; keys are never reused.
// - PRAGMA user_version: the model's version.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/store/Model.h"

#include <QtCore/QHash>
#include <QtCore/QString>
#include <memory>
#include <vector>

namespace store::detail {

class Connection;

struct TableLayout {
    const EntityDescription* root = nullptr;
    QString name;                                    // unquoted
    std::vector<const PropertyDescription*> columns; // after _pk and _entity: select column = 2 + i
    QHash<QString, int> columnIndex;                 // property name -> index in `columns`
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
    fnd::Result<QString> prepareSchema(Connection& connection, const ManagedObjectModel& model,
                                       bool migrate) const;

private:
    std::map<const EntityDescription*, TableLayout> tables_;
    std::map<const EntityDescription*, EntityLayout> entities_;
};

QString sqlTypeOf(const PropertyDescription& property);

} // namespace store::detail
