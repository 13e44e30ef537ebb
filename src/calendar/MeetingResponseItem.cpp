/*
 * Looks up the stored answer for a meeting UID and account, and inserts one when the lookup yields
 * nothing, so repeated answers to one meeting share a record.
 */
#include "calendar/MeetingResponseItem.h"

#include "store/StoreLog.h"
#include "store/TKExchangeAccount.h"

std::shared_ptr<MeetingResponseItem>
MeetingResponseItem::findOrCreateWithUidAccount(const QString& uid,
                                                const std::shared_ptr<TKExchangeAccount>& account,
                                                const store::ManagedObjectContextPtr& context) {
    auto request = store::FetchRequest::withEntityName(entityName());
    // Both conditions are needed, because the same meeting UID can occur in more than one account.
    request.predicate = store::key(_MeetingResponseItemAttributes::uId) == uid &&
                        store::key(_MeetingResponseItemRelationships::exchangeAccount) == account;
    if (auto found = StoreLog::fetchFirst<MeetingResponseItem>(context, request))
        return found;
    auto item = insertInManagedObjectContext(context);
    // Sets the two values the predicate searches by, so that a later call can find this record.
    // Nothing is saved here.
    if (item) {
        item->setUId(uid);
        item->setExchangeAccount(account);
    }
    return item;
}
