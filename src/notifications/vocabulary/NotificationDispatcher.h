// The application-wide notification vocabulary: the names, user-info keys and posts of the account
// events (folder syncs, sync windows, ping expiry, refusals and failures) and of three application
// events (new unread messages, an account's spell-check setting, objects about to be updated), all
// on the process-wide default notification centre with no sender.
//
// - Account notifications are posted only for the logged-on account (TKUserManager, compared on the
//   caller's thread; a null account id never matches) and always from the main queue, in the order
//   the calls were made from one thread.
// - The new-unread and spell-check notifications go to the main queue without an account test.
// - The will-update notification is posted synchronously on the caller's thread, before the call
//   returns, and only for a non-empty set.
#pragma once

#include "platform/store/ManagedObject.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantList>
#include <memory>
#include <vector>

namespace fnd {
struct Notification;
}
namespace store {
class ManagedObjectContext;
}

namespace NotificationDispatcher {

inline constexpr auto kAccountIdKey = u"key_accountid";
inline constexpr auto kFolderIdsKey = u"key_folderids";
inline constexpr auto kUnreadMailObjectIdsKey = u"key_unreadmailobjectids";
inline constexpr auto kSpellCheckAccountIdKey = u"kNotificationSpellCheckAccountIdKey";
inline constexpr auto kSpellCheckValueKey = u"kNotificationSpellCheckValueKey";
inline constexpr auto kWillUpdateCoreDataManagedObjectKey = u"kNotificationWillUpdateCoreDataManagedObject";
inline constexpr auto kWillUpdateCoreDataUpdatedSetKey = u"kNotificationWillUpdateCoreDataUpdatedSet";

inline constexpr auto kAuthFailure = u"kNotifiationAuthFailure";
inline constexpr auto kSyncStartedForFolders = u"kNotificationSyncStartedForFolders";
inline constexpr auto kSyncStoppedForFolders = u"kNotificationSyncStoppedForFolders";
inline constexpr auto kSyncWindowDeliveredForFolders = u"kNotificationSyncWindowDeliveredForFolders";
inline constexpr auto kSyncLastWindowArrivedForFolders = u"kNotificationSyncLastWindowArrivedForFolders";
inline constexpr auto kSyncError = u"kNotificatinoActiveSyncSyncError";
inline constexpr auto kTooManyFoldersBeingSynced = u"kNotificationTooManyFoldersBeingSynced";
inline constexpr auto kTooManyDevicePartnerships = u"kNotificationTooManyDevicePartnerships";
inline constexpr auto kAccessDenied = u"kNotificationActiveSyncAccessDenied";
inline constexpr auto kUnableToProvision = u"kNotificationUnableToProvision";
inline constexpr auto kUntrustedServerCertificate = u"kNotificationUntrustedServerCertificate";
inline constexpr auto kFailedToFetchClientCertificate = u"kNotificationFailedToFetchClientCertificate";
inline constexpr auto kPingExpiredForFolders = u"kNotificationPingExpiredForFolders";
// A message queued by the user could not be sent (the outbox).
inline constexpr auto kSendMailError = u"kNotificationSendMailError";
inline constexpr auto kNewUnreadMessagesInserted = u"kNotificationNewUnreadMessagesInserted";
inline constexpr auto kSpellCheckSettingChanged = u"kNotificationSpellCheckSettingChanged";
inline constexpr auto kWillUpdateCoreData = u"kNotificationWillUpdateCoreData";
// Posted on the default centre outside the dispatcher, on the calling thread.
inline constexpr auto kRefreshFoldersListUI = u"RefreshFoldersListUI";

// Folder notifications: {"key_folderids", "key_accountid"}.
void postSyncStartedNotificationForFolders(const QStringList& folderIds, const QString& accountId);
void postSyncFinishedNotificationForFolders(const QStringList& folderIds, const QString& accountId);
void postPingExpiredNotificationForFolders(const QStringList& folderIds, const QString& accountId);
// The window notifications also carry "key_unreadmailobjectids", always an empty list.
void postSyncWindowArrivedForFolders(const QStringList& folderIds, const QString& accountId);
void postLastSyncWindowArrivedForFolders(const QStringList& folderIds, const QString& accountId);

// Error notifications: {"key_accountid"}, or no user info for an empty account id.
void postAccessDeniedNotificationForAccountId(const QString& accountId);
void postAuthFailedNotificationForAccountId(const QString& accountId);
void postDeviceProvisionFailedNotificationForAccountId(const QString& accountId);
void postSyncFailedNotificationForAccountId(const QString& accountId);
void postUntrustedSSLCertificateErrorForAccountId(const QString& accountId);
void postTooManyFoldersBeingSyncedErrorForAccountId(const QString& accountId);
void postTooManyPartnershipsNotificationForAccountId(const QString& accountId);
void postClientCertFetchFailedForSyncNotificationForAccountId(const QString& accountId);
void postSendMailFailedNotificationForAccountId(const QString& accountId);

// The core posts the ones above use.
void corePostActiveSyncNotificationWithName(const QStringList& folderIds, const QString& accountId,
                                            const QString& notificationName);
void corePostActiveSyncNotificationWithName(const QStringList& folderIds, const QString& accountId,
                                            const QVariantList* unreadMessageObjectIds,
                                            const QString& notificationName);
void corePostActiveSyncErrorNotificationWithNotificationName(const QString& notificationName,
                                                             const QString& accountId);

// Message object ids (their URI texts); no user info for an empty list.
void postNewUnreadMessageNotificationWithMessageObjectIds(const QStringList& messageObjectIds);
void postSpellCheckingValueChangedForAccountId(const QString& accountId, bool spellCheckingEnabled);
// The context of any one object of the set goes with the set.
void postWillUpdatingCoreDataUpdatedObjects(
    const std::vector<std::shared_ptr<store::ManagedObject>>& objects);

// The will-update notification's values, null when absent.
std::shared_ptr<store::ManagedObjectContext>
willUpdateCoreDataManagedObject(const fnd::Notification& notification);
std::vector<std::shared_ptr<store::ManagedObject>>
willUpdateCoreDataUpdatedSet(const fnd::Notification& notification);

} // namespace NotificationDispatcher
