// New-mail notifications of the logged-on account's inbox, the application badge and the clean-up
// of notifications whose messages were read or deleted.
//
// Two settings steer it: the management lock-screen policy (0 allow: full information; 1
// "nameortitle": sender name only; 2 "countonly": one summary after each Sync window that touched
// the inbox; 3 "block": nothing) and the account's mail notification setting (0 all mail, 1 VIP
// only, 2 off).
//
// - Per message (policies 0 and 1): every save of a context on the application's store is looked
//   at on the saving thread; unread messages inserted into the inbox are notified, oldest first,
//   the first of a batch with the account's sound and the rest silent, unless the newest of the
//   batch is not newer than the account's lastNotificationDate, which each batch moves on. The
//   notifications are shown from the main queue.
// - Count only (policy 2): the window notifications of the inbox replace this manager's
//   notifications by one summary.
// - The badge follows the inbox's unread count while push is off; with push on, only while the
//   account's re-registration is pending and no push registration work runs.
// - A read-state change or a delete posted by the screens refreshes the badge and removes the
//   notifications of messages read or gone; the clean-up and cancelAllCurrentMailNotifications
//   touch only notifications carrying a message reference or the count-only mark.
#pragma once

#include "notifications/mail/TKLocalNotification.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/store/ManagedObjectContext.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Folder;
class MessageItem;
class TKExchangeAccount;

class MailNotificationManager {
public:
    // The process-wide manager, made (and its observers registered) on first use.
    static MailNotificationManager& sharedInstance();

    void didSaveManagedObjectContext(const fnd::Notification& notification);
    void folderSyncOccurredWithNotification(const fnd::Notification& notification);
    void onReadStateChangeOrDeleteNotificationReceived(const fnd::Notification& notification);

    // Messages sorted oldest first; nothing when the newest is not newer than the account's
    // lastNotificationDate, else the (possibly empty) list, with lastNotificationDate moved.
    static std::optional<std::vector<TKLocalNotification>>
    tkLocalNotificationsForDateSortedMessages(const std::vector<std::shared_ptr<MessageItem>>& messages,
                                              const std::shared_ptr<TKExchangeAccount>& account);
    void removeNotificationsForReadAndDeletedMessagesUsingManagedObjectContext(
        const store::ManagedObjectContextPtr& context);
    void cancelAllCurrentMailNotifications();
    static void
    setBadgeNumberToUnreadMessageCountForAccount(const std::shared_ptr<TKExchangeAccount>& account);

    // Whether the push registration manager has work queued (nothing installed: none).
    static void setPushRegistrationBusyQuery(std::function<bool()> query);
    static bool hasPushRegistrationBusyQuery();

    // ---- Content (MailNotificationManager+Content.cpp) ----
    static TKLocalNotification localNotificationForMessage(const MessageItem& message,
                                                           const std::optional<QString>& soundName);
    static TKLocalNotification fullInformationNotificationForMessage(const MessageItem& message,
                                                                     const std::optional<QString>& soundName);
    static TKLocalNotification
    fullInformationNotificationForMeetingRequestMessage(const MessageItem& message,
                                                        const std::optional<QString>& soundName);
    static TKLocalNotification
    senderNameOnlyLocalNotificationForMessage(const MessageItem& message,
                                              const std::optional<QString>& soundName);
    // The summary of the folder's unread messages and invitations; nothing when there is none.
    static std::optional<TKLocalNotification>
    countOnlyNotificationForUnreadMessagesForFolder(const std::shared_ptr<Folder>& folder);
    static QVariantMap countOnlyUserInfoDictionary();
    static QString notificationSenderNameForMessageItem(const MessageItem& message);
    static bool shouldShowAttachmentPaperclipForMessage(const MessageItem& message);
    // The sender's address in a VIP contact's address field: as "<address>" inside it, or the whole
    // field equal to the address, letter case ignored.
    static bool isMessageVipBasedOnEmailAddresses(const MessageItem& message);
    static QString notificationDateFormatted(fnd::Date date);

    // The categories of the mail notifications, with their actions.
    static notify::NotificationCategory mailNotificationCategory();
    static notify::NotificationCategory mailMeetingNotificationCategory();

    // The unread messages (not search results) of `objects` in `folder`.
    static std::vector<std::shared_ptr<MessageItem>>
    unreadMessagesForFolder(const std::vector<store::ManagedObjectPtr>& objects,
                            const std::shared_ptr<Folder>& folder);

private:
    MailNotificationManager();
    void present(std::vector<TKLocalNotification> notifications);
    // Removes the mail notifications delivered, then runs `then` (main queue).
    static void cancelMailNotificationsThen(std::function<void()> then);

    std::vector<fnd::ObserverToken> observers_;
};
