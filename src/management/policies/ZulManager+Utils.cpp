// ZulManager(Utils): the typed policy getters with their defaults.
#include "logging/TvnLog.h"
#include "management/bridge/ZulManager.h"
#include "management/features/FeatureManager.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Url.h"
#include "platform/foundation/UrlOpener.h"
#include "platform/foundation/UserDefaults.h"

#include <mutex>
#include <openssl/ssl.h>

namespace {

QString policyText(const char16_t* text) {
    return QString::fromUtf16(text);
}

// A policy read that treats the empty text as not set.
QString setPolicy(const QString& name) {
    QString value = ZulManager::policyValueForKey(name);
    return value.isEmpty() ? QString() : value;
}

// The managed value or its default when not set; the unmanaged default without reading.
QString stringPolicy(const QString& name, const QString& managedDefault, const QString& unmanagedDefault) {
    if (!ZulManager::isAppManaged())
        return unmanagedDefault;
    const QString value = setPolicy(name);
    return value.isNull() ? managedDefault : value;
}

bool canOpen(const QString& text) {
    const auto url = fnd::Url::fromString(text);
    return url && fnd::UrlOpener::canOpenUrl(*url);
}

// An unmanaged default kept in the standard user defaults, with a built-in fallback.
QString unmanagedSetting(const char16_t* key, const QString& fallback) {
    const auto value = fnd::UserDefaults::standardUserDefaults().stringForKey(policyText(key));
    const QString trimmed = value ? value->trimmed() : QString();
    return trimmed.isEmpty() ? fallback : trimmed;
}

} // namespace

namespace mgmt::detail {

bool policyBoolValue(const QString& value) {
    qsizetype i = 0;
    while (i < value.size() && value.at(i).isSpace())
        ++i;
    if (i < value.size() && (value.at(i) == u'+' || value.at(i) == u'-'))
        ++i;
    while (i < value.size() && value.at(i) == u'0')
        ++i;
    if (i >= value.size())
        return false;
    const QChar c = value.at(i);
    return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
}

qint64 policyIntegerValue(const QString& value) {
    qsizetype i = 0;
    while (i < value.size() && value.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < value.size() && (value.at(i) == u'+' || value.at(i) == u'-'))
        negative = value.at(i++) == u'-';
    qint64 result = 0;
    for (; i < value.size() && value.at(i) >= u'0' && value.at(i) <= u'9'; ++i) {
        const int digit = value.at(i).unicode() - u'0';
        if (result > (std::numeric_limits<qint64>::max() - digit) / 10)
            return negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
        result = result * 10 + digit;
    }
    return negative ? -result : result;
}

} // namespace mgmt::detail

using mgmt::detail::policyBoolValue;
using mgmt::detail::policyIntegerValue;

QString ZulManager::policyValueForKey(const QString& name) {
    fnd::Error error;
    const QString value = getValueOfPolicy(name, &error);
    if (value.isNull()) {
        const QVariant userInfo(error.userInfo());
        TVN_LOG(TVNLOG_DETAIL,
                u"ZulManager getValueOfPolicy failed with error.domain=%@, error.code=%ld,error.userInfo=%@ "
                u"looking up policy with name %@",
                error.domain(), error.code(), userInfo, name);
        return {};
    }
    return value;
}

bool ZulManager::booleanValueForPolicyWithName(const QString& name, bool defaultValueWhenManaged,
                                               bool defaultValueWhenUnmanaged) {
    if (isAppManaged() || FeatureManager::buildTarget() == 1) {
        const QString value = setPolicy(name);
        return value.isNull() ? defaultValueWhenManaged : policyBoolValue(value);
    }
    return defaultValueWhenUnmanaged;
}

// ---- Booleans ----

