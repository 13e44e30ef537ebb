/*
 * Formats and parses dates through an ICU formatter that is built on first use and then kept. The
 * setters only record settings and drop that formatter; formatter() builds it again from the
 * pattern, locale, calendar, zone and leniency at the next call that needs it. The pattern is
 * either fixed by the caller or derived from the two styles, and patternFromStyles_ tells which,
 * so that a change of locale or calendar derives it again only in the second case. Style patterns
 * and pattern generators are shared by all threads behind mutexes, while the formatters of
 * threadLocal belong to one thread each.
 */
#include "platform/foundation/DateFormatter.h"

#include "platform/foundation/IcuSupport.h"

#include <map>
#include <mutex>
#include <string>
#include <unicode/dtfmtsym.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>

namespace fnd {

using icu_support::aliasUnicode;
using icu_support::toQString;
using icu_support::toUnicode;

namespace {

// None maps to kNone, with which ICU leaves out the date or the time half of the pattern.
icu::DateFormat::EStyle icuStyle(DateFormatter::Style style) {
    switch (style) {
    case DateFormatter::Style::Short:
        return icu::DateFormat::kShort;
    case DateFormatter::Style::Medium:
        return icu::DateFormat::kMedium;
    case DateFormatter::Style::Long:
        return icu::DateFormat::kLong;
    case DateFormatter::Style::Full:
        return icu::DateFormat::kFull;
    case DateFormatter::Style::None:
        break;
    }
    return icu::DateFormat::kNone;
}

// The locale's pattern for a pair of styles; cached, as ICU builds a whole formatter to find it.
QString stylePattern(const icu::Locale& locale, DateFormatter::Style dateStyle,
                     DateFormatter::Style timeStyle) {
    // With neither a date nor a time there is nothing to ask ICU for. The empty pattern makes
    // stringFromDate return "" and dateFromString return nullopt.
    if (dateStyle == DateFormatter::Style::None && timeStyle == DateFormatter::Style::None)
        return {};
    static std::mutex mutex;
    static std::map<std::string, QString> patterns;
    // The locale's name includes its keywords, so a locale forced to the Gregorian calendar has an
    // entry apart from the plain one. A short date without a time in en_US has the key "en_US|10".
    const std::string key =
        std::string(locale.getName()) + '|' + char('0' + int(dateStyle)) + char('0' + int(timeStyle));
    // Held while ICU builds the formatter too, so two threads that ask for the same new key do the
    // work once.
    std::lock_guard lock(mutex);
    auto found = patterns.find(key);
    if (found != patterns.end())
        return found->second;
    QString pattern;
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateTimeInstance(icuStyle(dateStyle), icuStyle(timeStyle), locale));
    // Only a SimpleDateFormat can tell its pattern. If ICU returns nothing or another kind, the
    // empty pattern is stored and is the answer for this key from then on.
    if (auto* simple = dynamic_cast<icu::SimpleDateFormat*>(format.get())) {
        icu::UnicodeString text;
        pattern = toQString(simple->toPattern(text));
    }
    patterns.emplace(key, pattern);
    return pattern;
}

// The literal text of a pattern before its first field and after its last one.
struct PatternEdges {
    QString leading;
    QString trailing;
};

// Strict parsing compares the edges of a text with these. For "'Day 'd'.'" the leading text is
// "Day " and the trailing text is ".". Quotes that only delimit are left out.
PatternEdges patternEdges(const QString& pattern) {
    PatternEdges edges;
    QString literal;
    bool sawField = false;
    bool quoted = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        // A single quote switches quoting on or off. Letters inside quotes are literal text, as
        // the T in "yyyy-MM-dd'T'HH" is, and must not count as fields.
        if (c == u'\'') {
            if (i + 1 < pattern.size() && pattern[i + 1] == u'\'') {
                literal += c; // '' is a quote, inside quotes or out
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if (!quoted && ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))) {
            if (!sawField)
                edges.leading = literal;
            sawField = true;
            // Starting again at each field letter means that what remains after the loop is the
            // text behind the last field.
            literal.clear();
        } else {
            literal += c;
        }
    }
    // A pattern without fields is literal throughout, so both edges are the whole text.
    if (!sawField)
        edges.leading = literal;
    edges.trailing = literal;
    return edges;
}

