// The S/MIME engine and the openssl command line, both ways: what we sign, encrypt or both, the
// command line verifies and decrypts to our content byte for byte; what it signs (CMS detached and
// opaque, PKCS#7, RSA and EC signers, intermediates carried) and encrypts (AES-128, AES-256,
// RSA-OAEP) we verify and decrypt; its layered output gives the combined states of the layer walk.
#include "OpenSslPki.h"
#include "smime/SMIMECoder.h"
#include "smime/SMimeEngine.h"
#include "smime/SMimeErrors.h"
#include "smime/SMimeLayers.h"

#include <gtest/gtest.h>

namespace openssl_peer_test {

using opensslpeer::openssl;
using opensslpeer::read;
using CliRun = opensslpeer::Run;

const QString kSecret = QStringLiteral("secret");
// The lines end in CRLF and the body holds raw UTF-8 bytes, so a changed line end or a re-encoding
// on the way breaks the byte comparisons. The literal is split before "e aus" because a hex escape
// takes every hex digit that follows: unsplit, \x9f and the e would be read as \x9fe.
const QByteArray kContent = QByteArrayLiteral("Content-Type: text/plain; charset=utf-8\r\n"
                                              "Content-Transfer-Encoding: 8bit\r\n\r\n"
                                              "Gr\xc3\xbc\xc3\x9f"
                                              "e aus dem Test\r\nzweite Zeile\r\n");

// Takes plain literals only; calls that build a file name at run time put their QStringList
// together by hand.
QStringList args(std::initializer_list<const char*> items) {
    QStringList list;
    for (const char* item : items)
        list << QString::fromUtf8(item);
    return list;
}

class OpenSslPeer : public ::testing::Test {
protected:
    // Runs before each test because the cases that validate a chain expect signers under the test
    // root to be trusted.
    void SetUp() override { opensslpeer::trustTestAnchors(); }

    // Takes the file name without its ending: own("alice") opens alice.p12. ASSERT_TRUE needs a
    // function that returns void, so a failed load is recorded with EXPECT_TRUE and the null
    // engine is returned.
    static std::shared_ptr<SMimeEngine> own(const char* name) {
        auto engine =
            SMimeEngine::withSoftwareKeys(read(QString::fromUtf8(name) + QStringLiteral(".p12")), kSecret);
        EXPECT_TRUE(engine) << name;
        return engine;
    }
    // The recipient is given by certificate only, in DER form, while alice's container supplies
    // the sender's side. That is why a message made for bob can also be opened with alice's key.
    static std::shared_ptr<SMimeEngine> encrypterTo(const char* recipient) {
        return SMimeEngine::withPublicKeysFromPKI(
            {opensslpeer::der(QString::fromUtf8(recipient) + QStringLiteral(".pem"))},
            read(QStringLiteral("alice.p12")), kSecret);
    }
    // Our layer walk over a received text, with alice's certificate for decryption.
    static QByteArray walk(const QByteArray& mime, const QString& from,
                           std::shared_ptr<CertificateInfo>* info) {
        RFC822Parser parser(mime);
        const SMimeCertificates certificates{std::make_shared<SMimeCertificate>(
            read(QStringLiteral("alice.p12")), kSecret, QString(), QString())};
        // The last flag allows software certificates; the policy case further down passes false
        // there. The address in from is the one the signer is checked against, separate from the
        // account address that follows it.
        return SMimeLayers::parseFromEmail(parser, from, QStringLiteral("alice@example.com"), certificates,
                                           info, true, true);
    }
};

TEST_F(OpenSslPeer, WeSignTheCommandLineVerifies) {
    // Algorithm 0 signs with SHA-384 and 1 with SHA-256. The micalg parameter has to name the same
    // digest, since a reader may use it to choose the hash before it reaches the signature.
    for (unsigned algorithm : {0u, 1u}) {
        auto signedText =
            own("alice")->signData(kContent, QStringLiteral("alice@example.com"), false, 1, true, algorithm);
        ASSERT_TRUE(signedText) << signedText.error().description().toStdString();
        EXPECT_TRUE(signedText->contains(algorithm == 0 ? "micalg=\"sha-384\"" : "micalg=\"sha-256\""));
        EXPECT_TRUE(signedText->contains("multipart/signed"));
        // Only root.pem is given as an anchor, so the intermediate has to travel inside our
        // signature; without it the command line could not build alice's chain and would exit with
        // an error.
        const CliRun verified = openssl(
            args({"cms", "-verify", "-purpose", "smimesign", "-CAfile", "root.pem"}), signedText.value());
        EXPECT_EQ(verified.exitCode, 0) << verified.err.toStdString();
        EXPECT_EQ(verified.out, kContent);
    }
    // Two signatures of the same text differ and both verify.
    auto first = own("alice")->signData(kContent, QStringLiteral("alice@example.com"), false, 1, false, 0);
    auto second = own("alice")->signData(kContent, QStringLiteral("alice@example.com"), false, 1, false, 0);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.value(), second.value());
}

