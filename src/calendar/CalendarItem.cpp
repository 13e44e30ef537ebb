/*
 * Works out status, display text and local dates from an item's stored values, reconciles its
 * attendee rows with edited recipient lists, and creates new meetings and copies for another
 * context. Most of the queries only read, but isSelfOrganizedMeeting also writes the response
 * type. Numeric codes are compared directly, so these methods depend on the encodings being stored
 * unchanged. Objects are inserted or deleted in a context and left there for the caller to save.
 */
#include "calendar/CalendarItem.h"

#include "activesync/wbxml/ActiveSyncDates.h"
#include "logging/TvnLog.h"
#include "mail/BodyItem.h"
#include "mail/MessageEmailAddress.h"
#include "platform/foundation/Codec.h"
#include "store/Folder.h"
#include "store/StoreLog.h"
#include "store/TKExchangeAccount.h"
#include "util/DateCategory.h"

#include <algorithm>

QString CalendarItem::instanceId() const {
    const auto instance = instanceIdAsDate();
    return instance ? ActiveSyncDates::formatCompactDateTime(*instance) : QString();
}

// Goes by the attendees, not the meeting status. For an occurrence without rows of its own the
// inherited attendees count.
bool CalendarItem::isAppointment() const {
    return attendees().empty();
}

bool CalendarItem::isCancelledMeeting() const {
    // OR with 10 (binary 1010) fills in bits 2 and 8, so the result is 15 only when bits 1 and 4
    // are both set and no higher bit is. 5 | 10 is 15, cancelled; 1 | 10 is 11, not cancelled.
    return (meetingStatusValue() | 10) == 15;
}

double CalendarItem::duration() const {
    const auto s = start();
    const auto e = end();
    // Negative when the end lies before the start.
    return s && e ? e->timeIntervalSinceDate(*s) : 0.0;
}

bool CalendarItem::isSelfOrganizedMeeting() {
    const qint32 status = meetingStatusValue();
    // Status 0 counts as the user's own, so a plain appointment needs no organizer. The addresses
    // are compared only for the remaining statuses.
    bool self = status == 0 || status == 1 || status == 5 || status == 9 || status == 13;
    if (!self) {
        const auto owner = organizer();
        const auto account = exchangeAccount();
        // An empty organizer address is ruled out first, so it cannot equal an empty user name.
        if (owner && account && !owner->emailAddress().isEmpty())
            self = account->isAssociatedWithSMTPAddress(owner->emailAddress()) ||
                   owner->emailAddress().compare(account->exchangeUsername(), Qt::CaseInsensitive) == 0;
    }
    // Only a positive answer is written; otherwise the stored response type stays as it was.
    if (self)
        setResponseType(1);
    return self;
}

QString CalendarItem::organizerDisplayText() const {
    const auto owner = organizer();
    if (meetingStatusValue() == 0 || !owner)
        return QStringLiteral("");
    return owner->displayName().isEmpty() ? owner->emailAddress() : owner->displayName();
}

bool CalendarItem::isEventTitleEmpty() const {
    // A null subject and one of spaces only both count as empty.
    return subject().trimmed().isEmpty();
}

bool CalendarItem::isRecurringEventDurationValid() const {
    const auto r = recurrence();
    if (!r)
        return true;
    const double length = duration();
    // The limits are one day for type 0 and seven days for type 1. Exactly 86400 seconds still
    // passes for type 0, 86401 does not; other types have no limit.
    if (r->meetingReccurrenceTypeValue() == 0 && length > 86400)
        return false;
    if (r->meetingReccurrenceTypeValue() == 1 && length > 604800)
        return false;
    return true;
}

namespace {
// Keeps an all-day event on its own day for a viewer in another zone. Midnight on the 10th at
// UTC+2 is 22:00 GMT on the 9th; shown unchanged in GMT it would fall on the 9th, while this
// answers local midnight on the 10th.
std::optional<fnd::Date> allDayLocal(const CalendarItem& item, std::optional<fnd::Date> date) {
    if (!date || !item.isAllDayEventValue())
        return date;
    std::optional<fnd::TimeZone> zone;
    if (!item.timeZoneId().isEmpty())
        zone = fnd::TimeZone::withName(item.timeZoneId());
    // A missing or unknown zone name falls back to GMT, so the calendar day is then read in GMT.
    if (!zone)
        zone = fnd::TimeZone::gmt();
    return DateCategory::transposeDateInTimeZoneToLocalTimeZoneByRetainingCalendarUnits(
        *date, zone, fnd::CalendarUnit::Year | fnd::CalendarUnit::Month | fnd::CalendarUnit::Day);
}
} // namespace

