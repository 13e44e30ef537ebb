// The registry of accounts, the controller's errors, the account error states (authentication
// lockdown, throttled with its automatic reset), HTTP 451 redirects and re-provisioning.
#include "activesync/ascontroller/ASController.h"

#include "activesync/ascontroller/ControllerServices.h"
#include "activesync/commands/ProvisionParser.h"
#include "activesync/commands/ProvisionRequest.h"
#include "activesync/engine/ActiveSyncEngine.h"
#include "activesync/engine/EasErrors.h"
#include "activesync/engine/ResponseHeaders.h"
#include "activesync/engine/ServerCapabilities.h"
#include "ews_activesync_shared/AsyncOperationHandle.h"
#include "ews_activesync_shared/EWSActiveSyncUtils.h"
#include "ews_activesync_shared/HostDomain.h"
#include "ews_activesync_shared/ServerNameParser.h"
#include "logging/TvnLog.h"
#include "management/bridge/ZulManager.h"
#include "management/credentials/SecureCredentialManager.h"
#include "management/features/FeatureManager.h"
#include "net/http/HQHTTPRequest.h"
#include "platform/foundation/NotificationCenter.h"
#include "store/ActiveSyncPolicies.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "util/TKTimer.h"

#include <algorithm>

using namespace Qt::StringLiterals;

// ---- Errors ----

namespace ASControllerErrors {

namespace {
// The description is read as Latin-1, so the texts below have to stay within that character set.
// Code and domain together identify the error.
fnd::Error controllerError(qint64 code, const char* description) {
    return fnd::Error::withDescription(QString::fromUtf16(kDomain), code, QString::fromLatin1(description));
}
} // namespace

// Code 2 is tested again in isControllerNotFoundError, so the two have to change together.
fnd::Error controllerAccountNotFoundError() {
    return controllerError(2,
                           "The specified AccountId was not found as a running engine instance. This would "
                           "indicate a failure to instantiate the engine instance for this account.");
}
fnd::Error controllerCoreDataError() {
    return controllerError(3, "There was an error writing to or reading from the core data database");
}
fnd::Error controllerInvalidParametersError() {
    return controllerError(7, "Invalid parameters were passed to a function call. The logs further up will "
                              "likely contain the specific parameter that was invalid.");
}
// Handed out by accountForRequest before anything is sent. Code 10 is repeated in
// isControllerAuthLockdownError.
fnd::Error controllerAccountInAuthLockdownError() {
    return controllerError(10, "The specified AccountId is in an auth lockdown. This means that no network "
                               "requests are being sent because to do so may lock the account out on the "
                               "server. A valid password must first be provided so that communication can "
                               "occur.");
}
fnd::Error controllerFileAttachmentDownloadError() {
    return controllerError(11,
                           "There was an erorr downloading a file attachment. The logs above this line will "
                           "likely contain the specific error.");
}
fnd::Error controllerNetworkError() {
    return controllerError(12, "A network error was encountered.");
}
fnd::Error controllerNoFetchedItemsError() {
    return controllerError(13,
                           "No responses were returned for the ItemOperations fetch command to return the "
                           "calendar item");
}
fnd::Error controllerDraftsFolderSyncError() {
    return controllerError(
        14, "Ignore this error. Drafts Sync has been disabled until AS16.0 is fully supported.");
}
// The domain is compared as well because a code is unique only within its domain: a 2 from another
// layer is a different error.
bool isControllerNotFoundError(const fnd::Error& error) {
    return error.code() == 2 && error.domain() == QString::fromUtf16(kDomain);
}
bool isControllerAuthLockdownError(const fnd::Error& error) {
    return error.code() == 10 && error.domain() == QString::fromUtf16(kDomain);
}

} // namespace ASControllerErrors

// ---- ASAccount ----

ASAccount::ASAccount(QString accountId)
    : accountId_(std::move(accountId)) {}

// The timer's callback holds only a weak pointer, so an account can be destroyed while its timer
// is pending. Cancelling keeps the timer from running on for nothing.
ASAccount::~ASAccount() {
    if (autoResetAccountStateTimer_)
        autoResetAccountStateTimer_->cancel();
}

QString ASAccount::accountId() const {
    std::lock_guard lock(lock_);
    return accountId_;
}

// Returns a shared owner, so the caller's engine stays alive if setEngine replaces it or the
// account is removed meanwhile. The lock covers the pointer, not the calls made on the engine
// afterwards.
std::shared_ptr<ActiveSyncEngine> ASAccount::engine() const {
    std::lock_guard lock(lock_);
    return engine_;
}

