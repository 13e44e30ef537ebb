// Calendar reminders of the logged-on account: scheduled notifications of the notification centre,
// kept in step with the calendar in the store.
//
// - A reminder fires at the item's start minus its reminder minutes, as an absolute moment; its user
//   info is {"CalenderID": the URI text of the item's object id, "ItemId": the server id}; the
//   category is "appointmentNotificationCategory" for an appointment, else
//   "meetingNotificationCategory"; the sound is the account's calendarNotificationSoundName.
// - The management lock-screen policy is read at every step: 0 allow (subject, start, location), 1
//   "nameortitle" (organizer and "Calendar Event"), 2 "countonly" (start and "Calendar Event"), 3
//   "block": no reminder, every entry point cancels all calendar reminders instead.
// - Sync additions and changes go through scheduleNotificationsForNonOccurrenceCalendarItem (a series:
//   its occurrences of the next 7 days); the full rebuild covers the next 7 days, at most once a day
//   unless forced or the time zone changed; time-zone and locale changes force it.
// - Every change of the scheduled set passes through the serial queue
//   "com.tovrin.tekamail_calendar_notification_dispatch_queue" and is carried out on the main queue,
//   in the order requested.
#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/notifications/UserNotificationCenter.h"
#include "platform/store/ObjectID.h"

#include <QtCore/QString>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class CalendarItem;
class TKExchangeAccount;

// The snapshot of one calendar item or occurrence that reminders are built from.
struct CalendarItemLocalNotificationProperties {
    CalendarItemLocalNotificationProperties(const CalendarItem& item, bool isNewlyAddedMeeting);

    store::ManagedObjectID objectId;
    QString subject;
    QString location;
    bool isAllDayMeeting = false;
    std::optional<qint64> reminderMinutesBeforeStart;
    // For an all-day item: the same calendar day's start in the local time zone.
    std::optional<fnd::Date> startDate;
    bool isNewlyAddedMeeting = false;
    QString organizerDisplayText;
    QString itemId;
    bool isCancelledMeeting = false;
    bool isAppointment = false;
};

class CalendarNotificationScheduler {
public:
    inline static const QString kQueueLabel =
        QStringLiteral("com.tovrin.tekamail_calendar_notification_dispatch_queue");
    // The application's time-zone notification, observed here.
    inline static const QString kApplicationTimeZoneChanged = QStringLiteral("ApplicationTimeZoneChanged");
    // The standard user default holding the name of the time zone the application last ran in.
    inline static const QString kLastTimeZoneKey = QStringLiteral("LastTimeZone");
    static constexpr double kSchedulingWindow = 604800;

    // The shared scheduler; making it observes the time-zone and locale notifications and makes it
    // the account controller's reminder scheduling.
    static CalendarNotificationScheduler& sharedInstance();
    static void createSharedInstance() { sharedInstance(); }

    void scheduleAllCalendarNotificationsForAccount(const std::shared_ptr<TKExchangeAccount>& account,
                                                    bool mustSchedule);
    void scheduleNotificationsForNonOccurrenceCalendarItem(const std::shared_ptr<CalendarItem>& item,
                                                           bool rescheduleNotifications);
    void deleteNotificationForMeetingWithObjectId(const QString& objectUri, const QString& accountId);
    void deleteNotificationsForItemId(const QString& itemId);
    void cancelAllCalendarNotifications();

    // The in-app alert of a reminder due while the application is in front.
    static void showNotificationAlertForCalendarItem(const std::shared_ptr<CalendarItem>& item);

    // The reminder built from the properties; nothing when the object's URI or the item id is empty.
    static std::optional<notify::NotificationRequest>
    localNotificationForCalendarProps(const CalendarItemLocalNotificationProperties& properties,
                                      const QString& notificationSoundFileName,
                                      int lockScreenNotificationPolicy);
    QString alertBodyForCalendarItem(const CalendarItemLocalNotificationProperties& properties,
                                     int lockScreenNotificationPolicy) const;
    // Whether a built reminder stays in (see the header's rules).
    static bool shouldKeep(const CalendarItemLocalNotificationProperties& properties,
                           const notify::NotificationRequest& reminder, const TKExchangeAccount& account);
    static bool hasTimeZoneChangedAfterLastApplicationLaunch();

    // What stores the current time-zone name after a rebuild that saw a change (the application
    // delegate installs its own; by default the user default is written here).
    static void setTimeZoneNameRecorder(std::function<void()> recorder);
    static bool hasTimeZoneNameRecorder();

    static notify::NotificationCategory meetingNotificationCategory();
    static notify::NotificationCategory appointmentNotificationCategory();

    // Waits until every change requested so far has reached the main queue's schedule (tests).
    void waitUntilIdle();

private:
    CalendarNotificationScheduler();
    void forceScheduleNotificationForAllNonBaseMeetingsOfAccount(
        const std::shared_ptr<TKExchangeAccount>& account);
    void
    rescheduleAllNotificationsUsingCalendarsArray(const std::vector<std::shared_ptr<CalendarItem>>& items,
                                                  const std::shared_ptr<TKExchangeAccount>& account);
    void scheduleNotificationForCalendarItem(const std::shared_ptr<CalendarItem>& item, bool reschedule);
    void groupScheduleNotificationsForCalendarItem(const std::shared_ptr<CalendarItem>& item,
                                                   bool reschedule);
    void rebuildForLoggedOnAccount();
    // Through the serial queue, then on the main queue.
    void onScheduleQueue(fnd::Block block);
    QString formatDate(fnd::Date date) const;

    fnd::DispatchQueuePtr queue_;
    std::vector<fnd::ObserverToken> observers_;
    // Replaced only on the scheduler queue: writes the start dates of the texts.
    std::unique_ptr<fnd::DateFormatter> formatter_;
    mutable std::mutex formatMutex_;
};
