// The calendar's services as the application's composition builds them (composition::
// calendarServices()) over the process's model services: the store the case set as the shared one
// (its main context, new contexts), the logged-on account, the store writer, the device-calendar
// manager, a theme manager of the case's own read from the stored choice, the policies; with the
// screens of other areas, the sync (the account controller's unless given) and the switch lock the
// case gives.
#pragma once

#include "app/composition/areas/CompositionParts.h"
#include "app/process/ProcessModelServices.h"
#include "ui/calendar/CalendarServices.h"
#include "ui/folderrefresh/BaseFolderRefreshViewController.h"

#include <memory>

namespace calendar_test_services {

inline std::shared_ptr<CalendarServices> calendarServices(CalendarScreenFactories screens = {},
                                                          std::shared_ptr<FolderSyncService> sync = {},
                                                          OverlayNavigationView::SwitchLock switchLock = {}) {
    std::shared_ptr<CalendarServices> services = composition::calendarServices(processModelServices());
    if (sync)
        services->sync = std::move(sync);
    services->switchLock = std::move(switchLock);
    services->screens = std::move(screens);
    return services;
}

} // namespace calendar_test_services
