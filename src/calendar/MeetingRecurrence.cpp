#include "calendar/MeetingRecurrence.h"

#include "activesync/elements/EasCalendarParser.h"
#include "calendar/CalendarItem.h"

#include <bit>

MeetingRecurrencePtr
MeetingRecurrence::createWithCalendarItem(const std::shared_ptr<CalendarItem>& item,
                                          const store::ManagedObjectContextPtr& context) {
    auto recurrence = createWithAttributes({}, context);
    if (recurrence && item)
        item->setRecurrence(recurrence);
    return recurrence;
}

MeetingRecurrencePtr MeetingRecurrence::createWithAttributes(const QVariantMap& attributes,
                                                             const store::ManagedObjectContextPtr& context) {
    auto r = insertInManagedObjectContext(context);
    if (!r)
        return nullptr;
    r->setMeetingReccurrenceType(0);
    r->setInterval(1);
    const auto integer = [&attributes](const QString& key) -> std::optional<std::optional<qint32>> {
        if (!attributes.contains(key))
            return std::nullopt;
        const QVariant value = attributes.value(key);
        if (!value.isValid() || value.isNull())
            return std::optional<qint32>();
        return std::optional<qint32>(value.toInt());
    };
    using A = _MeetingRecurrenceAttributes;
    if (auto v = integer(A::meetingReccurrenceType))
        r->setMeetingReccurrenceType(*v);
    if (auto v = integer(A::interval))
        r->setInterval(*v);
    if (auto v = integer(A::dayOfWeek))
        r->setDayOfWeek(*v);
    if (auto v = integer(A::weekOfMonth))
        r->setWeekOfMonth(*v);
    if (auto v = integer(A::monthOfYear))
        r->setMonthOfYear(*v);
    if (auto v = integer(A::dayOfMonth))
        r->setDayOfMonth(*v);
    if (auto v = integer(A::occurences))
        r->setOccurences(*v);
    if (attributes.contains(A::until)) {
        const QVariant value = attributes.value(A::until);
        if (value.canConvert<QDateTime>() && value.toDateTime().isValid())
            r->setUntil(fnd::Date::fromMSecsSinceEpoch(value.toDateTime().toMSecsSinceEpoch()));
        else
            r->setUntil(std::nullopt);
    }
    return r;
}

MeetingRecurrencePtr MeetingRecurrence::createFromParser(const CalendarRecurrenceParser& p,
                                                         const store::ManagedObjectContextPtr& context) {
    auto r = insertInManagedObjectContext(context);
    if (!r)
        return nullptr;
    const auto i32 = [](std::optional<qint64> v) {
        return v ? std::optional<qint32>(static_cast<qint32>(*v)) : std::nullopt;
    };
    r->setMeetingReccurrenceType(i32(p.type));
    r->setOccurences(i32(p.occurrences));
    r->setInterval(i32(p.interval));
    r->setWeekOfMonth(i32(p.weekOfMonth));
    r->setDayOfWeek(i32(p.dayOfWeek));
    r->setMonthOfYear(i32(p.monthOfYear));
    r->setDayOfMonth(i32(p.dayOfMonth));
    r->setCalendarType(i32(p.calendarType));
    r->setFirstDayOfWeek(i32(p.firstDayOfWeek));
    r->setIsLeapMonth(p.isLeapMonth);
    r->setUntil(p.until);
    return r;
}

MeetingRecurrencePtr MeetingRecurrence::copyInContext(const store::ManagedObjectContextPtr& context) const {
    auto r = insertInManagedObjectContext(context);
    if (!r)
        return nullptr;
    r->setMeetingReccurrenceType(meetingReccurrenceType());
    r->setOccurences(occurences());
    r->setInterval(interval());
    r->setWeekOfMonth(weekOfMonth());
    r->setDayOfWeek(dayOfWeek());
    r->setMonthOfYear(monthOfYear());
    r->setDayOfMonth(dayOfMonth());
    r->setCalendarType(calendarType());
    r->setFirstDayOfWeek(firstDayOfWeek());
    r->setIsLeapMonth(isLeapMonth());
    r->setUntil(until());
    return r;
}

bool MeetingRecurrence::isEditRecurrenceSupportedByTekuMail() const {
    const auto type = meetingReccurrenceType();
    if (!type)
        return false;
    switch (*type) {
    case 0:
    case 2:
    case 5:
        return true;
    case 1: {
        const qint32 every = intervalValue();
        return (every == 1 || every == 2) &&
               std::popcount(static_cast<quint32>(dayOfWeekValue() & 0x7F)) == 1;
    }
    default:
        return false;
    }
}

QString MeetingRecurrence::recurrenceFrequencyString() const {
    switch (meetingReccurrenceTypeValue()) {
    case 0:
        return QStringLiteral("Every day");
    case 1:
        if (intervalValue() == 1)
            return QStringLiteral("Every week");
        if (intervalValue() == 2)
            return QStringLiteral("Every two weeks");
        return QStringLiteral("Never");
    case 2:
        return QStringLiteral("Every month");
    case 5:
        return QStringLiteral("Every year");
    default:
        return QStringLiteral("Never");
    }
}
