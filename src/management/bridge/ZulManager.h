// The facade through which the application asks the management library (class methods only).
//
// Whether the application is managed is one test, isAppManaged(): the library file exists in the
// bundle folder. Callers that find it unmanaged take their own path and do not call the library;
// when they do anyway, every call returns its empty result (a null string, nullopt, false) and the
// lookup error. Nothing is cached: every answer comes from the library at the moment of the call.
//
// Parts:
//   ZulManager.cpp                    the library queries (policies, identities, versions)
//   ZulManager+TvnPrivate.cpp         certificates, the per-application vault, the gateway ticket
//   ZulManager+Utils.cpp              typed policy getters with their defaults
//   ZulManager+ClientCertificate.cpp  the process-wide client-certificate cache
//   ZulManager+Callbacks.cpp          the application's answers the library calls
//
// Any thread may call every member.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/security/Identity.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>
#include <functional>
#include <memory>
#include <optional>

namespace mgmt {

// Keys of the library's dictionaries.
inline constexpr auto kTekuUsername = u"Username";
inline constexpr auto kSharedDeviceEnabled = u"SharedDeviceEnabled";
inline constexpr auto kZulLdapUserPrincipalName = u"userprincipalname";
inline constexpr auto kZulLdapSAMAccountName = u"samaccountname";
inline constexpr auto kZulLdapMail = u"mail";
inline constexpr auto ZulPersistentDeviceId = u"PersistentDeviceId";
inline constexpr auto ZulStoreUserId = u"StoreUserId";
inline constexpr auto ZulStoreCustomerId = u"StoreCustomerId";
inline constexpr auto kZULLibraryVersion = u"ZULLibraryVersion";
inline constexpr auto kZULLibraryBuildNumber = u"ZULLibraryBuildNumber";
inline constexpr auto kZULToolkitVersion = u"ZULToolkitVersion";
inline constexpr auto kZULToolkitBuildNumber = u"ZULToolkitBuildNumber";
inline constexpr auto kZULBuildJobName = u"ZulBuildJobName";
// Keychain access group of the shared S/MIME certificate vault.
inline constexpr auto kTekuKeychainAccessGroup = u"com.tovrin.zul";

// Where a policy getter's first-use provisioning answers lead.
enum FTUPreferredProvisioningMechanism {
    FTUPreferredProvisionDirectToServer = 0,
    FTUPreferredProvisionAutoDiscover = 1
};
enum FTUPreferredProvisioningCredentials {
    FTUPreferredCredentialsZulUserName = 0,
    FTUPreferredCredentialsUPN = 1,
    FTUPreferredCredentialsSamAccountName = 2,
};
enum CalendarWebAndAudioOptionsPolicy {
    CalendarWebAndAudioOptionsPolicyParlaneAndUserEntered = 0,
    CalendarWebAndAudioOptionsPolicyUserEnteredOnly = 1,
};
// Lock-screen notifications: 0 allow, 1 sender name or title only, 2 count only, 3 block.
enum AccountLockScreenNotificationPolicyType {
    AccountLockScreenNotificationPolicyAllow = 0,
    AccountLockScreenNotificationPolicyNameOrTitle = 1,
    AccountLockScreenNotificationPolicyCountOnly = 2,
    AccountLockScreenNotificationPolicyBlock = 3,
};
// Connection security level: 1 TLS 1.0 or later only, 0 also SSL 3.
enum ConnectionSecurityLevel { ConnectionSecurityLevelSSLv3 = 0, ConnectionSecurityLevelTLSv1 = 1 };
// Offline documents: 1 not allowed, 2 kept 30 days, 3 kept 60 days, 4 kept 90 days, 5 no limit.
enum OfflineDocumentPolicy {
    OfflineDocumentPolicyNotAllowed = 1,
    OfflineDocumentPolicy30Days = 2,
    OfflineDocumentPolicy60Days = 3,
    OfflineDocumentPolicy90Days = 4,
    OfflineDocumentPolicyUnlimited = 5,
};
// Sources of zulClientCertificateWithFetchFromSource.
enum ZulClientCertificateSource {
    ZulClientCertificateSourceCache = 0,
    ZulClientCertificateSourceCacheOrLibrary = 1,
    ZulClientCertificateSourceNetwork = 2,
};

// User-defaults keys of the push listener service used when the application is unmanaged.
inline constexpr auto kDefaultPushListenerServiceHostNameKey = u"PushNotificationsListenerServiceHostName";
inline constexpr auto kDefaultPushTenantIdKey = u"PushNotificationsTenantId";
inline constexpr auto kDefaultPushTenantId = u"B3A9D2E40C7B15A8F9E62D0B4A8C3E71";

} // namespace mgmt

class ZulManager {
public:
    // ---- The library (ZulManager.cpp) ----

