#include "util/StringURLDecoding.h"

#include "platform/foundation/Url.h"

namespace StringURLDecoding {

std::optional<QString> URLDecodedString(const QString& text) {
    return fnd::percentDecode(text);
}

} // namespace StringURLDecoding
