/*
 * Wraps ICU time zones as shared immutable values and keeps one process-wide system zone. Names
 * are checked by knownZone, which both withName and the reading of TZ use. The system zone is
 * detected on first use or by a reset and is held behind a mutex. Offset queries go through
 * offsets(), which works in milliseconds, and their callers convert to seconds.
 */
#include "platform/foundation/TimeZone.h"

#include "platform/foundation/IcuSupport.h"
#include "platform/foundation/NotificationCenter.h"

#include <cstdlib>
#include <mutex>
#include <unicode/basictz.h>
#include <unicode/simpletz.h>
#include <unicode/tzfmt.h>
#include <unicode/tztrans.h>

namespace fnd {

using icu_support::toQString;
using icu_support::toUnicode;

namespace {

// 64800 seconds, the largest offset accepted in either direction.
constexpr int kMaxOffsetSeconds = 18 * 3600;

// Returns null for a name ICU does not know. createTimeZone does not fail in that case but returns
// a zone that behaves like GMT under the "unknown" id, so the id must be compared or a misspelt
// name would pass as GMT.
std::unique_ptr<icu::TimeZone> knownZone(const QString& name) {
    if (name.isEmpty())
        return nullptr;
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(toUnicode(name)));
    icu::UnicodeString id;
    if (!zone || zone->getID(id) == UNICODE_STRING_SIMPLE(UCAL_UNKNOWN_ZONE_ID))
        return nullptr;
    return zone;
}

// TZ as the C library reads it: "Europe/Berlin", ":Europe/Berlin" or a path into a zoneinfo tree.
std::unique_ptr<icu::TimeZone> zoneFromTzVariable() {
    QString value = qEnvironmentVariable("TZ").trimmed();
    if (value.startsWith(u':'))
        value.remove(0, 1);
    const QLatin1String zoneinfo("zoneinfo/");
    // Keeps what follows the last "zoneinfo/", so "/usr/share/zoneinfo/Europe/Berlin" becomes
    // "Europe/Berlin". An unset variable ends up as an empty name, which knownZone rejects.
    if (const qsizetype at = value.lastIndexOf(zoneinfo); at >= 0)
        value.remove(0, at + zoneinfo.size());
    return knownZone(value);
}

// Tries TZ, then the host's setting, then GMT, so the result is never null and callers may
// dereference it.
std::shared_ptr<const icu::TimeZone> detectSystemZone() {
    if (auto zone = zoneFromTzVariable())
        return zone;
    // ICU reads /etc/localtime, or makes sense of a POSIX rule in TZ ("EST5EDT").
    std::unique_ptr<icu::TimeZone> host(icu::TimeZone::detectHostTimeZone());
    if (host && *host != icu::TimeZone::getUnknown())
        return host;
    // ICU owns the zone that getGMT refers to, so the shared pointer needs a clone of its own to
    // delete.
    return std::shared_ptr<const icu::TimeZone>(icu::TimeZone::getGMT()->clone());
}

// The zone stays null until the first detection; the mutex guards each read and write of it.
struct SystemZoneState {
    std::mutex mutex;
    std::shared_ptr<const icu::TimeZone> zone;
};

SystemZoneState& systemZoneState() {
    static auto* state = new SystemZoneState; // used until the very end of the process
    return *state;
}

} // namespace

std::optional<TimeZone> TimeZone::withName(const QString& name) {
    if (auto zone = knownZone(name))
        return TimeZone(std::move(zone));
    return std::nullopt;
}

