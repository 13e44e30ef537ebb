// The base of every REST request body: a subclass lists its members, the base writes them as
// compact JSON. Booleans travel as the texts "true"/"false" and dates as GMT texts without a zone.
#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>
#include <optional>

class TovrinRestSerializer {
public:
    virtual ~TovrinRestSerializer() = default;

    // The body's members; the base gives none.
    virtual std::optional<QVariantMap> keyValues() const { return std::nullopt; }
    // The compact JSON of keyValues(), or none (with the writer's error, when there was one).
    std::optional<QByteArray> serialize(fnd::Error* error) const;

    static QString serializeBool(bool value);
    // "true" or "false" by the number's truth value (none is false).
    static QString serializeBoolNumber(const QVariant& number);
    // "yyyy-MM-dd'T'HH:mm:ss" in GMT; the empty text for no date.
    static QString serializeDate(const std::optional<fnd::Date>& date);
};
