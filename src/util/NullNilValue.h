// Carrying a missing value through collections of property-list values.
//
// The null marker is the null QVariant (as JSON's null is read); a QVariant holding nullptr counts as
// the null marker too.
#pragma once

#include <QtCore/QVariant>
#include <optional>

namespace NullNilValue {

// The null marker for nothing, the value otherwise.
QVariant objectForPointer(const std::optional<QVariant>& object);
// Nothing for the null marker, the value otherwise.
std::optional<QVariant> pointerForObject(const QVariant& object);

} // namespace NullNilValue
