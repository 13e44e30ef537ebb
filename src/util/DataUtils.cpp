/*
 * Hashes bytes to SHA-256 text by handing them to fnd::sha256Hex.
 */
#include "util/DataUtils.h"

#include "platform/foundation/Codec.h"

namespace DataUtils {

QString sha256AsString(const QByteArray& data) {
    return fnd::sha256Hex(data);
}

} // namespace DataUtils