bool ZulManager::enableContactExport() {
    if (isSharedDevicesInstallation())
        return false;
    return booleanValueForPolicyWithName(QStringLiteral("EnableContactExport"), false, true);
}
bool ZulManager::acceptAllSSLCertificates() {
    return booleanValueForPolicyWithName(QStringLiteral("AcceptAllSSLCerts"), false, false);
}
bool ZulManager::isCameraEnabledForTextMessage() {
    return !booleanValueForPolicyWithName(QStringLiteral("DisableCamera"), false, false);
}
bool ZulManager::canAccessCamera() {
    return !booleanValueForPolicyWithName(QStringLiteral("DisableCamera"), false, false);
}
bool ZulManager::canAccessCameraRoll() {
    return !booleanValueForPolicyWithName(QStringLiteral("DisablePhotoLibrary"), false, false);
}
bool ZulManager::allowCrashlytics() {
    return booleanValueForPolicyWithName(QStringLiteral("EnableCrashReporting"), false, true);
}
bool ZulManager::allowCrashReporting() {
    return booleanValueForPolicyWithName(QStringLiteral("enableCrashTelemetry"), true, true);
}
bool ZulManager::isIRMEnabled() {
    return booleanValueForPolicyWithName(QStringLiteral("IRM"), false, false);
}
bool ZulManager::isOmbrelEnabled() {
    return booleanValueForPolicyWithName(QStringLiteral("EnableOmbrel"), true, true);
}
bool ZulManager::isEmailClassificationEnabled() {
    return booleanValueForPolicyWithName(QStringLiteral("EmailClassification"), false, false);
}
bool ZulManager::autoDownloadAttachmentsOnWifi() {
    return booleanValueForPolicyWithName(QStringLiteral("AutoDownloadAttachmentsOnWifi"), false, false);
}
bool ZulManager::enableDraftAutoSave() {
    return booleanValueForPolicyWithName(QStringLiteral("enableDraftAutoSave"), true, true);
}
bool ZulManager::turnOnSMimeDuringFTU() {
    return booleanValueForPolicyWithName(QStringLiteral("TurnOnSMimeDuringFTU"), false, false);
}
bool ZulManager::isSigningOptional() {
    return booleanValueForPolicyWithName(QStringLiteral("IsSigningOptional"), true, true);
}
bool ZulManager::isEncryptionOptional() {
    return booleanValueForPolicyWithName(QStringLiteral("IsEncryptionOptional"), true, true);
}
bool ZulManager::saveSMIMEPassword() {
    return booleanValueForPolicyWithName(QStringLiteral("SaveSMIMEPassword"), false, false);
}
bool ZulManager::isPushNotificationEnabled() {
    const bool fallback = FeatureManager::buildTarget() == 2 && !fnd::Device::isSimulator();
    return booleanValueForPolicyWithName(QStringLiteral("PushNotificationsEnabled"), fallback, fallback);
}
bool ZulManager::isGoogleAnalyticsEnabled() {
    return booleanValueForPolicyWithName(QStringLiteral("EnableGoogleAnalytics"), true, true);
}
bool ZulManager::weekNumberEnabled() {
    return booleanValueForPolicyWithName(QStringLiteral("WeekNumberEnabled"), false, false);
}
bool ZulManager::isDataProtectionRequired() {
    return booleanValueForPolicyWithName(QStringLiteral("requireDataProtection"), false, false);
}
bool ZulManager::shouldShowEmailNotification() {
    return booleanValueForPolicyWithName(QStringLiteral("defaultEmailNotification"), false, false);
}
bool ZulManager::enablePowerStateLogging() {
    return booleanValueForPolicyWithName(QStringLiteral("enablePowerStateLogging"), true, true);
}
bool ZulManager::shouldAutoPopulateUsernameFieldOnFTU() {
    if (!isAppManaged())
        return true;
    return booleanValueForPolicyWithName(QStringLiteral("autoPopulateUsername"), true, true);
}
bool ZulManager::isMigrateToAppStoreAppGuideEnabled() {
    return booleanValueForPolicyWithName(QStringLiteral("EnableMigrateToAppStoreGuide"), false, false);
}

// ---- Strings ----

QString ZulManager::exchangeServer() {
    return setPolicy(QStringLiteral("ExchangeServer"));
}
QString ZulManager::exchangeDomain() {
    return setPolicy(QStringLiteral("MailDomain"));
}
QString ZulManager::customSignature() {
    return setPolicy(QStringLiteral("CustomSignature"));
}

