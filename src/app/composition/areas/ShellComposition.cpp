// The shell's side of the application's composition: its hooks for notifications, push and alerts,
// over the notification centre, the mail and calendar notification managers and the push
// registration manager.
#include "app/composition/areas/CompositionParts.h"
#include "app/composition/areas/ModelServices.h"
#include "app/shell/AppDelegate+RegisterForNotifications.h"
#include "app/shell/ShellServices.h"
#include "notifications/calendar/CalendarNotificationScheduler.h"
#include "notifications/mail/MailNotificationManager.h"
#include "platform/notifications/UserNotificationCenter.h"
#include "push/PushRegistrationNotificationManager.h"
#include "store/TKExchangeAccount.h"
#include "ui/toolkit/AlertUtils.h"

namespace composition {

// Assigns the hooks in place. The lambdas copy the services they need out of `model`, and none of
// them captures `model` or `services`, so neither reference has to outlive this call. A service
// added here should be captured the same way, by value: capturing the parameter by reference would
// dangle as soon as the function returns.
void composeNotificationsAndPush(const ModelServices& model, ShellServices& services) {
    services.cancelAllLocalNotifications = [] {
        // Two steps, because the centre keeps requests still waiting to fire apart from
        // notifications already shown; clearing one group leaves the other.
        auto& center = notify::UserNotificationCenter::current();
        center.removeAllPendingNotificationRequests();
        center.removeAllDeliveredNotifications();
    };
    services.cancelAllCurrentMailNotifications = [notifications = model.mailNotifications] {
        notifications->cancelAllCurrentMailNotifications();
    };
    services.setBadgeNumber = [](qint64 number) {
        notify::UserNotificationCenter::setApplicationIconBadgeNumber(number);
    };
    services.scheduleAllCalendarNotificationsForAccount =
        [mainContext = model.mainContext, scheduler = model.calendarNotifications](const QString& accountId) {
            // The context is asked for when the hook runs, not when it is installed, so the hook
            // uses whatever main context exists at that moment. With no context the lookup is
            // skipped, and with an unknown account id nothing is scheduled; neither case is
            // reported to the caller.
            const auto context = mainContext();
            if (const auto account =
                    context ? TKExchangeAccount::findWithAccountId(accountId, context) : nullptr)
                scheduler->scheduleAllCalendarNotificationsForAccount(account, true);
        };
    services.requestUserConsentForNotifications =
        &AppDelegateRegisterForNotifications::requestUserConsentForNotifications;
    services.isPushNotificationEnabled = &PushRegistrationNotificationManager::isPushNotificationEnabled;
    services.pushNotificationParametersString =
        &PushRegistrationNotificationManager::pushNotificationParametersString;
    // The listener token is found by the subscription itself (none is handed over at start-up).
    services.performDevicePushSubscription = [push = model.pushRegistration](const QString& accountId,
                                                                             const QString& sessionId) {
        // The ids are passed on as given; this hook does no account lookup of its own, unlike the
        // calendar hook above.
        push->performDevicePushSubscriptionWithAccountId(accountId, sessionId, QString());
    };
    services.unSubscribeForAccount = [push = model.pushRegistration](const QString& accountId,
                                                                     const QString& sessionId) {
        push->unSubscribeForAccountId(accountId, sessionId);
    };
    services.showAlert = [](const QString& title, const QString& message) {
        AlertViewUtils::showAlertViewWithTitleMessage(title, message);
    };
}

} // namespace composition
