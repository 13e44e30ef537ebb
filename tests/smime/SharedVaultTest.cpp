// The certificate store reading the management layer's shared vault (through the fake management
// library), layouts 1 and 0, when the policy names the vault as the certificate source.
#include "ManagementTestSupport.h"
#include "OpenSslPki.h"
#include "smime/SMimeCertsManager.h"

#include <QtCore/QJsonArray>

namespace shared_vault_test {

using mgmttest::ManagementBundle;

// Both layouts file their entries under this address, and the lookups pass the same text, so the
// two uses must stay equal for a certificate to be found.
const QString kAccount = QStringLiteral("alice@example.com");

// The container goes in as Base64 text because JSON has no binary type. The password is stored as
// given, so distinct texts such as s1 and s2 show which entry a lookup returned.
QJsonObject entry(const QString& file, const QString& password) {
    return QJsonObject{
        {QStringLiteral("PKCS12Container"), QString::fromLatin1(opensslpeer::read(file).toBase64())},
        {QStringLiteral("PKCS12Password"), password}};
}

// The policy and the vault go in as one document, so a call can't set a vault without naming it as
// the certificate source.
void setVault(ManagementBundle& bundle, const QJsonObject& vault) {
    bundle.setData(QJsonObject{{QStringLiteral("policies"), QJsonObject{{QStringLiteral("SMimeCertSource"),
                                                                         QStringLiteral("SharedVault")}}},
                               {QStringLiteral("sharedVaults"),
                                QJsonObject{{QStringLiteral("com.tovrin.zul/kTekuMailSMIMECerts"), vault}}}});
}

TEST(SMimeSharedVault, LayoutsOneAndZero) {
    ManagementBundle bundle;
    bundle.install();
    // The manager is shared by the whole process, so entries cached by an earlier test could
    // otherwise answer in place of this vault.
    SMimeCertsManager::sharedInstance().clearCache();
    const QByteArray alice = opensslpeer::read(QStringLiteral("alice.p12"));
    const QByteArray legacy = opensslpeer::read(QStringLiteral("alice-legacy.p12"));

    // Layout 1: only the first signing entry counts; every encryption entry does, in order.
    setVault(
        bundle,
        QJsonObject{
            {QStringLiteral("Version1"),
             QJsonObject{
                 {kAccount, QJsonObject{{QStringLiteral("SigningCerts"),
                                         QJsonArray{entry(QStringLiteral("alice.p12"), QStringLiteral("s1")),
                                                    entry(QStringLiteral("bob.p12"), QStringLiteral("s2"))}},
                                        {QStringLiteral("EncryptionCerts"),
                                         QJsonArray{entry(QStringLiteral("alice.p12"), QStringLiteral("e1")),
                                                    entry(QStringLiteral("alice-legacy.p12"),
                                                          QStringLiteral("e2"))}}}}}}});
    // Two signing entries go in; size 1 together with password s1 shows that the bob.p12 entry was
    // dropped, not merely moved back.
    auto signing = SMimeCertsManager::getCertsForSMimeOperation(SMimeOperationSigning, kAccount);
    ASSERT_TRUE(signing);
    ASSERT_EQ(signing->size(), 1u);
    EXPECT_EQ(signing->front()->certificateData, alice);
    EXPECT_EQ(signing->front()->password, u"s1");
    // A vault entry holds just a container and a password, so this fixed text stands in for the
    // certificate's name.
    EXPECT_EQ(signing->front()->certificateName, u"CertificateNameKey");
    auto encryption = SMimeCertsManager::getCertsForSMimeOperation(SMimeOperationEncryption, kAccount);
    ASSERT_TRUE(encryption);
    // The size must be asserted before index 1 is read. Finding the legacy container there also
    // confirms the order of the list.
    ASSERT_EQ(encryption->size(), 2u);
    EXPECT_EQ((*encryption)[1]->certificateData, legacy);
    EXPECT_FALSE(
        SMimeCertsManager::getCertsForSMimeOperation(SMimeOperationSigning, QStringLiteral("x@example.com")));

    // Layout 0: the encryption entry is copied into the application's store once, while it stays first.
    setVault(
        bundle,
        QJsonObject{{kAccount, QJsonObject{{QStringLiteral("PKCS12ContainerPasswordDictionaryForSigning"),
                                            entry(QStringLiteral("alice-legacy.p12"), QStringLiteral("sig"))},
                                           {QStringLiteral("kPKCS12ContainerPasswordDictionaryForEncryption"),
                                            entry(QStringLiteral("alice.p12"), QStringLiteral("enc"))}}}});
    // The cache is not cleared between the layouts. This lookup gave alice.p12 under layout 1 and
    // must now give the legacy container, so an answer left from the first vault would fail here.
    signing = SMimeCertsManager::getCertsForSMimeOperation(SMimeOperationSigning, kAccount);
    ASSERT_TRUE(signing && signing->size() == 1u);
    EXPECT_EQ(signing->front()->certificateData, legacy);
    // The second pass meets the copy that the first one made. If the entry were copied or listed
    // again, the size would be 2, and the streamed index tells which pass failed.
    for (int read = 0; read < 2; ++read) {
        encryption = SMimeCertsManager::getCertsForSMimeOperation(SMimeOperationEncryption, kAccount);
        ASSERT_TRUE(encryption);
        ASSERT_EQ(encryption->size(), 1u) << read;
        EXPECT_EQ(encryption->front()->certificateData, alice);
        EXPECT_FALSE(encryption->front()->certificateId.isEmpty());
    }
    // What the application's store holds (in the library's vault, the app being managed).
    SMimeCertsManager::sharedInstance().clearCache();
    fnd::Error error;
    // This reads the application's store directly, so a duplicate that the combined lookup might
    // hide would show up here as a size of 2.
    const auto stored = SMimeCertsManager::getCertsFromAppVault(SMimeOperationEncryption, kAccount, &error);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->size(), 1u);
}

} // namespace shared_vault_test
