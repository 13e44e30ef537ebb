/*
 * Turns a password notice into a desktop notification request and withdraws it again. The
 * identifier ties the two together: a notice is withdrawn only under the identifier it was posted
 * with.
 */
#include "ui/erroralerts/DesktopAuthFailedNotificationPresenter.h"

#include "logging/TvnLog.h"
#include "platform/notifications/UserNotificationCenter.h"

void DesktopAuthFailedNotificationPresenter::presentLocalNotificationNow(
    const AuthFailedLocalNotification& notification) {
    notify::NotificationRequest request;
    request.identifier = notification.identifier;
    request.content.body = notification.alertBody;
    request.content.userInfo = notification.userInfo;
    notify::UserNotificationCenter::current().addNotificationRequest(
        std::move(request), [](std::optional<fnd::Error> error) {
            if (error)
                TVN_LOG(TVNLOG_ERROR, u"The password notice could not be shown: %@", error->description());
        });
}

void DesktopAuthFailedNotificationPresenter::cancelLocalNotification(
    const AuthFailedLocalNotification& notification) {
    // Both lists are cleared, since the notice may have been delivered already or still be
    // waiting.
    notify::UserNotificationCenter::current().removeDeliveredNotifications({notification.identifier});
    notify::UserNotificationCenter::current().removePendingNotificationRequests({notification.identifier});
}
