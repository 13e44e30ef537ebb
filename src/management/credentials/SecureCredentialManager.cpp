#include "management/credentials/SecureCredentialManager.h"

#include "logging/TvnLog.h"
#include "management/bridge/TekuSharedKeychainVault.h"
#include "management/bridge/ZulManager.h"
#include "platform/foundation/StringFormat.h"

using sec::Accessibility;

namespace {

QString credentialText(const char16_t* text) {
    return QString::fromUtf16(text);
}

// The class each kind of secret is written with. S/MIME certificate data is read when messages are
// signed and opened, also by background work, so it gets the class of the account passwords.
constexpr Accessibility kExchangePasswordClass = Accessibility::AfterFirstUnlock;
constexpr Accessibility kOAuthTokenClass = Accessibility::WhenUnlockedThisDeviceOnly;
constexpr Accessibility kActiveSyncDeviceIdClass = Accessibility::AfterFirstUnlock;
constexpr Accessibility kSMimeCertificateClass = Accessibility::AfterFirstUnlock;
constexpr Accessibility kInstallationIdClass = Accessibility::WhenUnlockedThisDeviceOnly;

sec::Keychain& keychain() {
    return sec::Keychain::defaultKeychain();
}

bool fail(fnd::Error* error, const fnd::Error& failure) {
    fnd::setError(error, failure);
    return false;
}

} // namespace

fnd::Error SecureCredentialManager::notImplementedError() {
    return fnd::Error(credentialText(mgmt::kErrorDomainSecureCredential), -1);
}

// ---- By purpose ----

bool SecureCredentialManager::setPasswordForExchangeAccountIntoAppVaultWithAccountId(const QString& accountId,
                                                                                     const QString& password,
                                                                                     fnd::Error* error) {
    return coreSetPasswordForServiceName(credentialText(mgmt::kServiceNameExchange), accountId, password,
                                         kExchangePasswordClass, error);
}

QString SecureCredentialManager::passwordForExchangeAccountFromAppVaultWithAccountId(const QString& accountId,
                                                                                     fnd::Error* error) {
    return corePasswordForServiceName(credentialText(mgmt::kServiceNameExchange), accountId, error);
}

bool SecureCredentialManager::removePasswordForExchangeAccountFromAppVaultWithAccountId(
    const QString& accountId, fnd::Error* error) {
    return coreRemoveSecureCredentialForServiceName(credentialText(mgmt::kServiceNameExchange), accountId,
                                                    error);
}

bool SecureCredentialManager::removeAllExchangeAccountPasswordsFromAppVaultWithError(fnd::Error* error) {
    return coreRemoveAllSecureCredentialsForServiceName(credentialText(mgmt::kServiceNameExchange), error);
}

bool SecureCredentialManager::setPLNOAuthAccessToken(const QString& token, const QString& username,
                                                     fnd::Error* error) {
    return coreSetPasswordForServiceName(credentialText(mgmt::kServiceNamePLN), username, token,
                                         kOAuthTokenClass, error);
}

QString SecureCredentialManager::plnOAuthTokenForUsername(const QString& username, fnd::Error* error) {
    return corePasswordForServiceName(credentialText(mgmt::kServiceNamePLN), username, error);
}

bool SecureCredentialManager::removePLNOAuthTokenForUsername(const QString& username, fnd::Error* error) {
    return coreRemoveSecureCredentialForServiceName(credentialText(mgmt::kServiceNamePLN), username, error);
}

bool SecureCredentialManager::removeAllPLNOAuthTokensWithError(fnd::Error* error) {
    return coreRemoveAllSecureCredentialsForServiceName(credentialText(mgmt::kServiceNamePLN), error);
}

bool SecureCredentialManager::setActiveSyncDeviceId(const QString& deviceId, const QString& username,
                                                    fnd::Error* error) {
    return setPasswordIntoKeychainWithServiceName(credentialText(mgmt::kServiceNameActiveSync), username,
                                                  deviceId, kActiveSyncDeviceIdClass, error);
}

QString SecureCredentialManager::activeSyncDeviceIdForUsername(const QString& username, fnd::Error* error) {
    return passwordFromKeychainWithServiceName(credentialText(mgmt::kServiceNameActiveSync), username, error);
}

bool SecureCredentialManager::removeActiveSyncDeviceIdForUsername(const QString& username,
                                                                  fnd::Error* error) {
    return coreRemoveSecureCredentialForServiceName(credentialText(mgmt::kServiceNameActiveSync), username,
                                                    error);
}

