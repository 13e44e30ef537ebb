/*
 * Builds a user-info map for each event and hands it to the default notification centre. The
 * folder and error wrappers choose a name and go through a core post, which tests the account at
 * once and then queues the delivery on the main queue. The new-unread and spell-check posts use
 * that queue directly, while the will-update post bypasses it. The two readers at the end unpack
 * what the will-update post packed, so keys and stored types must match on both sides.
 */
#include "notifications/vocabulary/NotificationDispatcher.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/Predicate.h"
#include "store/TKUserManager.h"

using ManagedObjectContextHandle = std::shared_ptr<store::ManagedObjectContext>;
// Lets a QVariant hold the context pointer. The macro has to stand at global scope, ahead of the
// fromValue and value calls below that use the type.
Q_DECLARE_METATYPE(ManagedObjectContextHandle)

namespace NotificationDispatcher {

namespace {

QString nameOf(const char16_t* name) {
    return QString::fromUtf16(name);
}

// Only the logged-on account speaks; a null id never matches.
bool isLoggedOnAccount(const QString& accountId) {
    // The null test is needed because QString treats null and empty as equal: without it a null id
    // would match an empty logged-on id.
    return !accountId.isNull() && TKUserManager::sharedInstance().loggedOnAccountId() == accountId;
}

void postOnMain(const QString& name, const QVariantMap& userInfo) {
    // Captures copies, since the block runs later, when the caller's strings and temporary map may
    // be gone.
    fnd::DispatchQueue::main()->async(
        [name, userInfo] { fnd::NotificationCenter::defaultCenter().post(name, nullptr, userInfo); });
}

} // namespace

// The account is tested when the call is made, not at delivery: a notification already queued
// still arrives if the account logs off in between.
void corePostActiveSyncNotificationWithName(const QStringList& folderIds, const QString& accountId,
                                            const QString& notificationName) {
    if (!isLoggedOnAccount(accountId))
        return;
    postOnMain(notificationName, {{nameOf(kFolderIdsKey), folderIds}, {nameOf(kAccountIdKey), accountId}});
}

void corePostActiveSyncNotificationWithName(const QStringList& folderIds, const QString& accountId,
                                            const QVariantList* unreadMessageObjectIds,
                                            const QString& notificationName) {
    if (!isLoggedOnAccount(accountId))
        return;
    // The list is copied here, so the caller's pointer need only be valid during the call. A null
    // pointer still yields the third key, with an empty list, so listeners find the same three
    // keys either way.
    postOnMain(notificationName, {{nameOf(kFolderIdsKey), folderIds},
                                  {nameOf(kAccountIdKey), accountId},
                                  {nameOf(kUnreadMailObjectIdsKey),
                                   unreadMessageObjectIds ? *unreadMessageObjectIds : QVariantList()}});
}

// The name comes first here but last in the folder posts; both are QStrings, so swapped arguments
// would compile.
void corePostActiveSyncErrorNotificationWithNotificationName(const QString& notificationName,
                                                             const QString& accountId) {
    if (!isLoggedOnAccount(accountId))
        return;
    QVariantMap userInfo;
    // A null id has already been turned away, but a non-null empty one passes the test when the
    // logged-on id is empty; the map then stays empty.
    if (!accountId.isEmpty())
        userInfo.insert(nameOf(kAccountIdKey), accountId);
    postOnMain(notificationName, userInfo);
}

void postSyncStartedNotificationForFolders(const QStringList& folderIds, const QString& accountId) {
    corePostActiveSyncNotificationWithName(folderIds, accountId, nameOf(kSyncStartedForFolders));
}
// Listeners must register for the "Stopped" name; there is no separate "Finished" one.
void postSyncFinishedNotificationForFolders(const QStringList& folderIds, const QString& accountId) {
    corePostActiveSyncNotificationWithName(folderIds, accountId, nameOf(kSyncStoppedForFolders));
}
void postPingExpiredNotificationForFolders(const QStringList& folderIds, const QString& accountId) {
    corePostActiveSyncNotificationWithName(folderIds, accountId, nameOf(kPingExpiredForFolders));
}
void postSyncWindowArrivedForFolders(const QStringList& folderIds, const QString& accountId) {
    // The nullptr argument selects the four-parameter overload.
    corePostActiveSyncNotificationWithName(folderIds, accountId, nullptr,
                                           nameOf(kSyncWindowDeliveredForFolders));
}
void postLastSyncWindowArrivedForFolders(const QStringList& folderIds, const QString& accountId) {
    corePostActiveSyncNotificationWithName(folderIds, accountId, nullptr,
                                           nameOf(kSyncLastWindowArrivedForFolders));
}

// Like the error posts after it, this fixes only the name; the account id is the sole detail a
// listener gets.
void postAccessDeniedNotificationForAccountId(const QString& accountId) {
    corePostActiveSyncErrorNotificationWithNotificationName(nameOf(kAccessDenied), accountId);
}
void postAuthFailedNotificationForAccountId(const QString& accountId) {
    corePostActiveSyncErrorNotificationWithNotificationName(nameOf(kAuthFailure), accountId);
}
void postDeviceProvisionFailedNotificationForAccountId(const QString& accountId) {
    corePostActiveSyncErrorNotificationWithNotificationName(nameOf(kUnableToProvision), accountId);
}
void postSyncFailedNotificationForAccountId(const QString& accountId) {
    corePostActiveSyncErrorNotificationWithNotificationName(nameOf(kSyncError), accountId);
}
void postUntrustedSSLCertificateErrorForAccountId(const QString& accountId) {
    corePostActiveSyncErrorNotificationWithNotificationName(nameOf(kUntrustedServerCertificate), accountId);
}
void postTooManyFoldersBeingSyncedErrorForAccountId(const QString& accountId) {
    corePostActiveSyncErrorNotificationWithNotificationName(nameOf(kTooManyFoldersBeingSynced), accountId);
}
void postTooManyPartnershipsNotificationForAccountId(const QString& accountId) {
    corePostActiveSyncErrorNotificationWithNotificationName(nameOf(kTooManyDevicePartnerships), accountId);
}
void postClientCertFetchFailedForSyncNotificationForAccountId(const QString& accountId) {
    corePostActiveSyncErrorNotificationWithNotificationName(nameOf(kFailedToFetchClientCertificate),
                                                            accountId);
}
void postSendMailFailedNotificationForAccountId(const QString& accountId) {
    corePostActiveSyncErrorNotificationWithNotificationName(nameOf(kSendMailError), accountId);
}

void postNewUnreadMessageNotificationWithMessageObjectIds(const QStringList& messageObjectIds) {
    QVariantMap userInfo;
    // An empty list still posts, just without the key, so a listener must accept its absence. The
    // value is a QStringList here, whereas the window notifications put a QVariantList under the
    // same key.
    if (!messageObjectIds.isEmpty())
        userInfo.insert(nameOf(kUnreadMailObjectIdsKey), messageObjectIds);
    postOnMain(nameOf(kNewUnreadMessagesInserted), userInfo);
}

// The id travels under the spell-check key, not the general account key, so listeners of the
// account events' key would not find it.
void postSpellCheckingValueChangedForAccountId(const QString& accountId, bool spellCheckingEnabled) {
    postOnMain(nameOf(kSpellCheckSettingChanged), {{nameOf(kSpellCheckAccountIdKey), accountId},
                                                   {nameOf(kSpellCheckValueKey), spellCheckingEnabled}});
}

void postWillUpdatingCoreDataUpdatedObjects(
    const std::vector<std::shared_ptr<store::ManagedObject>>& objects) {
    // Also guards the front() call below, which is undefined on an empty vector.
    if (objects.empty())
        return;
    QVariantList set;
    for (const auto& object : objects)
        set.append(QVariant::fromValue(object));
    // Only the first object is asked, so callers should pass objects of one context: with A and B
    // from different contexts, listeners would get A's alone. The first pointer must not be null.
    const ManagedObjectContextHandle context = objects.front()->managedObjectContext();
    // Posted directly, because going through the main queue would let the caller carry on with the
    // update before listeners had heard of it.
    fnd::NotificationCenter::defaultCenter().post(
        nameOf(kWillUpdateCoreData), nullptr,
        {{nameOf(kWillUpdateCoreDataManagedObjectKey), QVariant::fromValue(context)},
         {nameOf(kWillUpdateCoreDataUpdatedSetKey), set}});
}

// QVariant's value() gives a default-constructed pointer, hence null, when the key is absent or
// holds another type.
std::shared_ptr<store::ManagedObjectContext>
willUpdateCoreDataManagedObject(const fnd::Notification& notification) {
    return notification.userInfo.value(nameOf(kWillUpdateCoreDataManagedObjectKey))
        .value<ManagedObjectContextHandle>();
}

std::vector<std::shared_ptr<store::ManagedObject>>
willUpdateCoreDataUpdatedSet(const fnd::Notification& notification) {
    std::vector<std::shared_ptr<store::ManagedObject>> objects;
    // Keeps order and count: three stored objects give three pointers. An absent key reads as an
    // empty list and gives an empty vector, while an element of an unrelated type would become a
    // null pointer in its place.
    for (const auto& value : notification.userInfo.value(nameOf(kWillUpdateCoreDataUpdatedSetKey)).toList())
        objects.push_back(value.value<store::ManagedObjectPtr>());
    return objects;
}

} // namespace NotificationDispatcher
