/*
 * Shifts a one-based weekday into a single bit: Wednesday, 4, gives 1 << 3 = 8.
 */
#include "util/DateComponentsUtils.h"

namespace DateComponentsUtils {

int weekdayNumberForMeetingRecurrence(const fnd::DateComponents& components) {
    if (!components.weekday || *components.weekday < 1 || *components.weekday > 7)
        return 0;
    return 1 << (*components.weekday - 1);
}

} // namespace DateComponentsUtils
