#include "net/http/HQRequestHeaders.h"

#include "platform/net/HttpMessage.h"

HQRequestHeaders HQRequestHeaders::fromMap(const QMap<QString, QString>& map) {
    HQRequestHeaders headers;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        headers.set(it.key(), it.value());
    return headers;
}

QMap<QString, QString>::const_iterator HQRequestHeaders::find(QStringView name) const {
    for (auto it = fields_.cbegin(); it != fields_.cend(); ++it) {
        if (net::sameFieldName(it.key(), name))
            return it;
    }
    return fields_.cend();
}

void HQRequestHeaders::set(const QString& name, const QString& value) {
    remove(name);
    fields_.insert(name, value);
}

void HQRequestHeaders::remove(QStringView name) {
    // Looked for first without a write: a map shared with a copy is not copied for nothing.
    if (find(name) == fields_.cend())
        return;
    for (auto it = fields_.begin(); it != fields_.end();) {
        if (net::sameFieldName(it.key(), name))
            it = fields_.erase(it);
        else
            ++it;
    }
}

std::optional<QString> HQRequestHeaders::value(QStringView name) const {
    const auto it = find(name);
    if (it == fields_.cend())
        return std::nullopt;
    return it.value();
}