bool SecureCredentialManager::setSMIMESigningCertificateDataForAccountId(const QString& accountId,
                                                                         const QByteArray& certificateData,
                                                                         fnd::Error* error) {
    return coreSetDataForServiceName(credentialText(mgmt::kServiceSMIMESigningCertificate), accountId,
                                     certificateData, kSMimeCertificateClass, error);
}

std::optional<QByteArray>
SecureCredentialManager::smimeSigningCertificateDataForAccountId(const QString& accountId,
                                                                 fnd::Error* error) {
    return coreDataForServiceName(credentialText(mgmt::kServiceSMIMESigningCertificate), accountId, error);
}

bool SecureCredentialManager::removeSMIMESigningCertificateDataForAccountId(const QString& accountId,
                                                                            fnd::Error* error) {
    return coreRemoveSecureCredentialForServiceName(credentialText(mgmt::kServiceSMIMESigningCertificate),
                                                    accountId, error);
}

bool SecureCredentialManager::removeAllSMIMESigningCertificatesWithError(fnd::Error* error) {
    return coreRemoveAllSecureCredentialsForServiceName(credentialText(mgmt::kServiceSMIMESigningCertificate),
                                                        error);
}

bool SecureCredentialManager::setSMIMEEncryptionCertificateDataForAccountId(const QString& accountId,
                                                                            const QByteArray& certificateData,
                                                                            fnd::Error* error) {
    return coreSetDataForServiceName(credentialText(mgmt::kServiceSMIMEEncryptCertificate), accountId,
                                     certificateData, kSMimeCertificateClass, error);
}

std::optional<QByteArray>
SecureCredentialManager::smimeEncryptionCertificateDataForAccountId(const QString& accountId,
                                                                    fnd::Error* error) {
    return coreDataForServiceName(credentialText(mgmt::kServiceSMIMEEncryptCertificate), accountId, error);
}

bool SecureCredentialManager::removeSMIMEEncryptionCertificateDataWithAccountId(const QString& accountId,
                                                                                fnd::Error* error) {
    return coreRemoveSecureCredentialForServiceName(credentialText(mgmt::kServiceSMIMEEncryptCertificate),
                                                    accountId, error);
}

bool SecureCredentialManager::removeAllSMIMEEncryptionCertificatesWithError(fnd::Error* error) {
    return coreRemoveAllSecureCredentialsForServiceName(credentialText(mgmt::kServiceSMIMEEncryptCertificate),
                                                        error);
}

bool SecureCredentialManager::setCrashReportingAppInstanceIdWithAppUUID(const QString& appUuid,
                                                                        fnd::Error* error) {
    return coreSetPasswordForServiceName(credentialText(mgmt::kServiceCrashReporting),
                                         credentialText(mgmt::kUniqueAppId), appUuid, kInstallationIdClass,
                                         error);
}

QString SecureCredentialManager::crashReportingAppInstanceIdWithError(fnd::Error* error) {
    return corePasswordForServiceName(credentialText(mgmt::kServiceCrashReporting),
                                      credentialText(mgmt::kUniqueAppId), error);
}

bool SecureCredentialManager::removeCrashReportingAppInstanceIdWithError(fnd::Error* error) {
    return coreRemoveSecureCredentialForServiceName(credentialText(mgmt::kServiceCrashReporting),
                                                    credentialText(mgmt::kUniqueAppId), error);
}

std::optional<QVariantMap> SecureCredentialManager::sMimeCertsFromSharedKeyChainVault(fnd::Error* error) {
    return getDataFromSharedKeychainVaultForVaultName(credentialText(mgmt::kTekuMailSMIMECertsVault), error);
}

bool SecureCredentialManager::removeAllSecureCredentialsWithError(fnd::Error* error) {
    bool removedAll = true;
    std::optional<fnd::Error> lastError;
    using Step = bool (*)(fnd::Error*);
    for (Step step :
         {&removeAllSMIMESigningCertificatesWithError, &removeAllSMIMEEncryptionCertificatesWithError,
          &removeAllExchangeAccountPasswordsFromAppVaultWithError, &removeAllPLNOAuthTokensWithError}) {
        fnd::Error stepError;
        if (!step(&stepError))
            removedAll = false;
        if (!stepError.domain().isEmpty())
            lastError = stepError;
    }
    if (error)
        *error = lastError.value_or(fnd::Error());
    return removedAll;
}