// `count` is the length of the ICU array including the entries skipped by `first`. A null array
// gives an empty list.
QStringList toList(const icu::UnicodeString* items, int32_t count, int32_t first = 0) {
    QStringList list;
    for (int32_t i = first; items && i < count; ++i)
        list.append(toQString(items[i]));
    return list;
}

} // namespace

DateFormatter::DateFormatter()
    : locale_(Locale::current())
    , timeZone_(TimeZone::systemTimeZone()) {}

// The ICU formatter is cloned, not shared, since formatting and parsing change its inner state. If
// there is none yet, the copy builds its own when needed.
DateFormatter::DateFormatter(const DateFormatter& other)
    : locale_(other.locale_)
    , timeZone_(other.timeZone_)
    , calendar_(other.calendar_)
    , pattern_(other.pattern_)
    , patternFromStyles_(other.patternFromStyles_)
    , dateStyle_(other.dateStyle_)
    , timeStyle_(other.timeStyle_)
    , lenient_(other.lenient_)
    , twoDigitStartDate_(other.twoDigitStartDate_)
    , formatter_(other.formatter_ ? other.formatter_->clone() : nullptr) {}

DateFormatter& DateFormatter::operator=(const DateFormatter& other) {
    // The copy is made first and then moved in, so a copy that throws leaves this formatter as it
    // was. The temporary picks the move assignment, so this does not call itself.
    if (this != &other)
        *this = DateFormatter(other);
    return *this;
}

DateFormatter::DateFormatter(DateFormatter&&) noexcept = default;
DateFormatter& DateFormatter::operator=(DateFormatter&&) noexcept = default;
DateFormatter::~DateFormatter() = default;

DateFormatter& DateFormatter::threadLocal(const QString& key,
                                          const std::function<void(DateFormatter&)>& setUp) {
    // The map holds pointers, so a reference handed out earlier stays valid when other keys are
    // added. For a key that already exists, `setUp` is not run.
    thread_local std::map<QString, std::unique_ptr<DateFormatter>> formatters;
    auto& slot = formatters[key];
    if (!slot) {
        slot = std::make_unique<DateFormatter>();
        if (setUp)
            setUp(*slot);
    }
    return *slot;
}

QString DateFormatter::dateFormatFromTemplate(const QString& formatTemplate, const Locale& locale) {
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<icu::DateTimePatternGenerator>> generators;
    // The lock covers getBestPattern as well as the lookup, because that call is not const and the
    // generator is shared between threads.
    std::lock_guard lock(mutex);
    auto& generator = generators[locale.icu().getName()];
    UErrorCode status = U_ZERO_ERROR;
    if (!generator) {
        generator.reset(icu::DateTimePatternGenerator::createInstance(locale.icu(), status));
        // On failure the slot goes back to null, so the next call for this locale tries again.
        if (U_FAILURE(status) || !generator) {
            generator.reset();
            return {};
        }
    }
    const icu::UnicodeString pattern = generator->getBestPattern(toUnicode(formatTemplate), status);
    return U_SUCCESS(status) ? toQString(pattern) : QString();
}

QString DateFormatter::dateFormat() const {
    return pattern_;
}

void DateFormatter::setDateFormat(const QString& pattern) {
    pattern_ = pattern;
    // From here on setLocale and setCalendar leave the pattern alone, until a style is set again.
    patternFromStyles_ = false;
    invalidate();
}

