/*
 * Keeps header fields in a sorted array where no two names match ignoring case. Lookups scan it
 * from the start, because the order is case sensitive and can't lead to a name spelled another
 * way.
 */
#include "net/http/HQRequestHeaders.h"

#include "platform/net/HttpMessage.h"

#include <algorithm>
#include <map>

HQRequestHeaders HQRequestHeaders::fromMap(const QMap<QString, QString>& map) {
    // Goes through set so that case variants collapse: "Accept" followed by "accept" leaves the
    // one field "accept".
    HQRequestHeaders headers;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        headers.set(it.key(), it.value());
    return headers;
}

HQRequestHeaders::Fields::const_iterator HQRequestHeaders::find(QStringView name) const {
    return std::find_if(fields_.cbegin(), fields_.cend(),
                        [&](const auto& field) { return net::sameFieldName(field.first, name); });
}

void HQRequestHeaders::set(const QString& name, const QString& value) {
    if (fields_.empty()) {
        fields_.reserve(4);                // a usual request's few fields without growing one by one
        fields_.emplace_back(name, value); // nothing to replace, nowhere else to go
        return;
    }
    // Comes before the search for the position, since erasing shifts the fields and would leave
    // that iterator invalid.
    remove(name);
    // Where a map would keep the spelling: after every spelling that sorts before it.
    const auto at = std::lower_bound(fields_.begin(), fields_.end(), name,
                                     [](const auto& field, const QString& key) { return field.first < key; });
    fields_.emplace(at, name, value);
}

void HQRequestHeaders::remove(QStringView name) {
    std::erase_if(fields_, [&](const auto& field) { return net::sameFieldName(field.first, name); });
}

std::optional<QString> HQRequestHeaders::value(QStringView name) const {
    const auto it = find(name);
    if (it == fields_.cend())
        return std::nullopt;
    return it->second;
}

QMap<QString, QString> HQRequestHeaders::toMap() const {
    // The fields are already in key order, so the end is the right hint for each insertion and
    // none needs a search.
    std::map<QString, QString> map;
    for (const auto& [name, value] : fields_)
        map.emplace_hint(map.end(), name, value);
    return QMap<QString, QString>(std::move(map));
}
