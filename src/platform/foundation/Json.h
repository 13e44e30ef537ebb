// JSON reading and writing over QVariant trees.
//
// Reading (RFC 8259, UTF-8, an optional UTF-8 byte-order mark skipped): objects become QVariantMap
// (the last of duplicate keys wins), arrays QVariantList, strings QString, true/false bool, null a
// null QVariant. A number without fraction or exponent that fits qint64 stays a qint64 (exactly);
// any other number becomes a double. Strict: no comments, trailing commas, single quotes, leading
// zeros, NaN/Infinity, raw control characters in strings, invalid UTF-8 or unpaired surrogate
// escapes; a number too large for a double, trailing content and nesting deeper than kJsonMaxDepth
// are errors too. Errors are in kCocoaErrorDomain with code kJsonReadCorruptError and a description
// that names the problem and its byte offset.
//
// Writing: QString, bool, the integer types (qint64 and qulonglong exactly), double/float (finite),
// QVariantList, QStringList, QVariantMap and null QVariants; anything else (dates, data, ...) or a
// NaN/infinite number gives an Error with code kJsonWriteInvalidError naming where it was. Object
// members come out in key order (QVariantMap is ordered), the order sorted-keys output would give.
// Non-ASCII text is written as UTF-8; quote, backslash and control characters are escaped, and "/"
// as "\/" unless turned off. Pretty output indents by two spaces, one member or element per line,
// with `"key" : value`; compact output has no white space at all.
//
// Why a reader of our own beside Qt's QJsonDocument (which the store uses for its own files): for
// text from servers and other programs it must refuse what is not JSON, and QJsonDocument accepts
// unknown escapes ("\x41" reads as "x41"), raw control characters and unpaired surrogate escapes in
// strings, and the numbers ".5" and "1."; it also turns "1.0" and "1e2" into integers, reads no
// top-level scalars and reports positions for fewer kinds of error.
#pragma once

#include "platform/foundation/Error.h"

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QVariant>

namespace fnd {

// Codes in kCocoaErrorDomain.
inline constexpr qint64 kJsonReadCorruptError = 3840;
inline constexpr qint64 kJsonWriteInvalidError = 3851;

inline constexpr int kJsonMaxDepth = 512;

struct JsonReadOptions {
    // Whether the top level may be something other than an object or an array.
    bool allowFragments = false;
};

struct JsonWriteOptions {
    bool prettyPrinted = false;
    // "/" written as "\/", as the platform's writer does.
    bool escapeSlashes = true;
    // Whether the top level may be something other than an object or an array.
    bool allowFragments = false;
};

class Json {
public:
    static Result<QVariant> parse(QByteArrayView data, const JsonReadOptions& options = {});
    static Result<QByteArray> serialize(const QVariant& value, const JsonWriteOptions& options = {});
};

} // namespace fnd
