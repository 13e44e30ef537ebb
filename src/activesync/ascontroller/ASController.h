// ASController: the one process-wide object between the application and the per-account ActiveSync
// engines. It keeps the registry of the accounts whose ActiveSync work runs, one ASAccount per
// account id, each holding what every operation of that account shares: the engine, the outstanding
// Ping, the account's sync lock and waiting-sync count, the folders being synced and the error state
// (normal, authentication lockdown, throttled).
//
// Facets, one file each:
//   - the registry, error states, 451 redirects and re-provisioning (ASController.cpp);
//   - the content sync cycle and its requests and replies (ASController+Sync.cpp,
//     ASController+SyncRequests.cpp), with the mail writer (EmailSyncResponseHandler) and the mail
//     change builder (EmailFolderChangeBuilder);
//   - the Ping long-poll (ASController+Ping.cpp);
//   - the folder hierarchy sync (ASController+FolderSync.cpp) and pending moves
//     (ASController+MoveItems.cpp).
//
// Every member is thread-safe: the registry is guarded by one recursive lock, each account by its own.
#pragma once

#include "ews_activesync_shared/EWSActiveSyncUtils.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Error.h"
#include "util/TimedWorker.h"

#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class ActiveSyncEngine;
class AsyncOperationHandle;
class AsyncSendMailRequest;
class AsyncGetAttachmentRequest;
class AsyncOperationRequest;
class SettingsOofCore;
class Parser;
class SettingsResponse;
class DeviceProperties;
class EmailSyncRequest;
class Folder;
struct ServerAccountInfo;
class ServerCapabilities;
struct SyncCollection;
class SyncRequestProtocol;
class SyncResponse;
class TKExchangeAccount;
class TKTimer;
class FileAttachment;

struct AttachmentDownloadCallbacks;

namespace store {
class ManagedObjectContext;
}
namespace fnd {
class Operation;
}

// How a content sync treats the ping.
enum PingManagement : int {
    PingManagementNone = 0,
    PingManagementCancel = 1,
    PingManagementCancelAndRestart = 2,
};

enum SyncMode : int {
    SyncModeForeground = 0,
    SyncModeBackground = 1,
};

// How the system woke the application for a background fetch.
enum BackgroundModeType : int {
    BackgroundModeTypeBackgroundFetch = 0,
    BackgroundModeTypePushNotification = 1,
};

// The controller's own errors (domain "ascontroller"); the user info holds only the description.
namespace ASControllerErrors {
inline constexpr auto kDomain = u"ascontroller";
fnd::Error controllerAccountNotFoundError();        // 2
fnd::Error controllerCoreDataError();               // 3
fnd::Error controllerInvalidParametersError();      // 7
fnd::Error controllerAccountInAuthLockdownError();  // 10
fnd::Error controllerFileAttachmentDownloadError(); // 11
fnd::Error controllerNetworkError();                // 12
fnd::Error controllerNoFetchedItemsError();         // 13
fnd::Error controllerDraftsFolderSyncError();       // 14
bool isControllerNotFoundError(const fnd::Error& error);
bool isControllerAuthLockdownError(const fnd::Error& error);
} // namespace ASControllerErrors

class ASAccount : public std::enable_shared_from_this<ASAccount> {
public:
    explicit ASAccount(QString accountId);
    ~ASAccount();

    QString accountId() const;
    std::shared_ptr<ActiveSyncEngine> engine() const;
    void setEngine(std::shared_ptr<ActiveSyncEngine> engine);

    quint64 accountErrorState() const;
    // Any state other than throttled also stops the auto-reset timer and clears the recovery date.
    void setAccountErrorState(quint64 state);
    std::optional<fnd::Date> throttledStateRecoveryDate() const;
    bool hasAutoResetTimer() const;
    // Only an HTTP 503 throttling error with a Retry-After in the future changes the state (to
    // throttled, with the timer armed for the recovery date).
    void updateAccountStateWithError(const fnd::Error& error);
    void startAutoResetAccountStateTimerForState(quint64 state);
    void onAutoResetAccountStateTimerFiredForState(quint64 state);

