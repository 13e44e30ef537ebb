// Predicates and sort descriptors resolved against a model: turned into SQL with bound values, and
// evaluated in memory with the same semantics (see Predicate.h).
#pragma once

#include "platform/foundation/Error.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/Model.h"
#include "platform/store/Predicate.h"

#include <QtCore/QString>
#include <QtCore/QVariant>
#include <vector>

namespace store::detail {

struct ContextCore;
class StoreLayout;

struct KeyPath {
    std::vector<const PropertyDescription*> steps;
    bool self = false;
    bool count = false; // ends with "@count" after a to-many step
    int toManyAt = -1;  // the step that is a to-many relationship
};

// Resolves "a.b.c" from `entity`. To-many steps are allowed only when `allowToMany` (ANY) or when
// followed by "@count".
fnd::Result<KeyPath> resolveKeyPath(const EntityDescription& entity, const QString& keyPath,
                                    bool allowToMany);

struct CompiledNode {
    Predicate::Kind kind = Predicate::Kind::True;
    KeyPath path;
    ComparisonOperator op = ComparisonOperator::EqualTo;
    int options = 0;
    bool objectComparison = false; // the path ends at an object (relationship or self)
    bool nilOperand = false;
    QVariant operand;            // SQL form: qint64, double, QString, QByteArray
    std::vector<QVariant> list;  // In: SQL forms, nils left out
    ObjectKey key;               // objectComparison: the operand's key (null key for nil)
    std::vector<ObjectKey> keys; // objectComparison with In
    std::vector<CompiledNode> children;
};

fnd::Result<CompiledNode> compilePredicate(const Predicate& predicate, const EntityDescription& entity,
                                           const QString& storeIdentifier);

struct CompiledSort {
    KeyPath path;
    bool ascending = true;
    SortComparator comparator = SortComparator::Compare;
};

fnd::Result<std::vector<CompiledSort>> compileSorts(const std::vector<SortDescriptor>& sorts,
                                                    const EntityDescription& entity);

// Whether the sort is a localized standard one of a text that keeps a sort key: while the store's
// keys are current (StoreLayout::sortKeysCurrent) SQL orders by the key column.
bool sortUsesStoredKey(const CompiledSort& sort);

// The parts of a SELECT over `entity`'s table (alias t0): FROM with joins, WHERE (entity filter and
// predicate), ORDER BY (sorts, then the key), and the values to bind in order.
struct SqlQuery {
    QString from;
    QString where;
    QString orderBy;
    std::vector<QVariant> binds;
    bool joined = false; // joins may repeat rows
};

SqlQuery buildSql(const StoreLayout& layout, const EntityDescription& entity, bool includesSubentities,
                  const CompiledNode* predicate, const std::vector<CompiledSort>& sorts);

// In memory, on the object's current values.
bool evaluate(const CompiledNode& node, ManagedObject& object, ContextCore& core);
// -1, 0 or 1 by the sorts, then by key (saved objects by key, then unsaved ones in insertion order).
int compareObjects(const std::vector<CompiledSort>& sorts, ManagedObject& a, ManagedObject& b,
                   ContextCore& core);

// An attribute's canonical value in its SQL form (bool as 0/1, dates as milliseconds, transformables
// as bytes; nullopt when a transformable cannot be turned into bytes).
std::optional<QVariant> sqlValueOf(const PropertyDescription& property, const QVariant& value);

} // namespace store::detail