void ASAccount::setEngine(std::shared_ptr<ActiveSyncEngine> engine) {
    std::lock_guard lock(lock_);
    engine_ = std::move(engine);
}

quint64 ASAccount::accountErrorState() const {
    std::lock_guard lock(lock_);
    return accountErrorState_;
}

// Leaving the throttled state takes its timer and recovery date along; otherwise an old timer
// could later turn a newer state, such as an auth lockdown, back to normal. This setter supplies
// neither date nor timer, so the throttled state has to be entered through
// updateAccountStateWithError.
void ASAccount::setAccountErrorState(quint64 state) {
    std::lock_guard lock(lock_);
    accountErrorState_ = state;
    if (state != AccountErrorStateThrottled) {
        if (autoResetAccountStateTimer_)
            autoResetAccountStateTimer_->cancel();
        autoResetAccountStateTimer_.reset();
        throttledStateRecoveryDate_.reset();
    }
}

std::optional<fnd::Date> ASAccount::throttledStateRecoveryDate() const {
    std::lock_guard lock(lock_);
    return throttledStateRecoveryDate_;
}

// The pointer alone is not enough: a timer that was cancelled but is still held counts as none.
bool ASAccount::hasAutoResetTimer() const {
    std::lock_guard lock(lock_);
    return autoResetAccountStateTimer_ && !autoResetAccountStateTimer_->isCancelled();
}

// Turns a throttling error into a state with an end. With a Retry-After of 120 seconds the account
// is throttled until 120 seconds from now, and the timer then sets it back to normal. Without the
// header the delay is 0, the recovery date is not in the future, and the state stays as it was.
void ASAccount::updateAccountStateWithError(const fnd::Error& error) {
    TVN_LOG(TVNLOG_ERROR, u"%@ error.domain=%@, error.code=%ld, Error message=%@",
            u"Update account state for"_s, error.domain(), static_cast<long>(error.code()),
            error.localizedDescription());
    // Held to the end, including the call that starts the timer and takes lock_ again, so the lock
    // has to be one that its owner may take twice. For other threads, state, date and timer change
    // as one.
    std::lock_guard lock(lock_);
    if (!ErrorEasErrors::isActiveSyncServiceUnavailableErrorOfTypeThrottle(error))
        return;
    if (!FeatureManager::clientThrottlingHandlerEnhancement()) {
        TVN_LOG(TVNLOG_WARNING,
                u"Can't update account state to AccountErrorStateThrottled. Throttling handling "
                u"feature not enabled");
        return;
    }
    const auto retryAfter = DictionaryResponseHeaders::retryAfterHeaderValue(error.userInfo());
    const double seconds =
        retryAfter ? StringHttpResponse::numberFromHttpRetryAfterHeaderValue(*retryAfter) : 0.0;
    // Kept as a point in time rather than a delay, so that the time left can be worked out again
    // whenever it is needed.
    const fnd::Date recovery =
        fnd::Date::fromTimeIntervalSince1970(fnd::Date::now().timeIntervalSince1970() + seconds);
    if (recovery.timeIntervalSinceNow() > 0) {
        accountErrorState_ = AccountErrorStateThrottled;
        // Has to be stored before the timer is started, because the interval is computed from this
        // date. Without it the interval would be 0 and the throttling would end at once.
        throttledStateRecoveryDate_ = recovery;
        startAutoResetAccountStateTimerForState(AccountErrorStateNormal);
    } else {
        TVN_LOG(TVNLOG_WARNING, u"Can't set throttled state. Recovery date is in past. Recovery date - %@",
                recovery.timeIntervalSince1970());
    }
}

