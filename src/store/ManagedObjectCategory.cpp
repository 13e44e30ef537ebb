#include "store/ManagedObjectCategory.h"

std::shared_ptr<ManagedObjectCategory>
ManagedObjectCategory::createWithName(const QString& name, const store::ManagedObjectContextPtr& context) {
    auto category = insertInManagedObjectContext(context);
    if (category)
        category->setName(name);
    return category;
}

void ManagedObjectCategory::willSave() {
    if (!isDeleted() && !inverseCalendarItem() && !inverseException() && !inverseMessageItem()) {
        if (const auto context = managedObjectContext())
            context->deleteObject(shared_from_this());
    }
    _ManagedObjectCategory::willSave();
}
