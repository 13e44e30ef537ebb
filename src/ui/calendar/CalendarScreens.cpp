#include "ui/calendar/CalendarScreens.h"

#include "platform/ui/View.h"
#include "ui/toolkit/ColorUtils.h"

void CalendarPlaceholderView::viewDidLoad() {
    view()->setBackgroundColor(ColorUtils::AppBackgroundColor());
    view()->setAccessibilityIdentifier(context_ == CalendarContextWeek
                                           ? QStringLiteral("CalendarWeekPlaceholder")
                                           : QStringLiteral("CalendarMonthPlaceholder"));
}