// Replaces a pending timer, so a second throttling reply moves the reset to the newer date and the
// earlier timer cannot end the state too soon.
void ASAccount::startAutoResetAccountStateTimerForState(quint64 state) {
    std::lock_guard lock(lock_);
    if (autoResetAccountStateTimer_)
        autoResetAccountStateTimer_->cancel();
    // Can be slightly negative if the date passes between the caller's check and this line, and is
    // therefore raised to 0 when the timer is created.
    const double interval =
        throttledStateRecoveryDate_ ? throttledStateRecoveryDate_->timeIntervalSinceNow() : 0;
    // A strong pointer would form a cycle from account to timer to callback and back, and keep the
    // account alive until the timer was dropped. weak_from_this needs an account owned by a
    // shared_ptr, as those made with make_shared for the registry are; for another one the
    // callback would do nothing.
    std::weak_ptr<ASAccount> weak = weak_from_this();
    autoResetAccountStateTimer_ = TKTimer::create(
        [weak, state] {
            if (const auto account = weak.lock())
                account->onAutoResetAccountStateTimerFiredForState(state);
        },
        std::max(0.0, interval), TKTimerDispositionOneShot);
    TVN_LOG(TVNLOG_INFO, u"Starting autoreset timer with interval - %f for state - %@", interval,
            EWSActiveSyncUtils::descriptionForAccountErrorState(state));
    autoResetAccountStateTimer_->start();
}

// Goes through the ordinary setter, which on the way to the normal state also drops the used timer
// and the recovery date. The setter takes lock_ a second time on this thread.
void ASAccount::onAutoResetAccountStateTimerFiredForState(quint64 state) {
    std::lock_guard lock(lock_);
    TVN_LOG(TVNLOG_INFO, u"Autoreset timer fired. Current state - %@ New state - %@",
            EWSActiveSyncUtils::descriptionForAccountErrorState(accountErrorState_),
            EWSActiveSyncUtils::descriptionForAccountErrorState(state));
    setAccountErrorState(state);
}

// An id may be in the list more than once, with one entry for each time it was added. The list has
// its own lock, so asking about folders does not wait for access to the engine or the error state.
void ASAccount::addFolderIdsToFoldersBeingSynced(const QStringList& folderIds) {
    std::lock_guard lock(foldersLock_);
    foldersBeingSynced_.append(folderIds);
}

// Takes away one entry per id and not every match: a folder added by two overlapping syncs counts
// as being synced until both have removed it. Additions and removals therefore have to be paired.
// An id that is not in the list changes nothing.
void ASAccount::removeFolderIdsFromFoldersBeingSynced(const QStringList& folderIds) {
    std::lock_guard lock(foldersLock_);
    for (const QString& id : folderIds)
        foldersBeingSynced_.removeOne(id);
}

bool ASAccount::isFolderBeingSynced(const QString& folderId) const {
    std::lock_guard lock(foldersLock_);
    return foldersBeingSynced_.contains(folderId);
}

// Returns a copy, so the caller can walk it without the lock, but it may be out of date as soon as
// it is returned.
QStringList ASAccount::foldersBeingSynced() const {
    std::lock_guard lock(foldersLock_);
    return foldersBeingSynced_;
}

std::shared_ptr<AsyncOperationHandle> ASAccount::pingRequest() const {
    std::lock_guard lock(lock_);
    return pingRequest_;
}

// Only stores the handle. A ping that is replaced is not cancelled here, so a caller that wants it
// stopped has to do that first.
void ASAccount::setPingRequest(std::shared_ptr<AsyncOperationHandle> handle) {
    std::lock_guard lock(lock_);
    pingRequest_ = std::move(handle);
}

// Meant for a ping that has ended: if a newer one was stored meanwhile, the handles differ and the
// newer one stays. Comparing and clearing under one lock leaves no gap in which the handle could
// be swapped.
void ASAccount::clearPingRequestIf(const std::shared_ptr<AsyncOperationHandle>& handle) {
    std::lock_guard lock(lock_);
    if (pingRequest_ == handle)
        pingRequest_.reset();
}

double ASAccount::pingConflictBackoff() const {
    std::lock_guard lock(lock_);
    return pingConflictBackoff_;
}

void ASAccount::setPingConflictBackoff(double seconds) {
    std::lock_guard lock(lock_);
    pingConflictBackoff_ = seconds;
}

// ---- ASController: creation and registry ----

