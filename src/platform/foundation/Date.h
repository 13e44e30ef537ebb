// A point in time, in milliseconds since 1970-01-01 00:00:00 UTC.
//
// Intervals are seconds as double, as the callers think of them; the stored value is an integer
// count of milliseconds so that comparisons and equality are exact.
#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <compare>
#include <cstdint>

namespace fnd {

using TimeInterval = double; // seconds

class Date {
public:
    // The epoch. Use Date::now() for the current time.
    constexpr Date() = default;

    static Date now();
    static constexpr Date fromMSecsSinceEpoch(std::int64_t ms) { return Date(ms); }
    static Date fromTimeIntervalSince1970(TimeInterval seconds);
    // Seconds since 2001-01-01 00:00:00 UTC, the reference date of stored timestamps.
    static Date fromTimeIntervalSinceReferenceDate(TimeInterval seconds);
    static Date fromQDateTime(const QDateTime& dateTime);
    // Far outside any real date, for "no limit" comparisons: year 0001 and year 4001.
    static constexpr Date distantPast() { return Date(-62135769600000LL); }
    static constexpr Date distantFuture() { return Date(64092211200000LL); }

    constexpr std::int64_t msecsSinceEpoch() const { return ms_; }
    TimeInterval timeIntervalSince1970() const { return static_cast<double>(ms_) / 1000.0; }
    TimeInterval timeIntervalSinceReferenceDate() const;
    // this - other, in seconds.
    TimeInterval timeIntervalSinceDate(Date other) const {
        return static_cast<double>(ms_ - other.ms_) / 1000.0;
    }
    TimeInterval timeIntervalSinceNow() const { return timeIntervalSinceDate(now()); }
    Date addingTimeInterval(TimeInterval seconds) const;
    // ICU's representation (milliseconds as double).
    double toUDate() const { return static_cast<double>(ms_); }
    static Date fromUDate(double udate);

    QDateTime toQDateTime() const { return QDateTime::fromMSecsSinceEpoch(ms_, Qt::UTC); }
    // ISO 8601 in UTC with milliseconds, for debugging and logs.
    QString toString() const;

    constexpr auto operator<=>(const Date&) const = default;

private:
    constexpr explicit Date(std::int64_t ms)
        : ms_(ms) {}
    std::int64_t ms_ = 0;
};

} // namespace fnd

Q_DECLARE_METATYPE(fnd::Date)
