/*
 * Builds immutable predicate trees and renders them as readable text. The factory functions fill a
 * node and then hand it over as a pointer to const, so copies of a predicate can share one subtree
 * without copying it. A predicate without a node stands for "true", and the accessors answer for
 * that case with defaults instead of dereferencing. The KeyExpression methods and the logical
 * operators are thin layers over the same factories. predicateFormat walks the finished tree
 * recursively.
 */
#include "platform/store/Predicate.h"

#include "platform/store/ManagedObject.h"

namespace store {

// One struct serves every kind: comparisons use keyPath, op, value, options and any, while And, Or
// and Not use subpredicates. Fields that a kind doesn't use keep their defaults.
struct Predicate::Node {
    Kind kind = Kind::True;
    QString keyPath;
    ComparisonOperator op = ComparisonOperator::EqualTo;
    QVariant value;
    int options = 0;
    bool any = false;
    std::vector<Predicate> subpredicates;
};

// No node is allocated for "true"; kind() maps the null pointer to Kind::True. Code that
// dereferences node_ must therefore have ruled out that kind first.
Predicate::Predicate()
    : node_(nullptr) {}

Predicate Predicate::truePredicate() {
    return Predicate();
}

// Unlike "true", this needs a real node, because a null one already means the opposite.
Predicate Predicate::falsePredicate() {
    auto node = std::make_shared<Node>();
    node->kind = Kind::False;
    return Predicate(std::move(node));
}

Predicate Predicate::comparison(const QString& keyPath, ComparisonOperator op, const QVariant& value,
                                int options, bool any) {
    auto node = std::make_shared<Node>();
    node->kind = Kind::Comparison;
    node->keyPath = keyPath;
    node->op = op;
    node->value = value;
    // Bits other than the two known options are dropped, so 7 is stored as 3. predicateFormat can
    // then take any non-zero value to mean at least one letter between the brackets.
    node->options = options & (kCaseInsensitive | kDiacriticInsensitive);
    node->any = any;
    return Predicate(std::move(node));
}

// The list may be empty. An empty And reads as true and an empty Or as false, which is how
// predicateFormat prints them.
Predicate Predicate::andPredicate(std::vector<Predicate> subpredicates) {
    auto node = std::make_shared<Node>();
    node->kind = Kind::And;
    node->subpredicates = std::move(subpredicates);
    return Predicate(std::move(node));
}

Predicate Predicate::orPredicate(std::vector<Predicate> subpredicates) {
    auto node = std::make_shared<Node>();
    node->kind = Kind::Or;
    node->subpredicates = std::move(subpredicates);
    return Predicate(std::move(node));
}

// A Not node has exactly one child, and predicateFormat relies on that when it calls front().
Predicate Predicate::notPredicate(const Predicate& subpredicate) {
    auto node = std::make_shared<Node>();
    node->kind = Kind::Not;
    node->subpredicates = {subpredicate};
    return Predicate(std::move(node));
}

Predicate::Kind Predicate::kind() const {
    return node_ ? node_->kind : Kind::True;
}

const QString& Predicate::keyPath() const {
    // The accessor returns a reference, so the fallback has to be a static: a temporary would be
    // gone before the caller could read it. The references taken from a node last only as long as
    // some predicate holds that node.
    static const QString empty;
    return node_ ? node_->keyPath : empty;
}

ComparisonOperator Predicate::comparisonOperator() const {
    return node_ ? node_->op : ComparisonOperator::EqualTo;
}

const QVariant& Predicate::value() const {
    static const QVariant nil;
    return node_ ? node_->value : nil;
}

int Predicate::options() const {
    return node_ ? node_->options : 0;
}

bool Predicate::isAny() const {
    return node_ && node_->any;
}

const std::vector<Predicate>& Predicate::subpredicates() const {
    static const std::vector<Predicate> none;
    return node_ ? node_->subpredicates : none;
}

// Operands that are And nodes are spliced in rather than nested, so (a && b) && c becomes one And
// with three children in their written order. An Or operand stays whole as one child, which keeps
// the grouping. Being an overload, this evaluates both operands, without the short circuit of the
// built-in operator.
Predicate operator&&(const Predicate& a, const Predicate& b) {
    std::vector<Predicate> parts;
    for (const Predicate* p : {&a, &b}) {
        if (p->kind() == Predicate::Kind::And)
            parts.insert(parts.end(), p->subpredicates().begin(), p->subpredicates().end());
        else
            parts.push_back(*p);
    }
    return Predicate::andPredicate(std::move(parts));
}

// Mirrors operator&&: here Or operands are flattened and And operands are kept as single children.
Predicate operator||(const Predicate& a, const Predicate& b) {
    std::vector<Predicate> parts;
    for (const Predicate* p : {&a, &b}) {
        if (p->kind() == Predicate::Kind::Or)
            parts.insert(parts.end(), p->subpredicates().begin(), p->subpredicates().end());
        else
            parts.push_back(*p);
    }
    return Predicate::orPredicate(std::move(parts));
}

Predicate operator!(const Predicate& a) {
    return Predicate::notPredicate(a);
}

// A null pointer becomes an invalid QVariant, so comparing a key with a null object is a nil test.
QVariant objectValue(const ManagedObjectPtr& object) {
    if (!object)
        return QVariant();
    return QVariant::fromValue(object->objectID());
}

// An invalid id is treated as nil too, in line with the overload for objects.
QVariant objectValue(const ManagedObjectID& id) {
    if (!id.isValid())
        return QVariant();
    return QVariant::fromValue(id);
}

Predicate KeyExpression::equals(const QString& text, int options) const {
    return make(ComparisonOperator::EqualTo, text, options);
}

Predicate KeyExpression::in(const QVariantList& values, int options) const {
    return make(ComparisonOperator::In, values, options);
}

Predicate KeyExpression::in(const QStringList& values, int options) const {
    // Each text is wrapped in its own QVariant so that In comparisons built from either overload
    // carry a QVariantList.
    QVariantList list;
    list.reserve(values.size());
    for (const auto& v : values)
        list << v;
    return make(ComparisonOperator::In, list, options);
}

Predicate KeyExpression::beginsWith(const QString& text, int options) const {
    return make(ComparisonOperator::BeginsWith, text, options);
}

Predicate KeyExpression::endsWith(const QString& text, int options) const {
    return make(ComparisonOperator::EndsWith, text, options);
}

Predicate KeyExpression::contains(const QString& text, int options) const {
    return make(ComparisonOperator::Contains, text, options);
}

Predicate KeyExpression::like(const QString& pattern, int options) const {
    return make(ComparisonOperator::Like, pattern, options);
}

// ---------------------------------------------------------------------------------------------
// Readable form

namespace {

QString operatorText(ComparisonOperator op) {
    switch (op) {
    case ComparisonOperator::EqualTo:
        return QStringLiteral("==");
    case ComparisonOperator::NotEqualTo:
        return QStringLiteral("!=");
    case ComparisonOperator::LessThan:
        return QStringLiteral("<");
    case ComparisonOperator::LessThanOrEqualTo:
        return QStringLiteral("<=");
    case ComparisonOperator::GreaterThan:
        return QStringLiteral(">");
    case ComparisonOperator::GreaterThanOrEqualTo:
        return QStringLiteral(">=");
    case ComparisonOperator::In:
        return QStringLiteral("IN");
    case ComparisonOperator::BeginsWith:
        return QStringLiteral("BEGINSWITH");
    case ComparisonOperator::EndsWith:
        return QStringLiteral("ENDSWITH");
    case ComparisonOperator::Contains:
        return QStringLiteral("CONTAINS");
    case ComparisonOperator::Like:
        return QStringLiteral("LIKE");
    }
    // Reached only for a value outside the enumeration, since each enumerator returns above.
    return {};
}

QString valueText(const QVariant& value) {
    if (!value.isValid())
        return QStringLiteral("nil");
    // ManagedObjectID and Date are compared by meta type ahead of the switch because custom types
    // have no constant type id that could serve as a case label.
    if (value.metaType() == QMetaType::fromType<ManagedObjectID>())
        return value.value<ManagedObjectID>().uriRepresentation();
    if (value.metaType() == QMetaType::fromType<fnd::Date>())
        return QStringLiteral("CAST(%1, \"NSDate\")").arg(value.value<fnd::Date>().toString());
    switch (value.typeId()) {
    case QMetaType::QString: {
        QString text = value.toString();
        // Backslashes must be doubled before quotes are escaped. In the other order the backslash
        // added for a quote would itself be doubled. As written, a"b becomes "a\"b".
        text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
            .replace(QLatin1Char('"'), QStringLiteral("\\\""));
        return QLatin1Char('"') + text + QLatin1Char('"');
    }
    // Written as 1 or 0; the default branch would print "true" or "false".
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    // Elements go through valueText again, so a list of the text a, the number 3 and a nil prints
    // as {"a", 3, nil}.
    case QMetaType::QVariantList: {
        QStringList parts;
        for (const auto& v : value.toList())
            parts << valueText(v);
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    // The bytes 0x01 0xFF print as <01ff>.
    case QMetaType::QByteArray:
        return QStringLiteral("<%1>").arg(QString::fromLatin1(value.toByteArray().toHex()));
    default:
        return value.toString();
    }
}

} // namespace

// Every branch that reads node_ directly belongs to a kind other than True, and such a predicate
// has a node.
QString Predicate::predicateFormat() const {
    switch (kind()) {
    case Kind::True:
        return QStringLiteral("TRUEPREDICATE");
    case Kind::False:
        return QStringLiteral("FALSEPREDICATE");
    case Kind::Comparison: {
        QString options;
        // Both flags together give [cd], attached to the operator without a space, as in name
        // ==[cd] "x".
        if (node_->options) {
            options = QStringLiteral("[");
            if (node_->options & kCaseInsensitive)
                options += QLatin1Char('c');
            if (node_->options & kDiacriticInsensitive)
                options += QLatin1Char('d');
            options += QLatin1Char(']');
        }
        return (node_->any ? QStringLiteral("ANY ") : QString()) + node_->keyPath + QLatin1Char(' ') +
               operatorText(node_->op) + options + QLatin1Char(' ') + valueText(node_->value);
    }
    case Kind::And:
    case Kind::Or: {
        // Joining no parts would give an empty text, so the constant with the same meaning is
        // printed instead.
        if (node_->subpredicates.empty())
            return kind() == Kind::And ? QStringLiteral("TRUEPREDICATE") : QStringLiteral("FALSEPREDICATE");
        QStringList parts;
        for (const auto& p : node_->subpredicates) {
            // Nested And and Or children get parentheses, so an Or inside an And prints as a == 1
            // AND (b == 2 OR c == 3). A Not child brings its own parentheses, and comparisons need
            // none.
            const bool compound = p.kind() == Kind::And || p.kind() == Kind::Or;
            parts << (compound ? QLatin1Char('(') + p.predicateFormat() + QLatin1Char(')')
                               : p.predicateFormat());
        }
        return parts.join(kind() == Kind::And ? QStringLiteral(" AND ") : QStringLiteral(" OR "));
    }
    case Kind::Not:
        return QStringLiteral("NOT (") + node_->subpredicates.front().predicateFormat() + QLatin1Char(')');
    }
    return {};
}

} // namespace store
