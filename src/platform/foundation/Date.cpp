/*
 * Turns the doubles that callers use into the whole milliseconds a Date stores, and back. Doubles
 * on their way in are rounded by roundToMs, so a Date never holds part of a millisecond.
 */
#include "platform/foundation/Date.h"

#include <chrono>
#include <cmath>

namespace fnd {

namespace {
constexpr std::int64_t kReferenceDateMs = 978307200000LL; // 2001-01-01T00:00:00Z

// NaN has no integer value, so it counts as 0: addingTimeInterval then leaves the date as it was.
std::int64_t roundToMs(double ms) {
    if (std::isnan(ms))
        return 0;
    return static_cast<std::int64_t>(std::llround(ms));
}
} // namespace

Date Date::now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return Date(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

Date Date::fromTimeIntervalSince1970(TimeInterval seconds) {
    return Date(roundToMs(seconds * 1000.0));
}

Date Date::fromTimeIntervalSinceReferenceDate(TimeInterval seconds) {
    // 1.5 seconds gives 978307200000 + 1500 = 978307201500.
    return Date(kReferenceDateMs + roundToMs(seconds * 1000.0));
}

Date Date::fromQDateTime(const QDateTime& dateTime) {
    return Date(dateTime.toMSecsSinceEpoch());
}

Date Date::fromUDate(double udate) {
    return Date(roundToMs(udate));
}

TimeInterval Date::timeIntervalSinceReferenceDate() const {
    return static_cast<double>(ms_ - kReferenceDateMs) / 1000.0;
}

Date Date::addingTimeInterval(TimeInterval seconds) const {
    return Date(ms_ + roundToMs(seconds * 1000.0));
}

QString Date::toString() const {
    return toQDateTime().toString(Qt::ISODateWithMs);
}

} // namespace fnd
