/*
 * Keeps the senders allowed to show inline pictures, one record per address and account; both
 * functions trim the address, so a stored record and a later look-up agree on its form.
 */
#include "mail/AllowedInlineSender.h"

#include "store/StoreLog.h"
#include "store/TKExchangeAccount.h"

using namespace store;

std::shared_ptr<AllowedInlineSender>
AllowedInlineSender::createWithEmailAddress(const QString& emailAddress,
                                            const std::shared_ptr<TKExchangeAccount>& account,
                                            const ManagedObjectContextPtr& context) {
    auto sender = insertInManagedObjectContext(context);
    if (!sender)
        return nullptr;
    // No look-up for an existing record comes first, so adding an address twice makes two records;
    // isAllowedInlineSender only asks for more than zero.
    sender->setEmailAddress(emailAddress.trimmed());
    sender->setExchangeAccount(account);
    return sender;
}

bool AllowedInlineSender::isAllowedInlineSender(const QString& emailAddress,
                                                const std::shared_ptr<TKExchangeAccount>& account,
                                                const ManagedObjectContextPtr& context) {
    if (!account || emailAddress.trimmed().isEmpty())
        return false;
    auto request = FetchRequest::withEntityName(entityName());
    request.predicate =
        key(_AllowedInlineSenderAttributes::emailAddress).equals(emailAddress.trimmed(), kCaseInsensitive) &&
        key(_AllowedInlineSenderRelationships::exchangeAccount) == account;
    // A count that yields no value is taken as zero, so the sender is not allowed.
    return StoreLog::count(context, request).value_or(0) > 0;
}