ASController::ASController()
    : pingDispatchQueue_(fnd::DispatchQueue::createSerial(u"com.tovrin.tekumail.pingqueue"_s))
    , backgroundFetchLogQueue_(fnd::DispatchQueue::createSerial(u"com.tovrin.backgroundfetchlogqueue"_s)) {
    accounts_.reserve(1);
    // The log file is opened on the log queue, which every later line waits behind.
    backgroundFetchLogQueue_->async(
        [this] { backgroundFetchLogFileHandle_ = createOrOpenBackgroundFetchLogFile(); });
    // The authentication-failure notification puts the named account into lockdown.
    fnd::NotificationCenter::defaultCenter().addObserver(
        this, QString::fromUtf16(NotificationDispatcher::kAuthFailure), nullptr,
        [this](const fnd::Notification& notification) {
            // accountWithId takes registryLock_ again, so this lock too has to allow its owner in
            // twice. The captured pointer stays valid for the shared controller, which lives as
            // long as the process.
            std::lock_guard lock(registryLock_);
            const QString accountId =
                notification.userInfo.value(QString::fromUtf16(NotificationDispatcher::kAccountIdKey))
                    .toString();
            TVN_LOG(TVNLOG_INFO, u"ASController - received auth failure notification for accountId=%@",
                    accountId);
            if (const auto account = accountWithId(accountId))
                account->setAccountErrorState(AccountErrorStateAuthError);
            else
                TVN_LOG(TVNLOG_WARNING,
                        u"ASController - could not find accountId=%@ in list of active accounts", accountId);
        });
}

// The first call builds the controller; C++ makes other threads that arrive during the
// construction wait for it, so there is only one.
ASController& ASController::sharedInstance() {
    // Never destroyed: other threads may still reach it while the process ends.
    static auto* controller = new ASController;
    return *controller;
}

// Collects address, credentials and known server facts from the stored account and hands them to
// the shared controller. Nothing is returned, so a caller learns about a missing account or id
// only from the log.
void ASController::createControllerAndEngineForAccount(const std::shared_ptr<TKExchangeAccount>& account,
                                                       const QString& deviceId) {
    const QString accountId = account ? account->accountId() : QString();
    if (accountId.isEmpty()) {
        TVN_LOG(TVNLOG_ERROR,
                u"Received nil accountId - unable to create running ActiveSync engine instance!");
        return;
    }
    fnd::Error error;
    QString password =
        SecureCredentialManager::passwordForExchangeAccountFromAppVaultWithAccountId(accountId, &error);
    // An empty password alone is not an error; the error's domain tells whether reading the vault
    // went wrong. Either way the engine is still created, with an empty password, and
    // changeCredentialsForEngineWithAccountId can supply one later.
    if (password.isEmpty() && !error.domain().isEmpty()) {
        TVN_LOG(TVNLOG_ERROR,
                u"Failed to read password with error.domain=%@ and error.code=%ld, error.userInfo=%@",
                error.domain(), static_cast<long>(error.code()), QVariant(error.userInfo()));
        password.clear();
    }
    // A negative port would become a huge number in the unsigned type, so it is raised to 0 before
    // the cast: -1 gives 0, and 443 stays 443.
    const ServerAccountInfo info(account->hostName(), account->hostPath(), account->easTransport(),
                                 static_cast<quint64>(std::max(0, account->hostPortValue())),
                                 account->acceptAllSslCertificatesValue(), account->exchangeUsername(),
                                 account->domain(), password);
    TVN_LOG(TVNLOG_INFO, u"Creating engine instance for accountId=%@", accountId);
    sharedInstance().createEngineWithAccountId(
        accountId, info, DeviceProperties::devicePropertiesForCurrentDeviceWithId(deviceId),
        account->supportedServerVersions(), account->supportedCommands(), account->serverType(),
        account->serverVersion(), account->provisionKey(), ZulManager::isIRMEnabled());
}

void ASController::createEngineWithAccountId(const QString& accountId, const ServerAccountInfo& accountInfo,
                                             std::shared_ptr<const DeviceProperties> deviceProperties,
                                             const QString& supportedServerVersions,
                                             const QString& supportedServerCommands,
                                             const QString& serverType, const QString& serverVersion,
                                             const QString& policyKey, bool irmEnabled) {
    std::shared_ptr<const ServerCapabilities> capabilities;
    // Both lists are needed to describe the server. The test is for null, not for empty, which Qt
    // keeps apart: an empty string that was set still passes. Without capabilities the core method
    // leaves the engine's own alone.
    if (!supportedServerVersions.isNull() && !supportedServerCommands.isNull())
        capabilities = ServerCapabilities::initFromSupportedServerVersionsSupportedServerCommands(
            supportedServerVersions, supportedServerCommands);
    coreCreateAndStoreEngineInstanceWithAccountId(accountId, accountInfo, std::move(deviceProperties),
                                                  capabilities, serverType, serverVersion, policyKey,
                                                  irmEnabled);
}

