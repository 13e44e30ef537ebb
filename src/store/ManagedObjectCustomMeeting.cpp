#include "store/ManagedObjectCustomMeeting.h"

#include "store/TKExchangeAccount.h"

namespace ManagedObjectCustomMeeting {

std::shared_ptr<_ManagedObjectCustomMeeting>
createWithAccount(const std::shared_ptr<TKExchangeAccount>& account, const QString& title,
                  const QString& details) {
    if (!account || !account->managedObjectContext())
        return nullptr;
    auto meeting = _ManagedObjectCustomMeeting::insertInManagedObjectContext(account->managedObjectContext());
    meeting->setTitle(title);
    meeting->setDetails(details);
    account->addCustomMeetingsObject(meeting);
    return meeting;
}

} // namespace ManagedObjectCustomMeeting
