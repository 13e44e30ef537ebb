/*
 * Expands a recurrence rule into the instants at which a series occurs within a range.
 * occurrenceStarts turns the series' start into a local day number and a time of day, then walks
 * candidate days in whole-day arithmetic according to the rule's type. Its offer lambda checks
 * each candidate against the start, the end date, the count and the range, and tells the loop when
 * to stop. Time-zone offsets matter only where WallClock converts between instants and local days.
 * The functions for calendar items just prepare the rule and the zone for that expansion.
 */
#include "calendar/RecurrenceProcessor.h"

#include "calendar/CalendarItem.h"
#include "calendar/MeetingRecurrence.h"
#include "calendar/TimeZoneProcessor.h"

#include <algorithm>
#include <array>

namespace {

// Civil dates as days since 1970-01-01 (proleptic Gregorian).
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day comes last. 1970-01-01 becomes year 1969, day 306 from 1 March, and the final
    // subtraction brings it to 0.
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<qint64>(doe) - 719468;
}

struct CivilDate {
    qint64 year;
    unsigned month;
    unsigned day;
};

// The inverse of daysFromCivil, using the same March-based years in 400-year blocks of 146097
// days. Day 0 gives March-based month 10 of 1969, which the last lines turn back into January
// 1970.
CivilDate civilFromDays(qint64 z) {
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out of the day count first, so that dividing by 365 cannot run into the
    // next year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 y = static_cast<qint64>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {y + (m <= 2), m, d};
}

