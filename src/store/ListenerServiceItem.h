// An account's registration with the push listener service: the token the service returned and its
// expiry. At most one per account, reached through the account.
#pragma once

#include "store/_ListenerServiceItem.h"

class ListenerServiceItem : public _ListenerServiceItem {
public:
    using _ListenerServiceItem::_ListenerServiceItem;

    // The item of the account with that id, or null (no account, no item, or a failed fetch).
    static std::shared_ptr<ListenerServiceItem>
    findWithAccountId(const QString& accountId, const store::ManagedObjectContextPtr& context);
    // The account's item, inserted (unsaved) when the account has none; null when there is no such
    // account.
    static std::shared_ptr<ListenerServiceItem>
    findOrCreateWithWithAccountId(const QString& accountId, const store::ManagedObjectContextPtr& context);
};
