/*
 * Sets two glibc malloc thresholds for the whole process and reports whether both were accepted.
 */
#include "platform/foundation/ProcessHeap.h"

#include <climits>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace fnd {

bool ProcessHeap::configureForApplication() {
#if defined(__GLIBC__)
    // mallopt takes an int; a larger constant would be cut by the casts below.
    static_assert(kRetainedFreeBytes <= INT_MAX && kHeapBlockLimit <= INT_MAX);
    const bool trim = ::mallopt(M_TRIM_THRESHOLD, static_cast<int>(kRetainedFreeBytes)) == 1;
    const bool blocks = ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(kHeapBlockLimit)) == 1;
    return trim && blocks;
#else
    return false;
#endif
}

} // namespace fnd
