/*
 * Writes a duration as text by splitting it into calendar units and handing the amounts to ICU.
 * stringFromTimeInterval rounds the interval, has split cut up its magnitude, picks the amounts to
 * show and puts the sign back on the first of them. formatList then writes worded units, while
 * formatClock writes the colon form. Failures in ICU end as an empty string, not as an error to
 * the caller.
 */
#include "platform/foundation/DateComponentsFormatter.h"

#include "platform/foundation/Calendar.h"
#include "platform/foundation/IcuSupport.h"
#include "platform/foundation/TimeZone.h"

#include <cmath>
#include <memory>
#include <unicode/listformatter.h>
#include <unicode/measfmt.h>
#include <unicode/measunit.h>
#include <unicode/measure.h>
#include <unicode/numfmt.h>
#include <unicode/rbnf.h>
#include <vector>

namespace fnd {

using icu_support::toQString;

namespace {

// Beyond this many seconds (some 30,000 years) a duration is not split into calendar units.
constexpr double kMaxSeconds = 1e12;

// Declared from largest to smallest, because stringFromTimeInterval compares units with < to tell
// days and longer from clock units. A new unit must go in at its place by size.
enum class Unit { Year, Month, Week, Day, Hour, Minute, Second };

struct Amount {
    Unit unit;
    std::int64_t value;
};

// The caller owns the unit returned. Second leaves the switch and is made at the end, so there is
// a result on every path.
icu::MeasureUnit* createUnit(Unit unit, UErrorCode& status) {
    switch (unit) {
    case Unit::Year:
        return icu::MeasureUnit::createYear(status);
    case Unit::Month:
        return icu::MeasureUnit::createMonth(status);
    case Unit::Week:
        return icu::MeasureUnit::createWeek(status);
    case Unit::Day:
        return icu::MeasureUnit::createDay(status);
    case Unit::Hour:
        return icu::MeasureUnit::createHour(status);
    case Unit::Minute:
        return icu::MeasureUnit::createMinute(status);
    case Unit::Second:
        break;
    }
    return icu::MeasureUnit::createSecond(status);
}

// icu::Measure adopts the unit that createUnit makes and deletes it, so nothing is freed here.
icu::Measure measure(const Amount& amount, UErrorCode& status) {
    return icu::Measure(icu::Formattable(static_cast<int64_t>(amount.value)), createUnit(amount.unit, status),
                        status);
}

// The amounts of each unit in |seconds|, largest first.
std::vector<Amount> split(std::int64_t seconds, const Locale& locale) {
    // GMT has no daylight saving changes, so a day here is 24 hours whatever the system zone is.
    const Calendar calendar(locale, TimeZone::gmt());
    const Date from = Date::now();
    const Date to = from.addingTimeInterval(static_cast<double>(seconds));
    using U = CalendarUnit;
    // Only requested units take a share, and each gets what the larger ones leave: 93,600 seconds
    // give 1 day and 2 hours, and 10 days give 1 week and 3 days.
    const DateComponents c = calendar.components(
        U::Year | U::Month | U::WeekOfMonth | U::Day | U::Hour | U::Minute | U::Second, from, to);
    return {{Unit::Year, c.year.value_or(0)},        {Unit::Month, c.month.value_or(0)},
            {Unit::Week, c.weekOfMonth.value_or(0)}, {Unit::Day, c.day.value_or(0)},
            {Unit::Hour, c.hour.value_or(0)},        {Unit::Minute, c.minute.value_or(0)},
            {Unit::Second, c.second.value_or(0)}};
}

// Each amount in `width`, joined as the locale lists units.
QString formatList(const std::vector<Amount>& amounts, const icu::Locale& locale, UMeasureFormatWidth width,
                   bool spellOut) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::MeasureFormat> format;
    if (spellOut) {
        // MeasureFormat adopts the number format, so it must not be deleted here.
        auto* numbers = new icu::RuleBasedNumberFormat(icu::URBNF_SPELLOUT, locale, status);
        format = std::make_unique<icu::MeasureFormat>(locale, width, numbers, status);
    } else {
        format = std::make_unique<icu::MeasureFormat>(locale, width, status);
    }
    if (U_FAILURE(status))
        return {};
    std::vector<icu::UnicodeString> items;
    // Each amount is formatted by itself, which leaves the separators between units to the list
    // formatter below.
    for (const Amount& amount : amounts) {
        icu::UnicodeString text;
        icu::FieldPosition position(icu::FieldPosition::DONT_CARE);
        const icu::Measure one = measure(amount, status);
        format->formatMeasures(&one, 1, text, position, status);
        if (U_FAILURE(status))
            return {};
        items.push_back(text);
    }
    // The separators follow the width of the units. A width that is neither wide nor short gets
    // the narrow list.
    const UListFormatterWidth listWidth = width == UMEASFMT_WIDTH_WIDE    ? ULISTFMT_WIDTH_WIDE
                                          : width == UMEASFMT_WIDTH_SHORT ? ULISTFMT_WIDTH_SHORT
                                                                          : ULISTFMT_WIDTH_NARROW;
    std::unique_ptr<icu::ListFormatter> list(
        icu::ListFormatter::createInstance(locale, ULISTFMT_TYPE_UNITS, listWidth, status));
    if (U_FAILURE(status))
        return {};
    icu::UnicodeString joined;
    list->format(items.data(), static_cast<int32_t>(items.size()), joined, status);
    return U_FAILURE(status) ? QString() : toQString(joined);
}

// "1:00:05", "2:05", or the bare number for seconds alone.
QString formatClock(const std::vector<Amount>& amounts, const icu::Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text;
    // Seconds are the one unit that the caller puts in the clock part every time, so a single
    // amount means seconds alone. It is written as a plain number, without a colon.
    if (amounts.size() == 1) {
        std::unique_ptr<icu::NumberFormat> numbers(icu::NumberFormat::createInstance(locale, status));
        if (U_FAILURE(status))
            return {};
        numbers->format(static_cast<int64_t>(amounts.front().value), text);
        return toQString(text);
    }
    // Numeric width joins hours, minutes and seconds with colons and pads the later ones: 1, 0 and
    // 5 give "1:00:05".
    icu::MeasureFormat format(locale, UMEASFMT_WIDTH_NUMERIC, status);
    std::vector<icu::Measure> measures;
    for (const Amount& amount : amounts)
        measures.push_back(measure(amount, status));
    icu::FieldPosition position(icu::FieldPosition::DONT_CARE);
    format.formatMeasures(measures.data(), static_cast<int32_t>(measures.size()), text, position, status);
    return U_FAILURE(status) ? QString() : toQString(text);
}

} // namespace

