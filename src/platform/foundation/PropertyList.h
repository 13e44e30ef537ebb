// XML property lists.
//
// A property list is a tree of QVariant values: QString, qint64, double, bool, fnd::Date,
// QByteArray, QVariantList and QVariantMap (string keys). On input, other integer types (int, uint,
// qlonglong, qulonglong up to the qint64 range, ...), float and QStringList are accepted and written
// as their canonical type; values read back are always canonical.
//
// The XML form is the platform's ("<!DOCTYPE plist ...>", <plist version="1.0">): dictionary keys
// are written sorted, tab-indented; dates are "yyyy-MM-ddTHH:mm:ssZ" in UTC, proleptic Gregorian
// with year 0000 for 1 BC (so only the years 0000 to 9999 can be written; whole seconds: the
// milliseconds of a Date are not kept); data is Base64 in lines of 68 characters.
//
// Reading is strict: anything that is not well-formed XML or not a property list (unknown element,
// text out of place, a key without a value, a bad integer, real, date or Base64 text, more than one
// root value, containers nested deeper than kPropertyListMaxDepth) gives an Error in
// kCocoaErrorDomain with code kPropertyListReadCorruptError. Nothing is fetched from outside the
// bytes: external entities are never loaded, and a document type that declares entities is refused.
// Duplicate keys in a dictionary: the last one wins.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/FileManager.h"

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <optional>

namespace fnd {

// Codes in kCocoaErrorDomain.
inline constexpr qint64 kPropertyListReadCorruptError = 3840;
inline constexpr qint64 kPropertyListWriteInvalidError = 3851;

inline constexpr int kPropertyListMaxDepth = 512;

class PropertyList {
public:
    static Result<QVariant> readFromData(QByteArrayView data);
    // The file's contents parsed; a file that cannot be read gives the POSIX error of reading it.
    static Result<QVariant> readFromFile(const QString& path);

    // The XML form of `value`. A value (at any depth) that is not a property-list type, an integer
    // beyond qint64, a date outside the years 0000 to 9999, or text with characters XML cannot carry (control
    // characters other than tab, line feed and carriage return; unpaired surrogates; U+FFFE, U+FFFF) gives an
    // Error with code kPropertyListWriteInvalidError whose description names the offending value's place.
    static Result<QByteArray> dataFromPropertyList(const QVariant& value);
    // Writes the XML form of `value` to `path` atomically (FileManager::writeData, mode 0600).
    static Status writeToFile(const QVariant& value, const QString& path,
                              std::optional<FileProtection> protection = std::nullopt);

    // `value` in canonical form (see above), or the error dataFromPropertyList would give for it.
    static Result<QVariant> canonical(const QVariant& value);
};

} // namespace fnd
