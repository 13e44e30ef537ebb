/*
 * Keeps a per-thread chain of scopes, linked through outer_, whose kept items wait for flush().
 * The constructor makes a scope the innermost and the destructor restores the one before it, so
 * scopes must end in reverse order on the thread that made them.
 */
#include "activesync/ascontroller/DeferredReminderScheduling.h"

#include "activesync/ascontroller/ControllerServices.h"

namespace {
thread_local DeferredReminderScheduling* innermostReminderDeferral = nullptr;
} // namespace

DeferredReminderScheduling::DeferredReminderScheduling()
    : outer_(innermostReminderDeferral) {
    innermostReminderDeferral = this;
}

DeferredReminderScheduling::~DeferredReminderScheduling() {
    innermostReminderDeferral = outer_;
}

void DeferredReminderScheduling::flush() {
    // The list is emptied before the loop, so an item kept during the scheduling calls lands in a
    // fresh list and a second flush() repeats nothing.
    auto items = std::exchange(pending_, {});
    if (items.empty())
        return;
    const auto services = ControllerServices::shared();
    for (const auto& [item, reschedule] : items)
        services->scheduleNotificationsForNonOccurrenceCalendarItem(item, reschedule);
}

void DeferredReminderScheduling::scheduleWhenSaved(const std::shared_ptr<CalendarItem>& item,
                                                   bool reschedule) {
    if (!item)
        return;
    if (innermostReminderDeferral) {
        innermostReminderDeferral->pending_.emplace_back(item, reschedule);
        return;
    }
    ControllerServices::shared()->scheduleNotificationsForNonOccurrenceCalendarItem(item, reschedule);
}
