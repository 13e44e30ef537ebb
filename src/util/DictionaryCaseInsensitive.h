// Case-insensitive access to dictionaries with text keys (HTTP headers, mailto parameters).
//
// Works on QMap, QHash, std::map and std::unordered_map (and QVariantMap) whose keys are QString or
// QVariant; a QVariant key counts as text only when it holds a QString, other keys are skipped.
// Entries are walked in the container's own order. valueForCaseInsensitiveKey also takes an ordered
// list of key/value pairs (such as headers as received).
#pragma once

#include <QtCore/QString>
#include <QtCore/QVariant>
#include <optional>
#include <type_traits>
#include <utility>

namespace DictionaryCaseInsensitive {

namespace detail {

inline std::optional<QString> keyText(const QString& key) {
    return key;
}
inline std::optional<QString> keyText(const QVariant& key) {
    if (key.metaType() == QMetaType::fromType<QString>())
        return key.toString();
    return std::nullopt;
}

// Calls `visit(key, value)` for each entry in the container's order.
template <typename Map, typename Visit> void forEachEntry(const Map& map, Visit&& visit) {
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if constexpr (requires { it.key(); })
            visit(it.key(), it.value());
        else
            visit(it->first, it->second);
    }
}

// The value type of a map, or of a list of pairs.
template <typename Map> struct MappedType {
    using type = std::remove_cvref_t<decltype(std::declval<const Map&>().cbegin()->second)>;
};
template <typename Map>
requires requires {
    typename Map::mapped_type;
}
struct MappedType<Map> {
    using type = typename Map::mapped_type;
};

template <typename Map, typename Key, typename Value> void put(Map& map, Key&& key, const Value& value) {
    if constexpr (requires { map.insert_or_assign(key, value); })
        map.insert_or_assign(std::forward<Key>(key), value);
    else
        map.insert(std::forward<Key>(key), value);
}

} // namespace detail

// The value of the first key, in the container's order, that is text and equals `key` ignoring case;
// nothing when none does.
template <typename Map>
std::optional<typename detail::MappedType<Map>::type> valueForCaseInsensitiveKey(const Map& map,
                                                                                 const QString& key) {
    std::optional<typename detail::MappedType<Map>::type> found;
    detail::forEachEntry(map, [&](const auto& entryKey, const auto& value) {
        if (found)
            return;
        const auto text = detail::keyText(entryKey);
        if (text && text->compare(key, Qt::CaseInsensitive) == 0)
            found = value;
    });
    return found;
}

// A new dictionary of the same kind with every text key in lower case and its value; entries whose
// key is not text are left out. Of keys that differ only in case, the one met last wins.
template <typename Map> Map dictionaryWithLowercaseKeys(const Map& map) {
    Map lowered;
    detail::forEachEntry(map, [&](const auto& entryKey, const auto& value) {
        if (const auto text = detail::keyText(entryKey))
            detail::put(lowered, typename Map::key_type(text->toLower()), value);
    });
    return lowered;
}

} // namespace DictionaryCaseInsensitive
