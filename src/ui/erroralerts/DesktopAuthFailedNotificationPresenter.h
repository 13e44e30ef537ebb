// Presents the password notices through the desktop notification layer: shown at once with the
// account's text and user info, withdrawn by identifier.
#pragma once

#include "ui/erroralerts/AuthFailedNotificationHandler.h"

class DesktopAuthFailedNotificationPresenter : public AuthFailedNotificationPresenter {
public:
    void presentLocalNotificationNow(const AuthFailedLocalNotification& notification) override;
    void cancelLocalNotification(const AuthFailedLocalNotification& notification) override;
};
