/*
 * Turns store saves, finished folder syncs and read or delete events into notifications and a
 * badge number. A save is filtered down to unread inbox messages, sorted, checked against the
 * account's last notification date and handed to the main queue as ready-made values. A sync of
 * the inbox takes the other route and swaps the delivered notifications for one summary; the
 * lock-screen policy lets only one of the two routes show anything. Clean-up works from the
 * delivered notifications back to the store, through the message reference in their user info. The
 * last notification date is the state that keeps a batch from being announced twice, so it has to
 * be saved after each batch.
 */
#include "notifications/mail/MailNotificationManager.h"

#include "activesync/services/ClientChangePushService.h"
#include "logging/TvnLog.h"
#include "mail/MessageItem.h"
#include "mail/MessageItemSearchResult.h"
#include "management/bridge/ZulManager.h"
#include "notifications/mail/LocalNotificationIdentifiers.h"
#include "notifications/vocabulary/NotificationDispatcher.h"
#include "platform/foundation/Dispatch.h"
#include "platform/notifications/UserNotificationCenter.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "store/Folder.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "store/TKUserManager.h"

#include <algorithm>
#include <mutex>

using namespace Qt::StringLiterals;

namespace {

namespace mail_ids = LocalNotificationIdentifiers;

// Guards gPushRegistrationBusy, which may be installed on one thread while the badge code calls it
// on another.
std::mutex gBusyQueryMutex;
std::function<bool()> gPushRegistrationBusy;

int lockScreenPolicy() {
    return StringLockScreenNotificationPolicy::accountLockScreenNotificationPolicyType(
        ZulManager::lockScreenNotificationPolicy());
}

// Push counts as on only if it is enabled and a listener host is configured; the switch without a
// host leaves the badge to the local code.
bool isPushRegistrationEnabled() {
    return ZulManager::isPushNotificationEnabled() &&
           !ZulManager::pushNotificationListenerServiceHostName().isEmpty();
}

// Turns an empty name into no sound at all, so later code has to test only the optional.
std::optional<QString> soundOf(const QString& name) {
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

// Resolves the URI text in the user info to a message of the given context. Null covers several
// cases alike: no reference, as on the count-only summary, no coordinator, an unknown URI, an
// object that no longer exists or one that is not a message.
std::shared_ptr<MessageItem> messageFromUserInfo(const QVariantMap& userInfo,
                                                 const store::ManagedObjectContextPtr& context) {
    const QString uri = userInfo.value(QString::fromUtf16(mail_ids::kMessageItemCoreDataIdKey)).toString();
    if (uri.isEmpty() || !context || !context->persistentStoreCoordinator())
        return nullptr;
    const auto id = context->persistentStoreCoordinator()->managedObjectIDForURIRepresentation(uri);
    if (!id)
        return nullptr;
    return std::dynamic_pointer_cast<MessageItem>(context->existingObjectWithID(*id));
}

// Success or failure is known only in the callback, which logs it; a request that fails is not
// tried again.
void addToCentre(const TKLocalNotification& notification) {
    notify::UserNotificationCenter::current().addNotificationRequest(
        notification.toUNNotificationRequest(), [](std::optional<fnd::Error> error) {
            if (error)
                TVN_LOG(TVNLOG_ERROR, u"%@ error.domain=%@, error.code=%ld, Error message=%@",
                        u"Failed to schedule UNNotificationRequest object"_s, error->domain(), error->code(),
                        QVariant(error->userInfo()));
            else
                TVN_LOG(TVNLOG_INFO, u"Scheduled UNNotificationRequest object");
        });
}

} // namespace

MailNotificationManager& MailNotificationManager::sharedInstance() {
    // Never deleted, so the `this` captured by the observers stays valid for the life of the
    // process.
    static MailNotificationManager* manager = new MailNotificationManager;
    return *manager;
}

MailNotificationManager::MailNotificationManager() {
    auto& center = fnd::NotificationCenter::defaultCenter();
    // No sender is named, so saves of unrelated contexts arrive too; didSaveManagedObjectContext
    // sorts them out itself.
    observers_.push_back(center.addObserverForName(
        QString::fromUtf16(store::kContextDidSaveNotification), nullptr, nullptr,
        [this](const fnd::Notification& notification) { didSaveManagedObjectContext(notification); }));
    for (const auto* name : {NotificationDispatcher::kSyncWindowDeliveredForFolders,
                             NotificationDispatcher::kSyncLastWindowArrivedForFolders})
        observers_.push_back(center.addObserverForName(QString::fromUtf16(name), nullptr, nullptr,
                                                       [this](const fnd::Notification& notification) {
                                                           folderSyncOccurredWithNotification(notification);
                                                       }));
    for (const auto* name : {NotificationCenterUtil::kMailReadStateChangedNotification,
                             NotificationCenterUtil::kMailDeleteNotification})
        observers_.push_back(center.addObserverForName(
            QString::fromUtf16(name), nullptr, nullptr, [this](const fnd::Notification& notification) {
                onReadStateChangeOrDeleteNotificationReceived(notification);
            }));
}

// Replaces the earlier query; an empty function removes it, after which the badge code takes the
// registration as idle.
void MailNotificationManager::setPushRegistrationBusyQuery(std::function<bool()> query) {
    std::lock_guard lock(gBusyQueryMutex);
    gPushRegistrationBusy = std::move(query);
}

bool MailNotificationManager::hasPushRegistrationBusyQuery() {
    std::lock_guard lock(gBusyQueryMutex);
    return static_cast<bool>(gPushRegistrationBusy);
}

std::vector<std::shared_ptr<MessageItem>>
MailNotificationManager::unreadMessagesForFolder(const std::vector<store::ManagedObjectPtr>& objects,
                                                 const std::shared_ptr<Folder>& folder) {
    std::vector<std::shared_ptr<MessageItem>> unread;
    for (const auto& object : objects) {
        auto message = std::dynamic_pointer_cast<MessageItem>(object);
        // The cast to MessageItem also succeeds for search results if they derive from it, hence
        // the separate test that drops them.
        if (!message || std::dynamic_pointer_cast<MessageItemSearchResult>(object))
            continue;
        // An unset read state is not taken as unread, so such a message raises no notification.
        if (!message->isRead().has_value() || *message->isRead())
            continue;
        if (message->parentFolder() != folder)
            continue;
        unread.push_back(std::move(message));
    }
    return unread;
}

// Runs through ever costlier checks and stops at the first that fails, because it is called for
// every save. What remains is turned into notifications here, where the context is in use, and
// only finished values go to the main queue.
void MailNotificationManager::didSaveManagedObjectContext(const fnd::Notification& notification) {
    const int policy = lockScreenPolicy();
    if (policy != 0 && policy != 1)
        return;
    // The cast is unchecked: whoever posts this notification must pass the saving context as its
    // object.
    const auto* sender = static_cast<const store::ManagedObjectContext*>(notification.object);
    const auto changes = store::saveChanges(notification);
    if (!sender || !changes || changes->inserted.empty())
        return;
    auto context = std::const_pointer_cast<store::ManagedObjectContext>(sender->shared_from_this());
    // Compares coordinators rather than contexts, so a save from a background context of the
    // application's store is accepted and one from another store is not.
    const auto stack = StoreStack::sharedInstance();
    if (!stack->havePersistentStoreCoordinator() ||
        context->persistentStoreCoordinator() != stack->persistentStoreCoordinator())
        return;
    const auto account = TKExchangeAccount::currentLoggedOnAccountUsingManagedObjectContext(context);
    if (!account) {
        TVN_LOG(TVNLOG_WARNING, u"Account object not found for current logged in user");
        return;
    }
    // Leaves before the last notification date is touched, so it does not advance while mail
    // notifications are off.
    if (account->showEmailNotificationSettings().value_or(0) == 2) {
        TVN_LOG(TVNLOG_INFO, u"Email notifications are disabled for the current logged in user");
        return;
    }
    const auto inbox = account->inboxFolder();
    if (!inbox) {
        TVN_LOG(TVNLOG_WARNING, u"Inbox folder not found for current logged in user");
        return;
    }
    std::vector<store::ManagedObjectPtr> inserted;
    for (const auto& id : changes->inserted) {
        if (auto object = context->objectWithID(id))
            inserted.push_back(std::move(object));
    }
    auto candidates = unreadMessagesForFolder(inserted, inbox);
    if (candidates.empty()) {
        TVN_LOG(TVNLOG_INFO,
                u"No notifications are being generated because no new emails were added to the inbox");
        return;
    }
    TVN_LOG(TVNLOG_INFO, u"%lu inserted unread message candidates for notifications",
            static_cast<qulonglong>(candidates.size()));
    // Undated messages sort to the front, which leaves the latest known date at the back, where
    // the next step reads it. The stable sort keeps messages with equal dates in their inserted
    // order.
    std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
        return a->dateTimeReceived().value_or(fnd::Date::distantPast()) <
               b->dateTimeReceived().value_or(fnd::Date::distantPast());
    });
    auto notifications = tkLocalNotificationsForDateSortedMessages(candidates, account);
    if (notifications && !notifications->empty()) {
        // The list is moved into the task, so no managed object of the saving context crosses to
        // the main queue.
        fnd::DispatchQueue::main()->async(
            [this, list = std::move(*notifications)]() mutable { present(std::move(list)); });
    }
    // Stores the last notification date that the step above set on the account; other pending
    // changes of the context go with it. The save triggers this handler again, and that pass ends
    // at the check for insertions unless new objects were inserted. A failure is only logged, as
    // the notifications are already queued.
    if (context->hasChanges()) {
        const auto saved = context->save();
        if (!saved.ok())
            TVN_LOG(TVNLOG_ERROR,
                    u"MOC save failed with Error message=%@, error.domain=%@ and error.code=%ld",
                    QVariant(saved.error().userInfo()), saved.error().domain(), saved.error().code());
    }
}

