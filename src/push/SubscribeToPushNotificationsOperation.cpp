/*
 * Runs a push subscription as a chain of asynchronous steps: APNS token, registration with the
 * listener service, EWS subscription, inbox folder lookup, update of the listener service and a
 * final save to the store. The success callback of each step keeps its result in a member and
 * starts the next step, which relies on that result being there, so the order cannot be changed.
 * Failures in the chain go through fail(), which informs the delegate and completes the operation.
 * Callbacks hold the operation weakly and do nothing once it is completed, so late replies cannot
 * restart the chain.
 */
#include "push/SubscribeToPushNotificationsOperation.h"

#include "activesync/setup/DiagnosticsServices.h"
#include "diagnostics/engine/AppSingleton.h"
#include "diagnostics/engine/EASPolicies.h"
#include "diagnostics/engine/EASTestExt.h"
#include "ews/EWSController.h"
#include "logging/TvnLog.h"
#include "platform/foundation/Dispatch.h"
#include "push/DeviceTokenHandOver.h"
#include "store/Folder.h"
#include "store/ListenerServiceItem.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "util/TKTimer.h"

using namespace Qt::StringLiterals;

#define APNS_LOG(level, ...) TVN_LOG_MODULE(kTvnModuleApns, level, __VA_ARGS__)

namespace {

QString errorLogText(const fnd::Error& error) {
    return fnd::format(u"error.domain=%@, error.code=%ld, Error message=%@", error.domain(), error.code(),
                       error.userInfo());
}

// {"Response code", "Description", "XML Response"} of a failed EWS reply (empty texts when missing).
QVariantMap ewsFailureUserInfo(const EWSBaseResponse& response) {
    return QVariantMap{
        {u"Response code"_s, response.responseCode().isNull() ? u""_s : response.responseCode()},
        {u"Description"_s, response.messageText().isNull() ? u""_s : response.messageText()},
        {u"XML Response"_s, response.xmlResponse()},
    };
}

} // namespace

// The account object is the one current at construction; accountId is not used to look it up.
// progressTitle_ is initialised from exchangeAccount_, and members are initialised in the order of
// their declaration, so exchangeAccount_ has to be declared first.
SubscribeToPushNotificationsOperation::SubscribeToPushNotificationsOperation(
    const QString& accountId, const QString& sharedDeviceSessionId, const QString& tenantId,
    const QString& listenerServiceHostname, const QString& appId, const QString& listenerServiceAPIVersion,
    const QString& emailAddress, const QString& deviceActiveSyncId, double apnsRequestTimeout)
    : accountId_(accountId)
    , sharedDeviceSessionId_(sharedDeviceSessionId)
    , tenantId_(tenantId)
    , listenerServiceHostname_(listenerServiceHostname)
    , appId_(appId)
    , listenerServiceAPIVersion_(listenerServiceAPIVersion)
    , emailAddress_(emailAddress)
    , deviceActiveSyncId_(deviceActiveSyncId)
    , apnsRequestTimeout_(apnsRequestTimeout)
    , exchangeAccount_(AppSingleton::sharedSingleton().currentExchangeAccount())
    , progressTitle_(exchangeAccount_ ? exchangeAccount_->hostName() : QString()) {}

// Covers an operation released before it completed; on completion the timer has already been
// cancelled.
SubscribeToPushNotificationsOperation::~SubscribeToPushNotificationsOperation() {
    if (apnsTokenRequestTimer_)
        apnsTokenRequestTimer_->cancel();
}

// Works only while a shared_ptr owns the operation, so it cannot be used from the constructor or
// the destructor, where shared_from_this() throws.
std::shared_ptr<SubscribeToPushNotificationsOperation> SubscribeToPushNotificationsOperation::self() {
    return std::static_pointer_cast<SubscribeToPushNotificationsOperation>(shared_from_this());
}

void SubscribeToPushNotificationsOperation::setPushNotificationDelegate(
    std::weak_ptr<SubscribeToPushNotificationsOperationDelegate> delegate) {
    std::lock_guard lock(stateLock_);
    pushNotificationDelegate_ = std::move(delegate);
}

std::shared_ptr<SubscribeToPushNotificationsOperationDelegate>
SubscribeToPushNotificationsOperation::delegate() const {
    // The result is a strong reference, or null when the delegate is gone. It keeps the delegate
    // alive during the caller's call, which is made after this lock is released.
    std::lock_guard lock(stateLock_);
    return pushNotificationDelegate_.lock();
}

