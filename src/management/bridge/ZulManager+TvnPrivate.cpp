// ZulManager(TvnPrivate): client certificates, the per-application vault and the gateway ticket.
#include "logging/framework/LogFramework.h"
#include "management/bridge/TvnWrapperApi.h"
#include "management/bridge/TvnZulDylibHelper.h"
#include "management/bridge/WrapperInterop.h"
#include "management/bridge/ZulManager.h"
#include "platform/foundation/StringFormat.h"

using namespace mgmt::detail;

namespace {

QString samlToken(const char* entryPoint, const char* operation, QString* hostName, bool fromCache, bool flip,
                  double timeout, fnd::Error* error) {
    auto function = TvnZulDylibHelper::function<TvnWrapperGetSmalTokenFunction>(entryPoint, error);
    if (!function)
        return {};
    int32_t code = 0;
    char* host = nullptr;
    const QString token = takeString(function(&host, fromCache ? 1 : 0, flip ? 1 : 0, timeout, &code), true);
    const QString hostText = takeString(host);
    if (code != 0 || token.isEmpty()) {
        const QString message = fnd::format(u"%s Error returned: %d", operation, code);
        if (error)
            *error = TvnZulDylibHelper::error(message, code);
        else
            logfw::consoleLog(message);
        return {};
    }
    if (hostName)
        *hostName = hostText;
    return token;
}

} // namespace

std::shared_ptr<const sec::Identity> ZulManager::GetClientCertificateForLabel(const QString& label,
                                                                              bool fetchFromNetwork,
                                                                              bool* flipped,
                                                                              fnd::Error* error) {
    static const char* const kOperation = "ZulManager::GetClientCertificateForLabel";
    auto function = TvnZulDylibHelper::function<TvnWrapperGetClientCertificateForLabelFunction>(
        "TvnWrapperGetClientCertificateForLabel", error);
    if (!function)
        return nullptr;
    TvnWrapperBuffer identityBytes{};
    int didFlip = 0;
    const int obtained =
        function(label.toUtf8().constData(), fetchFromNetwork ? 1 : 0, &identityBytes, &didFlip);
    const QByteArray pkcs12 = takeBuffer(identityBytes);
    if (flipped)
        *flipped = didFlip != 0;
    std::shared_ptr<const sec::Identity> identity;
    fnd::Error underlying;
    if (obtained) {
        auto opened = sec::Identity::fromPkcs12(pkcs12);
        if (opened.ok())
            identity = opened.value();
        else
            underlying = opened.error();
    }
    if (identity)
        return identity;
    if (error) {
        *error = TvnZulDylibHelper::error(
            QStringLiteral("Failed to call TvnWrapperGetClientCertificateForLabel."));
        if (!underlying.domain().isEmpty())
            error->userInfo().insert(QString::fromUtf16(fnd::kUnderlyingErrorKey),
                                     QVariant::fromValue(underlying));
    } else {
        logfw::consoleLog(fnd::format(u"%s Failed to call TvnWrapperGetClientCertificateForLabel. Error: %@",
                                      kOperation, nullptr));
    }
    return nullptr;
}

std::optional<QByteArray> ZulManager::GetValueFromVaultForKey(const QString& key, int vaultType,
                                                              int entitlement, fnd::Error* error) {
    auto function = TvnZulDylibHelper::function<TvnGetValueFromVaultFunction>("TvnGetValueFromVault", error);
    if (!function)
        return std::nullopt;
    TvnWrapperBuffer value{};
    const int found = withLibraryError(error, [&](TvnWrapperError* reported) {
        return function(key.toUtf8().constData(), vaultType, entitlement, &value, reported);
    });
    QByteArray bytes = takeBuffer(value);
    if (!found)
        return std::nullopt;
    return bytes;
}

bool ZulManager::SetValueInVaultForKey(const QString& key, const QByteArray& value, int vaultType,
                                       int entitlement, fnd::Error* error) {
    auto function = TvnZulDylibHelper::function<TvnSetValueInVaultFunction>("TvnSetValueInVault", error);
    if (!function)
        return false;
    return withLibraryError(error, [&](TvnWrapperError* reported) {
               return function(key.toUtf8().constData(),
                               reinterpret_cast<const unsigned char*>(value.constData()),
                               static_cast<size_t>(value.size()), vaultType, entitlement, reported);
           }) != 0;
}

