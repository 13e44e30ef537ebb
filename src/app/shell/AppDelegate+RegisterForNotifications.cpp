#include "app/shell/AppDelegate+RegisterForNotifications.h"
#include "logging/TvnLog.h"
#include "notifications/calendar/CalendarNotificationScheduler.h"
#include "notifications/mail/MailNotificationManager.h"
#include "platform/foundation/TimeZone.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/notifications/UserNotificationCenter.h"

namespace AppDelegateRegisterForNotifications {

void requestUserConsentForNotifications() {
    auto& center = notify::UserNotificationCenter::current();
    // The actions of the notifications need their categories on this centre too.
    center.setNotificationCategories({MailNotificationManager::mailNotificationCategory(),
                                      MailNotificationManager::mailMeetingNotificationCategory(),
                                      CalendarNotificationScheduler::appointmentNotificationCategory(),
                                      CalendarNotificationScheduler::meetingNotificationCategory()});
    TVN_LOG(TVNLOG_INFO,
            u"Requesting user consent to badge the application icon and to display notifications");
    center.requestAuthorization(
        notify::AuthorizationOptionBadge | notify::AuthorizationOptionSound |
            notify::AuthorizationOptionAlert,
        [](bool granted, std::optional<fnd::Error> error) {
            if (granted) {
                TVN_LOG(TVNLOG_INFO, u"User consent to badge the application and display "
                                     u"notifications was granted");
                return;
            }
            const fnd::Error failure = error.value_or(fnd::Error());
            TVN_LOG(TVNLOG_WARNING,
                    u"User consent to badge the application and display notifications was "
                    u"not granted. error.domain=%@,error.code=%ld,error.userInfo=%@",
                    failure.domain(), failure.code(), QVariant(failure.userInfo()));
        });
}

} // namespace AppDelegateRegisterForNotifications

namespace AppDelegateTimeZone {

void updateLatestTimeZoneNameInUserDefaults() {
    fnd::UserDefaults::standardUserDefaults().setStringForKey(
        fnd::TimeZone::localTimeZone().name(), CalendarNotificationScheduler::kLastTimeZoneKey);
}

} // namespace AppDelegateTimeZone
