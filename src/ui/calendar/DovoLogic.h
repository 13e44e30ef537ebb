// The month model: one calendar day as a compact value (DovoDate) and the month logic (DovoLogic)
// that lists the days one month grid shows and the range of time it covers.
//
// All arithmetic runs in the shared local calendar (CalendarSharedCalendar::sharedCalendar(): the
// user's calendar in the local time zone, first weekday from the region). The calendar screen owns
// one DovoLogic: it makes it for its selected date, moves it to the month of a newly selected date
// and fetches the month's events from fromDate to toDate; the month grid reads the three day lists.
// After each move the three lists together make whole weeks (28, 35 or 42 days). Main thread only.
#pragma once

#include "platform/foundation/Date.h"

#include <QtCore/QString>
#include <compare>
#include <optional>
#include <vector>

// A calendar day without time or zone: month 1-12, day 1-31, year 0-32767, each cut to its width.
class DovoDate {
public:
    DovoDate(unsigned day, unsigned month, unsigned year);
    static DovoDate dateFromDate(fnd::Date date);

    unsigned day() const { return (bits_ >> 4) & 0x1f; }
    unsigned month() const { return bits_ & 0xf; }
    unsigned year() const { return (bits_ >> 9) & 0x7fff; }
    // 00:00 of the day in the shared calendar (nothing when the calendar cannot represent it).
    std::optional<fnd::Date> date() const;
    bool isToday() const;
    // "month/day/year" without leading zeros.
    QString description() const;

    bool operator==(const DovoDate& other) const { return bits_ == other.bits_; }
    std::strong_ordering operator<=>(const DovoDate& other) const { return key() <=> other.key(); }

private:
    unsigned key() const { return year() * 10000 + month() * 100 + day(); }
    quint32 bits_ = 0;
};

class DovoLogic {
public:
    // The logic for the month of `date`.
    explicit DovoLogic(fnd::Date date);

    // The first day of the date's month becomes the base date; the day lists and the range follow.
    void moveToMonthForDate(fnd::Date date);
    // Whether the date lies in another month than the base date.
    bool needToMoveLogicMonthForDate(fnd::Date date) const;

    // The first day of the shown month at 00:00.
    fnd::Date baseDate() const { return baseDate_; }
    // The first day the grid shows at 00:00:00, and the last at 23:59:59.
    fnd::Date fromDate() const { return fromDate_; }
    fnd::Date toDate() const { return toDate_; }
    const std::vector<DovoDate>& daysInFinalWeekOfPreviousMonth() const { return leading_; }
    const std::vector<DovoDate>& daysInSelectedMonth() const { return month_; }
    const std::vector<DovoDate>& daysInFirstWeekOfFollowingMonth() const { return trailing_; }

private:
    void recalculateVisibleDays();

    fnd::Date baseDate_;
    fnd::Date fromDate_;
    fnd::Date toDate_;
    std::vector<DovoDate> leading_;
    std::vector<DovoDate> month_;
    std::vector<DovoDate> trailing_;
};
