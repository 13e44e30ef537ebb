// The local notification centre (namespace `notify`) on the desktop notification service
// (org.freedesktop.Notifications on the session bus, through Qt D-Bus).
//
// - Requests carry an identifier and content: title, subtitle, body, user info, a category and a
//   sound. A request without a fire date is shown at once (Notify); one with a fire date is kept in
//   the pending list, stored under the data root (Library/Notifications/Scheduled.plist), fired by a
//   timer at that absolute date and re-armed when the centre starts (a date passed while the
//   application was not running fires at start).
// - Notify carries the summary (the title, else the application's name), the body (the subtitle and
//   the body on lines of their own, escaped when the service announces "body-markup"), the
//   category's actions (an action that takes text becomes "inline-reply" when the service offers
//   it, and is left out otherwise) and sound hints ("suppress-sound" for silence, "sound-name" or
//   "sound-file" for a sound). Texts are shown as they are: nothing reads them as formats.
// - The delivered list is kept from the identifiers the service gives and from NotificationClosed;
//   removing delivered notifications sends CloseNotification. A request whose identifier is
//   delivered already replaces that notification.
// - ActionInvoked (and NotificationReplied for text) reach the delegate's response hook on the main
//   thread; a notification that fires while the application is active asks the delegate how to
//   present it (nothing presented: it is neither shown nor delivered).
// - The badge is an application property ("applicationIconBadgeNumber" of the application object),
//   also sent as the com.canonical.Unity.LauncherEntry "Update" signal (count, count-visible).
//
// Every operation may be called from any thread; the work happens on the main thread, and every
// completion runs there.
#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace notify {

inline constexpr auto kDefaultActionIdentifier = u"UNNotificationDefaultActionIdentifier";
inline constexpr auto kDismissActionIdentifier = u"UNNotificationDismissActionIdentifier";
// The sound of the desktop's theme for a new message.
inline constexpr auto kDefaultSoundName = u"default";

enum ActionOption : unsigned {
    ActionOptionNone = 0,
    ActionOptionAuthenticationRequired = 1,
    ActionOptionDestructive = 2,
    ActionOptionForeground = 4,
};

enum AuthorizationOption : unsigned {
    AuthorizationOptionBadge = 1,
    AuthorizationOptionSound = 2,
    AuthorizationOptionAlert = 4,
};

// What the delegate lets a notification do while the application is active.
enum PresentationOption : unsigned {
    PresentationOptionNone = 0,
    PresentationOptionBadge = 1,
    PresentationOptionSound = 2,
    PresentationOptionAlert = 4,
};

struct NotificationAction {
    QString identifier;
    QString title;
    unsigned options = ActionOptionNone;
    // An action that takes a line of text from the user.
    bool textInput = false;
    QString textInputPlaceholder;
};

struct NotificationCategory {
    QString identifier;
    std::vector<NotificationAction> actions;
    // The user's dismissal is reported as kDismissActionIdentifier.
    bool customDismissAction = false;
};

struct NotificationContent {
    QString title;
    QString subtitle;
    QString body;
    QVariantMap userInfo;
    QString categoryIdentifier;
    // Nothing: silent. kDefaultSoundName: the theme's sound; another name: that sound file.
    std::optional<QString> sound;
};

struct NotificationRequest {
    QString identifier;
    NotificationContent content;
    // Nothing: deliver at once; else the absolute moment it fires.
    std::optional<fnd::Date> fireDate;
};

struct DeliveredNotification {
    NotificationRequest request;
    fnd::Date date;
};

struct NotificationResponse {
    DeliveredNotification notification;
    QString actionIdentifier;
    // The text typed for a text action.
    std::optional<QString> userText;
};

class UserNotificationCenterDelegate {
public:
    virtual ~UserNotificationCenterDelegate() = default;
    // A notification due while the application is active: how to present it (PresentationOption
    // bits). By default it is shown.
    virtual void willPresentNotification(const DeliveredNotification&,
                                         std::function<void(unsigned)> completion) {
        completion(PresentationOptionAlert | PresentationOptionSound | PresentationOptionBadge);
    }
    // The user acted on a notification; the completion must be called once.
    virtual void didReceiveNotificationResponse(const NotificationResponse&,
                                                std::function<void()> completion) {
        completion();
    }
};

class UserNotificationCenter {
public:
    using ErrorCompletion = std::function<void(std::optional<fnd::Error>)>;

    // The one centre of the process; made (and its stored schedule armed) on first use.
    static UserNotificationCenter& current();
    // The centre follows the notification centre of the platform's version 10 and later, always.
    static bool isAvailable() { return true; }

    // Granted when the notification service answers on the session bus; otherwise not granted, with
    // the error of the bus.
    void requestAuthorization(unsigned options,
                              std::function<void(bool granted, std::optional<fnd::Error>)> completion);

    void setNotificationCategories(std::vector<NotificationCategory> categories);
    std::vector<NotificationCategory> notificationCategories() const;

    // Held weakly.
    void setDelegate(const std::shared_ptr<UserNotificationCenterDelegate>& delegate);

    // Shows the request at once, or schedules it when it has a fire date (an empty identifier gets a
    // new UUID). The completion gets the failure of the service or of storing the schedule.
    void addNotificationRequest(NotificationRequest request, ErrorCompletion completion = {});

    // The scheduled requests in the order they were added.
    std::vector<NotificationRequest> pendingNotificationRequests() const;
    // Replaces the whole schedule.
    void setPendingNotificationRequests(std::vector<NotificationRequest> requests);
    void removePendingNotificationRequests(const QStringList& identifiers);
    void removeAllPendingNotificationRequests();

    // The notifications shown and not yet closed, oldest first; answered on the main queue.
    void getDeliveredNotifications(std::function<void(std::vector<DeliveredNotification>)> completion);
    // The same, read at once.
    std::vector<DeliveredNotification> deliveredNotifications() const;
    void removeDeliveredNotifications(const QStringList& identifiers);
    void removeAllDeliveredNotifications();

    static qint64 applicationIconBadgeNumber();
    static void setApplicationIconBadgeNumber(qint64 number);

    // Where the schedule is kept under the data root.
    static QString scheduleFilePath();
    // Drops the state of this process (timers, delivered list, categories) and reads the stored
    // schedule again, as a new start of the application does.
    void restartFromStore();

    struct Impl;

private:
    UserNotificationCenter();
    std::shared_ptr<Impl> impl_;
};

} // namespace notify
