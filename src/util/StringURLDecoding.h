// Decoding percent escapes as UTF-8.
#pragma once

#include <QtCore/QString>
#include <optional>

namespace StringURLDecoding {

// `text` with every percent escape decoded as UTF-8 (none is kept escaped; "+" stays "+"); nothing
// when an escape is malformed or the bytes are not valid UTF-8.
std::optional<QString> URLDecodedString(const QString& text);

} // namespace StringURLDecoding
