/*
 * Writes a calendar item as iCalendar text and reads such text back into events and calendar
 * items. The writer gathers whole unfolded lines in a list and folds them once at the end, so a
 * step may still drop or add lines before that. The reader joins folded lines into one buffer,
 * splits each into views of that buffer, and tracks open components on a stack while it fills one
 * event at a time. The buffer must stay unchanged while those views are in use. Loading from a
 * file turns only the first event into an item.
 */
#include "calendar/ICalendar.h"

#include "activesync/wbxml/ActiveSyncDates.h"
#include "calendar/CalendarItem.h"
#include "logging/TvnLog.h"
#include "mail/BodyItem.h"
#include "mail/MessageEmailAddress.h"
#include "store/Folder.h"
#include "store/TKExchangeAccount.h"

#include <QtCore/QDate>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QVarLengthArray>
#include <unicode/timezone.h>
#include <vector>

namespace {

// Codes used with this domain: 1 for text that does not open a calendar, 2 for input over the size
// limit, 3 for nesting too deep, 4 for an END that does not match, 5 for a file without events.
const QString kIcsDomain = QStringLiteral("ICSFileParserErrorDomain");

QString icsUtc(fnd::Date date) {
    return ActiveSyncDates::formatCompactDateTime(date);
}

QString icsDay(fnd::Date date) {
    return date.toQDateTime().toString(QStringLiteral("yyyyMMdd"));
}

// A parameter value: quoted when it holds ":", ";" or ","; quotes and line breaks dropped.
QString paramValue(QString value) {
    value.remove(u'"').remove(u'\r').remove(u'\n');
    // Unquoted, a colon would end the parameters and a semicolon would start another one. A name
    // such as Room 1; East is therefore written as "Room 1; East".
    if (value.contains(u':') || value.contains(u';') || value.contains(u','))
        return u'"' + value + u'"';
    return value;
}

QString mailto(const QString& address) {
    QString clean = address;
    clean.remove(u'\r').remove(u'\n');
    return QStringLiteral("mailto:") + clean;
}

// The index is both the bit number in a day mask and the first-day-of-week number, so Sunday has
// to stay at 0.
const char* const kDayCodes[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};

// Bit i selects day i: mask 62 is 2 + 4 + 8 + 16 + 32 and gives MO,TU,WE,TH,FR. Mask 0 gives an
// empty string.
QString byDay(qint32 mask) {
    QStringList days;
    for (int i = 0; i < 7; ++i) {
        if (mask & (1 << i))
            days << QString::fromLatin1(kDayCodes[i]);
    }
    return days.join(u',');
}

// attendeeStatusFromPartStat reads 2, 3 and 4 back unchanged. Every other status is written as
// NEEDS-ACTION and comes back as 5.
QString partStat(qint32 attendeeStatus) {
    switch (attendeeStatus) {
    case 2:
        return QStringLiteral("TENTATIVE");
    case 3:
        return QStringLiteral("ACCEPTED");
    case 4:
        return QStringLiteral("DECLINED");
    default:
        return QStringLiteral("NEEDS-ACTION");
    }
}

// The participation status of a meeting response (1 accept, 2 tentatively accept, 3 decline).
QString replyPartStat(qint32 responseStatus) {
    // The numbering differs from partStat: 3 is a decline here and an acceptance there, so the two
    // functions cannot stand in for each other.
    switch (responseStatus) {
    case 1:
        return QStringLiteral("ACCEPTED");
    case 2:
        return QStringLiteral("TENTATIVE");
    case 3:
        return QStringLiteral("DECLINED");
    default:
        return QStringLiteral("NEEDS-ACTION");
    }
}

// Builds one unfolded line. The status is inserted as it stands, so it has to be a ready PARTSTAT
// word; any type other than 2 or 3 is written as a required participant.
QString attendeeLine(const QString& email, const QString& name, qint32 type, const QString& status,
                     bool rsvp) {
    QString line = QStringLiteral("ATTENDEE");
    if (!name.isEmpty())
        line += QStringLiteral(";CN=") + paramValue(name);
    line += type == 2   ? QStringLiteral(";ROLE=OPT-PARTICIPANT")
            : type == 3 ? QStringLiteral(";CUTYPE=RESOURCE;ROLE=NON-PARTICIPANT")
                        : QStringLiteral(";ROLE=REQ-PARTICIPANT");
    line += QStringLiteral(";PARTSTAT=") + status;
    if (rsvp)
        line += QStringLiteral(";RSVP=TRUE");
    return line + u':' + mailto(email);
}

// A reply names only the one answering: the account's own attendee of the item (by any of the
// account's addresses or its user name), else the account's primary address; empty without an
// address to name.
QString replyingAttendeeLine(const CalendarItem& item, qint32 responseStatus) {
    const auto account = item.exchangeAccount();
    if (!account)
        return QString();
    const QString status = replyPartStat(responseStatus);
    // The first matching attendee wins and keeps its own name and role; only its status is
    // replaced by the response being sent. RSVP is left off, since an answer asks for none.
    for (const auto& attendee : item.attendees()) {
        const auto address = attendee->emailAddress();
        if (!address || address->emailAddress().isEmpty())
            continue;
        const QString email = address->emailAddress();
        if (account->isAssociatedWithSMTPAddress(email) ||
            email.trimmed().compare(account->exchangeUsername(), Qt::CaseInsensitive) == 0)
            return attendeeLine(email.trimmed(), address->displayName(), attendee->attendeeTypeValue(),
                                status, false);
    }
    const QString own = account->primarySMTPAddress().trimmed();
    return own.isEmpty() ? QString() : attendeeLine(own, QString(), 1, status, false);
}

QString busyStatusText(qint32 busy) {
    switch (busy) {
    case 0:
        return QStringLiteral("FREE");
    case 1:
        return QStringLiteral("TENTATIVE");
    case 3:
        return QStringLiteral("OOF");
    case 4:
        return QStringLiteral("WORKINGELSEWHERE");
    default:
        return QStringLiteral("BUSY");
    }
}

} // namespace

