// A device calendar shown beside the Exchange calendar (entity "NativeCalendarAccount") and the
// source it belongs to (entity "NativeCalendarAccountSource"); the events copied from it are
// calendar items whose nativeCalendarAccount is set.
#pragma once

#include "store/_NativeCalendarAccount.h"
#include "store/_NativeCalendarAccountSource.h"

class NativeCalendarAccount : public _NativeCalendarAccount {
public:
    using _NativeCalendarAccount::_NativeCalendarAccount;

    // The calendars shown as overlay (enabled), in the context.
    static std::vector<std::shared_ptr<NativeCalendarAccount>>
    findAllEnabledNativeCalendarAccountsInManagedObjectContext(const store::ManagedObjectContextPtr& context);
};

class NativeCalendarAccountSource : public _NativeCalendarAccountSource {
public:
    using _NativeCalendarAccountSource::_NativeCalendarAccountSource;

    // YES when at least one of its calendars is enabled.
    bool enabled() const;
    void enableCalendars();
    void disableCalendars();
    // Every source; nothing (logged) on a fetch error.
    static std::optional<std::vector<std::shared_ptr<NativeCalendarAccountSource>>>
    findAllNativeCalendarSourcesInManagedObjectContext(const store::ManagedObjectContextPtr& context);
};
