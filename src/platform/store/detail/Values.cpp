/*
 * Converts attribute values to one fixed type per attribute and packs them into slots. A value is
 * first tested or converted by attribute type; a slot then picks its storage from the QVariant's
 * own type, without knowing the attribute. That makes the exact type matter: an int would land in
 * the general heap form, a qlonglong in the compact integer form. Equality follows the same rule,
 * so values of different types are never equal.
 */
#include "platform/store/detail/Values.h"

#include "platform/foundation/Date.h"
#include "platform/store/detail/Slot.h"

#include <cmath>
#include <limits>

namespace store::detail {

namespace {

// The whole number a variant holds, or nullopt. Bools count as 0 or 1 and floating-point values
// pass when they have no fraction: 3.0 gives 3, 3.5 gives nullopt. Texts are not parsed.
std::optional<qint64> integerOf(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong u = value.toULongLong();
        // Values above the signed maximum would turn negative in the cast, so they are refused.
        if (u > static_cast<qulonglong>(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return static_cast<qint64>(u);
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // The bounds lie just inside the qint64 range (about 9.223e18), so the cast below can't
        // overflow. The finite test comes first and rejects NaN and the infinities.
        if (!std::isfinite(d) || d != std::trunc(d) || d < -9.2e18 || d > 9.2e18)
            return std::nullopt;
        return static_cast<qint64>(d);
    }
    default:
        return std::nullopt;
    }
}

// Floating-point values pass unchecked, NaN and infinities included; everything else must first be
// a whole number by integerOf, so true becomes 1.0. Integers beyond 2^53 may lose their low digits
// here.
std::optional<double> doubleOf(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    default:
        if (auto i = integerOf(value))
            return static_cast<double>(*i);
        return std::nullopt;
    }
}

} // namespace

// Two kinds of "nothing" come back: an optional holding an invalid QVariant means nil and is a
// success, while nullopt means the value doesn't fit the type. Callers must test the optional
// before the variant.
std::optional<QVariant> canonicalValue(AttributeType type, const QVariant& value) {
    if (!value.isValid() || value.isNull()) {
        // A null QString / QByteArray or an invalid variant is nil. (An empty, non-null text is a value.)
        if (!value.isValid())
            return QVariant();
        if (value.typeId() == QMetaType::QString && value.toString().isNull())
            return QVariant();
        if (value.typeId() == QMetaType::QByteArray && value.toByteArray().isNull())
            return QVariant();
        // A variant holding nullptr is nil as well. Typed nulls of other types, such as a null
        // integer variant, go on to the switch below.
        if (value.typeId() == QMetaType::Nullptr)
            return QVariant();
    }
    switch (type) {
    case AttributeType::Integer16:
    case AttributeType::Integer32:
    case AttributeType::Integer64: {
        auto i = integerOf(value);
        if (!i)
            return std::nullopt;
        if (type == AttributeType::Integer16 && (*i < -32768 || *i > 32767))
            return std::nullopt;
        if (type == AttributeType::Integer32 &&
            (*i < std::numeric_limits<qint32>::min() || *i > std::numeric_limits<qint32>::max()))
            return std::nullopt;
        // The result is a qlonglong for all three widths; the narrower types differ only in the
        // range checked above. 40000 is refused for Integer16 and accepted for Integer32.
        return QVariant(static_cast<qlonglong>(*i));
    }
    case AttributeType::Double: {
        auto d = doubleOf(value);
        if (!d)
            return std::nullopt;
        return QVariant(*d);
    }
    case AttributeType::Float: {
        auto d = doubleOf(value);
        if (!d)
            return std::nullopt;
        // The trip through float drops the digits a float can't hold, so 0.1 becomes about
        // 0.10000000149. The value is still carried as a double.
        return QVariant(static_cast<double>(static_cast<float>(*d)));
    }
    case AttributeType::Boolean: {
        if (value.typeId() == QMetaType::Bool)
            return value;
        auto i = integerOf(value);
        // Only 0 and 1 count as truth values: 1 and 1.0 give true, 2 is refused.
        if (!i || (*i != 0 && *i != 1))
            return std::nullopt;
        return QVariant(*i != 0);
    }
    case AttributeType::String:
        if (value.typeId() != QMetaType::QString)
            return std::nullopt;
        return value;
    case AttributeType::Date:
        // Dates are matched by meta type, as fnd::Date has no built-in type id to switch on.
        if (value.metaType() != QMetaType::fromType<fnd::Date>())
            return std::nullopt;
        return value;
    case AttributeType::Binary:
        if (value.typeId() != QMetaType::QByteArray)
            return std::nullopt;
        return value;
    case AttributeType::Transformable:
        // Passed on with whatever type it has, so no type check applies.
        return value;
    }
    return std::nullopt;
}

