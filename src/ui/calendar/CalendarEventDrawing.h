// What the views that draw the calendar's events are given: the overlay's themes (a device
// calendar's event takes the current theme's colours, asked each time it is drawn) and whether an
// event's attachments show (the calendar-attachments feature, as the calendar's services say).
#pragma once

#include "ui/calendar/PersonalCalendarThemes.h"

struct CalendarEventDrawing {
    PersonalCalendarThemesPtr themes;
    bool attachmentsShown = false;
};
