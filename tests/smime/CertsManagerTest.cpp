// The store of the user's own certificates on the secure credential store: newest first, delete,
// the per-account cache, the stored-list archive.
#include "OpenSslPki.h"
#include "management/credentials/SecureCredentialManager.h"
#include "smime/SMimeCertsManager.h"
#include "smime/SMimeErrors.h"

#include <gtest/gtest.h>

namespace certs_manager_test {

const QString kAlice = QStringLiteral("alice@example.com");
const QString kBob = QStringLiteral("bob@example.com");

// The manager is one shared instance over a lasting store, so each test starts with an empty cache
// and removes both stored lists at its end; otherwise certificates would leak into the next test.
class CertsManager : public ::testing::Test {
protected:
    void SetUp() override { SMimeCertsManager::sharedInstance().clearCache(); }
    void TearDown() override {
        // Deletion works per operation: dropping the signing lists leaves the encryption lists in
        // place, so both calls are needed.
        SMimeCertsManager::deleteAllCertsFromAppVaultforSMimeOperation(SMimeOperationSigning);
        SMimeCertsManager::deleteAllCertsFromAppVaultforSMimeOperation(SMimeOperationEncryption);
    }
};

TEST_F(CertsManager, NewestFirstDeleteAndStoredLists) {
    const QByteArray first = opensslpeer::read(QStringLiteral("alice.p12"));
    const QByteArray second = opensslpeer::read(QStringLiteral("alice-legacy.p12"));
    // The order of the two writes matters: after them the list is alice-legacy.p12, alice.p12, and
    // the lookup for an operation hands out the front entry.
    SMimeCertsManager::setCertData(first, SMimeOperationSigning, kAlice, QStringLiteral("secret"),
                                   QStringLiteral("alice.p12"));
    SMimeCertsManager::setCertData(second, SMimeOperationSigning, kAlice, QStringLiteral("secret"),
                                   QStringLiteral("alice-legacy.p12"));
    auto inUse = SMimeCertsManager::getCertForSMimeOperation(SMimeOperationSigning, kAlice);
    ASSERT_TRUE(inUse);
    EXPECT_EQ(inUse->certificateName, u"alice-legacy.p12");
    EXPECT_FALSE(inUse->certificateId.isEmpty());

    // The stored list survives the cache.
    SMimeCertsManager::sharedInstance().clearCache();
    fnd::Error error;
    auto stored = SMimeCertsManager::getCertsFromAppVault(SMimeOperationSigning, kAlice, &error);
    ASSERT_TRUE(stored);
    // Index 1 is the older entry, alice.p12; its bytes and password must come back unchanged.
    ASSERT_EQ(stored->size(), 2u);
    EXPECT_EQ((*stored)[1]->certificateData, first);
    EXPECT_EQ((*stored)[1]->password, u"secret");

    // Nothing clears the cache between this delete and the next read, so a cached list that kept
    // the deleted entry would show up here.
    SMimeCertsManager::deleteCert(stored->front(), SMimeOperationSigning, kAlice);
    EXPECT_EQ(SMimeCertsManager::getCertForSMimeOperation(SMimeOperationSigning, kAlice)->certificateData,
              first);

    EXPECT_TRUE(SMimeCertsManager::certPresentForSigningOperationForAccountEmail(kAlice));
    // The combined check needs a certificate for both operations: with signing alone it is false,
    // and it turns true once the encryption certificate is stored.
    EXPECT_FALSE(SMimeCertsManager::certsPresentForSigningAndEncryptionForAccountEmail(kAlice));
    SMimeCertsManager::setCertData(first, SMimeOperationEncryption, kAlice, QStringLiteral("secret"),
                                   QString());
    EXPECT_TRUE(SMimeCertsManager::certsPresentForSigningAndEncryptionForAccountEmail(kAlice));

    SMimeCertsManager::deleteAllCertsFromAppVaultforSMimeOperation(SMimeOperationSigning);
    EXPECT_FALSE(SMimeCertsManager::certPresentForSigningOperationForAccountEmail(kAlice));
    EXPECT_TRUE(SMimeCertsManager::certPresentForEncryptionOperationForAccountEmail(kAlice));
}

TEST_F(CertsManager, EachAccountHasItsOwnCachedList) {
    // These bytes are no PKCS#12 container, so storing and reading back must work without opening
    // the data.
    SMimeCertsManager::setCertData(QByteArray("alice container"), SMimeOperationSigning, kAlice,
                                   QStringLiteral("a"), QString());
    EXPECT_TRUE(SMimeCertsManager::getCertForSMimeOperation(SMimeOperationSigning, kAlice));
    // Another account's read does not get alice's cached list.
    EXPECT_FALSE(SMimeCertsManager::getCertForSMimeOperation(SMimeOperationSigning, kBob));
    SMimeCertsManager::setCertData(QByteArray("bob container"), SMimeOperationSigning, kBob,
                                   QStringLiteral("b"), QString());
    EXPECT_EQ(SMimeCertsManager::getCertForSMimeOperation(SMimeOperationSigning, kAlice)->certificateData,
              "alice container");
    EXPECT_EQ(
        SMimeCertsManager::getCertForSMimeOperation(SMimeOperationSigning, QStringLiteral("BOB@example.com"))
            ->certificateData,
        "bob container");
}

TEST_F(CertsManager, UnknownOperationsAndArchives) {
    EXPECT_FALSE(SMimeCertsManager::getCertsForSMimeOperation(3, kAlice));
    fnd::Error error;
    EXPECT_FALSE(SMimeCertsManager::getCertsFromAppVault(0, kAlice, &error));
    // The signing lookup after these two calls still finds nothing, which shows that the
    // certificate was not filed under signing.
    SMimeCertsManager::saveSMimeCerts({std::make_shared<SMimeCertificate>(QByteArray("x"))}, 3, kAlice);
    SMimeCertsManager::deleteCert(nullptr, 5, kAlice);
    EXPECT_FALSE(SMimeCertsManager::getCertForSMimeOperation(SMimeOperationSigning, kAlice));

    // No entries give empty bytes, and empty bytes read back as no list, so an empty list does not
    // come back as a list of size 0.
    EXPECT_TRUE(SMimeCertsManager::sMimeCertsArchiveFromRawDataArray({}).isEmpty());
    const QByteArray archive = SMimeCertsManager::sMimeCertsArchiveFromRawDataArray({"one", "two"});
    const auto list = SMimeCertsManager::certsFromArchivedData(archive);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[1]->certificateData, "two");
    // The raw array carries containers alone, so the password is null and not merely empty.
    EXPECT_TRUE((*list)[1]->password.isNull());
    EXPECT_FALSE(SMimeCertsManager::certsFromArchivedData(QByteArray("garbage")));
    EXPECT_FALSE(SMimeCertsManager::certsFromArchivedData(QByteArray()));

    // A Version1 key at the top means layout 1; a map keyed directly by the account address counts
    // as layout 0.
    EXPECT_EQ(SMimeCertsManager::getSMimeCertsLayoutVersion({{QStringLiteral("Version1"), QVariantMap()}}),
              1);
    EXPECT_EQ(SMimeCertsManager::getSMimeCertsLayoutVersion({{kAlice, QVariantMap()}}), 0);
}

} // namespace certs_manager_test
