// The user-info keys, categories and action identifiers of every local notification of the
// application, and the classification of a notification by its user info.
#pragma once

#include <QtCore/QString>
#include <QtCore/QVariantMap>

namespace LocalNotificationIdentifiers {

// New message or meeting invitation: the URI text of the message's object id.
inline constexpr auto kMessageItemCoreDataIdKey = u"MessageItemCoreDataId";
// The count-only summary: YES.
inline constexpr auto kCountOnlyMessageAndInvitationKey = u"CountOnlyMessageAndInvitation";
// Calendar reminder: the URI text of the calendar item's object id, and its server id.
inline constexpr auto kCalendarIdKey = u"CalenderID";
inline constexpr auto kCalendarItemIdKey = u"ItemId";
// The password notice: the account id.
inline constexpr auto kAuthFailedNotificationAccountIdKey = u"AuthFailedNotificationAccountId";

inline constexpr auto kMailNotificationCategory = u"mailNotificationCategory";
inline constexpr auto kMailMeetingNotificationCategory = u"mailMeetingNotificationCategory";
inline constexpr auto kMeetingNotificationCategory = u"meetingNotificationCategory";
inline constexpr auto kAppointmentNotificationCategory = u"appointmentNotificationCategory";

inline constexpr auto kMailActionDelete = u"mailNotificationActionDelete";
inline constexpr auto kMailActionReply = u"mailNotificationActionReply";
inline constexpr auto kMeetingActionDecline = u"meetingNotificationActionDecline";
inline constexpr auto kMeetingActionAccept = u"meetingNotificationActionAccept";
inline constexpr auto kCalendarActionReply = u"calendarlNotificationActionReply";
inline constexpr auto kCalendarActionRunningLate = u"calendarNotificationActionRunningLate";

inline bool isCalendarNotification(const QVariantMap& userInfo) {
    return userInfo.contains(QString::fromUtf16(kCalendarIdKey));
}
inline bool isMessageNotification(const QVariantMap& userInfo) {
    return userInfo.contains(QString::fromUtf16(kMessageItemCoreDataIdKey));
}
inline bool isCountOnlyMessageAndInvitationNotification(const QVariantMap& userInfo) {
    return userInfo.contains(QString::fromUtf16(kCountOnlyMessageAndInvitationKey));
}

} // namespace LocalNotificationIdentifiers
