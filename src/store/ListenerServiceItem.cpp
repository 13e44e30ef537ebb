#include "store/ListenerServiceItem.h"

#include "store/TKExchangeAccount.h"

std::shared_ptr<ListenerServiceItem>
ListenerServiceItem::findWithAccountId(const QString& accountId,
                                       const store::ManagedObjectContextPtr& context) {
    const auto account = TKExchangeAccount::findWithAccountId(accountId, context);
    return account ? account->inverseListenerServiceItem() : nullptr;
}

std::shared_ptr<ListenerServiceItem>
ListenerServiceItem::findOrCreateWithWithAccountId(const QString& accountId,
                                                   const store::ManagedObjectContextPtr& context) {
    if (auto item = findWithAccountId(accountId, context))
        return item;
    const auto account = TKExchangeAccount::findWithAccountId(accountId, context);
    if (!account)
        return nullptr;
    auto item = insertInManagedObjectContext(context);
    if (item)
        item->setExchangeAccount(account);
    return item;
}