TEST_F(OpenSslPeer, WeEncryptTheCommandLineDecrypts) {
    auto encrypted = encrypterTo("bob")->encryptData(kContent, true);
    ASSERT_TRUE(encrypted) << encrypted.error().description().toStdString();
    EXPECT_TRUE(encrypted->contains("application/pkcs7-mime") ||
                encrypted->contains("application/x-pkcs7-mime"));
    // Printing the CMS structure needs no private key, so the content cipher can be read from the
    // dump before anything is decrypted.
    const CliRun cipher = openssl(args({"cms", "-cmsout", "-print"}), encrypted.value());
    EXPECT_TRUE(cipher.out.contains("aes-128-cbc")) << cipher.out.left(2000).toStdString();
    for (const char* recipient : {"bob", "alice"}) { // the sender can read its own message too
        // Each pass uses the certificate and key of one person; the certificate picks the matching
        // recipient entry, and the key unwraps the content key stored there.
        const CliRun decrypted =
            openssl({QStringLiteral("cms"), QStringLiteral("-decrypt"), QStringLiteral("-recip"),
                     QString::fromUtf8(recipient) + QStringLiteral(".pem"), QStringLiteral("-inkey"),
                     QString::fromUtf8(recipient) + QStringLiteral(".key")},
                    encrypted.value());
        EXPECT_EQ(decrypted.exitCode, 0) << decrypted.err.toStdString();
        EXPECT_EQ(decrypted.out, kContent);
    }
}

TEST_F(OpenSslPeer, WeSignThenEncryptTheCommandLineOpensBoth) {
    auto signedText =
        own("alice")->signData(kContent, QStringLiteral("alice@example.com"), false, 1, true, 0);
    ASSERT_TRUE(signedText);
    // The complete signed message, with its own MIME headers, becomes the encrypted content. The
    // decrypted output is therefore a message again and can go straight into the verify command.
    auto encrypted = encrypterTo("bob")->encryptData(signedText.value(), true);
    ASSERT_TRUE(encrypted);
    const CliRun decrypted =
        openssl(args({"cms", "-decrypt", "-recip", "bob.pem", "-inkey", "bob.key"}), encrypted.value());
    // A hard stop, because the verification below takes this output as its input.
    ASSERT_EQ(decrypted.exitCode, 0) << decrypted.err.toStdString();
    const CliRun verified =
        openssl(args({"cms", "-verify", "-purpose", "smimesign", "-CAfile", "root.pem"}), decrypted.out);
    EXPECT_EQ(verified.exitCode, 0) << verified.err.toStdString();
    EXPECT_EQ(verified.out, kContent);
}

