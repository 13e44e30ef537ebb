// The management-library bridge, unmanaged (no library file) and managed (the fake library loaded
// through dlopen).
#include "ManagementTestSupport.h"
#include "logging/TvnLog.h"
#include "management/bridge/TekuSharedKeychainVault.h"
#include "management/bridge/TvnZulDylibHelper.h"
#include "management/bridge/ZulManager.h"

#include <QtCore/QJsonArray>

namespace bridge_test {

using mgmttest::ManagementBundle;

namespace {

// Domain of the errors that the bridge raises itself. An error reported by the library for a vault
// keeps the library's own domain, as VaultValuesAndErrors shows.
const QString kDomain = QStringLiteral("com.tovrin.TekuFramework.RezoraZovov.ErrorDomain");

QString describe(const fnd::Error& error) {
    return error.localizedDescription();
}

// install() is not called here, so there is no library file. Queries must then give an empty
// answer instead of crashing, and the error tells why.
TEST(ZulBridge, UnmanagedEveryQueryAnswersEmptyWithTheOpenError) {
    ManagementBundle bundle;
    EXPECT_FALSE(ZulManager::isAppManaged());

    fnd::Error error;
    // A null string stands for "no value"; callers can tell it from a policy that is set to an
    // empty text only with isNull().
    EXPECT_TRUE(ZulManager::getValueOfPolicy(QStringLiteral("ExchangeServer"), &error).isNull());
    EXPECT_EQ(error.domain(), kDomain);
    EXPECT_EQ(error.code(), -1);
    EXPECT_EQ(describe(error), QStringLiteral("Error: cannot open dylib."));

    EXPECT_FALSE(ZulManager::managedUserInformation().has_value());
    EXPECT_FALSE(ZulManager::getSharedIdentifierInfo().has_value());
    EXPECT_FALSE(ZulManager::getZulVersionInfo().has_value());
    EXPECT_FALSE(ZulManager::isAppLaunchedByTekuHome());
    EXPECT_FALSE(ZulManager::isZulWindow(&error));

    // The error is reset before the next call, so the message left by the previous one cannot
    // satisfy the check.
    error = fnd::Error();
    EXPECT_TRUE(ZulManager::GetRPBTicketWithError(&error).isNull());
    EXPECT_EQ(describe(error), QStringLiteral("Error: cannot open dylib."));
    error = fnd::Error();
    EXPECT_FALSE(ZulManager::GetValueFromVaultForKey(QStringLiteral("k"), 0, 0, &error).has_value());
    EXPECT_EQ(describe(error), QStringLiteral("Error: cannot open dylib."));
    // Passing no error object is allowed; the failure then shows in the return value alone.
    EXPECT_FALSE(ZulManager::SetValueInVaultForKey(QStringLiteral("k"), "v", 0, 0, nullptr));
    EXPECT_FALSE(ZulManager::GetClientCertificateForLabel(QStringLiteral("label"), false, nullptr, nullptr));
    EXPECT_FALSE(
        TekuSharedKeychainVault::getVaultDataFromVault(QStringLiteral("v"), QStringLiteral("g"), nullptr));
    EXPECT_FALSE(TekuSharedKeychainVault::createWithVaultName(QStringLiteral("v"), QStringLiteral("g")));

    error = fnd::Error();
    // This query differs from the others: it reports that it is not implemented instead of
    // complaining about the library that cannot be opened.
    EXPECT_FALSE(ZulManager::isZULAccessManagerInstalled(&error));
    EXPECT_EQ(describe(error), QStringLiteral("Not Implemented."));
}

TEST(ZulBridge, ALibraryThatAppearsLaterIsOpenedThen) {
    ManagementBundle bundle;
    // The failed lookup comes first on purpose. If the bridge remembered it, the library installed
    // on the next line would stay unnoticed until a restart.
    EXPECT_EQ(TvnZulDylibHelper::GetLibraryHandleWithError(nullptr), nullptr);
    bundle.install();
    EXPECT_TRUE(ZulManager::isAppManaged());
    fnd::Error error;
    void* handle = TvnZulDylibHelper::GetLibraryHandleWithError(&error);
    ASSERT_NE(handle, nullptr);
    // The logging core holds the same handle.
    EXPECT_EQ(handle, TvnLogManager::GetLibraryHandle());

    EXPECT_EQ(TvnZulDylibHelper::getPointerToDylibFunction("TvnNoSuchEntryPoint", &error), nullptr);
    EXPECT_EQ(describe(error), QStringLiteral("Could not load TvnNoSuchEntryPoint from dylib."));
    // `error` still holds the message of the failed lookup above, so the empty domain afterwards
    // shows that a successful lookup clears it.
    EXPECT_NE(TvnZulDylibHelper::getPointerToDylibFunction("TvnWrapperGetPolicyValue", &error), nullptr);
    EXPECT_TRUE(error.domain().isEmpty());

    // Removing the file makes the application unmanaged again; the open handle stays.
    bundle.uninstall();
    EXPECT_FALSE(ZulManager::isAppManaged());
}

TEST(ZulBridge, PolicyValues) {
    ManagementBundle bundle;
    bundle.install();
    bundle.setData(
        QJsonObject{{QStringLiteral("policies"),
                     QJsonObject{{QStringLiteral("ExchangeServer"), QStringLiteral("mail.example.org")},
                                 {QStringLiteral("Empty"), QString()},
                                 {QStringLiteral("Null"), QJsonValue()}}}});
    fnd::Error error;
    EXPECT_EQ(ZulManager::getValueOfPolicy(QStringLiteral("ExchangeServer"), &error),
              QStringLiteral("mail.example.org"));
    EXPECT_TRUE(error.domain().isEmpty());
    EXPECT_TRUE(ZulManager::getValueOfPolicy(QStringLiteral("Empty"), &error).isEmpty());

    // A policy that is present with a JSON null is treated like one that is absent: a null string
    // and an error. A policy with an empty text is not an error, as the check before shows.
    for (const char* name : {"Null", "Missing"}) {
        SCOPED_TRACE(name);
        error = fnd::Error();
        EXPECT_TRUE(ZulManager::getValueOfPolicy(QString::fromLatin1(name), &error).isNull());
        EXPECT_EQ(describe(error), QStringLiteral("Error: No policy can be retrieved."));
        EXPECT_EQ(error.code(), -1);
    }

    // A change made by the management layer is seen by the next read.
    bundle.setData(QJsonObject{
        {QStringLiteral("policies"), QJsonObject{{QStringLiteral("ExchangeServer"), QStringLiteral("b")}}}});
    EXPECT_EQ(ZulManager::getValueOfPolicy(QStringLiteral("ExchangeServer"), nullptr), QStringLiteral("b"));

    // An empty name never reaches the library.
    const qsizetype callsBefore = ManagementBundle::calls().size();
    error = fnd::Error();
    EXPECT_TRUE(ZulManager::getValueOfPolicy(QString(), &error).isNull());
    EXPECT_EQ(describe(error), QStringLiteral("Error: parameter policyName is invalid"));
    EXPECT_EQ(ManagementBundle::calls().size(), callsBefore);
}

TEST(ZulBridge, DictionariesOfTheLibrary) {
    ManagementBundle bundle;
    bundle.install();
    bundle.setData(QJsonObject{
        {QStringLiteral("managedUserInformation"),
         QJsonObject{{QStringLiteral("Username"), QStringLiteral(" jdoe ")},
                     {QStringLiteral("SharedDeviceEnabled"), true}}},
        {QStringLiteral("sharedIdentifierInfo"),
         QJsonObject{{QStringLiteral("PersistentDeviceId"), QStringLiteral("dev-1")}}},
        {QStringLiteral("versionInfo"),
         QJsonObject{{QStringLiteral("ZULLibraryVersion"), QStringLiteral("9.1")}}},
        {QStringLiteral("launchedByTekuHome"), true},
        {QStringLiteral("featureFlags"), QJsonObject{{QStringLiteral("x"), true}}},
        {QStringLiteral("logonResult"), 3},
        {QStringLiteral("attributes"),
         QJsonObject{{QStringLiteral("mail"), QStringLiteral("j@example.org")}}},
        {QStringLiteral("ombrelConnectors"), QJsonArray{QStringLiteral("a"), QStringLiteral("b")}},
    });
    // The spaces around the name are part of the expected value: the bridge hands the text on
    // untrimmed.
    EXPECT_EQ(ZulManager::managedUserInformation()->value(QStringLiteral("Username")).toString(),
              QStringLiteral(" jdoe "));
    EXPECT_EQ(ZulManager::getSharedIdentifierInfo()
                  ->value(QString::fromUtf16(mgmt::ZulPersistentDeviceId))
                  .toString(),
              QStringLiteral("dev-1"));
    EXPECT_EQ(ZulManager::getZulVersionInfo()->value(QString::fromUtf16(mgmt::kZULLibraryVersion)).toString(),
              QStringLiteral("9.1"));
    EXPECT_TRUE(ZulManager::isAppLaunchedByTekuHome());
    EXPECT_TRUE(ZulManager::getZulFeatureFlags()->value(QStringLiteral("x")).toBool());
    // The logon result decides the answer: 3 counts as success here, while 2 fails further down
    // with an error.
    EXPECT_TRUE(ZulManager::logonZulWithFlag(0, nullptr));
    EXPECT_EQ(ZulManager::queryZulAttribute(QStringLiteral("mail"), nullptr),
              QStringLiteral("j@example.org"));
    EXPECT_EQ(ZulManager::getOmbrelConnectorsWithTimeout(5, nullptr)->size(), 2);

    // No dictionary, or an answer that is no dictionary: none.
    bundle.setData(QJsonObject{
        {QStringLiteral("logonResult"), 2},
        {QStringLiteral("sharedIdentifierInfo"), QJsonArray{QStringLiteral("not a dictionary")}}});
    // setData() replaces the whole data set, so the user information given above is gone. The
    // shared identifier is present but is an array, and it is refused for its type.
    EXPECT_FALSE(ZulManager::managedUserInformation().has_value());
    EXPECT_FALSE(ZulManager::getSharedIdentifierInfo().has_value());
    fnd::Error error;
    EXPECT_FALSE(ZulManager::logonZulWithFlag(0, &error));
    EXPECT_EQ(describe(error), QStringLiteral("ZULLogon request failed."));
}

TEST(ZulBridge, GatewayTicket) {
    ManagementBundle bundle;
    bundle.install();

    bundle.setData(QJsonObject{{QStringLiteral("rpbTicket"), QStringLiteral("opaque-ticket")}});
    fnd::Error error;
    EXPECT_EQ(ZulManager::GetRPBTicketWithError(&error), QStringLiteral("opaque-ticket"));
    EXPECT_TRUE(error.domain().isEmpty());

    // A ticket and an error code are supplied together, and the error wins: the ticket "x" is not
    // returned, and the code 7 appears both as the error's code and at the end of its text.
    bundle.setData(QJsonObject{{QStringLiteral("rpbTicket"), QStringLiteral("x")},
                               {QStringLiteral("rpbTicketErrorCode"), 7}});
    EXPECT_TRUE(ZulManager::GetRPBTicketWithError(&error).isNull());
    EXPECT_EQ(error.domain(), kDomain);
    EXPECT_EQ(error.code(), 7);
    EXPECT_TRUE(describe(error).endsWith(QStringLiteral("Error returned: 7")));

    // With neither a ticket nor an error code the result is null and the error stays empty. A
    // caller therefore cannot take an empty error as proof that it has a ticket.
    bundle.setData(QJsonObject{});
    error = fnd::Error();
    EXPECT_TRUE(ZulManager::GetRPBTicketWithError(&error).isNull());
    EXPECT_TRUE(error.domain().isEmpty());

    // The call returns nothing, so the list of recorded library calls is used to show that it
    // arrived.
    ZulManager::HandleRPBTicketExpirationWithError(&error);
    EXPECT_TRUE(error.domain().isEmpty());
    EXPECT_TRUE(ManagementBundle::calls().contains(QStringLiteral("TvnWrapperHandleRPBTicketExpiration")));
}

TEST(ZulBridge, VaultValuesAndErrors) {
    ManagementBundle bundle;
    bundle.install();
    fnd::Error error;
    // The length is given because the first byte is zero and would end a C string at once: 1 + 1 +
    // 6 letters make 8 bytes. The byte 0xFF is not valid UTF-8, so the value also shows that vault
    // data is not treated as text.
    const QByteArray value("\x00\xffsecret", 8);
    ASSERT_TRUE(ZulManager::SetValueInVaultForKey(QStringLiteral("svc:acct"), value, 0, 0, &error));
    EXPECT_EQ(ZulManager::GetValueFromVaultForKey(QStringLiteral("svc:acct"), 0, 0, &error), value);
    // A key that does not exist gives no value and no error; only a real vault failure, as below,
    // fills the error.
    EXPECT_FALSE(ZulManager::GetValueFromVaultForKey(QStringLiteral("other"), 0, 0, &error).has_value());
    EXPECT_TRUE(error.domain().isEmpty());
    ASSERT_TRUE(ZulManager::DeleteItemFromVaultForKey(QStringLiteral("svc:acct"), 0, 0, &error));
    EXPECT_FALSE(ZulManager::GetValueFromVaultForKey(QStringLiteral("svc:acct"), 0, 0, &error).has_value());

    bundle.setData(QJsonObject{{QStringLiteral("vaultError"),
                                QJsonObject{{QStringLiteral("code"), 9},
                                            {QStringLiteral("message"), QStringLiteral("vault locked")}}}});
    // The code, domain and message of the library's error are passed through unchanged, not
    // wrapped in the bridge's own domain.
    EXPECT_FALSE(ZulManager::SetValueInVaultForKey(QStringLiteral("k"), "v", 0, 0, &error));
    EXPECT_EQ(error.code(), 9);
    EXPECT_EQ(error.domain(), QStringLiteral("com.tovrin.fake.management"));
    EXPECT_EQ(describe(error), QStringLiteral("vault locked"));
}

TEST(ZulBridge, SharedKeychainVaults) {
    ManagementBundle bundle;
    bundle.install();
    fnd::Error error;
    // A vault that was never saved is reported as no data without an error, which differs from the
    // case where the library is missing.
    EXPECT_FALSE(
        TekuSharedKeychainVault::getVaultDataFromVault(QStringLiteral("V"), QStringLiteral("G"), &error));
    EXPECT_TRUE(error.domain().isEmpty());

    ASSERT_TRUE(TekuSharedKeychainVault::saveVaultData(
        QVariantMap{{QStringLiteral("password"), QStringLiteral("pw")}}, QStringLiteral("V"),
        QStringLiteral("G"), &error));
    EXPECT_EQ(TekuSharedKeychainVault::getVaultDataFromVault(QStringLiteral("V"), QStringLiteral("G"), &error)
                  ->value(QStringLiteral("password"))
                  .toString(),
              QStringLiteral("pw"));

    auto vault = TekuSharedKeychainVault::createWithVaultName(QStringLiteral("V"), QStringLiteral("G"));
    ASSERT_TRUE(vault);
    EXPECT_EQ(vault->vaultName(), QStringLiteral("V"));
    EXPECT_EQ(vault->accessGroup(), QStringLiteral("G"));
    EXPECT_TRUE(vault->exists());
    // Creating the object finds the vault but does not read it. vaultData() is useful only after
    // loadDataWithError() has succeeded.
    EXPECT_FALSE(vault->isVaultDataLoaded());
    EXPECT_TRUE(vault->loadDataWithError(&error));
    EXPECT_EQ(vault->vaultData().value(QStringLiteral("password")).toString(), QStringLiteral("pw"));
    // The update is written through to the vault at once. The static read that follows does not
    // use this object and still finds the 5.
    EXPECT_TRUE(vault->updateAndSynchronizeVaultItem(QStringLiteral("n"), 5, &error));
    EXPECT_EQ(TekuSharedKeychainVault::getVaultDataFromVault(QStringLiteral("V"), QStringLiteral("G"), &error)
                  ->value(QStringLiteral("n"))
                  .toInt(),
              5);

    ASSERT_TRUE(TekuSharedKeychainVault::deleteVault(QStringLiteral("V"), QStringLiteral("G"), &error));
    // The object outlives its vault. exists() has to notice a deletion made through the static
    // method, so it cannot rest on the earlier answer.
    EXPECT_FALSE(vault->exists());

    // The simulated error is filed under the access group first and the vault name second, so
    // "G/V" hits the vault V of group G.
    bundle.setData(
        QJsonObject{{QStringLiteral("sharedVaultErrors"),
                     QJsonObject{{QStringLiteral("G/V"),
                                  QJsonObject{{QStringLiteral("code"), 4},
                                              {QStringLiteral("message"), QStringLiteral("denied")}}}}}});
    EXPECT_FALSE(
        TekuSharedKeychainVault::getVaultDataFromVault(QStringLiteral("V"), QStringLiteral("G"), &error));
    EXPECT_EQ(error.code(), 4);
}

TEST(ZulBridge, ClientCertificateForALabel) {
    ManagementBundle bundle;
    bundle.install();
    const QByteArray p12 = mgmttest::fixture("client.p12");
    // The container travels as Base64 because JSON cannot hold raw bytes. The "broken" entry is
    // valid Base64 too, so it fails at reading the certificate and not at decoding.
    bundle.setData(
        QJsonObject{{QStringLiteral("clientCertificates"),
                     QJsonObject{{QStringLiteral("corp"), QString::fromLatin1(p12.toBase64())},
                                 {QStringLiteral("broken"),
                                  QString::fromLatin1(QByteArray("not a certificate").toBase64())}}},
                    {QStringLiteral("flipped"), true}});
    // Starts as false, so that the true seen afterwards can only come from the call.
    bool flipped = false;
    fnd::Error error;
    auto identity = ZulManager::GetClientCertificateForLabel(QStringLiteral("corp"), false, &flipped, &error);
    ASSERT_TRUE(identity);
    EXPECT_TRUE(flipped);
    EXPECT_EQ(identity->certificateDer(), mgmttest::fixture("client-cert.der"));

    // A label without a certificate and one with unreadable data give the same message, so callers
    // cannot tell the two apart by it.
    for (const char* label : {"unknown", "broken"}) {
        SCOPED_TRACE(label);
        EXPECT_FALSE(
            ZulManager::GetClientCertificateForLabel(QString::fromLatin1(label), true, &flipped, &error));
        EXPECT_EQ(describe(error), QStringLiteral("Failed to call TvnWrapperGetClientCertificateForLabel."));
    }
}

// With the library present the logging core hands log lines to the library's logger object; a
// library without one leaves the application its own.
TEST(ZulBridge, TheLibrarysLoggerIsUsedWhenItHasOne) {
    ManagementBundle bundle;
    bundle.install();
    bundle.setData(QJsonObject{{QStringLiteral("logger"), true}});
    TVN_LOG(TVNLOG_WARNING, u"handed to the library %d", 3);
    // The function is looked up in the handle that the logging core holds, so the messages are
    // read from the very library that received them.
    auto messages = reinterpret_cast<const char* (*)()>(
        ::dlsym(TvnLogManager::GetLibraryHandle(), "FakeManagementLoggerMessages"));
    ASSERT_TRUE(messages);
    // The placeholder is already replaced by 3, so the library gets finished text and not a format
    // with arguments.
    EXPECT_TRUE(QString::fromUtf8(messages()).contains(QStringLiteral("Vesquor|3|handed to the library 3")));
    // The line goes to one place only: what the library's logger has taken does not appear in the
    // application's log as well.
    EXPECT_TRUE(testsupport::loggedLines().empty());
}

// No data is set, so the library is present but offers no logger object. The line must appear in
// the application's own log exactly once, neither lost nor doubled.
TEST(ZulBridge, WithoutALoggerObjectTheApplicationKeepsItsOwn) {
    ManagementBundle bundle;
    bundle.install();
    TVN_LOG(TVNLOG_WARNING, u"kept by the application %d", 4);
    EXPECT_EQ(mgmttest::logged(QStringLiteral("kept by the application 4")).size(), 1);
}

} // namespace

} // namespace bridge_test
