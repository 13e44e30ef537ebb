// The device calendars shown beside the Exchange calendar. The device's calendars live in a folder
// of iCalendar files in the vdir layout: one folder per source (account) under the root, one folder
// per calendar inside it, one .ics file per event; a "displayname" file in a folder gives its title
// (else the folder's name). The root and the access status are user defaults
// (kNativeCalendarRootKey; kNativeCalendarAccessStatusKey: "authorized", "denied", "restricted" or
// "not determined", the last when unset or unknown).
//
// The manager copies sources and calendars into the store (NativeCalendarAccountSource,
// NativeCalendarAccount) and the events of the enabled calendars in a date range as calendar items
// whose nativeCalendarAccount is set, recurring events expanded into their occurrences. The source
// refresh and the synchronous copy run on the thread of the context given, which is not saved; the
// queued fetch runs on the manager's own serial queue in a worker context of its own, which it saves
// (the store stack merges the save into the main context).
//
// The overlay switch is the one user default of UserDefaultsTKUtils
// ("personalCalendarOverlayEnabledValue") that the calendar screens read.
#pragma once

#include "calendar/NativeCalendarAccount.h"
#include "calendar/RecurrenceProcessor.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/OperationQueue.h"

#include <QtCore/QString>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class NativeCalendarManager {
public:
    static constexpr auto kNativeCalendarRootKey = u"NativeCalendarRootPath";
    static constexpr auto kNativeCalendarAccessStatusKey = u"NativeCalendarAccessStatus";
    // The label of the serial queue the queued fetches run on.
    static constexpr auto kFetchQueueName = u"com.tovrin.nativecalendar.fetch";

    enum class AuthorizationStatus { NotDetermined, Restricted, Denied, Authorized };

    // Who may read the device calendars: the stored status, and the access request that asks the
    // user while it is not determined. The desktop has no system prompt: the shell (or a test)
    // installs the question; without one a request is refused. The answer is stored as the new
    // status ("authorized" or "denied").
    class EventStore {
    public:
        // Asks the user; calls `answer` once with the decision, on any thread.
        using AccessPrompt = std::function<void(std::function<void(bool granted)> answer)>;

        AuthorizationStatus authorizationStatusForEvents() const;
        // Not determined: the prompt's answer, stored; decided before: the stored decision at once.
        // `completion` runs on the thread the answer comes on.
        void requestAccessToEvents(std::function<void(bool granted)> completion);
        void setAccessPrompt(AccessPrompt prompt);
        bool hasAccessPrompt() const;

    private:
        mutable std::mutex mutex_;
        AccessPrompt prompt_;
    };

    static NativeCalendarManager& sharedInstance();

    EventStore& eventStore() { return eventStore_; }
    AuthorizationStatus authorizationStatus() const { return eventStore_.authorizationStatusForEvents(); }
    // Authorized: copies every source that has calendars (found or made by its folder name, title
    // updated) with its calendars and deletes the sources no longer there; denied or restricted:
    // sends the analytics event of a refusal in the device settings, turns the overlay off and
    // deletes every source with its calendars and events; not determined: nothing.
    void refreshNativeCalendarSourcesWithManagedObjectContext(const store::ManagedObjectContextPtr& context);
    // Deletes every source with its calendars and their copied events (not saved).
    void deleteAllNativeCalendarSourcesInManagedObjectContext(const store::ManagedObjectContextPtr& context);
    // Turns the overlay off and deletes the copied calendars and events.
    void turnOffPersonalCalendarAndDeleteExistingEvents(const store::ManagedObjectContextPtr& context);
    // When [start, end] lies strictly within now - 6 months .. now + 12 months, replaces the copied
    // events of the enabled calendars in the range in the context and calls `completion` with true;
    // else calls it with false. Runs on the calling thread.
    void fetchNativeCalendarEventsWithStartDateEndDate(fnd::Date start, fnd::Date end,
                                                       const store::ManagedObjectContextPtr& context,
                                                       const std::function<void(bool)>& completion);
    // Cancels the fetches still queued (and marks a running one cancelled), then queues one fetch
    // of the range on the manager's serial queue: a worker context of its own gets the copies and is
    // saved. `completion` runs on that queue: true when the copies were saved, false outside the
    // window, when cancelled, or when the save failed (logged).
    void fetchNativeCalendarEventsWithStartDateEndDateCompletionBlock(fnd::Date start, fnd::Date end,
                                                                      std::function<void(bool)> completion);
    // Blocks until the queued fetches have finished (never on the main thread while a save needs it).
    void waitUntilQueuedFetchesFinished();

    // An RRULE value as a recurrence rule (FREQ, INTERVAL, BYDAY with or without an ordinal, BYSETPOS,
    // BYMONTHDAY, BYMONTH, COUNT, UNTIL, WKST); nothing for what the ActiveSync rules cannot say.
    static std::optional<RecurrenceRule> recurrenceRuleFromRRule(const QString& rrule, fnd::Date start,
                                                                 const fnd::TimeZone& zone);

private:
    NativeCalendarManager();

    EventStore eventStore_;
    fnd::OperationQueue fetchQueue_;
};
