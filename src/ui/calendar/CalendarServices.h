// What the calendar's screens are given: the calendar screen with its four views and its toolbar,
// the day view of a meeting request, the device-calendar overlay's settings and the interface the
// shell reaches the calendar through. The composition builds it once, from the process's model
// services (composition::composeCalendar); a screen hands it on to the screens of the calendar it
// opens, and the screens other parts of the application build come from its factories. Tests build
// it with recording fakes or the real model objects they need.
//
// - The store: the main context the screens read, and new contexts of their own (a scratch context,
//   a worker's).
// - The calendar's store writer: every save a calendar screen asks for goes through it, and its
//   outcome comes back for the screen to show; no screen saves a context itself.
// - The device calendars (the manager that copies them into the store) and the overlay's themes.
// - The account controller's folder sync, the shell's switch lock and the analytics manager.
// - The policies: whether events show their attachments, whether the overlay is offered.
// Main thread only (the members may be called from the main thread only, unless they say so).
#pragma once

#include "calendar/CalendarItem.h"
#include "platform/foundation/Error.h"
#include "platform/store/ManagedObjectContext.h"
#include "ui/calendar/CalendarEventDrawing.h"
#include "ui/calendar/CalendarScreens.h"
#include "ui/calendar/OverlayNavigationView.h"

#include <QtCore/QString>
#include <functional>
#include <memory>

class AnalyticsManager;
class FolderSyncService;
class NativeCalendarManager;
class PersonalCalendarOverlayThemeManager;

// The saves of the calendar's screens. Each answers its outcome; a screen shows a failure.
struct CalendarStoreWriter {
    // A new or edited event saved with its occurrences.
    std::function<fnd::Status(CalendarItem& item)> saveEvent;
    // The event (one occurrence, or a whole event) marked for delete and saved; when the save fails
    // the context's changes are rolled back, so the event stays as it was.
    std::function<fnd::Status(CalendarItem& item)> deleteEvent;
    // The changes made in the context saved as they are (none: success): an answer recorded, a
    // response mail, the device calendars chosen or copied. When the save fails the context's
    // changes are rolled back, so the context holds what the store holds.
    std::function<fnd::Status(const store::ManagedObjectContextPtr& context)> saveChanges;

    // Every hook, for the composition's listing (platform/foundation/HookListing.h); the binding
    // counts the members, so one added here and not listed stops the build.
    template <class List> void listHooks(List& list) const {
        [[maybe_unused]] const auto& [_1, _2, _3] = *this;
        list(u"saveEvent", saveEvent);
        list(u"deleteEvent", deleteEvent);
        list(u"saveChanges", saveChanges);
    }
};

// The writer over the store itself: saveEvent is the item's saveAndUpdate (its context saved with the
// occurrences), deleteEvent marks the event for the delete commit and saves its context, saveChanges
// saves the context; a failed delete or save rolls the context back.
CalendarStoreWriter calendarStoreWriter();

struct CalendarServices {
    // The store's main context (null without a store).
    std::function<store::ManagedObjectContextPtr()> mainContext;
    // A new context of the store, merged into the main one when saved (null without a store).
    std::function<store::ManagedObjectContextPtr()> createContext;
    // The logged-on account (empty when none).
    std::function<QString()> loggedOnAccountId;
    CalendarStoreWriter writer;
    // The account controller's folder sync (the calendar folder's status line and pull to refresh).
    std::shared_ptr<FolderSyncService> sync;
    // The device calendars; none: the overlay shows nothing and its settings offer no calendars.
    NativeCalendarManager* deviceCalendars = nullptr;
    // The overlay's themes (the one manager of the application).
    std::shared_ptr<PersonalCalendarOverlayThemeManager> themes;
    // Called with true while the view switcher is up (the shell keeps from switching screens).
    OverlayNavigationView::SwitchLock switchLock;
    // Whether events show their attachments (the calendar-attachments feature; none: they do not).
    std::function<bool()> attachmentsShown;
    // Whether the device-calendar overlay is offered (the management feature; none: not offered).
    std::function<bool()> overlayFeatureEnabled;
    // The analytics manager once analytics has started (none, or null: nothing is counted).
    std::function<std::shared_ptr<AnalyticsManager>()> analytics;
    // The screens other parts of the application build (CalendarScreens.h).
    CalendarScreenFactories screens;

    // Every hook, for the composition's listing (platform/foundation/HookListing.h); the binding
    // counts the members, so one added here and not listed stops the build.
    template <class List> void listHooks(List& list) const {
        [[maybe_unused]] const auto& [_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12] = *this;
        list(u"mainContext", mainContext);
        list(u"createContext", createContext);
        list(u"loggedOnAccountId", loggedOnAccountId);
        list(u"writer", writer);
        list(u"sync", sync);
        list(u"deviceCalendars", deviceCalendars);
        list(u"themes", themes);
        list(u"switchLock", switchLock);
        list(u"attachmentsShown", attachmentsShown);
        list(u"overlayFeatureEnabled", overlayFeatureEnabled);
        list(u"analytics", analytics);
        list(u"screens", screens);
    }
};

// What the event views of the screens are given: the themes and whether attachments show now.
CalendarEventDrawing eventDrawing(const CalendarServices& services);
