#include "activesync/wbxml/ActiveSyncDates.h"

#include "platform/foundation/DateFormatter.h"
#include "util/DateFormatterUtils.h"

namespace ActiveSyncDates {

namespace {
fnd::DateFormatter& formatterFor(const QString& format) {
    return fnd::DateFormatter::threadLocal(QStringLiteral("ActiveSyncDates:") + format, [&format](fnd::DateFormatter& f) {
        DateFormatterUtils::setRFC3339GMTDateFormat(f, format);
    });
}
} // namespace

QString formatDateTime(fnd::Date date) {
    return formatterFor(kDateTimeFormat).stringFromDate(date);
}

QString formatCompactDateTime(fnd::Date date) {
    return formatterFor(kCompactDateTimeFormat).stringFromDate(date);
}

std::optional<fnd::Date> parseDateTime(const QString& text) {
    if (text.isEmpty())
        return std::nullopt;
    return formatterFor(kDateTimeFormat).dateFromString(text);
}

std::optional<fnd::Date> parseCompactDateTime(const QString& text) {
    if (text.isEmpty())
        return std::nullopt;
    return formatterFor(kCompactDateTimeFormat).dateFromString(text);
}

} // namespace ActiveSyncDates