namespace ICSWriter {

QString meetingResponseMethodAsString(qint64 method) {
    switch (method) {
    case 0:
        return QStringLiteral("REPLY");
    case 1:
        return QStringLiteral("REQUEST");
    case 2:
        return QStringLiteral("CANCEL");
    case 3:
        return QStringLiteral("PUBLISH");
    default:
        return QString();
    }
}

QString meetingResponseStatusAsString(qint64 status) {
    switch (status) {
    case 1:
        return QStringLiteral("Accepted");
    case 2:
        return QStringLiteral("Tentative");
    case 3:
        return QStringLiteral("Declined");
    default:
        return QString();
    }
}

// Makes the text fit on one content line; unescapeText undoes it. "A, B" followed by a line break
// and "C" becomes A\, B\nC, where \n is a backslash and a letter.
QString escapeText(const QString& text) {
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\\' || c == u';' || c == u',') {
            out += u'\\';
            out += c;
        } else if (c == u'\r') {
            // CR LF counts as one break: its LF is skipped here, or it would produce a second \n.
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            out += QStringLiteral("\\n");
        } else if (c == u'\n') {
            out += QStringLiteral("\\n");
        } else if (c.unicode() < 0x20 && c != u'\t') {
            continue; // other control characters have no place in a value
        } else {
            out += c;
        }
    }
    return out;
}

QString foldLines(const QStringList& lines) {
    QString out;
    for (const QString& line : lines) {
        // The length limit counts bytes of UTF-8, so the cutting is done on the encoded line and
        // not on QChars.
        const QByteArray utf8 = line.toUtf8();
        qsizetype pos = 0;
        bool first = true;
        while (pos < utf8.size()) {
            // Continuation lines start with a space that counts towards the 75 bytes, so only 74
            // are left for text. An ASCII line of 160 bytes is cut into 75, 74 and 11.
            qsizetype room = first ? 75 : 74;
            // The end may move back to the start of a character. That is at most three bytes, so a
            // piece is never empty and the loop always advances.
            qsizetype end = std::min(utf8.size(), pos + room);
            // Do not split a UTF-8 sequence.
            while (end < utf8.size() && end > pos && (static_cast<quint8>(utf8[end]) & 0xC0) == 0x80)
                --end;
            if (!first)
                out += u' ';
            out += QString::fromUtf8(utf8.mid(pos, end - pos));
            out += QStringLiteral("\r\n");
            pos = end;
            first = false;
        }
        if (utf8.isEmpty())
            out += QStringLiteral("\r\n");
    }
    return out;
}

