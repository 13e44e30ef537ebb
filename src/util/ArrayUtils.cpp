/*
 * Looks up strings in lists, ignoring case.
 */
#include "util/ArrayUtils.h"

namespace ArrayUtils {

bool containsCaseInsensitiveString(const QStringList& array, const QString& string) {
    // Whole elements must match: "ann" finds "ANN", not "Anna".
    return array.contains(string, Qt::CaseInsensitive);
}

} // namespace ArrayUtils
