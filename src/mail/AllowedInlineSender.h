// A sender whose inline pictures always load (entity "AllowedInlineSender"), per account.
#pragma once

#include "store/_AllowedInlineSender.h"

class AllowedInlineSender : public _AllowedInlineSender {
public:
    using _AllowedInlineSender::_AllowedInlineSender;

    // Adds the trimmed address to the account's list in the context; the caller saves.
    static std::shared_ptr<AllowedInlineSender>
    createWithEmailAddress(const QString& emailAddress, const std::shared_ptr<TKExchangeAccount>& account,
                           const store::ManagedObjectContextPtr& context);
    // A record with that address (ignoring case) exists for the account.
    static bool isAllowedInlineSender(const QString& emailAddress,
                                      const std::shared_ptr<TKExchangeAccount>& account,
                                      const store::ManagedObjectContextPtr& context);
};
