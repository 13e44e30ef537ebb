// Date components as the ActiveSync calendar format needs them.
#pragma once

#include "platform/foundation/Calendar.h"

namespace DateComponentsUtils {

// The ActiveSync day-of-week bit of the components' weekday (Sunday 1, Monday 2, ... Saturday 64);
// 0 when the weekday is unset or outside 1 to 7.
int weekdayNumberForMeetingRecurrence(const fnd::DateComponents& components);

} // namespace DateComponentsUtils