std::optional<fnd::Date> CalendarItem::startDateConsideringAllDayEvent() const {
    return allDayLocal(*this, start());
}

std::optional<fnd::Date> CalendarItem::endDateConsideringAllDayEvent() const {
    return allDayLocal(*this, end());
}

void CalendarItem::updateResponseTypeUsingResponseTypeBusyStatusSelfOrganizer(std::optional<qint64> type,
                                                                              std::optional<qint64> busy,
                                                                              bool selfOrganizer) {
    // The order of the branches is the precedence: type 4 with busy status 2 gives 4, while type 0
    // counts as missing and lets busy status 2 give 3.
    if (selfOrganizer) {
        setResponseType(1);
    } else if (type && *type != 0) {
        setResponseType(static_cast<qint32>(*type));
    } else if (busy && *busy == 1) {
        setResponseType(2);
    } else if (busy && (*busy == 2 || *busy == 3)) {
        setResponseType(3);
    } else {
        // Busy status 0, 4 or none ends here, and an earlier response is overwritten with 0.
        setResponseType(0);
    }
}

// Builds the wanted list, compares the existing rows with it, then adds what is left. With a and b
// required, B and c optional, and rows a (type 2), d (type 1) and a room (type 3): a becomes type
// 1, d is deleted, the room stays, and b (type 1) and c (type 2) get new rows.
void CalendarItem::updateWithRequiredRecipientsOptionalRecipients(
    const QList<std::shared_ptr<MessageEmailAddress>>& required,
    const QList<std::shared_ptr<MessageEmailAddress>>& optional) {
    const auto context = managedObjectContext();
    const auto self = std::static_pointer_cast<CalendarItem>(shared_from_this());
    // The type each listed address should have (required wins over optional).
    QList<std::pair<std::shared_ptr<MessageEmailAddress>, qint32>> wanted;
    const auto want = [&](const QList<std::shared_ptr<MessageEmailAddress>>& list, qint32 type) {
        for (const auto& address : list) {
            if (!address || address->emailAddress().trimmed().isEmpty())
                continue;
            // Addresses are compared without regard to case, and the first entry stays. The
            // required list is therefore added before the optional one.
            const bool listed = std::any_of(wanted.begin(), wanted.end(), [&](const auto& entry) {
                return entry.first->emailAddress().compare(address->emailAddress(), Qt::CaseInsensitive) == 0;
            });
            if (!listed)
                wanted.append({address, type});
        }
    };
    want(required, 1);
    want(optional, 2);
    // An occurrence that shows its series' (or exception's) rows gets its own copies first, so that
    // the answers recorded there stay.
    auto own = ownAttendees();
    if (own.empty())
        for (const auto& inherited : attendees())
            if (inherited && !inherited->isDeleted())
                if (auto copy = inherited->copyInContext(context)) {
                    copy->setCalendarItem(self);
                    own.push_back(copy);
                }
    // own is a separate vector, so removing a row from the item does not disturb this loop.
    for (const auto& attendee : own) {
        const qint32 type = attendee->attendeeType().value_or(0);
        if (type != 1 && type != 2)
            continue; // resources and rows of other kinds are not the invitee lists' to change
        const auto address = attendee->emailAddress();
        // A row without an address matches nothing and is removed like an unlisted one.
        const auto match = std::find_if(wanted.begin(), wanted.end(), [&](const auto& entry) {
            return address &&
                   entry.first->emailAddress().compare(address->emailAddress(), Qt::CaseInsensitive) == 0;
        });
        if (match == wanted.end()) {
            // Out of the list at once, so that the editor's counts do not wait for the save.
            removeAttendeesObject(attendee);
            context->deleteObject(attendee);
            continue;
        }
        if (type != match->second)
            attendee->setAttendeeType(match->second);
        // Taking the entry out leaves only addresses that still need a row. A second row with the
        // same address then finds no match and is removed.
        wanted.erase(match);
    }
    for (const auto& [address, type] : wanted)
        if (auto row = AttendeeItem::createWithAddress(address->emailAddress(), address->displayName(), type,
                                                       0, context))
            row->setCalendarItem(self);
}

