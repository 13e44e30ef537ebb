// The secure credential store: the keychain when unmanaged, the library's vault when managed, the
// shared vaults, and secrecy on disk.
#include "ManagementTestSupport.h"
#include "management/credentials/SecureCredentialManager.h"
#include "platform/foundation/Paths.h"

#include <QtCore/QDirIterator>

namespace credentials_test {

using mgmttest::ManagementBundle;
using sec::Accessibility;

namespace {

// The service names in `mgmt` are char16_t constants while the keychain interface takes QString.
// The conversion reads up to the terminating zero, so only zero-terminated text may be passed in.
QString str(const char16_t* text) {
    return QString::fromUtf16(text);
}

// A failed listing comes back as an empty vector, just as a service without items does. A test
// that indexes the result must therefore assert its size first.
std::vector<sec::KeychainItemAttributes> items(const char16_t* service) {
    auto listed = sec::Keychain::defaultKeychain().itemsForService(str(service));
    return listed.ok() ? listed.value() : std::vector<sec::KeychainItemAttributes>{};
}

// Each call reads the bundle's data again, so the result is a snapshot: after a write or a
// removal, call it anew. A missing "vault" entry gives an empty object, because toObject() turns
// anything that is not an object into one.
QJsonObject vault(const ManagementBundle& bundle) {
    return bundle.data().value(QStringLiteral("vault")).toObject();
}

// The bundle is created but not installed, which is what makes the manager use the keychain here.
// One error object runs through all the calls, so the test also shows how a success and a failure
// each leave it.
TEST(SecureCredentialsUnmanaged, PasswordsAreKeychainItemsThatRemoveAllTakes) {
    ManagementBundle bundle;
    fnd::Error error;
    // The letter outside ASCII shows that the password survives the way to stored bytes and back;
    // a Latin-1 step on just one side would change it.
    ASSERT_TRUE(SecureCredentialManager::setPasswordForExchangeAccountIntoAppVaultWithAccountId(
        QStringLiteral("42"), QStringLiteral("pässword"), &error));
    EXPECT_EQ(SecureCredentialManager::passwordForExchangeAccountFromAppVaultWithAccountId(
                  QStringLiteral("42"), &error),
              QStringLiteral("pässword"));
    const auto stored = items(mgmt::kServiceNameExchange);
    // The assertion stops the test here if the listing is empty, before stored[0] is read.
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].account, QStringLiteral("42"));
    EXPECT_EQ(stored[0].accessibility, Accessibility::AfterFirstUnlock);

    // An item with an empty account belongs to the service as well and goes with the rest.
    ASSERT_TRUE(SecureCredentialManager::coreSetPasswordForServiceName(
        str(mgmt::kServiceNameExchange), QString(), QStringLiteral("x"), Accessibility::AfterFirstUnlock,
        &error));
    EXPECT_TRUE(SecureCredentialManager::removeAllExchangeAccountPasswordsFromAppVaultWithError(&error));
    EXPECT_TRUE(error.domain().isEmpty());
    EXPECT_TRUE(items(mgmt::kServiceNameExchange).empty());

    // A password that is not there is a null string, not merely an empty one, and the reason is in
    // the error code.
    EXPECT_TRUE(SecureCredentialManager::passwordForExchangeAccountFromAppVaultWithAccountId(
                    QStringLiteral("42"), &error)
                    .isNull());
    EXPECT_EQ(error.code(), sec::kErrSecItemNotFound);

    // Nothing left to remove is no failure.
    EXPECT_TRUE(SecureCredentialManager::removeAllExchangeAccountPasswordsFromAppVaultWithError(&error));
    // The error still carried the not-found code of the failed read above, so the empty domain
    // also shows that a successful call leaves no earlier failure behind.
    EXPECT_TRUE(error.domain().isEmpty());
}

