/*
 * Converts dates to and from a punctuated text form with milliseconds and a compact one without.
 * Writing splits the millisecond count into a day number and a time of day, turns the day number
 * into a calendar date and appends the zero-padded fields. Reading first tries a strict
 * fixed-position parser and passes whatever that refuses to a thread-local formatter, so a refusal
 * there is not yet a failure. Both directions leave years before 1583 to the formatter.
 */
#include "activesync/wbxml/ActiveSyncDates.h"

#include "platform/foundation/DateFormatter.h"
#include "util/DateFormatterUtils.h"

#include <QtCore/QtEndian>
#include <array>
#include <cstdint>
#include <cstring>

// Both formats are fixed-width, ASCII, Gregorian and in GMT, so they are read and written here
// directly rather than through a general date formatter: the same results, and no formatter on the
// hot path of every Sync reply. Dates before the Gregorian reform (15 October 1582), where the
// calendar counts Julian days, go through the formatter.
namespace ActiveSyncDates {

namespace {

// 1583-01-01T00:00:00Z: from here on the calendar is purely Gregorian.
constexpr std::int64_t kFirstPureGregorianMs = -12212553600000LL;

template <typename Text> std::optional<fnd::Date> parseUsualDateTime(const Text& text);
// The non-template overload wins for Latin-1 text. It has to be declared before the public
// functions, or their calls would pick the template above.
std::optional<fnd::Date> parseUsualDateTime(QLatin1StringView text);
template <typename Text> std::optional<fnd::Date> parseUsualCompactDateTime(const Text& text);

fnd::DateFormatter& formatterFor(const QString& format) {
    // The format is part of the key, so the two formats do not share a formatter.
    return fnd::DateFormatter::threadLocal(
        QStringLiteral("ActiveSyncDates:") + format,
        [&format](fnd::DateFormatter& f) { DateFormatterUtils::setRFC3339GMTDateFormat(f, format); });
}

// Days from 1970-01-01 to the given proleptic Gregorian date.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Counts years from 1 March, which puts the leap day at the end of the year; January and
    // February belong to the year before.
    y -= m <= 2;
    // Rounds down for negative years too, so the year within the 400-year era stays in 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // The fraction gives the days before a month counted from March: 0 for March, 31 for April, 61
    // for May.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01. For
    // 1970-01-01 the era is 4 and the day of the era 135080: 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

// The inverse of daysFromCivil, going back through the same eras and March-based years.
Civil civilFromDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days before dividing by 365. On the last day of an era, 146096 - 100 + 4
    // - 1 = 145999 gives year 399; a plain division would give 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Day 306 of the March-based year gives month index 10, which becomes 1 January below.
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // January and February go back to the following calendar year.
    return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

bool isLeap(std::int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

unsigned daysInMonth(std::int64_t y, unsigned m) {
    static constexpr std::array<unsigned, 12> days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month has to be 1 to 12, as it indexes the table.
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

// Reads `count` ASCII digits at `pos`; false when any is not a digit.
template <typename Text>
Q_ALWAYS_INLINE bool digits(const Text& text, qsizetype pos, int count, unsigned& value) {
    // Callers pass uninitialised variables and have already checked the length, so each position
    // exists.
    value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = text.at(pos + i).unicode();
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c - u'0');
    }
    return true;
}

template <typename Text> Q_ALWAYS_INLINE bool literal(const Text& text, qsizetype pos, char16_t c) {
    return text.at(pos).unicode() == c;
}

std::optional<fnd::Date> makeDate(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                                  unsigned second, unsigned millis) {
    // The month is tested before daysInMonth uses it as an index. A 29 February outside a leap
    // year and a second of 60 are refused here.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 ||
        second > 59)
        return std::nullopt;
    const std::int64_t days = daysFromCivil(year, month, day);
    // The signed 64-bit day count makes the sum signed, so dates before 1970 come out negative.
    const std::int64_t ms = ((days * 24 + hour) * 60 + minute) * 60000 + second * 1000 + millis;
    return fnd::Date::fromMSecsSinceEpoch(ms);
}

struct Parts {
    Civil civil;
    unsigned hour, minute, second, millis;
};

Parts partsOf(fnd::Date date) {
    std::int64_t ms = date.msecsSinceEpoch();
    std::int64_t days = ms / 86400000;
    std::int64_t rest = ms % 86400000;
    // Division truncates toward zero, so earlier dates need a step back: -1 ms becomes day -1 with
    // 86399999 ms, which is 1969-12-31T23:59:59.999.
    if (rest < 0) {
        rest += 86400000;
        --days;
    }
    const auto msOfDay = static_cast<unsigned>(rest);
    return {civilFromDays(days), msOfDay / 3600000, msOfDay / 60000 % 60, msOfDay / 1000 % 60,
            msOfDay % 1000};
}

// The width is a minimum: 7 with width 3 gives 007, while a longer number keeps all its digits.
void appendNumber(QString& out, std::int64_t value, int width) {
    if (value < 0) {
        out += QLatin1Char('-');
        value = -value;
    }
    char buffer[24];
    int n = 0;
    do {
        // Digits come out lowest first and are appended in reverse. The buffer has room for the 19
        // digits of a 64-bit value.
        buffer[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    for (int i = n; i < width; ++i)
        out += QLatin1Char('0');
    while (n > 0)
        out += QLatin1Char(buffer[--n]);
}

} // namespace

QString formatDateTime(fnd::Date date) {
    // Below the cut-off the arithmetic here could give another calendar date than the formatter
    // does.
    if (date.msecsSinceEpoch() < kFirstPureGregorianMs)
        return formatterFor(kDateTimeFormat).stringFromDate(date);
    const Parts p = partsOf(date);
    QString out;
    out.reserve(24);
    appendNumber(out, p.civil.year, 4);
    out += QLatin1Char('-');
    appendNumber(out, p.civil.month, 2);
    out += QLatin1Char('-');
    appendNumber(out, p.civil.day, 2);
    out += QLatin1Char('T');
    appendNumber(out, p.hour, 2);
    out += QLatin1Char(':');
    appendNumber(out, p.minute, 2);
    out += QLatin1Char(':');
    appendNumber(out, p.second, 2);
    out += QLatin1Char('.');
    appendNumber(out, p.millis, 3);
    out += QLatin1Char('Z');
    return out;
}

QString formatCompactDateTime(fnd::Date date) {
    // Milliseconds have no place in this form, so they are dropped, not rounded.
    if (date.msecsSinceEpoch() < kFirstPureGregorianMs)
        return formatterFor(kCompactDateTimeFormat).stringFromDate(date);
    const Parts p = partsOf(date);
    QString out;
    out.reserve(16);
    appendNumber(out, p.civil.year, 4);
    appendNumber(out, p.civil.month, 2);
    appendNumber(out, p.civil.day, 2);
    out += QLatin1Char('T');
    appendNumber(out, p.hour, 2);
    appendNumber(out, p.minute, 2);
    appendNumber(out, p.second, 2);
    out += QLatin1Char('Z');
    return out;
}

std::optional<fnd::Date> parseDateTime(const QString& text) {
    if (text.isEmpty())
        return std::nullopt;
    // The usual form, yyyy-MM-ddTHH:mm:ss.SSSZ, is read here; anything else goes to the formatter.
    if (auto date = parseUsualDateTime(text))
        return date;
    return formatterFor(kDateTimeFormat).dateFromString(text);
}

std::optional<fnd::Date> parseCompactDateTime(const QString& text) {
    if (text.isEmpty())
        return std::nullopt;
    if (auto date = parseUsualCompactDateTime(text))
        return date;
    return formatterFor(kCompactDateTimeFormat).dateFromString(text);
}

std::optional<fnd::Date> parseDateTime(QLatin1StringView text) {
    // Reads the bytes in place; a QString is built only for text in another form.
    if (auto date = parseUsualDateTime(text))
        return date;
    // The QString overload also handles empty text.
    return parseDateTime(QString(text));
}

std::optional<fnd::Date> parseCompactDateTime(QLatin1StringView text) {
    if (auto date = parseUsualCompactDateTime(text))
        return date;
    return parseCompactDateTime(QString(text));
}

} // namespace ActiveSyncDates

namespace ActiveSyncDates {
namespace {

template <typename Text> std::optional<fnd::Date> parseUsualDateTime(const Text& text) {
    // With the exact length known, the fixed positions below need no bounds checks of their own.
    if (text.size() != 24)
        return std::nullopt;
    unsigned year, month, day, hour, minute, second, millis;
    if (!digits(text, 0, 4, year) || !literal(text, 4, u'-') || !digits(text, 5, 2, month) ||
        !literal(text, 7, u'-') || !digits(text, 8, 2, day) || !literal(text, 10, u'T') ||
        !digits(text, 11, 2, hour) || !literal(text, 13, u':') || !digits(text, 14, 2, minute) ||
        !literal(text, 16, u':') || !digits(text, 17, 2, second) || !literal(text, 19, u'.') ||
        !digits(text, 20, 3, millis) || !literal(text, 23, u'Z'))
        return std::nullopt;
    // Refused here so that the formatter reads these years by its own calendar.
    if (year < 1583)
        return std::nullopt;
    return makeDate(year, month, day, hour, minute, second, millis);
}

quint64 load64(const char* bytes) {
    quint64 word;
    // Copying avoids an unaligned read. Little-endian order puts character i into bits 8i to 8i+7
    // on every platform, which the masks and digitAt rely on.
    std::memcpy(&word, bytes, sizeof word);
    return qFromLittleEndian(word);
}

// Whether each byte of `word` where `digits` has 0xFF is an ASCII digit: bytes below '0' wrap to
// 0xD0 and above when '0' is taken away, bytes above '9' reach 0x80 and above once 0x76 is added;
// a digit's byte does neither, and passes no borrow or carry to the next byte.
bool allDigits(quint64 word, quint64 digits) {
    constexpr quint64 kZeros = 0x3030303030303030ULL;
    // Separator bytes are replaced by '0', so they pass the test and only the digit positions
    // count.
    const quint64 value = (word & digits) | (kZeros & ~digits);
    const quint64 less = value - kZeros;
    // For example '9' gives 9 + 0x76 = 0x7F and passes, ':' gives 0x0A + 0x76 = 0x80 and fails,
    // and '/' already wraps to 0xFF.
    return ((less | (less + 0x7676767676767676ULL)) & 0x8080808080808080ULL) == 0;
}

// Byte `i` of `word` as a digit's value.
unsigned digitAt(quint64 word, int i) {
    // Meaningful only after allDigits has accepted the byte, as the subtraction would otherwise
    // wrap.
    return static_cast<unsigned>((word >> (8 * i)) & 0xFF) - '0';
}

// The usual form, yyyy-MM-ddTHH:mm:ss.SSSZ, in Latin-1 bytes: read as three words of eight bytes,
// its separators compared at once and its seventeen digits checked together.
std::optional<fnd::Date> parseUsualDateTime(QLatin1StringView text) {
    if (text.size() != 24)
        return std::nullopt;
    const char* s = text.data();
    const quint64 date = load64(s);                              // yyyy-MM-
    const quint64 time = load64(s + 8);                          // ddTHH:mm
    const quint64 seconds = load64(s + 16);                      // :ss.SSSZ
    constexpr quint64 kDateSeparators = 0xFF0000FF00000000ULL;   // bytes 4 and 7
    constexpr quint64 kTimeSeparators = 0x0000FF0000FF0000ULL;   // bytes 2 and 5
    constexpr quint64 kSecondSeparators = 0xFF000000FF0000FFULL; // bytes 0, 3 and 7
    // The constants hold '-', 'T', ':', '.' and 'Z' at their byte places, the first character
    // lowest.
    if ((date & kDateSeparators) != 0x2D00002D00000000ULL ||
        (time & kTimeSeparators) != 0x00003A0000540000ULL ||
        (seconds & kSecondSeparators) != 0x5A0000002E00003AULL)
        return std::nullopt;
    if (!allDigits(date, ~kDateSeparators) || !allDigits(time, ~kTimeSeparators) ||
        !allDigits(seconds, ~kSecondSeparators))
        return std::nullopt;
    const unsigned year =
        digitAt(date, 0) * 1000 + digitAt(date, 1) * 100 + digitAt(date, 2) * 10 + digitAt(date, 3);
    if (year < 1583)
        return std::nullopt;
    // 2024-03-09T17:05:42.123Z is split into "2024-03-", "09T17:05" and ":42.123Z", so the month
    // is in bytes 5 and 6 of the first word and the day in bytes 0 and 1 of the second.
    return makeDate(year, digitAt(date, 5) * 10 + digitAt(date, 6), digitAt(time, 0) * 10 + digitAt(time, 1),
                    digitAt(time, 3) * 10 + digitAt(time, 4), digitAt(time, 6) * 10 + digitAt(time, 7),
                    digitAt(seconds, 1) * 10 + digitAt(seconds, 2),
                    digitAt(seconds, 4) * 100 + digitAt(seconds, 5) * 10 + digitAt(seconds, 6));
}

template <typename Text> std::optional<fnd::Date> parseUsualCompactDateTime(const Text& text) {
    // yyyyMMddTHHmmssZ
    if (text.size() != 16)
        return std::nullopt;
    unsigned year, month, day, hour, minute, second;
    // The fields follow each other without separators, so only the 'T' and the 'Z' are compared.
    if (!digits(text, 0, 4, year) || !digits(text, 4, 2, month) || !digits(text, 6, 2, day) ||
        !literal(text, 8, u'T') || !digits(text, 9, 2, hour) || !digits(text, 11, 2, minute) ||
        !digits(text, 13, 2, second) || !literal(text, 15, u'Z'))
        return std::nullopt;
    if (year < 1583)
        return std::nullopt;
    // This form carries no fraction, so the milliseconds are zero.
    return makeDate(year, month, day, hour, minute, second, 0);
}

} // namespace
} // namespace ActiveSyncDates
