// The device calendars shown beside the Exchange calendar. The device's calendars live in a folder
// of iCalendar files in the vdir layout: one folder per source (account) under the root, one folder
// per calendar inside it, one .ics file per event; a "displayname" file in a folder gives its title
// (else the folder's name). The root and the access status are user defaults
// (kNativeCalendarRootKey; kNativeCalendarAccessStatusKey: "authorized", "denied" or
// "not determined", the last when unset).
//
// The manager copies sources and calendars into the store (NativeCalendarAccountSource,
// NativeCalendarAccount) and the events of the enabled calendars in a date range as calendar items
// whose nativeCalendarAccount is set, recurring events expanded into their occurrences. All of it
// runs on the thread of the context given, which is not saved.
#pragma once

#include "calendar/NativeCalendarAccount.h"
#include "calendar/RecurrenceProcessor.h"
#include "platform/foundation/Date.h"

#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>

class NativeCalendarManager {
public:
    static constexpr auto kNativeCalendarRootKey = u"NativeCalendarRootPath";
    static constexpr auto kNativeCalendarAccessStatusKey = u"NativeCalendarAccessStatus";
    // The overlay switch the denied status turns off.
    static constexpr auto kPersonalCalendarOverlayKey = u"PersonalCalendarOverlayEnabled";

    enum class AuthorizationStatus { NotDetermined, Authorized, Denied };

    static NativeCalendarManager& sharedInstance();

    AuthorizationStatus authorizationStatus() const;
    // Authorized: copies every source that has calendars (found or made by its folder name, title
    // updated) with its calendars and deletes the sources no longer there; denied: turns the overlay
    // off and deletes every source with its calendars and events; not determined: nothing.
    void refreshNativeCalendarSourcesWithManagedObjectContext(const store::ManagedObjectContextPtr& context);
    // Deletes every source with its calendars and their copied events (not saved).
    void deleteAllNativeCalendarSourcesInManagedObjectContext(const store::ManagedObjectContextPtr& context);
    // Turns the overlay off and deletes the copied calendars and events.
    void turnOffPersonalCalendarAndDeleteExistingEvents(const store::ManagedObjectContextPtr& context);
    // When [start, end] lies strictly within now - 6 months .. now + 12 months, replaces the copied
    // events of the enabled calendars in the range and calls `completion` with true; else calls it
    // with false.
    void fetchNativeCalendarEventsWithStartDateEndDate(fnd::Date start, fnd::Date end,
                                                       const store::ManagedObjectContextPtr& context,
                                                       const std::function<void(bool)>& completion);

    // An RRULE value as a recurrence rule (FREQ, INTERVAL, BYDAY with or without an ordinal, BYSETPOS,
    // BYMONTHDAY, BYMONTH, COUNT, UNTIL, WKST); nothing for what the ActiveSync rules cannot say.
    static std::optional<RecurrenceRule> recurrenceRuleFromRRule(const QString& rrule, fnd::Date start,
                                                                 const fnd::TimeZone& zone);
};