// The block runs inside moveToExecutingState() with stateLock_ held, so it has to be set before
// start() and should be short.
void SubscribeToPushNotificationsOperation::setDidStartExecutionBlock(std::function<void()> block) {
    std::lock_guard lock(stateLock_);
    didStartExecutionBlock_ = std::move(block);
}

// Called once, by the first completion, with the final status and with stateLock_ held. It runs
// before isFinished changes, and also for an operation that was cancelled before it started.
void SubscribeToPushNotificationsOperation::setWillCompleteBlock(std::function<void(qint64)> block) {
    std::lock_guard lock(stateLock_);
    willCompleteBlock_ = std::move(block);
}

std::shared_ptr<EWSGetFolderResponse> SubscribeToPushNotificationsOperation::ewsGetFolderResponse() const {
    std::lock_guard lock(stateLock_);
    return ewsGetFolderResponse_;
}

// ---- State ------------------------------------------------------------------------------------------

void SubscribeToPushNotificationsOperation::moveToExecutingState() {
    // Observers told below may drop their references to the operation. This one keeps it, and the
    // mutex inside it, alive until the lock is released: locals are destroyed in reverse order, so
    // the lock goes first.
    const auto keep = self();
    std::lock_guard lock(stateLock_);
    // Both keys are announced before either flag changes and confirmed after both have changed, so
    // an observer is not notified between the two changes.
    willChangeValueForKey(u"isExecuting");
    willChangeValueForKey(u"isFinished");
    executing_ = true;
    finished_ = false;
    didChangeValueForKey(u"isFinished");
    didChangeValueForKey(u"isExecuting");
    if (didStartExecutionBlock_)
        didStartExecutionBlock_();
}

void SubscribeToPushNotificationsOperation::moveToCompletedStateWithCompletionStatus(qint64 status) {
    const auto keep = self();
    std::lock_guard lock(stateLock_);
    // The first caller wins. If a timeout completes the operation and a cancellation or failure
    // follows, the second call returns here: the status stays that of the timeout and the block is
    // not called again.
    if (completed_.exchange(true))
        return;
    if (apnsTokenRequestTimer_)
        apnsTokenRequestTimer_->cancel();
    // The status is set and the block called before isFinished is announced, so that the waiter
    // has its result before the queue learns that it may go on.
    completionStatus_ = status;
    if (willCompleteBlock_)
        willCompleteBlock_(status);
    willChangeValueForKey(u"isExecuting");
    willChangeValueForKey(u"isFinished");
    executing_ = false;
    finished_ = true;
    didChangeValueForKey(u"isFinished");
    didChangeValueForKey(u"isExecuting");
}

void SubscribeToPushNotificationsOperation::showProgress(const QString& subtitle) const {
    EASProgressIndicator::displayGlobalProgressIndicatorWithTitle(progressTitle_, subtitle);
}

// Tells the delegate which step begins; with no delegate the chain runs on unchanged.
void SubscribeToPushNotificationsOperation::progress(qint64 status) {
    if (const auto d = delegate())
        d->pushNotificationOperationChangedToNewStatus(status);
}

void SubscribeToPushNotificationsOperation::fail(qint64 status, const QVariantMap& userInfo,
                                                 const std::optional<fnd::Error>& error) {
    // Keeps the delegate from hearing of a failure after the operation has already ended. The
    // delegate is called before the completion below, so it gets the error while the operation
    // still counts as running.
    if (isCompleted())
        return;
    if (const auto d = delegate())
        d->pushNotificationOperationDidFailWithStatus(status, userInfo, error);
    moveToCompletedStateWithCompletionStatus(status);
}

// ---- The chain --------------------------------------------------------------------------------------

void SubscribeToPushNotificationsOperation::start() {
    // A cancelled operation goes straight to completed: no token is requested, and the delegate
    // gets no failure because fail() is bypassed. The completion block still receives the
    // cancelled status.
    if (isCancelled()) {
        APNS_LOG(TVNLOG_INFO, u"APNS subscribe operation was in a cancelled state in start");
        moveToCompletedStateWithCompletionStatus(SubscribeToPushNotificationsStatusCancelled);
        return;
    }
    APNS_LOG(TVNLOG_INFO, u"Registration operation - moving to executing state");
    // Has to come before the token request, because apnsTokenTimedOut() ignores a timeout when the
    // operation is not executing.
    moveToExecutingState();
    requestAPNSToken();
}