    bool accountBeingSynced() const { return accountBeingSynced_.load(); }
    void setAccountBeingSynced(bool value) { accountBeingSynced_.store(value); }

    void addFolderIdsToFoldersBeingSynced(const QStringList& folderIds);
    void removeFolderIdsFromFoldersBeingSynced(const QStringList& folderIds);
    bool isFolderBeingSynced(const QString& folderId) const;
    QStringList foldersBeingSynced() const;

    std::shared_ptr<AsyncOperationHandle> pingRequest() const;
    void setPingRequest(std::shared_ptr<AsyncOperationHandle> handle);
    // Clears the Ping request only while it is `handle`.
    void clearPingRequestIf(const std::shared_ptr<AsyncOperationHandle>& handle);

    quint64 backgroundFetchCallbackCount() const { return backgroundFetchCallbackCount_.load(); }
    void incrementBackgroundFetchCallbackCount() { ++backgroundFetchCallbackCount_; }

    std::recursive_mutex& accountSyncLock() { return accountSyncLock_; }
    // Each returns the count after the change.
    quint64 incrementWaitingThreadCount() { return ++waitingSyncThreadCount_; }
    quint64 decrementWaitingThreadCount() { return --waitingSyncThreadCount_; }
    quint64 waitingSyncThreadCount() const { return waitingSyncThreadCount_.load(); }

    // The ping's back-off after a 409 (seconds; 0 when none is running).
    double pingConflictBackoff() const;
    void setPingConflictBackoff(double seconds);

private:
    mutable std::recursive_mutex lock_;
    QString accountId_;
    std::shared_ptr<ActiveSyncEngine> engine_;
    quint64 accountErrorState_ = AccountErrorStateNormal;
    std::optional<fnd::Date> throttledStateRecoveryDate_;
    std::shared_ptr<TKTimer> autoResetAccountStateTimer_;
    std::shared_ptr<AsyncOperationHandle> pingRequest_;
    double pingConflictBackoff_ = 0;

    std::atomic<bool> accountBeingSynced_{false};
    mutable std::recursive_mutex foldersLock_;
    QStringList foldersBeingSynced_;
    std::atomic<quint64> backgroundFetchCallbackCount_{0};
    std::recursive_mutex accountSyncLock_;
    std::atomic<quint64> waitingSyncThreadCount_{0};
};

class ASController {
public:
    // Made once, on first use.
    static ASController& sharedInstance();

    // ---- Registry ----
    // Builds and registers the engine of a stored account (password from the credential vault).
    static void createControllerAndEngineForAccount(const std::shared_ptr<TKExchangeAccount>& account,
                                                    const QString& deviceId);
    void createEngineWithAccountId(const QString& accountId, const ServerAccountInfo& accountInfo,
                                   std::shared_ptr<const DeviceProperties> deviceProperties,
                                   const QString& supportedServerVersions,
                                   const QString& supportedServerCommands, const QString& serverType,
                                   const QString& serverVersion, const QString& policyKey, bool irmEnabled);
    // The new engine; null when the account was registered already (its engine is re-initialised).
    std::shared_ptr<ActiveSyncEngine> coreCreateAndStoreEngineInstanceWithAccountId(
        const QString& accountId, const ServerAccountInfo& accountInfo,
        std::shared_ptr<const DeviceProperties> deviceProperties,
        const std::shared_ptr<const ServerCapabilities>& serverCapabilities, const QString& serverType,
        const QString& serverVersion, const QString& policyKey, bool irmEnabled);
    // Sets the engine of the registered account, or registers the account with it.
    void registerEngineInstanceForAccountId(const QString& accountId,
                                            std::shared_ptr<ActiveSyncEngine> engine);
    // Takes a registration back: the account leaves the registry when it still carries `engine` (an
    // account set-up whose account could not be stored). False when there was nothing to take back.
    bool withdrawEngineInstanceForAccountId(const QString& accountId,
                                            const std::shared_ptr<ActiveSyncEngine>& engine);
    // The registered account with that id; null for an empty id or an unknown one.
    std::shared_ptr<ASAccount> accountWithId(const QString& accountId) const;
    // The registered account with that id, ready for a request to its server: null, with the error
    // set and the reason logged, when the account is unknown or has no engine (account not found) or
    // is in authentication lockdown.
    std::shared_ptr<ASAccount> accountForRequest(const QString& accountId, fnd::Error* error) const;
    std::shared_ptr<ActiveSyncEngine> engineInstanceForAccountId(const QString& accountId) const;
    // The engine's negotiated protocol version; 0 for an unregistered account.
    double activeSyncProtocolVersionForExchangeAccountId(const QString& accountId) const;
    void changeCredentialsForEngineWithAccountId(const QString& accountId, const QString& username,
                                                 const QString& domain, const QString& password);
    bool setAcceptAllSSLCertificatesForAccountId(const QString& accountId, bool acceptAll, fnd::Error* error);

