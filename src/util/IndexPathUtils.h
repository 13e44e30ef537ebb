// Comparing and moving index paths (section and row).
#pragma once

#include "platform/foundation/IndexPath.h"

#include <optional>

namespace IndexPathUtils {

// Section smaller, or the same section and row smaller.
bool isLessThan(const fnd::IndexPath& receiver, const fnd::IndexPath& other);
// Section greater, or the same section and row greater.
bool isGreaterThan(const fnd::IndexPath& receiver, const fnd::IndexPath& other);
// 0 when equal, 1 when the receiver is greater, -1 when it is smaller.
int directionFromIndexPath(const fnd::IndexPath& receiver, const fnd::IndexPath& other);
// True when the receiver lies between the two paths, both included, whichever of them is smaller.
bool inRangeForIndexPathIndexPath(const fnd::IndexPath& receiver, const fnd::IndexPath& first,
                                  const fnd::IndexPath& second);
// The path with the row moved by `offset` in the same section; nothing when the row would become
// negative. No upper bound is checked.
std::optional<fnd::IndexPath> indexPathForAdjacentRowInDirect(const fnd::IndexPath& receiver,
                                                              qsizetype offset);

} // namespace IndexPathUtils