void SubscribeToPushNotificationsOperation::requestAPNSToken() {
    APNS_LOG(TVNLOG_INFO, u"Requesting APNS token");
    showProgress(u"Validating Push Subscription : Requesting APNS Token"_s);
    progress(SubscribeToPushNotificationsStatusRequestingAPNSToken);
    const std::weak_ptr<SubscribeToPushNotificationsOperation> weak = self();
    // The timer is created and the system registration made on the main queue. The operation may
    // have ended or been released before this block runs, hence the check at its start.
    fnd::DispatchQueue::main()->async([weak] {
        const auto op = weak.lock();
        if (!op || op->isCompleted())
            return;
        // The timer is started before the registration call, so the limit covers the whole wait
        // and even an immediate answer finds a timer to cancel.
        op->apnsTokenRequestTimer_ = TKTimer::create(
            [weak] {
                // Moves the timeout to the main queue, where the timer was set up, instead of
                // handling it wherever the timer fires.
                fnd::DispatchQueue::main()->async([weak] {
                    if (const auto timedOut = weak.lock())
                        timedOut->apnsTokenTimedOut();
                });
            },
            op->apnsRequestTimeout_, TKTimerDispositionOneShot);
        op->apnsTokenRequestTimer_->start();
        DeviceTokenHandOver::sharedInstance().registerForRemoteNotificationsWithSuccessCallback(
            [weak](const QString& token) {
                if (const auto received = weak.lock())
                    received->apnsTokenReceived(token);
            },
            [weak](const fnd::Error& error) {
                if (const auto failed = weak.lock())
                    failed->apnsTokenFailed(error);
            });
    });
}

void SubscribeToPushNotificationsOperation::apnsTokenReceived(const QString& token) {
    // With a limit of 25 s, a token that comes after 27 s finds the operation completed by the
    // timeout. It is dropped here, so no registration is started for an operation that has already
    // reported its failure.
    if (isCompleted()) {
        APNS_LOG(TVNLOG_WARNING,
                 u"Ignoring an APNS token that arrived after the subscribe operation completed");
        return;
    }
    APNS_LOG(TVNLOG_INFO, u"Successfully obtained APNS token");
    // The time limit is for the token only; the network steps that follow are not bounded by this
    // timer.
    if (apnsTokenRequestTimer_)
        apnsTokenRequestTimer_->cancel();
    apnsToken_ = token;
    showProgress(u"Validating Push Subscription : Received APNS Token"_s);
    registerNewDeviceWithListenerService();
}

void SubscribeToPushNotificationsOperation::apnsTokenFailed(const fnd::Error& error) {
    // After a timeout the failure has been reported once already, so a late error from the system
    // is only logged.
    if (isCompleted()) {
        APNS_LOG(TVNLOG_WARNING,
                 u"Ignoring an APNS failure that arrived after the subscribe operation completed");
        return;
    }
    APNS_LOG(TVNLOG_ERROR, u"Failed to obtain APNS token with error %@", errorLogText(error));
    fail(SubscribeToPushNotificationsStatusFailedAPNSToken, {}, error);
}

void SubscribeToPushNotificationsOperation::apnsTokenTimedOut() {
    APNS_LOG(TVNLOG_INFO, u"APNS request timeout. Cancelling the subscription operation");
    // The operation can end between the firing of the timer and this call on the main queue; then
    // there is nothing left to fail.
    if (!isExecuting() || isCompleted())
        return;
    // The timeout's own user info is also passed as the failure details, while the other failures
    // that carry an error pass an empty map.
    const fnd::Error error = ErrorEASTestExt::aPNSTimeOutError();
    fail(SubscribeToPushNotificationsStatusAPNSTokenTimeout, error.userInfo(), error);
}