bool isLeap(qint64 y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

unsigned daysInMonth(qint64 y, unsigned m) {
    static constexpr std::array<unsigned, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

// 0 Sunday .. 6 Saturday.
int weekdayOfDays(qint64 days) {
    // The remainder is negative for days well before 1970: day -5 gives -1, which becomes 6, a
    // Saturday.
    const qint64 w = (days + 4) % 7; // 1970-01-01 was a Thursday
    return static_cast<int>(w < 0 ? w + 7 : w);
}

// The wall clock of a series: converts local day + time of day to instants in its zone.
class WallClock {
public:
    WallClock(const fnd::TimeZone& zone, fnd::Date start)
        : zone_(zone) {
        const qint64 ms = start.msecsSinceEpoch();
        const qint64 localMs = ms + static_cast<qint64>(offsetAt(ms)) * 1000;
        qint64 days = localMs / 86400000;
        // Division truncates toward zero, so a negative local time needs the day before. A start
        // at 02:00 UTC on 1970-01-01 with an offset of -5 hours is day -1 at 21:00, not day 0 at
        // -3 hours.
        if (localMs % 86400000 < 0)
            --days;
        startDay_ = days;
        timeOfDayMs_ = localMs - days * 86400000;
    }

    qint64 startDay() const { return startDay_; }

    fnd::Date instant(qint64 day) const {
        const qint64 local = day * 86400000 + timeOfDayMs_;
        // Two rounds find the offset in force at the local time; in a gap the later offset wins.
        qint64 guess = local - static_cast<qint64>(offsetAt(local)) * 1000;
        // The first round reads the offset as if the local time were UTC, which can be on the
        // wrong side of a change. If the offset goes from -5 to -4 hours at 07:00 UTC, 03:30 local
        // first gives 08:30 UTC; this round corrects it to 07:30 UTC.
        guess = local - static_cast<qint64>(offsetAt(guess)) * 1000;
        return fnd::Date::fromMSecsSinceEpoch(guess);
    }

private:
    int offsetAt(qint64 utcMs) const {
        int32_t raw = 0;
        int32_t dst = 0;
        UErrorCode status = U_ZERO_ERROR;
        // The false argument says that the time is UTC, not local. ICU gives both parts in
        // milliseconds; the result is in seconds, and 0 if the lookup fails.
        zone_.icu().getOffset(static_cast<UDate>(utcMs), false, raw, dst, status);
        return U_SUCCESS(status) ? (raw + dst) / 1000 : 0;
    }

    // Held by reference, so the zone must outlive the clock.
    const fnd::TimeZone& zone_;
    qint64 startDay_ = 0;
    qint64 timeOfDayMs_ = 0;
};

// The nth (1-based; 5 the last) of the days of the month whose weekday is in `mask`, or nothing.
std::optional<unsigned> nthWeekdayInMonth(qint64 year, unsigned month, int mask, int nth) {
    const unsigned count = daysInMonth(year, month);
    const int firstWeekday = weekdayOfDays(daysFromCivil(year, month, 1));
    std::array<unsigned, 31> matches{};
    int found = 0;
    for (unsigned day = 1; day <= count; ++day) {
        if (mask & (1 << ((firstWeekday + static_cast<int>(day) - 1) % 7)))
            matches[static_cast<size_t>(found++)] = day;
    }
    if (found == 0)
        return std::nullopt;
    // The last match may be the fourth or the fifth. With Monday to Friday all set in the mask, 5
    // picks the last weekday of the month.
    if (nth >= 5)
        return matches[static_cast<size_t>(found - 1)];
    if (nth < 1 || nth > found)
        return std::nullopt;
    return matches[static_cast<size_t>(nth - 1)];
}

} // namespace

RecurrenceRule RecurrenceRule::fromMeetingRecurrence(const MeetingRecurrence& r) {
    RecurrenceRule rule;
    // A missing type becomes -1, which occurrenceStarts rejects; 0 would make it a daily rule.
    rule.type = r.meetingReccurrenceType().value_or(-1);
    rule.interval = r.interval().value_or(1);
    rule.dayOfWeek = r.dayOfWeek().value_or(0);
    rule.weekOfMonth = r.weekOfMonth().value_or(0);
    rule.monthOfYear = r.monthOfYear().value_or(0);
    rule.dayOfMonth = r.dayOfMonth().value_or(0);
    rule.firstDayOfWeek = r.firstDayOfWeek().value_or(0);
    rule.until = r.until();
    // A count of zero or less is left unset and so means no limit. Passed on as 0, it would end
    // the series before its first occurrence.
    if (r.occurences() && *r.occurences() > 0)
        rule.occurrences = r.occurences();
    return rule;
}

std::vector<fnd::Date> RecurrenceProcessor::occurrenceStarts(const RecurrenceRule& rule,
                                                             fnd::Date seriesStart, const fnd::TimeZone& zone,
                                                             fnd::Date from, fnd::Date to) {
    std::vector<fnd::Date> result;
    if (to < from || rule.type < 0 || rule.type > 6 || rule.type == 4)
        return result;
    const WallClock clock(zone, seriesStart);
    const qint64 startDay = clock.startDay();
    const CivilDate start = civilFromDays(startDay);
    const qint64 interval = std::max<qint64>(1, rule.interval);
    const int mask = rule.dayOfWeek & 0x7F;
    const qint64 maxCount = rule.occurrences ? std::max<qint64>(0, *rule.occurrences) : -1;
    const std::optional<fnd::Date> until = rule.until;
    qint64 counted = 0;
    bool finished = false;

    // Offers one candidate day (already known to be on or after the series' start day); answers
    // whether the series goes on.
    const auto offer = [&](qint64 day) {
        // A weekly period can begin before the series does, as when a series starting on Wednesday
        // also has Monday set. Such days are passed over without using up the count.
        if (day < startDay)
            return true;
        const fnd::Date when = clock.instant(day);
        if (until && when > *until)
            return false;
        if (maxCount >= 0 && counted >= maxCount)
            return false;
        // Occurrences before the range are counted too, because the limit runs from the series'
        // start. A daily series of 3 from 1 May, asked for from 3 May on, gives only 3 May.
        ++counted;
        if (when > to)
            return false;
        if (when >= from)
            result.push_back(when);
        return true;
    };
    // A period whose first day lies after the range (and nothing needs counting) ends the series.
    const qint64 lastDay =
        clock.startDay() + (to.msecsSinceEpoch() - seriesStart.msecsSinceEpoch()) / 86400000 + 2;
    // Without a count, no day before the range matters: the daily and weekly loops start at the
    // period that holds the range's first local day (two days early, for any zone offset) rather
    // than at the series' start, so an old series costs what its range costs.
    const qint64 firstDay =
        maxCount < 0 ? std::max<qint64>(startDay, from.msecsSinceEpoch() / 86400000 - 2) : startDay;
    // The first day at or before `firstDay` that lies a whole number of steps after `origin`.
    const auto periodStart = [firstDay](qint64 origin, qint64 step) {
        // Moves ahead in whole steps to keep the interval's rhythm: origin 100, step 7 and first
        // day 120 give 114.
        return firstDay <= origin ? origin : origin + (firstDay - origin) / step * step;
    };

    switch (rule.type) {
    case 0:
        if (mask != 0) {
            // With weekday bits set, every day is tested and the interval plays no part. The loop
            // counts days, hence the limit of seven times kMaxPeriods.
            for (qint64 day = firstDay, n = 0; !finished && day <= lastDay && n < kMaxPeriods * 7;
                 ++day, ++n) {
                if (mask & (1 << weekdayOfDays(day)))
                    finished = !offer(day);
            }
        } else {
            for (qint64 day = periodStart(startDay, interval), n = 0;
                 !finished && day <= lastDay && n < kMaxPeriods; day += interval, ++n)
                finished = !offer(day);
        }
        break;
    case 1: {
        const int weekStart = std::clamp(rule.firstDayOfWeek, 0, 6);
        const int days = mask != 0 ? mask : (1 << weekdayOfDays(startDay));
        // The week's first day decides which days an interval above 1 skips. For a series every
        // two weeks on Sunday and Monday that starts on a Sunday, weeks from Sunday include the
        // next day, while weeks from Monday put it in the skipped week.
        const qint64 firstWeek = startDay - ((weekdayOfDays(startDay) - weekStart + 7) % 7);
        for (qint64 week = periodStart(firstWeek, 7 * interval), n = 0;
             !finished && week <= lastDay && n < kMaxPeriods; week += 7 * interval, ++n) {
            for (int i = 0; i < 7 && !finished; ++i) {
                const qint64 day = week + i;
                if (days & (1 << weekdayOfDays(day)))
                    finished = !offer(day);
            }
        }
        break;
    }
    case 2:
    case 3:
    case 5:
    case 6: {
        const bool yearly = rule.type >= 5;
        const qint64 stepMonths = yearly ? 12 * interval : interval;
        const unsigned month0 = yearly && rule.monthOfYear >= 1 && rule.monthOfYear <= 12
                                    ? static_cast<unsigned>(rule.monthOfYear)
                                    : start.month;
        // Months are numbered continuously from zero, so adding the step carries over into the
        // next year by itself.
        qint64 monthIndex = start.year * 12 + (month0 - 1);
        // The month has already passed in the start year, so the first period is a year later. A
        // series from November 2023 set to March, every two years, then runs in 2024 and 2026;
        // counting from March 2023 would give 2025.
        if (yearly && month0 < start.month)
            monthIndex += 12;
        const int nth = rule.weekOfMonth;
        const int dayMask = mask != 0 ? mask : (1 << weekdayOfDays(startDay));
        const int wantedDay = rule.dayOfMonth > 0 ? rule.dayOfMonth : static_cast<int>(start.day);
        for (qint64 n = 0; !finished && n < kMaxPeriods; ++n, monthIndex += stepMonths) {
            const qint64 year = monthIndex / 12;
            const unsigned month = static_cast<unsigned>(monthIndex % 12) + 1;
            // Needed for a date that never exists, such as a yearly 30 February: offer is then
            // never called and cannot end the loop.
            if (daysFromCivil(year, month, 1) > lastDay)
                break;
            std::optional<unsigned> day;
            if (rule.type == 2 || rule.type == 5) {
                // A month too short for the day leaves the candidate empty, so it does not use up
                // the count either.
                if (wantedDay >= 1 && static_cast<unsigned>(wantedDay) <= daysInMonth(year, month))
                    day = static_cast<unsigned>(wantedDay);
            } else {
                day = nthWeekdayInMonth(year, month, dayMask, nth);
            }
            if (day)
                finished = !offer(daysFromCivil(year, month, *day));
        }
        break;
    }
    default:
        break;
    }
    return result;
}

fnd::TimeZone RecurrenceProcessor::zoneForItem(const CalendarItem& item) {
    if (!item.timeZoneId().isEmpty()) {
        if (auto zone = fnd::TimeZone::withName(item.timeZoneId()))
            return *zone;
    }
    if (!item.timeZoneStringFromActiveSync().isEmpty()) {
        const QString name =
            TimeZoneProcessor::timezoneFromb64TimeZoneString(item.timeZoneStringFromActiveSync());
        // A blob that yields no name, or a name that withName does not know, falls through to the
        // device's zone.
        if (!name.isNull()) {
            if (auto zone = fnd::TimeZone::withName(name))
                return *zone;
        }
    }
    return fnd::TimeZone::localTimeZone();
}

std::vector<fnd::Date> RecurrenceProcessor::generateMeetingOccurrenceStartDatesForMeetingFromDateToDate(
    const CalendarItem& item, fnd::Date from, fnd::Date to) {
    const auto recurrence = item.recurrence();
    const auto start = item.start();
    if (!recurrence || !start)
        return {};
    // The temporary zone lives until this call returns, which is as long as the WallClock inside
    // needs it.
    return occurrenceStarts(RecurrenceRule::fromMeetingRecurrence(*recurrence), *start, zoneForItem(item),
                            from, to);
}