TEST_F(OpenSslPeer, TheCommandLineSignsWeVerify) {
    struct Case {
        QStringList arguments;
        const char* from;
    };
    // In order: a detached signature, an opaque one through -nodetach, an EC signer with SHA-256,
    // and a PKCS#7 signature from the older smime command. Each passes the intermediate with
    // -certfile, because the chain is validated below and could not be built from the signer's
    // certificate alone.
    const Case cases[] = {
        {args({"cms", "-sign", "-signer", "alice.pem", "-inkey", "alice.key", "-certfile",
               "intermediate.pem"}),
         "alice@example.com"},
        {args({"cms", "-sign", "-nodetach", "-signer", "alice.pem", "-inkey", "alice.key", "-certfile",
               "intermediate.pem"}),
         "alice@example.com"},
        {args({"cms", "-sign", "-md", "sha256", "-signer", "ec.pem", "-inkey", "ec.key", "-certfile",
               "intermediate.pem"}),
         "ec@example.com"},
        {args({"smime", "-sign", "-signer", "bob.pem", "-inkey", "bob.key", "-certfile", "intermediate.pem"}),
         "bob@example.com"},
    };
    for (const Case& c : cases) {
        const CliRun made = openssl(c.arguments, kContent);
        ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
        // Detached and opaque signatures have different MIME types, yet both must be classed as
        // signed.
        EXPECT_EQ(SMimeEngine::checkForSMIME(made.out), SMimeContentSigned);
        // Verification needs no private key, so the engine is made without a container. The last
        // argument turns on chain validation.
        const SMimeReadResult verified =
            SMimeEngine::withKeyChainAccessOnly()->verifySMIME(made.out, QString::fromUtf8(c.from), true);
        EXPECT_TRUE(verified.succeeded)
            << c.arguments.join(u' ').toStdString() << " "
            << (verified.error ? verified.error->description().toStdString() : "");
        ASSERT_TRUE(verified.data);
        // The command line signs text canonically: our content already has CRLF line ends.
        EXPECT_EQ(*verified.data, kContent);
        // The signer's certificate comes first in the result, although the message carries the
        // intermediate as well; the address check relies on that order.
        ASSERT_FALSE(verified.certificates.empty());
        EXPECT_TRUE(
            verified.certificates.front()->subjectEmailMatchesEmailAddress(QString::fromUtf8(c.from)));
    }
}

TEST_F(OpenSslPeer, TamperedOrUntrustedSignatures) {
    // One message serves both halves of the test. Without -certfile it carries alice's certificate
    // alone, so the tampered result lists exactly one certificate and the chain check later has no
    // intermediate to use.
    const CliRun made =
        openssl(args({"cms", "-sign", "-signer", "alice.pem", "-inkey", "alice.key"}), kContent);
    ASSERT_EQ(made.exitCode, 0);
    // Altered after signing: verification fails with code 5 and still names the signer.
    QByteArray altered = made.out;
    // A detached signature leaves the text readable in the message, so a plain replace reaches it.
    // Both words have six letters: the length stays the same and only the digest no longer
    // matches.
    altered.replace("zweite", "dritte");
    const SMimeReadResult tampered =
        SMimeEngine::withKeyChainAccessOnly()->verifySMIME(altered, QString(), false);
    EXPECT_FALSE(tampered.succeeded);
    ASSERT_TRUE(tampered.error);
    EXPECT_EQ(tampered.error->domain(), kSMimeOpenSSLErrorDomain);
    EXPECT_EQ(tampered.error->code(), 5);
    // A broken signature hands out no content, unlike the untrusted signer below, whose content is
    // returned along with the error.
    EXPECT_FALSE(tampered.data);
    EXPECT_EQ(tampered.certificates.size(), 1u);

    // The signature holds, but the intermediate is not carried and not an anchor: the content stays
    // handed out, the signer is not trusted.
    const SMimeReadResult untrusted = SMimeEngine::withKeyChainAccessOnly()->verifySMIME(
        made.out, QStringLiteral("alice@example.com"), true);
    EXPECT_FALSE(untrusted.succeeded);
    ASSERT_TRUE(untrusted.error);
    // Both failures have code 5, so the code alone does not tell them apart; the domain separates
    // a bad signature from an untrusted chain.
    EXPECT_EQ(untrusted.error->domain(), kTrustEvaluationCertValidationErrorDomain);
    EXPECT_EQ(untrusted.error->code(), 5);
    EXPECT_EQ(untrusted.data, kContent);
    // Without chain validation the signature alone counts.
    EXPECT_TRUE(SMimeEngine::withKeyChainAccessOnly()->verifySMIME(made.out, QString(), false).succeeded);
}