    // Whether the library file exists in the bundle folder; does not open it.
    static bool isAppManaged();
    // The policy's value (null when the library has none, with "Error: No policy can be retrieved.");
    // an empty name never reaches the library ("Error: parameter policyName is invalid").
    static QString getValueOfPolicy(const QString& policyName, fnd::Error* error);
    static std::optional<QVariantMap> managedUserInformation();
    static std::optional<QVariantMap> getSharedIdentifierInfo();
    static std::optional<QVariantMap> getZulVersionInfo();
    // Whether the management companion application launched this one; false after a failed lookup.
    static bool isAppLaunchedByTekuHome();
    static bool logonZulWithFlag(unsigned flag, fnd::Error* error);
    static QString queryZulAttribute(const QString& attribute, fnd::Error* error);
    static std::optional<QVariantMap> getZulFeatureFlags();
    // Always false with methodNotImplementedError.
    static bool isZULAccessManagerInstalled(fnd::Error* error);

    // ---- Certificates, vault, gateway ticket (ZulManager+TvnPrivate.cpp) ----

    // The identity the library gives for the label; `flipped` tells whether it switched to the
    // management companion application for it. Null with "Failed to call
    // TvnWrapperGetClientCertificateForLabel." when it gave none (or bytes that are no identity).
    static std::shared_ptr<const sec::Identity> GetClientCertificateForLabel(const QString& label,
                                                                             bool fetchFromNetwork,
                                                                             bool* flipped,
                                                                             fnd::Error* error);
    // The stored bytes, or nullopt (none stored, or a failure reported through `error`).
    static std::optional<QByteArray> GetValueFromVaultForKey(const QString& key, int vaultType,
                                                             int entitlement, fnd::Error* error);
    static bool SetValueInVaultForKey(const QString& key, const QByteArray& value, int vaultType,
                                      int entitlement, fnd::Error* error);
    static bool DeleteItemFromVaultForKey(const QString& key, int vaultType, int entitlement,
                                          fnd::Error* error);
    // The gateway ticket, or null: with an error carrying the library's code when it reported one,
    // without an error when it returned no ticket. The ticket is never logged.
    static QString GetRPBTicketWithError(fnd::Error* error);
    // Tells the library the ticket is no longer valid; `error` receives only a lookup error.
    static void HandleRPBTicketExpirationWithError(fnd::Error* error);
    static std::optional<QVariantList> getOmbrelConnectorsWithTimeout(double timeout, fnd::Error* error);
    // The SAML token (the host name through `hostName`), or null with an error carrying the
    // library's code.
    static QString GetSamlTokenAndHostName(QString* hostName, bool fromCache, bool flipToKindler,
                                           double timeout, fnd::Error* error);
    static QString RetriveSAMLTokenAndHostName(QString* hostName, bool fromCache, bool flip, double timeout,
                                               fnd::Error* error);
    static bool isZulWindow(void* window);
    // Always false; touches nothing.
    static bool SetAppMode(int mode, fnd::Error* error);

    // ---- The application's answers to the library (ZulManager+Callbacks.cpp) ----

    struct CrashInfo {
        QString crashUUID;
        QString crashReportContent;
        QString crashedProcessName;
    };
    // What the library calls: a wipe on a state change, a crash report it captured, the log-off of
    // the active user, an image name for its activation screen. Each runs on the library's thread.
    struct AppCallbacks {
        std::function<void(const QString& newState)> stateDidChange;
        std::function<void(const std::optional<CrashInfo>& info)> didGetCrashWithInfo;
        std::function<void()> didLogoffActiveUser;
        std::function<std::optional<QString>(const QString& resourceName)> appSpecificResourceFile;

        template <class List> void listHooks(List& list) const {
            [[maybe_unused]] const auto& [_1, _2, _3, _4] = *this;
            list(u"stateDidChange", stateDidChange);
            list(u"didGetCrashWithInfo", didGetCrashWithInfo);
            list(u"didLogoffActiveUser", didLogoffActiveUser);
            list(u"appSpecificResourceFile", appSpecificResourceFile);
        }
    };
    // Keeps the callbacks (empty ones take them back) and, when managed, registers them with the
    // library ("TvnWrapperRegisterAppCallbacks"). A call of the library that is running when they are
    // replaced ends with the callbacks it started with. False with the lookup error, or with "Failed
    // to register the application's callbacks." when the library refused them; the callbacks are
    // kept either way.
    static bool setAppCallbacks(AppCallbacks callbacks, fnd::Error* error);
    static bool hasAppCallbacks();
    static AppCallbacks appCallbacks();

    // ---- Policy getters (ZulManager+Utils.cpp) ----
    // Every getter reads the policy afresh. A policy that is not set (no value or the empty string)
    // gives the getter's default.

    // The policy's value, or null (a failure is logged at level 5).
    static QString policyValueForKey(const QString& name);
    // Read when managed or when the build target is 1 (set: its boolean reading; not set: the
    // managed default); otherwise the unmanaged default without reading.
    static bool booleanValueForPolicyWithName(const QString& name, bool defaultValueWhenManaged,
                                              bool defaultValueWhenUnmanaged);