    // ---- Error states ----
    void reportAuthFailedErrorForAccountId(const QString& accountId);
    void clearAuthErrorStateForAccountId(const QString& accountId);
    void clearThrottledStateForAccountId(const QString& accountId);
    void updateAccountStateWithId(const QString& accountId, const fnd::Error& error);
    fnd::Error checkAndReturnUserPresentableError(const fnd::Error& error, const QString& accountId) const;
    void processHttpServiceUnavailableError(const fnd::Error& error, const QString& accountId);
    // Stores the redirect's address on the account and the engine. A redirect from https to plain
    // http, or to a host outside the domain (HostDomain::isRedirectWithinDomain: the account's
    // server and its primary address), is refused: nobody can be asked here (logged; both stay on
    // the old address).
    void processHttp451RedirectError(const fnd::Error& error, const QString& accountId);
    // Provision and its acknowledgement through the engine; the account's policies and keys updated.
    static bool recoverFromProvisionError(const std::shared_ptr<ActiveSyncEngine>& engine,
                                          const std::shared_ptr<TKExchangeAccount>& account,
                                          fnd::Error* error);
    // The same; a failure posts the unable-to-provision notification.
    static bool processProvisionFailedError(const std::shared_ptr<ActiveSyncEngine>& engine,
                                            const std::shared_ptr<TKExchangeAccount>& account);

    // ---- Network-activity indicator ----
    void showNetworkActivityIndicator();
    void hideNetworkActivityIndicator();

    // ---- Content sync ----
    bool syncFolderContentForAccountId(const QString& accountId, const QStringList& folderIds,
                                       bool* dataReceived, fnd::Error* error);
    void performBackgroundSyncForFolderId(const QString& folderId, const QString& accountId);
    void asyncSyncAutoUpdateFoldersForAccount(const QString& accountId);
    BackgroundFetchResult syncBackgroundFetchFoldersForAccountId(const QString& accountId,
                                                                 PingManagement pingManagement,
                                                                 SyncMode syncMode, double startTime);
    bool isFolderBeingSynced(const QString& folderId, const QString& accountId) const;
    bool isAccountBeingSynced(const QString& accountId) const;
    bool coreSyncFolders(QStringList folderIds, const QString& accountId,
                         const std::shared_ptr<ActiveSyncEngine>& engine, PingManagement pingManagement,
                         SyncMode syncMode, bool* dataReceived, double startTime, fnd::Error* error);