TEST(SecureCredentialsUnmanaged, EveryWriteHasItsOwnAccessibilityClass) {
    // The class changes between neighbouring writes in both directions. The token
    // (WhenUnlockedThisDeviceOnly) comes right before the signing certificate (AfterFirstUnlock),
    // and the ActiveSync identifier (AfterFirstUnlock) right before the crash reporting one
    // (WhenUnlockedThisDeviceOnly). A class carried over from the write before would show up in
    // either place, so keep this order.
    ManagementBundle bundle;
    // The last password write of the process no longer decides the class of certificate data.
    ASSERT_TRUE(SecureCredentialManager::setPLNOAuthAccessToken(QStringLiteral("token"),
                                                                QStringLiteral("jdoe"), nullptr));
    ASSERT_TRUE(SecureCredentialManager::setSMIMESigningCertificateDataForAccountId(QStringLiteral("jdoe"),
                                                                                    "sign", nullptr));
    ASSERT_TRUE(SecureCredentialManager::setSMIMEEncryptionCertificateDataForAccountId(QStringLiteral("jdoe"),
                                                                                       "enc", nullptr));
    ASSERT_TRUE(SecureCredentialManager::setActiveSyncDeviceId(QStringLiteral("DEV1"), QStringLiteral("jdoe"),
                                                               nullptr));
    ASSERT_TRUE(
        SecureCredentialManager::setCrashReportingAppInstanceIdWithAppUUID(QStringLiteral("UUID"), nullptr));

    const std::vector<std::pair<const char16_t*, Accessibility>> expected = {
        {mgmt::kServiceNamePLN, Accessibility::WhenUnlockedThisDeviceOnly},
        {mgmt::kServiceSMIMESigningCertificate, Accessibility::AfterFirstUnlock},
        {mgmt::kServiceSMIMEEncryptCertificate, Accessibility::AfterFirstUnlock},
        {mgmt::kServiceNameActiveSync, Accessibility::AfterFirstUnlock},
        {mgmt::kServiceCrashReporting, Accessibility::WhenUnlockedThisDeviceOnly},
    };
    for (const auto& [service, accessibility] : expected) {
        // The same expectations run for five services, so the trace puts the service name into the
        // failure message.
        SCOPED_TRACE(str(service).toStdString());
        const auto stored = items(service);
        // Each service was written once. Exactly one item apiece shows that no value landed under
        // another service's name.
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored[0].accessibility, accessibility);
    }
    // Both certificates belong to account "jdoe" and differ only in their service. The different
    // contents, "sign" and "enc", would reveal one overwriting the other or the two getters being
    // mixed up.
    EXPECT_EQ(
        SecureCredentialManager::smimeSigningCertificateDataForAccountId(QStringLiteral("jdoe"), nullptr),
        QByteArray("sign"));
    EXPECT_EQ(
        SecureCredentialManager::smimeEncryptionCertificateDataForAccountId(QStringLiteral("jdoe"), nullptr),
        QByteArray("enc"));
    // The setter takes the token first and the user name second. Both are plain strings, so the
    // compiler does not notice a swap; reading back by user name does.
    EXPECT_EQ(SecureCredentialManager::plnOAuthTokenForUsername(QStringLiteral("jdoe"), nullptr),
              QStringLiteral("token"));
    EXPECT_EQ(SecureCredentialManager::crashReportingAppInstanceIdWithError(nullptr), QStringLiteral("UUID"));
}

// The setup stores two credentials that must go, the password and the signing certificate, and two
// identifiers that must stay. Whoever adds a service to the bulk removal should decide which of
// the two groups it belongs to.
TEST(SecureCredentialsUnmanaged, RemoveEverythingKeepsDeviceAndInstallationIdentifiers) {
    ManagementBundle bundle;
    ASSERT_TRUE(SecureCredentialManager::setPasswordForExchangeAccountIntoAppVaultWithAccountId(
        QStringLiteral("1"), QStringLiteral("p"), nullptr));
    ASSERT_TRUE(SecureCredentialManager::setSMIMESigningCertificateDataForAccountId(QStringLiteral("a"), "s",
                                                                                    nullptr));
    ASSERT_TRUE(SecureCredentialManager::setActiveSyncDeviceId(QStringLiteral("DEV1"), QStringLiteral("jdoe"),
                                                               nullptr));
    ASSERT_TRUE(
        SecureCredentialManager::setCrashReportingAppInstanceIdWithAppUUID(QStringLiteral("UUID"), nullptr));

    // The encryption certificates and the tokens have no items at all: still a success.
    fnd::Error error;
    EXPECT_TRUE(SecureCredentialManager::removeAllSecureCredentialsWithError(&error));
    EXPECT_TRUE(error.domain().isEmpty());
    EXPECT_TRUE(items(mgmt::kServiceNameExchange).empty());
    EXPECT_TRUE(items(mgmt::kServiceSMIMESigningCertificate).empty());
    // These reads go through the manager, so they prove that the identifiers can still be fetched,
    // not just that some item is left.
    EXPECT_EQ(SecureCredentialManager::activeSyncDeviceIdForUsername(QStringLiteral("jdoe"), nullptr),
              QStringLiteral("DEV1"));
    EXPECT_EQ(SecureCredentialManager::crashReportingAppInstanceIdWithError(nullptr), QStringLiteral("UUID"));

    // Removing the single identifier is stricter than the bulk removal: the first call deletes the
    // item, and the second finds none and fails with the not-found code, where the bulk call would
    // report success.
    EXPECT_TRUE(SecureCredentialManager::removeCrashReportingAppInstanceIdWithError(&error));
    EXPECT_FALSE(SecureCredentialManager::removeCrashReportingAppInstanceIdWithError(&error));
    EXPECT_EQ(error.code(), sec::kErrSecItemNotFound);
}

