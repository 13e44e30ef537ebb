// Chain validation: the trust stage (OpenSSL's verification against the system's anchors and the
// configured folder of the test root and its CRL, the supplied certificates only as intermediates)
// and the S/MIME purpose stage, with certificates the command line made.
#include "OpenSslPki.h"
#include "platform/foundation/UserDefaults.h"
#include "smime/SMIMECertsHandler.h"
#include "smime/SMimeEngine.h"
#include "smime/SMimeErrors.h"

#include <gtest/gtest.h>

namespace validation_test {

using opensslpeer::der;

// The caller owns the returned certificate. A temporary lives to the end of the full expression,
// which is why certificate(name).get() may be passed straight into a call but must not be kept in
// a variable.
ossl::X509Ptr certificate(const char* name) {
    return ossl::X509Ptr(SMimeUtils::X509CertFromData(der(QString::fromUtf8(name) + QStringLiteral(".pem"))));
}

// An empty list gives an empty stack, not a null one; the tests for several recipients rely on
// that difference.
ossl::CertStackPtr stackOf(std::initializer_list<const char*> names) {
    ossl::CertStackPtr stack(sk_X509_new_null());
    for (const char* name : names)
        sk_X509_push(stack.get(), certificate(name).release());
    // sk_X509_push stores the bare pointer without adding a reference, so each certificate was
    // released into the stack. Had the temporary kept ownership, it would have freed the
    // certificate at the end of the statement and left the stack with a dangling pointer.
    return stack;
}

class Validation : public ::testing::Test {
protected:
    // Runs before each test, so the test that removes the anchors folder setting can't leave the
    // later ones without a trusted root.
    void SetUp() override { opensslpeer::trustTestAnchors(); }
};

// Keeps the verdict together with the error's domain and code, so a table row can be compared
// field by field after the error object is gone.
struct Outcome {
    bool valid;
    QString domain;
    qint64 code;
};

// Validates for purpose 1, signing: encryptonly fails it and signonly passes. The intermediate is
// supplied unless a test names other helpers, since the chain to the root can't be built without
// it.
Outcome signer(const char* name, const char* address,
               std::initializer_list<const char*> helpers = {"intermediate"}) {
    fnd::Error error;
    const auto helperStack = stackOf(helpers);
    const bool valid = SMIMECertsHandler::validateChainWithEmail(
        QString::fromUtf8(address), certificate(name).get(), helperStack.get(), 1, &error);
    return {valid, error.domain(), error.code()};
}

TEST_F(Validation, SignerCertificates) {
    struct Case {
        const char* name;
        const char* address;
        bool valid;
        QString domain;
        qint64 code;
    };
    const QString general = kGeneralCertValidationErrorDomain;
    const QString trust = kTrustEvaluationCertValidationErrorDomain;
    const QString openssl = kOpenSSLCertValidationErrorDomain;
    // The domain tells which stage refused. The address and date rows fail in the general domain,
    // the revoked row in the trust domain, and encryptonly passes both of those stages and fails
    // in the OpenSSL domain with 13. Valid rows expect an empty domain, as nothing has set the
    // error.
    const Case cases[] = {
        {"alice", "alice@example.com", true, QString(), 0},
        {"ec", "ec@example.com", true, QString(), 0},
        {"alice", "", false, general, 1},
        {"alice", "bob@example.com", false, general, 2},
        {"authority", "authority@example.com", false, general, 12},
        {"expired", "expired@example.com", false, general, 3},
        {"notyet", "notyet@example.com", false, general, 3},
        {"revoked", "revoked@example.com", false, trust, 6},
        {"encryptonly", "encryptonly@example.com", false, openssl, 13},
        {"signonly", "signonly@example.com", true, QString(), 0},
    };
    for (const Case& c : cases) {
        const Outcome outcome = signer(c.name, c.address);
        EXPECT_EQ(outcome.valid, c.valid) << c.name;
        EXPECT_EQ(outcome.domain, c.domain) << c.name;
        // A code has a meaning only after a refusal, so valid rows are judged by the verdict and
        // the empty domain.
        if (!c.valid) {
            EXPECT_EQ(outcome.code, c.code) << c.name;
        }
    }
}

TEST_F(Validation, NothingIsTrustedBecauseTheMessageCarriedIt) {
    // The intermediate and even the root supplied as helpers do not make an anchor.
    fnd::UserDefaults::standardUserDefaults().removeObjectForKey(kSMimeTrustAnchorsFolderKey);
    // The same signer and address pass in SignerCertificates with the anchors in place. Here the
    // whole chain is supplied, so a refusal shows that the root among the helpers was not taken as
    // an anchor.
    const Outcome carried = signer("alice", "alice@example.com", {"intermediate", "root"});
    EXPECT_FALSE(carried.valid);
    EXPECT_EQ(carried.domain, kTrustEvaluationCertValidationErrorDomain);
    EXPECT_EQ(carried.code, 5);
    // An untrusted authority and an expired certificate: reported as expired.
    EXPECT_EQ(signer("expired", "expired@example.com").code, 3);
    // A self-signed certificate is no anchor either.
    fnd::Error error;
    // validateChain takes no address, and null helpers count as none. The code is the same 5 as
    // for the carried chain above.
    EXPECT_FALSE(SMIMECertsHandler::validateChain(certificate("serial8").get(), nullptr, 1, &error));
    EXPECT_EQ(error.code(), 5);
}

TEST_F(Validation, RecipientsAndBothPurposes) {
    const auto helpers = stackOf({"intermediate"});
    struct Case {
        const char* name;
        unsigned type;
        bool valid;
    };
    // The type is a set of bits: 1 for signing, 2 for encryption, 3 for both at once. A
    // certificate must satisfy each requested bit, so encryptonly passes 2 but fails 3, and
    // signonly fails 3 although it can sign.
    const Case cases[] = {
        {"alice", 2, true},        {"alice", 3, true},       {"signonly", 2, false},
        {"signonly", 3, false},    {"encryptonly", 2, true}, {"encryptonly", 3, false},
        {"encryptonly", 1, false},
    };
    for (const Case& c : cases) {
        fnd::Error error;
        EXPECT_EQ(SMIMECertsHandler::validateChain(certificate(c.name).get(), helpers.get(), c.type, &error),
                  c.valid)
            << c.name << " " << c.type;
        if (!c.valid) {
            EXPECT_EQ(error.domain(), kOpenSSLCertValidationErrorDomain) << c.name;
            EXPECT_EQ(error.code(), 13) << c.name;
        }
    }
    // Several: none is no success and leaves the error alone; the first failure stops.
    fnd::Error untouched(QStringLiteral("mark"), 99);
    const auto empty = stackOf({});
    // The error was preset to a recognisable domain, so a write of any other domain would show. An
    // empty stack and a null one must both return false and leave it as it was.
    EXPECT_FALSE(SMIMECertsHandler::validateChains(empty.get(), helpers.get(), 2, &untouched));
    EXPECT_FALSE(SMIMECertsHandler::validateChains(nullptr, helpers.get(), 2, &untouched));
    EXPECT_EQ(untouched.domain(), u"mark");
    // The list of alice and bob passes further down, so the 13 here comes from signonly: one
    // unsuitable recipient refuses the whole list.
    const auto three = stackOf({"alice", "signonly", "bob"});
    fnd::Error failure;
    EXPECT_FALSE(SMIMECertsHandler::validateChains(three.get(), helpers.get(), 2, &failure));
    EXPECT_EQ(failure.code(), 13);
    const auto good = stackOf({"alice", "bob"});
    // The error object still holds the failure of the previous call, so just the return value is
    // checked.
    EXPECT_TRUE(SMIMECertsHandler::validateChains(good.get(), helpers.get(), 2, &failure));
}

TEST_F(Validation, CodesAndImportChecks) {
    EXPECT_EQ(SMimeUtils::tekuMailErrorCodeForOpenSSLX509VerifyCertErrorCode(X509_V_ERR_INVALID_PURPOSE), 13);
    EXPECT_EQ(SMimeUtils::tekuMailErrorCodeForOpenSSLX509VerifyCertErrorCode(
                  X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY),
              14);
    // Codes without a mapping of their own fall back to 4, even expiry and revocation. Chain
    // validation reports those two as 3 and 6, so it does not get them from this mapping.
    for (int other : {X509_V_ERR_CERT_HAS_EXPIRED, X509_V_ERR_CERT_REVOKED, 1})
        EXPECT_EQ(SMimeUtils::tekuMailErrorCodeForOpenSSLX509VerifyCertErrorCode(other), 4);

    const QByteArray container = opensslpeer::read(QStringLiteral("signonly.p12"));
    unsigned operations = 77;
    // The password is checked before the address: a wrong password gives 1 even with the right
    // address, while the right password with a foreign address gives 2.
    EXPECT_EQ(SMimeUtils::verifyCertForImport(container, QStringLiteral("wrong"),
                                              QStringLiteral("signonly@example.com"), &operations),
              1);
    EXPECT_EQ(SMimeUtils::verifyCertForImport(container, QStringLiteral("secret"),
                                              QStringLiteral("x@example.com"), &operations),
              2);
    // 77 is a marker value that neither failed call may overwrite.
    EXPECT_EQ(operations, 77u);
    // The address is compared without regard to letter case. On success the operations use the
    // same bits as the purpose type, so a certificate that can just sign yields 1.
    EXPECT_EQ(SMimeUtils::verifyCertForImport(container, QStringLiteral("secret"),
                                              QStringLiteral("SIGNONLY@example.com"), &operations),
              0);
    EXPECT_EQ(operations, 1u);
}

TEST_F(Validation, EngineChecksCertificatesBeforeAnyCryptography) {
    // A signer whose certificate belongs to another address fails before signing.
    auto signer = SMimeEngine::withSoftwareKeys(opensslpeer::read(QStringLiteral("alice.p12")),
                                                QStringLiteral("secret"));
    ASSERT_TRUE(signer);
    // The result holds either a value or an error, so the error may be read only once the refusal
    // is asserted. Code 2 is the one the table above expects for alice with bob's address.
    auto refused = signer->signData("x", QStringLiteral("bob@example.com"), false, 1, true, 0);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().domain(), kGeneralCertValidationErrorDomain);
    EXPECT_EQ(refused.error().code(), 2);
    // The sender's container brings the intermediate that validates the recipients' chains; an
    // encrypter whose container cannot be read validates without it (and here fails to).
    auto encrypter = SMimeEngine::withPublicKeysFromPKI({der(QStringLiteral("bob.pem"))},
                                                        opensslpeer::read(QStringLiteral("alice.p12")),
                                                        QStringLiteral("secret"));
    EXPECT_TRUE(encrypter->encryptData("x", true));
    auto withoutHelpers = SMimeEngine::withPublicKeysFromPKI({der(QStringLiteral("bob.pem"))},
                                                             QByteArray("junk"), QStringLiteral("secret"));
    // An unreadable container does not stop the engine from being made: the recipient is loaded,
    // the helper stack stays null, and the failure appears only when encryptData validates the
    // chain.
    EXPECT_EQ(sk_X509_num(withoutHelpers->certStack()), 1);
    EXPECT_FALSE(withoutHelpers->validationHelperStack());
    auto unvalidated = withoutHelpers->encryptData("x", true);
    ASSERT_FALSE(unvalidated);
    EXPECT_EQ(unvalidated.error().domain(), kTrustEvaluationCertValidationErrorDomain);
    // A recipient whose key usage forbids encryption stops it.
    auto signOnly = SMimeEngine::withPublicKeysFromPKI({der(QStringLiteral("signonly.pem"))},
                                                       opensslpeer::read(QStringLiteral("alice.p12")),
                                                       QStringLiteral("secret"));
    // Here the container is readable, so the intermediate is present and the chain is trusted. The
    // refusal therefore comes from the purpose stage, with 13.
    auto stopped = signOnly->encryptData("x", true);
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().code(), 13);
}

} // namespace validation_test
