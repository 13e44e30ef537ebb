/*
 * Orders index paths by section first and by row only within the same section. The direction and
 * range tests are built on the two strict comparisons, so a change to those carries through to
 * them.
 */
#include "util/IndexPathUtils.h"

#include <limits>

namespace IndexPathUtils {

bool isLessThan(const fnd::IndexPath& receiver, const fnd::IndexPath& other) {
    return receiver.section < other.section ||
           (receiver.section == other.section && receiver.row < other.row);
}

bool isGreaterThan(const fnd::IndexPath& receiver, const fnd::IndexPath& other) {
    return receiver.section > other.section ||
           (receiver.section == other.section && receiver.row > other.row);
}

int directionFromIndexPath(const fnd::IndexPath& receiver, const fnd::IndexPath& other) {
    if (receiver == other)
        return 0;
    return isGreaterThan(receiver, other) ? 1 : -1;
}

bool inRangeForIndexPathIndexPath(const fnd::IndexPath& receiver, const fnd::IndexPath& first,
                                  const fnd::IndexPath& second) {
    // The ends may come in either order. For a receiver of section 1, row 5 and ends (2, 0) and
    // (0, 3), the ends are swapped and the result is true. Negating the strict comparisons
    // includes both ends.
    const bool firstIsSmaller = !isGreaterThan(first, second);
    const fnd::IndexPath& lower = firstIsSmaller ? first : second;
    const fnd::IndexPath& upper = firstIsSmaller ? second : first;
    return !isLessThan(receiver, lower) && !isGreaterThan(receiver, upper);
}

std::optional<fnd::IndexPath> indexPathForAdjacentRowInDirect(const fnd::IndexPath& receiver,
                                                              qsizetype offset) {
    qsizetype row = 0;
    // The checked addition reports overflow instead of running into undefined behaviour. Row 2
    // with offset -2 gives row 0; with offset -3 it gives nothing.
    if (__builtin_add_overflow(receiver.row, offset, &row) || row < 0)
        return std::nullopt;
    return fnd::IndexPath{receiver.section, row};
}

} // namespace IndexPathUtils