    static bool enableContactExport();
    static bool acceptAllSSLCertificates();
    static bool isCameraEnabledForTextMessage();
    static bool canAccessCamera();
    static bool canAccessCameraRoll();
    static bool allowCrashlytics();
    static bool allowCrashReporting();
    static bool isIRMEnabled();
    static bool isOmbrelEnabled();
    static bool isEmailClassificationEnabled();
    static bool autoDownloadAttachmentsOnWifi();
    static bool enableDraftAutoSave();
    static bool turnOnSMimeDuringFTU();
    static bool isSigningOptional();
    static bool isEncryptionOptional();
    static bool saveSMIMEPassword();
    static bool isPushNotificationEnabled();
    static bool isGoogleAnalyticsEnabled();
    static bool weekNumberEnabled();
    static bool isDataProtectionRequired();
    static bool shouldShowEmailNotification();
    static bool enablePowerStateLogging();
    static bool shouldAutoPopulateUsernameFieldOnFTU();
    static bool isMigrateToAppStoreAppGuideEnabled();

    static QString exchangeServer();
    static QString exchangeDomain();
    static QString customSignature();
    static QString certificateLabel();
    static QString emailClassificationMarkings();
    static QString emailClassificationNamespace();
    static QString emailClassificationVersion();
    static QString defaultClassificationName();
    static QString baseDN();
    static QString exportableContactFieldPolicy();
    static QString exportableContactCustomFields();
    // Unmanaged: the user default kDefaultPushListenerServiceHostNameKey, else a placeholder URL
    // that names no real service (an unmanaged installation configures its listener there).
    static QString pushNotificationListenerServiceHostName();
    // Unmanaged: the user default kDefaultPushTenantIdKey, else kDefaultPushTenantId.
    static QString pushNotificationTenantId();
    static QString pushNotificationsEWSHostName();
    static QString defaultSyncInterval();
    static QString maxSyncInterval();
    static QString maxEmailSearchWindow();

    static bool sMimeCertificateSource();
    static qint64 sMIMEPasswordTimeOut();
    static QString lockScreenNotificationPolicy();
    static int connectionSecurityLevel();
    static int securityLevelForString(const QString& value);
    // The lowest TLS protocol version (an OpenSSL version constant such as TLS1_2_VERSION) that
    // connections may use under the connection security level. Levels that ask for SSL 3 or TLS 1.0
    // get the lowest version the TLS library still allows; that is logged once per process.
    static int minimumTlsProtocolVersion();
    static int offlineDocumentPolicyValue();
    static int offlineDocumentPolicyFromPolicyString(const QString& value);
    static int calendarWebAndAudioOptionsPolicy();
    static int ftuPreferredProvisioningMechanism();
    static int ftuPreferredProvisioningCredentials();
    static double migrateToAppStoreGracePeriod();
    static QString descriptionForProvisioningMechanism(int mechanism);
    static QString descriptionForProvisioningCredentials(int credentials);

    // Unmanaged: a null name and no error. Managed: the trimmed user name of
    // managedUserInformation (null when it has none); an error in
    // "com.tovrin.mail.zul.managedUserInformation.nilDictionary" when the library gives no dictionary.
    static fnd::Result<QString> currentLoggedInUserNameWithError();
    static bool isSharedDevicesInstallation();
    static bool allowMessaging();
    static bool allowFaceTime();
    static bool allowFaceTimeAudio();
    // Whether a file handed over by the application with that bundle identifier may be taken in,
    // under the policy "InboundDocumentExchange" (an unrecognised value refuses it).
    static bool allowAttachmentFromSourceApplicationWithBundleId(const QString& bundleId);

    // ---- Client certificate (ZulManager+ClientCertificate.cpp) ----

    // Source 0: the cached identity only. 1: the cached one, else one from the library. 2: a fresh
    // one from the network (the cache is dropped first). Both out-parameters may be null; the
    // identity stays owned by the cache.
    static std::shared_ptr<const sec::Identity>
    zulClientCertificateWithFetchFromSource(int source, bool* didFlipToTekuHome, fnd::Error* error);
    // Whether the HTTP status line says that the client certificate was refused (403, 403.13,
    // 403.16, 403.17).
    static bool shouldRefetchCertForStatusLine(const QString& statusLine);
    static void destroyZulClientCertificate();
};

// The category on text for the lock-screen notification policy.
namespace StringLockScreenNotificationPolicy {
// "nameortitle" 1, "countonly" 2, "block" 3 (letter case ignored), anything else 0.
int accountLockScreenNotificationPolicyType(const QString& policy);
} // namespace StringLockScreenNotificationPolicy

namespace mgmt::detail {
// The boolean reading of a policy text: leading white space, an optional sign and leading zeros
// skipped, YES when the next character is Y, y, T, t or 1 to 9.
bool policyBoolValue(const QString& value);
// The integer reading: leading white space skipped, an optional sign and the digits that follow; 0
// when there are none.
qint64 policyIntegerValue(const QString& value);
} // namespace mgmt::detail