bool ZulManager::DeleteItemFromVaultForKey(const QString& key, int vaultType, int entitlement,
                                           fnd::Error* error) {
    auto function =
        TvnZulDylibHelper::function<TvnDeleteItemFromVaultFunction>("TvnDeleteItemFromVault", error);
    if (!function)
        return false;
    return withLibraryError(error, [&](TvnWrapperError* reported) {
               return function(key.toUtf8().constData(), vaultType, entitlement, reported);
           }) != 0;
}

QString ZulManager::GetRPBTicketWithError(fnd::Error* error) {
    static const char* const kOperation = "ZulManager::GetRPBTicketWithError";
    auto function =
        TvnZulDylibHelper::function<TvnWrapperGetRPBTicketFunction>("TvnWrapperGetRPBTicket", error);
    if (!function)
        return {};
    int32_t code = 0;
    char* ticket = function(&code);
    if (code != 0) {
        takeString(ticket, true);
        if (error)
            *error = TvnZulDylibHelper::error(fnd::format(u"%s Error returned: %d", kOperation, code), code);
        else
            logfw::consoleLog(fnd::format(u"%s: Error returned: %d", kOperation, code));
        return {};
    }
    if (!ticket) {
        logfw::consoleLog(
            QStringLiteral("Successfully called TvnWrapperGetRPBTicket but the ticket returned is NULL."));
        return {};
    }
    logfw::consoleLog(QStringLiteral("Successfully called TvnWrapperGetRPBTicket."));
    return takeString(ticket, true);
}

void ZulManager::HandleRPBTicketExpirationWithError(fnd::Error* error) {
    auto function = TvnZulDylibHelper::function<TvnWrapperHandleRPBTicketExpirationFunction>(
        "TvnWrapperHandleRPBTicketExpiration", error);
    if (!function)
        return;
    function();
    logfw::consoleLog(QStringLiteral("Successfully called TvnWrapperHandleRPBTicketExpiration"));
}

std::optional<QVariantList> ZulManager::getOmbrelConnectorsWithTimeout(double timeout, fnd::Error* error) {
    auto function = TvnZulDylibHelper::function<TvnWrapperGetOmbrelConnectorsFunction>(
        "TvnWrapperGetOmbrelConnectors", error);
    if (!function)
        return std::nullopt;
    TvnWrapperError reported{};
    char* text = function(&reported, timeout);
    if (auto failure = takeError(reported)) {
        logfw::consoleLog(QStringLiteral("Error received on requesting Ombrel connectors."));
        fnd::setError(error, *failure);
    }
    auto connectors = takeJsonArray(text, "ZulManager::getOmbrelConnectorsWithTimeout");
    if (connectors)
        logfw::consoleLog(fnd::format(u"Successfully got Ombrel connectors (L%lu).",
                                      static_cast<unsigned long>(connectors->size())));
    else
        logfw::consoleLog(QStringLiteral("Failed to get Ombrel connectors."));
    return connectors;
}

QString ZulManager::GetSamlTokenAndHostName(QString* hostName, bool fromCache, bool flipToKindler,
                                            double timeout, fnd::Error* error) {
    return samlToken("TvnWrapperGetSmalToken", "ZulManager::GetSamlTokenAndHostName", hostName, fromCache,
                     flipToKindler, timeout, error);
}

QString ZulManager::RetriveSAMLTokenAndHostName(QString* hostName, bool fromCache, bool flip, double timeout,
                                                fnd::Error* error) {
    return samlToken("TvnWrapperGetSmalTokenEx", "ZulManager::RetriveSAMLTokenAndHostName", hostName,
                     fromCache, flip, timeout, error);
}

bool ZulManager::isZulWindow(void* window) {
    auto function = TvnZulDylibHelper::function<TvnIsZulWindowFunction>("TvnIsZulWindow", nullptr);
    return function && function(window) != 0;
}

bool ZulManager::SetAppMode(int, fnd::Error*) {
    return false;
}
