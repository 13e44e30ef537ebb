// One new-mail notification's texts, sound, category and user info, and the request of the
// notification centre made from it.
#pragma once

#include "platform/notifications/UserNotificationCenter.h"
#include "platform/store/ObjectID.h"

#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <optional>

class TKLocalNotification {
public:
    TKLocalNotification() = default;
    // User info from the message's object id; no title or subtitle.
    TKLocalNotification(QString alertBody, QString alertCategory, std::optional<QString> soundName,
                        const store::ManagedObjectID& messageObjectID);
    // No category, title or subtitle.
    TKLocalNotification(QString alertBody, std::optional<QString> soundName, QVariantMap userInfo);
    TKLocalNotification(QString title, QString subtitle, QString body, QString alertCategory,
                        std::optional<QString> soundName, const store::ManagedObjectID& messageObjectID);

    QString title;
    QString subtitle;
    QString alertBody;
    QString alertCategory;
    // Nothing: silent.
    std::optional<QString> soundName;
    QVariantMap userInfo;

    // Identified by "MessageItemCoreDataId" when the user info has it, else by a new UUID; no fire
    // date, so it is shown at once.
    notify::NotificationRequest toUNNotificationRequest() const;

    // {"MessageItemCoreDataId": the URI text of the id}.
    static QVariantMap userInfoForMessageObjectID(const store::ManagedObjectID& messageObjectID);
};
