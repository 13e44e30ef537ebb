#include "util/DateFormatterUtils.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/StringFormat.h"
#include "platform/foundation/TimeZone.h"
#include "util/LocaleUtils.h"
#include "util/StringArabicNumberSupport.h"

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
    QString text = formatter.stringFromDate(*date).remove(u',');
    if (LocaleUtils::isArabic()) {
        // The digits of the rows beside it (Eastern Arabic), the date and time held left to right in
        // their order: each space between two runs of such digits is set between left-to-right marks
        // (else the runs and the space between them read right to left, the time before the date),
        // and the whole is isolated from the sentence around it.
        text = StringArabicNumberSupport::replaceDigitsWithEasternArabicDigits(text);
        for (const char16_t space : {u' ', u'\u202f', u'\u00a0'})
            text.replace(QChar(space), QString(QChar(0x200E)) + QChar(space) + QChar(0x200E));
        text = QChar(0x2066) + text + QChar(0x2069);
    }
    return fnd::format(u"%@ %@", fnd::localized(u"Updated"_s), text);
}

} // namespace DateFormatterUtils
