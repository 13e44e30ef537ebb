// The Settings command for the settings screens: out-of-office read and set, and the refresh of the
// account's rights-management templates.
#include "activesync/ascontroller/ASController.h"
#include "activesync/ascontroller/WBXMLStatusLogger.h"
#include "activesync/commands/SettingsResponse.h"
#include "activesync/elements/RightsMgmtParser.h"
#include "activesync/engine/ActiveSyncEngine.h"
#include "activesync/engine/AsyncRequests.h"
#include "activesync/engine/EasErrors.h"
#include "logging/TvnLog.h"
#include "store/RightsManagementTemplate.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"

using namespace Qt::StringLiterals;

namespace {

void logSettingsError(const char16_t* prefix, const fnd::Error& error) {
    TVN_LOG(TVNLOG_ERROR, u"%@ error.domain=%@, error.code=%ld, Error message=%@", QString::fromUtf16(prefix),
            error.domain(), static_cast<long>(error.code()), QVariant(error.userInfo()));
}

void onMainQueue(fnd::Block block) {
    fnd::DispatchQueue::main()->async(std::move(block));
}

} // namespace

std::shared_ptr<AsyncOperationHandle> ASController::requestAsyncOutOfOffice(SettingsCallback success,
                                                                            SettingsFailureCallback failure,
                                                                            const QString& accountId,
                                                                            fnd::Error* error) {
    return coreAsyncSettingsRequest(nullptr, true, std::move(success), std::move(failure), accountId, error);
}

std::shared_ptr<AsyncOperationHandle>
ASController::setOutOfOfficeAsync(const std::shared_ptr<SettingsOofCore>& settings, SettingsCallback success,
                                  SettingsFailureCallback failure, const QString& accountId,
                                  fnd::Error* error) {
    return coreAsyncSettingsRequest(settings, false, std::move(success), std::move(failure), accountId,
                                    error);
}

std::shared_ptr<AsyncOperationHandle> ASController::coreAsyncSettingsRequest(
    const std::shared_ptr<SettingsOofCore>& settings, bool requestOofSettings, SettingsCallback success,
    SettingsFailureCallback failure, const QString& accountId, fnd::Error* error) {
    TVN_LOG(TVNLOG_INFO, u"coreAsyncSettingsRequest entry. Requesting out of office settings = %d",
            static_cast<int>(requestOofSettings));
    if (!settings && !requestOofSettings) {
        TVN_LOG(TVNLOG_ERROR, u"Failed to request or set OOO settings - request or set must be enabled");
        fnd::setError(error, ASControllerErrors::controllerInvalidParametersError());
        return nullptr;
    }
    const auto account = accountForRequest(accountId, error);
    if (!account)
        return nullptr;
    const auto engine = account->engine();
    auto request = std::make_shared<AsyncSettingsRequest>(
        [this, success](const std::shared_ptr<AsyncOperationRequest>& sent,
                        const std::shared_ptr<Parser>& reply) {
            const auto settingsReply = std::dynamic_pointer_cast<SettingsResponse>(reply);
            const qint64 status = settingsReply ? settingsReply->status() : 0;
            TVN_LOG(TVNLOG_INFO,
                    u"Inside internal data callback block for async settings. Status = %ld, description=%@",
                    static_cast<long>(status), WBXMLStatusLogger::settingsStatusStringForStatus(status));
            hideNetworkActivityIndicator();
            if (success)
                onMainQueue([success, sent, settingsReply] { success(sent, settingsReply); });
        },
        [this, failure, accountId](const std::shared_ptr<AsyncOperationRequest>& sent,
                                   const fnd::Error& failed) {
            logSettingsError(u"ActiveSync settings command - inside error callback", failed);
            hideNetworkActivityIndicator();
            if (ErrorEasErrors::isActiveSync451RedirectError(failed))
                processHttp451RedirectError(failed, accountId);
            else if (ErrorEasErrors::isAuthFailedError(failed))
                reportAuthFailedErrorForAccountId(accountId);
            if (failure)
                onMainQueue([failure, sent, failed] { failure(sent, failed); });
        });
    if (settings)
        request->outOfOffice = settings;
    if (requestOofSettings)
        request->requestOutOfOfficeInformationWithMessageFormat(0);
    showNetworkActivityIndicator();
    TVN_LOG(TVNLOG_INFO, u"Issing asynchronous Settings command");
    auto handle = engine->asyncSettingsCommand(request);
    if (!handle) {
        hideNetworkActivityIndicator();
        TVN_LOG(TVNLOG_ERROR, u"asyncSettingsCommand returned nil building network request");
        fnd::setError(error, ASControllerErrors::controllerNetworkError());
    }
    return handle;
}

