/*
 * Makes attendee rows, either from a mail recipient or from an existing attendee. Both ways end in
 * createWithAddress, which inserts the row and gives it an address record created in the same
 * context. No row is linked to a calendar item here, so the caller has to do that.
 */
#include "calendar/AttendeeItem.h"

#include "mail/MessageEmailAddress.h"
#include "store/TKExchangeAccount.h"

std::shared_ptr<AttendeeItem>
AttendeeItem::attendeeItemFromMessageEmailAddress(const MessageEmailAddress& address, RecipientKind kind,
                                                  const store::ManagedObjectContextPtr& context) {
    const qint32 type = kind == To ? 1 : kind == Cc ? 2 : 3;
    return createWithAddress(address.emailAddress(), address.displayName(), type, 0, context);
}

std::shared_ptr<AttendeeItem> AttendeeItem::createWithAddress(const QString& email, const QString& name,
                                                              std::optional<qint32> type,
                                                              std::optional<qint32> status,
                                                              const store::ManagedObjectContextPtr& context) {
    auto attendee = insertInManagedObjectContext(context);
    // Without an inserted row no address record is created either, and the null goes on to the
    // callers of all three functions.
    if (!attendee)
        return nullptr;
    attendee->setEmailAddress(MessageEmailAddress::createWithEmailAddress(email, name, context));
    attendee->setAttendeeType(type);
    attendee->setAttendeeStatus(status);
    return attendee;
}

std::shared_ptr<AttendeeItem>
AttendeeItem::copyInContext(const store::ManagedObjectContextPtr& context) const {
    // An attendee without an address record is copied with an empty address and name. Type and
    // status are passed on as optionals, so an unset one stays unset in the copy.
    const auto address = emailAddress();
    return createWithAddress(address ? address->emailAddress() : QString(),
                             address ? address->displayName() : QString(), attendeeType(), attendeeStatus(),
                             context);
}
