/*
 * Splits dates into Gregorian calendar fields, rebuilds dates from fields, and does wall-clock
 * arithmetic and range queries on an ICU calendar. Units and component members are paired in one
 * table, which most operations walk from the largest unit to the smallest. Const queries share the
 * mutable calendar_ and load their own date or clear it first, so nothing may rely on where an
 * earlier query left it. New ICU calendars are cloned from a mutex-guarded cache of prototypes,
 * one per locale name. Comparison, ordinality and the today, yesterday and tomorrow tests are
 * built on the range, adding and splitting methods.
 */
#include "platform/foundation/Calendar.h"

#include <climits>
#include <map>
#include <mutex>
#include <string>

namespace fnd {

namespace {

// Prototypes per locale: building a calendar reads the locale's week data, cloning one does not.
std::unique_ptr<icu::GregorianCalendar> newCalendar(const icu::Locale& locale, const icu::TimeZone& zone) {
    // Guards the map and the prototypes in it; both are shared by every Calendar in the process
    // and live until it ends.
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<icu::GregorianCalendar>> prototypes;
    std::unique_ptr<icu::GregorianCalendar> calendar;
    {
        std::lock_guard lock(mutex);
        auto& prototype = prototypes[locale.getName()];
        // operator[] inserts a null pointer for a name not seen before, so null means the
        // prototype has still to be built.
        if (!prototype) {
            UErrorCode status = U_ZERO_ERROR;
            // GMT is only a placeholder here: the cache is keyed by locale alone, and each clone
            // gets its real zone below.
            prototype = std::make_unique<icu::GregorianCalendar>(*icu::TimeZone::getGMT(), locale, status);
            if (U_FAILURE(status)) {
                // ICU calls do nothing when handed a failed status, so it must be reset before the
                // second attempt with the root locale.
                status = U_ZERO_ERROR;
                prototype = std::make_unique<icu::GregorianCalendar>(*icu::TimeZone::getGMT(),
                                                                     icu::Locale::getRoot(), status);
            }
            prototype->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
            prototype->setSkippedWallTimeOption(UCAL_WALLTIME_LAST);
        }
        // Cloned while the lock is held, because the prototype belongs to the shared map. The
        // clone belongs to the caller alone, so its zone can be set after the lock is released.
        calendar.reset(prototype->clone());
    }
    calendar->setTimeZone(zone);
    return calendar;
}

// Ties a unit to the DateComponents member that holds it, so loops can read or write the member as
// `c.*slot.member` without a switch.
struct Slot {
    CalendarUnit unit;
    std::optional<int> DateComponents::*member;
};

// In the order components are read and added: largest unit first.
constexpr Slot kSlots[] = {
    {CalendarUnit::Era, &DateComponents::era},
    {CalendarUnit::Year, &DateComponents::year},
    {CalendarUnit::YearForWeekOfYear, &DateComponents::yearForWeekOfYear},
    {CalendarUnit::Quarter, &DateComponents::quarter},
    {CalendarUnit::Month, &DateComponents::month},
    {CalendarUnit::WeekOfYear, &DateComponents::weekOfYear},
    {CalendarUnit::WeekOfMonth, &DateComponents::weekOfMonth},
    {CalendarUnit::WeekdayOrdinal, &DateComponents::weekdayOrdinal},
    {CalendarUnit::Day, &DateComponents::day},
    {CalendarUnit::Weekday, &DateComponents::weekday},
    {CalendarUnit::Hour, &DateComponents::hour},
    {CalendarUnit::Minute, &DateComponents::minute},
    {CalendarUnit::Second, &DateComponents::second},
    {CalendarUnit::Nanosecond, &DateComponents::nanosecond},
};

// ICU's finest field is the millisecond, so nanoseconds are divided by this on the way in and
// multiplied by it on the way out.
constexpr std::int64_t kNanosPerMilli = 1'000'000;

// Checks a 64-bit value before it is narrowed to a component. As nanoseconds, 2,147 ms still fits
// (2,147,000,000) and 2,148 ms does not.
bool fitsInt(std::int64_t value) {
    return value >= INT_MIN && value <= INT_MAX;
}

// ICU computes in 32-bit day numbers (about 5.8 million years) and wraps silently beyond them, so
// every field and amount is kept within 200,000 years, and so are the dates worked on.
constexpr std::int64_t kMaxYears = 200'000;
// About 6.3e15. The product is 64-bit because kMaxYears comes first, and it stays below 2^53, so a
// UDate, which is a double, holds every millisecond up to it exactly.
constexpr std::int64_t kMaxMilliseconds = kMaxYears * 366 * 24 * 3600 * 1000;

// The limit is the same number of years expressed in each unit, for example 2,400,000 months or
// 73,000,000 days. Hours and smaller units keep INT_MAX, since even that many hours is under
// 250,000 years. The test is symmetric, so INT_MIN is refused for every unit.
bool withinLimits(CalendarUnit unit, std::int64_t value) {
    std::int64_t limit = INT_MAX;
    switch (unit) {
    case CalendarUnit::Era:
        limit = 1;
        break;
    case CalendarUnit::Year:
    case CalendarUnit::YearForWeekOfYear:
        limit = kMaxYears;
        break;
    case CalendarUnit::Quarter:
        limit = kMaxYears * 4;
        break;
    case CalendarUnit::Month:
        limit = kMaxYears * 12;
        break;
    case CalendarUnit::WeekOfYear:
    case CalendarUnit::WeekOfMonth:
    case CalendarUnit::WeekdayOrdinal:
        limit = kMaxYears * 52;
        break;
    case CalendarUnit::Day:
    case CalendarUnit::Weekday:
        limit = kMaxYears * 365;
        break;
    default:
        break;
    }
    return value >= -limit && value <= limit;
}

// Both ends are inclusive. Adding starts with this test, so a date already outside the limits is
// refused even when the amounts are small.
bool withinLimits(Date date) {
    return date.msecsSinceEpoch() >= -kMaxMilliseconds && date.msecsSinceEpoch() <= kMaxMilliseconds;
}

// The ICU field that holds a unit's value (Month, Quarter and Nanosecond are scaled).
std::optional<UCalendarDateFields> fieldOf(CalendarUnit unit) {
    // Every unit in kSlots has a case here, and callers dereference the result without checking
    // it. A unit added to the table needs a case too.
    switch (unit) {
    case CalendarUnit::Era:
        return UCAL_ERA;
    case CalendarUnit::Year:
        return UCAL_YEAR;
    case CalendarUnit::Quarter:
    case CalendarUnit::Month:
        return UCAL_MONTH;
    case CalendarUnit::Day:
        return UCAL_DATE;
    case CalendarUnit::Hour:
        return UCAL_HOUR_OF_DAY;
    case CalendarUnit::Minute:
        return UCAL_MINUTE;
    case CalendarUnit::Second:
        return UCAL_SECOND;
    case CalendarUnit::Nanosecond:
        return UCAL_MILLISECOND;
    case CalendarUnit::Weekday:
        return UCAL_DAY_OF_WEEK;
    case CalendarUnit::WeekdayOrdinal:
        return UCAL_DAY_OF_WEEK_IN_MONTH;
    case CalendarUnit::WeekOfMonth:
        return UCAL_WEEK_OF_MONTH;
    case CalendarUnit::WeekOfYear:
        return UCAL_WEEK_OF_YEAR;
    case CalendarUnit::YearForWeekOfYear:
        return UCAL_YEAR_WOY;
    }
    return std::nullopt;
}

// Size order of the units that ranges and ordinality know; 0 for the others.
int rankOf(CalendarUnit unit) {
    // Day and Weekday share a rank, as do the two week units, so neither of a pair counts as
    // larger than the other. Era, Quarter, WeekdayOrdinal, YearForWeekOfYear and Nanosecond have
    // no rank.
    switch (unit) {
    case CalendarUnit::Second:
        return 1;
    case CalendarUnit::Minute:
        return 2;
    case CalendarUnit::Hour:
        return 3;
    case CalendarUnit::Day:
    case CalendarUnit::Weekday:
        return 4;
    case CalendarUnit::WeekOfMonth:
    case CalendarUnit::WeekOfYear:
        return 5;
    case CalendarUnit::Month:
        return 6;
    case CalendarUnit::Year:
        return 7;
    default:
        return 0;
    }
}

// Ranges and differences treat both week units as the same seven-day span; they differ only when
// read or set as calendar fields.
bool isWeek(CalendarUnit unit) {
    return unit == CalendarUnit::WeekOfMonth || unit == CalendarUnit::WeekOfYear;
}

} // namespace

Calendar::Calendar()
    : Calendar(Locale::current(), TimeZone::systemTimeZone()) {}

// The optional week rules start out unset, so the locale's own rules, already in the cloned
// calendar, apply.
Calendar::Calendar(const Locale& locale, const TimeZone& timeZone)
    : locale_(locale)
    , timeZone_(timeZone)
    , calendar_(newCalendar(locale.icu(), timeZone.icu())) {}

// The ICU clone already carries the zone and week rules. The two optionals are copied as well, so
// that a later setLocale on the copy still knows which rules were set explicitly.
Calendar::Calendar(const Calendar& other)
    : locale_(other.locale_)
    , timeZone_(other.timeZone_)
    , firstWeekday_(other.firstWeekday_)
    , minimumDaysInFirstWeek_(other.minimumDaysInFirstWeek_)
    , calendar_(other.calendar_->clone()) {}

// Copies into a temporary and move-assigns it, so this object is unchanged if copying throws. The
// temporary selects the move assignment, so the call does not recurse.
Calendar& Calendar::operator=(const Calendar& other) {
    if (this != &other)
        *this = Calendar(other);
    return *this;
}

Calendar::~Calendar() = default;

QString Calendar::identifier() const {
    return QStringLiteral("gregorian");
}

// The zone is kept twice and both must change together: setLocale builds its new calendar from
// timeZone_.
void Calendar::setTimeZone(const TimeZone& timeZone) {
    timeZone_ = timeZone;
    calendar_->setTimeZone(timeZone.icu());
}

// The replacement calendar brings the new locale's week rules, so explicit ones have to be put
// back. With the first weekday set to 2, changing to a locale whose weeks start on Sunday still
// leaves 2.
void Calendar::setLocale(const Locale& locale) {
    locale_ = locale;
    calendar_ = newCalendar(locale.icu(), timeZone_.icu());
    applyWeekRules();
}

// Read from the ICU calendar, not from firstWeekday_, so the locale's value comes back when none
// was set. ICU also numbers Sunday as 1, so no conversion is needed.
int Calendar::firstWeekday() const {
    UErrorCode status = U_ZERO_ERROR;
    return calendar_->getFirstDayOfWeek(status);
}

void Calendar::setFirstWeekday(int weekday) {
    if (weekday < 1 || weekday > 7)
        return;
    firstWeekday_ = weekday;
    applyWeekRules();
}

int Calendar::minimumDaysInFirstWeek() const {
    return calendar_->getMinimalDaysInFirstWeek();
}

void Calendar::setMinimumDaysInFirstWeek(int days) {
    if (days < 1 || days > 7)
        return;
    minimumDaysInFirstWeek_ = days;
    applyWeekRules();
}

// Writes only the rules that were set explicitly; an unset one leaves what the calendar took from
// its locale. It cannot restore a locale's rule that has been overwritten.
void Calendar::applyWeekRules() {
    if (firstWeekday_)
        calendar_->setFirstDayOfWeek(static_cast<UCalendarDaysOfWeek>(*firstWeekday_));
    if (minimumDaysInFirstWeek_)
        calendar_->setMinimalDaysInFirstWeek(static_cast<uint8_t>(*minimumDaysInFirstWeek_));
}

// Loads the date once and reads each requested field from it. On an ICU failure it returns what
// was read so far and leaves the rest unset.
DateComponents Calendar::components(CalendarUnits units, Date date) const {
    DateComponents result;
    UErrorCode status = U_ZERO_ERROR;
    calendar_->setTime(date.toUDate(), status);
    if (U_FAILURE(status))
        return result;
    for (const Slot& slot : kSlots) {
        if (!units.testFlag(slot.unit))
            continue;
        const int value = calendar_->get(*fieldOf(slot.unit), status);
        if (U_FAILURE(status))
            return result;
        // ICU months count from 0, so August is 7: it becomes month 8 and quarter 7 / 3 + 1 = 3.
        // Milliseconds reach at most 999, and 999,000,000 nanoseconds fits an int.
        switch (slot.unit) {
        case CalendarUnit::Month:
            result.*slot.member = value + 1;
            break;
        case CalendarUnit::Quarter:
            result.*slot.member = value / 3 + 1;
            break;
        case CalendarUnit::Nanosecond:
            result.*slot.member = static_cast<int>(value * kNanosPerMilli);
            break;
        default:
            result.*slot.member = value;
        }
    }
    return result;
}

// An unset result also reads as 0, so a failed read cannot be told from a field whose value is 0.
int Calendar::component(CalendarUnit unit, Date date) const {
    const DateComponents parts = components(unit, date);
    for (const Slot& slot : kSlots) {
        if (slot.unit == unit)
            return (parts.*slot.member).value_or(0);
    }
    return 0;
}

std::optional<Date> Calendar::dateFromComponents(const DateComponents& c) const {
    icu::GregorianCalendar& cal = *calendar_;
    // Drops fields left by earlier queries, which would otherwise fill in for unset components.
    // The time zone and week rules are not fields and stay.
    cal.clear();
    // All values are checked before any is set, which is also what makes the narrowing cast in
    // `set` lossless.
    for (const Slot& slot : kSlots) {
        const std::optional<int>& value = c.*slot.member;
        if (value && !withinLimits(slot.unit, *value))
            return std::nullopt;
    }
    auto set = [&](UCalendarDateFields field, std::int64_t value) {
        cal.set(field, static_cast<int32_t>(value));
    };
    // Later fields win where fields conflict (ICU resolves by the most recently set), so a weekday
    // with its ordinal overrides a day of the month.
    if (c.era)
        set(UCAL_ERA, *c.era);
    // ICU takes 1970 for a missing year, so year 1 is set explicitly. It is left out when a
    // week-based year is given, which then supplies the year.
    if (c.year)
        set(UCAL_YEAR, *c.year);
    else if (!c.yearForWeekOfYear)
        set(UCAL_YEAR, 1);
    if (c.yearForWeekOfYear)
        set(UCAL_YEAR_WOY, *c.yearForWeekOfYear);
    // Month 13 becomes ICU's 12, which the lenient calendar resolves to January of the next year.
    if (c.month)
        set(UCAL_MONTH, std::int64_t(*c.month) - 1);
    if (c.weekOfYear)
        set(UCAL_WEEK_OF_YEAR, *c.weekOfYear);
    if (c.weekOfMonth)
        set(UCAL_WEEK_OF_MONTH, *c.weekOfMonth);
    if (c.day)
        set(UCAL_DATE, *c.day);
    if (c.weekday)
        set(UCAL_DAY_OF_WEEK, *c.weekday);
    if (c.weekdayOrdinal)
        set(UCAL_DAY_OF_WEEK_IN_MONTH, *c.weekdayOrdinal);
    if (c.hour)
        set(UCAL_HOUR_OF_DAY, *c.hour);
    if (c.minute)
        set(UCAL_MINUTE, *c.minute);
    if (c.second)
        set(UCAL_SECOND, *c.second);
    // Integer division drops anything below a millisecond: 1,500,000 ns gives 1 ms.
    if (c.nanosecond)
        set(UCAL_MILLISECOND, *c.nanosecond / kNanosPerMilli);
    UErrorCode status = U_ZERO_ERROR;
    // Setting fields only records them; this call resolves them into an instant, and errors show
    // up here.
    const UDate time = cal.getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    return Date::fromUDate(time);
}

std::optional<Date> Calendar::dateByAddingComponents(const DateComponents& c, Date date) const {
    if (!withinLimits(date))
        return std::nullopt;
    icu::GregorianCalendar& cal = *calendar_;
    UErrorCode status = U_ZERO_ERROR;
    cal.setTime(date.toUDate(), status);
    // Each addition starts from the result of the one before, so the table's order matters. In a
    // common year, 30 January plus one month and one day gives 28 February, then 1 March; adding
    // the day first would end on 28 February.
    for (const Slot& slot : kSlots) {
        const std::optional<int>& value = c.*slot.member;
        if (!value || *value == 0)
            continue;
        if (!withinLimits(slot.unit, *value))
            return std::nullopt;
        std::int64_t amount = *value;
        UCalendarDateFields field = *fieldOf(slot.unit);
        // Units without a matching ICU step are converted: a quarter is three months, a weekday
        // ordinal is a week and a weekday is a day. Nanoseconds are cut to whole milliseconds, so
        // an amount under 1,000,000 adds nothing.
        switch (slot.unit) {
        case CalendarUnit::Quarter:
            amount *= 3;
            break;
        case CalendarUnit::Nanosecond:
            amount /= kNanosPerMilli;
            break;
        case CalendarUnit::WeekdayOrdinal:
        case CalendarUnit::WeekOfMonth:
            field = UCAL_WEEK_OF_YEAR;
            break;
        case CalendarUnit::Weekday:
            field = UCAL_DATE;
            break;
        default:
            break;
        }
        cal.add(field, static_cast<int32_t>(amount), status);
    }
    const UDate time = cal.getTime(status);
    // One check covers the whole loop, because ICU leaves a failed status in place and skips later
    // calls that receive it.
    if (U_FAILURE(status))
        return std::nullopt;
    return Date::fromUDate(time);
}

// A value that matches no slot leaves the components empty, so the date comes back unmoved.
std::optional<Date> Calendar::dateByAddingUnit(CalendarUnit unit, int value, Date date) const {
    DateComponents c;
    for (const Slot& slot : kSlots) {
        if (slot.unit == unit)
            c.*slot.member = value;
    }
    return dateByAddingComponents(c, date);
}

// Where clocks jump from 00:00 to 01:00, the skipped-time option set in newCalendar resolves the
// missing midnight to 01:00, the day's first instant. If ICU fails, the date is returned
// unchanged.
Date Calendar::startOfDay(Date date) const {
    icu::GregorianCalendar& cal = *calendar_;
    UErrorCode status = U_ZERO_ERROR;
    cal.setTime(date.toUDate(), status);
    cal.set(UCAL_HOUR_OF_DAY, 0);
    cal.set(UCAL_MINUTE, 0);
    cal.set(UCAL_SECOND, 0);
    cal.set(UCAL_MILLISECOND, 0);
    const UDate start = cal.getTime(status);
    return U_SUCCESS(status) ? Date::fromUDate(start) : date;
}

std::optional<DateInterval> Calendar::rangeOfUnit(CalendarUnit unit, Date date) const {
    icu::GregorianCalendar& cal = *calendar_;
    UErrorCode status = U_ZERO_ERROR;
    cal.setTime(date.toUDate(), status);
    if (U_FAILURE(status))
        return std::nullopt;

    // Hours, minutes and seconds are elapsed time: cut the local clock fields below the unit.
    const std::int64_t ms = cal.get(UCAL_MILLISECOND, status);
    const std::int64_t second = cal.get(UCAL_SECOND, status);
    const std::int64_t minute = cal.get(UCAL_MINUTE, status);
    // Subtracting from the instant keeps a repeated hour apart: in the second 01:30 of a night
    // when clocks go back, the hour starts at the second 01:00, while setting fields would pick
    // the first. For 10:20:30.250 the hour case subtracts 1,230,250 ms. Local minutes are used
    // because zone offsets need not be whole hours.
    switch (unit) {
    case CalendarUnit::Second:
        return DateInterval{Date::fromMSecsSinceEpoch(date.msecsSinceEpoch() - ms), 1};
    case CalendarUnit::Minute:
        return DateInterval{Date::fromMSecsSinceEpoch(date.msecsSinceEpoch() - second * 1000 - ms), 60};
    case CalendarUnit::Hour:
        return DateInterval{
            Date::fromMSecsSinceEpoch(date.msecsSinceEpoch() - (minute * 60 + second) * 1000 - ms), 3600};
    default:
        break;
    }

    // Larger units start at the first instant of a day and end where the next one starts.
    UCalendarDateFields step;
    // Moves the calendar to the unit's first day where that is a fixed date and chooses the field
    // that leads to the next unit. Weeks step in days and find their first day further down.
    switch (unit) {
    case CalendarUnit::Year:
        cal.set(UCAL_MONTH, UCAL_JANUARY);
        cal.set(UCAL_DATE, 1);
        step = UCAL_YEAR;
        break;
    case CalendarUnit::Month:
        cal.set(UCAL_DATE, 1);
        step = UCAL_MONTH;
        break;
    case CalendarUnit::WeekOfYear:
    case CalendarUnit::WeekOfMonth:
    case CalendarUnit::Day:
    case CalendarUnit::Weekday:
        step = UCAL_DATE;
        break;
    default:
        return std::nullopt;
    }
    cal.set(UCAL_HOUR_OF_DAY, 0);
    cal.set(UCAL_MINUTE, 0);
    cal.set(UCAL_SECOND, 0);
    cal.set(UCAL_MILLISECOND, 0);
    int count = 1;
    if (isWeek(unit)) {
        // Days since the week began; adding 7 keeps the remainder from going negative. With weeks
        // starting on Monday (2), a Sunday (1) gives (1 - 2 + 7) % 7 = 6.
        const int back = (cal.get(UCAL_DAY_OF_WEEK, status) - cal.getFirstDayOfWeek(status) + 7) % 7;
        cal.add(UCAL_DATE, -back, status);
        count = 7;
    }
    const UDate start = cal.getTime(status);
    // The next unit starts at the first instant of its first day, which need not be 00:00.
    cal.add(step, count, status);
    // The addition carries the start's wall time along, so a day that began at 01:00 would
    // otherwise appear to end at 01:00 on the next day.
    cal.set(UCAL_HOUR_OF_DAY, 0);
    cal.set(UCAL_MINUTE, 0);
    cal.set(UCAL_SECOND, 0);
    cal.set(UCAL_MILLISECOND, 0);
    const UDate end = cal.getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    // Measured between two instants, so a day can last 82,800 or 90,000 seconds when clocks
    // change.
    return DateInterval{Date::fromUDate(start), (end - start) / 1000.0};
}

std::optional<int> Calendar::ordinalityOfUnit(CalendarUnit smaller, CalendarUnit larger, Date date) const {
    const int smallRank = rankOf(smaller);
    // A larger unit without a rank scores 0 and is refused by the same comparison, as are pairs of
    // equal rank.
    if (smallRank == 0 || smaller == CalendarUnit::Year || rankOf(larger) <= smallRank)
        return std::nullopt;
    const auto outer = rangeOfUnit(larger, date);
    if (!outer)
        return std::nullopt;
    // This unit may begin before the larger one does. If a month starts on a Thursday and weeks on
    // Monday, its first week begins on the Monday before, and the 5th, the next Monday, is in week
    // 2. minimumDaysInFirstWeek plays no part, so the result can differ from the weekOfMonth
    // component.
    const auto first = rangeOfUnit(smaller, outer->start);
    const auto current = rangeOfUnit(smaller, date);
    if (!first || !current)
        return std::nullopt;
    // Whole smaller units from the one that holds the larger unit's start to the one holding `date`.
    const UCalendarDateFields field = isWeek(smaller)                    ? UCAL_WEEK_OF_YEAR
                                      : smaller == CalendarUnit::Weekday ? UCAL_DATE
                                                                         : *fieldOf(smaller);
    // The rangeOfUnit calls above moved the shared calendar, so the starting point must be loaded
    // again before measuring.
    UErrorCode status = U_ZERO_ERROR;
    calendar_->setTime(first->start.toUDate(), status);
    const int steps = calendar_->fieldDifference(current->start.toUDate(), field, status);
    if (U_FAILURE(status))
        return std::nullopt;
    return steps + 1;
}

std::optional<UnitRange> Calendar::rangeOfUnitInUnit(CalendarUnit smaller, CalendarUnit larger,
                                                     Date date) const {
    icu::GregorianCalendar& cal = *calendar_;
    UErrorCode status = U_ZERO_ERROR;
    cal.setTime(date.toUDate(), status);
    // Asks ICU for the limits that apply at the loaded date and turns them into a start and a
    // count: February 2024 runs from 1 to 29, giving {1, 29}.
    auto actual = [&](UCalendarDateFields field) -> std::optional<UnitRange> {
        const int low = cal.getActualMinimum(field, status);
        const int high = cal.getActualMaximum(field, status);
        if (U_FAILURE(status))
            return std::nullopt;
        return UnitRange{low, high - low + 1};
    };
    using U = CalendarUnit;
    if (smaller == U::Day && larger == U::Month)
        return actual(UCAL_DATE);
    if (smaller == U::Day && larger == U::Year)
        return actual(UCAL_DAY_OF_YEAR);
    if (smaller == U::Month && larger == U::Year)
        return UnitRange{1, 12};
    // These are the values the hour field is numbered with, not elapsed hours, so the answer stays
    // 24 on days when clocks change.
    if (smaller == U::Hour && (larger == U::Day || larger == U::Weekday))
        return UnitRange{0, 24};
    if (smaller == U::Minute && larger == U::Hour)
        return UnitRange{0, 60};
    if (smaller == U::Second && larger == U::Minute)
        return UnitRange{0, 60};
    if (smaller == U::Weekday && isWeek(larger))
        return UnitRange{1, 7};
    if (smaller == U::WeekOfMonth && larger == U::Month)
        return actual(UCAL_WEEK_OF_MONTH);
    if (smaller == U::WeekOfYear && larger == U::Year)
        return actual(UCAL_WEEK_OF_YEAR);
    return std::nullopt;
}

bool Calendar::isDateInToday(Date date) const {
    return isDateInSameDayAsDate(date, Date::now());
}

bool Calendar::isDateInYesterday(Date date) const {
    // Steps by calendar day, not by 24 hours. At 00:30 on the Monday after a 23-hour Sunday, going
    // back 24 hours would land on Saturday at 23:30 and miss Sunday.
    const auto yesterday = dateByAddingUnit(CalendarUnit::Day, -1, Date::now());
    return yesterday && isDateInSameDayAsDate(date, *yesterday);
}

bool Calendar::isDateInTomorrow(Date date) const {
    const auto tomorrow = dateByAddingUnit(CalendarUnit::Day, 1, Date::now());
    return tomorrow && isDateInSameDayAsDate(date, *tomorrow);
}

bool Calendar::isDateInSameDayAsDate(Date date, Date other) const {
    // The era is needed because year numbers repeat on both sides of year 1.
    const CalendarUnits day =
        CalendarUnit::Era | CalendarUnit::Year | CalendarUnit::Month | CalendarUnit::Day;
    return components(day, date) == components(day, other);
}

// Only the starts of the two units are compared. By Month, 31 January at 23:59 comes before 1
// February at 00:00, while 1 and 31 January are equal. If either range is missing, both dates are
// compared as instants.
std::strong_ordering Calendar::compareDate(Date date, Date other, CalendarUnit granularity) const {
    const auto a = rangeOfUnit(granularity, date);
    const auto b = rangeOfUnit(granularity, other);
    if (a && b)
        return a->start <=> b->start;
    return date <=> other;
}

DateComponents Calendar::components(CalendarUnits units, Date from, Date to) const {
    DateComponents result;
    icu::GregorianCalendar& cal = *calendar_;
    UErrorCode status = U_ZERO_ERROR;
    cal.setTime(from.toUDate(), status);
    const UDate target = to.toUDate();
    // fieldDifference also advances the calendar by the whole units it counts, so the next unit
    // sees only the remainder. From 15 January 10:00 to 17 March 12:00, months, days and hours
    // give 2, 2 and 2; in a common year, days and hours alone give 61 and 2. Counts are negative
    // when `to` is earlier.
    for (const Slot& slot : kSlots) {
        if (!units.testFlag(slot.unit))
            continue;
        switch (slot.unit) {
        case CalendarUnit::Weekday:
        case CalendarUnit::WeekdayOrdinal:
        case CalendarUnit::Quarter:
        case CalendarUnit::YearForWeekOfYear:
            continue;
        case CalendarUnit::Nanosecond: {
            // What the larger units left, exactly.
            const std::int64_t left = Date::fromUDate(target).msecsSinceEpoch() -
                                      Date::fromUDate(cal.getTime(status)).msecsSinceEpoch();
            // A remainder too large for an int, from 2,148 ms upwards, leaves nanosecond unset
            // instead of wrapping. This happens when no larger unit was requested to absorb the
            // time.
            if (U_SUCCESS(status) && fitsInt(left * kNanosPerMilli))
                result.nanosecond = static_cast<int>(left * kNanosPerMilli);
            continue;
        }
        default:
            break;
        }
        // When both week units are requested, WeekOfYear comes first and takes all the whole
        // weeks, leaving 0 for WeekOfMonth.
        const UCalendarDateFields field = isWeek(slot.unit) ? UCAL_WEEK_OF_YEAR : *fieldOf(slot.unit);
        const int difference = cal.fieldDifference(target, field, status);
        if (U_FAILURE(status))
            return result;
        result.*slot.member = difference;
    }
    return result;
}

} // namespace fnd