// ---- Common paths ----

bool SecureCredentialManager::coreSetPasswordForServiceName(const QString& service, const QString& account,
                                                            const QString& password,
                                                            Accessibility accessibility, fnd::Error* error) {
    if (ZulManager::isAppManaged())
        return setPasswordIntoSecureVaultForKey(secureVaultKeyForServiceName(service, account), password,
                                                error);
    return setPasswordIntoKeychainWithServiceName(service, account, password, accessibility, error);
}

QString SecureCredentialManager::corePasswordForServiceName(const QString& service, const QString& account,
                                                            fnd::Error* error) {
    if (ZulManager::isAppManaged())
        return passwordFromSecureVaultForKey(secureVaultKeyForServiceName(service, account), error);
    return passwordFromKeychainWithServiceName(service, account, error);
}

bool SecureCredentialManager::coreSetDataForServiceName(const QString& service, const QString& account,
                                                        const QByteArray& data, Accessibility accessibility,
                                                        fnd::Error* error) {
    if (ZulManager::isAppManaged())
        return setDataIntoSecureVaultForKey(secureVaultKeyForServiceName(service, account), data, error);
    return setDataIntoKeychainForServiceName(service, account, data, accessibility, error);
}

std::optional<QByteArray> SecureCredentialManager::coreDataForServiceName(const QString& service,
                                                                          const QString& account,
                                                                          fnd::Error* error) {
    if (ZulManager::isAppManaged())
        return dataFromSecureVaultForKey(secureVaultKeyForServiceName(service, account), error);
    return dataForKeychainEntryWithServiceName(service, account, error);
}

bool SecureCredentialManager::coreRemoveSecureCredentialForServiceName(const QString& service,
                                                                       const QString& account,
                                                                       fnd::Error* error) {
    if (ZulManager::isAppManaged())
        return removeSecureVaultEntryForKey(secureVaultKeyForServiceName(service, account), error);
    return removeKeychainItemWithServiceName(service, account, error);
}

bool SecureCredentialManager::coreRemoveAllSecureCredentialsForServiceName(const QString& service,
                                                                           fnd::Error* error) {
    if (ZulManager::isAppManaged()) {
        TVN_LOG(TVNLOG_INFO, u"This functionality is not implemented on a wrapped build");
        return fail(error, notImplementedError());
    }
    return removeAllKeychainAccountsForServiceName(service, error);
}

// ---- The per-application vault ----

QString SecureCredentialManager::secureVaultKeyForServiceName(const QString& service,
                                                              const QString& account) {
    return service + u':' + (account.isEmpty() ? service : account);
}

bool SecureCredentialManager::setPasswordIntoSecureVaultForKey(const QString& key, const QString& password,
                                                               fnd::Error* error) {
    return setDataIntoSecureVaultForKey(key, password.toUtf8(), error);
}

QString SecureCredentialManager::passwordFromSecureVaultForKey(const QString& key, fnd::Error* error) {
    const auto data = dataFromSecureVaultForKey(key, error);
    if (!data || data->isEmpty())
        return {};
    return QString::fromUtf8(*data);
}

bool SecureCredentialManager::setDataIntoSecureVaultForKey(const QString& key, const QByteArray& data,
                                                           fnd::Error* error) {
    return ZulManager::SetValueInVaultForKey(key, data, 0, 0, error);
}

std::optional<QByteArray> SecureCredentialManager::dataFromSecureVaultForKey(const QString& key,
                                                                             fnd::Error* error) {
    return ZulManager::GetValueFromVaultForKey(key, 0, 0, error);
}

bool SecureCredentialManager::removeSecureVaultEntryForKey(const QString& key, fnd::Error* error) {
    return ZulManager::DeleteItemFromVaultForKey(key, 0, 0, error);
}

std::optional<QVariantMap>
SecureCredentialManager::getDataFromSharedKeychainVaultForVaultName(const QString& vaultName,
                                                                    fnd::Error* error) {
    return TekuSharedKeychainVault::getVaultDataFromVault(
        vaultName, credentialText(mgmt::kTekuKeychainAccessGroup), error);
}

// ---- The keychain ----

bool SecureCredentialManager::setPasswordIntoKeychainWithServiceName(const QString& service,
                                                                     const QString& account,
                                                                     const QString& password,
                                                                     Accessibility accessibility,
                                                                     fnd::Error* error) {
    return setDataIntoKeychainForServiceName(service, account, password.toUtf8(), accessibility, error);
}

