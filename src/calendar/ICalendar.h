// iCalendar (RFC 5545) for calendar items: ICSWriter writes the text of an item for a meeting mail
// (REQUEST, REPLY, CANCEL, PUBLISH); ICSFileParser reads events from iCalendar text and makes
// calendar items of them.
//
// Text values are escaped ("\\", ";", ",", line breaks as "\n") and lines are folded at 75 octets
// without splitting a UTF-8 sequence, so no value can add a property or a component. The reader
// unfolds and unescapes, accepts LF or CRLF line ends, reads UTC, zoned (TZID naming a tz
// database or Windows zone) and floating date-times and all-day dates, and refuses input that is
// not iCalendar, larger than kMaxInputBytes, or nested deeper than kMaxDepth.
#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <memory>
#include <optional>

class CalendarItem;
class Folder;
class MeetingRecurrence;
class TKExchangeAccount;
namespace store {
class ManagedObjectContext;
}

// The method of a meeting mail's iCalendar part: 0 REPLY, 1 REQUEST, 2 CANCEL, 3 PUBLISH; the
// detail 5 of a REQUEST marks a confirmed meeting.
struct CalendarOperationParam {
    qint32 method = 1;
    qint32 detail = 0;
};

namespace ICSWriter {
// "REPLY", "REQUEST", "CANCEL", "PUBLISH" for 0 to 3; null otherwise.
QString meetingResponseMethodAsString(qint64 method);
// "Accepted", "Tentative", "Declined" for 1 to 3; null otherwise.
QString meetingResponseStatusAsString(qint64 status);
// The iCalendar text of the item for the method; with an instance id, of that one occurrence
// (RECURRENCE-ID, no RRULE).
QString icsContentsForCalendarItemWithCalendarOperationParamInstanceId(const CalendarItem& item,
                                                                       CalendarOperationParam param,
                                                                       std::optional<fnd::Date> instanceId);
// The RRULE value of a stored recurrence (without the property name); null for an unknown type.
QString rruleForRecurrence(const MeetingRecurrence& recurrence);
// A text value escaped for a property.
QString escapeText(const QString& text);
// Content lines joined by CRLF, each folded at 75 octets.
QString foldLines(const QStringList& lines);
} // namespace ICSWriter

struct ICSAttendee {
    QString email;
    QString name;
    // ActiveSync values: type 1 required, 2 optional, 3 resource; status 0, 2, 3, 4, 5.
    qint32 type = 1;
    qint32 status = 0;
};

// One VEVENT as read.
struct ICSEvent {
    QString uid;
    QString summary;
    QString location;
    QString description;
    std::optional<fnd::Date> start;
    std::optional<fnd::Date> end;
    std::optional<fnd::Date> recurrenceId;
    std::optional<fnd::Date> stamp;
    bool allDay = false;
    QString timeZoneId; // the zone of DTSTART, when it names one
    QString status;     // STATUS as sent
    QString organizerEmail;
    QString organizerName;
    QList<ICSAttendee> attendees;
    QString rrule;
    QList<fnd::Date> exdates;
    QString classification;
    std::optional<qint32> reminderMinutes;
};

namespace ICSFileParser {
inline constexpr qsizetype kMaxInputBytes = 16 * 1024 * 1024;
inline constexpr int kMaxDepth = 16;
// The events of the text; an error for text that is not iCalendar.
fnd::Result<QList<ICSEvent>> parseEvents(const QByteArray& text);
// A new calendar item in the context from the first event of the file, with the item id, folder and
// account given; null (logged as "Failed to open ICS file at filePath=%@ with errorDomain=%@ and
// errorCode=%ld") when the file cannot be read or parsed.
std::shared_ptr<CalendarItem>
createCalendarItemFromICSFileAtFilePath(const QString& path, const QString& itemId,
                                        const std::shared_ptr<Folder>& folder,
                                        const std::shared_ptr<TKExchangeAccount>& account,
                                        const std::shared_ptr<store::ManagedObjectContext>& context);
// Fills a new item of the context from an event.
std::shared_ptr<CalendarItem>
createCalendarItemFromEvent(const ICSEvent& event,
                            const std::shared_ptr<store::ManagedObjectContext>& context);
} // namespace ICSFileParser