QString ZulManager::certificateLabel() {
    const QString value = setPolicy(QStringLiteral("CertificateLabel"));
    if (value.isNull()) {
        TVN_LOG(TVNLOG_INFO,
                u"CertificateLabel policy is not set - the certificate label defaults to an empty string");
        return QStringLiteral("");
    }
    return value;
}

QString ZulManager::emailClassificationMarkings() {
    return setPolicy(QStringLiteral("EmailClassificationMarkings"));
}

QString ZulManager::emailClassificationNamespace() {
    const QString value = setPolicy(QStringLiteral("EmailClassificationNamespace"));
    return value.isNull() ? QStringLiteral("gov.au") : value;
}

QString ZulManager::emailClassificationVersion() {
    const QString value = setPolicy(QStringLiteral("EmailClassificationVersion"));
    return value.isNull() ? QStringLiteral("2012.3") : value;
}

QString ZulManager::defaultClassificationName() {
    return setPolicy(QStringLiteral("defaultEmailClassification"));
}
QString ZulManager::baseDN() {
    return setPolicy(QStringLiteral("BaseDN"));
}

QString ZulManager::exportableContactFieldPolicy() {
    return stringPolicy(QStringLiteral("ExportableContactFields"), QStringLiteral("All"),
                        QStringLiteral("All"));
}

QString ZulManager::exportableContactCustomFields() {
    return stringPolicy(QStringLiteral("ExportableContactCustomFields"), QString(), QString());
}

QString ZulManager::pushNotificationListenerServiceHostName() {
    if (!isAppManaged())
        return unmanagedSetting(mgmt::kDefaultPushListenerServiceHostNameKey,
                                QStringLiteral("https://push-listener.vesquor.invalid/"));
    const QString value = setPolicy(QStringLiteral("PushNotificationsListenerServiceHostName"));
    return value.isNull() ? QString() : value.trimmed();
}

QString ZulManager::pushNotificationTenantId() {
    if (!isAppManaged())
        return unmanagedSetting(mgmt::kDefaultPushTenantIdKey, policyText(mgmt::kDefaultPushTenantId));
    const QString value = setPolicy(QStringLiteral("PushNotificationsTenantId"));
    return value.isNull() ? QString() : value.trimmed();
}

QString ZulManager::pushNotificationsEWSHostName() {
    const QString value = stringPolicy(QStringLiteral("PushNotificationsEWSHostName"), QString(), QString());
    return value.isNull() ? QString() : value.trimmed();
}

QString ZulManager::defaultSyncInterval() {
    return stringPolicy(QStringLiteral("defaultSyncInterval"), QStringLiteral("2"), QStringLiteral("2"));
}
QString ZulManager::maxSyncInterval() {
    return stringPolicy(QStringLiteral("maxSyncInterval"), QStringLiteral("5"), QStringLiteral("0"));
}
QString ZulManager::maxEmailSearchWindow() {
    return stringPolicy(QStringLiteral("maxSearchWindow"), QStringLiteral("4"), QStringLiteral("4"));
}

// ---- Numbers and enumerations ----

bool ZulManager::sMimeCertificateSource() {
    return policyValueForKey(QStringLiteral("SMimeCertSource")) == QStringLiteral("SharedVault");
}

qint64 ZulManager::sMIMEPasswordTimeOut() {
    return policyIntegerValue(policyValueForKey(QStringLiteral("SMIMEPasswordTimeOut")));
}

QString ZulManager::lockScreenNotificationPolicy() {
    if (!isAppManaged())
        return QStringLiteral("allow");
    return policyValueForKey(QStringLiteral("LockScreenNotifications"));
}

int StringLockScreenNotificationPolicy::accountLockScreenNotificationPolicyType(const QString& policy) {
    if (policy.compare(QStringLiteral("nameortitle"), Qt::CaseInsensitive) == 0)
        return mgmt::AccountLockScreenNotificationPolicyNameOrTitle;
    if (policy.compare(QStringLiteral("block"), Qt::CaseInsensitive) == 0)
        return mgmt::AccountLockScreenNotificationPolicyBlock;
    if (policy.compare(QStringLiteral("countonly"), Qt::CaseInsensitive) == 0)
        return mgmt::AccountLockScreenNotificationPolicyCountOnly;
    return mgmt::AccountLockScreenNotificationPolicyAllow;
}

