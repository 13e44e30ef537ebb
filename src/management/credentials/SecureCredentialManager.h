// Every secret the application keeps outside its store, addressed by a service and an account name
// (class methods only).
//
// Managed (ZulManager::isAppManaged, decided afresh on every call) secrets live in the management
// library's per-application vault under "<service>:<account>" (the service twice when the account
// is empty); unmanaged they are generic-password items of the keychain (sec::Keychain), each written
// with its own accessibility class. The ActiveSync device identifiers always live in the keychain.
// Two shared vaults of the management library are read as well: the S/MIME certificates it
// provisions and the managed user's password.
//
// Every operation returns false, a null string or nullopt with the keychain's, the library's or this
// class's error in the error out-parameter (which may be null); nothing throws. A keychain item that
// does not exist gives sec::kErrSecItemNotFound.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/security/Keychain.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <optional>

namespace mgmt {
inline constexpr auto kServiceNameExchange = u"kServiceNameExchange";
inline constexpr auto kServiceNamePLN = u"kServiceNamePLN";
inline constexpr auto kServiceNameActiveSync = u"kServiceNameActiveSync";
inline constexpr auto kServiceSMIMESigningCertificate = u"kServiceSMIMESigningCertificate";
inline constexpr auto kServiceSMIMEEncryptCertificate = u"kServiceSMIMEEncryptCertificate";
inline constexpr auto kServiceCrashReporting = u"kServiceCrashReporting";
inline constexpr auto kUniqueAppId = u"kUniqueAppId";
inline constexpr auto kErrorDomainSecureCredential = u"kErrorDomainSecureCredential";
// Shared vaults of the management library.
inline constexpr auto kTekuMailSMIMECertsVault = u"kTekuMailSMIMECerts";
inline constexpr auto kZulCredentialsVault = u"ZulCredentials";
inline constexpr auto kZulCredentialsAccessGroup = u"com.tovrin.TekuApps";
} // namespace mgmt

class SecureCredentialManager {
public:
    // ---- By purpose ----
    static bool setPasswordForExchangeAccountIntoAppVaultWithAccountId(const QString& accountId,
                                                                       const QString& password,
                                                                       fnd::Error* error);
    static QString passwordForExchangeAccountFromAppVaultWithAccountId(const QString& accountId,
                                                                       fnd::Error* error);
    static bool removePasswordForExchangeAccountFromAppVaultWithAccountId(const QString& accountId,
                                                                          fnd::Error* error);
    static bool removeAllExchangeAccountPasswordsFromAppVaultWithError(fnd::Error* error);

    static bool setPLNOAuthAccessToken(const QString& token, const QString& username, fnd::Error* error);
    static QString plnOAuthTokenForUsername(const QString& username, fnd::Error* error);
    static bool removePLNOAuthTokenForUsername(const QString& username, fnd::Error* error);
    static bool removeAllPLNOAuthTokensWithError(fnd::Error* error);

    // The keychain also when managed.
    static bool setActiveSyncDeviceId(const QString& deviceId, const QString& username, fnd::Error* error);
    static QString activeSyncDeviceIdForUsername(const QString& username, fnd::Error* error);
    static bool removeActiveSyncDeviceIdForUsername(const QString& username, fnd::Error* error);

    static bool setSMIMESigningCertificateDataForAccountId(const QString& accountId,
                                                           const QByteArray& certificateData,
                                                           fnd::Error* error);
    static std::optional<QByteArray> smimeSigningCertificateDataForAccountId(const QString& accountId,
                                                                             fnd::Error* error);
    static bool removeSMIMESigningCertificateDataForAccountId(const QString& accountId, fnd::Error* error);
    static bool removeAllSMIMESigningCertificatesWithError(fnd::Error* error);

    static bool setSMIMEEncryptionCertificateDataForAccountId(const QString& accountId,
                                                              const QByteArray& certificateData,
                                                              fnd::Error* error);
    static std::optional<QByteArray> smimeEncryptionCertificateDataForAccountId(const QString& accountId,
                                                                                fnd::Error* error);
    static bool removeSMIMEEncryptionCertificateDataWithAccountId(const QString& accountId,
                                                                  fnd::Error* error);
    static bool removeAllSMIMEEncryptionCertificatesWithError(fnd::Error* error);

