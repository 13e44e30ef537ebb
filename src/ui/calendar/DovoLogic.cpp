/*
 * Packs a calendar day into one integer and works out the days of a month grid with whole weeks.
 * Moving to a month sets baseDate_ first and then rebuilds month_, leading_ and trailing_ from it,
 * along with fromDate_ and toDate_, which bound the days shown. The three lists and the two bounds
 * are thus derived from baseDate_ and have to be recalculated whenever it changes.
 */
#include "ui/calendar/DovoLogic.h"

#include "util/CalendarSharedCalendar.h"
#include "util/DateDovoAdditions.h"

using namespace Qt::StringLiterals;

// ---- DovoDate

DovoDate::DovoDate(unsigned day, unsigned month, unsigned year)
    : bits_((month & 0xfu) | ((day & 0x1fu) << 4) | ((year & 0x7fffu) << 9)) {}

// The time of day is dropped, and a missing part becomes day 1, month 1 or year 0. The constructor
// masks each part to its bit field: 7 March 2024 packs as 3 + (7 << 4) + (2024 << 9) = 1036403.
DovoDate DovoDate::dateFromDate(fnd::Date date) {
    const fnd::DateComponents parts = DateDovoAdditions::componentsForMonthDayAndYearInLocalCalendar(date);
    return DovoDate(unsigned(parts.day.value_or(1)), unsigned(parts.month.value_or(1)),
                    unsigned(parts.year.value_or(0)));
}

std::optional<fnd::Date> DovoDate::date() const {
    fnd::DateComponents parts;
    parts.year = int(year());
    parts.month = int(month());
    parts.day = int(day());
    return CalendarSharedCalendar::sharedCalendar().dateFromComponents(parts);
}

// Today is read anew on each call, so the answer for a stored day changes at midnight.
bool DovoDate::isToday() const {
    return *this == dateFromDate(fnd::Date::now());
}

QString DovoDate::description() const {
    return u"%1/%2/%3"_s.arg(month()).arg(day()).arg(year());
}

// ---- DovoLogic

DovoLogic::DovoLogic(fnd::Date date) {
    moveToMonthForDate(date);
}

// If the first of the month can't be computed, the given date itself becomes the base.
void DovoLogic::moveToMonthForDate(fnd::Date date) {
    baseDate_ = DateDovoAdditions::dateOnFirstDayOfMonthInLocalCalendar(date).value_or(date);
    recalculateVisibleDays();
}

// True also when the first of the month can't be computed. Otherwise baseDate_ is compared with
// the first day of the date's month, so two dates in one month need no move.
bool DovoLogic::needToMoveLogicMonthForDate(fnd::Date date) const {
    const auto first = DateDovoAdditions::dateOnFirstDayOfMonthInLocalCalendar(date);
    return !first || !DateDovoAdditions::representsSameDayAsDate(baseDate_, *first);
}

void DovoLogic::recalculateVisibleDays() {
    const fnd::DateComponents base =
        DateDovoAdditions::componentsForMonthDayAndYearInLocalCalendar(baseDate_);
    const unsigned year = unsigned(base.year.value_or(0));
    const unsigned month = unsigned(base.month.value_or(1));
    const int days = DateDovoAdditions::numberOfDaysInMonthInLocalCalendar(baseDate_);
    month_.clear();
    for (int day = 1; day <= days; ++day)
        month_.emplace_back(unsigned(day), month, year);
    if (month_.empty()) // a calendar that cannot measure the month: its first day alone
        month_.emplace_back(1u, month, year);

    // The previous month's days in the first row: as many as the month's first day lies after the
    // first weekday.
    leading_.clear();
    // The ordinal counts from 1. With a first day at ordinal 4, before is 3, and a previous month
    // of 31 days contributes 29, 30 and 31.
    const int before = DateDovoAdditions::ordinalWithinWeekInLocalCalendar(baseDate_) - 1;
    if (const auto previous = DateDovoAdditions::dateOnFirstDayOfPreviousMonthInLocalCalendar(baseDate_);
        previous && before > 0) {
        const fnd::DateComponents p =
            DateDovoAdditions::componentsForMonthDayAndYearInLocalCalendar(*previous);
        const int length = DateDovoAdditions::numberOfDaysInMonthInLocalCalendar(*previous);
        for (int day = length - before + 1; day <= length; ++day)
            leading_.emplace_back(unsigned(day), unsigned(p.month.value_or(1)), unsigned(p.year.value_or(0)));
    }

    // The following month's days in the last row, up to the last weekday.
    trailing_.clear();
    if (const auto last = month_.empty() ? std::nullopt : month_.back().date()) {
        // A last day at ordinal 5 leaves 2, so days 1 and 2 of the next month follow; at ordinal 7
        // nothing is added.
        const int after = 7 - DateDovoAdditions::ordinalWithinWeekInLocalCalendar(*last);
        if (const auto next = DateDovoAdditions::dateOnFirstDayOfFollowingMonthInLocalCalendar(baseDate_);
            next && after > 0) {
            const fnd::DateComponents n =
                DateDovoAdditions::componentsForMonthDayAndYearInLocalCalendar(*next);
            for (int day = 1; day <= after; ++day)
                trailing_.emplace_back(unsigned(day), unsigned(n.month.value_or(1)),
                                       unsigned(n.year.value_or(0)));
        }
    }

    // month_ holds at least one day here, so front() and back() are valid even without
    // neighbouring days.
    const DovoDate& first = !leading_.empty() ? leading_.front() : month_.front();
    const DovoDate& lastShown = !trailing_.empty() ? trailing_.back() : month_.back();
    const fnd::Date firstDay = first.date().value_or(baseDate_);
    const fnd::Date lastDay = lastShown.date().value_or(baseDate_);
    fromDate_ = DateDovoAdditions::dateByMovingBeginningOfDayInLocalCalendar(firstDay).value_or(firstDay);
    toDate_ = DateDovoAdditions::dateByMovingToEndOfDayInLocalCalendar(lastDay).value_or(lastDay);
}