int ZulManager::connectionSecurityLevel() {
    return securityLevelForString(policyValueForKey(QStringLiteral("connectionSecurityLevel")).trimmed());
}

int ZulManager::securityLevelForString(const QString& value) {
    const QString level = value.trimmed();
    if (level.isEmpty() || level.compare(QStringLiteral("tlsv10"), Qt::CaseInsensitive) == 0) {
        TVN_LOG(TVNLOG_INFO, u"Using tlsv10 as connection security level");
        return mgmt::ConnectionSecurityLevelTLSv1;
    }
    if (level.compare(QStringLiteral("tlsv10_sslv3"), Qt::CaseInsensitive) == 0) {
        TVN_LOG(TVNLOG_WARNING, u"!!!Using tlsv10_sslv3 is a less secure setting!!!");
        return mgmt::ConnectionSecurityLevelSSLv3;
    }
    TVN_LOG(TVNLOG_ERROR,
            u"Unknown connectionSecurityLevel policy value of %@ was specified. Defaulting to tlsv1", level);
    return mgmt::ConnectionSecurityLevelTLSv1;
}

namespace {

QString protocolName(int version) {
    switch (version) {
    case SSL3_VERSION:
        return QStringLiteral("SSL 3");
    case TLS1_VERSION:
        return QStringLiteral("TLS 1.0");
    case TLS1_1_VERSION:
        return QStringLiteral("TLS 1.1");
    case TLS1_2_VERSION:
        return QStringLiteral("TLS 1.2");
    case TLS1_3_VERSION:
        return QStringLiteral("TLS 1.3");
    default:
        return QStringLiteral("0x%1").arg(version, 0, 16);
    }
}

// The lowest protocol the TLS library negotiates as configured on this system: OpenSSL 3 refuses
// SSL 3 and TLS 1.0/1.1 at security level 1 and above (their handshake signatures are too weak),
// and the system configuration may raise the minimum further.
int lowestUsableTlsVersion() {
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
    int lowest = TLS1_VERSION;
#ifndef OPENSSL_NO_SSL3
    lowest = SSL3_VERSION;
#endif
    if (!context)
        return TLS1_2_VERSION;
    if (SSL_CTX_get_security_level(context.get()) >= 1)
        lowest = std::max(lowest, TLS1_2_VERSION);
    const long configured = SSL_CTX_get_min_proto_version(context.get());
    if (configured > lowest)
        lowest = static_cast<int>(configured);
    return lowest;
}

} // namespace

int ZulManager::minimumTlsProtocolVersion() {
    const int level = connectionSecurityLevel();
    const int asked = level == mgmt::ConnectionSecurityLevelSSLv3 ? SSL3_VERSION : TLS1_VERSION;
    static const int lowest = lowestUsableTlsVersion();
    if (asked >= lowest)
        return asked;
    static std::once_flag logged;
    std::call_once(logged, [&] {
        TVN_LOG(TVNLOG_WARNING,
                u"The connection security level allows %@, which the TLS library no longer negotiates; %@ is "
                u"the lowest protocol used",
                protocolName(asked), protocolName(lowest));
    });
    return lowest;
}

int ZulManager::offlineDocumentPolicyValue() {
    if (!isAppManaged())
        return mgmt::OfflineDocumentPolicyUnlimited;
    return offlineDocumentPolicyFromPolicyString(policyValueForKey(QStringLiteral("allowOfflineDocuments")));
}

int ZulManager::offlineDocumentPolicyFromPolicyString(const QString& value) {
    if (value == QStringLiteral("1"))
        return mgmt::OfflineDocumentPolicyNotAllowed;
    if (value == QStringLiteral("2"))
        return mgmt::OfflineDocumentPolicy30Days;
    if (value == QStringLiteral("3"))
        return mgmt::OfflineDocumentPolicy60Days;
    if (value == QStringLiteral("4"))
        return mgmt::OfflineDocumentPolicy90Days;
    return mgmt::OfflineDocumentPolicyUnlimited;
}

