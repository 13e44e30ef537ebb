/*
 * Keeps the organizer and the two invitee lists of a meeting and works out from their free/busy
 * texts who conflicts and when people are free. A calendar item or the add method fills the lists,
 * appendFreeBusyAfterSlots extends the texts, and the searches then read them one character per
 * slot. The people are shared objects, so a text changed here changes for everyone who holds that
 * person. The slot searches reach only as far as the shortest non-empty text, and they need texts
 * that start at the same moment.
 */
#include "calendar/FreeBusyInviteeDataSource.h"

#include "calendar/AttendeeItem.h"
#include "calendar/CalendarItem.h"
#include "logging/TvnLog.h"
#include "mail/MessageEmailAddress.h"
#include "platform/foundation/Bundle.h"
#include "store/TKExchangeAccount.h"
#include "util/StringMailUtils.h"

#include <QtCore/QSet>
#include <algorithm>
#include <cmath>

namespace {

constexpr double kSlotSeconds = 1800;

// Ignores case but not surrounding blanks, so a caller that expects blanks has to trim both sides
// first.
bool sameAddress(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The digit of a slot nothing is known of.
constexpr QChar kNoDataDigit = u'4';

bool isBusyDigit(QChar c) {
    return c == u'2' || c == u'3';
}

} // namespace

void FreeBusyInviteeDataSource::populateWithCalendarItem(const CalendarItem& item) {
    const auto account = item.exchangeAccount();
    organizer_ = std::make_shared<InviteRecipient>(account ? account->displayName() : QString(),
                                                   account ? account->primarySMTPAddress() : QString());
    for (const auto& attendee : item.attendees()) {
        const auto address = attendee ? attendee->emailAddress() : nullptr;
        if (!address || attendee->isDeleted())
            continue;
        // A missing type reads as 0 and is left out like a resource, so only types 1 and 2 reach
        // the lists.
        const qint32 type = attendee->attendeeType().value_or(0);
        if (type != 1 && type != 2)
            continue;
        // A repeated address returns the invitee already listed, so its later entry adds no one
        // but does overwrite the invite status.
        if (const auto invitee = addInviteeWithDisplayNameAndEmail(
                EasRecipient(address->displayName(), address->emailAddress()),
                type == 1 ? Required : Optional))
            invitee->setInviteStatusWithAcceptanceStatus(attendee->attendeeStatus().value_or(0));
    }
}

FreeBusyInviteeDataSource::InviteePtr
FreeBusyInviteeDataSource::addInviteeWithDisplayNameAndEmail(const EasRecipient& recipient, quint32 type) {
    // Both lists are searched before anything is added, which keeps an address from being required
    // and optional at once. The organizer is not looked at here.
    for (const quint32 listed : {quint32(Required), quint32(Optional)})
        if (auto existing = inviteeWithEmailAddress(recipient.emailAddress(), listed)) {
            TVN_LOG(TVNLOG_DETAIL, u"Recipient with email address already added to the invitee list");
            return existing;
        }
    if (!StringMailUtils::isValidEmailAddress(recipient.emailAddress())) {
        TVN_LOG(TVNLOG_DETAIL,
                u"Recipient with invalid email address, will not be added to the invitee list");
        return nullptr;
    }
    auto invitee = std::make_shared<InviteRecipient>(recipient.displayName(), recipient.emailAddress());
    list(type).append(invitee);
    return invitee;
}

void FreeBusyInviteeDataSource::removeInviteeOfType(quint32 type, qsizetype index) {
    auto& invitees = list(type);
    // An index outside the list is ignored, so a stale row number removes nothing.
    if (index >= 0 && index < invitees.size())
        invitees.removeAt(index);
}

std::optional<qsizetype> FreeBusyInviteeDataSource::indexOfInviteeWithEmailAddress(const QString& address,
                                                                                   quint32 type) const {
    const auto& invitees = inviteesWithType(type);
    for (qsizetype i = 0; i < invitees.size(); ++i)
        if (sameAddress(invitees[i]->emailAddress(), address))
            return i;
    return std::nullopt;
}

FreeBusyInviteeDataSource::InviteePtr
FreeBusyInviteeDataSource::inviteeWithEmailAddress(const QString& address, quint32 type) const {
    const auto index = indexOfInviteeWithEmailAddress(address, type);
    return index ? inviteesWithType(type).at(*index) : nullptr;
}

FreeBusyInviteeDataSource::InviteePtr
FreeBusyInviteeDataSource::inviteeWithEmailAddress(const QString& address) const {
    if (organizer_ && sameAddress(organizer_->emailAddress(), address))
        return organizer_;
    if (auto required = inviteeWithEmailAddress(address, Required))
        return required;
    return inviteeWithEmailAddress(address, Optional);
}

FreeBusyInviteeDataSource::InviteePtr FreeBusyInviteeDataSource::inviteeAtIndex(qsizetype index,
                                                                                quint32 type) const {
    const auto& invitees = inviteesWithType(type);
    return index >= 0 && index < invitees.size() ? invitees.at(index) : nullptr;
}

FreeBusyInviteeDataSource::Invitees FreeBusyInviteeDataSource::allInvitees() const {
    Invitees all = required_ + optional_;
    if (organizer_)
        all.append(organizer_);
    return all;
}

QStringList FreeBusyInviteeDataSource::emailAddressForInvitees() const {
    QSet<QString> addresses;
    for (const auto& person : allInvitees())
        if (!person->emailAddress().isEmpty())
            addresses.insert(person->emailAddress());
    return addresses.values();
}

QList<std::shared_ptr<MessageEmailAddress>> FreeBusyInviteeDataSource::messageEmailAddressForInviteesWithType(
    quint32 type, const store::ManagedObjectContextPtr& context) const {
    QList<std::shared_ptr<MessageEmailAddress>> rows;
    // A row that cannot be made is skipped, so the result can be shorter than the invitee list.
    for (const auto& invitee : inviteesWithType(type))
        if (auto row = MessageEmailAddress::createWithEmailAddress(invitee->emailAddress(),
                                                                   invitee->displayName(), context))
            rows.append(row);
    return rows;
}

QStringList FreeBusyInviteeDataSource::displayNameOfInviteesWithConflicts() const {
    Invitees people = required_;
    if (organizer_)
        people.append(organizer_);
    people += optional_;
    const QString organizerAddress = organizer_ ? organizer_->emailAddress().trimmed() : QString();
    QStringList names;
    for (const auto& person : people) {
        if (!person->hasConflictingMeeting())
            continue;
        // The comparison is by address and not by object, so a listed invitee with the organizer's
        // address is also named "Me".
        if (!organizerAddress.isEmpty() && sameAddress(person->emailAddress().trimmed(), organizerAddress))
            names.append(fnd::localized(QStringLiteral("Me")));
        else
            names.append(person->displayName().isEmpty() ? person->emailAddress() : person->displayName());
    }
    return names;
}

qsizetype FreeBusyInviteeDataSource::inviteeAvailabilityConflictCount() const {
    const Invitees people = allInvitees();
    const bool anyText =
        std::any_of(people.begin(), people.end(), [](const auto& p) { return !p->mergedFreeBusy.isEmpty(); });
    if (!anyText)
        return 0;
    return std::count_if(people.begin(), people.end(),
                         [](const auto& p) { return p->hasConflictingMeeting(); });
}

// Texts of 48, 20 and 0 characters give 20: an empty text is passed over and does not shorten the
// range.
qsizetype FreeBusyInviteeDataSource::totalSlotsCountForRecipients(const Invitees& people) {
    std::optional<qsizetype> shortest;
    for (const auto& person : people)
        if (!person->mergedFreeBusy.isEmpty())
            shortest =
                std::min(shortest.value_or(person->mergedFreeBusy.size()), person->mergedFreeBusy.size());
    return shortest.value_or(0);
}

qint64 FreeBusyInviteeDataSource::slotsNeededForDuration(double seconds) {
    // Written as a negated test so that a NaN length also ends here and not in the cast below.
    if (!(seconds > 0))
        return 1;
    // Rounds up, since a partly used slot must be free as a whole: 1800 seconds need 1 slot, 2700
    // need 2.
    return std::max<qint64>(1, qint64(std::ceil(seconds / kSlotSeconds)));
}

std::optional<QList<fnd::Date>>
FreeBusyInviteeDataSource::availableTimeSlotsForRecipients(const Invitees& people, fnd::Date start,
                                                           fnd::Date end) {
    const qsizetype total = totalSlotsCountForRecipients(people);
    // Null says that nothing is known about anyone, while an empty list says that the texts were
    // searched and no start fits.
    if (total == 0)
        return std::nullopt;
    // The run of free slots is counted at full width: a meeting of any length gets its start times.
    const qint64 needed = slotsNeededForDuration(end.timeIntervalSinceDate(start));
    QList<fnd::Date> starts;
    // Counts the free slots directly before slot i, and is held at needed - 1 once that is
    // reached, so each further free slot yields one more start. With needed = 2 and the single
    // text "00200", slot 1 gives a start at offset 0, slot 2 resets the run, and slot 4 gives one
    // at offset 4 - 1 = 3 slots, 90 minutes after start.
    qint64 run = 0;
    for (qsizetype i = 0; i < total; ++i) {
        // A person without a text cannot block a slot. Reading at i is within bounds because total
        // is no longer than any non-empty text.
        const bool busy = std::any_of(people.begin(), people.end(), [i](const auto& person) {
            return !person->mergedFreeBusy.isEmpty() && isBusyDigit(person->mergedFreeBusy.at(i));
        });
        if (busy)
            run = 0;
        else if (run + 1 == needed)
            starts.append(start.addingTimeInterval(double(i - run) * kSlotSeconds));
        else
            ++run;
    }
    return starts;
}

std::optional<QList<fnd::Date>>
FreeBusyInviteeDataSource::availableTimeSlotsForAllRecipients(fnd::Date start, fnd::Date end) const {
    const Invitees people = allInvitees();
    if (people.isEmpty())
        return std::nullopt;
    return availableTimeSlotsForRecipients(people, start, end);
}

std::optional<QList<fnd::Date>>
FreeBusyInviteeDataSource::availableTimeSlotsForRequiredRecipients(fnd::Date start, fnd::Date end) const {
    // Optional invitees are left out of the length as well as of the search, so a short text of
    // theirs does not cut the range.
    Invitees people = required_;
    if (organizer_)
        people.append(organizer_);
    return availableTimeSlotsForRecipients(people, start, end);
}

void FreeBusyInviteeDataSource::resetFreeBusyDataOnLaunch() {
    const Invitees people = allInvitees();
    const qsizetype total = totalSlotsCountForRecipients(people);
    for (const auto& person : people)
        if (person->mergedFreeBusy.size() > total)
            person->mergedFreeBusy.truncate(total);
}

qsizetype FreeBusyInviteeDataSource::slotsBetween(fnd::Date from, fnd::Date to) {
    const double seconds = to.timeIntervalSinceDate(from);
    // Rounds down, unlike slotsNeededForDuration: 2700 seconds hold 1 whole slot.
    return seconds > 0 ? qsizetype(std::floor(seconds / kSlotSeconds)) : 0;
}

FreeBusyInviteeDataSource::Invitees
FreeBusyInviteeDataSource::appendFreeBusyAfterSlots(const QMap<QString, QString>& texts,
                                                    qsizetype heldSlots) {
    Invitees extended;
    for (auto it = texts.begin(); it != texts.end(); ++it) {
        const auto person = inviteeWithEmailAddress(it.key());
        // Two keys that differ only in case lead to the same person; the first in map order is
        // used and the other skipped, or the person would be extended twice.
        if (!person || extended.contains(person))
            continue;
        // A reference into the shared person, so the edits below take effect at once. With
        // heldSlots = 4, a held "00" and a new "22" become "004422"; a held "000000" is first cut
        // to "0000".
        QString& held = person->mergedFreeBusy;
        if (held.size() > heldSlots)
            held.truncate(heldSlots);
        else
            held += QString(heldSlots - held.size(), kNoDataDigit);
        held += it.value();
        extended.append(person);
    }
    return extended;
}
