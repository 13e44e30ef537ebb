// Date formatting and parsing with ICU patterns ("yyyy-MM-dd'T'HH:mm:ss.SSS'Z'") or with a locale's
// date and time styles.
//
// - A new formatter uses the current locale, the system time zone and the locale's own calendar
//   (Buddhist for "th_TH", Gregorian for most), with no format: it formats every date as "".
// - The format comes from the last of: setDateFormat, setLocalizedDateFormatFromTemplate, or the
//   date and time styles. A style format follows later locale changes; a fixed format stays.
// - Parsing is strict unless setLenient(true): the whole text must match the format (no trailing
//   text, no missing literal at the end, no out-of-range field such as 30 February, no wall time the
//   zone skips). Fields the format lacks default to 1 January 2000, 00:00:00 in the formatter's time
//   zone; a wall time that occurs twice is the first.
//
// Threads: a formatter must be used from one thread at a time, const members included (ICU
// formatters are not thread-safe). Code that formats from many threads keeps one formatter per
// thread with `threadLocal`.
#pragma once

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/TimeZone.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <unicode/smpdtfmt.h>

namespace fnd {

class DateFormatter {
public:
    enum class Style { None, Short, Medium, Long, Full };

    DateFormatter();
    DateFormatter(const DateFormatter& other);
    DateFormatter& operator=(const DateFormatter& other);
    DateFormatter(DateFormatter&&) noexcept;
    DateFormatter& operator=(DateFormatter&&) noexcept;
    ~DateFormatter();

    // This thread's formatter for `key`, made on the thread's first request by running `setUp` on a
    // new formatter. One key must always come with the same set-up. The formatter lives as long as
    // the thread; use it only on that thread and do not change it afterwards.
    static DateFormatter& threadLocal(const QString& key, const std::function<void(DateFormatter&)>& setUp);

    // The locale's pattern for a template of fields ("EEEE, MMMM d yyyy" gives "EEEE, MMMM d, yyyy"
    // in en_US): the fields reordered and punctuated as the locale writes them.
    static QString dateFormatFromTemplate(const QString& formatTemplate, const Locale& locale);

    // The pattern in use ("" when there is none).
    QString dateFormat() const;
    void setDateFormat(const QString& pattern);
    // Sets the pattern that dateFormatFromTemplate gives for the formatter's locale now.
    void setLocalizedDateFormatFromTemplate(const QString& formatTemplate);

    Style dateStyle() const { return dateStyle_; }
    Style timeStyle() const { return timeStyle_; }
    // Each makes the format the locale's pattern for the two styles.
    void setDateStyle(Style style);
    void setTimeStyle(Style style);

    const Locale& locale() const { return locale_; }
    void setLocale(const Locale& locale);
    const TimeZone& timeZone() const { return timeZone_; }
    void setTimeZone(const TimeZone& timeZone);
    // The calendar system in use: "gregorian" once setCalendar was called, else the locale's
    // ("gregorian", "buddhist", "japanese", ...).
    QString calendarIdentifier() const;
    // Formats in this (Gregorian) calendar, with its week rules, whatever the locale; the
    // formatter's time zone still applies. Kept across locale changes.
    void setCalendar(const Calendar& calendar);

    bool isLenient() const { return lenient_; }
    // Lenient parsing also takes out-of-range fields (30 February is 1 March), loose whitespace,
    // numbers for month names, and a text that ends early.
    void setLenient(bool lenient);
    // Two-digit years are read into the hundred years that start here; by default, 80 years
    // before now.
    std::optional<Date> twoDigitStartDate() const { return twoDigitStartDate_; }
    void setTwoDigitStartDate(Date date);

    QString stringFromDate(Date date) const;
    // The date the whole text names, or nullopt.
    std::optional<Date> dateFromString(const QString& text) const;

    // Symbols of the formatter's locale and calendar. Months January first; weekdays Sunday first.
    // Standalone forms are those written without a day (Russian "январь" against "1 января");
    // very short ones are usually one letter.
    QString amSymbol() const;
    QString pmSymbol() const;
    QStringList monthSymbols() const;
    QStringList shortMonthSymbols() const;
    QStringList veryShortMonthSymbols() const;
    QStringList standaloneMonthSymbols() const;
    QStringList shortStandaloneMonthSymbols() const;
    QStringList veryShortStandaloneMonthSymbols() const;
    QStringList weekdaySymbols() const;
    QStringList shortWeekdaySymbols() const;
    QStringList veryShortWeekdaySymbols() const;
    QStringList standaloneWeekdaySymbols() const;
    QStringList shortStandaloneWeekdaySymbols() const;
    QStringList veryShortStandaloneWeekdaySymbols() const;

private:
    icu::SimpleDateFormat& formatter() const;
    void invalidate() { formatter_.reset(); }
    void applyStyles();
    QStringList monthSymbolsFor(int context, int width) const;
    QStringList weekdaySymbolsFor(int context, int width) const;

    Locale locale_;
    TimeZone timeZone_;
    std::optional<Calendar> calendar_;
    QString pattern_;
    bool patternFromStyles_ = false;
    Style dateStyle_ = Style::None;
    Style timeStyle_ = Style::None;
    bool lenient_ = false;
    std::optional<Date> twoDigitStartDate_;
    mutable std::unique_ptr<icu::SimpleDateFormat> formatter_;
};

} // namespace fnd
