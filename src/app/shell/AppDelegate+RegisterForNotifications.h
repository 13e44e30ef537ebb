// The application delegate's notification permission and its record of the local time zone's name.
#pragma once

namespace AppDelegateRegisterForNotifications {

// Asks the notification centre for permission (badge, sound and alert; the answer is logged) and
// registers the categories of the mail and calendar notifications with their actions.
void requestUserConsentForNotifications();

} // namespace AppDelegateRegisterForNotifications

namespace AppDelegateTimeZone {

// "LastTimeZone" in the standard user defaults becomes the local time zone's name.
void updateLatestTimeZoneNameInUserDefaults();

} // namespace AppDelegateTimeZone
