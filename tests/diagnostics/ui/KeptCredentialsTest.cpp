// The user name and domain the tool starts with: the driver loads them from the keychain item (the
// file keychain, as the application uses it without a Secret Service), then the main screen's
// creation lets the managed logon name and the "MailDomain" policy replace each one that is set. An
// unset policy leaves the loaded value, so an unmanaged install shows what was typed before the
// restart. The password is never loaded. The managed rows use the fake management library, in a
// process of their own.
#include "ManagementTestSupport.h"
#include "diagnostics/engine/EASTestManager.h"
#include "diagnostics/engine/EASTestStorageManager.h"
#include "diagnostics/ui/main/EASTestAddressProbe.h"
#include "diagnostics/ui/main/EASTestMainViewController.h"
#include "diagnostics/ui/main/EASTestManagerDriver.h"
#include "diagnostics/ui/main/EASTestScreenPolicies.h"
#include "management/bridge/ZulManager.h"
#include "platform/security/Keychain.h"
#include "ui/toolkit/SettingsCells.h"

#include <QtCore/QJsonObject>

namespace kept_credentials_test {

using namespace Qt::StringLiterals;

struct Row {
    // What the keychain item holds before the start ("" and "" is an item with both parts empty).
    std::optional<std::pair<QString, QString>> stored;
    // The managed logon name and the "MailDomain" policy (null: not in the library's answer).
    QString managedUserName;
    QString mailDomain;
    QString expectedUserName;
    QString expectedDomain;
};

void storeCredentials(const std::optional<std::pair<QString, QString>>& stored) {
    auto& keychain = sec::Keychain::defaultKeychain();
    const QString service = QString::fromUtf16(kEASTestKeychainIdentifier);
    if (auto items = keychain.itemsForService(service); items.ok())
        for (const auto& item : items.value())
            ASSERT_TRUE(keychain.deleteItem(service, item.account).ok());
    if (stored)
        EASTestStorageManager::savePasswordForUsernameAndDomain(u"typed-secret-1"_s, stored->first,
                                                                stored->second);
}

// A start as the application makes it: the driver over the keychain, then the main screen over it.
void expectStartShows(const Row& row, int index) {
    SCOPED_TRACE(index);
    ASSERT_NO_FATAL_FAILURE(storeCredentials(row.stored));
    const auto manager = EASTestManager::create();
    auto screen = std::make_shared<EASTestMainViewController>(EASTestManagerDriver::create(manager),
                                                              std::make_shared<ConnectivityAddressProbe>(),
                                                              std::make_shared<ManagedScreenPolicies>());
    EXPECT_EQ(manager->username(), row.expectedUserName);
    EXPECT_EQ(manager->domain(), row.expectedDomain);
    EXPECT_TRUE(manager->password().isEmpty());
    EXPECT_EQ(screen->usernameCell().textField()->text(), row.expectedUserName);
    EXPECT_EQ(screen->domainCell().textField()->text(), row.expectedDomain);
    EXPECT_TRUE(screen->passwordCell().textField()->text().isEmpty());
}

const std::pair<QString, QString> kAlice{u"alice"_s, u"EXAMPLE"_s};

TEST(DiagnosticsUiKeptCredentials, AnUnmanagedStartShowsTheStoredUserNameAndDomain) {
    ASSERT_FALSE(ZulManager::isAppManaged());
    const std::vector<Row> rows = {
        {kAlice, {}, {}, u"alice"_s, u"EXAMPLE"_s},
        {std::pair{u"bob"_s, QString()}, {}, {}, u"bob"_s, QString()},
        {std::pair{QString(), u"EXAMPLE"_s}, {}, {}, QString(), u"EXAMPLE"_s},
        {std::nullopt, {}, {}, QString(), QString()},
        // A domain holding the separator does not read back: nothing is loaded.
        {std::pair{u"carol"_s, u"A||B"_s}, {}, {}, QString(), QString()},
    };
    for (size_t i = 0; i < rows.size(); ++i)
        expectStartShows(rows[i], int(i));
}

TEST(DiagnosticsUiManaged, KeptCredentialsGiveWayToTheSetPolicies) {
    mgmttest::ManagementBundle bundle;
    bundle.install();
    const std::vector<Row> rows = {
        {kAlice, u"carol"_s, u"CORP"_s, u"carol"_s, u"CORP"_s},
        {kAlice, u"carol"_s, {}, u"carol"_s, u"EXAMPLE"_s},
        {kAlice, {}, u"CORP"_s, u"alice"_s, u"CORP"_s},
        {kAlice, {}, {}, u"alice"_s, u"EXAMPLE"_s},
        {kAlice, u"  "_s, u"  "_s, u"alice"_s, u"EXAMPLE"_s},
        {std::nullopt, u"carol"_s, u"CORP"_s, u"carol"_s, u"CORP"_s},
        {std::nullopt, {}, {}, QString(), QString()},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        QJsonObject policies{{u"NetworkAccess"_s, u"NetworkAccessUnrestricted"_s}};
        if (!row.mailDomain.isNull())
            policies.insert(u"MailDomain"_s, row.mailDomain);
        QJsonObject user;
        if (!row.managedUserName.isNull())
            user.insert(u"Username"_s, row.managedUserName);
        bundle.setData(QJsonObject{{u"policies"_s, policies}, {u"managedUserInformation"_s, user}});
        ASSERT_TRUE(ZulManager::isAppManaged());
        expectStartShows(row, int(i));
    }
    // Managed without user information (the library's error): the stored name stays.
    bundle.setData(QJsonObject{{u"policies"_s, QJsonObject{{u"MailDomain"_s, u"CORP"_s}}}});
    ASSERT_FALSE(ZulManager::currentLoggedInUserNameWithError());
    expectStartShows({kAlice, {}, u"CORP"_s, u"alice"_s, u"CORP"_s}, int(rows.size()));
}

} // namespace kept_credentials_test
