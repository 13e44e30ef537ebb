// Policy getters and their defaults: unmanaged, unmanaged with build target 1, managed with the
// policy unset and set (through the fake library).
#include "ManagementTestSupport.h"
#include "management/bridge/ZulManager.h"
#include "management/features/FeatureManager.h"
#include "platform/foundation/UserDefaults.h"

#include <functional>
#include <openssl/ssl.h>

namespace policy_test {

using mgmttest::ManagementBundle;

namespace {

struct BooleanGetter {
    const char* policy;
    bool (*getter)();
    bool unmanaged;
    bool managedNotSet;
};

const std::vector<BooleanGetter>& booleanGetters() {
    static const std::vector<BooleanGetter> getters = {
        {"EnableContactExport", &ZulManager::enableContactExport, true, false},
        {"AcceptAllSSLCerts", &ZulManager::acceptAllSSLCertificates, false, false},
        {"DisableCamera", &ZulManager::isCameraEnabledForTextMessage, true, true},
        {"DisableCamera", &ZulManager::canAccessCamera, true, true},
        {"DisablePhotoLibrary", &ZulManager::canAccessCameraRoll, true, true},
        {"EnableCrashReporting", &ZulManager::allowCrashlytics, true, false},
        {"enableCrashTelemetry", &ZulManager::allowCrashReporting, true, true},
        {"IRM", &ZulManager::isIRMEnabled, false, false},
        {"EnableOmbrel", &ZulManager::isOmbrelEnabled, true, true},
        {"EmailClassification", &ZulManager::isEmailClassificationEnabled, false, false},
        {"AutoDownloadAttachmentsOnWifi", &ZulManager::autoDownloadAttachmentsOnWifi, false, false},
        {"enableDraftAutoSave", &ZulManager::enableDraftAutoSave, true, true},
        {"TurnOnSMimeDuringFTU", &ZulManager::turnOnSMimeDuringFTU, false, false},
        {"IsSigningOptional", &ZulManager::isSigningOptional, true, true},
        {"IsEncryptionOptional", &ZulManager::isEncryptionOptional, true, true},
        {"SaveSMIMEPassword", &ZulManager::saveSMIMEPassword, false, false},
        {"PushNotificationsEnabled", &ZulManager::isPushNotificationEnabled, false, false},
        {"EnableGoogleAnalytics", &ZulManager::isGoogleAnalyticsEnabled, true, true},
        {"WeekNumberEnabled", &ZulManager::weekNumberEnabled, false, false},
        {"requireDataProtection", &ZulManager::isDataProtectionRequired, false, false},
        {"defaultEmailNotification", &ZulManager::shouldShowEmailNotification, false, false},
        {"enablePowerStateLogging", &ZulManager::enablePowerStateLogging, true, true},
        {"autoPopulateUsername", &ZulManager::shouldAutoPopulateUsernameFieldOnFTU, true, true},
        {"EnableMigrateToAppStoreGuide", &ZulManager::isMigrateToAppStoreAppGuideEnabled, false, false},
    };
    return getters;
}

bool negated(const char* policy) {
    return QByteArray(policy).startsWith("Disable");
}

void setPolicies(ManagementBundle& bundle, const QJsonObject& policies, QJsonObject extra = {}) {
    extra.insert(QStringLiteral("policies"), policies);
    bundle.setData(extra);
}

class BuildTarget {
public:
    explicit BuildTarget(int target) { mgmt::detail::setBuildTargetForTesting(target); }
    ~BuildTarget() { mgmt::detail::setBuildTargetForTesting(std::nullopt); }
};

TEST(PolicyGetters, UnmanagedBooleansGiveTheirDefaultsWithoutALibrary) {
    ManagementBundle bundle;
    for (const auto& getter : booleanGetters()) {
        SCOPED_TRACE(getter.policy);
        EXPECT_EQ(getter.getter(), getter.unmanaged);
    }
}

// With build target 1 the boolean getters read the policy although the application is unmanaged;
// the read fails and the managed default applies (autoPopulateUsername alone is never read).
TEST(PolicyGetters, BuildTargetOneReadsPoliciesWhenUnmanaged) {
    ManagementBundle bundle;
    BuildTarget target(1);
    for (const auto& getter : booleanGetters()) {
        SCOPED_TRACE(getter.policy);
        const bool expected =
            QByteArray(getter.policy) == "autoPopulateUsername" ? true : getter.managedNotSet;
        EXPECT_EQ(getter.getter(), expected);
    }
}

TEST(PolicyGetters, ManagedBooleansUnsetAndSet) {
    ManagementBundle bundle;
    bundle.install();
    setPolicies(bundle, QJsonObject{{QStringLiteral("IRM"), QString()}});
    for (const auto& getter : booleanGetters()) {
        SCOPED_TRACE(getter.policy);
        EXPECT_EQ(getter.getter(), getter.managedNotSet);
    }

    // The boolean reading of a policy text.
    const std::vector<std::pair<const char*, bool>> readings = {
        {"YES", true},     {"yes", true},  {"true", true}, {"T", true},      {"1", true},
        {"  +0007", true}, {"-3", true},   {"NO", false},  {"false", false}, {"0", false},
        {"000", false},    {"abc", false}, {" ", false},   {"+", false},
    };
    for (const auto& [text, expected] : readings) {
        SCOPED_TRACE(text);
        EXPECT_EQ(mgmt::detail::policyBoolValue(QString::fromLatin1(text)), expected);
        QJsonObject policies;
        for (const auto& getter : booleanGetters())
            policies.insert(QString::fromLatin1(getter.policy), QString::fromLatin1(text));
        setPolicies(bundle, policies);
        for (const auto& getter : booleanGetters()) {
            SCOPED_TRACE(getter.policy);
            EXPECT_EQ(getter.getter(), negated(getter.policy) ? !expected : expected);
        }
    }
}

TEST(PolicyGetters, AFailedReadIsLoggedAndCountsAsNotSet) {
    ManagementBundle bundle;
    mgmttest::enableDetailLogging();
    EXPECT_TRUE(ZulManager::exchangeServer().isNull());
    EXPECT_EQ(
        mgmttest::logged(
            QStringLiteral("ZulManager getValueOfPolicy failed with "
                           "error.domain=com.tovrin.TekuFramework.RezoraZovov.ErrorDomain, error.code=-1,"),
            TVNLOG_DETAIL)
            .filter(QStringLiteral("looking up policy with name ExchangeServer"))
            .size(),
        1);
}

TEST(PolicyGetters, ContactExportIsOffOnASharedDevice) {
    ManagementBundle bundle;
    bundle.install();
    setPolicies(bundle, QJsonObject{{QStringLiteral("EnableContactExport"), QStringLiteral("true")}},
                QJsonObject{{QStringLiteral("managedUserInformation"),
                             QJsonObject{{QStringLiteral("SharedDeviceEnabled"), QStringLiteral("YES")}}}});
    EXPECT_TRUE(ZulManager::isSharedDevicesInstallation());
    EXPECT_FALSE(ZulManager::enableContactExport());
    setPolicies(bundle, QJsonObject{{QStringLiteral("EnableContactExport"), QStringLiteral("true")}},
                QJsonObject{{QStringLiteral("managedUserInformation"),
                             QJsonObject{{QStringLiteral("SharedDeviceEnabled"), false}}}});
    EXPECT_FALSE(ZulManager::isSharedDevicesInstallation());
    EXPECT_TRUE(ZulManager::enableContactExport());
}

struct StringGetter {
    const char* policy;
    QString (*getter)();
    QString unmanaged;
    QString managedNotSet;
};

TEST(PolicyGetters, StringsUnmanagedUnsetAndSet) {
    const std::vector<StringGetter> getters = {
        {"ExchangeServer", &ZulManager::exchangeServer, {}, {}},
        {"MailDomain", &ZulManager::exchangeDomain, {}, {}},
        {"CustomSignature", &ZulManager::customSignature, {}, {}},
        {"CertificateLabel", &ZulManager::certificateLabel, QStringLiteral(""), QStringLiteral("")},
        {"EmailClassificationMarkings", &ZulManager::emailClassificationMarkings, {}, {}},
        {"EmailClassificationNamespace", &ZulManager::emailClassificationNamespace, QStringLiteral("gov.au"),
         QStringLiteral("gov.au")},
        {"EmailClassificationVersion", &ZulManager::emailClassificationVersion, QStringLiteral("2012.3"),
         QStringLiteral("2012.3")},
        {"defaultEmailClassification", &ZulManager::defaultClassificationName, {}, {}},
        {"BaseDN", &ZulManager::baseDN, {}, {}},
        {"ExportableContactFields", &ZulManager::exportableContactFieldPolicy, QStringLiteral("All"),
         QStringLiteral("All")},
        {"ExportableContactCustomFields", &ZulManager::exportableContactCustomFields, {}, {}},
        {"PushNotificationsListenerServiceHostName",
         &ZulManager::pushNotificationListenerServiceHostName,
         QStringLiteral("https://push-listener.vesquor.invalid/"),
         {}},
        {"PushNotificationsTenantId",
         &ZulManager::pushNotificationTenantId,
         QStringLiteral("B3A9D2E40C7B15A8F9E62D0B4A8C3E71"),
         {}},
        {"PushNotificationsEWSHostName", &ZulManager::pushNotificationsEWSHostName, {}, {}},
        {"defaultSyncInterval", &ZulManager::defaultSyncInterval, QStringLiteral("2"), QStringLiteral("2")},
        {"maxSyncInterval", &ZulManager::maxSyncInterval, QStringLiteral("0"), QStringLiteral("5")},
        {"maxSearchWindow", &ZulManager::maxEmailSearchWindow, QStringLiteral("4"), QStringLiteral("4")},
    };
    ManagementBundle bundle;
    for (const auto& getter : getters) {
        SCOPED_TRACE(getter.policy);
        const QString value = getter.getter();
        EXPECT_EQ(value, getter.unmanaged);
        EXPECT_EQ(value.isNull(), getter.unmanaged.isNull());
    }
    bundle.install();
    for (const auto& getter : getters) {
        SCOPED_TRACE(getter.policy);
        const QString value = getter.getter();
        EXPECT_EQ(value, getter.managedNotSet);
        EXPECT_EQ(value.isNull(), getter.managedNotSet.isNull());
    }
    QJsonObject policies;
    for (const auto& getter : getters)
        policies.insert(QString::fromLatin1(getter.policy), QStringLiteral(" value "));
    setPolicies(bundle, policies);
    const QStringList trimmed = {QStringLiteral("PushNotificationsListenerServiceHostName"),
                                 QStringLiteral("PushNotificationsTenantId"),
                                 QStringLiteral("PushNotificationsEWSHostName")};
    for (const auto& getter : getters) {
        SCOPED_TRACE(getter.policy);
        const bool trims = trimmed.contains(QString::fromLatin1(getter.policy));
        EXPECT_EQ(getter.getter(), trims ? QStringLiteral("value") : QStringLiteral(" value "));
    }
}

// The tenant id and listener URL of unmanaged installations come from settings, defaulting to the
// built-in values.
TEST(PolicyGetters, UnmanagedPushListenerSettings) {
    ManagementBundle bundle;
    auto& defaults = fnd::UserDefaults::standardUserDefaults();
    defaults.setStringForKey(QStringLiteral(" 0123ABCD "), QStringLiteral("PushNotificationsTenantId"));
    defaults.setStringForKey(QStringLiteral("https://listener.example.org/"),
                             QStringLiteral("PushNotificationsListenerServiceHostName"));
    EXPECT_EQ(ZulManager::pushNotificationTenantId(), QStringLiteral("0123ABCD"));
    EXPECT_EQ(ZulManager::pushNotificationListenerServiceHostName(),
              QStringLiteral("https://listener.example.org/"));
    defaults.setStringForKey(QStringLiteral("  "), QStringLiteral("PushNotificationsTenantId"));
    EXPECT_EQ(ZulManager::pushNotificationTenantId(), QStringLiteral("B3A9D2E40C7B15A8F9E62D0B4A8C3E71"));
}

TEST(PolicyGetters, EnumerationsAndNumbers) {
    ManagementBundle bundle;
    EXPECT_EQ(ZulManager::lockScreenNotificationPolicy(), QStringLiteral("allow"));
    EXPECT_EQ(ZulManager::offlineDocumentPolicyValue(), 5);
    EXPECT_EQ(ZulManager::ftuPreferredProvisioningMechanism(), 0);
    EXPECT_EQ(ZulManager::ftuPreferredProvisioningCredentials(), 0);
    EXPECT_EQ(ZulManager::migrateToAppStoreGracePeriod(), 259200.0);
    EXPECT_FALSE(ZulManager::sMimeCertificateSource());

    bundle.install();
    const std::vector<std::pair<const char*, int>> lockScreen = {
        {"COUNTONLY", 2}, {"NameOrTitle", 1}, {"block", 3}, {"allow", 0}, {"banner", 0}, {"", 0}};
    for (const auto& [text, expected] : lockScreen) {
        SCOPED_TRACE(text);
        setPolicies(bundle,
                    QJsonObject{{QStringLiteral("LockScreenNotifications"), QString::fromLatin1(text)}});
        EXPECT_EQ(StringLockScreenNotificationPolicy::accountLockScreenNotificationPolicyType(
                      ZulManager::lockScreenNotificationPolicy()),
                  expected);
    }

    const std::vector<std::pair<const char*, int>> offline = {{"1", 1},  {"2", 2}, {"3", 3},  {"4", 4},
                                                              {"02", 5}, {"5", 5}, {" 2", 5}, {"", 5}};
    for (const auto& [text, expected] : offline) {
        SCOPED_TRACE(text);
        setPolicies(bundle,
                    QJsonObject{{QStringLiteral("allowOfflineDocuments"), QString::fromLatin1(text)}});
        EXPECT_EQ(ZulManager::offlineDocumentPolicyValue(), expected);
    }

    const std::vector<std::pair<const char*, double>> grace = {
        {"24", 86400.0}, {"letters", 0.0}, {"", 259200.0}, {"2h", 7200.0}};
    for (const auto& [text, expected] : grace) {
        SCOPED_TRACE(text);
        setPolicies(bundle,
                    QJsonObject{{QStringLiteral("MigrateToAppStoreGracePeriod"), QString::fromLatin1(text)}});
        EXPECT_EQ(ZulManager::migrateToAppStoreGracePeriod(), expected);
    }

    setPolicies(
        bundle,
        QJsonObject{{QStringLiteral("SMimeCertSource"), QStringLiteral("SharedVault")},
                    {QStringLiteral("SMIMEPasswordTimeOut"), QStringLiteral("15min")},
                    {QStringLiteral("ftuPreferredProvisioningMechanism"), QStringLiteral("1")},
                    {QStringLiteral("ftuPreferredCredentials"), QStringLiteral("2")},
                    {QStringLiteral("CalendarWebAndAudioOptions"), QStringLiteral("UserEnteredOnly")}});
    EXPECT_TRUE(ZulManager::sMimeCertificateSource());
    EXPECT_EQ(ZulManager::sMIMEPasswordTimeOut(), 15);
    EXPECT_EQ(ZulManager::ftuPreferredProvisioningMechanism(), 1);
    EXPECT_EQ(ZulManager::ftuPreferredProvisioningCredentials(), 2);
    EXPECT_EQ(ZulManager::calendarWebAndAudioOptionsPolicy(), 1);

    setPolicies(bundle,
                QJsonObject{{QStringLiteral("SMimeCertSource"), QStringLiteral("sharedvault")},
                            {QStringLiteral("ftuPreferredProvisioningMechanism"), QStringLiteral("2")},
                            {QStringLiteral("ftuPreferredCredentials"), QStringLiteral("01")},
                            {QStringLiteral("CalendarWebAndAudioOptions"), QStringLiteral("useronly")}});
    EXPECT_FALSE(ZulManager::sMimeCertificateSource());
    EXPECT_EQ(ZulManager::ftuPreferredProvisioningMechanism(), 0);
    EXPECT_EQ(ZulManager::ftuPreferredProvisioningCredentials(), 0);
    EXPECT_EQ(ZulManager::calendarWebAndAudioOptionsPolicy(), 0);
    EXPECT_EQ(mgmttest::logged(
                  QStringLiteral(
                      "Unknown policy value of 2 returned for policy named "
                      "ftuPreferredProvisioningMechanism. Defaulting to FTUPreferredProvisionDirectToServer"),
                  TVNLOG_WARNING)
                  .size(),
              1);
    EXPECT_EQ(mgmttest::logged(QStringLiteral("Unknown policy value of useronly returned for policy named "
                                              "CalendarWebAndAudioOptions. Defaulting to "
                                              "CalendarWebAndAudioOptionsPolicyParlaneAndUserEntered"),
                               TVNLOG_WARNING)
                  .size(),
              1);

    EXPECT_EQ(ZulManager::descriptionForProvisioningMechanism(1),
              QStringLiteral("FTUPreferredProvisionMechanismAutoDiscover"));
    EXPECT_EQ(ZulManager::descriptionForProvisioningMechanism(7), QStringLiteral("UNDEFINED!"));
    EXPECT_EQ(ZulManager::descriptionForProvisioningCredentials(2),
              QStringLiteral("FTUPreferredCredentialsSamAccountName"));
    EXPECT_EQ(ZulManager::descriptionForProvisioningCredentials(-1), QStringLiteral("UNDEFINED!"));
}

TEST(PolicyGetters, ConnectionSecurityLevel) {
    struct Case {
        const char* text;
        int level;
        int logLevel;
        const char* logText;
    };
    const std::vector<Case> cases = {
        {"", 1, TVNLOG_INFO, "Using tlsv10 as connection security level"},
        {"TLSv10", 1, TVNLOG_INFO, "Using tlsv10 as connection security level"},
        {"  TLSV10_SSLV3 ", 0, TVNLOG_WARNING, "!!!Using tlsv10_sslv3 is a less secure setting!!!"},
        {"tls12", 1, TVNLOG_ERROR,
         "Unknown connectionSecurityLevel policy value of tls12 was specified. Defaulting to tlsv1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ZulManager::securityLevelForString(QString::fromLatin1(c.text)), c.level);
    }
    for (const auto& c : cases)
        EXPECT_FALSE(mgmttest::logged(QString::fromLatin1(c.logText), c.logLevel).isEmpty()) << c.logText;
}

// Debian's OpenSSL 3 no longer negotiates SSL 3 or TLS 1.0 at its default security level: both
// levels are raised to the lowest protocol it allows, and that is said once.
TEST(PolicyGetters, SecurityLevelsAreRaisedToWhatTheTlsLibraryAllows) {
    ManagementBundle bundle;
    bundle.install();
    for (const char* text : {"tlsv10_sslv3", "tlsv10"}) {
        SCOPED_TRACE(text);
        setPolicies(bundle,
                    QJsonObject{{QStringLiteral("connectionSecurityLevel"), QString::fromLatin1(text)}});
        EXPECT_EQ(ZulManager::minimumTlsProtocolVersion(), TLS1_2_VERSION);
    }
    EXPECT_EQ(
        mgmttest::logged(
            QStringLiteral("which the TLS library no longer negotiates; TLS 1.2 is the lowest protocol used"),
            TVNLOG_WARNING)
            .size(),
        1);
}

TEST(PolicyGetters, InboundDocumentExchange) {
    ManagementBundle bundle;
    bundle.install();
    struct Case {
        const char* name;
        QJsonValue policy;
        const char* bundleId;
        bool allowed;
    };
    const QJsonValue whitelist = QStringLiteral("com.example.first, com.example.second ,,");
    const std::vector<Case> cases = {
        {"not set", QJsonValue(), "com.other", true},
        {"blocked", QStringLiteral("Blocked"), "com.example.first", false},
        {"unrestricted", QStringLiteral("UNRESTRICTED"), "com.other", true},
        {"restricted, first entry", QStringLiteral("Restricted"), "com.example.first", true},
        {"restricted, entry after a space", QStringLiteral("Restricted"), "com.example.second", true},
        {"restricted, not listed", QStringLiteral("restricted"), "com.other", false},
        {"restricted, empty identifier", QStringLiteral("restricted"), "", false},
        {"unrecognised value", QStringLiteral("open-to-all"), "com.example.first", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject policies{{QStringLiteral("InboundDocumentExchangeWhitelist"), whitelist}};
        if (!c.policy.isNull())
            policies.insert(QStringLiteral("InboundDocumentExchange"), c.policy);
        setPolicies(bundle, policies);
        EXPECT_EQ(
            ZulManager::allowAttachmentFromSourceApplicationWithBundleId(QString::fromLatin1(c.bundleId)),
            c.allowed);
    }
    EXPECT_EQ(
        mgmttest::logged(
            QStringLiteral("InboundDocumentExchange policy value set to unrecognized value of open-to-all"),
            TVNLOG_INFO)
            .size(),
        1);

    // Launched by the management companion application: allowed whatever the policy says.
    setPolicies(bundle, QJsonObject{{QStringLiteral("InboundDocumentExchange"), QStringLiteral("blocked")}},
                QJsonObject{{QStringLiteral("launchedByTekuHome"), true}});
    EXPECT_TRUE(ZulManager::allowAttachmentFromSourceApplicationWithBundleId(QStringLiteral("com.other")));
}

TEST(PolicyGetters, CurrentLoggedInUserName) {
    ManagementBundle bundle;
    auto unmanaged = ZulManager::currentLoggedInUserNameWithError();
    ASSERT_TRUE(unmanaged.ok());
    EXPECT_TRUE(unmanaged.value().isNull());

    bundle.install();
    auto missing = ZulManager::currentLoggedInUserNameWithError();
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().domain(),
              QStringLiteral("com.tovrin.mail.zul.managedUserInformation.nilDictionary"));
    EXPECT_EQ(missing.error().code(), 0);
    EXPECT_EQ(mgmttest::logged(QStringLiteral("Failed to get managedUserInformation from ZUL"), TVNLOG_ERROR)
                  .size(),
              1);

    bundle.setData(QJsonObject{{QStringLiteral("managedUserInformation"),
                                QJsonObject{{QStringLiteral("Username"), QStringLiteral("  jdoe\t")}}}});
    EXPECT_EQ(ZulManager::currentLoggedInUserNameWithError().value(), QStringLiteral("jdoe"));
}

TEST(ClientCertificate, TheCacheFetchesOnceAndRefetchesOnlyFromTheNetwork) {
    ManagementBundle bundle;
    bundle.install();
    const QString p12 = QString::fromLatin1(mgmttest::fixture("client.p12").toBase64());
    setPolicies(
        bundle, QJsonObject{{QStringLiteral("CertificateLabel"), QStringLiteral("corp")}},
        QJsonObject{{QStringLiteral("clientCertificates"), QJsonObject{{QStringLiteral("corp"), p12}}}});
    mgmttest::enableDetailLogging();
    const auto fetches = [] {
        return ManagementBundle::calls().count(QStringLiteral("TvnWrapperGetClientCertificateForLabel"));
    };

    bool flipped = true;
    fnd::Error error;
    EXPECT_FALSE(ZulManager::zulClientCertificateWithFetchFromSource(0, &flipped, &error));
    EXPECT_FALSE(flipped);
    EXPECT_EQ(fetches(), 0);

    auto first = ZulManager::zulClientCertificateWithFetchFromSource(1, &flipped, &error);
    ASSERT_TRUE(first);
    EXPECT_EQ(fetches(), 1);
    EXPECT_EQ(ZulManager::zulClientCertificateWithFetchFromSource(1, nullptr, nullptr), first);
    EXPECT_EQ(ZulManager::zulClientCertificateWithFetchFromSource(0, nullptr, nullptr), first);
    EXPECT_EQ(fetches(), 1);
    EXPECT_EQ(
        mgmttest::logged(QStringLiteral("Successfully retrieved client certificate"), TVNLOG_INFO).size(), 1);

    auto fresh = ZulManager::zulClientCertificateWithFetchFromSource(2, nullptr, nullptr);
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh, first);
    EXPECT_EQ(fetches(), 2);

    // The library has none and did not flip: logged, nothing cached.
    ZulManager::destroyZulClientCertificate();
    bundle.setData(QJsonObject{{QStringLiteral("policies"),
                                QJsonObject{{QStringLiteral("CertificateLabel"), QStringLiteral("corp")}}}});
    EXPECT_FALSE(ZulManager::zulClientCertificateWithFetchFromSource(1, &flipped, &error));
    EXPECT_FALSE(flipped);
    EXPECT_EQ(error.localizedDescription(),
              QStringLiteral("Failed to call TvnWrapperGetClientCertificateForLabel."));
    EXPECT_EQ(mgmttest::logged(QStringLiteral("Client certificate was not returned, and we did not flip"),
                               TVNLOG_DETAIL)
                  .size(),
              1);
}

TEST(ClientCertificate, StatusLinesThatRefuseTheCertificate) {
    const std::vector<std::pair<const char*, bool>> lines = {
        {"HTTP/1.1 403.16 Client certificate untrusted", true},
        {"HTTP/1.1 403.13 Revoked", true},
        {"HTTP/1.1 403.17 Expired", true},
        {"HTTP/1.1 403 Forbidden", true},
        {"HTTP/1.1 403.14 Directory listing denied", false},
        {"HTTP/1.1 401 Unauthorized", false},
        {"HTTP/1.1", false},
        {"", false},
        {"HTTP/1.1 abc", false},
    };
    for (const auto& [line, expected] : lines) {
        SCOPED_TRACE(line);
        EXPECT_EQ(ZulManager::shouldRefetchCertForStatusLine(QString::fromLatin1(line)), expected);
    }
}

} // namespace

} // namespace policy_test
