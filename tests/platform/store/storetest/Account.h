// The sample model's account: defaults on insert, a counted deletion and an overridden setter.
#pragma once

#include "storetest/_Account.h"

class Account : public _Account {
public:
    using _Account::_Account;

    void awakeFromInsert() override;
    void prepareForDeletion() override;
    // Keeps the identifier without surrounding white space.
    void setAccountId(const QString& value) override;

    static inline int deletionsPrepared = 0;
};