std::optional<TimeZone> TimeZone::withSecondsFromGMT(int seconds) {
    if (seconds < -kMaxOffsetSeconds || seconds > kMaxOffsetSeconds)
        return std::nullopt;
    // Shares the GMT zone, so the name is "GMT" and not "GMT+0000".
    if (seconds == 0)
        return gmt();
    // The sign is written separately, so the digits come from the absolute value: -5400 gives 90
    // minutes and the name "GMT-0130".
    const int minutes = std::abs(seconds) / 60;
    const QString name = QStringLiteral("GMT%1%2%3")
                             .arg(seconds < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                             .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                             .arg(minutes % 60, 2, 10, QLatin1Char('0'));
    // ICU takes the offset in milliseconds; at the 18-hour limit that is 64800000, well within
    // int.
    return TimeZone(std::make_shared<icu::SimpleTimeZone>(seconds * 1000, toUnicode(name)));
}

TimeZone TimeZone::gmt() {
    static const std::shared_ptr<const icu::TimeZone> zone(icu::TimeZone::getGMT()->clone());
    return TimeZone(zone);
}

TimeZone TimeZone::fromIcu(const icu::TimeZone& zone) {
    return TimeZone(std::shared_ptr<const icu::TimeZone>(zone.clone()));
}

TimeZone TimeZone::systemTimeZone() {
    auto& state = systemZoneState();
    // Held during detection too, so that threads asking at the same time wait for one result
    // instead of each detecting.
    std::lock_guard lock(state.mutex);
    if (!state.zone)
        state.zone = detectSystemZone();
    return TimeZone(state.zone);
}

void TimeZone::resetSystemTimeZone() {
    bool changed = false;
    {
        // Detected before the lock is taken, so readers of the current zone are not held up by it.
        auto detected = detectSystemZone();
        auto& state = systemZoneState();
        std::lock_guard lock(state.mutex);
        // Must be compared before the new zone is moved in. If no zone was kept yet, nobody has
        // seen an old one and this does not count as a change.
        changed = state.zone && *state.zone != *detected;
        state.zone = std::move(detected);
    }
    // Posted after the block has released the mutex: an observer that calls systemTimeZone() on
    // this thread would otherwise block on the lock it is waiting under.
    if (changed)
        NotificationCenter::defaultCenter().post(QString::fromUtf16(kSystemTimeZoneDidChangeNotification));
}

QString TimeZone::name() const {
    icu::UnicodeString id;
    return toQString(zone_->getID(id));
}

QString TimeZone::abbreviation(Date date) const {
    // One formatter is created on first use and shared by all threads; the lock covers both its
    // creation and the formatting. If it cannot be created, the result is an empty string.
    static std::mutex mutex;
    static std::unique_ptr<icu::TimeZoneFormat> format;
    std::lock_guard lock(mutex);
    if (!format) {
        UErrorCode status = U_ZERO_ERROR;
        format.reset(icu::TimeZoneFormat::createInstance(icu::Locale("en_US"), status));
        if (U_FAILURE(status) || !format)
            return {};
    }
    icu::UnicodeString text;
    format->format(UTZFMT_STYLE_SPECIFIC_SHORT, *zone_, date.toUDate(), text);
    return toQString(text);
}

// Splits the offset at `date` into the standard part and the daylight saving part, both in
// milliseconds. The `false` passed to ICU says that the time is in UTC, not local wall time. On
// failure both are 0, so the zone reads as GMT.
void TimeZone::offsets(Date date, int32_t& raw, int32_t& dst) const {
    UErrorCode status = U_ZERO_ERROR;
    raw = 0;
    dst = 0;
    zone_->getOffset(date.toUDate(), false, raw, dst, status);
    if (U_FAILURE(status))
        raw = dst = 0;
}

int TimeZone::secondsFromGMT(Date date) const {
    int32_t raw, dst;
    offsets(date, raw, dst);
    // Berlin in summer has raw 3600000 and dst 3600000, which gives 7200.
    return (raw + dst) / 1000;
}

bool TimeZone::isDaylightSavingTime(Date date) const {
    int32_t raw, dst;
    offsets(date, raw, dst);
    return dst != 0;
}

TimeInterval TimeZone::daylightSavingTimeOffset(Date date) const {
    int32_t raw, dst;
    offsets(date, raw, dst);
    return dst / 1000.0;
}

std::optional<Date> TimeZone::nextDaylightSavingTimeTransition(Date after) const {
    // ICU offers transitions only on BasicTimeZone, so a zone of another class reports none.
    const auto* basic = dynamic_cast<const icu::BasicTimeZone*>(zone_.get());
    if (!basic)
        return std::nullopt;
    icu::TimeZoneTransition transition;
    // `false` excludes a transition exactly at `after`, so passing each result back in steps
    // through the transitions without repeating one.
    if (!basic->getNextTransition(after.toUDate(), false, transition))
        return std::nullopt;
    return Date::fromUDate(transition.getTime());
}

} // namespace fnd
