// One address of a message (entity "MessageEmailAddress"): the sender, a recipient, a reply-to
// address, a meeting's organiser.
#pragma once

#include "store/_MessageEmailAddress.h"

class TKExchangeAccount;

class MessageEmailAddress : public _MessageEmailAddress {
public:
    using _MessageEmailAddress::_MessageEmailAddress;
    using AddressPtr = std::shared_ptr<MessageEmailAddress>;

    // A new row with the address and name trimmed of white space; the name falls back to the
    // address. Null when it cannot be made.
    static AddressPtr createWithContext(const store::ManagedObjectContextPtr& context,
                                        const QString& emailAddress, const QString& name);
    // A new row with the address and display name as given.
    static AddressPtr createWithEmailAddress(const QString& emailAddress, const QString& displayName,
                                             const store::ManagedObjectContextPtr& context);
    static AddressPtr createCloneFromOther(const MessageEmailAddress& other,
                                           const store::ManagedObjectContextPtr& context);
    // The account's sender rows with that address (ignoring case), sub-entities excluded; nothing
    // when the fetch fails (logged).
    static std::optional<std::vector<AddressPtr>>
    messageEmailAddressWithAddress(const QString& emailAddress,
                                   const std::shared_ptr<TKExchangeAccount>& account);

    // The display name, else the address.
    QString nameOrAddress() const;
};

using MessageEmailAddressPtr = std::shared_ptr<MessageEmailAddress>;