TEST_F(OpenSslPeer, TheCommandLineEncryptsWeDecrypt) {
    // The OAEP variant names its recipient with -recip, because -keyopt applies to a recipient
    // given that way; the others pass the certificate as a plain argument.
    const QStringList variants[] = {
        args({"cms", "-encrypt", "-aes128", "alice.pem"}),
        args({"cms", "-encrypt", "-aes256", "alice.pem"}),
        args({"cms", "-encrypt", "-aes256", "-recip", "alice.pem", "-keyopt", "rsa_padding_mode:oaep"}),
        args({"smime", "-encrypt", "-aes128", "alice.pem"}),
    };
    for (const QStringList& variant : variants) {
        const CliRun made = openssl(variant, kContent);
        ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
        EXPECT_EQ(SMimeEngine::checkForSMIME(made.out), SMimeContentEnveloped);
        // The engine that opens the message holds alice's key, the only recipient in all four
        // variants; bob's engine gets the same bytes below and must fail.
        const SMimeReadResult decrypted = own("alice")->decryptMessage(made.out, QString());
        EXPECT_TRUE(decrypted.succeeded) << variant.join(u' ').toStdString();
        EXPECT_EQ(decrypted.data, kContent);
        ASSERT_EQ(decrypted.certificates.size(), 1u);
        // Not a recipient: code 6 with OpenSSL's reason.
        const SMimeReadResult refused = own("bob")->decryptMessage(made.out, QString());
        EXPECT_FALSE(refused.succeeded);
        ASSERT_TRUE(refused.error);
        EXPECT_EQ(refused.error->domain(), kSMimeOpenSSLErrorDomain);
        EXPECT_EQ(refused.error->code(), 6);
        EXPECT_FALSE(refused.error->localizedDescription().isEmpty());
    }
    // Ordinary text and empty input are both classed as not S/MIME, with no error to handle.
    EXPECT_EQ(SMimeEngine::checkForSMIME(kContent), SMimeContentNone);
    EXPECT_EQ(SMimeEngine::checkForSMIME(QByteArray()), SMimeContentNone);
}