void SubscribeToPushNotificationsOperation::registerNewDeviceWithListenerService() {
    APNS_LOG(TVNLOG_INFO, u"Registering device with listener service");
    showProgress(u"Validating Push Subscription : Registering with Tovrin Listener Service"_s);
    progress(SubscribeToPushNotificationsStatusRegisteringWithListener);
    const std::weak_ptr<SubscribeToPushNotificationsOperation> weak = self();
    fnd::Error error;
    // Sends the APNS token together with the tenant, application and device data. The reply
    // supplies what later steps need: the listener's own token and its expiry, the callback URL
    // and the status timeout.
    asyncOperationHandle_ = ListenerServiceManager::registerNewDeviceForAPNSWithTenantId(
        tenantId_, listenerServiceHostname_, apnsToken_, appId_, listenerServiceAPIVersion_, emailAddress_,
        deviceActiveSyncId_,
        [weak](const std::shared_ptr<TovrinRestParser>& response, const HQHTTPRequestPtr&) {
            const auto op = weak.lock();
            if (!op || op->isCompleted())
                return;
            // The handle is cleared before the next step starts, because that step stores its own
            // handle in the same member; clearing it afterwards would lose the new one.
            op->asyncOperationHandle_.reset();
            op->listenerServiceDeviceRegistrationResponse_ =
                std::dynamic_pointer_cast<ListenerServiceDeviceRegistrationResponse>(response);
            // An answer of another type, or none, is replaced by an empty registration, since the
            // later steps dereference this pointer without checking it.
            if (!op->listenerServiceDeviceRegistrationResponse_)
                op->listenerServiceDeviceRegistrationResponse_ =
                    std::make_shared<ListenerServiceDeviceRegistrationResponse>(QVariantMap());
            APNS_LOG(TVNLOG_INFO, u"Device registration with listener service succeeded with token sha256=%@",
                     listenerTokenLogHash(op->listenerServiceDeviceRegistrationResponse_->tokenFromServer()));
            op->showProgress(
                u"Validating Push Subscription : Registered Successfully with Tovrin Listener Service"_s);
            // Index 0 means the first attempt; higher values come from the retries over the host
            // list.
            op->subscribeWithEWSForPushNotificationsWithIndex(0);
        },
        [weak](const fnd::Error& failure) {
            const auto op = weak.lock();
            if (!op || op->isCompleted())
                return;
            APNS_LOG(TVNLOG_ERROR, u"Failed to register with listener service with error %@",
                     errorLogText(failure));
            op->asyncOperationHandle_.reset();
            op->fail(SubscribeToPushNotificationsStatusFailedListenerRegistration, {}, failure);
        },
        listenerServiceEngine_, &error);
    // No handle means that the request could not be created, and the reason is in the out
    // parameter. If a callback has already completed the operation, fail() does nothing.
    if (!asyncOperationHandle_) {
        APNS_LOG(TVNLOG_ERROR, u"Failed to create HTTP request for device registration");
        fail(SubscribeToPushNotificationsStatusFailedListenerRegistration, {}, error);
    }
}

// Returns true when another attempt has been started, and the caller must then leave without
// failing the operation. With three hosts, a failure at index 1 starts index 2 and gives true; a
// failure at index 2 gives false because 3 < 3 does not hold. A list of one host or none gives
// false at once.
bool SubscribeToPushNotificationsOperation::tryNextEwsHost(qsizetype index) {
    const QStringList hosts = EASPolicies::pushNotificationEWSHostNames();
    if (hosts.size() > 1 && index + 1 < hosts.size()) {
        subscribeWithEWSForPushNotificationsWithIndex(index + 1);
        return true;
    }
    return false;
}