// Returns the rule without the RRULE: prefix, or a null string for a recurrence type it does not
// handle; the caller then writes no rule.
QString rruleForRecurrence(const MeetingRecurrence& r) {
    QStringList parts;
    // A missing, zero or negative interval becomes 1.
    const qint32 interval = std::max(1, r.interval().value_or(1));
    const qint32 mask = r.dayOfWeek().value_or(0) & 0x7F;
    const qint32 week = r.weekOfMonth().value_or(0);
    // Week 5 stands for the last such day of the month, which is written as -1, counted from the
    // end. Week 2 with mask 4 gives BYDAY=TU;BYSETPOS=2.
    const QString setPos = week >= 5 ? QStringLiteral("-1") : QString::number(week);
    switch (r.meetingReccurrenceType().value_or(-1)) {
    case 0:
        parts << QStringLiteral("FREQ=DAILY");
        if (mask)
            parts << QStringLiteral("BYDAY=") + byDay(mask);
        else
            parts << QStringLiteral("INTERVAL=%1").arg(interval);
        break;
    case 1:
        parts << QStringLiteral("FREQ=WEEKLY") << QStringLiteral("INTERVAL=%1").arg(interval);
        if (mask)
            parts << QStringLiteral("BYDAY=") + byDay(mask);
        // The clamp keeps an out-of-range first day inside the seven codes; a missing one reads as
        // Sunday.
        parts << QStringLiteral("WKST=") +
                     QString::fromLatin1(kDayCodes[std::clamp(r.firstDayOfWeek().value_or(0), 0, 6)]);
        break;
    case 2:
        parts << QStringLiteral("FREQ=MONTHLY") << QStringLiteral("INTERVAL=%1").arg(interval);
        if (r.dayOfMonth())
            parts << QStringLiteral("BYMONTHDAY=%1").arg(*r.dayOfMonth());
        break;
    case 3:
        parts << QStringLiteral("FREQ=MONTHLY") << QStringLiteral("INTERVAL=%1").arg(interval)
              << QStringLiteral("BYDAY=") + byDay(mask) << QStringLiteral("BYSETPOS=") + setPos;
        break;
    case 5:
        parts << QStringLiteral("FREQ=YEARLY") << QStringLiteral("INTERVAL=%1").arg(interval);
        if (r.monthOfYear())
            parts << QStringLiteral("BYMONTH=%1").arg(*r.monthOfYear());
        if (r.dayOfMonth())
            parts << QStringLiteral("BYMONTHDAY=%1").arg(*r.dayOfMonth());
        break;
    case 6:
        parts << QStringLiteral("FREQ=YEARLY") << QStringLiteral("INTERVAL=%1").arg(interval);
        if (r.monthOfYear())
            parts << QStringLiteral("BYMONTH=%1").arg(*r.monthOfYear());
        parts << QStringLiteral("BYDAY=") + byDay(mask) << QStringLiteral("BYSETPOS=") + setPos;
        break;
    default:
        return QString();
    }
    // A rule may carry COUNT or UNTIL but not both, so a positive count takes precedence and the
    // end date is used only without one.
    if (r.occurences() && *r.occurences() > 0)
        parts << QStringLiteral("COUNT=%1").arg(*r.occurences());
    else if (r.until())
        parts << QStringLiteral("UNTIL=") + icsUtc(*r.until());
    return parts.join(u';');
}

// Adds the calendar and event lines in a fixed order and folds them last. param.method selects
// what the message is: 0 a reply, 1 a request, 2 a cancellation. param.detail is read as the
// response status for a reply. instanceId, when set, makes the text about one occurrence.
QString icsContentsForCalendarItemWithCalendarOperationParamInstanceId(const CalendarItem& item,
                                                                       CalendarOperationParam param,
                                                                       std::optional<fnd::Date> instanceId) {
    const QString method = meetingResponseMethodAsString(param.method);
    QStringList lines{QStringLiteral("BEGIN:VCALENDAR"), QStringLiteral("PRODID:-//Vesquor//Calendar//EN"),
                      QStringLiteral("VERSION:2.0")};
    if (!method.isNull())
        lines << QStringLiteral("METHOD:") + method;
    lines << QStringLiteral("BEGIN:VEVENT");
    lines << QStringLiteral("UID:") + escapeText(item.uid());
    lines << QStringLiteral("DTSTAMP:") + icsUtc(fnd::Date::now());
    const bool allDay = item.isAllDayEventValue();
    const bool reply = param.method == 0;
    auto start = allDay ? item.startDateConsideringAllDayEvent() : item.start();
    auto end = allDay ? item.endDateConsideringAllDayEvent() : item.end();
    // A reply about one occurrence of a series names that occurrence's times, not the series' first.
    if (reply && instanceId && !allDay && item.recurrence() && start && end) {
        // The end has to be computed while start still holds the series' first start. For a series
        // first held from 09:00 to 09:45, the difference is 2700 seconds, so an occurrence at
        // 09:00 a week later ends at 09:45 that day. Setting start first would leave end at the
        // series' first end.
        end = instanceId->addingTimeInterval(end->timeIntervalSinceDate(*start));
        start = instanceId;
    }
    // All-day events are written as local calendar dates, to match parseIcsDate, which reads such
    // a date as local midnight. In a zone ahead of UTC, the UTC form of local midnight falls on
    // the day before.
    if (start)
        lines << (allDay ? QStringLiteral("DTSTART;VALUE=DATE:") +
                               start->toQDateTime().toLocalTime().toString(QStringLiteral("yyyyMMdd"))
                         : QStringLiteral("DTSTART:") + icsUtc(*start));
    if (end)
        lines << (allDay ? QStringLiteral("DTEND;VALUE=DATE:") +
                               end->toQDateTime().toLocalTime().toString(QStringLiteral("yyyyMMdd"))
                         : QStringLiteral("DTEND:") + icsUtc(*end));
    if (instanceId)
        lines << (allDay ? QStringLiteral("RECURRENCE-ID;VALUE=DATE:") + icsDay(*instanceId)
                         : QStringLiteral("RECURRENCE-ID:") + icsUtc(*instanceId));
    // Tests for null, not for empty: a subject that is set but empty still gets a bare SUMMARY
    // line.
    if (!item.subject().isNull())
        lines << QStringLiteral("SUMMARY:") + escapeText(item.subject());
    const auto location = item.meetingLocation();
    const QString locationText =
        location && !location->displayName().isEmpty() ? location->displayName() : item.location();
    if (!locationText.isEmpty())
        lines << QStringLiteral("LOCATION:") + escapeText(locationText);
    if (const auto notes = item.meetingNotes(); notes && !notes->body().isEmpty())
        lines << QStringLiteral("DESCRIPTION:") + escapeText(notes->bodyAsText());
    if (const auto organizer = item.organizer(); organizer && !organizer->emailAddress().isEmpty()) {
        QString line = QStringLiteral("ORGANIZER");
        if (!organizer->displayName().isEmpty())
            line += QStringLiteral(";CN=") + paramValue(organizer->displayName());
        lines << line + u':' + mailto(organizer->emailAddress());
    }
    if (reply) {
        // Can be an empty string when there is no account or no address to name; the removeAll
        // below takes it out again.
        lines << replyingAttendeeLine(item, param.detail);
    } else {
        for (const auto& attendee : item.attendees()) {
            const auto address = attendee->emailAddress();
            if (!address || address->emailAddress().isEmpty())
                continue;
            // The RSVP flag is set only for a request, the one message here that asks attendees to
            // answer.
            lines << attendeeLine(address->emailAddress(), address->displayName(),
                                  attendee->attendeeTypeValue(), partStat(attendee->attendeeStatusValue()),
                                  param.method == 1);
        }
    }
    // An empty entry would reach foldLines and come out as a blank line inside the event. A null
    // QString equals an empty one, so both kinds are removed.
    lines.removeAll(QString());
    // The rule and its exclusions belong to the whole series, so a message about one occurrence
    // omits them.
    if (!instanceId) {
        if (const auto recurrence = item.recurrence()) {
            const QString rule = rruleForRecurrence(*recurrence);
            if (!rule.isNull())
                lines << QStringLiteral("RRULE:") + rule;
            for (const auto& exception : item.exceptions()) {
                if (exception->deletedOccurrenceValue() && exception->exceptionOriginalStartTime())
                    lines << QStringLiteral("EXDATE:") + icsUtc(*exception->exceptionOriginalStartTime());
            }
        }
    }
    if (item.sensitivity() == u"2")
        lines << QStringLiteral("CLASS:PRIVATE");
    lines << QStringLiteral("SEQUENCE:0");
    if (param.method == 2)
        lines << QStringLiteral("STATUS:CANCELLED");
    if (param.method == 1 && param.detail == 5) {
        lines << QStringLiteral("STATUS:CONFIRMED");
        lines << QStringLiteral("X-MICROSOFT-CDO-INTENDEDSTATUS:") + busyStatusText(item.busyStatusValue());
    }
    lines << QStringLiteral("X-MICROSOFT-CDO-BUSYSTATUS:") + busyStatusText(item.busyStatusValue());
    bool ok = false;
    const int reminder = item.reminderMinutesBeforeStart().toInt(&ok);
    // A value that is no number or is negative means no alarm, which covers the "-1" stored by
    // createCalendarItemFromEvent. Replies and cancellations carry none either. A reminder of 15
    // gives TRIGGER:-PT15M, which the trigger pattern in parseEvents reads back as 15.
    if (ok && reminder >= 0 && param.method != 2 && !reply) {
        lines << QStringLiteral("BEGIN:VALARM") << QStringLiteral("ACTION:DISPLAY")
              << QStringLiteral("DESCRIPTION:Reminder") << QStringLiteral("TRIGGER:-PT%1M").arg(reminder)
              << QStringLiteral("END:VALARM");
    }
    lines << QStringLiteral("END:VEVENT") << QStringLiteral("END:VCALENDAR");
    return foldLines(lines);
}

} // namespace ICSWriter

