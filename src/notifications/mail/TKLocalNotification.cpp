/*
 * Carries one mail notification from its constructor arguments to a request for the notification
 * centre. The constructors that take an object id turn it into user info; the other takes the map
 * as given. The conversion then reads that same map back to choose the request's identifier, so
 * the key written and the key looked up must stay the same.
 */
#include "notifications/mail/TKLocalNotification.h"

#include "notifications/mail/LocalNotificationIdentifiers.h"
#include "platform/foundation/Codec.h"

TKLocalNotification::TKLocalNotification(QString alertBody, QString alertCategory,
                                         std::optional<QString> soundName,
                                         const store::ManagedObjectID& messageObjectID)
    : alertBody(std::move(alertBody))
    , alertCategory(std::move(alertCategory))
    , soundName(std::move(soundName))
    , userInfo(userInfoForMessageObjectID(messageObjectID)) {}

TKLocalNotification::TKLocalNotification(QString alertBody, std::optional<QString> soundName,
                                         QVariantMap userInfo)
    : alertBody(std::move(alertBody))
    , soundName(std::move(soundName))
    , userInfo(std::move(userInfo)) {}

TKLocalNotification::TKLocalNotification(QString title, QString subtitle, QString body, QString alertCategory,
                                         std::optional<QString> soundName,
                                         const store::ManagedObjectID& messageObjectID)
    : title(std::move(title))
    , subtitle(std::move(subtitle))
    , alertBody(std::move(body))
    , alertCategory(std::move(alertCategory))
    , soundName(std::move(soundName))
    , userInfo(userInfoForMessageObjectID(messageObjectID)) {}

QVariantMap TKLocalNotification::userInfoForMessageObjectID(const store::ManagedObjectID& messageObjectID) {
    return {{QString::fromUtf16(LocalNotificationIdentifiers::kMessageItemCoreDataIdKey),
             messageObjectID.uriRepresentation()}};
}

// Const and repeatable: with the message key present, two calls give the same identifier, while
// without it each call makes a fresh UUID and so a different request.
notify::NotificationRequest TKLocalNotification::toUNNotificationRequest() const {
    notify::NotificationRequest request;
    const QString messageKey = QString::fromUtf16(LocalNotificationIdentifiers::kMessageItemCoreDataIdKey);
    // Presence of the key decides, not its value, so a caller's own map containing it also sets
    // the identifier.
    request.identifier =
        userInfo.contains(messageKey) ? userInfo.value(messageKey).toString() : fnd::createUuidString();
    request.content.title = title;
    request.content.subtitle = subtitle;
    request.content.body = alertBody;
    request.content.userInfo = userInfo;
    request.content.categoryIdentifier = alertCategory;
    request.content.sound = soundName;
    return request;
}
