// Reminders of calendar items written by a sync reply are scheduled once the reply is saved.
//
// An item the reply adds has a temporary object id until its context is saved, and a reminder built
// then would carry that id (in its "CalenderID"), which resolves to nothing once the notification is
// tapped. While a DeferredReminderScheduling is alive on a thread, scheduleWhenSaved() on that thread
// keeps the item; flush() hands the kept items, in order, to the controller's reminder scheduling
// (ControllerServices::scheduleNotificationsForNonOccurrenceCalendarItem) after the caller's save
// succeeded: their ids are permanent by then. Destroyed without a flush (the save failed), the kept
// items are dropped: nothing of them was stored. Without one alive, scheduleWhenSaved() calls the
// scheduling at once. Scopes nest; each flushes only its own items.
#pragma once

#include <memory>
#include <utility>
#include <vector>

class CalendarItem;

class DeferredReminderScheduling {
public:
    DeferredReminderScheduling();
    ~DeferredReminderScheduling();
    DeferredReminderScheduling(const DeferredReminderScheduling&) = delete;
    DeferredReminderScheduling& operator=(const DeferredReminderScheduling&) = delete;

    // Schedules the reminders of every item kept so far (and forgets them).
    void flush();
    std::size_t pendingCount() const { return pending_.size(); }

    // Through the innermost scope of this thread, or at once without one.
    static void scheduleWhenSaved(const std::shared_ptr<CalendarItem>& item, bool reschedule);

private:
    std::vector<std::pair<std::shared_ptr<CalendarItem>, bool>> pending_;
    DeferredReminderScheduling* outer_ = nullptr;
};