void MailNotificationManager::present(std::vector<TKLocalNotification> notifications) {
    const auto stack = StoreStack::sharedInstance();
    // Asks for the clean-up before adding the new batch. It uses the main context, which is why
    // this method has to run on the main queue.
    removeNotificationsForReadAndDeletedMessagesUsingManagedObjectContext(stack->managedObjectContext());
    for (const auto& notification : notifications) {
        TVN_LOG(TVNLOG_INFO, u"Creating UNNotificationRequest to display email notification");
        addToCentre(notification);
    }
}

// Decides on the batch as a whole, then filters message by message. The order of the input
// matters: the last element is taken as the newest and is not checked.
std::optional<std::vector<TKLocalNotification>>
MailNotificationManager::tkLocalNotificationsForDateSortedMessages(
    const std::vector<std::shared_ptr<MessageItem>>& messages,
    const std::shared_ptr<TKExchangeAccount>& account) {
    if (messages.empty() || !account)
        return std::nullopt;
    std::optional<QString> sound = soundOf(account->emailNotificationSoundName());
    const auto newest = messages.back()->dateTimeReceived();
    // Only the newest date is compared. With a mark of 10:03, a batch of 10:01 and 10:06 is
    // announced in full, while a batch ending at exactly 10:03 is dropped. An undated newest
    // message also drops the batch once a mark exists.
    const auto last = account->lastNotificationDate();
    // Without a high-water mark every batch is new.
    if (last && (!newest || *newest <= *last)) {
        QStringList itemIds;
        for (const auto& message : messages)
            itemIds << message->itemId();
        TVN_LOG(TVNLOG_INFO,
                u"Newest message date of %@ is before the last account notification date = %@ - no "
                u"notifications will "
                u"be displayed for messages with itemIds=%@",
                newest, *last, QVariant(itemIds));
        return std::nullopt;
    }
    const qint32 setting = account->showEmailNotificationSettings().value_or(0);
    std::vector<TKLocalNotification> notifications;
    for (const auto& message : messages) {
        // Compares pointers, so the account must come from the same context as the messages.
        if (message->exchangeAccount() != account) {
            TVN_LOG(TVNLOG_INFO,
                    u"Not creating notification object for this message with itemId=%@ as it does not belong "
                    u"to the "
                    u"current logged on user account",
                    message->itemId());
            continue;
        }
        // The same rule as in the count-only summary; change both together. A setting outside 0 to
        // 2 produces neither a notification nor a log line.
        if (setting == 0 || (setting == 1 && isMessageVipBasedOnEmailAddresses(*message))) {
            TVN_LOG(TVNLOG_INFO, u"Creating notification object for message with itemId=%@",
                    message->itemId());
            // The sound is used up by the first notification made, not by the first message looked
            // at: if a VIP-only batch starts with two other senders, the third message still
            // sounds.
            notifications.push_back(localNotificationForMessage(*message, sound));
            // Only the first of a batch sounds.
            sound.reset();
        } else if (setting == 2) {
            TVN_LOG(TVNLOG_INFO,
                    u"Not creating notification object for message with itemId=%@ because notifications are "
                    u"disabled",
                    message->itemId());
        } else if (setting == 1) {
            TVN_LOG(TVNLOG_INFO,
                    u"Not creating notification object for message with itemId=%@ because notifications are "
                    u"VIP only "
                    u"and this is not a VIP message",
                    message->itemId());
        }
    }
    // The mark moves even if the filter let nothing through, so a later switch from VIP only to
    // all mail does not bring these messages back. Only the object changes here; the caller has to
    // save it.
    if (newest) {
        TVN_LOG(TVNLOG_INFO, u"Setting account lastNotificationDate to %@", *newest);
        account->setLastNotificationDate(*newest);
    }
    return notifications;
}