void DateFormatter::setLocalizedDateFormatFromTemplate(const QString& formatTemplate) {
    icu::Locale locale = locale_.icu();
    // A calendar that was set is Gregorian whatever the locale prefers, so the pattern must be the
    // Gregorian one too. Without the keyword th_TH would give a pattern meant for its Buddhist
    // calendar. The change is made to a copy; locale_ keeps its own calendar.
    if (calendar_) {
        UErrorCode status = U_ZERO_ERROR;
        locale.setKeywordValue("calendar", "gregorian", status);
    }
    setDateFormat(dateFormatFromTemplate(formatTemplate, Locale::fromIcu(locale)));
}

// Replaces a pattern set by hand, even if the style is the same as before. The time style keeps
// its last value, so both together decide the new pattern.
void DateFormatter::setDateStyle(Style style) {
    dateStyle_ = style;
    patternFromStyles_ = true;
    applyStyles();
}

void DateFormatter::setTimeStyle(Style style) {
    timeStyle_ = style;
    patternFromStyles_ = true;
    applyStyles();
}

// Needed whenever a style, the locale or the calendar changes while the styles rule the pattern.
// As in setLocalizedDateFormatFromTemplate, a calendar that was set forces the Gregorian pattern.
void DateFormatter::applyStyles() {
    icu::Locale locale = locale_.icu();
    if (calendar_) {
        UErrorCode status = U_ZERO_ERROR;
        locale.setKeywordValue("calendar", "gregorian", status);
    }
    pattern_ = stylePattern(locale, dateStyle_, timeStyle_);
    invalidate();
}

void DateFormatter::setLocale(const Locale& locale) {
    locale_ = locale;
    // A fixed pattern stays, but the ICU formatter must still go, as it holds the month and
    // weekday names of the old locale.
    if (patternFromStyles_)
        applyStyles();
    else
        invalidate();
}

void DateFormatter::setTimeZone(const TimeZone& timeZone) {
    timeZone_ = timeZone;
    invalidate();
}

// Asks the ICU formatter and not the locale, so the answer takes in a calendar that was set. This
// builds the formatter if needed, even with an empty pattern.
QString DateFormatter::calendarIdentifier() const {
    return QString::fromLatin1(formatter().getCalendar()->getType());
}

void DateFormatter::setCalendar(const Calendar& calendar) {
    calendar_ = calendar;
    if (patternFromStyles_)
        applyStyles();
    else
        invalidate();
}

void DateFormatter::setLenient(bool lenient) {
    lenient_ = lenient;
    invalidate();
}

void DateFormatter::setTwoDigitStartDate(Date date) {
    twoDigitStartDate_ = date;
    invalidate();
}

// Returns the kept formatter or builds it from the current settings. It writes formatter_ although
// it is const, so const members of one DateFormatter can't run on two threads at once. The
// reference is valid until the next setter, which destroys the formatter.
icu::SimpleDateFormat& DateFormatter::formatter() const {
    if (formatter_)
        return *formatter_;
    UErrorCode status = U_ZERO_ERROR;
    auto format = std::make_unique<icu::SimpleDateFormat>(toUnicode(pattern_), locale_.icu(), status);
    if (U_FAILURE(status)) {
        // ICU takes any pattern; this is a failure to load the locale's data. Format and parse
        // nothing rather than fail.
        status = U_ZERO_ERROR;
        format =
            std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(), icu::Locale::getRoot(), status);
    }
    // The formatter takes ownership of the calendar, hence the clone. This must come before the
    // zone and leniency are set: both are kept in the calendar, and a calendar put in later would
    // replace them with its own.
    if (calendar_)
        format->adoptCalendar(calendar_->icu().clone());
    format->setTimeZone(timeZone_.icu());
    format->setLenient(lenient_);
    // Turning leniency off does not cover these two. Left on, they let a literal match in part,
    // and let a field be read in another width than the pattern's, such as a full month name for
    // "MMM".
    if (!lenient_) {
        format->setBooleanAttribute(UDAT_PARSE_PARTIAL_LITERAL_MATCH, false, status);
        format->setBooleanAttribute(UDAT_PARSE_MULTIPLE_PATTERNS_FOR_MATCH, false, status);
    }
    if (twoDigitStartDate_)
        format->set2DigitYearStart(twoDigitStartDate_->toUDate(), status);
    formatter_ = std::move(format);
    return *formatter_;
}

