// Fetch predicates: a small expression tree, built at run time, that the store turns into SQL with
// every value bound as a parameter (never written into the statement text), and that it can also
// evaluate in memory on objects with unsaved changes. Both evaluations give the same answers.
//
//   using namespace store;
//   Predicate p = key(u"folderId") == folderId
//              && key(u"exchangeAccount.accountId") == accountId
//              && !key(u"displayName").beginsWith(prefix, kCaseInsensitive | kDiacriticInsensitive);
//   Predicate q = anyKey(u"messages.isRead") == false;     // ANY messages.isRead == NO
//   Predicate r = key(u"messages.@count") > 0;
//   Predicate s = key(u"folder").in(folders);               // objects or ids
//
// Key paths: attribute names, to-one relationships followed by "." (any number), at most one to-many
// relationship (under ANY, or followed by "@count"), "self" for the object itself. A relationship at
// the end of a key path compares objects (by id); nil tests are == / != with a null value.
//
// Semantics (nil is a missing value):
// - == is false and != is true when exactly one side is nil; both nil are equal.
// - <, <=, >, >= are false when either side is nil; IN is false for nil; NOT is the plain negation.
// - Numbers compare by value (integers with floating point too), booleans as 0 and 1, dates in time,
//   texts in code-point order, data bytewise (== and != only).
// - Text operators: BEGINSWITH, ENDSWITH, CONTAINS and LIKE ("*" any run, "?" one character, "\"
//   escapes the next one); options fold case ([c], full Unicode case folding) and diacritics ([d])
//   the way fnd::rangeOfString does; with no options == compares the exact text.
// - ANY is true when some object reached through the to-many relationship satisfies the comparison.
#pragma once

#include "platform/foundation/Date.h"
#include "platform/store/ObjectID.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <memory>
#include <type_traits>
#include <vector>

namespace store {

class ManagedObject;
using ManagedObjectPtr = std::shared_ptr<ManagedObject>;

enum class ComparisonOperator {
    EqualTo,
    NotEqualTo,
    LessThan,
    LessThanOrEqualTo,
    GreaterThan,
    GreaterThanOrEqualTo,
    In,
    BeginsWith,
    EndsWith,
    Contains,
    Like,
};

// Comparison options ([c], [d], [cd]).
enum ComparisonOption : int {
    kCaseInsensitive = 1,
    kDiacriticInsensitive = 2,
};

class Predicate {
public:
    enum class Kind { True, False, Comparison, And, Or, Not };

    // The predicate that every object satisfies.
    Predicate();
    static Predicate truePredicate();
    static Predicate falsePredicate();

    // `value` may be nil (invalid QVariant), a QString, number, bool, fnd::Date, QByteArray, a
    // ManagedObjectID or ManagedObjectPtr (to compare relationships or "self"), or for In a
    // QVariantList / QStringList of those.
    static Predicate comparison(const QString& keyPath, ComparisonOperator op, const QVariant& value,
                                int options = 0, bool any = false);
    static Predicate andPredicate(std::vector<Predicate> subpredicates);
    static Predicate orPredicate(std::vector<Predicate> subpredicates);
    static Predicate notPredicate(const Predicate& subpredicate);

    Kind kind() const;
    // Comparison parts.
    const QString& keyPath() const;
    ComparisonOperator comparisonOperator() const;
    const QVariant& value() const;
    int options() const;
    bool isAny() const;
    // And / Or / Not parts.
    const std::vector<Predicate>& subpredicates() const;

    // A readable form in the platform's predicate syntax, for logs: folderId == "x" AND ANY ...
    QString predicateFormat() const;

private:
    struct Node;
    explicit Predicate(std::shared_ptr<const Node> node)
        : node_(std::move(node)) {}
    std::shared_ptr<const Node> node_;
};

Predicate operator&&(const Predicate& a, const Predicate& b);
Predicate operator||(const Predicate& a, const Predicate& b);
Predicate operator!(const Predicate& a);

// A value for predicates from an object (compared by its id).
QVariant objectValue(const ManagedObjectPtr& object);
QVariant objectValue(const ManagedObjectID& id);

namespace detail {
inline QVariant predicateValue(const QVariant& value) {
    return value;
}
inline QVariant predicateValue(const QString& value) {
    return value;
}
inline QVariant predicateValue(const fnd::Date& value) {
    return QVariant::fromValue(value);
}
inline QVariant predicateValue(const ManagedObjectID& id) {
    return objectValue(id);
}
template <typename T>
requires std::is_base_of_v<ManagedObject, T> QVariant predicateValue(const std::shared_ptr<T>& object) {
    return objectValue(std::static_pointer_cast<ManagedObject>(object));
}
template <typename T>
requires std::is_arithmetic_v<T> QVariant predicateValue(T value) {
    if constexpr (std::is_same_v<T, bool>)
        return QVariant(value);
    else if constexpr (std::is_floating_point_v<T>)
        return QVariant(static_cast<double>(value));
    else
        return QVariant(static_cast<qlonglong>(value));
}
} // namespace detail

// Builds comparisons on one key path. Values: QVariant, QString, numbers, bool, fnd::Date, objects
// (shared pointers to ManagedObject or its subclasses) and ManagedObjectIDs.
class KeyExpression {
public:
    KeyExpression(QString keyPath, bool any)
        : keyPath_(std::move(keyPath))
        , any_(any) {}

