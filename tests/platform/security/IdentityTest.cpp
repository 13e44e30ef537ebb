/*
 * Opens PKCS#12 containers from bytes with sec::Identity::fromPkcs12 and checks both outcomes: an
 * identity whose certificate equals a separately stored DER file, or an error with one fixed code.
 * Fixtures are read from the test data folder at each use. Both tests use the same two containers,
 * one opened without a passphrase and one with.
 */
#include "platform/security/Identity.h"

#include "TestSupport.h"
#include "platform/foundation/FileManager.h"
#include "platform/security/Keychain.h"

#include <gtest/gtest.h>

namespace identity_test {

namespace {

QByteArray fixture(const char* name) {
    // A file that can't be read gives empty bytes here, not an error.
    return fnd::FileManager::readData(
               testsupport::testDataPath(QStringLiteral("security/") + QString::fromLatin1(name)))
        .valueOr(QByteArray());
}

TEST(Identity, OpensPkcs12WithItsPassphrase) {
    auto identity = sec::Identity::fromPkcs12(fixture("client.p12"));
    ASSERT_TRUE(identity.ok()) << identity.error().description().toStdString();
    EXPECT_EQ(identity.value()->certificateDer(), fixture("client-cert.der"));
    EXPECT_TRUE(identity.value()->subjectSummary().contains(QStringLiteral("CN = Vesquor Test Client")))
        << identity.value()->subjectSummary().toStdString();

    // Both containers are compared with one DER file, so they have to hold the same certificate.
    auto locked = sec::Identity::fromPkcs12(fixture("client-secret.p12"), QStringLiteral("s3cret"));
    ASSERT_TRUE(locked.ok());
    EXPECT_EQ(locked.value()->certificateDer(), fixture("client-cert.der"));
}

TEST(Identity, RefusesWhatIsNoUsableIdentity) {
    const QByteArray good = fixture("client.p12");
    struct Case {
        const char* name;
        QByteArray bytes;
        QString passphrase;
    };
    const std::vector<Case> cases = {
        {"empty", QByteArray(), {}},
        {"not PKCS#12", QByteArray("-----BEGIN CERTIFICATE-----"), {}},
        {"truncated", good.left(good.size() / 2), {}},
        {"wrong passphrase", fixture("client-secret.p12"), QStringLiteral("wrong")},
        {"certificate only", fixture("client-cert.der"), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto identity = sec::Identity::fromPkcs12(c.bytes, c.passphrase);
        ASSERT_FALSE(identity.ok());
        // A wrong passphrase gives the same code as damaged bytes, so callers can't tell the two
        // apart by it.
        EXPECT_EQ(identity.error().code(), sec::kErrSecDecode);
    }
}

} // namespace

} // namespace identity_test
