/*
 * Builds recurrence rules in a managed object context and turns them into text. Each factory
 * inserts an empty rule and fills it through the setters: from defaults plus a dictionary, from a
 * parsed Recurrence element, or from another rule. The type number decides which other fields
 * matter, so the editing check and both text functions branch on it first. The text functions only
 * read the rule, and no function here saves the context, so new rules stay pending until the
 * caller saves.
 */
#include "calendar/MeetingRecurrence.h"

#include "activesync/elements/EasCalendarParser.h"
#include "calendar/CalendarItem.h"

#include <QtCore/QStringList>
#include <algorithm>
#include <bit>

MeetingRecurrencePtr
MeetingRecurrence::createWithCalendarItem(const std::shared_ptr<CalendarItem>& item,
                                          const store::ManagedObjectContextPtr& context) {
    auto recurrence = createWithAttributes({}, context);
    // Without an item the new rule is still returned, linked to nothing.
    if (recurrence && item)
        item->setRecurrence(recurrence);
    return recurrence;
}

// The defaults are set first and the dictionary is applied over them, so an empty map gives type 0
// with interval 1. The order matters: defaults written last would overwrite the caller's values.
MeetingRecurrencePtr MeetingRecurrence::createWithAttributes(const QVariantMap& attributes,
                                                             const store::ManagedObjectContextPtr& context) {
    auto r = insertInManagedObjectContext(context);
    if (!r)
        return nullptr;
    r->setMeetingReccurrenceType(0);
    r->setInterval(1);
    // Two optionals keep three cases apart. An empty outer one means the key is absent and the
    // field keeps its value; an empty inner one means the key holds null and the field is cleared.
    // So {} leaves interval at 1, while a null interval removes that 1.
    const auto integer = [&attributes](const QString& key) -> std::optional<std::optional<qint32>> {
        if (!attributes.contains(key))
            return std::nullopt;
        const QVariant value = attributes.value(key);
        if (!value.isValid() || value.isNull())
            return std::optional<qint32>();
        // A value that cannot be read as a number arrives as 0, because toInt reports failure that
        // way.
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
        // Going through milliseconds since the epoch keeps the instant and drops the time zone of
        // the QDateTime. A present key with a null or unreadable date clears the end.
        if (value.canConvert<QDateTime>() && value.toDateTime().isValid())
            r->setUntil(fnd::Date::fromMSecsSinceEpoch(value.toDateTime().toMSecsSinceEpoch()));
        else
            r->setUntil(std::nullopt);
    }
    return r;
}

// Unlike createWithAttributes this sets no defaults: a value the parser did not find is written as
// unset, including type and interval.
MeetingRecurrencePtr MeetingRecurrence::createFromParser(const CalendarRecurrenceParser& p,
                                                         const store::ManagedObjectContextPtr& context) {
    auto r = insertInManagedObjectContext(context);
    if (!r)
        return nullptr;
    // Narrows 64-bit values to the 32-bit fields and passes absence on. A number outside the
    // 32-bit range keeps only its low bits, so 4294967297 becomes 1.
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

// Copies field by field into a new object, since this rule may belong to another context. The link
// to a calendar item is not copied, so the caller sets it. A field added to the entity must be
// added here too.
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

// Reads the optional type, not its plain value, so that a rule without a type is refused before
// the switch.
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
        // The mask keeps the seven weekday bits, and popcount needs an unsigned argument. Monday
        // alone is 2, one bit, and passes; Monday and Friday are 2 + 32 = 34, two bits, and fail.
        return (every == 1 || every == 2) &&
               std::popcount(static_cast<quint32>(dayOfWeekValue() & 0x7F)) == 1;
    }
    default:
        return false;
    }
}

// Looks at the interval for weekly rules only, and at no weekdays. A daily rule with interval 3
// reads "Every day" here, while stringForMeetingRecurrence gives "Every 3 days".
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

QString MeetingRecurrence::endRecurrenceWithDateFormatter(const fnd::DateFormatter& formatter) const {
    const auto end = until();
    return end ? formatter.stringFromDate(*end) : QStringLiteral("Never");
}

namespace MeetingRecurrenceFormatter {

namespace {
// Bit i stands for kNames[i], so the names come out from Sunday to Saturday: 34 gives "Monday,
// Friday". An empty mask gives an empty string.
QString weekdayNames(qint32 mask) {
    static const char* const kNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                         "Thursday", "Friday", "Saturday"};
    QStringList names;
    for (int i = 0; i < 7; ++i) {
        if (mask & (1 << i))
            names << QString::fromLatin1(kNames[i]);
    }
    return names.join(QStringLiteral(", "));
}

QString ordinalWeek(qint32 week) {
    static const char* const kOrdinals[] = {"first", "second", "third", "fourth", "last"};
    // The clamp keeps the index inside the five words: 0 or less reads as "first", anything above
    // 5 as "last".
    return QString::fromLatin1(kOrdinals[std::clamp(week, 1, 5) - 1]);
}
} // namespace

QString stringForMeetingRecurrence(const MeetingRecurrence& r) {
    // A zero or negative interval is read as 1, so no text says "Every 0 days".
    const qint32 every = std::max(1, r.intervalValue());
    const qint32 mask = r.dayOfWeekValue() & 0x7F;
    switch (r.meetingReccurrenceTypeValue()) {
    case 0:
        // 62 is 2 + 4 + 8 + 16 + 32, Monday to Friday. This test must come before the general mask
        // test, which would list the five names instead.
        if (mask == 62)
            return QStringLiteral("Every weekday");
        if (mask)
            return QStringLiteral("Every ") + weekdayNames(mask);
        return every == 1 ? QStringLiteral("Every day") : QStringLiteral("Every %1 days").arg(every);
    case 1: {
        const QString head =
            every == 1 ? QStringLiteral("Every week") : QStringLiteral("Every %1 weeks").arg(every);
        return mask ? head + QStringLiteral(" on ") + weekdayNames(mask) : head;
    }
    case 2: {
        const QString head =
            every == 1 ? QStringLiteral("Every month") : QStringLiteral("Every %1 months").arg(every);
        // Asks the optional itself, so a rule without a day of month ends after the interval
        // instead of naming a day.
        return r.dayOfMonth() ? head + QStringLiteral(" on day %1").arg(*r.dayOfMonth()) : head;
    }
    case 3: {
        const QString head =
            every == 1 ? QStringLiteral("Every month") : QStringLiteral("Every %1 months").arg(every);
        // Week 5 with mask 32 and interval 1 gives "Every month on the last Friday".
        return head + QStringLiteral(" on the ") + ordinalWeek(r.weekOfMonthValue()) + u' ' +
               weekdayNames(mask);
    }
    case 5:
        // Month comes before day, and the interval plays no part in either yearly text.
        return QStringLiteral("Every year on %1/%2").arg(r.monthOfYearValue()).arg(r.dayOfMonthValue());
    case 6:
        return QStringLiteral("Every year on the ") + ordinalWeek(r.weekOfMonthValue()) + u' ' +
               weekdayNames(mask) + QStringLiteral(" of %1").arg(r.monthOfYearValue());
    default:
        return QStringLiteral("Never");
    }
}

} // namespace MeetingRecurrenceFormatter
