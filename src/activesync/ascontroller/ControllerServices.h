// What the account controller asks of areas that come later or sit above it, through small
// interfaces whose defaults do nothing until those areas install their own:
//   - NotificationDispatcher: the application-wide notifications the sync posts (main queue, only
//     for the logged-on account, user-info keys "key_accountid" and "key_folderids");
//   - ControllerServices: the client-change push flag, attachment prefetch and user downloads,
//     analytics of sync failures, and the writers of contacts and calendar collections.
// Every call the controller makes through these is observable by tests (an installed recorder).
#pragma once

#include "platform/foundation/Error.h"
#include "platform/store/ObjectID.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <memory>
#include <vector>

class AsyncGetAttachmentRequest;
class FileAttachment;
namespace fnd {
class Operation;
}
class Folder;
struct SyncCollection;
class SyncRequestProtocol;

namespace NotificationDispatcher {

inline constexpr auto kAccountIdKey = u"key_accountid";
inline constexpr auto kFolderIdsKey = u"key_folderids";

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
// Posted on the default centre outside the dispatcher, on the calling thread.
inline constexpr auto kRefreshFoldersListUI = u"RefreshFoldersListUI";

void postAuthFailedNotificationForAccountId(const QString& accountId);
void postSyncStartedNotificationForFolders(const QStringList& folderIds, const QString& accountId);
void postSyncFinishedNotificationForFolders(const QStringList& folderIds, const QString& accountId);
void postSyncWindowArrivedForFolders(const QStringList& folderIds, const QString& accountId);
void postLastSyncWindowArrivedForFolders(const QStringList& folderIds, const QString& accountId);
void postSyncFailedNotificationForAccountId(const QString& accountId);
void postTooManyFoldersBeingSyncedErrorForAccountId(const QString& accountId);
void postTooManyPartnershipsNotificationForAccountId(const QString& accountId);
void postAccessDeniedNotificationForAccountId(const QString& accountId);
void postDeviceProvisionFailedNotificationForAccountId(const QString& accountId);
void postUntrustedSSLCertificateErrorForAccountId(const QString& accountId);
void postClientCertFetchFailedForSyncNotificationForAccountId(const QString& accountId);
void postPingExpiredNotificationForFolders(const QStringList& folderIds, const QString& accountId);

} // namespace NotificationDispatcher

// The callbacks of one attachment download, each may be empty; the first argument is the download's
// request object. Progress is a percentage.
struct AttachmentDownloadCallbacks {
    using RequestPtr = std::shared_ptr<AsyncGetAttachmentRequest>;
    std::function<void(const RequestPtr&, const QByteArray&)> data;
    std::function<void(const RequestPtr&)> success;
    std::function<void(const RequestPtr&, const fnd::Error&)> failure;
    std::function<void(const RequestPtr&)> cancelled;
    std::function<void(const RequestPtr&, float)> progress;
};

class ControllerServices {
public:
    virtual ~ControllerServices() = default;

    // The client-change push service: pending changes must be sent again.
    virtual void registerClientChangeOccurred() {}
    // The attachment download service: prefetch these new attachments.
    virtual void queuePrefetchRequestsForFileAttachments(const std::vector<std::shared_ptr<FileAttachment>>&,
                                                         const QString& /*accountId*/) {}
    // The attachment download service: a user's download of one attachment, queued at once (the
    // download operation, null when there is no service); cancels.
    virtual std::shared_ptr<fnd::Operation>
    queueUserRequestForFileAttachment(const std::shared_ptr<FileAttachment>&, AttachmentDownloadCallbacks,
                                      const QString& /*accountId*/) {
        return nullptr;
    }
    virtual void cancelDownloadOperation(const std::shared_ptr<fnd::Operation>&) {}
    virtual void cancelDownloadOperationWithFileAttachmentId(const store::ManagedObjectID&) {}
    // Analytics: a Sync failed with this status name.
    virtual void sendSyncFailureEventWithDescription(const QString& /*description*/) {}
    // Writers of a contacts or calendar collection of a Sync reply (the contacts and calendar
    // models install theirs); the default writes nothing.
    virtual void processSyncContactsResponse(const SyncCollection&, const SyncRequestProtocol&,
                                             const std::shared_ptr<Folder>&) {}
    virtual void processSyncCalendarResponse(const SyncCollection&, const SyncRequestProtocol&,
                                             const std::shared_ptr<Folder>&) {}
    // Sync requests of contacts and calendar folders (none by default: such folders are not asked).
    virtual std::shared_ptr<SyncRequestProtocol>
    buildSyncRequestForContactsFolder(const std::shared_ptr<Folder>&, qint64 /*windowSize*/,
                                      quint64 /*available*/, bool* /*hasMore*/) {
        return nullptr;
    }
    virtual std::shared_ptr<SyncRequestProtocol>
    buildSyncRequestForCalendarFolder(const std::shared_ptr<Folder>&, qint64 /*windowSize*/,
                                      quint64 /*available*/, bool* /*hasMore*/) {
        return nullptr;
    }

    static std::shared_ptr<ControllerServices> shared();
    // Null puts the defaults back.
    static void install(std::shared_ptr<ControllerServices> services);
};
