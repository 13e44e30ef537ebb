/*
 * Turns predicates and sort descriptors into compiled nodes, then runs those either as SQLite text
 * or directly on objects in memory. compilePredicate and compileSorts resolve key paths and check
 * operand types first, so later stages assume well-formed input and report no errors. buildSql
 * writes FROM, WHERE and ORDER BY with positional binds, while evaluate and compareObjects walk
 * live objects through ContextCore. The two routes are meant to agree on nil, text folding and
 * ordering, so a change in one usually needs its counterpart in the other.
 */
#include "platform/store/detail/Query.h"

#include "platform/foundation/Escaping.h"
#include "platform/store/StoreError.h"
#include "platform/store/detail/ContextCore.h"
#include "platform/store/detail/Schema.h"
#include "platform/store/detail/Sqlite.h"
#include "platform/store/detail/TextOps.h"
#include "platform/store/detail/Values.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <algorithm>
#include <cstring>

namespace store::detail {

namespace {

// A text appended to `json` as a JSON string: one of printable ASCII that needs no escape (an item
// id, mostly) as it is, any other through the escaping function.
void appendJsonString(QString& json, const QString& text) {
    // An empty text counts as plain and is appended as two quotes. One character outside the
    // range, such as an accented letter, sends the whole text to the escaping function, whose
    // result is appended without further quotes.
    const bool plain = std::all_of(text.begin(), text.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return u >= 0x20 && u < 0x7f && u != u'"' && u != u'\\' && u != u'<';
    });
    if (!plain) {
        json += fnd::javaScriptStringLiteral(text);
        return;
    }
    json += u'"';
    json += text;
    json += u'"';
}

// The longest IN list written with one placeholder per value. A list of 500 gives 500 binds; one
// of 501 is bound as a single JSON text read through json_each.
constexpr int kMaxInlineListSize = 500;

fnd::Error queryError(const QString& text) {
    return fnd::Error::withDescription(QString::fromUtf16(fnd::kCocoaErrorDomain), kCoreDataError, text);
}

bool isTextOperator(ComparisonOperator op) {
    return op == ComparisonOperator::BeginsWith || op == ComparisonOperator::EndsWith ||
           op == ComparisonOperator::Contains || op == ComparisonOperator::Like;
}

bool isOrdered(ComparisonOperator op) {
    return op == ComparisonOperator::LessThan || op == ComparisonOperator::LessThanOrEqualTo ||
           op == ComparisonOperator::GreaterThan || op == ComparisonOperator::GreaterThanOrEqualTo;
}

// Bool counts as a number here, which lets true be compared with an integer attribute as 1.
bool isNumeric(const QVariant& v) {
    const int t = v.typeId();
    return t == QMetaType::LongLong || t == QMetaType::Int || t == QMetaType::Double ||
           t == QMetaType::Bool || t == QMetaType::UInt || t == QMetaType::ULongLong || t == QMetaType::Float;
}

// The SQL form of a predicate operand compared with an attribute of `type`.
std::optional<QVariant> operandFor(AttributeType type, const QVariant& value, bool textOperator) {
    // nullopt means a type mismatch, which compilePredicate turns into an error. Text operators
    // accept nothing but a string tested against a string attribute, so no number is silently
    // converted to text.
    if (textOperator) {
        if (type != AttributeType::String || value.typeId() != QMetaType::QString)
            return std::nullopt;
        return value;
    }
    switch (type) {
    case AttributeType::Integer16:
    case AttributeType::Integer32:
    case AttributeType::Integer64:
    case AttributeType::Double:
    case AttributeType::Float:
    case AttributeType::Boolean:
        if (!isNumeric(value))
            return std::nullopt;
        // A fractional operand stays a double even against an integer attribute: 2.5 must not
        // become 2, or "x > 2.5" would turn into "x > 2" and match differently.
        if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
            return QVariant(value.toDouble());
        // Integers and bools share one 64-bit form, the same one sqlValueOf gives booleans, so
        // both sides of an in-memory comparison have the same kind.
        return QVariant(static_cast<qlonglong>(value.toLongLong()));
    case AttributeType::String:
        if (value.typeId() != QMetaType::QString)
            return std::nullopt;
        return value;
    case AttributeType::Date:
        if (value.metaType() != QMetaType::fromType<fnd::Date>())
            return std::nullopt;
        // Dates compare as whole milliseconds since the epoch, the form sqlValueOf produces as
        // well. The two must change together.
        return QVariant(static_cast<qlonglong>(value.value<fnd::Date>().msecsSinceEpoch()));
    case AttributeType::Binary:
        if (value.typeId() != QMetaType::QByteArray)
            return std::nullopt;
        return value;
    case AttributeType::Transformable:
        return std::nullopt;
    }
    return std::nullopt;
}

// The key an object operand names, in a relationship leading to `destination`.
std::optional<ObjectKey> objectOperand(const QVariant& value, const EntityDescription& destination,
                                       const QString& storeIdentifier) {
    // There are three outcomes to keep apart: nullopt for a value that is neither object nor id, a
    // null key for nil, and a real key otherwise. Callers report just the first as an error.
    ManagedObjectID id;
    if (value.metaType() == QMetaType::fromType<ManagedObjectID>())
        id = value.value<ManagedObjectID>();
    else if (value.metaType() == QMetaType::fromType<ManagedObjectPtr>()) {
        const auto object = value.value<ManagedObjectPtr>();
        if (!object)
            return ObjectKey{};
        id = object->objectID();
    } else {
        return std::nullopt;
    }
    if (!id.isValid())
        return ObjectKey{};
    // An id of another store or family can equal no row here: a key no row has.
    if (&id.entity()->rootEntity() != &destination.rootEntity() ||
        (!id.isTemporaryID() && id.persistentStoreIdentifier() != storeIdentifier))
        return ObjectKey{&destination.rootEntity(), 0};
    // The key carries the root entity rather than the id's own entity, so keys for a parent and a
    // subentity compare within one family.
    return ObjectKey{&id.entity()->rootEntity(), id.key()};
}

// Nil has several shapes: an invalid variant, a null object pointer and an invalid id.
// compilePredicate asks this before any type check, so each of them counts as nil whatever the
// attribute's type.
bool isNilValue(const QVariant& value) {
    if (!value.isValid())
        return true;
    if (value.metaType() == QMetaType::fromType<ManagedObjectPtr>())
        return !value.value<ManagedObjectPtr>();
    if (value.metaType() == QMetaType::fromType<ManagedObjectID>())
        return !value.value<ManagedObjectID>().isValid();
    return false;
}

// SQLite's order of storage classes for values of different kinds: NULL, numbers, text, blobs.
int storageClass(const QVariant& v) {
    // The numbers themselves are the sort rank. compareSqlValues compares them when the classes
    // differ, so nil comes before 5, and 5 before "5".
    if (!v.isValid())
        return 0;
    if (isNumeric(v))
        return 1;
    if (v.typeId() == QMetaType::QString)
        return 2;
    return 3;
}

// Compares two SQL-form values as SQLite does (text by code point or the options' folding).
int compareSqlValues(const QVariant& a, const QVariant& b, int options) {
    const int ca = storageClass(a), cb = storageClass(b);
    if (ca != cb)
        return ca < cb ? -1 : 1;
    switch (ca) {
    case 0:
        return 0;
    case 1:
        // Integers are compared as integers unless one side is a double. Beyond 2^53 doubles lose
        // whole numbers: 9007199254740993 and 9007199254740992 would come out equal.
        if (a.typeId() == QMetaType::Double || b.typeId() == QMetaType::Double) {
            const double x = a.toDouble(), y = b.toDouble();
            return x < y ? -1 : (x > y ? 1 : 0);
        } else {
            const qint64 x = a.toLongLong(), y = b.toLongLong();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
    case 2:
        return compareText(a.toString(), b.toString(), options);
    default: {
        const QByteArray x = a.toByteArray(), y = b.toByteArray();
        // Blobs compare bytewise over the shorter length, and length decides a tie, so the bytes
        // "ab" come before "abc". memcmp compares unsigned bytes, as SQLite does for blobs.
        const int n =
            std::memcmp(x.constData(), y.constData(), static_cast<size_t>(std::min(x.size(), y.size())));
        if (n)
            return n < 0 ? -1 : 1;
        return x.size() == y.size() ? 0 : (x.size() < y.size() ? -1 : 1);
    }
    }
}

} // namespace

// Gives an attribute value the form it has in SQL. An invalid variant inside the optional means
// nil, while nullopt means the value could not be converted, so callers must test the optional
// before reading it.
std::optional<QVariant> sqlValueOf(const PropertyDescription& p, const QVariant& value) {
    if (!value.isValid())
        return QVariant();
    switch (p.attributeType()) {
    case AttributeType::Boolean:
        return QVariant(static_cast<qlonglong>(value.toBool() ? 1 : 0));
    case AttributeType::Date:
        return QVariant(static_cast<qlonglong>(value.value<fnd::Date>().msecsSinceEpoch()));
    case AttributeType::Transformable: {
        const auto transformer = valueTransformerNamed(p.valueTransformerName());
        if (!transformer)
            return std::nullopt;
        // The transformer itself can fail, which is reported like a missing one. In this file
        // evaluatePath and sortValue then treat the attribute as nil.
        auto bytes = transformer->transform(value);
        if (!bytes)
            return std::nullopt;
        return QVariant(*bytes);
    }
    default:
        return value;
    }
}

// Walks the dotted path one name at a time, collecting the properties and noting where the single
// permitted to-many stands. For "owner.items.title" with a to-many "items", steps holds three
// entries and toManyAt is 1. With allowToMany false, a to-many passes only when "@count" ends the
// path.
fnd::Result<KeyPath> resolveKeyPath(const EntityDescription& entity, const QString& keyPath,
                                    bool allowToMany) {
    KeyPath path;
    // Self is recognised only as the whole path and leaves steps empty. In "self.name" the first
    // part is looked up as an ordinary property.
    if (keyPath == u"self" || keyPath == u"SELF") {
        path.self = true;
        return path;
    }
    const QStringList parts = keyPath.split(QLatin1Char('.'));
    const EntityDescription* current = &entity;
    for (int i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        // The count is a flag, not a step: "items.@count" yields one step, with toManyAt 0 and
        // count set. The last step is then the counted relationship, which later code relies on.
        if (part == u"@count") {
            if (i != parts.size() - 1 || path.steps.empty() || !path.steps.back()->isToMany())
                return queryError(
                    QStringLiteral("\"@count\" must follow a to-many relationship in \"%1\"").arg(keyPath));
            path.count = true;
            break;
        }
        if (!current)
            return queryError(QStringLiteral("\"%1\" continues after an attribute").arg(keyPath));
        const PropertyDescription* p = current->propertyNamed(part);
        if (!p)
            return queryError(QStringLiteral("Entity \"%1\" has no property \"%2\" (key path \"%3\")")
                                  .arg(current->name(), part, keyPath));
        path.steps.push_back(p);
        if (p->isAttribute()) {
            // An attribute ends the walk. With no current entity, another ordinary name after it
            // is rejected by the check above instead of being looked up.
            current = nullptr;
            continue;
        }
        if (p->isToMany()) {
            // One to-many at most, because toManyAt is a single index and comparisonNode opens a
            // single EXISTS for it.
            if (path.toManyAt >= 0)
                return queryError(
                    QStringLiteral("\"%1\" passes through more than one to-many relationship").arg(keyPath));
            path.toManyAt = static_cast<int>(path.steps.size()) - 1;
        }
        current = p->destinationEntity();
    }
    if (path.toManyAt >= 0 && !allowToMany && !path.count)
        return queryError(QStringLiteral("\"%1\" passes through a to-many relationship without ANY or @count")
                              .arg(keyPath));
    return path;
}

// Compiles the tree recursively and stops at the first error. All type checks happen here, which
// is why SqlWriter and evaluate can use a node's operand without checking it. Exactly one of
// nilOperand, key, keys, list or operand is meaningful for a comparison, depending on the operator
// and the terminal.
fnd::Result<CompiledNode> compilePredicate(const Predicate& predicate, const EntityDescription& entity,
                                           const QString& storeIdentifier) {
    CompiledNode node;
    node.kind = predicate.kind();
    switch (predicate.kind()) {
    case Predicate::Kind::True:
    case Predicate::Kind::False:
        return node;
    case Predicate::Kind::And:
    case Predicate::Kind::Or:
    case Predicate::Kind::Not:
        for (const auto& sub : predicate.subpredicates()) {
            auto child = compilePredicate(sub, entity, storeIdentifier);
            if (!child)
                return child.error();
            node.children.push_back(std::move(child).value());
        }
        return node;
    case Predicate::Kind::Comparison:
        break;
    }

    auto path = resolveKeyPath(entity, predicate.keyPath(), predicate.isAny());
    if (!path)
        return path.error();
    node.path = std::move(path).value();
    node.op = predicate.comparisonOperator();
    node.options = predicate.options();
    // The predicate's text, for an error only: a list of a thousand values makes a long one.
    const auto text = [&predicate] { return predicate.predicateFormat(); };
    const QVariant& value = predicate.value();

    // The terminal is null only for self, since splitting a path yields at least one part. Self is
    // an object comparison, so the code below can read the terminal once objectTerminal is false.
    const PropertyDescription* terminal = node.path.steps.empty() ? nullptr : node.path.steps.back();
    const bool objectTerminal =
        node.path.self || (!node.path.count && terminal && terminal->isRelationship());
    // Both back ends branch on this flag: true selects key comparison, false selects value
    // comparison. A counted relationship is false, because its count is compared as a 64-bit
    // integer.
    node.objectComparison = objectTerminal;

    if (node.op == ComparisonOperator::In) {
        if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
            return queryError(QStringLiteral("IN needs a list: %1").arg(text()));
        // Nil elements are dropped, so nil never matches an IN. A list of nothing but nils
        // compiles to an empty list, which SQL writes as 0 and evaluate answers with false.
        for (const QVariant& element : value.toList()) {
            if (isNilValue(element))
                continue;
            if (objectTerminal) {
                const EntityDescription& dest = node.path.self ? entity : *terminal->destinationEntity();
                auto key = objectOperand(element, dest, storeIdentifier);
                if (!key)
                    return queryError(
                        QStringLiteral("IN on a relationship needs objects or ids: %1").arg(text()));
                node.keys.push_back(*key);
            } else {
                const AttributeType type =
                    node.path.count ? AttributeType::Integer64 : terminal->attributeType();
                auto operand = operandFor(type, element, false);
                if (!operand)
                    return queryError(QStringLiteral("A value of the wrong type in %1").arg(text()));
                node.list.push_back(*operand);
            }
        }
        if (node.options &&
            (objectTerminal || node.path.count || terminal->attributeType() != AttributeType::String))
            return queryError(QStringLiteral("Options apply to texts only: %1").arg(text()));
        return node;
    }

    // Nil is settled before the operand's type is looked at. Ordering and text operators accept it
    // and later yield a constant false; == and != become tests for presence.
    if (isNilValue(value)) {
        node.nilOperand = true;
        if (node.op != ComparisonOperator::EqualTo && node.op != ComparisonOperator::NotEqualTo &&
            !isOrdered(node.op) && !isTextOperator(node.op))
            return queryError(QStringLiteral("Unsupported comparison with nil: %1").arg(text()));
        return node;
    }
    if (objectTerminal) {
        if (node.op != ComparisonOperator::EqualTo && node.op != ComparisonOperator::NotEqualTo)
            return queryError(QStringLiteral("Objects compare only with == and !=: %1").arg(text()));
        // For self the operand must belong to the fetched entity's own family; otherwise the
        // relationship's destination decides.
        const EntityDescription& dest = node.path.self ? entity : *terminal->destinationEntity();
        auto key = objectOperand(value, dest, storeIdentifier);
        if (!key)
            return queryError(QStringLiteral("A relationship compares with an object or id: %1").arg(text()));
        node.key = *key;
        return node;
    }
    const AttributeType type = node.path.count ? AttributeType::Integer64 : terminal->attributeType();
    if (terminal && !node.path.count && terminal->isTransient())
        return queryError(QStringLiteral("Fetches cannot test the transient attribute in %1").arg(text()));
    const bool textOp = isTextOperator(node.op);
    auto operand = operandFor(type, value, textOp);
    if (!operand)
        return queryError(QStringLiteral("A value of the wrong type in %1").arg(text()));
    if (node.options && type != AttributeType::String)
        return queryError(QStringLiteral("Options apply to texts only: %1").arg(text()));
    // Text operators on data have already failed in operandFor, so this catches the ordered ones.
    if (type == AttributeType::Binary && node.op != ComparisonOperator::EqualTo &&
        node.op != ComparisonOperator::NotEqualTo)
        return queryError(QStringLiteral("Data compares only with == and !=: %1").arg(text()));
    node.operand = *operand;
    return node;
}

// Sort keys are resolved without to-many steps, so each object has a single value per key.
// sortValue and buildSql depend on the final step being a stored attribute, which the checks below
// establish.
fnd::Result<std::vector<CompiledSort>> compileSorts(const std::vector<SortDescriptor>& sorts,
                                                    const EntityDescription& entity) {
    std::vector<CompiledSort> out;
    for (const auto& sort : sorts) {
        auto path = resolveKeyPath(entity, sort.key, false);
        if (!path)
            return path.error();
        // "items.@count" gets through resolveKeyPath even without ANY, so it has to be turned away
        // here, as does self.
        if (path->self || path->count || path->steps.empty() || !path->steps.back()->isAttribute())
            return queryError(QStringLiteral("Sort key \"%1\" is not an attribute").arg(sort.key));
        if (path->steps.back()->isTransient())
            return queryError(QStringLiteral("Sort key \"%1\" is transient").arg(sort.key));
        out.push_back({std::move(path).value(), sort.ascending, sort.comparator});
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// SQL

namespace {

// One query level: the row that paths start from and the joins hanging off it. The outer query has
// one scope, and each EXISTS gets its own, so its joins land inside the subquery and not in the
// outer FROM.
struct SqlScope {
    QString alias;
    QStringList joins;
    QHash<QString, QString> aliases; // to-one path prefix -> alias
};

// Writes SQL fragments while collecting their binds. One writer serves a whole query, including
// nested scopes, so that aliases stay unique and binds stay in text order.
class SqlWriter {
public:
    // Numbering starts at t1, because buildSql reserves t0 for the fetched row. Gaps in the
    // sequence are harmless.
    QString newAlias() { return QStringLiteral("t%1").arg(++counter_); }

    // The alias of the row reached from the scope's row through steps[0, count) (all to-ones).
    QString follow(SqlScope& scope, const KeyPath& path, int count) {
        // Each to-one prefix is joined once per scope. "owner.team.name" joins "owner." as t1 and
        // "owner.team." as t2; a later "owner.name" in the same scope finds "owner." and reuses
        // t1, whether it comes from the predicate or a sort.
        QString alias = scope.alias;
        QString prefix;
        for (int i = 0; i < count; ++i) {
            const PropertyDescription* p = path.steps[i];
            prefix += p->name() + QLatin1Char('.');
            auto it = scope.aliases.find(prefix);
            if (it != scope.aliases.end()) {
                alias = *it;
                continue;
            }
            const QString next = newAlias();
            const QString table = quoted(p->destinationEntity()->tableName());
            // LEFT JOIN keeps the row when the relationship is nil and leaves the joined columns
            // NULL. An inner join would drop such rows, even where another branch of an OR accepts
            // them or the path is merely a sort key.
            if (p->storage() == PropertyDescription::Storage::Column)
                scope.joins << QStringLiteral("LEFT JOIN %1 %2 ON %2._pk = %3.%4")
                                   .arg(table, next, alias, quoted(p->name()));
            else
                scope.joins << QStringLiteral("LEFT JOIN %1 %2 ON %2.%3 = %4._pk")
                                   .arg(table, next, quoted(p->inverseRelationship()->name()), alias);
            scope.aliases.insert(prefix, next);
            alias = next;
        }
        return alias;
    }

    // The expression of a path's terminal value from the scope (no to-many in the steps used).
    // `sortKey`: an attribute with a sort key names its key column.
    QString terminalExpression(SqlScope& scope, const KeyPath& path, int from, bool objectTerminal,
                               bool sortKey = false) {
        // Only steps from `from` onward count. comparisonNode passes the index after the to-many,
        // so for "items.owner.name" the inner scope sees "owner.name".
        KeyPath rest;
        rest.steps.assign(path.steps.begin() + from, path.steps.end());
        // The remaining path is empty when the to-many is itself the terminal, as in ANY items ==
        // object. The scope's row is then the related object, and its key is the value.
        if (path.self || rest.steps.empty())
            return scope.alias + QStringLiteral("._pk");
        const PropertyDescription* last = rest.steps.back();
        const int prefixCount = static_cast<int>(rest.steps.size()) - 1;
        const QString alias = follow(scope, rest, prefixCount);
        if (last->isAttribute())
            return alias + QLatin1Char('.') +
                   quoted(sortKey && last->hasSortKey() ? sortKeyColumn(*last) : last->name());
        Q_ASSERT(objectTerminal);
        if (last->storage() == PropertyDescription::Storage::Column)
            return alias + QLatin1Char('.') + quoted(last->name());
        // The far side of a one-to-one keeps the column.
        const QString x = newAlias();
        return QStringLiteral("(SELECT %1._pk FROM %2 %1 WHERE %1.%3 = %4._pk LIMIT 1)")
            .arg(x, quoted(last->destinationEntity()->tableName()),
                 quoted(last->inverseRelationship()->name()), alias);
    }

    // Placeholders are positional, so each call must be made in the order in which its "?" will
    // appear in the finished statement.
    QString bind(const QVariant& value) {
        binds.push_back(value);
        return QStringLiteral("?");
    }

    QString comparison(const QString& expr, const CompiledNode& node) {
        if (node.objectComparison) {
            if (node.op == ComparisonOperator::In) {
                QStringList items;
                for (const auto& k : node.keys) {
                    // Unsaved objects have no row to find. If nothing else is left, the result is
                    // the constant 0 and no empty parentheses are written.
                    if (!k.isTemporary())
                        items << bind(QVariant(static_cast<qlonglong>(k.value)));
                }
                if (items.isEmpty())
                    return QStringLiteral("0");
                return QStringLiteral("%1 IN (%2)").arg(expr, items.join(QLatin1Char(',')));
            }
            if (node.nilOperand || node.key.isNull())
                return node.op == ComparisonOperator::EqualTo ? expr + QStringLiteral(" IS NULL")
                                                              : expr + QStringLiteral(" IS NOT NULL");
            // A temporary key matches no saved row.
            const QVariant k = node.key.isTemporary() ? QVariant(static_cast<qlonglong>(0))
                                                      : QVariant(static_cast<qlonglong>(node.key.value));
            // IS NOT treats NULL as a value: NULL IS NOT 7 is 1, whereas NULL <> 7 is NULL and
            // would lose the rows whose relationship is nil. keyMatches gives the same answer in
            // memory.
            return node.op == ComparisonOperator::EqualTo ? QStringLiteral("%1 = %2").arg(expr, bind(k))
                                                          : QStringLiteral("%1 IS NOT %2").arg(expr, bind(k));
        }
        if (node.op == ComparisonOperator::In) {
            if (node.list.empty())
                return QStringLiteral("0");
            // With options set, each item becomes its own function call joined by OR, because
            // plain IN cannot fold text. This applies at any length, ahead of the size limit
            // below. The three-argument arg() fills %1 to %3 in one pass, and the next two fill %4
            // and %5.
            if (node.options) {
                QStringList parts;
                for (const auto& v : node.list)
                    parts << QStringLiteral("%1(%2, %3, %4, %5)")
                                 .arg(QString::fromLatin1(kStrOpFunction), expr, bind(v))
                                 .arg(static_cast<int>(ComparisonOperator::EqualTo))
                                 .arg(node.options);
                return QLatin1Char('(') + parts.join(QStringLiteral(" OR ")) + QLatin1Char(')');
            }
            if (node.list.size() <= static_cast<size_t>(kMaxInlineListSize)) {
                QStringList items;
                for (const auto& v : node.list)
                    items << bind(v);
                return QStringLiteral("%1 IN (%2)").arg(expr, items.join(QLatin1Char(',')));
            }
            // A list of texts (item ids, mostly) is written as its JSON text directly.
            if (std::all_of(node.list.begin(), node.list.end(),
                            [](const QVariant& v) { return v.typeId() == QMetaType::QString; })) {
                QString json;
                json.reserve(static_cast<qsizetype>(node.list.size()) * 16);
                json += u'[';
                for (const auto& v : node.list) {
                    // A length of 1 means only the bracket has been written. Testing the length
                    // works even after an empty text, since its two quotes already bring the
                    // length to 3.
                    if (json.size() > 1)
                        json += u',';
                    // Reads the string in place instead of copying it. The cast is valid because
                    // all_of has just confirmed that each variant holds a QString.
                    appendJsonString(json, *static_cast<const QString*>(v.constData()));
                }
                json += u']';
                return QStringLiteral("%1 IN (SELECT value FROM json_each(%2))").arg(expr, bind(json));
            }
            QJsonArray array;
            for (const auto& v : node.list) {
                if (v.typeId() == QMetaType::QByteArray)
                    return QStringLiteral("0");
                array.append(QJsonValue::fromVariant(v));
            }
            return QStringLiteral("%1 IN (SELECT value FROM json_each(%2))")
                .arg(expr, bind(QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact))));
        }
        if (node.nilOperand) {
            if (node.op == ComparisonOperator::EqualTo)
                return expr + QStringLiteral(" IS NULL");
            if (node.op == ComparisonOperator::NotEqualTo)
                return expr + QStringLiteral(" IS NOT NULL");
            // Ordering or text operators against nil match nothing, just as compareMatches returns
            // false for them.
            return QStringLiteral("0");
        }
        if (isTextOperator(node.op) || (node.options && (node.op == ComparisonOperator::EqualTo ||
                                                         node.op == ComparisonOperator::NotEqualTo))) {
            // The function is asked for equality and the answer is negated in SQL, so inequality
            // uses the same folding as equality.
            const ComparisonOperator op =
                node.op == ComparisonOperator::NotEqualTo ? ComparisonOperator::EqualTo : node.op;
            const QString call = QStringLiteral("%1(%2, %3, %4, %5)")
                                     .arg(QString::fromLatin1(kStrOpFunction), expr, bind(node.operand))
                                     .arg(static_cast<int>(op))
                                     .arg(node.options);
            return node.op == ComparisonOperator::NotEqualTo ? QStringLiteral("NOT ") + call : call;
        }
        QString sqlOp;
        switch (node.op) {
        case ComparisonOperator::EqualTo:
            sqlOp = QStringLiteral("=");
            break;
        case ComparisonOperator::NotEqualTo:
            // NULL must differ from any operand, as it does in compareMatches. With <> a row
            // without a value would give NULL and be left out of the result.
            sqlOp = QStringLiteral("IS NOT");
            break;
        case ComparisonOperator::LessThan:
            sqlOp = QStringLiteral("<");
            break;
        case ComparisonOperator::LessThanOrEqualTo:
            sqlOp = QStringLiteral("<=");
            break;
        case ComparisonOperator::GreaterThan:
            sqlOp = QStringLiteral(">");
            break;
        case ComparisonOperator::GreaterThanOrEqualTo:
            sqlOp = QStringLiteral(">=");
            break;
        default:
            return QStringLiteral("0");
        }
        // Only the four ordered operators reach this with options, since equality and text
        // operators returned above. The compare function's result is tested against 0, so "a < b"
        // becomes "f(a, b, options) < 0".
        if (node.options) // ordered text comparison with folding
            return QStringLiteral("%1(%2, %3, %4) %5 0")
                .arg(QString::fromLatin1(kCompareFunction), expr, bind(node.operand))
                .arg(node.options)
                .arg(sqlOp);
        return QStringLiteral("%1 %2 %3").arg(expr, sqlOp, bind(node.operand));
    }

    // A comparison node. `exact` asks for a 0/1 result (never NULL), for use under NOT.
    QString comparisonNode(SqlScope& scope, const CompiledNode& node, bool exact) {
        // Picks one of three forms: a plain condition when the path has no to-many, a comparison
        // with COUNT(*) for "@count", or EXISTS over related rows for ANY.
        const KeyPath& path = node.path;
        if (path.toManyAt < 0) {
            const QString expr = terminalExpression(scope, path, 0, node.objectComparison);
            const QString cond = comparison(expr, node);
            // For a NULL name, "name < 5" is NULL, and NOT NULL is still NULL, so the row would
            // vanish, though evaluate answers true for the negation. IFNULL turns the NULL into 0,
            // and NOT 0 is 1.
            return exact ? QStringLiteral("IFNULL((%1), 0)").arg(cond) : cond;
        }
        // Through a to-many: EXISTS over the related rows, or a count.
        const QString owner = follow(scope, path, path.toManyAt);
        const PropertyDescription* rel = path.steps[path.toManyAt];
        const QString table = quoted(rel->destinationEntity()->tableName());
        SqlScope inner;
        inner.alias = newAlias();
        QString link;
        QString from;
        if (rel->storage() == PropertyDescription::Storage::JoinTable) {
            const QString j = newAlias();
            // The join table keeps the two keys in columns a and b. The relationship's own side
            // decides which one holds the owner; swapping them would follow the link backwards.
            const QString self = rel->joinSourceIsFirst() ? QStringLiteral("a") : QStringLiteral("b");
            const QString other = rel->joinSourceIsFirst() ? QStringLiteral("b") : QStringLiteral("a");
            if (path.count)
                return wrapCount(QStringLiteral("(SELECT COUNT(*) FROM %1 %2 WHERE %2.%3 = %4._pk)")
                                     .arg(quoted(rel->joinTable()), j, self, owner),
                                 node, exact);
            from = QStringLiteral("%1 %2 JOIN %3 %4 ON %4._pk = %2.%5")
                       .arg(quoted(rel->joinTable()), j, table, inner.alias, other);
            link = QStringLiteral("%1.%2 = %3._pk").arg(j, self, owner);
        } else {
            const QString inv = quoted(rel->inverseRelationship()->name());
            if (path.count)
                return wrapCount(QStringLiteral("(SELECT COUNT(*) FROM %1 %2 WHERE %2.%3 = %4._pk)")
                                     .arg(table, inner.alias, inv, owner),
                                 node, exact);
            from = QStringLiteral("%1 %2").arg(table, inner.alias);
            link = QStringLiteral("%1.%2 = %3._pk").arg(inner.alias, inv, owner);
        }
        // Written against the inner scope, so joins needed beyond the to-many gather in
        // inner.joins. This must run before the joins are read for the text below.
        const QString cond =
            comparison(terminalExpression(inner, path, path.toManyAt + 1, node.objectComparison), node);
        const QString joins =
            inner.joins.isEmpty() ? QString() : QLatin1Char(' ') + inner.joins.join(QLatin1Char(' '));
        // ANY pets.name == "x" comes out roughly as EXISTS (SELECT 1 FROM pet t1 WHERE t1.owner =
        // t0._pk AND (t1.name = ?)). EXISTS yields 0 or 1 and never NULL, so `exact` needs no
        // wrapping here.
        return QStringLiteral("EXISTS (SELECT 1 FROM %1%2 WHERE %3 AND (%4))").arg(from, joins, link, cond);
    }

    QString wrapCount(const QString& countExpr, const CompiledNode& node, bool exact) {
        const QString cond = comparison(countExpr, node);
        return exact ? QStringLiteral("IFNULL((%1), 0)").arg(cond) : cond;
    }

    // Recursive counterpart of evaluate for SQL text. `exact` is passed down through AND and OR,
    // and NOT turns it on for whatever lies below it.
    QString node(SqlScope& scope, const CompiledNode& n, bool exact) {
        switch (n.kind) {
        case Predicate::Kind::True:
            return QStringLiteral("1");
        case Predicate::Kind::False:
            return QStringLiteral("0");
        case Predicate::Kind::Comparison:
            return comparisonNode(scope, n, exact);
        case Predicate::Kind::Not:
            // Only the first child is read, so a Not node must have one.
            return QStringLiteral("NOT (%1)").arg(node(scope, n.children.front(), true));
        case Predicate::Kind::And:
        case Predicate::Kind::Or: {
            // An empty AND is true and an empty OR is false, the same answers evaluate gets when
            // its loops have nothing to visit.
            if (n.children.empty())
                return n.kind == Predicate::Kind::And ? QStringLiteral("1") : QStringLiteral("0");
            QStringList parts;
            for (const auto& c : n.children)
                parts << QLatin1Char('(') + node(scope, c, exact) + QLatin1Char(')');
            return parts.join(n.kind == Predicate::Kind::And ? QStringLiteral(" AND ")
                                                             : QStringLiteral(" OR "));
        }
        }
        return QStringLiteral("0");
    }

    // In placeholder order. buildSql moves this out once writing is finished, so nothing may be
    // bound afterwards.
    std::vector<QVariant> binds;

private:
    int counter_ = 0;
};

} // namespace

// Tells whether a sort could read the attribute's key column. That alone is not enough to use it:
// buildSql also asks the layout whether the stored keys are current.
bool sortUsesStoredKey(const CompiledSort& sort) {
    return sort.comparator == SortComparator::LocalizedStandardCompare && !sort.path.self &&
           !sort.path.steps.empty() && sort.path.steps.back()->isAttribute() &&
           sort.path.steps.back()->hasSortKey();
}

// Predicate and sorts share one scope, and both may add joins, so FROM is assembled after them.
// Binds still line up, because only WHERE holds placeholders: first the entity names, then the
// predicate's values.
SqlQuery buildSql(const StoreLayout& layout, const EntityDescription& entity, bool includesSubentities,
                  const CompiledNode* predicate, const std::vector<CompiledSort>& sorts) {
    SqlWriter writer;
    SqlScope scope;
    scope.alias = QStringLiteral("t0");
    SqlQuery query;

    QStringList conditions;
    const TableLayout& table = layout.table(entity);
    if (table.hasSubentities) {
        // A table can hold a whole entity family. Fetching the root with its subentities wants
        // each row, so the filter is left out; otherwise the entity names are listed, either the
        // entity and its descendants or the entity alone.
        const bool whole = includesSubentities && &entity == &entity.rootEntity();
        if (!whole) {
            QStringList names;
            if (includesSubentities) {
                for (const auto* e : entity.selfAndDescendants())
                    names << writer.bind(e->name());
            } else {
                names << writer.bind(entity.name());
            }
            conditions << QStringLiteral("t0._entity IN (%1)").arg(names.join(QLatin1Char(',')));
        }
    }
    // Passes false for `exact` because a NULL condition at the top of WHERE rejects the row just
    // as 0 does.
    if (predicate && predicate->kind != Predicate::Kind::True)
        conditions << QLatin1Char('(') + writer.node(scope, *predicate, false) + QLatin1Char(')');

    QStringList order;
    std::optional<bool> keysCurrent; // asked for once, when a sort could use them
    for (const auto& sort : sorts) {
        if (sortUsesStoredKey(sort) && !keysCurrent)
            keysCurrent = layout.sortKeysCurrent();
        // When the keys are not current, the sort falls through to the localized collation on the
        // attribute itself rather than trusting outdated key columns.
        if (sortUsesStoredKey(sort) && *keysCurrent) {
            // The stored collation keys order bytewise as the collation: SQL compares them and reads
            // them in order from an index that holds them.
            order << writer.terminalExpression(scope, sort.path, 0, false, true) +
                         (sort.ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
            continue;
        }
        const QString expr = writer.terminalExpression(scope, sort.path, 0, false);
        QString collate;
        switch (sort.comparator) {
        case SortComparator::Compare:
            break;
        case SortComparator::CaseInsensitiveCompare:
            collate = QString::fromLatin1(kCollationNoCase);
            break;
        case SortComparator::LocalizedCaseInsensitiveCompare:
            collate = QString::fromLatin1(kCollationLocalizedNoCase);
            break;
        case SortComparator::LocalizedStandardCompare:
            collate = QString::fromLatin1(kCollationLocalizedStandard);
            break;
        }
        order << expr + (collate.isEmpty() ? QString() : QStringLiteral(" COLLATE ") + collate) +
                     (sort.ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
    }
    // The primary key breaks ties, which makes the order total and repeatable. compareObjects ends
    // on the same rule.
    order << QStringLiteral("t0._pk ASC");

    query.from = QStringLiteral("FROM %1 t0").arg(quoted(table.name));
    // Read only now, after the predicate and the sorts have added their joins. Taken earlier, the
    // text could name aliases that FROM does not define.
    if (!scope.joins.isEmpty()) {
        query.from += QLatin1Char(' ') + scope.joins.join(QLatin1Char(' '));
        query.joined = true;
    }
    query.where = conditions.isEmpty() ? QString()
                                       : QStringLiteral("WHERE ") + conditions.join(QStringLiteral(" AND "));
    query.orderBy = QStringLiteral("ORDER BY ") + order.join(QStringLiteral(", "));
    query.binds = std::move(writer.binds);
    return query;
}

// ---------------------------------------------------------------------------------------------
// In memory

namespace {

// In-memory counterpart of SqlWriter::comparison for values. It returns a plain bool where SQL
// might give NULL, so a failed test can be negated directly.
bool compareMatches(const CompiledNode& node, const QVariant& value) {
    // `value` is the path's terminal in SQL form (invalid: nil).
    if (node.op == ComparisonOperator::In) {
        if (!value.isValid())
            return false;
        for (const auto& item : node.list) {
            if (node.options ? textOperation(ComparisonOperator::EqualTo, node.options, value.toString(),
                                             item.toString())
                             : compareSqlValues(value, item, 0) == 0)
                return true;
        }
        return false;
    }
    if (node.nilOperand) {
        if (node.op == ComparisonOperator::EqualTo)
            return !value.isValid();
        if (node.op == ComparisonOperator::NotEqualTo)
            return value.isValid();
        return false;
    }
    // A missing value satisfies only !=, matching IS NOT in the SQL. Testing this first also keeps
    // nil from reaching toString below and passing for an empty text.
    if (!value.isValid())
        return node.op == ComparisonOperator::NotEqualTo;
    if (isTextOperator(node.op))
        return textOperation(node.op, node.options, value.toString(), node.operand.toString());
    if (node.op == ComparisonOperator::EqualTo || node.op == ComparisonOperator::NotEqualTo) {
        const bool equal = node.options ? textOperation(ComparisonOperator::EqualTo, node.options,
                                                        value.toString(), node.operand.toString())
                                        : compareSqlValues(value, node.operand, 0) == 0;
        return node.op == ComparisonOperator::EqualTo ? equal : !equal;
    }
    // Options reach compareText only when both sides are text. Nil has been handled already, so
    // its low rank cannot make it pass as less than a number.
    const int c = compareSqlValues(value, node.operand, node.options);
    switch (node.op) {
    case ComparisonOperator::LessThan:
        return c < 0;
    case ComparisonOperator::LessThanOrEqualTo:
        return c <= 0;
    case ComparisonOperator::GreaterThan:
        return c > 0;
    case ComparisonOperator::GreaterThanOrEqualTo:
        return c >= 0;
    default:
        return false;
    }
}

// In-memory counterpart for object comparisons. Unlike the SQL, it can match unsaved objects,
// because temporary keys are compared as they are.
bool keyMatches(const CompiledNode& node, const ObjectKey& key) {
    if (node.op == ComparisonOperator::In) {
        if (key.isNull())
            return false;
        for (const auto& k : node.keys) {
            if (k == key)
                return true;
        }
        return false;
    }
    // A nil operand equals a null key and nothing else; != is the exact opposite, so an unset
    // relationship differs from any real object.
    const bool equal = (node.nilOperand || node.key.isNull()) ? key.isNull() : key == node.key;
    return node.op == ComparisonOperator::EqualTo ? equal : !equal;
}

// Evaluates the comparison for the path from `from` on `object`.
bool evaluatePath(const CompiledNode& node, ManagedObject& object, int from, ContextCore& core) {
    // Follows the steps until one decides the result. `from` is above 0 only when the function
    // calls itself for a member of a to-many, continuing with the steps after it.
    const KeyPath& path = node.path;
    if (path.self)
        return keyMatches(node, core.keyOf(object));
    ManagedObject* current = &object;
    ManagedObjectPtr hold;
    for (int i = from; i < static_cast<int>(path.steps.size()); ++i) {
        const PropertyDescription* p = path.steps[i];
        const bool last = i == static_cast<int>(path.steps.size()) - 1;
        if (p->isAttribute()) {
            auto sql = sqlValueOf(*p, core.attributeValue(*current, *p));
            // A value that could not be converted is compared as nil, so it satisfies == nil and
            // != with any non-nil operand.
            return compareMatches(node, sql ? *sql : QVariant());
        }
        if (p->isToMany()) {
            const auto members = core.setMembers(*current, *p);
            // The count is compared directly, without looking at the members. An empty set is 0,
            // not nil.
            if (path.count)
                return compareMatches(node, QVariant(static_cast<qlonglong>(members.size())));
            if (last) {
                for (const auto& m : members) {
                    if (keyMatches(node, core.keyOf(*m)))
                        return true;
                }
                return false;
            }
            // ANY semantics: the first member whose remaining path matches settles it, and an
            // empty set matches nothing, even with !=. This mirrors EXISTS.
            for (const auto& m : members) {
                if (evaluatePath(node, *m, i + 1, core))
                    return true;
            }
            return false;
        }
        if (last)
            return keyMatches(node, core.toOneKey(*current, *p));
        // `current` is a bare pointer to the object in `hold`, so `hold` must live outside the
        // loop. The call finishes before the assignment replaces the previous object, which is
        // still its argument.
        hold = core.toOneTarget(*current, *p);
        if (!hold) {
            // Nil along the way: the terminal is nil.
            if (node.objectComparison)
                return keyMatches(node, ObjectKey{});
            return compareMatches(node, QVariant());
        }
        current = hold.get();
    }
    return keyMatches(node, core.keyOf(*current));
}

// Reads one sort key from an object. A nil to-one on the way gives an invalid variant, like the
// NULL that a LEFT JOIN leaves in SQL.
QVariant sortValue(const CompiledSort& sort, ManagedObject& object, ContextCore& core) {
    ManagedObject* current = &object;
    ManagedObjectPtr hold;
    for (const PropertyDescription* p : sort.path.steps) {
        if (p->isAttribute()) {
            auto sql = sqlValueOf(*p, core.attributeValue(*current, *p));
            return sql ? *sql : QVariant();
        }
        hold = core.toOneTarget(*current, *p);
        if (!hold)
            return QVariant();
        current = hold.get();
    }
    return QVariant();
}

} // namespace

// Expects a node from compilePredicate. AND and OR stop at the first child that decides them, so
// later children may not be read from the context at all.
bool evaluate(const CompiledNode& node, ManagedObject& object, ContextCore& core) {
    switch (node.kind) {
    case Predicate::Kind::True:
        return true;
    case Predicate::Kind::False:
        return false;
    case Predicate::Kind::Not:
        return !evaluate(node.children.front(), object, core);
    case Predicate::Kind::And:
        for (const auto& c : node.children) {
            if (!evaluate(c, object, core))
                return false;
        }
        return true;
    case Predicate::Kind::Or:
        for (const auto& c : node.children) {
            if (evaluate(c, object, core))
                return true;
        }
        return false;
    case Predicate::Kind::Comparison:
        return evaluatePath(node, object, 0, core);
    }
    return false;
}

// Orders objects as buildSql's ORDER BY does: each sort in turn, then the key. A zero result is
// left for two objects with the same key position, which gives std::sort-style callers a
// consistent order.
int compareObjects(const std::vector<CompiledSort>& sorts, ManagedObject& a, ManagedObject& b,
                   ContextCore& core) {
    for (const auto& sort : sorts) {
        const QVariant x = sortValue(sort, a, core);
        const QVariant y = sortValue(sort, b, core);
        int c;
        // The comparator applies only when both sides are text. If one is nil, the storage class
        // decides, so nil comes first ascending and last descending, as NULL does in SQLite.
        if (x.typeId() == QMetaType::QString && y.typeId() == QMetaType::QString)
            c = compareForSort(sort.comparator, x.toString(), y.toString());
        else
            c = compareSqlValues(x, y, 0);
        if (c)
            return sort.ascending ? c : -c;
    }
    // The tie-break ignores sort direction, like the fixed t0._pk ASC. Saved objects come before
    // unsaved ones, whose keys have no place among the row numbers.
    const ObjectKey ka = core.keyOf(a), kb = core.keyOf(b);
    if (ka.isTemporary() != kb.isTemporary())
        return ka.isTemporary() ? 1 : -1;
    // Temporary values are negated before comparing, so -1 and -2 compare as 1 and 2, and -1 comes
    // first.
    const qint64 va = ka.isTemporary() ? -ka.value : ka.value;
    const qint64 vb = kb.isTemporary() ? -kb.value : kb.value;
    return va < vb ? -1 : (va > vb ? 1 : 0);
}

} // namespace store::detail
