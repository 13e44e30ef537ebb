/*
 * Fetches device calendars and their sources, and switches the calendars of a source together. The
 * enabled flag lives on the calendars alone; a source derives its own state from them. The
 * switches change objects in their context without saving.
 */
#include "calendar/NativeCalendarAccount.h"

#include "store/StoreLog.h"

std::vector<std::shared_ptr<NativeCalendarAccount>>
NativeCalendarAccount::findAllEnabledNativeCalendarAccountsInManagedObjectContext(
    const store::ManagedObjectContextPtr& context) {
    auto request = store::FetchRequest::withEntityName(entityName());
    request.predicate = store::key(_NativeCalendarAccountAttributes::enabled) == true;
    // A failed fetch gives an empty list here, the same as no enabled calendar. The source lookup
    // below returns an optional instead, so its callers can tell the two apart.
    return StoreLog::fetch<NativeCalendarAccount>(context, request)
        .value_or(std::vector<std::shared_ptr<NativeCalendarAccount>>{});
}

// False for a source without calendars.
bool NativeCalendarAccountSource::enabled() const {
    for (const auto& calendar : calendars()) {
        if (calendar->enabledValue())
            return true;
    }
    return false;
}

void NativeCalendarAccountSource::enableCalendars() {
    for (const auto& calendar : calendars())
        calendar->setEnabledValue(true);
}

void NativeCalendarAccountSource::disableCalendars() {
    for (const auto& calendar : calendars())
        calendar->setEnabledValue(false);
}

std::optional<std::vector<std::shared_ptr<NativeCalendarAccountSource>>>
NativeCalendarAccountSource::findAllNativeCalendarSourcesInManagedObjectContext(
    const store::ManagedObjectContextPtr& context) {
    return StoreLog::fetch<NativeCalendarAccountSource>(context,
                                                        store::FetchRequest::withEntityName(entityName()));
}
