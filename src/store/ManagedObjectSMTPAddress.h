// One e-mail address of an account. A row without account (refused as a duplicate, or let go by its
// account) deletes itself when its context saves.
#pragma once

#include "store/_ManagedObjectSMTPAddress.h"

class ManagedObjectSMTPAddress : public _ManagedObjectSMTPAddress {
public:
    using _ManagedObjectSMTPAddress::_ManagedObjectSMTPAddress;

    void willSave() override;
};
