// Percent-encoding of text for URL parts, in UTF-8 or another encoding.
//
// Encoding leaves only ASCII letters and digits and "-", "_", ".", "~" as they are; every other
// character is written as "%" and two upper-case hexadecimal digits per byte of its encoded form.
#pragma once

#include "platform/foundation/CharsetConverter.h"

#include <QtCore/QString>
#include <optional>

namespace StringUrlEncodeDecode {

// `text` escaped with the bytes of `encoding`; nothing when the encoding is unknown or cannot
// represent the text.
std::optional<QString> urlEncodeUsingEncoding(const QString& text, fnd::StringEncoding encoding);
// `text` escaped with its UTF-8 bytes ("a b&c/d" gives "a%20b%26c%2Fd").
QString urlEncode(const QString& text);
// A value a server gave (a folder or item id, an attachment name) for a query of that server's
// URL: escaped as urlEncode() escapes, except that each escape the value already holds ("%" and two
// hexadecimal digits) is kept as it is, so that the server reads back the id it gave ("mail%2FINBOX"
// stays "mail%2FINBOX"; "a b%z&" gives "a%20b%25z%26").
QString urlEncodeKeepingEscapes(const QString& text);

// `text` with every run of escapes decoded with `encoding` (other characters are kept; "+" stays
// "+"); nothing when an escape is malformed, the encoding is unknown or the bytes do not decode.
std::optional<QString> urlDecodeUsingEncoding(const QString& text, fnd::StringEncoding encoding);
// The same with UTF-8.
std::optional<QString> urlDecode(const QString& text);

} // namespace StringUrlEncodeDecode