// The empty pattern is answered here, so no ICU formatter is built for a DateFormatter that has no
// format.
QString DateFormatter::stringFromDate(Date date) const {
    if (pattern_.isEmpty())
        return {};
    icu::UnicodeString text;
    formatter().format(date.toUDate(), text);
    return toQString(text);
}

// Checks the text before ICU sees it, lets ICU fill a calendar that starts at the default date,
// and then requires that the whole text was used. Failure at any step gives nullopt, without
// telling which step it was.
std::optional<Date> DateFormatter::dateFromString(const QString& text) const {
    if (pattern_.isEmpty() || text.isEmpty())
        return std::nullopt;
    // ICU divides by a power of ten sized by a number's digits and dies of a division by zero
    // on a run of about 35 digits (fractional seconds). No date field is that long: refuse
    // any run of more than kMaxDigitRun digits before ICU sees it.
    constexpr qsizetype kMaxDigitRun = 20;
    // Counts neighbouring digits only; any other character starts again at 0. A run of 20 passes
    // and the 21st digit refuses the text, in lenient mode too.
    qsizetype run = 0;
    for (const QChar c : text) {
        run = c.isDigit() ? run + 1 : 0;
        if (run > kMaxDigitRun)
            return std::nullopt;
    }
    if (!lenient_) {
        // ICU skips leading white space and takes a text that stops inside the final literal.
        const PatternEdges edges = patternEdges(pattern_);
        // White space at the front is accepted only if the pattern itself starts with some.
        // front() is valid because an empty text has already returned.
        if (text.front().isSpace() && !(edges.leading.size() && edges.leading.front().isSpace()))
            return std::nullopt;
        // With the pattern "HH:mm'Z'" a text must end in "Z". A pattern that ends in a field has
        // an empty trailing text, which passes any text.
        if (!text.endsWith(edges.trailing))
            return std::nullopt;
    }

    // Fields the pattern lacks come from 2000-01-01 00:00:00 in the formatter's zone; a wall time
    // that occurs twice is the first, as in Calendar.
    icu::SimpleDateFormat& format = formatter();
    UErrorCode status = U_ZERO_ERROR;
    // Parsing writes into this clone, so one call's fields can't leak into the next through the
    // formatter's own calendar. The clone brings the zone and leniency along.
    std::unique_ptr<icu::Calendar> defaults(format.getCalendar()->clone());
    defaults->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    constexpr UDate kYear2000 = 946684800000.0; // 2000-01-01T00:00:00Z
    int32_t raw = 0;
    int32_t dst = 0;
    // `true` says that the time passed in is wall time in the zone, not UTC. One hour east of
    // Greenwich the offset is 3,600,000 ms, so the default becomes 1999-12-31T23:00:00Z, which is
    // midnight on 1 January there.
    format.getTimeZone().getOffset(kYear2000, true, raw, dst, status);
    defaults->setTime(kYear2000 - raw - dst, status);
    if (U_FAILURE(status))
        return std::nullopt;

    const icu::UnicodeString source = aliasUnicode(text);
    icu::ParsePosition position(0);
    format.parse(source, *defaults, position);
    // ICU is content with a prefix of the text, so success alone is not enough: the position must
    // also have reached the end.
    if (position.getErrorIndex() >= 0 || position.getIndex() != source.length())
        return std::nullopt;
    // The calendar turns its fields into a time only here. A strict one reports a field out of
    // range, such as 30 February, through the status, so the check after this is part of the
    // parsing.
    const UDate parsed = defaults->getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    return Date::fromUDate(parsed);
}

