#include "util/CalendarSharedCalendar.h"

#include "platform/foundation/Locale.h"
#include "platform/foundation/TimeZone.h"

#include <optional>

namespace CalendarSharedCalendar {

fnd::Calendar& sharedCalendar() {
    // The thread's "calendar-defaultCalendar".
    thread_local std::optional<fnd::Calendar> calendar;
    const fnd::Locale locale = fnd::Locale::current();
    const fnd::TimeZone zone = fnd::TimeZone::localTimeZone();
    if (!calendar)
        calendar.emplace(locale, zone);
    // The calendar follows the user's settings, as the current calendar does.
    if (!(calendar->locale() == locale))
        calendar->setLocale(locale);
    if (calendar->timeZone().name() != zone.name())
        calendar->setTimeZone(zone);
    return *calendar;
}

} // namespace CalendarSharedCalendar
