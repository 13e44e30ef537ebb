// The two date formats of the ActiveSync wire: date-time "yyyy-MM-dd'T'HH:mm:ss.SSS'Z'" and the
// compact form "yyyyMMdd'T'HHmmss'Z'" of the Calendar page, both in GMT with the POSIX locale and
// the Gregorian calendar, exactly as a formatter set up with DateFormatterUtils::setRFC3339GMTDateFormat
// reads and writes them (years 0000 to 9999; a date that does not exist is no date).
#pragma once

#include "platform/foundation/Date.h"
#include "util/DateFormatterUtils.h"

#include <QtCore/QString>
#include <optional>

namespace ActiveSyncDates {

inline const QString kDateTimeFormat = QString::fromUtf16(DateFormatterUtils::kActiveSyncDateTimeFormat);
inline const QString kCompactDateTimeFormat =
    QString::fromUtf16(DateFormatterUtils::kActiveSyncCompactDateTimeFormat);

QString formatDateTime(fnd::Date date);
QString formatCompactDateTime(fnd::Date date);
// The whole text must match the format; anything else gives nothing.
std::optional<fnd::Date> parseDateTime(const QString& text);
std::optional<fnd::Date> parseCompactDateTime(const QString& text);
// The same for Latin-1 text (the reader's ASCII values), without making a QString for the usual form.
std::optional<fnd::Date> parseDateTime(QLatin1StringView text);
std::optional<fnd::Date> parseCompactDateTime(QLatin1StringView text);

} // namespace ActiveSyncDates
