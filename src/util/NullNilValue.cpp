/*
 * Converts between an optional value and the null marker; both directions share one test, so they
 * agree on what counts as missing.
 */
#include "util/NullNilValue.h"

namespace NullNilValue {

namespace {

bool isNullMarker(const QVariant& value) {
    // A typed but null value, such as a null QString, is still valid and passes as a value.
    return !value.isValid() || value.metaType() == QMetaType::fromType<std::nullptr_t>();
}

} // namespace

QVariant objectForPointer(const std::optional<QVariant>& object) {
    if (!object || isNullMarker(*object))
        return QVariant();
    return *object;
}

std::optional<QVariant> pointerForObject(const QVariant& object) {
    if (isNullMarker(object))
        return std::nullopt;
    return object;
}

} // namespace NullNilValue
