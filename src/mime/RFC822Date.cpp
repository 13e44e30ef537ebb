/*
 * Reads a header date by reducing its accepted spellings to one fixed form, which a single date
 * formatter then parses. Comments go first, a pattern picks out the parts, and missing or
 * old-style parts are filled in before the formatter sees them.
 */
#include "mime/RFC822Date.h"

#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/TimeZone.h"

#include <QtCore/QRegularExpression>

using namespace Qt::StringLiterals;

namespace RFC822Date {

namespace {

// The numeric offset of a zone name ("+0000" for the military letters and unknown names).
QString zoneOffset(const QString& zone) {
    static const QHash<QString, QString> names = {
        {u"UT"_s, u"+0000"_s},  {u"GMT"_s, u"+0000"_s}, {u"UTC"_s, u"+0000"_s}, {u"Z"_s, u"+0000"_s},
        {u"EST"_s, u"-0500"_s}, {u"EDT"_s, u"-0400"_s}, {u"CST"_s, u"-0600"_s}, {u"CDT"_s, u"-0500"_s},
        {u"MST"_s, u"-0700"_s}, {u"MDT"_s, u"-0600"_s}, {u"PST"_s, u"-0800"_s}, {u"PDT"_s, u"-0700"_s},
    };
    if (zone.startsWith(u'+') || zone.startsWith(u'-'))
        return zone;
    return names.value(zone.toUpper(), u"+0000"_s);
}

// Nesting is counted, so "(a (b) c)" goes as a whole. A ")" without an opening one is kept, which
// makes the pattern refuse the date.
QString removeComments(const QString& text) {
    QString result;
    int depth = 0;
    for (const QChar c : text) {
        if (c == u'(')
            ++depth;
        else if (c == u')' && depth > 0)
            --depth;
        else if (depth == 0)
            result += c;
    }
    return result;
}

} // namespace

std::optional<fnd::Date> dateFromString(const QString& text) {
    static const QRegularExpression pattern(
        u"^\\s*(?:[A-Za-z]{3}\\s*,\\s*)?(\\d{1,2})\\s+([A-Za-z]{3})\\s+(\\d{2,4})\\s+(\\d{1,2}):(\\d{1,2})"
        u"(?::(\\d{1,2}))?\\s*([+-]\\d{4}|[A-Za-z]{1,5})?\\s*$"_s);
    const auto match = pattern.match(removeComments(text));
    if (!match.hasMatch())
        return std::nullopt;
    // Two digits below 50 mean 20xx, so 49 is 2049 and 50 is 1950; three digits count from 1900,
    // so 101 is 2001.
    int year = match.captured(3).toInt();
    if (match.captured(3).size() == 2)
        year += year < 50 ? 2000 : 1900;
    else if (match.captured(3).size() == 3)
        year += 1900;
    const QString seconds = match.captured(6).isEmpty() ? u"00"_s : match.captured(6);
    const QString zone = match.captured(7).isEmpty() ? u"+0000"_s : zoneOffset(match.captured(7));
    // "20 Apr 01 19:35 EDT" becomes "20 Apr 2001 19:35:00 -0400". The pattern checks only the
    // shape, so what happens to a day such as 45 is up to the formatter.
    const QString normalised = u"%1 %2 %3 %4:%5:%6 %7"_s.arg(match.captured(1), match.captured(2))
                                   .arg(year)
                                   .arg(match.captured(4), match.captured(5), seconds, zone);
    fnd::DateFormatter& formatter =
        fnd::DateFormatter::threadLocal(u"RFC822Date.parse"_s, [](fnd::DateFormatter& f) {
            // Month names in headers are English whatever the user's language, hence the fixed
            // locale.
            f.setLocale(fnd::Locale(u"en_US_POSIX"_s));
            f.setTimeZone(fnd::TimeZone::gmt());
            f.setDateFormat(u"d MMM y H:m:s xx"_s);
        });
    return formatter.dateFromString(normalised);
}

} // namespace RFC822Date
