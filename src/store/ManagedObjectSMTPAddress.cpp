#include "store/ManagedObjectSMTPAddress.h"

#include "store/TKExchangeAccount.h"

void ManagedObjectSMTPAddress::willSave() {
    if (!isDeleted() && !account()) {
        if (const auto context = managedObjectContext())
            context->deleteObject(shared_from_this());
    }
    _ManagedObjectSMTPAddress::willSave();
}