// Index 0 is the morning symbol and index 1 the one for the afternoon. The count is checked first,
// so a short array gives an empty string.
QString DateFormatter::amSymbol() const {
    int32_t count = 0;
    const icu::UnicodeString* symbols = formatter().getDateFormatSymbols()->getAmPmStrings(count);
    return count > 0 ? toQString(symbols[0]) : QString();
}

QString DateFormatter::pmSymbol() const {
    int32_t count = 0;
    const icu::UnicodeString* symbols = formatter().getDateFormatSymbols()->getAmPmStrings(count);
    return count > 1 ? toQString(symbols[1]) : QString();
}

// `context` and `width` carry values of the ICU enums DtContextType and DtWidthType as plain ints;
// other numbers must not be passed. The names come from the built formatter, so they follow the
// present locale.
QStringList DateFormatter::monthSymbolsFor(int context, int width) const {
    int32_t count = 0;
    const icu::UnicodeString* symbols = formatter().getDateFormatSymbols()->getMonths(
        count, static_cast<icu::DateFormatSymbols::DtContextType>(context),
        static_cast<icu::DateFormatSymbols::DtWidthType>(width));
    return toList(symbols, count);
}

QStringList DateFormatter::weekdaySymbolsFor(int context, int width) const {
    int32_t count = 0;
    const icu::UnicodeString* symbols = formatter().getDateFormatSymbols()->getWeekdays(
        count, static_cast<icu::DateFormatSymbols::DtContextType>(context),
        static_cast<icu::DateFormatSymbols::DtWidthType>(width));
    return toList(symbols, count, 1); // ICU leaves index 0 empty: Sunday is 1
}

using Symbols = icu::DateFormatSymbols;

// This getter and those below differ only in the pair they pass on: FORMAT or STANDALONE, with
// WIDE, ABBREVIATED or NARROW.
QStringList DateFormatter::monthSymbols() const {
    return monthSymbolsFor(Symbols::FORMAT, Symbols::WIDE);
}
QStringList DateFormatter::shortMonthSymbols() const {
    return monthSymbolsFor(Symbols::FORMAT, Symbols::ABBREVIATED);
}
QStringList DateFormatter::veryShortMonthSymbols() const {
    return monthSymbolsFor(Symbols::FORMAT, Symbols::NARROW);
}
QStringList DateFormatter::standaloneMonthSymbols() const {
    return monthSymbolsFor(Symbols::STANDALONE, Symbols::WIDE);
}
QStringList DateFormatter::shortStandaloneMonthSymbols() const {
    return monthSymbolsFor(Symbols::STANDALONE, Symbols::ABBREVIATED);
}
QStringList DateFormatter::veryShortStandaloneMonthSymbols() const {
    return monthSymbolsFor(Symbols::STANDALONE, Symbols::NARROW);
}
QStringList DateFormatter::weekdaySymbols() const {
    return weekdaySymbolsFor(Symbols::FORMAT, Symbols::WIDE);
}
QStringList DateFormatter::shortWeekdaySymbols() const {
    return weekdaySymbolsFor(Symbols::FORMAT, Symbols::ABBREVIATED);
}
QStringList DateFormatter::veryShortWeekdaySymbols() const {
    return weekdaySymbolsFor(Symbols::FORMAT, Symbols::NARROW);
}
QStringList DateFormatter::standaloneWeekdaySymbols() const {
    return weekdaySymbolsFor(Symbols::STANDALONE, Symbols::WIDE);
}
QStringList DateFormatter::shortStandaloneWeekdaySymbols() const {
    return weekdaySymbolsFor(Symbols::STANDALONE, Symbols::ABBREVIATED);
}
QStringList DateFormatter::veryShortStandaloneWeekdaySymbols() const {
    return weekdaySymbolsFor(Symbols::STANDALONE, Symbols::NARROW);
}

} // namespace fnd