    // ---- Sync requests and replies ----
    using SyncMap = std::map<QString, std::shared_ptr<SyncRequestProtocol>>;
    static SyncMap buildSyncMapForFolderIds(const QStringList& folderIds, SyncMode syncMode,
                                            const QString& accountId,
                                            const std::shared_ptr<store::ManagedObjectContext>& context,
                                            bool* moreClientChanges);
    static std::shared_ptr<SyncRequestProtocol> syncRequestForFolder(const std::shared_ptr<Folder>& folder,
                                                                     SyncMode syncMode,
                                                                     quint64 availableChangeCommands,
                                                                     bool* hasMoreClientChanges);
    static std::shared_ptr<EmailSyncRequest>
    buildSyncRequestForEmailFolder(const std::shared_ptr<Folder>& folder, qint64 windowSize,
                                   const std::shared_ptr<store::ManagedObjectContext>& context,
                                   quint64 availableChangeCommands, bool* hasMoreChanges);
    static qint64 syncWindowForMailWithSyncMode(SyncMode mode);
    static qint64 syncWindowForContactsWithSyncMode(SyncMode mode);
    static qint64 syncWindowForCalendarWithSyncMode(SyncMode mode);
    // The map's requests, highest folder priority first (Inbox 2, contacts and calendar 1, other 0).
    static std::vector<std::shared_ptr<const SyncRequestProtocol>>
    foldersSortedByPriority(const SyncMap& map);
    void processSyncResponse(const SyncResponse& response, const QStringList& folderIds,
                             const SyncMap& syncMap, const std::shared_ptr<TKExchangeAccount>& account,
                             bool* moreAvailable, QStringList* completedFolders, fnd::Error* error,
                             QStringList* foldersRetried = nullptr);
    void processSyncResponseForCollection(const SyncCollection& collection,
                                          const std::shared_ptr<SyncRequestProtocol>& request,
                                          const std::shared_ptr<TKExchangeAccount>& account,
                                          std::vector<std::shared_ptr<FileAttachment>>* fileAttachments,
                                          bool* moreAvailable, QStringList* foldersRetried = nullptr);
    bool processFolderSyncFailureWithSyncStatus(qint64 status, const std::shared_ptr<Folder>& folder);
    bool processGlobalSyncFailureWithSyncWbxmlStatus(qint64 status,
                                                     const std::shared_ptr<TKExchangeAccount>& account);
    static void performSyncNoDataResponseTasksForSyncMap(const SyncMap& syncMap,
                                                         const std::shared_ptr<TKExchangeAccount>& account);

    // ---- Folder bookkeeping ----
    static void setPendingSyncFlagOnFolderIds(const QStringList& folderIds, bool value,
                                              const QString& accountId,
                                              const std::shared_ptr<store::ManagedObjectContext>& context);
    static void setSyncDateForFolderIds(const QStringList& folderIds, const QString& accountId,
                                        fnd::Date date,
                                        const std::shared_ptr<store::ManagedObjectContext>& context);
    static QStringList nextBatchOfSyncFolderIdsForCurrent(const QStringList& current,
                                                          const QStringList& completed);

    // ---- Ping ----
    void asyncPingFoldersForAccountId(const QString& accountId);
    void cancelPingForAccountId(const QString& accountId);
    const fnd::DispatchQueuePtr& pingDispatchQueue() const { return pingDispatchQueue_; }

    // ---- Folder hierarchy and moves ----
    bool syncFolderListForAccountId(const QString& accountId, fnd::Error* error);
    bool pushPendingMoveItemRequestsForASAccount(const std::shared_ptr<ASAccount>& account,
                                                 const std::shared_ptr<store::ManagedObjectContext>& context,
                                                 fnd::Error* error);
    bool pushPendingMoveItemRequestsForAccountId(const QString& accountId,
                                                 const std::shared_ptr<store::ManagedObjectContext>& context,
                                                 fnd::Error* error);

    // ---- Commands ----
    // Starts a prepared send; the request's own callbacks receive the outcome (access-denied,
    // provisioning and 177 statuses as errors). Null with an error when refused (no callback runs).
    std::shared_ptr<AsyncOperationHandle>
    asyncSendMailForAccountId(const QString& accountId, const std::shared_ptr<AsyncSendMailRequest>& request,
                              fnd::Error* error);
    // Synchronous MeetingResponse; whether the server accepted it.
    bool sendMeetingResponseForExchangeAccountId(const QString& accountId, qint64 response,
                                                 const QString& folderId, const QString& requestId,
                                                 const QString& instanceId);

