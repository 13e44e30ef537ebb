// What the account controller asks of areas that come later or sit above it, through small
// interfaces whose defaults do nothing until those areas install their own:
//   - NotificationDispatcher: the application-wide notifications the sync posts (main queue, only
//     for the logged-on account, user-info keys "key_accountid" and "key_folderids");
//   - ControllerServices: the client-change push flag, attachment prefetch and user downloads,
//     analytics of sync failures, the writers of contacts and calendar collections, and the
//     organiser's meeting mails.
// Every call the controller makes through these is observable by tests (an installed recorder).
#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"
#include "platform/store/ObjectID.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AsyncGetAttachmentRequest;
class CalendarItem;
class FileAttachment;
namespace fnd {
class Operation;
}
class Folder;
struct SyncCollection;
class SyncRequestProtocol;
namespace store {
class ManagedObjectContext;
}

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
// A message queued by the user could not be sent (the outbox).
inline constexpr auto kSendMailError = u"kNotificationSendMailError";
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
void postSendMailFailedNotificationForAccountId(const QString& accountId);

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
    // Writers of a contacts or calendar collection of a Sync reply; by default the contacts and
    // calendar sync response handlers.
    virtual void processSyncContactsResponse(const SyncCollection& collection,
                                             const SyncRequestProtocol& request,
                                             const std::shared_ptr<Folder>& folder);
    virtual void processSyncCalendarResponse(const SyncCollection& collection,
                                             const SyncRequestProtocol& request,
                                             const std::shared_ptr<Folder>& folder);
    // Sync requests of contacts and calendar folders with the folder's client changes cut to
    // `available` change commands; by default the contacts and calendar request builders.
    virtual std::shared_ptr<SyncRequestProtocol>
    buildSyncRequestForContactsFolder(const std::shared_ptr<Folder>& folder, qint64 windowSize,
                                      quint64 available, bool* hasMore);
    virtual std::shared_ptr<SyncRequestProtocol>
    buildSyncRequestForCalendarFolder(const std::shared_ptr<Folder>& folder, qint64 windowSize,
                                      quint64 available, bool* hasMore);
    // The reminder scheduler: the local notifications of a series or single item (rescheduled:
    // the old ones replaced), of every item of a server id, and of one stored occurrence.
    virtual void scheduleNotificationsForNonOccurrenceCalendarItem(const std::shared_ptr<CalendarItem>&,
                                                                   bool /*reschedule*/) {}
    virtual void deleteNotificationsForItemId(const QString& /*itemId*/) {}
    virtual void deleteNotificationForMeetingWithObjectId(const QString& /*objectUri*/,
                                                          const QString& /*accountId*/) {}
    // The organiser's meeting mails once the server accepted a calendar change: the invitation to
    // a new meeting, the update, the cancellation (an instance id names one occurrence). None by
    // default.
    virtual void postNotificationEmailForAddedMeeting(const std::shared_ptr<CalendarItem>&,
                                                      const std::shared_ptr<store::ManagedObjectContext>&) {}
    virtual void postNotificationEmailForEditedMeeting(const std::shared_ptr<CalendarItem>&,
                                                       std::optional<fnd::Date> /*instanceId*/,
                                                       const std::shared_ptr<store::ManagedObjectContext>&) {}
    virtual void
    postNotificationEmailForCancelledMeeting(const std::shared_ptr<CalendarItem>&,
                                             std::optional<fnd::Date> /*instanceId*/,
                                             const std::shared_ptr<store::ManagedObjectContext>&) {}

    static std::shared_ptr<ControllerServices> shared();
    // Null puts the defaults back.
    static void install(std::shared_ptr<ControllerServices> services);
};
