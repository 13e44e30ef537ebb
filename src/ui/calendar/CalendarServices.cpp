#include "ui/calendar/CalendarServices.h"

#include "store/StoreLog.h"

namespace {

// Saves the context; a failure rolls its changes back, so it holds what the store holds.
fnd::Status saveOrRollBack(const store::ManagedObjectContextPtr& context) {
    return context ? StoreLog::saveOrRollBack(*context) : fnd::Status{};
}

} // namespace

CalendarEventDrawing eventDrawing(const CalendarServices& services) {
    return {services.themes, services.attachmentsShown && services.attachmentsShown()};
}

CalendarStoreWriter calendarStoreWriter() {
    CalendarStoreWriter writer;
    writer.saveEvent = [](CalendarItem& item) { return item.saveAndUpdate(); };
    writer.deleteEvent = [](CalendarItem& item) {
        const auto context = item.managedObjectContext();
        item.prepareForDeleteCommit();
        return saveOrRollBack(context);
    };
    writer.saveChanges = &saveOrRollBack;
    return writer;
}
