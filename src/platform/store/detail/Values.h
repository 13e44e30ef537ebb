// Canonical in-memory values of attributes, and their SQLite form.
//
// In memory an attribute's value is a QVariant of one canonical type per attribute type: qint64 for
// the integers, double for Double and Float (Float rounded to float precision), bool, QString,
// fnd::Date, QByteArray, or any QVariant for Transformable; an invalid QVariant is nil.
// An object holds each value in the compact form of its kind (detail/Slot.h), which gives the
// canonical QVariant back.
#pragma once

#include "platform/store/Model.h"

#include <QtCore/QVariant>

namespace store::detail {

// `value` converted to the canonical type of `type`; nullopt when it cannot be (wrong type, integer
// out of the type's range, a floating-point value that is not a whole number for an integer type).
// Null values (invalid QVariant, null QString, null QByteArray) give an invalid QVariant.
std::optional<QVariant> canonicalValue(AttributeType type, const QVariant& value);

// Whether `value` is already the canonical value of `type` (so that canonicalValue would hand back
// an equal QVariant): the common case of a generated setter, taken without a copy.
bool isCanonicalValue(AttributeType type, const QVariant& value);

// Equality of two canonical values of the same attribute.
bool sameValue(const QVariant& a, const QVariant& b);

} // namespace store::detail