QString CalendarItem::reminderMinutesLabelText() const {
    bool ok = false;
    // Null or non-numeric text fails to parse and gives "None", as does a negative number such as
    // "-1".
    const int m = reminderMinutesBeforeStart().toInt(&ok);
    if (!ok || m < 0)
        return QStringLiteral("None");
    if (m <= 59)
        return QStringLiteral("%1 minutes before").arg(m);
    if (m <= 119)
        return QStringLiteral("1 hour before");
    // Whole-number division drops the rest: 150 minutes show as "2 hours before", and below 4320 /
    // 1440 = 3 shows as "3 days before".
    if (m <= 1439)
        return QStringLiteral("%1 hours before").arg(m / 60);
    if (m <= 2879)
        return QStringLiteral("1 day before");
    if (m <= 10079)
        return QStringLiteral("%1 days before").arg(m / 1440);
    return QStringLiteral("None");
}

QString CalendarItem::busyStatusString(qint64 status) {
    switch (status) {
    case 0:
        return QStringLiteral("Free");
    case 1:
        return QStringLiteral("Tentative");
    case 2:
    case 4:
        return QStringLiteral("Busy");
    case 3:
        return QStringLiteral("Out of Office");
    default:
        return QString();
    }
}

// The account supplies the context, so it is required. Start, end and server id are not set here;
// the caller has to provide the times.
CalendarItemPtr CalendarItem::createMeetingAsOrganizerWithAccountParentFolder(
    const std::shared_ptr<TKExchangeAccount>& account, const std::shared_ptr<Folder>& folder) {
    if (!account)
        return nullptr;
    const auto context = account->managedObjectContext();
    auto item = insertInManagedObjectContext(context);
    if (!item)
        return nullptr;
    item->setBusyStatus(2);
    // The client id and the uid are two separate values, each newly created.
    item->setClientId(fnd::createUuidString());
    item->setUid(fnd::createUuidString());
    item->setOrganizer(MessageEmailAddress::createWithEmailAddress(account->exchangeUsername(),
                                                                   account->displayName(), context));
    item->setExchangeAccount(account);
    item->setFolder(folder);
    item->setReminderMinutesBeforeStart(QString::number(kDefaultReminderInMinutes));
    item->setResponseType(1);
    item->setMeetingNotes(BodyItem::createFromText(QStringLiteral(""), context));
    item->setMeetingLocation(
        MeetingLocation::createMeetingLocationFromLocationString(QStringLiteral(""), context));
    return item;
}

// Copies every attribute, including the change marks and the instance id, so a copied occurrence
// is still an occurrence. It gets no link to its series, which is why the attendees and notes it
// shows, inherited or not, are copied as its own rows.
CalendarItemPtr
CalendarItem::copyInManagedObjectContext(const store::ManagedObjectContextPtr& context) const {
    if (!context)
        return nullptr;
    auto copy = insertInManagedObjectContext(context);
    if (!copy)
        return nullptr;
    // Every stored attribute.
    for (const QString& name : entity().attributeNames())
        copy->setValueForKey(name, valueForKey(name));
    const auto lookUp =
        [&context](const std::shared_ptr<store::ManagedObject>& object) -> store::ManagedObjectPtr {
        if (!object)
            return nullptr;
        fnd::Error error;
        // An object belongs to its context, so the account and folder are found again by id. A
        // failed lookup is logged and leaves that relationship null; the copy is still returned.
        auto found = context->existingObjectWithID(object->objectID(), &error);
        if (!found)
            TVN_LOG(TVNLOG_ERROR, u"Calendar item copy: cannot find %@ in the other context: %@",
                    object->objectID().uriRepresentation(), error.localizedDescription());
        return found;
    };
    copy->setExchangeAccount(std::dynamic_pointer_cast<TKExchangeAccount>(lookUp(exchangeAccount())));
    copy->setFolder(std::dynamic_pointer_cast<Folder>(lookUp(folder())));
    if (const auto l = meetingLocation())
        copy->setMeetingLocation(l->copyInContext(context));
    if (const auto r = recurrence())
        copy->setRecurrence(r->copyInContext(context));
    if (const auto o = organizer())
        copy->setOrganizer(MessageEmailAddress::createCloneFromOther(*o, context));
    if (const auto n = meetingNotes())
        copy->setMeetingNotes(n->copyInContext(context));
    // attendees() rather than ownAttendees(), so that inherited rows are copied too.
    for (const auto& attendee : attendees()) {
        if (auto row = attendee->copyInContext(context))
            row->setCalendarItem(copy);
    }
    return copy;
}
