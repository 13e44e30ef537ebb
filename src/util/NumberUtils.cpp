/*
 * Compares two numbers without losing precision when an integer meets a double. The QVariant
 * overload first settles missing values, then numberIn sorts each operand into qint64, quint64 or
 * double, and equalWide picks the comparison for that pair. Mixed pairs end in
 * equalIntegerAndDouble.
 */
#include "util/NumberUtils.h"

#include <cmath>
#include <variant>

namespace NumberUtils {

namespace detail {

// The upper bound is exclusive because the largest qint64, 2^63 - 1, has no double of its own;
// 2^63 itself would overflow the cast.
bool equalIntegerAndDouble(qint64 a, double b) {
    // Only a whole double within the range of qint64 can equal it; compare as integers then.
    if (!std::isfinite(b) || std::trunc(b) != b || b < -0x1p63 || b >= 0x1p63)
        return false;
    return static_cast<qint64>(b) == a;
}

bool equalIntegerAndDouble(quint64 a, double b) {
    if (!std::isfinite(b) || std::trunc(b) != b || b < 0 || b >= 0x1p64)
        return false;
    return static_cast<quint64>(b) == a;
}

} // namespace detail

namespace {

using Number = std::variant<qint64, quint64, double>;

bool isMissing(const QVariant& value) {
    return !value.isValid() || value.metaType() == QMetaType::fromType<std::nullptr_t>();
}

// Chosen by stored type, not by convertibility: the string "1" gives nothing, while true gives 1.
std::optional<Number> numberIn(const QVariant& value) {
    switch (value.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return Number(value.toLongLong());
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return Number(value.toULongLong());
    case QMetaType::Float:
    case QMetaType::Double:
        return Number(value.toDouble());
    default:
        return std::nullopt;
    }
}

} // namespace

bool isNumberEqualToNumber(const QVariant& number, const QVariant& otherNumber) {
    const bool missing = isMissing(number);
    const bool otherMissing = isMissing(otherNumber);
    if (missing || otherMissing)
        return missing && otherMissing;
    const auto a = numberIn(number);
    const auto b = numberIn(otherNumber);
    if (!a || !b)
        return false;
    // Signedness is respected: quint64 2^63 does not equal qint64 -2^63.
    return std::visit([](auto x, auto y) { return detail::equalWide(x, y); }, *a, *b);
}

} // namespace NumberUtils