namespace {

// The text in upper case, as QString::toUpper makes it; `storage` holds the copy when one is needed
// (not for names and values already in upper-case ASCII, the usual case).
QStringView upperCased(QStringView text, QString& storage) {
    // The returned view points either into the caller's text or into storage, so storage must
    // outlive it and must not be refilled while the view is in use.
    for (const QChar c : text) {
        if (c.unicode() >= 0x80 || (c >= u'a' && c <= u'z')) {
            storage = text.toString().toUpper();
            return storage;
        }
    }
    return text;
}

// One content line, as views into the unfolded text (the name upper-cased).
struct ContentLine {
    // Views the line itself or nameStorage, so it holds only until the next line is parsed into
    // the same object.
    QStringView name;
    QString nameStorage;
    QVarLengthArray<std::pair<QStringView, QStringView>, 8> params;
    QStringView value;

    QStringView param(QLatin1StringView key) const {
        for (const auto& [k, v] : params) {
            if (k.compare(key, Qt::CaseInsensitive) == 0)
                return v;
        }
        return {};
    }
};

QString unescapeText(QStringView value) {
    if (!value.contains(u'\\'))
        return value.toString();
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        // Any escaped character other than n or N stands for itself, so \, becomes a comma; a lone
        // backslash at the end is kept.
        if (value[i] == u'\\' && i + 1 < value.size()) {
            const QChar next = value[++i];
            out += (next == u'n' || next == u'N') ? QChar(u'\n') : next;
        } else {
            out += value[i];
        }
    }
    return out;
}

