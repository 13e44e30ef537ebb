// The test result record and its failure vocabulary, the tool's small helpers (errors, masking of
// URLs and headers) and its stored settings, on an unmanaged installation.
#include "ManagementTestSupport.h"
#include "TestSupport.h"
#include "diagnostics/engine/EASTestExt.h"
#include "diagnostics/engine/EASTestResult.h"
#include "diagnostics/engine/EASTestStorageManager.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/security/Keychain.h"

#include <QtCore/QRegularExpression>
#include <gtest/gtest.h>

namespace result_and_vocabulary_test {

using namespace Qt::StringLiterals;

TEST(EASTestResultStages, EachStageTestAnswersForItsStagesOnly) {
    mgmttest::ManagementBundle bundle; // unmanaged: the managed-only tests answer NO throughout
    struct Case {
        bool email;
        qint64 stage;
        bool autodiscovery;
        bool activeSync;
    };
    const std::vector<Case> cases = {
        {true, 1, true, false},    {false, 1, false, false}, {true, 7, false, false},
        {false, 8, false, true},   {false, 12, false, true}, {false, 13, false, false},
        {false, 19, false, false}, {true, 0, false, false},
    };
    for (const auto& c : cases) {
        EASTestResult result(u"input"_s);
        result.inputIsEmailAddress = c.email;
        result.currentStage = c.stage;
        SCOPED_TRACE(c.stage);
        EXPECT_EQ(result.isErrorInAutoDiscovery(), c.autodiscovery);
        EXPECT_EQ(result.isErrorInActiveSyncConfiguration(), c.activeSync);
        // Push registration is off in this build: stages 13 to 17 are no push errors.
        EXPECT_FALSE(result.isErrorInPushMailConfiguration());
        EXPECT_FALSE(result.isErrorInRPBConfigValidation());
        EXPECT_FALSE(result.isErrorInBGNServicesValidation());
        EXPECT_FALSE(result.isErrorInPushListenerValidation());
    }
    // Unmanaged: no VPN warning at creation.
    EXPECT_EQ(EASTestResult(u"x"_s).appWarnings, 0u);
}

// A TLS handshake with a plain-HTTP port (status 68) is never called a certificate problem: the
// message names the server's host and port and says it does not speak TLS.
TEST(EASTestResultTexts, APortThatDoesNotSpeakTlsIsNoCertificateProblem) {
    mgmttest::ManagementBundle bundle;
    EASTestResult result(u"127.0.0.1:20080"_s);
    result.provisionStatus = 68;
    result.currentStage = EASTestStageOptions;
    result.serverNotSpeakingTls = u"127.0.0.1:20080"_s;
    EXPECT_EQ(result.errorDescription(),
              u"The server at 127.0.0.1:20080 does not speak TLS (HTTPS); try http://."_s);
    EXPECT_EQ(EASTestResult::errorMessageForProvisionStatus(68),
              u"The server does not speak TLS (HTTPS) on this port; try http://."_s);
    const QString recommendations = EASTestResult::recommendationForProvisionStatus(68).join(u' ');
    EXPECT_TRUE(recommendations.contains(u"http://"_s));
    EXPECT_FALSE(recommendations.contains(u"certificate"_s));
    EXPECT_FALSE(result.errorDescription().contains(u"certificate"_s));
}

// The ActiveSync validation passed only when the test passed or went on past FolderSync.
TEST(EASTestResultStages, ActiveSyncValidationPassedOnlyPastFolderSync) {
    mgmttest::ManagementBundle bundle;
    struct Case {
        qint64 stage;
        bool successful;
        bool passed;
    };
    const Case cases[] = {
        {EASTestStageNone, false, false},
        {EASTestStageAutodiscovery, false, false},
        {EASTestStageOptions, false, false},
        {EASTestStageFolderSync, false, false},
        {EASTestStagePushTenantId, false, true},
        {EASTestStageTestMail, false, true},
        {EASTestStageCompletedWithoutPush, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        EASTestResult result(u"mail.example.test"_s);
        result.currentStage = c.stage;
        result.testSuccessful = c.successful;
        EXPECT_EQ(result.isActiveSyncValidationPassed(), c.passed);
    }
}

TEST(EASTestResultTexts, MessagesRecommendationsAndWarningsFollowTheirTables) {
    mgmttest::ManagementBundle bundle;
    EXPECT_EQ(EASTestResult::errorMessageForProvisionStatus(19), u"Authentication failed."_s);
    EXPECT_EQ(EASTestResult::errorMessageForProvisionStatus(61), u"Provisioning failed."_s);
    EXPECT_EQ(EASTestResult::errorMessageForProvisionStatus(44),
              u"Preferred VPN Mode is not \"Full VPN\"."_s);
    // Not tunnelled: whatever a gateway file might say, the "couldn't be connected" texts.
    EXPECT_EQ(EASTestResult::errorMessageForProvisionStatus(49),
              u"Tovrin Listener service couldn't be connected."_s);
    EXPECT_EQ(EASTestResult::errorMessageForProvisionStatus(50),
              u"One or more of the EWSHostName(s) couldn't be connected."_s);
    EXPECT_FALSE(EASTestResult::errorMessageForProvisionStatus(12));

    // A status without a message of its own still says what happened.
    EASTestResult result(u"x"_s);
    result.provisionStatus = 31;
    EXPECT_EQ(result.errorDescription(), u"Account set-up ended with status 31."_s);

    const QStringList apns = EASTestResult::recommendationForProvisionStatus(34);
    const QStringList apnsTimeout = EASTestResult::recommendationForProvisionStatus(63);
    ASSERT_EQ(apnsTimeout.size(), apns.size() + 1);
    EXPECT_EQ(apnsTimeout.mid(0, apns.size()), apns);
    EXPECT_EQ(apnsTimeout.last(), u"Since the APNS server is not responding, please try after sometime."_s);
    // Unmanaged 13: the first item only; unmanaged 3 stops before the client-certificate items.
    EXPECT_EQ(EASTestResult::recommendationForProvisionStatus(13),
              QStringList{u"Ensure that device has Internet access."_s});
    EXPECT_EQ(EASTestResult::recommendationForProvisionStatus(3).size(), 2);
    EXPECT_EQ(
        EASTestResult::recommendationForProvisionStatus(4).at(2),
        u"Ensure that correct .Net version is bound with MSExchangeSyncAppPool in  ActiveSync Server's IIS."_s);
    EXPECT_TRUE(EASTestResult::recommendationForProvisionStatus(1).isEmpty());

    EXPECT_EQ(EASTestResult::warningsFromWarningsFlag(1 | 2 | 4 | 8),
              (QStringList{
                  u"Client Cert Authentication Failed."_s, u"Failed to check receipt of test email"_s,
                  u"Preferred VPN Mode ZUL policy not set to \"Full VPN\""_s,
                  u"Could not fetch ActiveSync 16 support details, hence assuming AS16 not supported."_s}));
    EXPECT_EQ(EASTestResult::warningRecommendationsForFlag(2).size(), 5);
    EXPECT_EQ(EASTestResult::warningRecommendationsForFlag(8 | 1).size(), 2);
    EXPECT_EQ(EASTestResult::generateHyperlinkForString(u"Tovrin Support"_s, QString()),
              u"<a href=\"\">Tovrin Support</a>"_s);
}

TEST(EASTestResultTexts, CertificateTextsSayWhereAServerCertificateGoes) {
    mgmttest::ManagementBundle bundle;
    // The untrusted-certificate message keeps its sentence and says where the certificate goes.
    for (const quint64 status : {16u, 17u}) {
        const QString message = EASTestResult::errorMessageForProvisionStatus(status).value_or(QString());
        EXPECT_TRUE(message.startsWith(u"Provisioning failed due to an untrusted SSL certificate. "_s))
            << message.toStdString();
        EXPECT_TRUE(message.contains(u"/usr/local/share/ca-certificates/"_s)) << message.toStdString();
        EXPECT_TRUE(message.contains(u"update-ca-certificates"_s));
        EXPECT_TRUE(message.contains(u"docs/CERTIFICATES.md"_s));
    }
    // A certificate left unchecked is a warning of its own, last, with the same pointer.
    EXPECT_EQ(
        EASTestResult::warningsFromWarningsFlag(EASTestWarningCertificateNotChecked | 8),
        (QStringList{u"Could not fetch ActiveSync 16 support details, hence assuming AS16 not supported."_s,
                     u"The server's certificate was not checked: Accept all certificates is on."_s}));
    const QStringList advice =
        EASTestResult::warningRecommendationsForFlag(EASTestWarningCertificateNotChecked);
    ASSERT_EQ(advice.size(), 1);
    EXPECT_TRUE(advice[0].startsWith(u"To have the certificate checked, turn Accept all certificates off"_s));
    EXPECT_TRUE(advice[0].contains(u"/usr/local/share/ca-certificates/"_s));
}

TEST(EASTestResultTexts, EveryRecommendationClosesTheElementsItOpens) {
    // Recommendations are markup: an element left open runs on into the rest of the report.
    mgmttest::ManagementBundle bundle;
    const QRegularExpression tag(u"<(/?)(b|a)\\b[^>]*>"_s);
    auto balanced = [&](const QString& text) {
        int open = 0;
        for (auto it = tag.globalMatch(text); it.hasNext();) {
            open += it.next().captured(1).isEmpty() ? 1 : -1;
            if (open < 0)
                return false;
        }
        return open == 0;
    };
    for (quint64 status = 0; status <= 70; ++status)
        for (const QString& text : EASTestResult::recommendationForProvisionStatus(status))
            EXPECT_TRUE(balanced(text)) << status << ": " << text.toStdString();
    for (const QString& text : EASTestResult::warningRecommendationsForFlag(1 | 2 | 4 | 8 | 16))
        EXPECT_TRUE(balanced(text)) << text.toStdString();
}

TEST(EASTestExtHelpers, ErrorsAndMasking) {
    EXPECT_TRUE(ErrorEASTestExt::isRequestTimeoutError(ErrorEASTestExt::activeSyncRequestTimeoutError()));
    EXPECT_FALSE(ErrorEASTestExt::isRequestTimeoutError(ErrorEASTestExt::activeSyncConnectionFailureError()));
    EXPECT_TRUE(
        ErrorEASTestExt::isConnectionFailureError(ErrorEASTestExt::activeSyncConnectionFailureError()));
    const fnd::Error apns = ErrorEASTestExt::aPNSTimeOutError();
    EXPECT_EQ(apns.domain(), u"kEASTestErrorDomain"_s);
    EXPECT_EQ(apns.code(), 1001);
    EXPECT_EQ(apns.localizedDescription(), u"Timeout connecting to APNs: Failed to receive the token."_s);
    fnd::Error hostNotFound(u"HQHTTPRequestErrorDomain"_s, 1);
    hostNotFound.userInfo().insert(u"NSUnderlyingError"_s,
                                   QVariant::fromValue(fnd::Error(u"kCFErrorDomainCFNetwork"_s, 2)));
    EXPECT_TRUE(ErrorEASTestExt::isInvalidHostError(hostNotFound));
    EXPECT_FALSE(ErrorEASTestExt::isInvalidHostError(fnd::Error(u"kCFErrorDomainCFNetwork"_s, 2)));

    struct Case {
        const char* url;
        const char* name;
        const char* expected;
    };
    const std::vector<Case> cases = {
        // The query rebuilt in key order with the user masked; the fragment kept.
        {"https://h.example/Microsoft-Server-ActiveSync?User=alice&DeviceId=D1&Cmd=Sync#f", "User",
         "https://h.example/Microsoft-Server-ActiveSync?Cmd=Sync&DeviceId=D1&User=***#f"},
        // A name not in the query still rebuilds it; a part that is no pair is dropped.
        {"https://h.example/x?b=2&a=1&junk", "User", "https://h.example/x?a=1&b=2"},
        {"https://h.example/x?user=alice", "User", "https://h.example/x?user=***"},
        {"https://h.example/x", "User", "https://h.example/x"},
        {"https://h.example/x?a=1", "", "https://h.example/x?a=1"},
    };
    for (const auto& c : cases) {
        const auto url = fnd::Url::fromString(QString::fromUtf8(c.url));
        ASSERT_TRUE(url) << c.url;
        EXPECT_EQ(UrlEASTestExt::stringByObfuscatingQueryParameter(*url, QString::fromUtf8(c.name)),
                  QString::fromUtf8(c.expected));
    }
    const auto masked = DictionaryEASTestExt::dictionaryAfterRemovingSecureKeys(
        {{u"authorization"_s, u"Basic YWxpY2U6c2VjcmV0"_s},
         {u"X-MS-PolicyKey"_s, u"123"_s},
         {u"Set-Cookie"_s, u"a=b"_s},
         {u"User-Agent"_s, u"TekuMail/1"_s}});
    EXPECT_EQ(masked.value(u"authorization"_s), u"***"_s);
    EXPECT_EQ(masked.value(u"X-MS-PolicyKey"_s), u"***"_s);
    EXPECT_EQ(masked.value(u"Set-Cookie"_s), u"***"_s);
    EXPECT_EQ(masked.value(u"User-Agent"_s), u"TekuMail/1"_s);
    EXPECT_EQ(masked.size(), 4);
}

TEST(EASTestStorage, ListsAreStoredWholeAndEmptyListsReadAsAbsent) {
    EXPECT_FALSE(EASTestStorageManager::readiOSDeviceList());
    EASTestStorageManager::persistiOSDeviceList({u"iPad"_s, u"iPhone"_s});
    EASTestStorageManager::persistAndroidVersionsList({u"Android 4.4"_s});
    EXPECT_EQ(EASTestStorageManager::readiOSDeviceList(), (QStringList{u"iPad"_s, u"iPhone"_s}));
    EASTestStorageManager::persistiOSDeviceList({});
    EXPECT_FALSE(EASTestStorageManager::readiOSDeviceList());
    // The untouched key keeps its list; the emptied one is the string "nil" in the file.
    EXPECT_EQ(EASTestStorageManager::readAndroidVersionsList(), QStringList{u"Android 4.4"_s});
    const auto file = fnd::PropertyList::readFromFile(EASTestStorageManager::storagePlistFilePath());
    ASSERT_TRUE(file.ok());
    EXPECT_EQ(file.value().toMap().value(u"kEASTestiOSDeviceList"_s).toString(), u"nil"_s);
    EXPECT_TRUE(EASTestStorageManager::storagePlistFilePath().endsWith(u"/Documents/EASTestData.plist"_s));
    // A file that is no property list reads as no lists; the next write replaces it.
    ASSERT_TRUE(
        fnd::FileManager::writeData(EASTestStorageManager::storagePlistFilePath(), "not a plist").ok());
    EXPECT_FALSE(EASTestStorageManager::readAndroidVersionsList());
    EASTestStorageManager::persistServerList({u"a.example"_s});
    EXPECT_EQ(EASTestStorageManager::readServerList(), QStringList{u"a.example"_s});
}

TEST(EASTestStorage, CredentialsKeepNameAndDomainButNeverThePassword) {
    EXPECT_FALSE(EASTestStorageManager::credentials());
    struct Case {
        const char* user;
        const char* domain;
        bool readable;
    };
    const std::vector<Case> cases = {
        {"alice", "EXAMPLE", true}, {"bob", "", true}, {"", "", true}, {"carol", "A||B", false}};
    for (const auto& c : cases) {
        EASTestStorageManager::savePasswordForUsernameAndDomain(
            u"secret-password"_s, QString::fromUtf8(c.user), QString::fromUtf8(c.domain));
        const auto credentials = EASTestStorageManager::credentials();
        ASSERT_EQ(credentials.has_value(), c.readable) << c.user;
        if (credentials) {
            EXPECT_EQ(credentials->value(u"EASTestUsername"_s).toString(), QString::fromUtf8(c.user));
            EXPECT_EQ(credentials->value(u"EASTestDomain"_s).toString(), QString::fromUtf8(c.domain));
            EXPECT_FALSE(credentials->contains(u"EASTestPassword"_s));
        }
        auto items = sec::Keychain::defaultKeychain().itemsForService(u"EASTestKeychainIdentifier"_s);
        ASSERT_TRUE(items.ok());
        ASSERT_EQ(items.value().size(), 1u);
        EXPECT_EQ(items.value().front().accessibility, sec::Accessibility::WhenUnlocked);
        const auto secret = sec::Keychain::defaultKeychain().itemSecret(u"EASTestKeychainIdentifier"_s,
                                                                        items.value().front().account);
        ASSERT_TRUE(secret.ok());
        EXPECT_FALSE(secret.value().contains("secret-password"));
    }
    EXPECT_EQ(EASTestSettings::defaultOS(), u"iOS"_s);
    EXPECT_EQ(EASTestSettings::defaultVersion(), u"iPhone OS"_s);
    EXPECT_FALSE(EASTestSettings::defaultDeviceType().isEmpty());
}

} // namespace result_and_vocabulary_test
