// One attendee of a calendar item or of an exception (entity "AttendeeItem"): the address record,
// the ActiveSync attendee type (1 required, 2 optional, 3 resource) and status (0 none known,
// 2 tentative, 3 accepted, 4 declined, 5 not responded).
#pragma once

class Folder;
class TKExchangeAccount;

#include "store/_AttendeeItem.h"

class MessageEmailAddress;

class AttendeeItem : public _AttendeeItem {
public:
    using _AttendeeItem::_AttendeeItem;

    // Recipient kinds of attendeeItemFromMessageEmailAddress.
    enum RecipientKind { To, Cc, Other };

    // A new attendee for a recipient: type 1 for To, 2 for Cc, 3 otherwise; status 0; the address
    // copied into the context.
    static std::shared_ptr<AttendeeItem>
    attendeeItemFromMessageEmailAddress(const MessageEmailAddress& address, RecipientKind kind,
                                        const store::ManagedObjectContextPtr& context);
    // A new attendee with a new address row.
    static std::shared_ptr<AttendeeItem> createWithAddress(const QString& email, const QString& name,
                                                           std::optional<qint32> type,
                                                           std::optional<qint32> status,
                                                           const store::ManagedObjectContextPtr& context);
    // A new row of the context with this attendee's address, name, type and status, linked to nothing.
    std::shared_ptr<AttendeeItem> copyInContext(const store::ManagedObjectContextPtr& context) const;
};

using AttendeeItemPtr = std::shared_ptr<AttendeeItem>;