// An unreadable keychain fails every step, and the failure is reported, not hidden.
TEST(SecureCredentialsUnmanaged, AnUnreadableKeychainIsReported) {
    ManagementBundle bundle;
    // The password has to be stored before the key file is replaced, so that there is an item
    // which the new key cannot open.
    ASSERT_TRUE(SecureCredentialManager::setPasswordForExchangeAccountIntoAppVaultWithAccountId(
        QStringLiteral("1"), QStringLiteral("p"), nullptr));
    const QString key =
        fnd::Paths::join(sec::Keychain::defaultFileKeychainFolder(), QStringLiteral("keychain.key"));
    ASSERT_TRUE(fnd::FileManager::writeData(key, QByteArray(32, 'x')).ok());
    fnd::Error error;
    // An unreadable keychain must not pass for an empty one. Having nothing to remove counts as
    // success for the bulk removal, so treating the decode failure as "no items" would report the
    // credentials as gone while they are still on disk.
    EXPECT_FALSE(SecureCredentialManager::removeAllSecureCredentialsWithError(&error));
    EXPECT_EQ(error.code(), sec::kErrSecDecode);
    EXPECT_TRUE(SecureCredentialManager::passwordForExchangeAccountFromAppVaultWithAccountId(
                    QStringLiteral("1"), &error)
                    .isNull());
    // The read gives a null string here just as it does for a missing password. Only the code
    // tells the two apart: kErrSecDecode here, kErrSecItemNotFound there.
    EXPECT_EQ(error.code(), sec::kErrSecDecode);
}

