// The screens the calendar opens that other areas build: the event details screen, the new-event
// editor, and the week and month views. The calendar screen is given these factories when it is made
// (in its CalendarServices, which the composition fills); where one is missing the calendar
// goes on without it: no details open, the add button opens nothing, and the week and month
// contexts show the calendar's own week and month views (WeekViewController,
// CalendarMonthViewController).
//
// - Event details: made with an item (null: none yet) and the callback to run when the item is
//   deleted from the screen (it may be empty); re-targeted to another item with
//   reloadWithCalendarItem (a temporary item is one never stored, a meeting request's); it tells its
//   display delegate of closeEventDetails when it closes and asks it to show other items.
// - New-event editor: editNewCalendarItemWithStartDate starts a new event at that start; its save
//   and cancel items are the bar items the toolbar adds its closing action to.
// - Week view: a CalendarBaseViewController that answers all three operations.
// - Month view: the same, made with its style (CalendarMonthViewStyle: 0 the tablet's month, 1
//   compact, 2 compact landscape), that also shows an item and closes its list of the day's events.
// Main thread only.
#pragma once

#include "ui/calendar/CalendarViewBase.h"

#include <functional>
#include <memory>

class MultiActionBarButtonItem;

class EventDetailsScreen : public ui::ViewController {
public:
    using DeletedCallback = std::function<void()>;

    virtual void reloadWithCalendarItem(const CalendarItemPtr& item, DeletedCallback deleted,
                                        bool isTemporaryCalendarItem) = 0;
    virtual void setDisplayDelegate(std::weak_ptr<EventDetailsDisplayDelegate> delegate) = 0;
};

class EventEditorScreen : public ui::ViewController {
public:
    virtual void editNewCalendarItemWithStartDate(fnd::Date start) = 0;
    virtual std::shared_ptr<MultiActionBarButtonItem> saveButton() = 0;
    virtual std::shared_ptr<MultiActionBarButtonItem> cancelButton() = 0;
};

class CalendarMonthViewScreen : public CalendarBaseViewController {
public:
    // `userActionContext` as the calendar screen passes it (1 from a reminder).
    virtual void displayCalendarItemUserActionContext(const CalendarItemPtr& item,
                                                      qint64 userActionContext) = 0;
    virtual void dismissDailyEventsListViewPopover(bool animated) = 0;
};

struct CalendarScreenFactories {
    std::function<std::shared_ptr<EventDetailsScreen>(const CalendarItemPtr& item,
                                                      EventDetailsScreen::DeletedCallback deleted)>
        eventDetails;
    std::function<std::shared_ptr<EventEditorScreen>()> eventEditor;
    std::function<std::shared_ptr<CalendarBaseViewController>()> weekView;
    std::function<std::shared_ptr<CalendarMonthViewScreen>(int style)> monthView;

    // Every hook, for the composition's listing (platform/foundation/HookListing.h); the binding
    // counts the members, so one added here and not listed stops the build.
    template <class List> void listHooks(List& list) const {
        [[maybe_unused]] const auto& [_1, _2, _3, _4] = *this;
        list(u"eventDetails", eventDetails);
        list(u"eventEditor", eventEditor);
        list(u"weekView", weekView);
        list(u"monthView", monthView);
    }
};
