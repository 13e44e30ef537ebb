// The calendar that the local-calendar date helpers compute in: one per thread, the user's calendar
// (current locale's week rules) in the device's local time zone.
#pragma once

#include "platform/foundation/Calendar.h"

namespace CalendarSharedCalendar {

// The calling thread's calendar, made on the thread's first call and kept as long as the thread
// lives. Each call brings its time zone and locale up to date with the device's; use it on the
// calling thread only.
fnd::Calendar& sharedCalendar();

} // namespace CalendarSharedCalendar