TEST(SecureCredentialsUnmanaged, NoSecretReachesTheDataRootInTheClear) {
    ManagementBundle bundle;
    const QString password = QStringLiteral("Very-Secret-Password-4711");
    ASSERT_TRUE(SecureCredentialManager::setPasswordForExchangeAccountIntoAppVaultWithAccountId(
        QStringLiteral("42"), password, nullptr));
    ASSERT_TRUE(SecureCredentialManager::setSMIMESigningCertificateDataForAccountId(
        QStringLiteral("42"), mgmttest::fixture("client.p12"), nullptr));
    // If the walk found no files, the checks in the loop would never run and the test would pass
    // without having looked at anything. The count at the end rules that out.
    int files = 0;
    // QDirIterator skips hidden files unless asked for them and stays in the top folder unless
    // told to descend, so both flags are needed to reach everything below the data root.
    QDirIterator it(testsupport::dataRoot(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QByteArray content = fnd::FileManager::readData(path).valueOr(QByteArray());
        EXPECT_FALSE(content.contains(password.toUtf8())) << path.toStdString();
        // Base64 is no protection, so that form is searched for too. The match works where the
        // password was encoded by itself, starting at its first byte.
        EXPECT_FALSE(content.contains(password.toUtf8().toBase64())) << path.toStdString();
        // The first 64 bytes are enough to recognise the certificate file. Had the fixture come
        // back empty, this check would fail rather than pass, since every byte array contains the
        // empty one.
        EXPECT_FALSE(content.contains(mgmttest::fixture("client.p12").left(64))) << path.toStdString();
        ++files;
    }
    EXPECT_GT(files, 0);
}

TEST(SecureCredentialsManaged, SecretsLiveInTheVaultUnderServiceAndAccount) {
    ManagementBundle bundle;
    // Once the bundle is installed, the same manager calls go to the vault instead of the
    // keychain. The tests install it before their first credential call.
    bundle.install();
    fnd::Error error;
    ASSERT_TRUE(SecureCredentialManager::setPasswordForExchangeAccountIntoAppVaultWithAccountId(
        QStringLiteral("42"), QStringLiteral("pw"), &error));
    ASSERT_TRUE(SecureCredentialManager::coreSetPasswordForServiceName(
        str(mgmt::kServiceNameExchange), QString(), QStringLiteral("anon"), Accessibility::AfterFirstUnlock,
        &error));
    ASSERT_TRUE(SecureCredentialManager::setSMIMESigningCertificateDataForAccountId(
        QStringLiteral("a"), QByteArray("\x01\x02", 2), &error));
    // The snapshot is taken after all three writes, so it holds both passwords and the
    // certificate.
    const QJsonObject stored = vault(bundle);
    // The key is the service name and the account joined by a colon, and the value is the base64
    // of the UTF-8 text: "pw" is kept as "cHc=".
    EXPECT_EQ(
        QByteArray::fromBase64(stored.value(QStringLiteral("kServiceNameExchange:42")).toString().toLatin1()),
        QByteArray("pw"));
    // With an empty account the service name takes the account's place in the key. The entry is
    // "kServiceNameExchange:kServiceNameExchange" and not a key that ends in a colon.
    EXPECT_EQ(
        QByteArray::fromBase64(
            stored.value(QStringLiteral("kServiceNameExchange:kServiceNameExchange")).toString().toLatin1()),
        QByteArray("anon"));
    EXPECT_EQ(SecureCredentialManager::passwordForExchangeAccountFromAppVaultWithAccountId(
                  QStringLiteral("42"), &error),
              QStringLiteral("pw"));
    EXPECT_EQ(SecureCredentialManager::smimeSigningCertificateDataForAccountId(QStringLiteral("a"), &error),
              QByteArray("\x01\x02", 2));
    // The listing goes straight to the keychain, past the manager, and shows that the vault
    // replaces the keychain for this service and does not merely get a copy.
    EXPECT_TRUE(items(mgmt::kServiceNameExchange).empty());

    // An empty password read back from the vault is nil.
    ASSERT_TRUE(SecureCredentialManager::setPLNOAuthAccessToken(QString(), QStringLiteral("u"), &error));
    EXPECT_TRUE(SecureCredentialManager::plnOAuthTokenForUsername(QStringLiteral("u"), &error).isNull());

    // The ActiveSync device identifier stays in the keychain.
    ASSERT_TRUE(SecureCredentialManager::setActiveSyncDeviceId(QStringLiteral("DEV"), QStringLiteral("jdoe"),
                                                               &error));
    EXPECT_EQ(items(mgmt::kServiceNameActiveSync).size(), 1u);
    EXPECT_FALSE(vault(bundle).contains(QStringLiteral("kServiceNameActiveSync:jdoe")));
    EXPECT_EQ(SecureCredentialManager::activeSyncDeviceIdForUsername(QStringLiteral("jdoe"), &error),
              QStringLiteral("DEV"));

    EXPECT_TRUE(
        SecureCredentialManager::removeSMIMESigningCertificateDataForAccountId(QStringLiteral("a"), &error));
    // The vault is read again because `stored` was taken before the removal and would still
    // contain the key.
    EXPECT_FALSE(vault(bundle).contains(QStringLiteral("kServiceSMIMESigningCertificate:a")));

    // Library failures come back as they are.
    bundle.setData(QJsonObject{
        {QStringLiteral("vaultError"),
         QJsonObject{{QStringLiteral("code"), 12}, {QStringLiteral("message"), QStringLiteral("locked")}}}});
    EXPECT_TRUE(SecureCredentialManager::passwordForExchangeAccountFromAppVaultWithAccountId(
                    QStringLiteral("42"), &error)
                    .isNull());
    EXPECT_EQ(error.code(), 12);
}

TEST(SecureCredentialsManaged, RemoveEverythingIsNotSupportedByTheVault) {
    ManagementBundle bundle;
    bundle.install();
    fnd::Error error;
    // The vault cannot remove all entries of a service, so the call fails with the manager's own
    // domain and the code -1, not with an error from the library.
    EXPECT_FALSE(SecureCredentialManager::removeAllSecureCredentialsWithError(&error));
    EXPECT_EQ(error.domain(), QStringLiteral("kErrorDomainSecureCredential"));
    EXPECT_EQ(error.code(), -1);
    EXPECT_TRUE(error.userInfo().isEmpty());
    // One call logs the line four times. The removal therefore goes on after the first refusal; if
    // it stopped there, the count would be lower.
    EXPECT_EQ(mgmttest::logged(QStringLiteral("This functionality is not implemented on a wrapped build"),
                               TVNLOG_INFO)
                  .size(),
              4);
}

TEST(SecureCredentialsManaged, SharedVaults) {
    ManagementBundle bundle;
    bundle.install();
    // A shared vault is found under its group and its name joined by a slash, and holds its
    // entries as a JSON object. The entry "other" has nothing to do with the password and is there
    // to show whether a save leaves it alone.
    bundle.setData(
        QJsonObject{{QStringLiteral("sharedVaults"),
                     QJsonObject{{QStringLiteral("com.tovrin.TekuApps/ZulCredentials"),
                                  QJsonObject{{QStringLiteral("password"), QStringLiteral("managed-pw")},
                                              {QStringLiteral("other"), 1}}},
                                 {QStringLiteral("com.tovrin.zul/kTekuMailSMIMECerts"),
                                  QJsonObject{{QStringLiteral("cert"), QStringLiteral("AAAA")}}}}}});
    fnd::Error error;
    EXPECT_EQ(SecureCredentialManager::passwordFromZulCredentialStoreWithError(&error),
              QStringLiteral("managed-pw"));
    EXPECT_TRUE(SecureCredentialManager::doesZulCredentialStoreExist());
    EXPECT_EQ(SecureCredentialManager::sMimeCertsFromSharedKeyChainVault(&error)
                  ->value(QStringLiteral("cert"))
                  .toString(),
              QStringLiteral("AAAA"));

    // A new password keeps the vault's other entries.
    ASSERT_TRUE(SecureCredentialManager::setPasswordIntoZulCredentialStoreWithError(QStringLiteral("new-pw"),
                                                                                    &error));
    // The saved vault is read from the bundle's data and not through the manager, so that all its
    // entries can be seen. Writing back an object with only the password in it would lose "other".
    const QJsonObject saved = bundle.data()
                                  .value(QStringLiteral("sharedVaults"))
                                  .toObject()
                                  .value(QStringLiteral("com.tovrin.TekuApps/ZulCredentials"))
                                  .toObject();
    EXPECT_EQ(saved.value(QStringLiteral("password")).toString(), QStringLiteral("new-pw"));
    EXPECT_EQ(saved.value(QStringLiteral("other")).toInt(), 1);

    bundle.setData(
        QJsonObject{{QStringLiteral("sharedVaultErrors"),
                     QJsonObject{{QStringLiteral("com.tovrin.TekuApps/ZulCredentials"),
                                  QJsonObject{{QStringLiteral("code"), 3},
                                              {QStringLiteral("message"), QStringLiteral("no access")}}}}}});
    EXPECT_TRUE(SecureCredentialManager::passwordFromZulCredentialStoreWithError(&error).isNull());
    EXPECT_EQ(error.code(), 3);
    // A vault that cannot be read counts as not existing, so a false answer here can also mean
    // that access failed.
    EXPECT_FALSE(SecureCredentialManager::doesZulCredentialStoreExist());
    // Saving fails as well. If the unreadable vault were taken for an empty one, writing it back
    // could drop the entries already in it.
    EXPECT_FALSE(
        SecureCredentialManager::setPasswordIntoZulCredentialStoreWithError(QStringLiteral("x"), &error));
    // Three calls have met the error by now, yet the text is logged once: only one of them reports
    // it in these words at error level.
    EXPECT_EQ(mgmttest::logged(QStringLiteral("Error reading from ZUL credential vault "
                                              "error.domain=com.tovrin.fake.management, error.code=3"),
                               TVNLOG_ERROR)
                  .size(),
              1);
}

} // namespace

} // namespace credentials_test
