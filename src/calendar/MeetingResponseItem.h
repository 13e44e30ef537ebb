// A meeting answer waiting to go to the server (entity "MeetingResponseItem"): the meeting's UID,
// the account, the answer (1 accept, 2 tentative, 3 decline), the folder and request ids, the
// instance of a single occurrence and how often sending was tried.
#pragma once

class Folder;
class TKExchangeAccount;

#include "store/_MeetingResponseItem.h"

class MeetingResponseItem : public _MeetingResponseItem {
public:
    using _MeetingResponseItem::_MeetingResponseItem;

    // The record for (UID, account), or a new one with both set.
    static std::shared_ptr<MeetingResponseItem>
    findOrCreateWithUidAccount(const QString& uid, const std::shared_ptr<TKExchangeAccount>& account,
                               const store::ManagedObjectContextPtr& context);
};