// Gives an account its engine and reuses what is there. An existing engine is initialised again in
// place, so others that hold it go on with the new settings, and the result is then null. Only a
// newly created engine is returned.
std::shared_ptr<ActiveSyncEngine> ASController::coreCreateAndStoreEngineInstanceWithAccountId(
    const QString& accountId, const ServerAccountInfo& accountInfo,
    std::shared_ptr<const DeviceProperties> deviceProperties,
    const std::shared_ptr<const ServerCapabilities>& serverCapabilities, const QString& serverType,
    const QString& serverVersion, const QString& policyKey, bool irmEnabled) {
    // Held from the lookup to the insertion, so two threads that set up the same account cannot
    // both miss it and add it twice.
    std::lock_guard lock(registryLock_);
    std::shared_ptr<ActiveSyncEngine> created;
    auto account = accountWithId(accountId);
    if (account && account->engine()) {
        account->engine()->initWithAccountInfo(accountInfo, deviceProperties, serverType, serverVersion,
                                               policyKey, irmEnabled);
    } else {
        created = ActiveSyncEngine::create(accountInfo, deviceProperties, serverType, serverVersion,
                                           policyKey, irmEnabled);
        // An account can be registered while it has no engine. Its entry is kept, and with it the
        // error state and the list of folders being synced.
        if (!account) {
            account = std::make_shared<ASAccount>(accountId);
            accounts_.push_back(account);
        }
        account->setEngine(created);
    }
    // Both branches have left the account with an engine by now, so the pointer needs no test.
    // Capabilities come after the setup because they are applied to the finished engine.
    if (serverCapabilities)
        account->engine()->setServerCapabilitiesAndProtocolVersion(serverCapabilities);
    return created;
}

// Puts an engine that is already set up under an id. An account that exists keeps its error state
// and folder list and only changes its engine; the old one is released, not stopped.
void ASController::registerEngineInstanceForAccountId(const QString& accountId,
                                                      std::shared_ptr<ActiveSyncEngine> engine) {
    std::lock_guard lock(registryLock_);
    if (auto account = accountWithId(accountId)) {
        account->setEngine(std::move(engine));
        return;
    }
    auto account = std::make_shared<ASAccount>(accountId);
    account->setEngine(std::move(engine));
    accounts_.push_back(std::move(account));
}

// Undoes a registration only while it still belongs to the caller's engine. If another engine was
// registered under the id since, the pointers differ, nothing is removed and the result is false.
bool ASController::withdrawEngineInstanceForAccountId(const QString& accountId,
                                                      const std::shared_ptr<ActiveSyncEngine>& engine) {
    std::lock_guard lock(registryLock_);
    const auto found = std::find_if(accounts_.begin(), accounts_.end(), [&](const auto& account) {
        return !accountId.isEmpty() && account->accountId() == accountId && account->engine() == engine;
    });
    if (found == accounts_.end())
        return false;
    TVN_LOG(TVNLOG_INFO, u"Withdrawing the engine registration of accountId=%@", accountId);
    // The whole entry goes, error state included. A thread that already holds the account keeps it
    // alive, and its reset timer is cancelled once the last holder lets go.
    accounts_.erase(found);
    return true;
}

// Takes registryLock_ itself and is also called by methods that hold it already. The returned
// pointer keeps the account valid even if it is removed from the registry right afterwards.
std::shared_ptr<ASAccount> ASController::accountWithId(const QString& accountId) const {
    if (accountId.isEmpty())
        return nullptr;
    std::lock_guard lock(registryLock_);
    for (const auto& account : accounts_) {
        if (account->accountId() == accountId)
            return account;
    }
    return nullptr;
}

// The gate for requests: returns the account only if it has an engine and is not in auth lockdown,
// otherwise null with code 2 or 10 in error. A throttled account is let through, so callers that
// care about throttling have to look at the state themselves.
std::shared_ptr<ASAccount> ASController::accountForRequest(const QString& accountId,
                                                           fnd::Error* error) const {
    auto account = accountWithId(accountId);
    if (!account || !account->engine()) {
        TVN_LOG(TVNLOG_ERROR, u"Failed to get engine instance for accountId %@", accountId);
        fnd::setError(error, ASControllerErrors::controllerAccountNotFoundError());
        return nullptr;
    }
    if (account->accountErrorState() == AccountErrorStateAuthError) {
        TVN_LOG(TVNLOG_ERROR, u"AccountId=%@ in auth error lockdown, failing request", accountId);
        fnd::setError(error, ASControllerErrors::controllerAccountInAuthLockdownError());
        return nullptr;
    }
    return account;
}