    template <typename T> Predicate operator==(const T& value) const {
        return make(ComparisonOperator::EqualTo, detail::predicateValue(value));
    }
    template <typename T> Predicate operator!=(const T& value) const {
        return make(ComparisonOperator::NotEqualTo, detail::predicateValue(value));
    }
    template <typename T> Predicate operator<(const T& value) const {
        return make(ComparisonOperator::LessThan, detail::predicateValue(value));
    }
    template <typename T> Predicate operator<=(const T& value) const {
        return make(ComparisonOperator::LessThanOrEqualTo, detail::predicateValue(value));
    }
    template <typename T> Predicate operator>(const T& value) const {
        return make(ComparisonOperator::GreaterThan, detail::predicateValue(value));
    }
    template <typename T> Predicate operator>=(const T& value) const {
        return make(ComparisonOperator::GreaterThanOrEqualTo, detail::predicateValue(value));
    }

    // Options-aware equality ("==[c]").
    Predicate equals(const QString& text, int options) const;
    Predicate isNil() const { return make(ComparisonOperator::EqualTo, QVariant()); }
    Predicate isNotNil() const { return make(ComparisonOperator::NotEqualTo, QVariant()); }
    Predicate in(const QVariantList& values, int options = 0) const;
    Predicate in(const QStringList& values, int options = 0) const;
    template <typename T>
    requires std::is_base_of_v<ManagedObject, T> Predicate in(const std::vector<std::shared_ptr<T>>& objects)
    const {
        QVariantList values;
        for (const auto& o : objects)
            values << detail::predicateValue(o);
        return in(values);
    }
    Predicate notIn(const QVariantList& values, int options = 0) const { return !in(values, options); }
    Predicate notIn(const QStringList& values, int options = 0) const { return !in(values, options); }
    Predicate beginsWith(const QString& text, int options = 0) const;
    Predicate endsWith(const QString& text, int options = 0) const;
    Predicate contains(const QString& text, int options = 0) const;
    Predicate like(const QString& pattern, int options = 0) const;

private:
    Predicate make(ComparisonOperator op, const QVariant& value, int options = 0) const {
        return Predicate::comparison(keyPath_, op, value, options, any_);
    }
    QString keyPath_;
    bool any_;
};

inline KeyExpression key(const QString& keyPath) {
    return KeyExpression(keyPath, false);
}
// ANY <keyPath>: the key path passes through a to-many relationship.
inline KeyExpression anyKey(const QString& keyPath) {
    return KeyExpression(keyPath, true);
}

// How a sort key's values are compared.
enum class SortComparator {
    Compare,                         // numbers by value, texts in code-point order
    CaseInsensitiveCompare,          // fnd::caseInsensitiveCompare (locale-independent folding)
    LocalizedCaseInsensitiveCompare, // fnd::localizedCaseInsensitiveCompare, the process's locale
    LocalizedStandardCompare,        // fnd::localizedStandardCompare, the process's locale
};

struct SortDescriptor {
    QString key; // an attribute, possibly through to-one relationships ("folder.displayName")
    bool ascending = true;
    SortComparator comparator = SortComparator::Compare;
};

// What to fetch. Nil sorts before every value; objects that compare the same keep the order of
// their rows' keys (unsaved objects last, in insertion order).
struct FetchRequest {
    QString entityName;
    std::optional<Predicate> predicate;
    std::vector<SortDescriptor> sortDescriptors;
    qint64 fetchLimit = 0; // 0: no limit
    qint64 fetchOffset = 0;
    bool includesSubentities = true;
    // Unsaved inserts, changes and deletes of the context count (inserted objects that match are
    // returned, deleted ones are not, changed ones are judged by their current values).
    bool includesPendingChanges = true;
    // 0: every object of the result is read whole. Otherwise the result still holds every matching
    // object in order, but only the first fetchBatchSize are read whole: the others are faults that
    // hold the values of the sort keys (attributes of the entity itself) and read their row when any
    // other value is first asked for (ManagedObjectContext::fireFaults reads many in one go, as
    // FetchedResultsController does a batch at a time). A fetch with unsaved changes of the entity in
    // the context, or with joined key paths, reads every object whole as without a batch size.
    qint64 fetchBatchSize = 0;
    // With a batch size: further attributes of the entity itself (not transient) that the faults
    // hold beside the sort keys, read with them and answered without reading the row (a list of
    // whole objects whose rows only a few of them are read for: a month's events, say). Other names
    // are left out.
    std::vector<QString> propertiesHeldByFaults;

    static FetchRequest withEntityName(const QString& name) {
        FetchRequest request;
        request.entityName = name;
        return request;
    }
};

} // namespace store

Q_DECLARE_METATYPE(store::ManagedObjectPtr)