DateComponentsFormatter::DateComponentsFormatter()
    : locale_(Locale::current()) {}

QString DateComponentsFormatter::stringFromTimeInterval(TimeInterval interval) const {
    // This test must come before llround, whose result is unspecified for NaN, infinity and values
    // too large for the integer.
    if (!std::isfinite(interval) || std::fabs(interval) > kMaxSeconds)
        return {};
    // The sign is read after rounding, so -0.4 becomes 0 and gets no minus. Halves round away from
    // zero: 2.5 becomes 3.
    const std::int64_t seconds = std::llround(interval);
    const bool negative = seconds < 0;
    const std::vector<Amount> amounts = split(negative ? -seconds : seconds, locale_);
    const icu::Locale& locale = locale_.icu();

    std::vector<Amount> shown;
    if (unitsStyle_ == UnitsStyle::Positional) {
        std::vector<Amount> large;
        std::vector<Amount> clock;
        // Days and longer go to `large` if they are not 0. The clock part starts at the first
        // non-zero unit, or at the hour once `large` has something, and seconds go in regardless.
        // So 125 seconds leave out the hour and give "2:05".
        for (const Amount& amount : amounts) {
            if (amount.unit < Unit::Hour) {
                if (amount.value != 0)
                    large.push_back(amount);
            } else if (amount.value != 0 || !clock.empty() || !large.empty() || amount.unit == Unit::Second) {
                clock.push_back(amount); // from the first non-zero unit (hours when days are shown) down
            }
        }
        // A negative interval is at least one second long after rounding, so the first amount
        // shown is not 0 and can carry the sign: -125 gives -2 and 5.
        if (negative)
            (large.empty() ? clock : large).front().value *= -1;
        QString text;
        if (!large.empty())
            text = formatList(large, locale, UMEASFMT_WIDTH_NARROW, false) + u' ';
        return text + formatClock(clock, locale);
    }

    for (const Amount& amount : amounts) {
        if (amount.value != 0)
            shown.push_back(amount);
    }
    // All units were 0. The entry added here gives the list something to show and makes front()
    // below valid.
    if (shown.empty())
        shown.push_back({Unit::Second, 0});
    if (negative)
        shown.front().value *= -1;
    // Positional has already returned above and is listed only to complete the switch. Abbreviated
    // and Brief share the narrow form after it.
    switch (unitsStyle_) {
    case UnitsStyle::Full:
        return formatList(shown, locale, UMEASFMT_WIDTH_WIDE, false);
    case UnitsStyle::SpellOut:
        return formatList(shown, locale, UMEASFMT_WIDTH_WIDE, true);
    case UnitsStyle::Short:
        return formatList(shown, locale, UMEASFMT_WIDTH_SHORT, false);
    case UnitsStyle::Abbreviated:
    case UnitsStyle::Brief:
    case UnitsStyle::Positional:
        break;
    }
    return formatList(shown, locale, UMEASFMT_WIDTH_NARROW, false);
}

} // namespace fnd
