// The notice outside the application that an account needs its password: one local notification
// per account, presented at once when the password prompt or the change-your-password alert comes
// up, replaced by the next one of the same account and withdrawn when the user gives up at the
// prompt. Only under the lock-screen policy "allow"; other policies present nothing.
//
// The notice carries the account id under "AuthFailedNotificationAccountId" and no category, sound
// or mail and calendar keys. Who shows local notifications is installed (the desktop notification
// layer); without one the notices are only kept here. Main thread only.
#pragma once

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <memory>

inline constexpr auto kAuthFailedNotificationAccountIdKey = u"AuthFailedNotificationAccountId";

// One local notification presented at once.
struct AuthFailedLocalNotification {
    QString identifier; // unique per notification
    QString alertBody;
    QVariantMap userInfo;
};

// What presents and withdraws local notifications.
class AuthFailedNotificationPresenter {
public:
    virtual ~AuthFailedNotificationPresenter() = default;
    virtual void presentLocalNotificationNow(const AuthFailedLocalNotification& notification) = 0;
    virtual void cancelLocalNotification(const AuthFailedLocalNotification& notification) = 0;
};

class AuthFailedNotificationHandler {
public:
    static AuthFailedNotificationHandler& sharedInstance();
    // Null: notices are kept but shown nowhere.
    static void setPresenter(std::shared_ptr<AuthFailedNotificationPresenter> presenter);
    static std::shared_ptr<AuthFailedNotificationPresenter> presenter();

    // "Enter password for <address>".
    void presentAuthFailedNotificationForAccountId(const QString& accountId, const QString& emailAddress);
    // "Please change your account password for <address> to continue using Teku Mail."
    void presentAuthFailedNotificationForNoUsernameForAccountId(const QString& accountId,
                                                                const QString& emailAddress);
    // Any text: replaces the account's notice, if any.
    void presentAuthFailedNotificationForAccountIdWithMessage(const QString& accountId,
                                                              const QString& message);
    void cancelAuthFailedNotificationForAccountId(const QString& accountId);

    // The notices presented now, by account id.
    const QHash<QString, AuthFailedLocalNotification>& currentAuthFailedNotifications() const {
        return current_;
    }
    // Forgets every notice without withdrawing it (tests start from nothing).
    void reset() { current_.clear(); }

private:
    QHash<QString, AuthFailedLocalNotification> current_;
};
