// The ActiveSync time-zone blob: base64 of a 172-byte record (little endian) holding the bias in
// minutes (UTC = local + bias), the standard name (32 UTF-16 units), the date daylight saving time
// ends (a SYSTEMTIME: year, month, weekday, day, hour, minute, second, milliseconds), the standard
// bias, the daylight name, the date daylight saving time starts and the daylight bias. A date
// with year 0 is a yearly rule: the `day`th (5 the last) `weekday` of `month` at that local time;
// a month of 0 means the zone keeps no daylight saving time.
//
// timezoneFromb64TimeZoneString answers the name of a system (ICU) zone whose UTC offsets match
// the blob's for the current year on both sides of each of its changes: first the zone ICU maps
// the standard name to (as a Windows zone name), then the device's zone, then the first matching
// zone among ICU's canonical "Area/City" zones. Nothing for a blob no zone matches, or for text
// that is not base64 of exactly 172 bytes or whose values are out of range.
#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/TimeZone.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <optional>
#include <vector>

struct ActiveSyncTimeZoneBlob {
    struct SystemTime {
        int year = 0;
        int month = 0;
        int dayOfWeek = 0;
        int day = 0;
        int hour = 0;
        int minute = 0;
        int second = 0;
        int milliseconds = 0;
    };

    int bias = 0;
    QString standardName;
    SystemTime standardDate;
    int standardBias = 0;
    QString daylightName;
    SystemTime daylightDate;
    int daylightBias = 0;

    static constexpr qsizetype kSize = 172;

    // Nothing for a record of another size or with values out of range.
    static std::optional<ActiveSyncTimeZoneBlob> fromBytes(const QByteArray& bytes);
    static std::optional<ActiveSyncTimeZoneBlob> fromBase64(const QString& text);
    bool hasDaylightSavingTime() const { return standardDate.month != 0 && daylightDate.month != 0; }
    // Seconds east of UTC in standard and in daylight time.
    int standardOffsetSeconds() const { return -(bias + standardBias) * 60; }
    int daylightOffsetSeconds() const { return -(bias + daylightBias) * 60; }
    // The instants (UTC) at which the offset changes in `year`, with the offset after each change;
    // empty without daylight saving time.
    std::vector<std::pair<fnd::Date, int>> transitionsInYear(int year) const;
    // The offset (seconds east of UTC) in force at the instant.
    int offsetAt(fnd::Date date) const;
};

namespace TimeZoneProcessor {
// The name of a matching system zone, or a null string.
QString timezoneFromb64TimeZoneString(const QString& base64);
// Whether the zone gives the blob's offsets on both sides of each of the year's changes (and in the
// middle of the year when there are none).
bool zoneMatchesBlobInYear(const fnd::TimeZone& zone, const ActiveSyncTimeZoneBlob& blob, int year);
} // namespace TimeZoneProcessor