// Serves the badge for every policy and the summary for policy 2 alone. It works on the main
// context and ignores syncs that did not include the logged-on account's inbox.
void MailNotificationManager::folderSyncOccurredWithNotification(const fnd::Notification& notification) {
    const auto context = StoreStack::sharedInstance()->managedObjectContext();
    if (!context)
        return;
    const auto account =
        TKExchangeAccount::findWithAccountId(TKUserManager::sharedInstance().loggedOnAccountId(), context);
    const auto inbox = account ? account->inboxFolder() : nullptr;
    if (!inbox)
        return;
    const QStringList folderIds =
        notification.userInfo.value(QString::fromUtf16(NotificationDispatcher::kFolderIdsKey)).toStringList();
    if (!folderIds.contains(inbox->folderId()))
        return;
    // Stands before the settings check so that the badge is refreshed even with mail notifications
    // turned off.
    setBadgeNumberToUnreadMessageCountForAccount(account);
    if (account->showEmailNotificationSettings().value_or(0) == 2 || lockScreenPolicy() != 2)
        return;
    // The summary replaces the notifications of before once they are gone.
    const auto summary = countOnlyNotificationForUnreadMessagesForFolder(inbox);
    // Adding inside the callback keeps the order: the removal picks its targets by the count-only
    // mark, and an earlier added summary could be among them. With no summary, the old
    // notifications are still removed.
    cancelMailNotificationsThen([summary] {
        if (summary)
            addToCentre(*summary);
    });
}

