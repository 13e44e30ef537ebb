// Helpers on lists (QList, std::vector and other sequences): filtering by class, capped copies,
// case-insensitive lookup, the first invalid recipient address and the union of two lists.
#pragma once

#include "util/ObjectUtils.h"
#include "util/StringMailUtils.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <algorithm>
#include <functional>
#include <iterator>
#include <optional>
#include <unordered_set>

namespace ArrayUtils {

namespace detail {

// The `emailAddress` of a recipient held by value or by pointer, as a getter or a field; "" for a
// null pointer.
template <typename Recipient> QString emailAddressOf(const Recipient& recipient) {
    if constexpr (requires { recipient.emailAddress(); })
        return recipient.emailAddress();
    else if constexpr (requires { recipient.emailAddress; })
        return recipient.emailAddress;
    else
        return recipient ? emailAddressOf(*recipient) : QString();
}

template <typename T>
concept QtHashable = requires(const T& value) {
    { qHash(value, size_t{}) } -> std::convertible_to<size_t>;
};
template <typename T>
concept StdHashable = requires(const T& value) {
    { std::hash<T>{}(value) } -> std::convertible_to<size_t>;
};

// Appends to `out` each element of `in` that `out` does not hold yet.
template <typename Array> void appendUnique(Array& out, const Array& in, auto& seen) {
    for (const auto& element : in) {
        if constexpr (requires { seen.insert(element).second; }) {
            if (seen.insert(element).second)
                out.push_back(element);
        } else {
            if (!seen.contains(element)) {
                seen.insert(element);
                out.push_back(element);
            }
        }
    }
}

} // namespace detail

// The first element that is an instance of T (or of a subclass), or nullptr. Elements are raw or
// shared pointers.
template <typename T, typename Array>
auto firstObjectKindOfClass(const Array& array) -> decltype(ObjectUtils::safeCast<T>(*std::begin(array))) {
    for (const auto& element : array) {
        if (auto object = ObjectUtils::safeCast<T>(element))
            return object;
    }
    return nullptr;
}

// The elements that are instances of T (or of subclasses), in order.
template <typename T, typename Array>
auto objectsOfClass(const Array& array) -> QList<decltype(ObjectUtils::safeCast<T>(*std::begin(array)))> {
    QList<decltype(ObjectUtils::safeCast<T>(*std::begin(array)))> objects;
    for (const auto& element : array) {
        if (auto object = ObjectUtils::safeCast<T>(element))
            objects.push_back(std::move(object));
    }
    return objects;
}

// Nothing for a maximum count of 0 (or less); otherwise the first min(maximumCount, size) elements,
// in order.
template <typename Array>
std::optional<Array> arrayFromArrayWithMaximumCount(const Array& array, qsizetype maximumCount) {
    if (maximumCount <= 0)
        return std::nullopt;
    const auto size = static_cast<qsizetype>(std::size(array));
    const auto count = std::min(maximumCount, size);
    return Array(std::begin(array), std::next(std::begin(array), count));
}

// True when an element equals `string` ignoring case.
bool containsCaseInsensitiveString(const QStringList& array, const QString& string);

// The `emailAddress` of the first recipient whose address fails the address syntax check, or nothing
// when all pass. Recipients are values or pointers with an `emailAddress` getter or field.
//
// The check: there is exactly one "@" and at least one "."; a "." follows the "@" with at least one
// character between them; at least one character follows the last ".". Nothing else is checked.
template <typename Array> std::optional<QString> firstInvalidEmailAddress(const Array& recipients) {
    for (const auto& recipient : recipients) {
        QString address = detail::emailAddressOf(recipient);
        if (!StringMailUtils::isValidEmailAddress(address))
            return address;
    }
    return std::nullopt;
}

// `receiver` unchanged when `other` is empty; otherwise every distinct element of both, each once
// (in the order first met, though callers must not rely on any order).
template <typename Array> Array mergeUniqueEntriesWithArray(const Array& receiver, const Array& other) {
    if (std::empty(other))
        return receiver;
    using Element = std::remove_cvref_t<decltype(*std::begin(receiver))>;
    Array merged;
    if constexpr (detail::QtHashable<Element>) {
        QSet<Element> seen;
        detail::appendUnique(merged, receiver, seen);
        detail::appendUnique(merged, other, seen);
    } else if constexpr (detail::StdHashable<Element>) {
        std::unordered_set<Element> seen;
        detail::appendUnique(merged, receiver, seen);
        detail::appendUnique(merged, other, seen);
    } else {
        for (const Array* source : {&receiver, &other}) {
            for (const auto& element : *source) {
                if (std::find(std::begin(merged), std::end(merged), element) == std::end(merged))
                    merged.push_back(element);
            }
        }
    }
    return merged;
}

} // namespace ArrayUtils
