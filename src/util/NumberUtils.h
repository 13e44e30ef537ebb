// Equality of numbers that may be missing.
#pragma once

#include <QtCore/QVariant>
#include <concepts>
#include <optional>
#include <type_traits>
#include <utility>

namespace NumberUtils {

namespace detail {

// A whole double within range equals the integer of the same value.
bool equalIntegerAndDouble(qint64 a, double b);
bool equalIntegerAndDouble(quint64 a, double b);

template <typename T> auto widen(T value) {
    if constexpr (std::floating_point<T>)
        return static_cast<double>(value);
    else if constexpr (std::is_signed_v<T>)
        return static_cast<qint64>(value);
    else
        return static_cast<quint64>(value);
}

// Exact equality of widened numbers (qint64, quint64 or double): 1 equals 1.0; 2^53 + 1 does not
// equal the double 2^53; NaN equals nothing.
template <typename A, typename B> bool equalWide(A a, B b) {
    if constexpr (std::is_same_v<A, double> && std::is_same_v<B, double>)
        return a == b;
    else if constexpr (std::is_same_v<A, double>)
        return equalIntegerAndDouble(b, a);
    else if constexpr (std::is_same_v<B, double>)
        return equalIntegerAndDouble(a, b);
    else
        return std::cmp_equal(a, b);
}

} // namespace detail

// True when both are missing, or both are present and numerically equal; false when only one is
// present.
template <typename A, typename B>
requires std::is_arithmetic_v<A> && std::is_arithmetic_v<B>
bool isNumberEqualToNumber(const std::optional<A>& number, const std::optional<B>& otherNumber) {
    if (!number || !otherNumber)
        return !number && !otherNumber;
    return detail::equalWide(detail::widen(*number), detail::widen(*otherNumber));
}

// The same for numbers held in QVariants (property-list values): a null QVariant is missing; a
// present value that is not a number (bool, integer or floating point) equals nothing.
bool isNumberEqualToNumber(const QVariant& number, const QVariant& otherNumber);

} // namespace NumberUtils
