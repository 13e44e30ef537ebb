// One category name of one message, calendar item or meeting exception. A row with none of the
// three owners deletes itself when its context saves, so removing it from its owner's categories
// removes it from the store.
#pragma once

#include "store/_ManagedObjectCategory.h"

class ManagedObjectCategory : public _ManagedObjectCategory {
public:
    using _ManagedObjectCategory::_ManagedObjectCategory;

    // A new row with the name, unsaved and without owner.
    static std::shared_ptr<ManagedObjectCategory>
    createWithName(const QString& name, const store::ManagedObjectContextPtr& context);
    void willSave() override;
};