// Sends the subscribe request, going through the policy's host list when it has more than one
// entry. With three hosts the call for index 0 uses entry 1, a failure there leads to entry 2, and
// a failure at entry 2 ends the operation. Entry 0 is not selected by this method.
void SubscribeToPushNotificationsOperation::subscribeWithEWSForPushNotificationsWithIndex(qsizetype index) {
    APNS_LOG(TVNLOG_INFO, u"Subscribing with EWS for push notifications");
    const QStringList hosts = EASPolicies::pushNotificationEWSHostNames();
    // With fewer than two hosts, or an index past the end, the account's host is left alone and
    // the request uses the EWS controller as it is.
    if (hosts.size() > 1 && index < hosts.size()) {
        if (index == 0) {
            APNS_LOG(TVNLOG_DETAIL,
                     u"This case contains multiple ews hostnames, so have to begin local subscription, "
                     u"hence updating index");
            // The callbacks below capture the changed value, so a retry after entry 1 goes on to
            // entry 2 instead of repeating entry 1.
            index = 1;
        }
        const QString ewsUrl = URLFormatParser::urlForEWS(hosts.at(index));
        fnd::Error rebuildError;
        bool rebuilt = false;
        if (exchangeAccount_) {
            // The new host stays set on the account object after this attempt. The controller has
            // to be rebuilt after the change, as the requests below are sent through it.
            exchangeAccount_->setEwsHostName(ewsUrl);
            APNS_LOG(TVNLOG_INFO, u"Now using the ews host name %@", ewsUrl);
            rebuilt = EWSController::sharedInstance().createControllerAndEngineForAccount(*exchangeAccount_,
                                                                                          &rebuildError);
        }
        // A missing account or a failed rebuild moves on to the next entry. The recursion ends
        // because the index grows: with two hosts, a failure at 1 calls this method with 2, the
        // block is skipped as 2 < 2 does not hold, and the request is sent with the existing
        // controller.
        if (!rebuilt) {
            subscribeWithEWSForPushNotificationsWithIndex(index + 1);
            return;
        }
    }
    showProgress(u"Validating Push Subscription : Subscribing with EWS Service"_s);
    progress(SubscribeToPushNotificationsStatusSubscribingWithEWS);
    // Valid only after the registration step, which sets this pointer before it calls this method.
    const auto& registration = *listenerServiceDeviceRegistrationResponse_;
    const std::weak_ptr<SubscribeToPushNotificationsOperation> weak = self();
    fnd::Error error;
    // Only the inbox is watched, for new and modified mail. The callback URL and the status
    // timeout come from the listener's registration reply, which is why that step comes first.
    asyncOperationHandle_ = EWSController::sharedInstance().subscribeToPushEventNotificationForAccount(
        accountId_, {u"inbox"_s}, {u"NewMailEvent"_s, u"ModifiedEvent"_s}, registration.statusTimeOut(),
        registration.callbackURL(),
        [weak, index](const std::shared_ptr<EWSSubscribeRequest>&,
                      const std::shared_ptr<EWSSubscribeResponse>& reply) {
            const auto op = weak.lock();
            if (!op || op->isCompleted())
                return;
            op->asyncOperationHandle_.reset();
            // An answer from the server is not yet a success: EWS can report an error inside a
            // reply that was delivered, so the reply itself is checked.
            if (reply && reply->success()) {
                APNS_LOG(TVNLOG_INFO,
                         u"Successfully subscribed with EWS for push notifications with subscriptionId=%@",
                         reply->subscriptionId());
                APNS_LOG(TVNLOG_DETAIL, u"EWSSubscribe XML response :- %@", reply->xmlResponse());
                op->ewsSubscribeResponse_ = reply;
                op->showProgress(
                    u"Validating Push Subscription : Subscribed Successfully with EWS Service"_s);
                op->getInboxFolderIdAndUnreadCount();
                return;
            }
            // Error replies and transport failures both try the next host first; the delegate
            // hears only of the last failure.
            if (op->tryNextEwsHost(index))
                return;
            // An empty response takes the place of a null reply, so that the log lines and the
            // failure details can read from one object.
            const EWSSubscribeResponse empty{QString()};
            const EWSBaseResponse& failed = reply ? static_cast<const EWSBaseResponse&>(*reply) : empty;
            APNS_LOG(TVNLOG_ERROR,
                     u"EWS subscribe response freturned error in XML.response.responseCode=%@, "
                     u"XML.response.messageText=%@",
                     failed.responseCode(), failed.messageText());
            APNS_LOG(TVNLOG_ERROR,
                     u"Failed to subscribe with EWS for push notifications with response XML=%@",
                     failed.xmlResponse());
            // There is no error object here because the exchange itself worked; the response code,
            // message and XML in the map describe the failure.
            op->fail(SubscribeToPushNotificationsStatusFailedEWSSubscribe, ewsFailureUserInfo(failed),
                     std::nullopt);
        },
        [weak, index](const std::shared_ptr<EWSRequest>&, const fnd::Error& failure) {
            const auto op = weak.lock();
            if (!op || op->isCompleted())
                return;
            op->asyncOperationHandle_.reset();
            if (op->tryNextEwsHost(index))
                return;
            APNS_LOG(TVNLOG_ERROR, u"Failed to subscribe with EWS for push notifications %@",
                     errorLogText(failure));
            op->fail(SubscribeToPushNotificationsStatusFailedEWSSubscribe, {}, failure);
        },
        &error);
    // A request that cannot be created ends the operation at once, without trying the remaining
    // hosts.
    if (!asyncOperationHandle_) {
        APNS_LOG(TVNLOG_ERROR, u"Failed to create HTTP request for EWS subscribe operation");
        fail(SubscribeToPushNotificationsStatusFailedEWSSubscribe, {}, error);
    }
}