std::shared_ptr<ActiveSyncEngine> ASController::engineInstanceForAccountId(const QString& accountId) const {
    const auto account = accountWithId(accountId);
    return account ? account->engine() : nullptr;
}

// 0.0 stands for no running engine. Callers that compare versions have to rule it out first, since
// a test such as below 14 is also true for an unknown account.
double ASController::activeSyncProtocolVersionForExchangeAccountId(const QString& accountId) const {
    const auto engine = engineInstanceForAccountId(accountId);
    return engine ? engine->easProtocolVersionAsDouble() : 0.0;
}

void ASController::changeCredentialsForEngineWithAccountId(const QString& accountId, const QString& username,
                                                           const QString& domain, const QString& password) {
    const auto account = accountWithId(accountId);
    if (!account)
        return;
    // The engine gets the new credentials before the lockdown is lifted further down. In the other
    // order a request could pass accountForRequest and go out with the old password.
    if (const auto engine = account->engine())
        engine->changeAccountCredentials(username, domain, password);
    if (account->accountErrorState() == AccountErrorStateAuthError)
        TVN_LOG(TVNLOG_INFO, u"Clearing auth lockdown state for accountId=%@", accountId);
    account->setAccountErrorState(AccountErrorStateNormal);
}

// Changes the running engine only. The stored account is not written here, and
// createControllerAndEngineForAccount takes the setting from there when it sets up an engine
// again.
bool ASController::setAcceptAllSSLCertificatesForAccountId(const QString& accountId, bool acceptAll,
                                                           fnd::Error* error) {
    const auto engine = engineInstanceForAccountId(accountId);
    if (!engine) {
        TVN_LOG(TVNLOG_ERROR, u"Unable to find account for accountId=%@", accountId);
        fnd::setError(error, ASControllerErrors::controllerAccountNotFoundError());
        return false;
    }
    engine->setAcceptAllSslCertificates(acceptAll);
    return true;
}

void ASController::removeAllAccountsForTesting() {
    std::lock_guard lock(registryLock_);
    for (const auto& account : accounts_) {
        // Clearing the list would not by itself end a running ping, nor the reset timer of an
        // account that is still held elsewhere. So the ping is cancelled here, and the change to
        // the normal state below cancels the timer.
        if (const auto ping = account->pingRequest())
            ping->cancelOperation();
        account->setAccountErrorState(AccountErrorStateNormal);
    }
    accounts_.clear();
}

// ---- Error states ----

void ASController::reportAuthFailedErrorForAccountId(const QString& accountId) {
    if (accountId.isEmpty())
        return;
    TVN_LOG(TVNLOG_ERROR, u"Moving account into auth lockdown state via file attachment download delegate");
    // The state is set before the notification goes out, so a listener that starts a request at
    // once already meets the lockdown. The notification is posted even if no account has this id.
    if (const auto account = accountWithId(accountId))
        account->setAccountErrorState(AccountErrorStateAuthError);
    NotificationDispatcher::postAuthFailedNotificationForAccountId(accountId);
}

// With the normal state accountForRequest lets requests through again. An id without an account is
// ignored.
void ASController::clearAuthErrorStateForAccountId(const QString& accountId) {
    if (const auto account = accountWithId(accountId))
        account->setAccountErrorState(AccountErrorStateNormal);
}

// The setter also cancels the pending reset timer and forgets the recovery date, so nothing fires
// later for a state that was ended early.
void ASController::clearThrottledStateForAccountId(const QString& accountId) {
    if (const auto account = accountWithId(accountId))
        account->setAccountErrorState(AccountErrorStateNormal);
}

// Errors other than throttling may be passed in: updateAccountStateWithError sorts them out and
// leaves the state as it is.
void ASController::updateAccountStateWithId(const QString& accountId, const fnd::Error& error) {
    if (const auto account = accountWithId(accountId))
        account->updateAccountStateWithError(error);
}

