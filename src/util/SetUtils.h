// Helpers on sets (QSet, std::set, std::unordered_set): the symmetric difference and tests and
// filters by class.
#pragma once

#include "util/ObjectUtils.h"

#include <QtCore/QSet>
#include <memory>
#include <set>
#include <unordered_set>

namespace SetUtils {

// The members of exactly one of the two sets.
template <typename Set> Set setFromDisjointUnionWithSet(const Set& receiver, const Set& other) {
    Set result;
    for (const auto& member : receiver) {
        if (!other.contains(member))
            result.insert(member);
    }
    for (const auto& member : other) {
        if (!receiver.contains(member))
            result.insert(member);
    }
    return result;
}

// True when a member (a raw or shared pointer) is an instance of T or of a subclass.
template <typename T, typename Set> bool containsObjectOfClass(const Set& set) {
    for (const auto& member : set) {
        if (ObjectUtils::safeCast<T>(member))
            return true;
    }
    return false;
}

// The members that are instances of T or of subclasses.
template <typename T, typename U>
QSet<ObjectUtils::detail::WithConstOf<U, T>*> objectsWithKindOfClass(const QSet<U*>& set) {
    QSet<ObjectUtils::detail::WithConstOf<U, T>*> objects;
    for (U* member : set) {
        if (auto* object = ObjectUtils::safeCast<T>(member))
            objects.insert(object);
    }
    return objects;
}
template <typename T, typename U>
std::unordered_set<std::shared_ptr<ObjectUtils::detail::WithConstOf<U, T>>>
objectsWithKindOfClass(const std::unordered_set<std::shared_ptr<U>>& set) {
    std::unordered_set<std::shared_ptr<ObjectUtils::detail::WithConstOf<U, T>>> objects;
    for (const auto& member : set) {
        if (auto object = ObjectUtils::safeCast<T>(member))
            objects.insert(std::move(object));
    }
    return objects;
}
template <typename T, typename U>
std::set<std::shared_ptr<ObjectUtils::detail::WithConstOf<U, T>>>
objectsWithKindOfClass(const std::set<std::shared_ptr<U>>& set) {
    std::set<std::shared_ptr<ObjectUtils::detail::WithConstOf<U, T>>> objects;
    for (const auto& member : set) {
        if (auto object = ObjectUtils::safeCast<T>(member))
            objects.insert(std::move(object));
    }
    return objects;
}

} // namespace SetUtils
