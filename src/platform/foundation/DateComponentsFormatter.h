// Durations as text in a locale: "2 minutes, 5 seconds", "2 min, 5 sec", "2m 5s", "2:05".
//
// - The units are years, months, weeks, days, hours, minutes and seconds; an interval is split
//   into them in the Gregorian calendar (GMT) starting at the moment of the call, so a month is
//   the length of the coming month. Fractions of a second are rounded to the nearest second.
// - Units that come out 0 are left out ("1 hour, 5 seconds"); a duration of 0 is "0 seconds".
//   Positional texts leave out the leading zero units and pad the others ("1:00:05"); units above
//   the hour come before them in the abbreviated form ("1d 2:00:00"), seconds alone are the bare
//   number ("5").
// - A negative interval gets its sign on the first unit ("-2 minutes, 5 seconds").
//
// Threads: a formatter must be used from one thread at a time.
#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/Locale.h"

#include <QtCore/QString>

namespace fnd {

class DateComponentsFormatter {
public:
    // Positional "1:10:00", Abbreviated "1h 10m", Short "1 hr, 10 min", Full "1 hour, 10 minutes",
    // SpellOut "one hour, ten minutes", Brief "1h 10m" (the narrowest form the locale has).
    enum class UnitsStyle { Positional, Abbreviated, Short, Full, SpellOut, Brief };

    // Positional, in the current locale.
    DateComponentsFormatter();

    UnitsStyle unitsStyle() const { return unitsStyle_; }
    void setUnitsStyle(UnitsStyle style) { unitsStyle_ = style; }
    const Locale& locale() const { return locale_; }
    void setLocale(const Locale& locale) { locale_ = locale; }

    QString stringFromTimeInterval(TimeInterval interval) const;

private:
    UnitsStyle unitsStyle_ = UnitsStyle::Positional;
    Locale locale_;
};

} // namespace fnd