// Reads `line` into `out`; false for a line that is no content line.
bool parseContentLine(QStringView line, ContentLine& out) {
    // The caller reuses one object for all lines, so parameters of the line before have to go
    // first.
    out.params.clear();
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (i < n && line[i] != u';' && line[i] != u':')
        ++i;
    out.name = upperCased(line.left(i).trimmed(), out.nameStorage);
    if (out.name.isEmpty() || i >= n)
        return false;
    while (i < n && line[i] == u';') {
        ++i;
        const qsizetype keyStart = i;
        while (i < n && line[i] != u'=' && line[i] != u':' && line[i] != u';')
            ++i;
        const QStringView key = line.mid(keyStart, i - keyStart);
        QStringView value;
        if (i < n && line[i] == u'=') {
            ++i;
            // Inside quotes, colons and semicolons belong to the value, so the search goes
            // straight to the closing quote. A quote that is never closed rejects the line.
            if (i < n && line[i] == u'"') {
                const qsizetype close = line.indexOf(u'"', i + 1);
                if (close < 0)
                    return false;
                value = line.mid(i + 1, close - i - 1);
                i = close + 1;
                while (i < n && line[i] != u';' && line[i] != u':')
                    ++i; // a list of values: the first is kept
            } else {
                const qsizetype valueStart = i;
                while (i < n && line[i] != u';' && line[i] != u':')
                    ++i;
                value = line.mid(valueStart, i - valueStart);
            }
        }
        out.params.append({key, value});
    }
    if (i >= n || line[i] != u':')
        return false;
    // The value starts after the first colon outside quotes; later colons, as in mailto:, stay
    // part of it.
    out.value = line.mid(i + 1);
    return true;
}

std::optional<fnd::TimeZone> zoneForTzid(const QString& tzid) {
    if (tzid.isEmpty())
        return std::nullopt;
    // ICU answers an unknown name with the zone Etc/Unknown. Accepting that would keep the Windows
    // name lookup below from being tried, which turns W. Europe Standard Time into Europe/Berlin.
    if (auto zone = fnd::TimeZone::withName(tzid); zone && zone->name() != u"Etc/Unknown")
        return zone;
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString id;
    icu::TimeZone::getIDForWindowsID(
        icu::UnicodeString(reinterpret_cast<const UChar*>(tzid.utf16()), static_cast<int32_t>(tzid.size())),
        nullptr, id, status);
    if (U_SUCCESS(status) && !id.isEmpty())
        return fnd::TimeZone::withName(QString(reinterpret_cast<const QChar*>(id.getBuffer()), id.length()));
    return std::nullopt;
}

// The zones a file names, each looked up once.
class ZoneCache {
public:
    // Failed lookups are stored too, so an unknown name is looked up once per cache. The reference
    // points into a vector that may move when another name is added, so it has to be used before
    // the next call.
    const std::optional<fnd::TimeZone>& zone(QStringView tzid) {
        for (const auto& [name, zone] : zones_) {
            if (name == tzid)
                return zone;
        }
        const QString name = tzid.toString();
        zones_.emplace_back(name, zoneForTzid(name));
        return zones_.back().second;
    }

private:
    std::vector<std::pair<QString, std::optional<fnd::TimeZone>>> zones_;
};

