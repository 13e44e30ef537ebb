#include "util/DateFormatterUtils.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/StringFormat.h"
#include "platform/foundation/TimeZone.h"

using namespace Qt::StringLiterals;

namespace DateFormatterUtils {

void setRFC3339GMTDateFormat(fnd::DateFormatter& formatter, const QString& format) {
    formatter.setTimeZone(fnd::TimeZone::withName(u"GMT"_s).value_or(fnd::TimeZone::gmt()));
    if (formatter.calendarIdentifier() != u"gregorian")
        formatter.setCalendar(fnd::Calendar(fnd::Locale::current(), fnd::TimeZone::gmt()));
    formatter.setLocale(fnd::Locale(u"en_US_POSIX"_s));
    formatter.setDateFormat(format);
}

fnd::DateFormatter dateFormatterForCalendarGMTInstanceId() {
    fnd::DateFormatter formatter;
    setRFC3339GMTDateFormat(formatter, QString::fromUtf16(kActiveSyncDateTimeFormat));
    return formatter;
}

fnd::DateFormatter dateFormatterWithRFC1123DateFormat() {
    // Whatever the device's locale, calendar and zone: English names, Gregorian years, GMT.
    fnd::DateFormatter formatter;
    setRFC3339GMTDateFormat(formatter, QString::fromUtf16(kHttpDateFormat));
    return formatter;
}

QString
stringByFormattingDateDifferenceWithStyleFromDateToDate(fnd::DateComponentsFormatter::UnitsStyle style,
                                                        fnd::Date fromDate, fnd::Date toDate) {
    fnd::DateComponentsFormatter formatter;
    formatter.setUnitsStyle(style);
    return formatter.stringFromTimeInterval(toDate.timeIntervalSinceDate(fromDate));
}

QString stringByFormattingToolbarStatusDate(std::optional<fnd::Date> date) {
    if (!date)
        return {};
    fnd::DateFormatter formatter;
    formatter.setDateStyle(fnd::DateFormatter::Style::Short);
    formatter.setTimeStyle(fnd::DateFormatter::Style::Short);
    const QString text = formatter.stringFromDate(*date).remove(u',');
    return fnd::format(u"%@ %@", fnd::localized(u"Updated"_s), text);
}

} // namespace DateFormatterUtils
