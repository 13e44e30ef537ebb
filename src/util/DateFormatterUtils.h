// The set-up that every wire and file date format passes through, the ActiveSync and HTTP date
// formats, and the duration and last-update texts.
//
// A formatter set up by `setRFC3339GMTDateFormat` reads and writes its format in GMT with the
// Gregorian calendar, Western digits and English names, whatever the user's settings. Parsing
// takes the whole text or nothing.
#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/DateComponentsFormatter.h"
#include "platform/foundation/DateFormatter.h"

#include <QtCore/QString>
#include <optional>

namespace DateFormatterUtils {

// ActiveSync date-time values ("2024-03-01T12:00:00.000Z").
inline constexpr auto kActiveSyncDateTimeFormat = u"yyyy-MM-dd'T'HH:mm:ss.SSS'Z'";
// ActiveSync compact date-time values of the Calendar code page ("20240301T120000Z").
inline constexpr auto kActiveSyncCompactDateTimeFormat = u"yyyyMMdd'T'HHmmss'Z'";
// The follow-up flag's hour: minutes, seconds and milliseconds written as zeros.
inline constexpr auto kFollowUpFlagHourFormat = u"yyyy-MM-dd'T'HH:00:00.000'Z'";
// RFC 1123 dates of HTTP headers ("Tue, 05 Mar 2024 10:00:00 +0100").
inline constexpr auto kHttpDateFormat = u"EEE, dd MMM yyyy HH:mm:ss Z";

// Time zone "GMT"; a Gregorian calendar unless the formatter already has one; locale
// "en_US_POSIX"; then the format.
void setRFC3339GMTDateFormat(fnd::DateFormatter& formatter, const QString& format);

// A new formatter for the instance id of a calendar occurrence (the ActiveSync date-time format).
fnd::DateFormatter dateFormatterForCalendarGMTInstanceId();
// A new formatter for HTTP dates in "en_US_POSIX", the Gregorian calendar and GMT (as
// setRFC3339GMTDateFormat sets them), so that it reads and writes the same text on any device; the
// zone of a parsed date comes from its text.
fnd::DateFormatter dateFormatterWithRFC1123DateFormat();

// `toDate` minus `fromDate` as a duration in the given style ("2 minutes, 5 seconds").
QString
stringByFormattingDateDifferenceWithStyleFromDateToDate(fnd::DateComponentsFormatter::UnitsStyle style,
                                                        fnd::Date fromDate, fnd::Date toDate);
// The folder status toolbar's "Updated <short date and time>", with every comma taken out of the
// date and time; "" for no date. In Arabic the date and time take Eastern Arabic digits, as the
// list's rows do, held left to right in their order (isolated, marks around their spaces).
QString stringByFormattingToolbarStatusDate(std::optional<fnd::Date> date);

} // namespace DateFormatterUtils