QString SecureCredentialManager::passwordFromKeychainWithServiceName(const QString& service,
                                                                     const QString& account,
                                                                     fnd::Error* error) {
    const auto data = dataForKeychainEntryWithServiceName(service, account, error);
    if (!data)
        return {};
    return data->isEmpty() ? QStringLiteral("") : QString::fromUtf8(*data);
}

bool SecureCredentialManager::setDataIntoKeychainForServiceName(const QString& service,
                                                                const QString& account,
                                                                const QByteArray& data,
                                                                Accessibility accessibility,
                                                                fnd::Error* error) {
    const auto stored = keychain().setItem(service, account, data, accessibility);
    if (!stored.ok())
        return fail(error, stored.error());
    fnd::setError(error, fnd::Error());
    return true;
}

std::optional<QByteArray> SecureCredentialManager::dataForKeychainEntryWithServiceName(const QString& service,
                                                                                       const QString& account,
                                                                                       fnd::Error* error) {
    auto secret = keychain().itemSecret(service, account);
    if (!secret.ok()) {
        fnd::setError(error, secret.error());
        return std::nullopt;
    }
    fnd::setError(error, fnd::Error());
    return std::move(secret).value();
}

bool SecureCredentialManager::removeKeychainItemWithServiceName(const QString& service,
                                                                const QString& account, fnd::Error* error) {
    const auto removed = keychain().deleteItem(service, account);
    if (!removed.ok())
        return fail(error, removed.error());
    fnd::setError(error, fnd::Error());
    return true;
}

bool SecureCredentialManager::removeAllKeychainAccountsForServiceName(const QString& service,
                                                                      fnd::Error* error) {
    auto items = keychain().itemsForService(service);
    if (!items.ok())
        return fail(error, items.error());
    std::optional<fnd::Error> lastFailure;
    for (const auto& item : items.value()) {
        const auto removed = keychain().deleteItem(service, item.account);
        if (!removed.ok() && removed.error().code() != sec::kErrSecItemNotFound)
            lastFailure = removed.error();
    }
    if (lastFailure)
        return fail(error, *lastFailure);
    fnd::setError(error, fnd::Error());
    return true;
}

// ---- The shared credential vault ----

QString SecureCredentialManager::passwordFromZulCredentialStoreWithError(fnd::Error* error) {
    fnd::Error readError;
    const auto vault = TekuSharedKeychainVault::getVaultDataFromVault(
        credentialText(mgmt::kZulCredentialsVault), credentialText(mgmt::kZulCredentialsAccessGroup),
        &readError);
    fnd::setError(error, readError);
    if (!vault) {
        if (!readError.domain().isEmpty()) {
            const QVariant userInfo(readError.userInfo());
            TVN_LOG(TVNLOG_ERROR, u"%@",
                    fnd::format(u"Error reading from ZUL credential vault error.domain=%@, error.code=%ld, "
                                u"Error message=%@",
                                readError.domain(), readError.code(), userInfo));
        }
        return {};
    }
    const QVariant password = vault->value(QStringLiteral("password"));
    return password.typeId() == QMetaType::QString ? password.toString() : QString();
}

bool SecureCredentialManager::setPasswordIntoZulCredentialStoreWithError(const QString& password,
                                                                         fnd::Error* error) {
    fnd::Error readError;
    auto vault = TekuSharedKeychainVault::getVaultDataFromVault(
        credentialText(mgmt::kZulCredentialsVault), credentialText(mgmt::kZulCredentialsAccessGroup),
        &readError);
    if (!readError.domain().isEmpty())
        return fail(error, readError);
    QVariantMap contents = vault.value_or(QVariantMap());
    contents.insert(QStringLiteral("password"), password);
    return TekuSharedKeychainVault::saveVaultData(contents, credentialText(mgmt::kZulCredentialsVault),
                                                  credentialText(mgmt::kZulCredentialsAccessGroup), error);
}

bool SecureCredentialManager::doesZulCredentialStoreExist() {
    fnd::Error readError;
    (void)TekuSharedKeychainVault::getVaultDataFromVault(credentialText(mgmt::kZulCredentialsVault),
                                                         credentialText(mgmt::kZulCredentialsAccessGroup),
                                                         &readError);
    return readError.domain().isEmpty();
}
