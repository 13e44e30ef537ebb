#include "activesync/ascontroller/ControllerServices.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "store/TKUserManager.h"

#include <mutex>

namespace {

std::mutex& servicesMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<ControllerServices>& installedServices() {
    static auto services = std::make_shared<ControllerServices>();
    return services;
}

// Posts on the main queue, for the logged-on account only.
void postForAccount(const QString& name, const QString& accountId, const QStringList* folderIds) {
    if (accountId.isEmpty() || TKUserManager::sharedInstance().loggedOnAccountId() != accountId)
        return;
    QVariantMap userInfo{{QString::fromUtf16(NotificationDispatcher::kAccountIdKey), accountId}};
    if (folderIds)
        userInfo.insert(QString::fromUtf16(NotificationDispatcher::kFolderIdsKey), *folderIds);
    fnd::DispatchQueue::main()->async(
        [name, userInfo] { fnd::NotificationCenter::defaultCenter().post(name, nullptr, userInfo); });
}

void postNamed(const char16_t* name, const QString& accountId) {
    postForAccount(QString::fromUtf16(name), accountId, nullptr);
}

void postNamedForFolders(const char16_t* name, const QStringList& folderIds, const QString& accountId) {
    postForAccount(QString::fromUtf16(name), accountId, &folderIds);
}

} // namespace

std::shared_ptr<ControllerServices> ControllerServices::shared() {
    std::lock_guard lock(servicesMutex());
    return installedServices();
}

void ControllerServices::install(std::shared_ptr<ControllerServices> services) {
    std::lock_guard lock(servicesMutex());
    installedServices() = services ? std::move(services) : std::make_shared<ControllerServices>();
}

namespace NotificationDispatcher {

void postAuthFailedNotificationForAccountId(const QString& accountId) {
    postNamed(kAuthFailure, accountId);
}
void postSyncStartedNotificationForFolders(const QStringList& folderIds, const QString& accountId) {
    postNamedForFolders(kSyncStartedForFolders, folderIds, accountId);
}
void postSyncFinishedNotificationForFolders(const QStringList& folderIds, const QString& accountId) {
    postNamedForFolders(kSyncStoppedForFolders, folderIds, accountId);
}
void postSyncWindowArrivedForFolders(const QStringList& folderIds, const QString& accountId) {
    postNamedForFolders(kSyncWindowDeliveredForFolders, folderIds, accountId);
}
void postLastSyncWindowArrivedForFolders(const QStringList& folderIds, const QString& accountId) {
    postNamedForFolders(kSyncLastWindowArrivedForFolders, folderIds, accountId);
}
void postSyncFailedNotificationForAccountId(const QString& accountId) {
    postNamed(kSyncError, accountId);
}
void postTooManyFoldersBeingSyncedErrorForAccountId(const QString& accountId) {
    postNamed(kTooManyFoldersBeingSynced, accountId);
}
void postTooManyPartnershipsNotificationForAccountId(const QString& accountId) {
    postNamed(kTooManyDevicePartnerships, accountId);
}
void postAccessDeniedNotificationForAccountId(const QString& accountId) {
    postNamed(kAccessDenied, accountId);
}
void postDeviceProvisionFailedNotificationForAccountId(const QString& accountId) {
    postNamed(kUnableToProvision, accountId);
}
void postUntrustedSSLCertificateErrorForAccountId(const QString& accountId) {
    postNamed(kUntrustedServerCertificate, accountId);
}
void postClientCertFetchFailedForSyncNotificationForAccountId(const QString& accountId) {
    postNamed(kFailedToFetchClientCertificate, accountId);
}
void postPingExpiredNotificationForFolders(const QStringList& folderIds, const QString& accountId) {
    postNamedForFolders(kPingExpiredForFolders, folderIds, accountId);
}

void postSendMailFailedNotificationForAccountId(const QString& accountId) {
    postNamed(kSendMailError, accountId);
}

} // namespace NotificationDispatcher