void MailNotificationManager::onReadStateChangeOrDeleteNotificationReceived(const fnd::Notification&) {
    const auto context = StoreStack::sharedInstance()->managedObjectContext();
    if (!context)
        return;
    const auto account =
        TKExchangeAccount::findWithAccountId(TKUserManager::sharedInstance().loggedOnAccountId(), context);
    if (account)
        setBadgeNumberToUnreadMessageCountForAccount(account);
    // Runs even without an account, since the delivered notifications may belong to messages that
    // are gone.
    removeNotificationsForReadAndDeletedMessagesUsingManagedObjectContext(context);
}

// Asks for the delivered notifications and returns at once; look-ups and removal happen in the
// callback, which holds its own reference to the context.
void MailNotificationManager::removeNotificationsForReadAndDeletedMessagesUsingManagedObjectContext(
    const store::ManagedObjectContextPtr& context) {
    notify::UserNotificationCenter::current().getDeliveredNotifications(
        [context](std::vector<notify::DeliveredNotification> delivered) {
            // Answered on the main queue: the look-ups use the main context there.
            QStringList identifiers;
            for (const auto& notification : delivered) {
                const auto& userInfo = notification.request.content.userInfo;
                // Only the notifications of this manager: a message reference or the count-only mark.
                const bool ours =
                    LocalNotificationIdentifiers::isMessageNotification(userInfo) ||
                    LocalNotificationIdentifiers::isCountOnlyMessageAndInvitationNotification(userInfo);
                if (!ours)
                    continue;
                // A count-only summary has no message reference, so this gives null and the
                // summary is removed along with those of deleted messages.
                const auto message = messageFromUserInfo(userInfo, context);
                if (!message || message->isDeleted() || message->isReadValue())
                    identifiers << notification.request.identifier;
            }
            if (!identifiers.isEmpty())
                notify::UserNotificationCenter::current().removeDeliveredNotifications(identifiers);
        });
}

