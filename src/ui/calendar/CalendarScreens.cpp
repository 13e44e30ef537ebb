#include "ui/calendar/CalendarScreens.h"

#include "platform/ui/View.h"
#include "ui/toolkit/ColorUtils.h"

void CalendarPlaceholderView::viewDidLoad() {
    view()->setBackgroundColor(ColorUtils::AppBackgroundColor());
    view()->setAccessibilityIdentifier(context_ == CalendarContextWeek
                                           ? QStringLiteral("CalendarWeekPlaceholder")
                                           : QStringLiteral("CalendarMonthPlaceholder"));
}

void CalendarPlaceholderView::onCalendarContextUpdatedTo(CalendarContext context) {
    // Told after every switch and when made: shown only in its own context, so that it never
    // covers the view of another one (a calendar opened in the month view made it over the month).
    if (isViewLoaded())
        view()->setHidden(context != context_);
}
