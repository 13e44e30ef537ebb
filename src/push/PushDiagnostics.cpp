/*
 * Runs push registration as a step of the ActiveSync account test and turns its progress into test
 * results. The installed starter takes the account the test has set up, registers a hooks object
 * as the push manager's two delegates and begins the subscription. The manager's callbacks then go
 * through a main-thread gate that drops them once the test has ended, and update the test's stage,
 * status and errors. Failures also end the test. The hooks object of the latest run is shared
 * state behind a mutex, kept until the next run replaces it or the uninstall step clears it.
 */
#include "push/PushDiagnostics.h"

#include "activesync/services/SendMailService.h"
#include "diagnostics/engine/AppSingleton.h"
#include "diagnostics/engine/EASTestManager.h"
#include "diagnostics/engine/PushRegistrationSwitch.h"
#include "diagnostics/engine/TestMailServices.h"
#include "ews/EWSController.h"
#include "logging/TvnLog.h"
#include "mail/MessageItem.h"
#include "platform/foundation/Dispatch.h"
#include "store/TKExchangeAccount.h"
#include "store/TKUserManager.h"

using namespace Qt::StringLiterals;

namespace {

// Allocated on first use and not deleted, so the mutex stays valid even for code that runs during
// static destruction.
std::mutex& hooksMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}
// Holds a strong reference to the latest run's hooks. Take hooksMutex before touching the returned
// reference, since the function itself does not lock.
std::shared_ptr<EASTestPushHooks>& hooksOfCurrentTest() {
    static auto* hooks = new std::shared_ptr<EASTestPushHooks>;
    return *hooks;
}

// Runs `work` on the main thread with the manager, while its test has not ended.
void withRunningTest(const std::weak_ptr<EASTestManager>& weak, std::function<void(EASTestManager&)> work) {
    // The checks sit inside the dispatched block because the test can end between the callback and
    // its turn on the main thread. The locked pointer keeps the manager alive while the work runs,
    // and the result check lets callers use testResult() without testing it for null.
    fnd::dispatchMainAsyncSafe([weak, work = std::move(work)] {
        const auto manager = weak.lock();
        if (manager && !manager->isTestEnded() && manager->testResult())
            work(*manager);
    });
}

void startPushRegistration(EASTestManager& manager) {
    const auto controller = manager.provisionController();
    // A missing controller also gives a null account, so the single check below covers both cases
    // and ends the test before anything is registered.
    const auto account = controller ? controller->currentExchangeAccount() : nullptr;
    TVN_LOG_MODULE(kTvnModuleApns, TVNLOG_INFO,
                   u"Push notification parameters after ActiveSync configuration are %@",
                   PushRegistrationNotificationManager::pushNotificationParametersString());
    if (!account) {
        TVN_LOG_MODULE(kTvnModuleApns, TVNLOG_ERROR, u"No account was set up for the push registration.");
        manager.endTestAfterPushStep();
        return;
    }
    fnd::Error ignored;
    EWSController::sharedInstance().createControllerAndEngineForAccount(*account, &ignored);
    AppSingleton::sharedSingleton().setCurrentExchangeAccount(account);
    auto hooks = std::make_shared<EASTestPushHooks>(manager.weak_from_this());
    {
        // The lock covers just the swap and is released before the push manager is called, so a
        // callback that reaches currentHooks() cannot deadlock on it.
        std::lock_guard lock(hooksMutex());
        hooksOfCurrentTest() = hooks;
    }
    auto& push = PushRegistrationNotificationManager::sharedInstance();
    // Both delegates are set before the subscription starts; otherwise its first notifications
    // could be missed.
    push.setPushConfigDelegate(hooks);
    push.setTenantRetrievalEASTestDelegate(hooks);
    push.performDevicePushSubscriptionWithAccountId(account->accountId(),
                                                    TKUserManager::sharedInstance().sessionId(), QString());
}

} // namespace

void EASTestPushHooks::tenantIDRetrievalStarted() {
    withRunningTest(manager_, [](EASTestManager& manager) {
        manager.testResult()->currentStage = EASTestStagePushTenantId;
    });
}

// Detaches the tenant delegate at once on the calling thread, then records the failure through the
// gate. The error is captured by value because the caller's reference may be gone when the block
// runs.
void EASTestPushHooks::tenatIdRetrievalFailedWithCompletionStatus(quint64 status, const fnd::Error& error) {
    PushRegistrationNotificationManager::sharedInstance().setTenantRetrievalEASTestDelegate({});
    withRunningTest(manager_, [status, error](EASTestManager& manager) {
        const auto result = manager.testResult();
        result->retrieveTenantIdCompletionStatus = status;
        result->tenantIdRetrievalError = error;
        result->provisionStatus = ProvisionStatusPushTenantIdInvalid;
        manager.endTestAfterPushStep();
    });
}

// Maps a progress status to a test stage and a setup status by table lookup. A status without a
// row changes nothing.
void EASTestPushHooks::pushNotificationOperationChangedToNewStatus(qint64 status) {
    withRunningTest(manager_, [status](EASTestManager& manager) {
        struct Row {
            qint64 status;
            qint64 stage; // 0: unchanged
            quint64 setupStatus;
        };
        static constexpr Row rows[] = {
            {SubscribeToPushNotificationsStatusRequestingAPNSToken, EASTestStageApnsToken,
             ProvisionStatusPushRequestingApnsToken},
            {SubscribeToPushNotificationsStatusRegisteringWithListener, EASTestStageListenerRegistration,
             ProvisionStatusPushRegisteringWithListener},
            {SubscribeToPushNotificationsStatusSubscribingWithEWS, EASTestStageEwsSubscription,
             ProvisionStatusPushSubscribingWithEws},
            {SubscribeToPushNotificationsStatusFetchingInboxFolder, 0, ProvisionStatusPushReadingInboxFolder},
            {SubscribeToPushNotificationsStatusUpdatingListener, EASTestStageListenerUpdate,
             ProvisionStatusPushUpdatingListener},
        };
        for (const Row& row : rows) {
            if (row.status != status)
                continue;
            // Reading the inbox folder has no stage of its own. After SubscribingWithEWS sets
            // EASTestStageEwsSubscription, FetchingInboxFolder finds stage 0, so the stage stays
            // there and just the controller's status moves to
            // ProvisionStatusPushReadingInboxFolder.
            if (row.stage != 0)
                manager.testResult()->currentStage = row.stage;
            if (const auto controller = manager.provisionController())
                controller->setProvisionStatus(row.setupStatus);
            return;
        }
    });
}