    // Settings: out-of-office read and set (callbacks optional, called on the main queue) and the
    // refresh of the account's rights-management templates.
    using SettingsCallback = std::function<void(const std::shared_ptr<AsyncOperationRequest>&,
                                                const std::shared_ptr<SettingsResponse>&)>;
    using SettingsFailureCallback =
        std::function<void(const std::shared_ptr<AsyncOperationRequest>&, const fnd::Error&)>;
    std::shared_ptr<AsyncOperationHandle> requestAsyncOutOfOffice(SettingsCallback success,
                                                                  SettingsFailureCallback failure,
                                                                  const QString& accountId,
                                                                  fnd::Error* error);
    std::shared_ptr<AsyncOperationHandle>
    setOutOfOfficeAsync(const std::shared_ptr<SettingsOofCore>& settings, SettingsCallback success,
                        SettingsFailureCallback failure, const QString& accountId, fnd::Error* error);
    std::shared_ptr<AsyncOperationHandle>
    coreAsyncSettingsRequest(const std::shared_ptr<SettingsOofCore>& settings, bool requestOofSettings,
                             SettingsCallback success, SettingsFailureCallback failure,
                             const QString& accountId, fnd::Error* error);
    // The stored templates are replaced on a reply of status 1 only; any other status keeps them and
    // ends in the failure callback.
    std::shared_ptr<AsyncOperationHandle>
    requestAsyncRightsManagementTemplates(SettingsCallback success, SettingsFailureCallback failure,
                                          const QString& accountId, fnd::Error* error);

    // Recipient resolution: availability from protocol 14.0 (callbacks on the main queue), and the
    // certificates of one address (on the engine's queue).
    std::shared_ptr<AsyncOperationHandle> asyncResolveRecipientsForAccountId(
        const QString& accountId, const QStringList& recipients, fnd::Date startTime, fnd::Date endTime,
        std::function<void(const std::shared_ptr<AsyncOperationRequest>&, const std::shared_ptr<Parser>&)>
            success,
        std::function<void(const std::shared_ptr<AsyncOperationRequest>&, const fnd::Error&)> failure,
        fnd::Error* error);
    using AvailabilityCallback = std::function<void(const QStringList&, const QMap<QString, QString>&)>;
    using AvailabilityFailureCallback = std::function<void(const QStringList&, const fnd::Error&)>;
    // One merged free/busy string per resolved address.
    std::shared_ptr<AsyncOperationHandle>
    requestAvailabilitySlotsFromServer(AvailabilityCallback success, AvailabilityFailureCallback failure,
                                       const QString& accountId, const QStringList& invitees,
                                       fnd::Date startTime, fnd::Date endTime, fnd::Error* error);
    std::shared_ptr<AsyncOperationHandle> asyncLookupGalCertificatesForAccountId(
        const QString& accountId, const QString& address,
        std::function<void(const std::shared_ptr<AsyncOperationRequest>&, const std::shared_ptr<Parser>&)>
            success,
        std::function<void(const std::shared_ptr<AsyncOperationRequest>&, const fnd::Error&)> failure,
        fnd::Error* error);
    // ItemOperations EmptyFolderContents; callbacks (first argument always null) on the main queue.
    std::shared_ptr<AsyncOperationHandle> emptyFolderContentsForFolderId(
        const QString& folderId, const QString& accountId, bool deleteSubfolders,
        std::function<void(const std::shared_ptr<AsyncOperationRequest>&, const std::shared_ptr<Parser>&)>
            success,
        std::function<void(const std::shared_ptr<AsyncOperationRequest>&, const fnd::Error&)> failure,
        fnd::Error* error);
    // OPTIONS with other credentials than the account's; the account is not changed.
    std::shared_ptr<AsyncOperationHandle> checkDomainCredentials(
        const QString& username, const QString& domain, const QString& password, const QString& accountId,
        std::function<void(const std::shared_ptr<void>&, const std::shared_ptr<ServerCapabilities>&)> success,
        std::function<void(const std::shared_ptr<void>&, const fnd::Error&)> failure, fnd::Error* error);

    using RequestSuccessCallback =
        std::function<void(const std::shared_ptr<AsyncOperationRequest>&, const std::shared_ptr<Parser>&)>;
    using RequestFailureCallback =
        std::function<void(const std::shared_ptr<AsyncOperationRequest>&, const fnd::Error&)>;
    // The asynchronous MeetingResponse (1 accept, 2 tentative, 3 decline); the reply goes to the
    // caller unexamined. A missing callback is refused with code 7.
    std::shared_ptr<AsyncOperationHandle>
    asyncSendMeetingResponseForExchangeAccountId(const QString& accountId, qint64 meetingResponseStatus,
                                                 const QString& folderId, const QString& requestId,
                                                 const QString& instanceId, RequestSuccessCallback success,
                                                 RequestFailureCallback failure, fnd::Error* error);
    std::shared_ptr<AsyncOperationHandle> asyncCoreSendMeetingResponseForAccount(
        const std::shared_ptr<ASAccount>& account, qint64 meetingResponseStatus, const QString& folderId,
        const QString& requestId, const QString& instanceId, RequestSuccessCallback success,
        RequestFailureCallback failure, fnd::Error* error);