// Replaces errors caused by throttling with one that says when the service will be back, and
// returns others unchanged. It only reads the account; recording the throttled state is the task
// of processHttpServiceUnavailableError.
fnd::Error ASController::checkAndReturnUserPresentableError(const fnd::Error& error,
                                                            const QString& accountId) const {
    if (ErrorEasErrors::isActiveSyncServiceUnavailableErrorOfTypeThrottle(error)) {
        const auto retryAfter = DictionaryResponseHeaders::retryAfterHeaderValue(error.userInfo());
        const double seconds =
            retryAfter ? StringHttpResponse::numberFromHttpRetryAfterHeaderValue(*retryAfter) : 0.0;
        // The value is a time in seconds since 1970 and not a delay: a Retry-After of 60 at time
        // 1000 gives 1060. Without the header it is the present moment.
        return ErrorEasErrors::activeSyncServiceUnavailableErrorWithRecoveryTimeInterval(
            fnd::Date::now().timeIntervalSince1970() + seconds);
    }
    const auto account = accountWithId(accountId);
    if (account && account->accountErrorState() == AccountErrorStateThrottled) {
        // While the account is throttled, these two errors are taken as effects of the throttling,
        // so the user is given the stored recovery time instead.
        if (error.code() == 2 || ErrorEasErrors::isActiveSyncInvalidResponseError(error)) {
            // State and date are read under separate locks, so the reset timer may clear the date
            // in between. The current time then takes its place.
            const auto recovery = account->throttledStateRecoveryDate().value_or(fnd::Date::now());
            return ErrorEasErrors::activeSyncServiceUnavailableErrorWithRecoveryTimeInterval(
                recovery.timeIntervalSince1970());
        }
        // Code 4 passes without a log line. Whether logged or not, the error is returned as it
        // came.
        if (error.code() != 4)
            TVN_LOG(TVNLOG_ERROR, u"Got unexpected error in thorttled state - %@", error.description());
    }
    return error;
}

void ASController::processHttpServiceUnavailableError(const fnd::Error& error, const QString& accountId) {
    // updateAccountStateWithError makes the same test, but only after writing its own log line;
    // testing here keeps other errors out of the log.
    if (!ErrorEasErrors::isActiveSyncServiceUnavailableErrorOfTypeThrottle(error))
        return;
    TVN_LOG(TVNLOG_ERROR, u"Processing service unavailable throttled error");
    updateAccountStateWithId(accountId, error);
}

// Moves an account to the address given in a 451 reply, in a fixed order: checks first, then the
// stored account, then the running engine. A refusal or a failed save returns before the engine is
// touched.
void ASController::processHttp451RedirectError(const fnd::Error& error, const QString& accountId) {
    const auto parser = ErrorEasErrors::serverNameParserFromRedirectError(error);
    if (!parser) {
        TVN_LOG(TVNLOG_ERROR, u"No ServerNameParser found when one was expected");
        return;
    }
    // The changes are made in a context of their own, so after a failed save the altered fields go
    // away with it instead of waiting in a context that others use.
    const auto context = ManagedObjectContextUtils::createContext();
    const auto account = TKExchangeAccount::findWithAccountId(accountId, context);
    if (!account) {
        TVN_LOG(TVNLOG_ERROR, u"Unable to find account object for accountId=%@", accountId);
        return;
    }
    // A redirect may not take the account off TLS: the credentials would travel in the clear.
    if (account->easTransport().compare(u"https"_s, Qt::CaseInsensitive) == 0 &&
        parser->scheme().compare(u"https"_s, Qt::CaseInsensitive) != 0) {
        // Only the step from https to another scheme is refused; an account that is already on
        // http may be sent to either.
        TVN_LOG(TVNLOG_ERROR,
                u"Refusing 451 redirect from https to %@ for accountId=%@ - keeping the current address",
                parser->scheme(), accountId);
        return;
    }
    // Nobody is asked here: a host outside the account's domain never gets its credentials.
    if (!HostDomain::isRedirectWithinDomain(parser->hostname(), account->hostName(),
                                            account->primarySMTPAddress())) {
        TVN_LOG(
            TVNLOG_ERROR,
            u"Refusing 451 redirect to %@, outside the domain of the account's server, for accountId=%@ - "
            u"keeping the current address",
            parser->hostname(), accountId);
        return;
    }
    TVN_LOG(TVNLOG_INFO, u"Processing 451 redirect error to %@", parser->urlString());
    // Transport, host, port and path describe one address and have to be replaced together, since
    // a mix of old and new could lead nowhere.
    account->setEasTransport(parser->scheme());
    account->setHostName(parser->hostname());
    account->setHostPortValue(static_cast<qint32>(parser->port()));
    account->setHostPath(parser->path());
    const fnd::Status saved = context->save();
    if (!saved) {
        TVN_LOG(TVNLOG_ERROR, u"MOC save failed with Error message=%@, error.domain=%@ and error.code=%ld",
                saved.error().localizedDescription(), saved.error().domain(),
                static_cast<long>(saved.error().code()));
        return;
    }
    // Done after the save, so the engine does not move to an address that the store failed to
    // keep. If no engine is running, the stored address is picked up when one is created.
    if (const auto engine = engineInstanceForAccountId(accountId))
        engine->setServerTransportProtocol(parser->scheme(), parser->hostname(), parser->port(),
                                           parser->path());
    else
        TVN_LOG(TVNLOG_ERROR, u"Failed to get engine instance for accountId=%@", accountId);
}