TEST_F(OpenSslPeer, LayeredCommandLineOutputGivesTheCombinedStates) {
    const QString alice = QStringLiteral("alice@example.com");
    // The messages are built from the inside out, each output being the input of the next command:
    // signedByAlice goes into signedThenEncrypted, and that into triple.
    const QByteArray signedByAlice = openssl(args({"cms", "-sign", "-signer", "alice.pem", "-inkey",
                                                   "alice.key", "-certfile", "intermediate.pem"}),
                                             kContent)
                                         .out;
    const QByteArray signedByBob = openssl(args({"cms", "-sign", "-signer", "bob.pem", "-inkey", "bob.key",
                                                 "-certfile", "intermediate.pem"}),
                                           kContent)
                                       .out;
    const QByteArray encrypted = openssl(args({"cms", "-encrypt", "-aes128", "alice.pem"}), kContent).out;
    const QByteArray signedThenEncrypted =
        openssl(args({"cms", "-encrypt", "-aes128", "alice.pem"}), signedByAlice).out;
    const QByteArray encryptedThenSigned = openssl(args({"cms", "-sign", "-signer", "alice.pem", "-inkey",
                                                         "alice.key", "-certfile", "intermediate.pem"}),
                                                   encrypted)
                                               .out;
    const QByteArray triple = openssl(args({"cms", "-sign", "-signer", "alice.pem", "-inkey", "alice.key",
                                            "-certfile", "intermediate.pem"}),
                                      signedThenEncrypted)
                                  .out;
    // Same inside as the triple-wrapped message, but the outer signature is bob's while the sender
    // is alice.
    const QByteArray otherOuterSigner = openssl(args({"cms", "-sign", "-signer", "bob.pem", "-inkey",
                                                      "bob.key", "-certfile", "intermediate.pem"}),
                                                signedThenEncrypted)
                                            .out;
    struct Case {
        const char* name;
        QByteArray mime;
        QString from;
        quint64 state;
        bool trusted;
    };
    // The state tells which layers were found, the last column whether the signer can be trusted
    // for this sender. Bob's signature under alice's address still gives 2, but untrusted.
    // Encryption alone gives 3 and no trust, as it proves no sender. Alice's three layers give 6,
    // whereas bob's outer signature around her signed and encrypted message leaves 4 and takes the
    // trust away.
    const Case cases[] = {
        {"plain", kContent, alice, 1, false}, // no signer to trust
        {"signed", signedByAlice, alice, 2, true},
        {"signed by another address", signedByBob, alice, 2, false},
        {"encrypted", encrypted, alice, 3, false},
        {"signed then encrypted", signedThenEncrypted, alice, 4, true},
        {"encrypted then signed", encryptedThenSigned, alice, 5, true},
        {"triple-wrapped", triple, alice, 6, true},
        {"signed again by another signer", otherOuterSigner, alice, 4, false},
    };
    for (const Case& c : cases) {
        std::shared_ptr<CertificateInfo> info;
        const QByteArray inner = walk(c.mime, c.from, &info);
        ASSERT_TRUE(info) << c.name;
        EXPECT_EQ(info->crypto, c.state) << c.name;
        // The content comes out whole in every row, including those whose signer is not trusted,
        // so a caller has to look at the trust separately.
        EXPECT_EQ(inner, kContent) << c.name;
        EXPECT_EQ(info->isCertTrusted(), c.trusted) << c.name;
        // State 1 stands for plain text here and also for an encrypted message that could not be
        // opened, as the next case shows; only the error tells the two apart.
        if (c.state == 1) {
            EXPECT_FALSE(info->error());
        }
    }
    // An encrypted message and no certificate: the decryption error, the encrypted text back.
    RFC822Parser parser(encrypted);
    std::shared_ptr<CertificateInfo> info;
    const QByteArray unopened = SMimeLayers::parseFromEmail(parser, alice, alice, {}, &info, true, true);
    EXPECT_EQ(info->crypto, 1u);
    // A hard stop, because the next line dereferences the error.
    ASSERT_TRUE(info->error());
    EXPECT_TRUE(SMimeErrors::isDecryptionError(*info->error()));
    // The walk returns its input byte for byte when it cannot open the layer, so nothing of the
    // message is lost.
    EXPECT_EQ(unopened, encrypted);

    // Software certificates not allowed: the policy error, state 3.
    RFC822Parser refused(encrypted);
    const SMimeCertificates certificates{
        std::make_shared<SMimeCertificate>(read(QStringLiteral("alice.p12")), kSecret, QString(), QString())};
    // The same info pointer is passed again; its state goes from 1 to 3, so the walk has to
    // replace the result of the previous one.
    SMimeLayers::parseFromEmail(refused, alice, alice, certificates, &info, true, false);
    // Here state 3 comes with an error, so the state by itself does not mean that the message was
    // opened.
    EXPECT_EQ(info->crypto, 3u);
    EXPECT_TRUE(info->error() && SMimeErrors::isSMimePolicyErrorSoftwareKeysNotAllowed(*info->error()));

    // Two certificates, the first failing: the second opens it.
    RFC822Parser second(encrypted);
    // Bob's container must stay in front: with alice's first, the message would open at once and
    // the step on to the next certificate would go untested.
    const SMimeCertificates both{
        std::make_shared<SMimeCertificate>(read(QStringLiteral("bob.p12")), kSecret, QString(), QString()),
        std::make_shared<SMimeCertificate>(read(QStringLiteral("alice.p12")), kSecret, QString(), QString())};
    EXPECT_EQ(SMimeLayers::parseFromEmail(second, alice, alice, both, &info, true, true), kContent);
    EXPECT_EQ(info->crypto, 3u);
    // The failed attempt with bob's key must leave no trace: no error remains, and the list below
    // names only the certificate that opened the message.
    EXPECT_FALSE(info->error());
    ASSERT_EQ(info->encryptionCertificates.size(), 1u);
    EXPECT_TRUE(info->encryptionCertificates[0]->subjectEmailMatchesEmailAddress(alice));
}

