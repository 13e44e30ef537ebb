#include "activesync/setup/RightsManagementTemplatesRequest.h"

#include "activesync/ascontroller/ASController.h"
#include "activesync/commands/SettingsResponse.h"
#include "activesync/elements/RightsMgmtParser.h"
#include "activesync/engine/ActiveSyncEngine.h"
#include "activesync/engine/AsyncRequests.h"
#include "activesync/engine/EasErrors.h"
#include "logging/TvnLog.h"
#include "platform/foundation/Dispatch.h"
#include "store/RightsManagementTemplate.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"

#include <mutex>

namespace {

std::mutex& requesterLock() {
    static std::mutex lock;
    return lock;
}

std::shared_ptr<RightsManagementTemplatesRequester>& requesterSlot() {
    static auto* slot = new std::shared_ptr<RightsManagementTemplatesRequester>();
    return *slot;
}

// Replaces the account's templates by the reply's list in a worker context; the save's failure.
std::optional<fnd::Error> replaceTemplates(const QString& accountId, const std::shared_ptr<Parser>& reply) {
    const auto context = ManagedObjectContextUtils::createContext();
    const auto account = TKExchangeAccount::findWithAccountId(accountId, context);
    if (!account)
        return std::nullopt;
    RightsManagementTemplate::deleteAllRightsManagementTemplatesInAccount(account);
    const auto response = std::dynamic_pointer_cast<SettingsResponse>(reply);
    if (response && response->rightsManagementInformation() && response->rightsManagementInformation()->get &&
        response->rightsManagementInformation()->get->rightsMgmtTemplates)
        RightsManagementTemplate::createFromActiveSyncTemplates(
            response->rightsManagementInformation()->get->rightsMgmtTemplates->rightsMngmtTemplate, context,
            account);
    const fnd::Status saved = context->save();
    if (saved)
        return std::nullopt;
    TVN_LOG(TVNLOG_ERROR, u"MOC save failed with Error message=%@, error.domain=%@ and error.code=%ld",
            saved.error().localizedDescription(), saved.error().domain(), saved.error().code());
    return saved.error();
}

} // namespace

RightsManagementTemplatesRequester& RightsManagementTemplatesRequester::shared() {
    const std::lock_guard lock(requesterLock());
    auto& slot = requesterSlot();
    if (!slot)
        slot = std::make_shared<SettingsRightsManagementTemplatesRequester>();
    return *slot;
}

void RightsManagementTemplatesRequester::setShared(
    std::shared_ptr<RightsManagementTemplatesRequester> requester) {
    const std::lock_guard lock(requesterLock());
    requesterSlot() = std::move(requester);
}

std::shared_ptr<AsyncOperationHandle>
SettingsRightsManagementTemplatesRequester::requestAsyncRightsManagementTemplates(
    std::function<void()> success, std::function<void(const fnd::Error&)> failure, const QString& accountId,
    fnd::Error* error) {
    const auto registered = ASController::sharedInstance().accountWithId(accountId);
    const auto engine = registered ? registered->engine() : nullptr;
    if (!engine) {
        TVN_LOG(TVNLOG_ERROR, u"Failed to get engine for account id %@", accountId);
        fnd::setError(error, fnd::Error::withDescription(QStringLiteral("com.tovrin.activesync.controller"),
                                                         3, QStringLiteral("The account was not found.")));
        return nullptr;
    }
    if (registered->accountErrorState() == AccountErrorStateAuthError) {
        TVN_LOG(TVNLOG_ERROR, u"AccountId=%@ in auth error lockdown, failing request", accountId);
        fnd::setError(error, ErrorEasErrors::activeSyncAuthFailedError());
        return nullptr;
    }
    auto request = std::make_shared<AsyncSettingsRequest>();
    request->requestRightsManagementTemplates = true;
    request->setSuccessCallback(
        [accountId, success, failure](const auto&, const std::shared_ptr<Parser>& reply) {
            const auto response = std::dynamic_pointer_cast<SettingsResponse>(reply);
            TVN_LOG(TVNLOG_INFO,
                    u"Inside internal data callback block for async settings. Status = %ld, description=%@",
                    response ? response->status() : 0, QStringLiteral("Settings"));
            const auto saveFailure = replaceTemplates(accountId, reply);
            fnd::DispatchQueue::main()->async([saveFailure, success, failure] {
                if (saveFailure) {
                    if (failure)
                        failure(*saveFailure);
                } else if (success) {
                    success();
                }
            });
        });
    request->setFailureCallback([accountId, failure](const auto&, const fnd::Error& failed) {
        TVN_LOG(
            TVNLOG_ERROR,
            u"requestAsyncRightsManagementTemplatesWithSuccessCallback - inside error callback, domain=%@, "
            u"code=%ld, message=%@",
            failed.domain(), failed.code(), failed.localizedDescription());
        if (failed == ErrorEasErrors::activeSyncAuthFailedError()) {
            if (const auto account = ASController::sharedInstance().accountWithId(accountId))
                account->setAccountErrorState(AccountErrorStateAuthError);
        }
        if (failure)
            failure(failed);
    });
    auto handle = engine->asyncSettingsCommand(request);
    if (!handle) {
        TVN_LOG(TVNLOG_ERROR, u"asyncSettingsCommand returned nil building network request");
        fnd::setError(error, ErrorEasErrors::activeSyncNoNetworkError());
    }
    return handle;
}