bool isCanonicalValue(AttributeType type, const QVariant& value) {
    // The type first, read once (an invalid variant has none); whether the value is null is asked
    // only of a value of the right type.
    const QMetaType meta = value.metaType();
    // Points at the variant's own storage. It is read only after the meta type has matched, since
    // the casts below are valid for exactly that type.
    const void* data = value.constData();
    bool canonical = false;
    switch (type) {
    case AttributeType::Integer16:
    case AttributeType::Integer32:
    case AttributeType::Integer64:
        // An int or short is reported as not canonical even when its number fits, because a slot
        // and sameValue tell types apart.
        if (meta == QMetaType::fromType<qlonglong>()) {
            const qlonglong i = *static_cast<const qlonglong*>(data);
            canonical = type == AttributeType::Integer64 ||
                        (type == AttributeType::Integer32 ? i >= std::numeric_limits<qint32>::min() &&
                                                                i <= std::numeric_limits<qint32>::max()
                                                          : i >= -32768 && i <= 32767);
        }
        break;
    case AttributeType::Double:
        canonical = meta == QMetaType::fromType<double>();
        break;
    case AttributeType::Float:
        if (meta == QMetaType::fromType<double>()) {
            const double d = *static_cast<const double*>(data);
            // Canonical only if rounding to float changes nothing: 0.5 passes, 0.1 doesn't. NaN
            // fails too, as it is unequal to itself.
            canonical = static_cast<double>(static_cast<float>(d)) == d;
        }
        break;
    case AttributeType::Boolean:
        canonical = meta == QMetaType::fromType<bool>();
        break;
    case AttributeType::String:
        canonical = meta == QMetaType::fromType<QString>();
        break;
    case AttributeType::Date:
        canonical = meta == QMetaType::fromType<fnd::Date>();
        break;
    case AttributeType::Binary:
        canonical =
            meta == QMetaType::fromType<QByteArray>() && !static_cast<const QByteArray*>(data)->isNull();
        break;
    case AttributeType::Transformable:
        // Never reported as canonical, so such values take the way through canonicalValue, which
        // returns them as they are.
        break;
    }
    return canonical && !value.isNull();
}

bool sameValue(const QVariant& a, const QVariant& b) {
    if (a.isValid() != b.isValid())
        return false;
    if (!a.isValid())
        return true;
    // The types are compared first because QVariant's own == can treat different numeric types as
    // equal, such as integer 1 and double 1.0.
    if (a.metaType() != b.metaType())
        return false;
    if (a.metaType() == QMetaType::fromType<fnd::Date>())
        return a.value<fnd::Date>() == b.value<fnd::Date>();
    return a == b;
}

// ---------------------------------------------------------------------------------------------
// Slots

Slot::Slot(const QVariant& value)
    : Slot(QVariant(value)) {}

// Chooses the compact form by exact type. Texts and bytes are moved out of the variant, so the
// argument must not be used afterwards; the const overload above hands over a copy for that
// reason.
Slot::Slot(QVariant&& value) {
    const QMetaType meta = value.metaType();
    const void* data = value.constData();
    // An invalid variant leaves the slot with its default members.
    if (!meta.isValid())
        return;
    if (meta == QMetaType::fromType<qlonglong>()) {
        *this = integer(*static_cast<const qlonglong*>(data));
    } else if (meta == QMetaType::fromType<double>()) {
        *this = real(*static_cast<const double*>(data));
    } else if (meta == QMetaType::fromType<bool>()) {
        *this = boolean(*static_cast<const bool*>(data));
    } else if (meta == QMetaType::fromType<fnd::Date>()) {
        *this = date(*static_cast<const fnd::Date*>(data));
    } else if (meta == QMetaType::fromType<QString>() && !static_cast<const QString*>(data)->isNull()) {
        // data() detaches a variant whose storage is shared, so moving the text out can't empty
        // another variant. It may also leave the earlier `data` pointer stale, which is why that
        // isn't used past this point.
        adopt(std::move(*static_cast<QString*>(value.data())), Kind::Text);
    } else if (meta == QMetaType::fromType<QByteArray>() && !static_cast<const QByteArray*>(data)->isNull()) {
        adopt(std::move(*static_cast<QByteArray*>(value.data())), Kind::Bytes);
    } else {
        // Any other value, a null text or bytes among them (a valid QVariant, not nil), as it is.
        word_.pointer = new QVariant(std::move(value));
        tag_ = static_cast<std::uint32_t>(Kind::Other);
    }
}

// Rebuilds a QVariant with the type the constructor took it from, so a value keeps its type on the
// way through a slot. Dates come back from milliseconds since the epoch.
QVariant Slot::toVariant() const {
    switch (kind()) {
    case Kind::Nil:
        return QVariant();
    case Kind::Integer:
        return QVariant(static_cast<qlonglong>(word_.integer));
    case Kind::Double:
        return QVariant(word_.real);
    case Kind::Boolean:
        return QVariant(word_.integer != 0);
    case Kind::Date:
        return QVariant::fromValue(fnd::Date::fromMSecsSinceEpoch(word_.integer));
    case Kind::Text:
        return QVariant(array<QString, char16_t>());
    case Kind::Bytes:
        return QVariant(array<QByteArray, char>());
    case Kind::Other:
        return *static_cast<const QVariant*>(word_.pointer);
    }
    return QVariant();
}

bool Slot::equals(const Slot& other) const {
    // The general form can hold a value of any type, so it is compared as variants. An int 5 kept
    // that way still differs from a slot holding the qlonglong 5, as their types differ.
    if (kind() == Kind::Other || other.kind() == Kind::Other)
        return sameValue(toVariant(), other.toVariant());
    if (kind() != other.kind())
        return false;
    switch (kind()) {
    case Kind::Nil:
        return true;
    case Kind::Integer:
    case Kind::Boolean:
    case Kind::Date:
        return word_.integer == other.word_.integer;
    case Kind::Double:
        // Plain floating-point equality: 0.0 equals -0.0, and NaN is unequal even to itself.
        return word_.real == other.word_.real;
    case Kind::Text:
        return textView() == other.textView();
    case Kind::Bytes:
        return bytesView() == other.bytesView();
    case Kind::Other:
        break;
    }
    return false;
}

} // namespace store::detail