void SubscribeToPushNotificationsOperation::getInboxFolderIdAndUnreadCount() {
    APNS_LOG(TVNLOG_INFO,
             u"Sending EWS GetFolder request to obtain the inbox folder ID and the inbox unread count");
    showProgress(u"Validating Push Subscription : Fetching Inbox Folder Id and Unread Count"_s);
    progress(SubscribeToPushNotificationsStatusFetchingInboxFolder);
    const std::weak_ptr<SubscribeToPushNotificationsOperation> weak = self();
    fnd::Error error;
    // The folder id from this reply goes to the listener service and into the store. The unread
    // count is optional; this class only logs it and keeps it in the response for readers of
    // ewsGetFolderResponse().
    asyncOperationHandle_ = EWSController::sharedInstance().asyncGetFolderRequestForAccount(
        accountId_, u"inbox"_s,
        [weak](const std::shared_ptr<EWSGetFolderRequest>&,
               const std::shared_ptr<EWSGetFolderResponse>& reply) {
            const auto op = weak.lock();
            if (!op || op->isCompleted())
                return;
            op->asyncOperationHandle_.reset();
            if (reply && reply->success()) {
                APNS_LOG(TVNLOG_INFO,
                         u"EWS GetFolder operation succeeded - inbox folderId=%@ and unreadCount=%@",
                         reply->folderId(),
                         reply->unreadCount() ? QString::number(*reply->unreadCount()) : u"unknown"_s);
                {
                    // The accessor reads this member under the same lock, possibly from another
                    // thread. The scope closes before the next step, which calls that accessor and
                    // so takes the lock again.
                    std::lock_guard lock(op->stateLock_);
                    op->ewsGetFolderResponse_ = reply;
                }
                op->showProgress(
                    u"Validating Push Subscription : Fetched Inbox Folder Id and Unread Count"_s);
                op->updateListenerServiceWithSubscriptionIdAndDeviceToken();
                return;
            }
            const EWSGetFolderResponse empty{QString()};
            const EWSBaseResponse& failed = reply ? static_cast<const EWSBaseResponse&>(*reply) : empty;
            APNS_LOG(TVNLOG_ERROR, u"EWS GetFolder operation failed with response XML = %@",
                     failed.xmlResponse());
            // No other host is tried at this stage: the subscription already exists on the host in
            // use, so a failed lookup ends the operation.
            op->fail(SubscribeToPushNotificationsStatusFailedEWSGetFolder, ewsFailureUserInfo(failed),
                     std::nullopt);
        },
        [weak](const std::shared_ptr<EWSRequest>&, const fnd::Error& failure) {
            const auto op = weak.lock();
            if (!op || op->isCompleted())
                return;
            APNS_LOG(TVNLOG_ERROR, u"EWS GetFolder operation failed with error %@", errorLogText(failure));
            op->asyncOperationHandle_.reset();
            op->fail(SubscribeToPushNotificationsStatusFailedEWSGetFolder, {}, failure);
        },
        &error);
    if (!asyncOperationHandle_) {
        APNS_LOG(TVNLOG_ERROR, u"Failed to create HTTP request for EWS GetFolder operation");
        fail(SubscribeToPushNotificationsStatusFailedEWSGetFolder, {}, error);
    }
}

