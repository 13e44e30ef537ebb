// The calendar's services as the calendar benchmarks build them: the real model objects over the
// store the benchmark set as the shared one, no sync, no screens of other areas.
#pragma once

#include "NoSyncService.h"
#include "calendar/NativeCalendarManager.h"
#include "management/features/FeatureManager.h"
#include "store/StoreStack.h"
#include "store/TKUserManager.h"
#include "ui/calendar/CalendarServices.h"
#include "ui/calendar/PersonalCalendarThemes.h"
#include "util/UserDefaultsTKUtils.h"

#include <memory>

namespace benchsupport {

inline std::shared_ptr<const CalendarServices> calendarServices() {
    auto services = std::make_shared<CalendarServices>();
    services->mainContext = [] {
        const auto stack = StoreStack::sharedInstance();
        return stack ? stack->managedObjectContext() : nullptr;
    };
    services->createContext = [] { return ManagedObjectContextUtils::createContext(); };
    services->loggedOnAccountId = [] { return TKUserManager::sharedInstance().loggedOnAccountId(); };
    services->writer = calendarStoreWriter();
    services->sync = std::make_shared<NoSync>();
    services->deviceCalendars = &NativeCalendarManager::sharedInstance();
    services->themes = std::make_shared<PersonalCalendarOverlayThemeManager>(
        UserDefaultsTKUtils::personalCalendarThemeIdentifier());
    services->overlayFeatureEnabled = &FeatureManager::dqp2621_PersonalCalendarOverlay;
    services->attachmentsShown = &FeatureManager::isCalendarAttachmentsFeatureEnabled;
    return services;
}

} // namespace benchsupport
