// The people of one meeting being edited, with the free/busy text the server returned for each: the
// organizer (the account's own name and primary address) and the required and optional invitees in
// the order they were added. The event editor's free/busy lookup fills it; the invitee and
// availability screens share it and change it in place. It answers who conflicts with the meeting's
// time and at which start times everybody (or every required person) is free for the whole meeting.
//
// Free/busy texts hold one ActiveSync digit per 30-minute slot from the meeting's start ("0" free,
// "1" tentative, "2" busy, "3" out of office, "4" no data); only "2" and "3" make a slot busy. Texts
// may differ in length: the searches look only at the slots every non-empty text covers.
//
// A plain model: no window, no store writes except the address rows it is asked to make, no network.
// Main thread only.
#pragma once

#include "calendar/CalendarUtils.h"
#include "platform/foundation/Date.h"
#include "platform/store/ManagedObjectContext.h"

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QStringList>
#include <memory>
#include <optional>

class CalendarItem;
class MessageEmailAddress;

class FreeBusyInviteeDataSource {
public:
    // 0 required; any other value reads as optional.
    enum InviteeType : quint32 { Required = 0, Optional = 1 };
    using InviteePtr = std::shared_ptr<InviteRecipient>;
    using Invitees = QList<InviteePtr>;

    // The organizer from the item's account; each required (type 1) and optional (type 2) attendee
    // added in order with its answer as invite status; resources are left out. The lists are not
    // emptied first.
    void populateWithCalendarItem(const CalendarItem& item);
    void setOrganizer(InviteePtr organizer) { organizer_ = std::move(organizer); }
    const InviteePtr& organizer() const { return organizer_; }

    // The invitee with that address in either list (ignoring case; the requested type is then
    // ignored), else a new one appended to the type's list, else null for an invalid address.
    InviteePtr addInviteeWithDisplayNameAndEmail(const EasRecipient& recipient, quint32 type);
    void removeInviteeOfType(quint32 type, qsizetype index);
    std::optional<qsizetype> indexOfInviteeWithEmailAddress(const QString& address, quint32 type) const;
    InviteePtr inviteeWithEmailAddress(const QString& address, quint32 type) const;
    // The organizer, else a required, else an optional invitee with that address (ignoring case).
    InviteePtr inviteeWithEmailAddress(const QString& address) const;
    const Invitees& inviteesWithType(quint32 type) const { return type == Required ? required_ : optional_; }
    InviteePtr inviteeAtIndex(qsizetype index, quint32 type) const;
    // Required, then optional, then the organizer (when set).
    Invitees allInvitees() const;
    qsizetype inviteesCount() const { return required_.size() + optional_.size(); }
    // Every invitee's and the organizer's address, exact duplicates removed, in no set order.
    QStringList emailAddressForInvitees() const;
    // New address rows in `context` for the type's invitees, in order.
    QList<std::shared_ptr<MessageEmailAddress>>
    messageEmailAddressForInviteesWithType(quint32 type, const store::ManagedObjectContextPtr& context) const;

    // Required, organizer, optional: those with a conflicting meeting, as "Me", the name or the address.
    QStringList displayNameOfInviteesWithConflicts() const;
    // How many of them conflict; 0 while none of them has a free/busy text.
    qsizetype inviteeAvailabilityConflictCount() const;

    // The shortest non-empty text's length among the people; 0 when none has one.
    static qsizetype totalSlotsCountForRecipients(const Invitees& people);
    // Ascending start times on the 30-minute grid from `start` at which every given person is free for
    // the whole meeting; null when none of them has a text. A meeting of zero or negative length needs
    // one slot.
    static std::optional<QList<fnd::Date>> availableTimeSlotsForRecipients(const Invitees& people,
                                                                           fnd::Date start, fnd::Date end);
    std::optional<QList<fnd::Date>> availableTimeSlotsForAllRecipients(fnd::Date start, fnd::Date end) const;
    std::optional<QList<fnd::Date>> availableTimeSlotsForRequiredRecipients(fnd::Date start,
                                                                            fnd::Date end) const;
    // Every text cut to the length all non-empty texts share.
    void resetFreeBusyDataOnLaunch();
    // A further window's texts (address -> text), each appended once to the person with that address
    // (organizer, required, optional; ignoring case). The person's text is first brought to
    // `heldSlots`, the slots of the window held so far: cut, or filled with "4" (no data), so that
    // the appended text starts at the slot where its window starts. Returns the people extended.
    Invitees appendFreeBusyAfterSlots(const QMap<QString, QString>& texts, qsizetype heldSlots);

    // The slots from `from` to `to` (whole 30-minute slots, none for a negative span).
    static qsizetype slotsBetween(fnd::Date from, fnd::Date to);
    // The slots a meeting of that many seconds covers (ceil(seconds / 1800), at least 1).
    static qint64 slotsNeededForDuration(double seconds);

private:
    Invitees& list(quint32 type) { return type == Required ? required_ : optional_; }

    InviteePtr organizer_;
    Invitees required_;
    Invitees optional_;
};
