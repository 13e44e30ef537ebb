// Provisioning: the Provision exchange for a temporary key, its acknowledgement for the final key,
// and (from protocol 14.0) the device information.
#include "activesync/commands/DeviceInformation.h"
#include "activesync/commands/ProvisionParser.h"
#include "activesync/commands/ProvisionRequest.h"
#include "activesync/commands/SettingsRequest.h"
#include "activesync/commands/SettingsResponse.h"
#include "activesync/engine/ActiveSyncEngine.h"
#include "activesync/engine/Eas.h"
#include "activesync/engine/EasErrors.h"
#include "activesync/engine/EngineSupport.h"
#include "activesync/engine/ResponseHeaders.h"
#include "activesync/exceptions/ASExceptions.h"
#include "logging/TvnLog.h"

using namespace Qt::StringLiterals;

namespace {

std::shared_ptr<DeviceInformation> deviceInformationFor(const DeviceProperties& properties,
                                                        const QString& userAgent) {
    auto info = std::make_shared<DeviceInformation>();
    info->setModel(properties.deviceModel());
    info->setOS(properties.OS());
    info->setOSLanguage(properties.OSlanguage());
    info->setUserAgent(userAgent);
    return info;
}

bool isError(const fnd::Error& error) {
    return !error.domain().isEmpty();
}

} // namespace

std::shared_ptr<ProvisionParser> ActiveSyncEngine::postProvision(const QByteArray& body, fnd::Error* error) {
    const auto reply = postSynchronousCommandWithData(
        body, kWbxmlContentType,
        [](const QByteArray& data) { return std::make_shared<ProvisionParser>(data); }, u"Provision"_s,
        Eas::defaultHttpTimeout(), error);
    return std::static_pointer_cast<ProvisionParser>(reply);
}

std::shared_ptr<ProvisionParser> ActiveSyncEngine::getProvisionPolicy(fnd::Error* error) {
    QByteArray body;
    const bool ready = engine_detail::runBeforeSending(
        [&] {
            assertServerSupportsCommand(u"Provision"_s);
            const auto properties = deviceProperties();
            if (!properties)
                throw ParserException(u"no device properties"_s);
            body = properties->serializeRequestUserAgent(easProtocolVersionAsDouble(), userAgent());
        },
        error, {u"Caught NegotationFailedException", nullptr});
    if (!ready)
        return nullptr;
    return postProvision(body, error);
}

std::shared_ptr<ProvisionParser>
ActiveSyncEngine::acknowledgeProvisionPolicy(const ProvisionAcknowledgeRequest& request, fnd::Error* error) {
    QByteArray body;
    const bool ready = engine_detail::runBeforeSending(
        [&] {
            assertServerSupportsCommand(u"Provision"_s);
            body = request.serializeRequestRemoteWipe(easProtocolVersionAsDouble(), false);
        },
        error, {u"Caught NegotationFailedException in", u"Caught NoInternetReachabilityException"});
    if (!ready)
        return nullptr;
    return postProvision(body, error);
}

bool ActiveSyncEngine::sendDeviceInformation() {
    TVN_LOG(TVNLOG_INFO, u"Sending device settings to Exchange server...");
    SettingsRequest settings;
    if (const auto properties = deviceProperties())
        settings.deviceInformation = deviceInformationFor(*properties, userAgent());
    settings.requestUserInformation = true;
    settings.requestRightsManagementTemplates = easProtocolVersionAsDouble() >= 14.1 && irmEnabled();
    fnd::Error error;
    const auto reply = settingsCommand(settings, &error);
    const qint64 status = reply ? reply->status() : 0;
    if (status == 1)
        return true;
    TVN_LOG(TVNLOG_ERROR,
            u"Sending device settings to Exchange server failed (i.e. Settings commmand failed) with wbxml "
            u"status %ld.",
            status);
    return false;
}

std::shared_ptr<ProvisionParser> ActiveSyncEngine::tryProvision(const ProvisionRequest& request,
                                                                fnd::Error* error) {
    TVN_LOG(TVNLOG_INFO, u"Entry in tryProvision");
    TVN_LOG(TVNLOG_INFO, u"Retrieving temporary policy key...");
    fnd::Error firstError;
    const auto first = getProvisionPolicy(&firstError);
    if (isError(firstError)) {
        TVN_LOG(TVNLOG_ERROR, u"Provision command failed with errorDomain=%@, errorCode=%ld",
                firstError.domain(), firstError.code());
        fnd::setError(error, firstError);
        return nullptr;
    }
    const qint64 firstStatus = first ? first->status() : 0;
    if (firstStatus != 1) {
        TVN_LOG(TVNLOG_ERROR, u"Provision command failed with status %ld", firstStatus);
        fnd::setError(error, ErrorEasErrors::activeSyncErrorForProvisionStatus(firstStatus));
        return nullptr;
    }
    const auto firstPolicy = first->policy();
    const auto policyDocument = firstPolicy ? firstPolicy->data() : nullptr;
    const QString temporaryKey = firstPolicy ? firstPolicy->policyKey() : QString();
    TVN_LOG(TVNLOG_INFO, u"Successfully retrieved temporary policy key=%@. Now retrieving final policy key.",
            temporaryKey);
    setPolicyKey(temporaryKey);

    const ProvisionAcknowledgeRequest acknowledgement(temporaryKey, request.provisionAutoResponseStatus());
    fnd::Error secondError;
    const auto second = acknowledgeProvisionPolicy(acknowledgement, &secondError);
    setPolicyKey(u"0"_s);
    const qint64 secondStatus = second ? second->status() : 0;
    if (secondStatus != 1) {
        TVN_LOG(TVNLOG_ERROR,
                u"ProvisionRequest failed with status %ld obtaining final policy key - setting policy key "
                u"back to zero",
                secondStatus);
        // An exchange that failed (no network, time-out, TLS, a mapped HTTP status) reports its own
        // error, so that the caller does not provision again because of a network failure.
        fnd::setError(error, isError(secondError)
                                 ? secondError
                                 : ErrorEasErrors::activeSyncErrorForProvisionStatus(secondStatus));
        return nullptr;
    }
    const auto secondPolicy = second->policy();
    const QString finalKey = secondPolicy ? secondPolicy->policyKey() : QString();
    if (finalKey.isEmpty()) {
        TVN_LOG(TVNLOG_ERROR, u"zero length policy key returned despite success status");
        fnd::setError(error, ErrorEasErrors::activeSyncProvisionError());
        return nullptr;
    }
    TVN_LOG(TVNLOG_INFO, u"Successfully received final policy key with value %@", finalKey);
    setPolicyKey(finalKey);
    if (easProtocolVersionAsDouble() >= 14.0 && !sendDeviceInformation()) {
        TVN_LOG(TVNLOG_ERROR, u"Failed to send device settings to server");
        fnd::setError(error, ErrorEasErrors::activeSyncProvisionError());
        return nullptr;
    }
    TVN_LOG(TVNLOG_INFO, u"Successfully sent device settings to Exchange server.");
    fnd::setError(error, secondError);
    if (policyDocument && !secondPolicy->data()) {
        return std::make_shared<ProvisionParser>(
            second->deviceInfo(), second->status(),
            std::make_shared<Policy>(secondPolicy->policyType(), secondPolicy->status(),
                                     secondPolicy->policyKey(), policyDocument),
            second->remoteWipe());
    }
    return second;
}
