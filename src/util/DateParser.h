// Dates as the calendar, message and settings screens show them, in the user's locale.
//
// The formatters of the most frequent texts (times, long dates, weekday headers) are made on first
// use and kept until the user's locale changes: once `createSharedInstance` has run, every
// kCurrentLocaleDidChangeNotification drops them (on the main queue) and the next use makes them
// again for the new locale. Every operation may be called from any thread.
#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/NotificationCenter.h"

#include <QtCore/QString>
#include <optional>

class DateParser {
public:
    // The one instance, made on first use; it observes locale changes for the process's lifetime.
    static DateParser& sharedInstance();
    // Makes sure the shared instance exists (called once at the application's start).
    static void createSharedInstance();

    // Schedules on the main queue the dropping of the cached formatters.
    void onLocaleChanged(const fnd::Notification& notification);

    // The time in the locale's short style; "" for no date.
    static QString dateToTimeString(std::optional<fnd::Date> date);
    // The date in the locale's pattern for `formatTemplate` ("MMMM d" gives "March 1" in English);
    // "" for no date.
    static QString stringFromDateUsingFormatString(std::optional<fnd::Date> date,
                                                   const QString& formatTemplate);
    // Templates "EEE, MMM d", "MMMM d, yyyy" and "MMMM d".
    static QString dateToDayNameAndMonthDayString(std::optional<fnd::Date> date);
    static QString dateToMonthDayAndYearString(std::optional<fnd::Date> date);
    static QString dateToMonthDayString(std::optional<fnd::Date> date);
    // Full weekday, full month, day and year, with no comma right after the day
    // ("Friday, March 1 2024" in English); "" for no date.
    static QString dateToDayNameAndMonthDayAndYearString(std::optional<fnd::Date> date);
    // "Fri, Mar 1 12:00 PM": the "EEE, MMM d" date and the short time; "" for no date.
    static QString dateToDayNameAndMonthDayAndShortTimeString(std::optional<fnd::Date> date);
    // The localized "TODAY", "TOMORROW" or "YESTERDAY", else the weekday name in capitals ("FRIDAY");
    // "" for no date.
    static QString stringForDistinguishedRepresentationOfDate(std::optional<fnd::Date> date);

    ~DateParser();
    DateParser(const DateParser&) = delete;
    DateParser& operator=(const DateParser&) = delete;

private:
    DateParser();
    void initSharedInstance();
};

// A date formatter whose dates read as DateParser::dateToDayNameAndMonthDayAndShortTimeString
// gives them (for views that take a formatter). Only calls through this type see the change.
class dateToDayNameAndMonthDayAndShortTimeFormatter : public fnd::DateFormatter {
public:
    QString stringFromDate(fnd::Date date) const;
};