int ZulManager::calendarWebAndAudioOptionsPolicy() {
    const QString name = QStringLiteral("CalendarWebAndAudioOptions");
    const QString value = policyValueForKey(name);
    if (value == QStringLiteral("ParlaneAndUserEntered"))
        return mgmt::CalendarWebAndAudioOptionsPolicyParlaneAndUserEntered;
    if (value == QStringLiteral("UserEnteredOnly"))
        return mgmt::CalendarWebAndAudioOptionsPolicyUserEnteredOnly;
    TVN_LOG(TVNLOG_WARNING,
            u"Unknown policy value of %@ returned for policy named %@. Defaulting to "
            u"CalendarWebAndAudioOptionsPolicyParlaneAndUserEntered",
            value, name);
    return mgmt::CalendarWebAndAudioOptionsPolicyParlaneAndUserEntered;
}

int ZulManager::ftuPreferredProvisioningMechanism() {
    if (!isAppManaged())
        return mgmt::FTUPreferredProvisionDirectToServer;
    const QString name = QStringLiteral("ftuPreferredProvisioningMechanism");
    const QString value = policyValueForKey(name);
    if (value == QStringLiteral("0"))
        return mgmt::FTUPreferredProvisionDirectToServer;
    if (value == QStringLiteral("1"))
        return mgmt::FTUPreferredProvisionAutoDiscover;
    TVN_LOG(TVNLOG_WARNING,
            u"Unknown policy value of %@ returned for policy named %@. Defaulting to "
            u"FTUPreferredProvisionDirectToServer",
            value, name);
    return mgmt::FTUPreferredProvisionDirectToServer;
}

int ZulManager::ftuPreferredProvisioningCredentials() {
    if (!isAppManaged())
        return mgmt::FTUPreferredCredentialsZulUserName;
    const QString name = QStringLiteral("ftuPreferredCredentials");
    const QString value = policyValueForKey(name);
    if (value == QStringLiteral("0"))
        return mgmt::FTUPreferredCredentialsZulUserName;
    if (value == QStringLiteral("1"))
        return mgmt::FTUPreferredCredentialsUPN;
    if (value == QStringLiteral("2"))
        return mgmt::FTUPreferredCredentialsSamAccountName;
    TVN_LOG(TVNLOG_WARNING,
            u"Unknown policy value of %@ returned for policy named %@. Defaulting to "
            u"FTUPreferredCredentialsZulUserName",
            value, name);
    return mgmt::FTUPreferredCredentialsZulUserName;
}

double ZulManager::migrateToAppStoreGracePeriod() {
    const QString value = setPolicy(QStringLiteral("MigrateToAppStoreGracePeriod"));
    if (value.isNull())
        return 72.0 * 3600.0;
    return static_cast<double>(policyIntegerValue(value)) * 3600.0;
}

QString ZulManager::descriptionForProvisioningMechanism(int mechanism) {
    switch (mechanism) {
    case mgmt::FTUPreferredProvisionDirectToServer:
        return QStringLiteral("FTUPreferredProvisionMechanismDirectToServer");
    case mgmt::FTUPreferredProvisionAutoDiscover:
        return QStringLiteral("FTUPreferredProvisionMechanismAutoDiscover");
    default:
        return QStringLiteral("UNDEFINED!");
    }
}

QString ZulManager::descriptionForProvisioningCredentials(int credentials) {
    switch (credentials) {
    case mgmt::FTUPreferredCredentialsZulUserName:
        return QStringLiteral("FTUPreferredCredentialsZulUserName");
    case mgmt::FTUPreferredCredentialsUPN:
        return QStringLiteral("FTUPreferredCredentialsUPN");
    case mgmt::FTUPreferredCredentialsSamAccountName:
        return QStringLiteral("FTUPreferredCredentialsSamAccountName");
    default:
        return QStringLiteral("UNDEFINED!");
    }
}

