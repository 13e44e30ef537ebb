/*
 * Turns plain facts about a calendar item into what the event screens show. The functions keep no
 * state between calls, and the rules work on values rather than managed objects, so they can run
 * without a screen. attendeesOfItem is the bridge: it copies the managed attendees into plain
 * rows, which attendeeSections then splits and sorts, and attendeeSectionTitle names a section by
 * its index in that result.
 */
#include "ui/eventdetails/EventDetailsRows.h"

#include "mail/MessageEmailAddress.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Collation.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/StringFormat.h"
#include "util/LocaleUtils.h"
#include "util/NumberArabicSupport.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace EventDetailsRows {

// The Exchange account is tested first, so an item with both accounts gets the Exchange rows.
// hasAttendees counts only in that branch; the last list names Attendees regardless.
std::vector<Row> rowsForItem(const ItemShape& item) {
    if (item.hasExchangeAccount) {
        std::vector<Row> rows{Row::Summary, Row::FastJoin, Row::Organizer};
        if (item.hasAttendees)
            rows.push_back(Row::Attendees);
        return rows;
    }
    if (item.hasNativeCalendarAccount)
        return {Row::Summary, Row::NativeCalendarAccount};
    return {Row::Summary, Row::FastJoin, Row::Organizer, Row::Attendees, Row::NativeCalendarAccount};
}

QString organizerDisplayName(bool selfOrganized, const QString& name, const QString& address) {
    if (selfOrganized)
        return fnd::localized(u"Me"_s);
    return name.isEmpty() ? address : name;
}

// One attendee gives "1 attendee " and five give "5 attendees " in the untranslated texts; the
// trailing space belongs to the format key.
QString inviteesText(qint64 count) {
    const QString noun = fnd::localized(count == 0 || count == 1 ? u"attendee"_s : u"attendees"_s);
    // The converted digits are text, so this format takes %@ where the other takes %d.
    if (LocaleUtils::isArabic())
        return fnd::format(fnd::localized(u"%@ %@ "_s),
                           NumberArabicSupport::covertIndoArabicNumberToEasternArabic(count), noun);
    return fnd::format(fnd::localized(u"%d %@ "_s), static_cast<int>(count), noun);
}

std::vector<ToolbarItem> toolbarForItem(const ToolbarShape& item) {
    using T = ToolbarItem;
    if (item.selfOrganized) {
        if (item.isMeeting)
            return {T::Delete, T::FlexibleSpace, T::Operations};
        return {T::Delete, T::FlexibleSpace};
    }
    if (item.cancelled)
        return {T::Delete, T::FlexibleSpace, T::Operations};
    return {T::Accept,  T::FlexibleSpace, T::Tentative,     T::FlexibleSpace,
            T::Decline, T::FlexibleSpace, T::FlexibleSpace, T::Operations};
}

// These are response types, not the statuses the answer buttons send: 3 is accept here but decline
// there.
std::optional<ToolbarItem> selectedAnswerForResponseType(qint64 responseType) {
    switch (responseType) {
    case 2:
        return ToolbarItem::Tentative;
    case 3:
        return ToolbarItem::Accept;
    case 4:
        return ToolbarItem::Decline;
    default:
        return std::nullopt;
    }
}

AttendeeSections attendeeSections(std::vector<Attendee> attendees) {
    AttendeeSections sections;
    for (auto& attendee : attendees) {
        // Type 1 goes to section 0 and type 3 to section 2; the rest, including the 0 of a missing
        // type, go to section 1.
        const qsizetype section = attendee.attendeeType == 1 ? 0 : attendee.attendeeType == 3 ? 2 : 1;
        sections[section].push_back(std::move(attendee));
    }
    const QString locale = fnd::Locale::current().identifier();
    // The stable sort keeps attendees whose names compare equal in the order they came in.
    for (auto& section : sections)
        std::stable_sort(section.begin(), section.end(), [&locale](const Attendee& a, const Attendee& b) {
            return fnd::localizedCaseInsensitiveCompare(a.displayName, b.displayName, locale) ==
                   fnd::ComparisonResult::Ascending;
        });
    return sections;
}

QString attendeeSectionTitle(qsizetype section) {
    static const char16_t* const titles[] = {u"Required", u"Optional", u"Resource"};
    if (section < 0 || section > 2)
        return {};
    return fnd::localized(QString::fromUtf16(titles[section])).toUpper();
}

std::vector<Attendee> attendeesOfItem(const CalendarItem& item) {
    std::vector<Attendee> result;
    for (const auto& attendee : item.actualAttendeeArrayWithManagedContext(item.managedObjectContext())) {
        if (!attendee)
            continue;
        const auto address = attendee->emailAddress();
        Attendee row;
        if (address) {
            row.emailAddress = address->emailAddress();
            // A missing name sorts and shows by the address; an empty one sorts first.
            row.displayName = address->displayName().isNull() ? row.emailAddress : address->displayName();
        }
        row.status = attendee->attendeeStatus().value_or(0);
        row.attendeeType = attendee->attendeeType().value_or(0);
        result.push_back(std::move(row));
    }
    return result;
}

} // namespace EventDetailsRows
