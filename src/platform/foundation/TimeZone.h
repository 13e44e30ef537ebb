// Time zones: named rule sets from the tz database (through ICU) and fixed offsets from GMT.
//
// A `TimeZone` is an immutable value; copies share one ICU zone. The system time zone comes from the
// TZ environment variable (a zone name, optionally after ":" or a zoneinfo path) or else from the
// host's /etc/localtime (ICU's host detection), GMT when neither names a known zone. It is detected
// once and kept until `resetSystemTimeZone()` detects it again, which posts
// kSystemTimeZoneDidChangeNotification when it changed.
//
// All members are thread-safe.
#pragma once

#include "platform/foundation/Date.h"

#include <QtCore/QString>
#include <memory>
#include <optional>
#include <unicode/timezone.h>

namespace fnd {

inline constexpr auto kSystemTimeZoneDidChangeNotification = u"NSSystemTimeZoneDidChangeNotification";

class TimeZone {
public:
    // A zone by its tz database name ("Europe/Berlin"), "GMT", "UTC", or a custom ICU name
    // ("GMT+01:00"); nullopt when ICU does not know the name.
    static std::optional<TimeZone> withName(const QString& name);
    // A zone with a fixed offset and no daylight saving time, named "GMT+0100" ("GMT" for 0);
    // nullopt beyond 18 hours either way.
    static std::optional<TimeZone> withSecondsFromGMT(int seconds);
    static TimeZone gmt();
    // A copy of an ICU zone.
    static TimeZone fromIcu(const icu::TimeZone& zone);

    // The zone of the device, as last detected.
    static TimeZone systemTimeZone();
    // The zone that local dates are shown in; the system time zone (the application sets no other).
    static TimeZone localTimeZone() { return systemTimeZone(); }
    // Detects the system time zone again (after TZ or /etc/localtime changed) and, when the result
    // differs from the one kept, keeps it and posts kSystemTimeZoneDidChangeNotification (no sender)
    // on the calling thread.
    static void resetSystemTimeZone();

    // The name the zone was made with: "Europe/Berlin", "GMT", "GMT+0100".
    QString name() const;
    // The short English name at `date`: "EST", "EDT", "GMT+1" (for zones English names by offset).
    QString abbreviation(Date date = Date::now()) const;
    // Offset of local time from GMT at `date`, daylight saving time included.
    int secondsFromGMT(Date date = Date::now()) const;
    bool isDaylightSavingTime(Date date = Date::now()) const;
    // How far daylight saving time moves the clock at `date`: 0 outside it, usually 3600 inside.
    TimeInterval daylightSavingTimeOffset(Date date = Date::now()) const;
    // The first instant after `after` at which the zone's offset or daylight saving state changes;
    // nullopt for zones without (further) transitions.
    std::optional<Date> nextDaylightSavingTimeTransition(Date after = Date::now()) const;

    const icu::TimeZone& icu() const { return *zone_; }

    // Same name and same rules.
    bool operator==(const TimeZone& other) const { return zone_ == other.zone_ || *zone_ == *other.zone_; }

private:
    explicit TimeZone(std::shared_ptr<const icu::TimeZone> zone)
        : zone_(std::move(zone)) {}
    void offsets(Date date, int32_t& raw, int32_t& dst) const;

    std::shared_ptr<const icu::TimeZone> zone_;
};

} // namespace fnd