// Detaches the config delegate, stores the error and user info, and sets the stage from the
// failure itself, so the result is right even if no progress status came before it.
void EASTestPushHooks::pushNotificationOperationDidFailWithStatus(qint64 status, const QVariantMap& userInfo,
                                                                  const std::optional<fnd::Error>& error) {
    TVN_LOG_MODULE(
        kTvnModuleApns, TVNLOG_INFO,
        u"Received SubscribeToPushNotificationsOperationDelegate callback with completion status: %ld, "
        u"userInfo: %@, error: %@",
        status, userInfo, error ? error->description() : u"(null)"_s);
    PushRegistrationNotificationManager::sharedInstance().setPushConfigDelegate({});
    withRunningTest(manager_, [status, userInfo, error](EASTestManager& manager) {
        const auto result = manager.testResult();
        result->error = error;
        result->userInfo = userInfo;
        switch (status) {
        case SubscribeToPushNotificationsStatusFailedAPNSToken:
            result->currentStage = EASTestStageApnsToken;
            result->provisionStatus = ProvisionStatusPushApnsTokenFailed;
            break;
        case SubscribeToPushNotificationsStatusAPNSTokenTimeout:
            result->currentStage = EASTestStageApnsToken;
            result->provisionStatus = ProvisionStatusPushApnsTokenTimeout;
            break;
        case SubscribeToPushNotificationsStatusFailedListenerRegistration:
            result->currentStage = EASTestStageListenerRegistration;
            result->provisionStatus = ProvisionStatusPushListenerRegistrationFailed;
            break;
        // Related failures share one outcome: a failed folder read counts as the EWS subscription
        // step, and a failed save of the registration counts as the listener update step.
        case SubscribeToPushNotificationsStatusFailedEWSSubscribe:
        case SubscribeToPushNotificationsStatusFailedEWSGetFolder:
            result->currentStage = EASTestStageEwsSubscription;
            result->provisionStatus = ProvisionStatusPushEwsSubscriptionFailed;
            break;
        case SubscribeToPushNotificationsStatusFailedListenerUpdate:
        case SubscribeToPushNotificationsStatusFailedSavingRegistration:
            result->currentStage = EASTestStageListenerUpdate;
            result->provisionStatus = ProvisionStatusPushListenerUpdateFailed;
            break;
        // An unlisted status keeps the stage and provision status already in the result; the error
        // and user info are still recorded and the test still ends.
        default:
            break;
        }
        // Comes last so that the result is complete before the test ends.
        manager.endTestAfterPushStep();
    });
}

// Records completion in the result and passes the same status to the controller. Unlike the
// failure callbacks, it does not call endTestAfterPushStep itself.
void EASTestPushHooks::pushNotificationOperationDidFinishedSuccessfully() {
    TVN_LOG_MODULE(kTvnModuleApns, TVNLOG_INFO, u"Received push config success callback..");
    PushRegistrationNotificationManager::sharedInstance().setPushConfigDelegate({});
    withRunningTest(manager_, [](EASTestManager& manager) {
        manager.testResult()->provisionStatus = ProvisionStatusPushConfigurationCompleted;
        if (const auto controller = manager.provisionController())
            controller->setProvisionStatus(manager.testResult()->provisionStatus);
    });
}

void PushDiagnostics::install() {
    PushRegistrationSwitch::setProvider(
        [] { return PushRegistrationNotificationManager::isPushNotificationEnabled(); });
    TestMailServices::setPushRegistrationStarter(startPushRegistration);
}

void PushDiagnostics::installTestMailOutbox() {
    TestMailServices::setTestMailQueue([](const std::shared_ptr<MessageItem>& message) {
        // Returns false without queueing when there is no message or its id is still temporary,
        // because delivery is requested by object id.
        if (!message || message->objectID().isTemporaryID())
            return false;
        const auto outbox = SendMailService::sharedInstance();
        outbox->setProtectedDataAvailable(true);
        outbox->queueMessageForDeliveryWithMessageId(message->objectID(), QString(), QString(), QString(), 0,
                                                     0, {}, 1, nullptr);
        return true;
    });
}

// Undoes both install functions by replacing their callbacks with empty ones, then drops the
// stored hooks, after which currentHooks() returns null until another test starts.
void PushDiagnostics::uninstall() {
    PushRegistrationSwitch::setProvider({});
    TestMailServices::setPushRegistrationStarter({});
    TestMailServices::setTestMailQueue({});
    std::lock_guard lock(hooksMutex());
    hooksOfCurrentTest().reset();
}

// Returns a copy made under the lock, so the caller's hooks stay alive even if a new test or
// uninstall() replaces the stored pointer. Null before the first run.
std::shared_ptr<EASTestPushHooks> PushDiagnostics::currentHooks() {
    std::lock_guard lock(hooksMutex());
    return hooksOfCurrentTest();
}