// `count` ASCII digits of `text` from `at` as a number; -1 when one is no digit.
int digitsAt(QStringView text, qsizetype at, int count) {
    // The caller must have checked that at + count lies within text.
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = text[at + i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// "yyyyMMdd" at the start of `text`; invalid when it is not a date.
QDate dayAt(QStringView text) {
    if (text.size() < 8)
        return QDate();
    const int year = digitsAt(text, 0, 4);
    const int month = digitsAt(text, 4, 2);
    const int day = digitsAt(text, 6, 2);
    if (year < 0 || month < 0 || day < 0)
        return QDate();
    return QDate(year, month, day);
}

// A DATE or DATE-TIME value (one of a list: `value` may be a part of the line's); *allDay tells
// which.
std::optional<fnd::Date> parseIcsDate(QStringView rawValue, const ContentLine& line, ZoneCache& zones,
                                      bool* allDay, QString* zoneName) {
    const QStringView value = rawValue.trimmed();
    if (allDay)
        *allDay = false;
    // VALUE=DATE makes a longer text a date as well; dayAt reads only its first eight characters.
    if (value.size() == 8 ||
        line.param(QLatin1StringView("VALUE")).compare(u"DATE", Qt::CaseInsensitive) == 0) {
        const QDate day = dayAt(value);
        if (!day.isValid())
            return std::nullopt;
        if (allDay)
            *allDay = true;
        // An all-day date is local midnight of that day on the device.
        return fnd::Date::fromQDateTime(QDateTime(day, QTime(0, 0), Qt::LocalTime));
    }
    if (value.endsWith(u'Z'))
        return ActiveSyncDates::parseCompactDateTime(QString::fromRawData(value.data(), value.size()));
    if (value.endsWith(u'z'))
        return ActiveSyncDates::parseCompactDateTime(value.left(value.size() - 1) + u'Z');
    // yyyyMMddTHHmmss: a wall-clock time, in the zone named or else on the device.
    if (value.size() != 15 || value[8] != u'T')
        return std::nullopt;
    const QDate day = dayAt(value);
    const int hour = digitsAt(value, 9, 2);
    const int minute = digitsAt(value, 11, 2);
    const int second = digitsAt(value, 13, 2);
    if (!day.isValid() || hour < 0 || minute < 0 || second < 0 || !QTime::isValid(hour, minute, second))
        return std::nullopt;
    const QTime time(hour, minute, second);
    // No TZID and a TZID that cannot be resolved both give an empty zone, and the time is then
    // read in the device's zone below.
    const auto& zone = zones.zone(line.param(QLatin1StringView("TZID")));
    if (zone) {
        if (zoneName)
            *zoneName = zone->name();
        // The wall-clock time in that zone: subtract the offset in force there (two rounds).
        const qint64 wall = QDateTime(day, time, Qt::UTC).toMSecsSinceEpoch();
        const auto offsetAt = [&zone](qint64 ms) {
            int32_t raw = 0;
            int32_t dst = 0;
            UErrorCode status = U_ZERO_ERROR;
            zone->icu().getOffset(static_cast<UDate>(ms), false, raw, dst, status);
            return static_cast<qint64>(raw + dst);
        };
        // wall is the clock time taken as if it were UTC, so the first offset can come from the
        // wrong side of a clock change. Where clocks go from UTC-5 to UTC-4 at 07:00 UTC, 03:30
        // first uses -5 and gives 08:30 UTC; the offset there is -4, and the second round gives
        // the right 07:30 UTC.
        qint64 guess = wall - offsetAt(wall);
        guess = wall - offsetAt(guess);
        return fnd::Date::fromMSecsSinceEpoch(guess);
    }
    const QDateTime local(day, time, Qt::LocalTime);
    if (!local.isValid())
        return std::nullopt;
    return fnd::Date::fromQDateTime(local);
}

QString addressOf(QStringView value) {
    QStringView v = value.trimmed();
    if (v.startsWith(u"mailto:", Qt::CaseInsensitive))
        v = v.mid(7);
    return v.toString();
}

// Unknown or missing words give 0, while an explicit NEEDS-ACTION gives 5.
qint32 attendeeStatusFromPartStat(QStringView partStat) {
    QString storage;
    const QStringView p = upperCased(partStat, storage);
    if (p == u"ACCEPTED")
        return 3;
    if (p == u"TENTATIVE")
        return 2;
    if (p == u"DECLINED")
        return 4;
    if (p == u"NEEDS-ACTION")
        return 5;
    return 0;
}

} // namespace

namespace ICSFileParser {

// A line that cannot be parsed is skipped, but wrong nesting fails the whole input, because the
// stack no longer tells which component a line belongs to.
fnd::Result<QList<ICSEvent>> parseEvents(const QByteArray& bytes) {
    if (bytes.size() > kMaxInputBytes)
        return fnd::Error(
            kIcsDomain, 2,
            {{QString::fromUtf16(fnd::kLocalizedDescriptionKey), QStringLiteral("The file is too large")}});
    const QString text = QString::fromUtf8(bytes);
    // Unfold into one buffer: a line starting with a space or tab continues the one before, whose
    // text it follows directly.
    QString unfolded;
    unfolded.reserve(text.size());
    // Kept as offsets and not as views, because the buffer is still growing and a continuation
    // line lengthens the last entry.
    std::vector<std::pair<qsizetype, qsizetype>> spans; // start and length of each line in `unfolded`
    for (qsizetype at = 0; at <= text.size();) {
        qsizetype end = text.indexOf(u'\n', at);
        if (end < 0)
            end = text.size();
        QStringView raw = QStringView(text).mid(at, end - at);
        at = end + 1;
        if (raw.endsWith(u'\r'))
            raw.chop(1);
        if (raw.isEmpty())
            continue;
        // SUMMARY:Bud followed by a line with a space and get becomes SUMMARY:Budget. The last
        // span always ends where the buffer ends, so adding to both keeps them in step. A
        // continuation before any line is dropped.
        if (raw[0] == u' ' || raw[0] == u'\t') {
            if (!spans.empty()) {
                unfolded += raw.mid(1);
                spans.back().second += raw.size() - 1;
            }
            continue;
        }
        spans.emplace_back(unfolded.size(), raw.size());
        unfolded += raw;
    }
    const auto lineAt = [&unfolded](const std::pair<qsizetype, qsizetype>& span) {
        return QStringView(unfolded).mid(span.first, span.second);
    };
    if (spans.empty() || !lineAt(spans.front()).trimmed().startsWith(u"BEGIN:VCALENDAR", Qt::CaseInsensitive))
        return fnd::Error(
            kIcsDomain, 1,
            {{QString::fromUtf16(fnd::kLocalizedDescriptionKey), QStringLiteral("Not iCalendar text")}});

    QList<ICSEvent> events;
    QStringList stack; // upper-cased component names, most without a copy of their own
    // Set only between BEGIN and END of a VEVENT directly inside the outer VCALENDAR; while it is
    // set, the stack is not empty.
    std::optional<ICSEvent> event;
    ZoneCache zones;
    ContentLine line;
    QString storage;
    // A name already in upper case is returned as raw data over unfolded, without a copy.
    // Otherwise the string shares the data of storage, and a later assignment to storage leaves it
    // unchanged.
    const auto componentOf = [&storage](QStringView value) {
        const QStringView upper = upperCased(value.trimmed(), storage);
        return upper.data() == storage.constData() ? storage
                                                   : QString::fromRawData(upper.data(), upper.size());
    };
    for (const auto& span : spans) {
        if (!parseContentLine(lineAt(span), line))
            continue; // a line that is no content line is passed over
        if (line.name == u"BEGIN") {
            if (stack.size() >= kMaxDepth)
                return fnd::Error(kIcsDomain, 3,
                                  {{QString::fromUtf16(fnd::kLocalizedDescriptionKey),
                                    QStringLiteral("Components nested too deep")}});
            stack << componentOf(line.value);
            if (stack.last() == u"VEVENT" && stack.size() == 2 && stack.first() == u"VCALENDAR")
                event.emplace();
            continue;
        }
        if (line.name == u"END") {
            const QString component = componentOf(line.value);
            if (stack.isEmpty() || stack.last() != component)
                return fnd::Error(kIcsDomain, 4,
                                  {{QString::fromUtf16(fnd::kLocalizedDescriptionKey),
                                    QStringLiteral("Components do not match")}});
            stack.removeLast();
            if (component == u"VEVENT" && event) {
                events << std::move(*event);
                event.reset();
            }
            continue;
        }
        if (!event)
            continue;
        ICSEvent& e = *event;
        const QStringView name = line.name;
        if (stack.last() == u"VALARM") {
            if (name == u"TRIGGER") {
                // Matches only durations with a leading minus: -P1DT2H gives 1440 + 120 = 1560
                // minutes. Seconds are accepted but not counted. Other triggers leave the reminder
                // as it is, and with several alarms the last accepted one counts.
                static const QRegularExpression trigger(
                    QStringLiteral("^-P(?:(\\d+)W)?(?:(\\d+)D)?(?:T(?:(\\d+)H)?(?:(\\d+)M)?(?:(\\d+)S)?)?$"));
                const auto m = trigger.match(line.value.trimmed());
                if (m.hasMatch()) {
                    const qint64 minutes =
                        m.capturedView(1).toLongLong() * 10080 + m.capturedView(2).toLongLong() * 1440 +
                        m.capturedView(3).toLongLong() * 60 + m.capturedView(4).toLongLong();
                    // 525600 minutes are 365 days, so reminders of more than five such years are
                    // ignored; the limit also makes the result fit 32 bits.
                    if (minutes <= 525600 * 5)
                        e.reminderMinutes = static_cast<qint32>(minutes);
                }
            }
            continue;
        }
        // Lines of other nested components must not reach the event's own fields.
        if (stack.last() != u"VEVENT")
            continue;
        if (name == u"UID") {
            e.uid = unescapeText(line.value);
        } else if (name == u"SUMMARY") {
            e.summary = unescapeText(line.value);
        } else if (name == u"LOCATION") {
            e.location = unescapeText(line.value);
        } else if (name == u"DESCRIPTION") {
            e.description = unescapeText(line.value);
        } else if (name == u"DTSTART") {
            // Only DTSTART sets the all-day flag and the zone; the other dates pass null so that
            // they cannot change them.
            e.start = parseIcsDate(line.value, line, zones, &e.allDay, &e.timeZoneId);
        } else if (name == u"DTEND") {
            e.end = parseIcsDate(line.value, line, zones, nullptr, nullptr);
        } else if (name == u"DURATION" && e.start) {
            static const QRegularExpression duration(
                QStringLiteral("^P(?:(\\d+)W)?(?:(\\d+)D)?(?:T(?:(\\d+)H)?(?:(\\d+)M)?(?:(\\d+)S)?)?$"));
            const auto m = duration.match(line.value.trimmed());
            // PT1H30M gives 3600 + 30 * 60 = 5400 seconds after the start.
            if (m.hasMatch())
                e.end = e.start->addingTimeInterval(
                    m.capturedView(1).toDouble() * 604800 + m.capturedView(2).toDouble() * 86400 +
                    m.capturedView(3).toDouble() * 3600 + m.capturedView(4).toDouble() * 60 +
                    m.capturedView(5).toDouble());
        } else if (name == u"RECURRENCE-ID") {
            e.recurrenceId = parseIcsDate(line.value, line, zones, nullptr, nullptr);
        } else if (name == u"DTSTAMP") {
            e.stamp = parseIcsDate(line.value, line, zones, nullptr, nullptr);
        } else if (name == u"STATUS") {
            e.status = upperCased(line.value.trimmed(), storage).toString();
        } else if (name == u"CLASS") {
            e.classification = upperCased(line.value.trimmed(), storage).toString();
        } else if (name == u"RRULE") {
            e.rrule = line.value.trimmed().toString();
        } else if (name == u"EXDATE") {
            // All dates in the list share the line's TZID and VALUE parameters. Parts that are no
            // date are skipped, and the list stops growing at 10000 entries.
            for (const QStringView part : line.value.tokenize(u',')) {
                if (const auto d = parseIcsDate(part, line, zones, nullptr, nullptr);
                    d && e.exdates.size() < 10000)
                    e.exdates << *d;
            }
        } else if (name == u"ORGANIZER") {
            e.organizerEmail = addressOf(line.value);
            e.organizerName = line.param(QLatin1StringView("CN")).toString();
        } else if (name == u"ATTENDEE" && e.attendees.size() < 10000) {
            ICSAttendee a;
            a.email = addressOf(line.value);
            a.name = line.param(QLatin1StringView("CN")).toString();
            const QStringView role = upperCased(line.param(QLatin1StringView("ROLE")), storage);
            // A RESOURCE type outranks the role. The numbers are those attendeeLine writes: 2
            // optional, 3 resource, anything else 1.
            a.type = line.param(QLatin1StringView("CUTYPE")).compare(u"RESOURCE", Qt::CaseInsensitive) == 0
                         ? 3
                     : role == u"OPT-PARTICIPANT" ? 2
                     : role == u"NON-PARTICIPANT" ? 3
                                                  : 1;
            a.status = attendeeStatusFromPartStat(line.param(QLatin1StringView("PARTSTAT")));
            e.attendees << a;
        }
    }
    // An event whose END never came is not included. Input without events is a success with an
    // empty list; the file loader turns that into code 5.
    return events;
}

std::shared_ptr<CalendarItem>
createCalendarItemFromEvent(const ICSEvent& e, const std::shared_ptr<store::ManagedObjectContext>& context) {
    auto item = CalendarItem::insertInManagedObjectContext(context);
    if (!item)
        return nullptr;
    item->setUid(e.uid);
    item->setSubject(e.summary);
    item->setStart(e.start);
    // Without an end the event gets zero length.
    item->setEnd(e.end ? e.end : e.start);
    item->setIsAllDayEvent(e.allDay);
    if (!e.timeZoneId.isEmpty())
        item->setTimeZoneId(e.timeZoneId);
    item->setInstanceIdAsDate(e.recurrenceId);
    item->setDateTimeStamp(e.stamp);
    item->setLocation(e.location);
    if (!e.location.isEmpty())
        item->setMeetingLocation(
            MeetingLocation::createMeetingLocationFromLocationString(e.location, context));
    if (!e.description.isEmpty())
        item->setMeetingNotes(BodyItem::createFromText(e.description, context));
    // CONFIDENTIAL is stored like PRIVATE, so writing the item again gives CLASS:PRIVATE for both.
    item->setSensitivity(e.classification == u"PRIVATE" || e.classification == u"CONFIDENTIAL"
                             ? QStringLiteral("2")
                             : QStringLiteral("0"));
    item->setReminderMinutesBeforeStart(e.reminderMinutes ? QString::number(*e.reminderMinutes)
                                                          : QStringLiteral("-1"));
    item->setBusyStatus(2);
    if (!e.organizerEmail.isEmpty() || !e.organizerName.isEmpty())
        item->setOrganizer(
            MessageEmailAddress::createWithEmailAddress(e.organizerEmail, e.organizerName, context));
    // An event without attendees gets 0 even when cancelled; with attendees it is 7 when cancelled
    // and 3 otherwise.
    item->setMeetingStatus(e.attendees.isEmpty() ? 0 : (e.status == u"CANCELLED" ? 7 : 3));
    for (const ICSAttendee& a : e.attendees) {
        if (auto row = AttendeeItem::createWithAddress(a.email, a.name, a.type, a.status, context))
            row->setCalendarItem(item);
    }
    return item;
}

std::shared_ptr<CalendarItem>
createCalendarItemFromICSFileAtFilePath(const QString& path, const QString& itemId,
                                        const std::shared_ptr<Folder>& folder,
                                        const std::shared_ptr<TKExchangeAccount>& account,
                                        const std::shared_ptr<store::ManagedObjectContext>& context) {
    QFile file(path);
    fnd::Error failure;
    QByteArray bytes;
    if (!file.open(QIODevice::ReadOnly)) {
        failure = fnd::Error(QStringLiteral("NSCocoaErrorDomain"), 260, {});
    } else if (file.size() > kMaxInputBytes) {
        // Refused by size before any of it is read into memory.
        failure = fnd::Error(kIcsDomain, 2, {});
    } else {
        bytes = file.readAll();
    }
    // An empty domain means that no step has failed so far.
    if (failure.domain().isEmpty()) {
        auto events = parseEvents(bytes);
        if (!events.ok())
            failure = events.error();
        else if (events->isEmpty())
            failure = fnd::Error(kIcsDomain, 5, {});
        else if (auto item = createCalendarItemFromEvent(events->front(), context)) {
            // These three come from the caller, as the parsed event does not hold them.
            item->setItemId(itemId);
            item->setFolder(folder);
            item->setExchangeAccount(account);
            return item;
        }
    }
    // The caller only gets null; the error domain and code go to the log.
    TVN_LOG(TVNLOG_ERROR, u"Failed to open ICS file at filePath=%@ with errorDomain=%@ and errorCode=%ld",
            path, failure.domain(), static_cast<long>(failure.code()));
    return nullptr;
}

} // namespace ICSFileParser
