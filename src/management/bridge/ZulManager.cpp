#include "management/bridge/ZulManager.h"

#include "logging/TvnLogManager.h"
#include "logging/framework/LogFramework.h"
#include "management/bridge/TvnWrapperApi.h"
#include "management/bridge/TvnZulDylibHelper.h"
#include "management/bridge/WrapperInterop.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/StringFormat.h"

using namespace mgmt::detail;

namespace {

// Reports a failure to the error out-parameter, or to the console prefixed with the operation.
void report(fnd::Error* error, const QString& message, const char* operation, const QString& consoleFormat) {
    if (error)
        *error = TvnZulDylibHelper::error(message);
    else
        logfw::consoleLog(fnd::format(consoleFormat, operation));
}

} // namespace

bool ZulManager::isAppManaged() {
    return fnd::FileManager::fileExists(TvnLogManager::managementLibraryPath());
}

QString ZulManager::getValueOfPolicy(const QString& policyName, fnd::Error* error) {
    static const char* const kOperation = "ZulManager::getValueOfPolicy";
    if (policyName.isEmpty()) {
        report(error, QStringLiteral("Error: parameter policyName is invalid"), kOperation,
               QStringLiteral("%s: Error: parameter policyName is invalid"));
        return {};
    }
    auto function =
        TvnZulDylibHelper::function<TvnWrapperGetPolicyValueFunction>("TvnWrapperGetPolicyValue", error);
    if (!function)
        return {};
    const char* value = function(policyName.toUtf8().constData(), nullptr);
    if (!value) {
        report(error, QStringLiteral("Error: No policy can be retrieved."), kOperation,
               QStringLiteral("%s Error: No policy can be retrieved."));
        return {};
    }
    return QString::fromUtf8(value);
}

std::optional<QVariantMap> ZulManager::managedUserInformation() {
    auto function =
        TvnZulDylibHelper::function<TvnManagedUserInformationFunction>("TvnManagedUserInformation", nullptr);
    if (!function)
        return std::nullopt;
    return takeJsonObject(function(), "ZulManager::managedUserInformation");
}

std::optional<QVariantMap> ZulManager::getSharedIdentifierInfo() {
    auto function = TvnZulDylibHelper::function<TvnGetSharedIdentifierInfoFunction>(
        "TvnGetSharedIdentifierInfo", nullptr);
    if (!function)
        return std::nullopt;
    return takeJsonObject(function(), "ZulManager::getSharedIdentifierInfo");
}

std::optional<QVariantMap> ZulManager::getZulVersionInfo() {
    auto function =
        TvnZulDylibHelper::function<TvnGetZulVersionInfoFunction>("TvnGetZulVersionInfo", nullptr);
    if (!function)
        return std::nullopt;
    return takeJsonObject(function(), "ZulManager::getZulVersionInfo");
}

bool ZulManager::isAppLaunchedByTekuHome() {
    auto function = TvnZulDylibHelper::function<TvnIsAppLaunchedByTekuHomeFunction>(
        "TvnIsAppLaunchedByTekuHome", nullptr);
    return function && function() != 0;
}

bool ZulManager::logonZulWithFlag(unsigned flag, fnd::Error* error) {
    auto function = TvnZulDylibHelper::function<TvnInitiateZULLogonFunction>("TvnInitiateZULLogon", error);
    if (!function)
        return false;
    if ((function(flag) & 1U) != 0)
        return true;
    report(error, QStringLiteral("ZULLogon request failed."), "ZulManager::logonZulWithFlag",
           QStringLiteral("%s ZULLogon request failed."));
    return false;
}

QString ZulManager::queryZulAttribute(const QString& attribute, fnd::Error* error) {
    auto function = TvnZulDylibHelper::function<TvnQueryZULAttributeFunction>("TvnQueryZULAttribute", error);
    if (!function)
        return {};
    TvnWrapperError reported{};
    const QString value = takeString(function(attribute.toUtf8().constData(), &reported));
    if (auto failure = takeError(reported))
        fnd::setError(error, *failure);
    return value;
}

std::optional<QVariantMap> ZulManager::getZulFeatureFlags() {
    auto function =
        TvnZulDylibHelper::function<TvnGetZulFeatureFlagsFunction>("TvnGetZulFeatureFlags", nullptr);
    if (!function)
        return std::nullopt;
    return takeJsonObject(function(), "ZulManager::getZulFeatureFlags");
}

bool ZulManager::isZULAccessManagerInstalled(fnd::Error* error) {
    if (error)
        *error = TvnZulDylibHelper::methodNotImplementedError();
    else
        logfw::consoleLog(fnd::format(u"%s Not Implemented", "ZulManager::isZULAccessManagerInstalled"));
    return false;
}
