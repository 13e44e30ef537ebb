// The calendar's services as the screen tests build them: the real model objects over the store the
// case set as the shared one (its main context, new contexts, the logged-on account, the store
// writer, the device-calendar manager, a theme manager of the case's own read from the stored
// choice), with the screens of other areas, the sync (the account controller's unless given) and the
// switch lock the case gives.
#pragma once

#include "calendar/NativeCalendarManager.h"
#include "management/analytics/AnalyticsManager.h"
#include "management/features/FeatureManager.h"
#include "store/StoreStack.h"
#include "store/TKUserManager.h"
#include "ui/calendar/CalendarServices.h"
#include "ui/calendar/PersonalCalendarThemes.h"
#include "ui/folderrefresh/BaseFolderRefreshViewController.h"
#include "util/UserDefaultsTKUtils.h"

#include <memory>

namespace calendar_test_services {

inline store::ManagedObjectContextPtr sharedStoreMainContext() {
    const auto stack = StoreStack::sharedInstance();
    return stack ? stack->managedObjectContext() : nullptr;
}

inline std::shared_ptr<CalendarServices> calendarServices(CalendarScreenFactories screens = {},
                                                          std::shared_ptr<FolderSyncService> sync = {},
                                                          OverlayNavigationView::SwitchLock switchLock = {}) {
    auto services = std::make_shared<CalendarServices>();
    services->mainContext = &sharedStoreMainContext;
    services->createContext = [] { return ManagedObjectContextUtils::createContext(); };
    services->loggedOnAccountId = [] { return TKUserManager::sharedInstance().loggedOnAccountId(); };
    services->writer = calendarStoreWriter();
    services->sync = sync ? std::move(sync) : FolderSyncService::accountController();
    services->deviceCalendars = &NativeCalendarManager::sharedInstance();
    services->themes = std::make_shared<PersonalCalendarOverlayThemeManager>(
        UserDefaultsTKUtils::personalCalendarThemeIdentifier());
    services->analytics = &AnalyticsManager::globalInstance;
    services->overlayFeatureEnabled = &FeatureManager::dqp2621_PersonalCalendarOverlay;
    services->attachmentsShown = &FeatureManager::isCalendarAttachmentsFeatureEnabled;
    services->switchLock = std::move(switchLock);
    services->screens = std::move(screens);
    return services;
}

} // namespace calendar_test_services