// Asks the server for a policy key and gives it to both the engine and the account. A missing
// engine or account, a failed request and a status other than 1 all count as failure, and the
// method then returns before it changes the key or the policies. error may be null.
bool ASController::recoverFromProvisionError(const std::shared_ptr<ActiveSyncEngine>& engine,
                                             const std::shared_ptr<TKExchangeAccount>& account,
                                             fnd::Error* error) {
    if (!engine || !account) {
        fnd::setError(error, ErrorEasErrors::activeSyncProvisionError());
        return false;
    }
    const ProvisionRequest request(1, account->folderSyncKey());
    fnd::Error failure;
    const auto reply = engine->tryProvision(request, &failure);
    // An error with an empty domain means that none was reported, so failure has to start out
    // default-constructed.
    if (!failure.domain().isEmpty()) {
        TVN_LOG(TVNLOG_WARNING, u"Provision request failed with error code %ld in recoverFromProvisionError",
                static_cast<long>(failure.code()));
        fnd::setError(error, failure);
        return false;
    }
    // A missing reply becomes status 0 and fails the test below. Past that test, reply is known
    // not to be null.
    const qint64 status = reply ? reply->status() : 0;
    if (status != 1) {
        TVN_LOG(TVNLOG_WARNING, u"Provision request failed with status %ld in recoverFromProvisionError",
                static_cast<long>(status));
        fnd::setError(error, ErrorEasErrors::activeSyncProvisionError());
        return false;
    }
    const auto policy = reply->policy();
    // Each level of the reply may be absent, so null is passed down step by step. Without a
    // document the account keeps the policies it has.
    const auto data = policy ? policy->data() : nullptr;
    const auto document = data ? data->policyEASProvisionDoc() : nullptr;
    if (document) {
        // Existing policies are filled in place, so the account goes on with the same object. Only
        // an account without policies gets a new one, created in the account's own context.
        if (const auto existing = account->activeSyncPolicies())
            existing->populateFromPolicyParser(*document);
        else
            account->setActiveSyncPolicies(
                ActiveSyncPolicies::createFromPolicyParser(document, account->managedObjectContext()));
    }
    const QString policyKey = policy ? policy->policyKey() : QString();
    // The engine has the key at once, while the account's copy is what
    // createControllerAndEngineForAccount hands to the engine next time. Setting only one of them
    // would leave the two with different keys.
    engine->setPolicyKey(policyKey);
    account->setProvisionKey(policyKey);
    if (const auto context = account->managedObjectContext()) {
        // A failed save is logged but does not turn the result into a failure: the running engine
        // already has the new key, and only the stored copy is missing.
        const fnd::Status saved = context->save();
        if (!saved)
            TVN_LOG(TVNLOG_ERROR,
                    u"MOC save failed with Error message=%@, error.domain=%@ and error.code=%ld",
                    saved.error().localizedDescription(), saved.error().domain(),
                    static_cast<long>(saved.error().code()));
    }
    return true;
}

// Joins recovery with a notification when it fails, for callers that do not need the error itself.
// Without an account there is no id to notify about, so the failure then shows only in the result.
bool ASController::processProvisionFailedError(const std::shared_ptr<ActiveSyncEngine>& engine,
                                               const std::shared_ptr<TKExchangeAccount>& account) {
    const bool recovered = recoverFromProvisionError(engine, account, nullptr);
    if (!recovered && account)
        NotificationDispatcher::postDeviceProvisionFailedNotificationForAccountId(account->accountId());
    return recovered;
}

// ---- Indicator ----

void ASController::showNetworkActivityIndicator() {
    HQHTTPRequest::showNetworkActivityIndicator();
}

void ASController::hideNetworkActivityIndicator() {
    HQHTTPRequest::hideNetworkActivityIndicator();
}