    // One attachment request of a download operation (ItemOperations from 14.0, GetAttachment below):
    // a success clears the throttled state, a failure is converted for the user (a throttle error
    // keeps its throttle marker) after the account's state is updated.
    std::shared_ptr<AsyncOperationHandle>
    getAttachmentForAccountId(const QString& accountId,
                              const std::shared_ptr<AsyncGetAttachmentRequest>& request, fnd::Error* error);
    void reportAuthFailedErrorDuringAttachmentDownloadWithAccountId(const QString& accountId);
    // A user's download of one attachment, queued in the attachment download service for an account
    // with a running engine; null with controllerAccountNotFoundError otherwise (nothing queued).
    std::shared_ptr<fnd::Operation> getAttachmentAsync(const std::shared_ptr<FileAttachment>& attachment,
                                                       AttachmentDownloadCallbacks callbacks,
                                                       const QString& accountId, fnd::Error* error);
    void cancelAttachmentDownload(const std::shared_ptr<fnd::Operation>& operation);

    // ---- Background fetch ----
    // Syncs the account's auto-refresh folders within 29 s of the system's call; makes way for a
    // running sync; the completion gets the result once, on the main queue; one line per call goes
    // to "TvnLog_backgroundFetchSchedule.csv" in the logs folder.
    void asyncPerformBackgroundFetchForAccount(const QString& accountId, fnd::Date systemCallbackTimeDate,
                                               double systemCallbackTimeAbsolute, BackgroundModeType mode,
                                               std::function<void(BackgroundFetchResult)> completionHandler);
    void incrementBackgroundFetchCountForAccount(const QString& accountId);
    static QString resultStringForBackgroundFetchResult(quint64 result);
    // The log file opened for appending; emptied first when larger than 102400 bytes. Null when it
    // cannot be opened.
    static std::shared_ptr<class QFile> createOrOpenBackgroundFetchLogFile();
    static QString backgroundFetchLogFilePath();
    // Waits until every line asked for so far is written (tests).
    void flushBackgroundFetchLog();
    // Opens the log file again (after the logs folder moved: tests).
    void reopenBackgroundFetchLog();

    // ItemOperations Fetch of one message (email format 0 HTML, 1 plain text); both callbacks are
    // required; the reply goes to the caller unexamined.
    std::shared_ptr<AsyncOperationHandle>
    asyncFetchMailItemForAccountId(const QString& accountId, const QString& serverId, const QString& folderId,
                                   bool removeIRMProtection, bool irmEnabled, bool smimeEnabled,
                                   qint32 emailFormat, RequestSuccessCallback success,
                                   RequestFailureCallback failure, fnd::Error* error);
    std::shared_ptr<AsyncOperationHandle>
    asyncFetchMailSearchResultForAccountId(const QString& accountId, const QString& searchLongId,
                                           bool removeIRMProtection, bool irmEnabled, bool smimeEnabled,
                                           qint32 emailFormat, RequestSuccessCallback success,
                                           RequestFailureCallback failure, fnd::Error* error);
    std::shared_ptr<AsyncOperationHandle>
    coreAsyncFetchMailItemForAccount(const QString& accountId,
                                     const std::shared_ptr<class AsyncFetchMailItemRequest>& fetchRequest,
                                     fnd::Error* error);

    // ItemOperations Fetch of one calendar item (both callbacks, the server id and the folder id are
    // required): the stored item is filled from the reply and saved before success is called, on
    // the engine's queue; a failure after the reply leaves the stored item as it was.
    std::shared_ptr<AsyncOperationHandle>
    asyncFetchCalendarItemForAccount(const QString& accountId, const QString& serverId,
                                     const QString& folderId, RequestSuccessCallback success,
                                     RequestFailureCallback failure, fnd::Error* error);