// ---- The managed user and the device ----

fnd::Result<QString> ZulManager::currentLoggedInUserNameWithError() {
    if (!isAppManaged())
        return QString();
    const auto information = managedUserInformation();
    if (!information) {
        TVN_LOG(TVNLOG_ERROR, u"Failed to get managedUserInformation from ZUL");
        return fnd::Error(QStringLiteral("com.tovrin.mail.zul.managedUserInformation.nilDictionary"), 0);
    }
    const QVariant name = information->value(policyText(mgmt::kTekuUsername));
    if (!name.isValid() || name.isNull())
        return QString();
    return name.toString().trimmed();
}

bool ZulManager::isSharedDevicesInstallation() {
    if (!isAppManaged())
        return false;
    const auto information = managedUserInformation();
    if (!information)
        return false;
    const QVariant value = information->value(policyText(mgmt::kSharedDeviceEnabled));
    if (value.typeId() == QMetaType::QString)
        return policyBoolValue(value.toString());
    return value.toBool();
}

bool ZulManager::allowMessaging() {
    return canOpen(QStringLiteral("sms:5555555555"));
}
bool ZulManager::allowFaceTime() {
    return canOpen(QStringLiteral("facetime://5555555555"));
}
bool ZulManager::allowFaceTimeAudio() {
    return canOpen(QStringLiteral("facetime-audio://5555555555"));
}

bool ZulManager::allowAttachmentFromSourceApplicationWithBundleId(const QString& bundleId) {
    TVN_LOG(TVNLOG_INFO,
            u"Determining whether attachment from source bundleId=%@ is permitted based on "
            u"InboundDocumentExchange policy",
            bundleId);
    if (isAppLaunchedByTekuHome()) {
        TVN_LOG(TVNLOG_INFO, u"Application was launched by TekuHome - special case allowing this attachment");
        return true;
    }
    const QString value = setPolicy(QStringLiteral("InboundDocumentExchange"));
    if (value.isNull()) {
        TVN_LOG(TVNLOG_INFO, u"InboundDocumentExchange not defined - setting to default value of %d", 1);
        return true;
    }
    const QString policy = value.trimmed();
    if (policy.compare(QStringLiteral("blocked"), Qt::CaseInsensitive) == 0) {
        TVN_LOG(TVNLOG_INFO, u"InboundDocumentExchange set to blocked - not allowing attachment");
        return false;
    }
    if (policy.compare(QStringLiteral("unrestricted"), Qt::CaseInsensitive) == 0) {
        TVN_LOG(TVNLOG_INFO, u"InboundDocumentExchange set to unrestricted - allowing attachment");
        return true;
    }
    if (policy.compare(QStringLiteral("restricted"), Qt::CaseInsensitive) == 0) {
        TVN_LOG(TVNLOG_INFO,
                u"InboundDocumentExchange is set to restricted - searching for match for sourceBundleId=%@",
                bundleId);
        QStringList allowed;
        for (const QString& entry :
             policyValueForKey(QStringLiteral("InboundDocumentExchangeWhitelist")).split(u',')) {
            const QString trimmed = entry.trimmed();
            if (!trimmed.isEmpty())
                allowed.append(trimmed);
        }
        const QVariant list(allowed);
        TVN_LOG(TVNLOG_INFO, u"The list of allowed bundleIds from which attachments are accepted is %@",
                list);
        if (!bundleId.isEmpty() && allowed.contains(bundleId)) {
            TVN_LOG(TVNLOG_INFO, u"Found bundleId %@ on list of allowed bundle Ids - allowing attachment",
                    bundleId);
            return true;
        }
        TVN_LOG(TVNLOG_INFO,
                u"The source application bundleId=%@ was not found on the list of allowed bundleIds - not "
                u"allowing this attachment",
                bundleId);
        return false;
    }
    // An unknown value may be a stricter setting this build does not know: refuse.
    TVN_LOG(TVNLOG_INFO,
            u"InboundDocumentExchange policy value set to unrecognized value of %@ - treating it as blocked, "
            u"not allowing attachment",
            value);
    return false;
}