std::shared_ptr<AsyncOperationHandle>
ASController::requestAsyncRightsManagementTemplates(SettingsCallback success, SettingsFailureCallback failure,
                                                    const QString& accountId, fnd::Error* error) {
    const auto account = accountForRequest(accountId, error);
    if (!account)
        return nullptr;
    const auto engine = account->engine();
    auto request = std::make_shared<AsyncSettingsRequest>(
        [this, success, failure, accountId](const std::shared_ptr<AsyncOperationRequest>& sent,
                                            const std::shared_ptr<Parser>& reply) {
            const auto settingsReply = std::dynamic_pointer_cast<SettingsResponse>(reply);
            const qint64 status = settingsReply ? settingsReply->status() : 0;
            TVN_LOG(TVNLOG_INFO,
                    u"Inside internal data callback block for async settings. Status = %ld, description=%@",
                    static_cast<long>(status), WBXMLStatusLogger::settingsStatusStringForStatus(status));
            hideNetworkActivityIndicator();
            // The stored templates are replaced only by a successful answer: a failed one keeps them.
            if (status != 1) {
                TVN_LOG(TVNLOG_ERROR,
                        u"Settings answered status %ld - keeping the stored rights management templates",
                        static_cast<long>(status));
                const fnd::Error failed = ErrorEasErrors::
                    activeSyncUnexpectedWbxmlStatusErrorWithExpectedStatusActualStatusCommandName(
                        1, status, u"Settings"_s);
                if (failure)
                    onMainQueue([failure, sent, failed] { failure(sent, failed); });
                return;
            }
            const auto context = ManagedObjectContextUtils::createContext();
            const auto exchangeAccount = TKExchangeAccount::findWithAccountId(accountId, context);
            if (exchangeAccount) {
                RightsManagementTemplate::deleteAllRightsManagementTemplatesInAccount(exchangeAccount);
                const auto information = settingsReply->rightsManagementInformation();
                const auto templates =
                    information && information->get ? information->get->rightsMgmtTemplates : nullptr;
                if (templates)
                    RightsManagementTemplate::createFromActiveSyncTemplates(templates->rightsMngmtTemplate,
                                                                            context, exchangeAccount);
            }
            const fnd::Status saved = context->save();
            if (!saved) {
                TVN_LOG(TVNLOG_ERROR,
                        u"MOC save failed with Error message=%@, error.domain=%@ and error.code=%ld",
                        saved.error().localizedDescription(), saved.error().domain(),
                        static_cast<long>(saved.error().code()));
                if (failure)
                    onMainQueue(
                        [failure, sent] { failure(sent, ASControllerErrors::controllerCoreDataError()); });
                return;
            }
            if (success)
                onMainQueue([success, sent, settingsReply] { success(sent, settingsReply); });
        },
        [this, failure, accountId](const std::shared_ptr<AsyncOperationRequest>& sent,
                                   const fnd::Error& failed) {
            logSettingsError(
                u"requestAsyncRightsManagementTemplatesWithSuccessCallback - inside error callback", failed);
            hideNetworkActivityIndicator();
            if (ErrorEasErrors::isActiveSync451RedirectError(failed)) {
                processHttp451RedirectError(failed, accountId);
            } else if (ErrorEasErrors::isAuthFailedError(failed)) {
                TVN_LOG(
                    TVNLOG_ERROR,
                    u"Received auth failed error in settings request getting rights management template!");
                reportAuthFailedErrorForAccountId(accountId);
            }
            if (failure)
                failure(sent, failed);
        });
    request->requestRightsManagementTemplates = true;
    showNetworkActivityIndicator();
    auto handle = engine->asyncSettingsCommand(request);
    if (!handle) {
        hideNetworkActivityIndicator();
        TVN_LOG(TVNLOG_ERROR, u"asyncSettingsCommand returned nil building network request");
        fnd::setError(error, ASControllerErrors::controllerNetworkError());
    }
    return handle;
}