void SubscribeToPushNotificationsOperation::updateListenerServiceWithSubscriptionIdAndDeviceToken() {
    APNS_LOG(TVNLOG_INFO, u"Updating listener service with EWS and device information");
    showProgress(u"Validating Push Subscription : Updating Subscription Id at Tovrin Listener Service"_s);
    progress(SubscribeToPushNotificationsStatusUpdatingListener);
    const std::weak_ptr<SubscribeToPushNotificationsOperation> weak = self();
    fnd::Error error;
    // Ties the earlier results together: the listener's token names the registration, and the EWS
    // subscription id and the inbox folder id are attached to it. All three responses are
    // dereferenced unchecked, so this may run only after those steps have succeeded. The token
    // sent is the one from the listener, not the APNS token.
    asyncOperationHandle_ = ListenerServiceManager::updateRegisterDeviceForAPNSWithTenantId(
        tenantId_, listenerServiceHostname_, listenerServiceDeviceRegistrationResponse_->tokenFromServer(),
        listenerServiceAPIVersion_, ewsSubscribeResponse_->subscriptionId(),
        {ewsGetFolderResponse()->folderId()}, QVariantMap(),
        [weak](const std::shared_ptr<TovrinRestParser>&, const HQHTTPRequestPtr&) {
            const auto op = weak.lock();
            if (!op || op->isCompleted())
                return;
            APNS_LOG(TVNLOG_INFO, u"Update of the listener service succeeded. TokenExpiry date is %@",
                     op->listenerServiceDeviceRegistrationResponse_->tokenExpiry());
            op->asyncOperationHandle_.reset();
            // The store is written only after the listener service has accepted the update, so a
            // chain that breaks off earlier leaves the stored token as it was.
            op->saveRegistration();
        },
        [weak](const fnd::Error& failure) {
            const auto op = weak.lock();
            if (!op || op->isCompleted())
                return;
            APNS_LOG(TVNLOG_ERROR, u"Listener service update failed with error %@", errorLogText(failure));
            op->asyncOperationHandle_.reset();
            op->fail(SubscribeToPushNotificationsStatusFailedListenerUpdate, {}, failure);
        },
        listenerServiceEngine_, &error);
    if (!asyncOperationHandle_) {
        APNS_LOG(TVNLOG_ERROR, u"Failed to create HTTP request for listener service update");
        fail(SubscribeToPushNotificationsStatusFailedListenerUpdate, {}, error);
    }
}

void SubscribeToPushNotificationsOperation::saveRegistration() {
    const auto context = ManagedObjectContextUtils::createContext();
    const auto item = ListenerServiceItem::findOrCreateWithWithAccountId(accountId_, context);
    // This default error is reported when no item could be found or created; a failed save
    // replaces it with the store's own error.
    fnd::Error saveError(u"com.tovrin.mail.PushRegistrationManagerErrorDomain"_s, 1);
    bool saved = false;
    if (item) {
        item->setListenerServiceToken(listenerServiceDeviceRegistrationResponse_->tokenFromServer());
        item->setListenerServiceTokenExpiry(listenerServiceDeviceRegistrationResponse_->tokenExpiry());
        // A missing account or inbox is not a failure: the folder id is then skipped, and the
        // token and its expiry are still saved.
        if (const auto account = TKExchangeAccount::findWithAccountId(accountId_, context)) {
            if (const auto inbox = account->inboxFolder())
                inbox->setEwsFolderId(ewsGetFolderResponse()->folderId());
        }
        // One save covers the token, the expiry and the folder id, all changed in this context.
        const fnd::Status status = context->save();
        saved = status.ok();
        if (!saved)
            saveError = status.error();
    }
    // The listener service and EWS have accepted the subscription by now, but without a stored
    // token the operation still counts as failed.
    if (!saved) {
        APNS_LOG(TVNLOG_ERROR, u"MOC save failed with Error message=%@, error.domain=%@ and error.code=%ld",
                 saveError.localizedDescription(), saveError.domain(), saveError.code());
        APNS_LOG(TVNLOG_ERROR, u"Registration operation failed to save to core data");
        fail(SubscribeToPushNotificationsStatusFailedSavingRegistration, {}, saveError);
        return;
    }
    APNS_LOG(TVNLOG_INFO, u"Registration for APNS notifications has completed successfully");
    showProgress(u"Validating Push Subscription : Updated Subscription Id at Tovrin Listener Service"_s);
    // The delegate hears of the success before the operation is marked as finished, the same order
    // as in fail().
    if (const auto d = delegate())
        d->pushNotificationOperationDidFinishedSuccessfully();
    moveToCompletedStateWithCompletionStatus(SubscribeToPushNotificationsStatusSuccess);
}