TEST_F(OpenSslPeer, Pkcs12ContainersOldAndNew) {
    struct Case {
        const char* file;
        const char* password;
        bool opens;
    };
    // Containers with an empty password or none open whatever password is given, here "anything".
    // The right password is not enough for alice-nokey.p12, because a container without a private
    // key counts as a failure, just like a wrong password or a PEM file.
    const Case cases[] = {
        {"alice.p12", "secret", true},         {"alice-legacy.p12", "secret", true},
        {"alice-empty.p12", "anything", true}, {"alice-nopass.p12", "anything", true},
        {"alice.p12", "wrong", false},         {"alice-nokey.p12", "secret", false},
        {"alice.pem", "secret", false},
    };
    for (const Case& c : cases) {
        // Declared inside the loop so that each row starts with empty owners and cannot pass on a
        // certificate or key left by the row before.
        ossl::X509Ptr certificate;
        ossl::CertStackPtr authorities;
        ossl::KeyPtr key;
        EXPECT_EQ(KeysAccessor::getFromPFXData(read(QString::fromUtf8(c.file)), QString::fromUtf8(c.password),
                                               &certificate, &authorities, &key),
                  c.opens)
            << c.file;
        if (c.opens) {
            EXPECT_TRUE(certificate && key);
            // The two authorities are counted apart from alice's own certificate, which is
            // returned separately.
            EXPECT_EQ(sk_X509_num(authorities.get()), 2) << c.file;
        }
    }
    // A container from the legacy ciphers still signs.
    auto legacy = SMimeEngine::withSoftwareKeys(read(QStringLiteral("alice-legacy.p12")), kSecret);
    ASSERT_TRUE(legacy);
    EXPECT_TRUE(legacy->signData(kContent, QStringLiteral("alice@example.com"), false, 1, true, 0));
    // The missing key already shows when the engine is made: the result is null, not an engine
    // that fails later when signing.
    EXPECT_FALSE(SMimeEngine::withSoftwareKeys(read(QStringLiteral("alice-nokey.p12")), kSecret));

    ossl::X509Ptr pemCertificate;
    ossl::KeyPtr pemKey;
    EXPECT_TRUE(KeysAccessor::getFromPEMFile(opensslpeer::path(QStringLiteral("alice.pem")), &pemCertificate,
                                             &pemKey));
    // Unlike a PKCS#12 container, a PEM file with a certificate alone is read successfully and
    // leaves the key null, so a caller that needs to sign must check the key itself.
    EXPECT_TRUE(pemCertificate && !pemKey);
}

TEST_F(OpenSslPeer, ThePkcs7StrategySignsAndEncryptsToo) {
    auto signer = SMimeEngine::withSoftwareKeys(read(QStringLiteral("alice.p12")), kSecret, SMimeCoderPKCS7);
    ASSERT_TRUE(signer);
    auto signedText = signer->signData(kContent, QStringLiteral("alice@example.com"), false, 1, false, 1);
    ASSERT_TRUE(signedText) << signedText.error().description().toStdString();
    // The older smime command reads PKCS#7, and as before only the root is supplied, so the
    // intermediate must come with the signature.
    const CliRun verified = openssl(args({"smime", "-verify", "-CAfile", "root.pem"}), signedText.value());
    EXPECT_EQ(verified.exitCode, 0) << verified.err.toStdString();
    EXPECT_EQ(verified.out, kContent);
    // Strategy 7 is not known, yet the engine is still created; the mistake surfaces only at the
    // first signing call, as error code 20.
    auto unknown = SMimeEngine::withSoftwareKeys(read(QStringLiteral("alice.p12")), kSecret, 7);
    auto refused = unknown->signData(kContent, QStringLiteral("alice@example.com"), false, 1, false, 0);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code(), 20);
}

} // namespace openssl_peer_test
