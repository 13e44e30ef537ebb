// The date and time lines of an event and the availability text of an invitation.
#include "calendar/CalendarUtils.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Calendar.h"
#include "util/DateParser.h"

using namespace Qt::StringLiterals;

namespace {

// A timed event ending on a later local day than it starts.
bool endsOnLaterDay(const std::optional<fnd::Date>& start, const std::optional<fnd::Date>& end,
                    bool isAllDay) {
    if (isAllDay || !start || !end)
        return false;
    const fnd::Calendar calendar;
    return calendar.compareDate(*start, *end, fnd::CalendarUnit::Day) == std::strong_ordering::less;
}

} // namespace

namespace CalendarStrings {

QString eventStartDateLabelText(std::optional<fnd::Date> start, std::optional<fnd::Date> end, bool isAllDay) {
    const QString day = DateParser::dateToDayNameAndMonthDayAndYearString(start);
    if (endsOnLaterDay(start, end, isAllDay))
        return u"%1, %2-"_s.arg(day, DateParser::dateToTimeString(start));
    return day;
}

QString recurringEventStartDateLabelText(std::optional<fnd::Date> start, std::optional<fnd::Date> end,
                                         bool isAllDay) {
    const QString day = DateParser::dateToMonthDayAndYearString(start);
    if (endsOnLaterDay(start, end, isAllDay))
        return u"%1, %2-"_s.arg(day, DateParser::dateToTimeString(start));
    return day;
}

QString startAndEndTimeLabel(std::optional<fnd::Date> start, std::optional<fnd::Date> end, bool isAllDay) {
    if (!start)
        return u""_s;
    if (isAllDay)
        return fnd::localized(u"All Day Event"_s);
    if (endsOnLaterDay(start, end, isAllDay))
        return u"%1, %2"_s.arg(DateParser::dateToDayNameAndMonthDayAndYearString(end),
                               DateParser::dateToTimeString(end));
    // The localized "%@ to %@" filled in order.
    QString text = fnd::localized(u"%@ to %@"_s);
    const QString from = DateParser::dateToTimeString(start);
    const qsizetype first = text.indexOf(u"%@"_s);
    if (first >= 0)
        text.replace(first, 2, from);
    const qsizetype second = first >= 0 ? text.indexOf(u"%@"_s, first + from.size()) : -1;
    if (second >= 0)
        text.replace(second, 2, DateParser::dateToTimeString(end));
    return text;
}

QString messageLabelForMeetingInviteStatus(qint64 status, bool isRecurring) {
    switch (status) {
    case 0:
        return fnd::localized(isRecurring ? u"You are available for the next meeting in the series"_s
                                          : u"You are available"_s);
    case 1:
        return fnd::localized(isRecurring ? u"The next meeting in the series is adjacent to another event"_s
                                          : u"This event is adjacent to another event"_s);
    case 2:
        return fnd::localized(isRecurring ? u"The next meeting in the series conflicts with another event"_s
                                          : u"This event conflicts with another event"_s);
    default:
        return QString();
    }
}

} // namespace CalendarStrings