void MailNotificationManager::cancelAllCurrentMailNotifications() {
    cancelMailNotificationsThen({});
}

// Collects every delivered notification with one of the two marks, whether its message is read or
// not. Calendar and other notifications carry neither and stay.
void MailNotificationManager::cancelMailNotificationsThen(std::function<void()> then) {
    notify::UserNotificationCenter::current().getDeliveredNotifications(
        [then = std::move(then)](std::vector<notify::DeliveredNotification> delivered) {
            QStringList identifiers;
            for (const auto& notification : delivered) {
                const auto& userInfo = notification.request.content.userInfo;
                if (LocalNotificationIdentifiers::isMessageNotification(userInfo) ||
                    LocalNotificationIdentifiers::isCountOnlyMessageAndInvitationNotification(userInfo))
                    identifiers << notification.request.identifier;
            }
            if (!identifiers.isEmpty())
                notify::UserNotificationCenter::current().removeDeliveredNotifications(identifiers);
            // Outside the check for an empty list, so the follow-up also runs when there was
            // nothing to remove.
            if (then)
                then();
        });
}

// Does nothing if another part is in charge of the badge, or if inbox or count cannot be had; the
// badge then keeps its old number.
void MailNotificationManager::setBadgeNumberToUnreadMessageCountForAccount(
    const std::shared_ptr<TKExchangeAccount>& account) {
    if (!account)
        return;
    if (isPushRegistrationEnabled()) {
        bool busy = false;
        {
            // The query is called with the lock held, and the mutex is not recursive: a query that
            // calls setPushRegistrationBusyQuery or hasPushRegistrationBusyQuery would block
            // itself.
            std::lock_guard lock(gBusyQueryMutex);
            busy = gPushRegistrationBusy && gPushRegistrationBusy();
        }
        // With push on, a pending re-registration and an idle queue let the update through;
        // pending but busy, or not pending, ends here.
        if (!account->hasPendingReRegistration().value_or(false) || busy)
            return;
    }
    const auto context = StoreStack::sharedInstance()->managedObjectContext();
    const auto inbox = Folder::inboxForAccountId(account->accountId(), context);
    if (!inbox)
        return;
    const auto count = inbox->messageCountWithFlaggedState(std::nullopt, false);
    // Tests whether there is a count, not its value: a count of 0 goes on and is set as the badge
    // number.
    if (!count)
        return;
    TVN_LOG(TVNLOG_INFO, u"Setting application badge count to %lu in local notification code",
            static_cast<qulonglong>(*count));
    notify::UserNotificationCenter::setApplicationIconBadgeNumber(*count);
}