    // ---- Server search ----
    using GalSearchSuccessCallback = std::function<void(const std::shared_ptr<AsyncOperationRequest>&,
                                                        const std::shared_ptr<class GalResponse>&)>;
    // Stored searches: (search identifier, hits in this reply, total on the server).
    using StoredSearchSuccessCallback = std::function<void(const QString&, qint64, qint64)>;
    using StoredSearchFailureCallback = std::function<void(const fnd::Error&)>;
    // Directory search; `limit` is sent as the last index of the range. Callbacks on the engine's
    // queue.
    std::shared_ptr<AsyncOperationHandle>
    asyncSearchGalForAccountId(const QString& accountId, const QString& searchTarget, qint64 startIndex,
                               qint64 limit, bool returnPicture, GalSearchSuccessCallback success,
                               RequestFailureCallback failure, fnd::Error* error);
    // Directory search whose hits are stored as contact search results under `searchUID`; callbacks
    // on the main queue. A missing callback is refused with code 7.
    std::shared_ptr<AsyncOperationHandle>
    asyncSearchGalPersistentWithAccountId(const QString& accountId, const QString& searchTarget,
                                          const QString& searchUID, qint64 startIndex, qint64 endIndex,
                                          bool returnPicture, StoredSearchSuccessCallback success,
                                          StoredSearchFailureCallback failure, fnd::Error* error);
    // Mailbox search over one folder (or one conversation of it) whose hits are stored as message
    // search results under `searchUID`, replacing stored hits of the same long ids; callbacks on the
    // main queue. A missing callback is refused with code 7.
    std::shared_ptr<AsyncOperationHandle> asyncSearchMailForAccount(
        const QString& accountId, const QString& folderId, const QString& conversationId,
        const QString& searchString, const QString& searchUID, qint64 searchStartIndex, qint64 searchEndIndex,
        StoredSearchSuccessCallback success, StoredSearchFailureCallback failure, fnd::Error* error);
    // The oldest received date a mailbox search may return under the "maxSearchWindow" policy (1: 90
    // days, 2: 6 months, 3: a year); nothing for any other value.
    static std::optional<fnd::Date> emailDateReceivedFromMaxEmailSearchWindow();

    // Tests: an empty registry.
    void removeAllAccountsForTesting();
    // Tests: run on the ping queue after a Ping has been started and before its handle is stored
    // (set while no Ping is being issued).
    void setAfterPingStartedForTesting(std::function<void()> hook) {
        afterPingStartedForTesting_ = std::move(hook);
    }

private:
    ASController();

    void handleSyncError(const fnd::Error& error, const std::shared_ptr<TKExchangeAccount>& account,
                         const std::shared_ptr<ASAccount>& activeSyncAccount);
    void processSyncErrorWithError(const fnd::Error& error,
                                   const std::shared_ptr<ASAccount>& activeSyncAccount,
                                   const std::shared_ptr<TKExchangeAccount>& account);
    void issuePing(const QString& accountId);
    bool pingSuccessHandler(const QString& accountId, const std::shared_ptr<ActiveSyncEngine>& engine,
                            const QStringList& requestFolderIds,
                            const std::shared_ptr<class PingResponse>& reply);
    bool pingFailureHandler(const QString& accountId, const std::shared_ptr<ActiveSyncEngine>& engine,
                            const QStringList& requestFolderIds, const fnd::Error& error);

    mutable std::recursive_mutex registryLock_;
    std::vector<std::shared_ptr<ASAccount>> accounts_;
    fnd::DispatchQueuePtr pingDispatchQueue_;
    std::function<void()> afterPingStartedForTesting_;
    fnd::DispatchQueuePtr backgroundFetchLogQueue_;
    std::shared_ptr<class QFile> backgroundFetchLogFileHandle_; // used on the log queue only
};

// Sends the ping-expired notification after setting the folders' sync date to now.
void sendPingExpiredOrCancelledNotificationForFolderIds(const QStringList& folderIds,
                                                        const QString& accountId);