    static bool setCrashReportingAppInstanceIdWithAppUUID(const QString& appUuid, fnd::Error* error);
    static QString crashReportingAppInstanceIdWithError(fnd::Error* error);
    static bool removeCrashReportingAppInstanceIdWithError(fnd::Error* error);

    // The dictionary of the shared vault "kTekuMailSMIMECerts".
    static std::optional<QVariantMap> sMimeCertsFromSharedKeyChainVault(fnd::Error* error);

    // Removes the S/MIME certificates, the Exchange passwords and the OAuth tokens, each step whatever
    // the previous gave; true only when all four succeeded (the error is the last one reported).
    // Device identifiers and the installation identifier stay.
    static bool removeAllSecureCredentialsWithError(fnd::Error* error);

    // ---- Common paths: vault when managed, else keychain ----
    static bool coreSetPasswordForServiceName(const QString& service, const QString& account,
                                              const QString& password, sec::Accessibility accessibility,
                                              fnd::Error* error);
    static QString corePasswordForServiceName(const QString& service, const QString& account,
                                              fnd::Error* error);
    static bool coreSetDataForServiceName(const QString& service, const QString& account,
                                          const QByteArray& data, sec::Accessibility accessibility,
                                          fnd::Error* error);
    static std::optional<QByteArray> coreDataForServiceName(const QString& service, const QString& account,
                                                            fnd::Error* error);
    static bool coreRemoveSecureCredentialForServiceName(const QString& service, const QString& account,
                                                         fnd::Error* error);
    // Managed: not supported by the vault (false with notImplementedError, logged).
    static bool coreRemoveAllSecureCredentialsForServiceName(const QString& service, fnd::Error* error);

    // ---- The per-application vault (ZulSecureVault), vault type 0 and entitlement 0 ----
    static QString secureVaultKeyForServiceName(const QString& service, const QString& account);
    static bool setPasswordIntoSecureVaultForKey(const QString& key, const QString& password,
                                                 fnd::Error* error);
    // Null when there is no value or it is empty.
    static QString passwordFromSecureVaultForKey(const QString& key, fnd::Error* error);
    static bool setDataIntoSecureVaultForKey(const QString& key, const QByteArray& data, fnd::Error* error);
    static std::optional<QByteArray> dataFromSecureVaultForKey(const QString& key, fnd::Error* error);
    static bool removeSecureVaultEntryForKey(const QString& key, fnd::Error* error);
    static std::optional<QVariantMap> getDataFromSharedKeychainVaultForVaultName(const QString& vaultName,
                                                                                 fnd::Error* error);

    // ---- The keychain (KeyChain) ----
    static bool setPasswordIntoKeychainWithServiceName(const QString& service, const QString& account,
                                                       const QString& password,
                                                       sec::Accessibility accessibility, fnd::Error* error);
    static QString passwordFromKeychainWithServiceName(const QString& service, const QString& account,
                                                       fnd::Error* error);
    static bool setDataIntoKeychainForServiceName(const QString& service, const QString& account,
                                                  const QByteArray& data, sec::Accessibility accessibility,
                                                  fnd::Error* error);
    static std::optional<QByteArray>
    dataForKeychainEntryWithServiceName(const QString& service, const QString& account, fnd::Error* error);
    static bool removeKeychainItemWithServiceName(const QString& service, const QString& account,
                                                  fnd::Error* error);
    // Removes every item of the service, whatever its account; a service without items is success.
    // False when the items cannot be listed or any of them could not be removed (the error of the
    // last failure).
    static bool removeAllKeychainAccountsForServiceName(const QString& service, fnd::Error* error);

    // ---- The shared credential vault (ZulCredentialVault) ----
    static QString passwordFromZulCredentialStoreWithError(fnd::Error* error);
    static bool setPasswordIntoZulCredentialStoreWithError(const QString& password, fnd::Error* error);
    static bool doesZulCredentialStoreExist();

    // An error in kErrorDomainSecureCredential, code -1, no user information.
    static fnd::Error notImplementedError();
};
