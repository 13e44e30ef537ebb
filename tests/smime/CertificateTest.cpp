// The certificate description against the openssl command line's own reading of the same
// certificates, the questions the S/MIME code asks of a certificate, and the archived outcome.
#include "OpenSslPki.h"
#include "platform/foundation/Bundle.h"
#include "smime/CertificateInfo.h"
#include "smime/SMimeErrors.h"

#include <gtest/gtest.h>

namespace certificate_test {

using opensslpeer::der;
using opensslpeer::openssl;

// Loads a test certificate by its bare name. ASSERT macros need a function returning void, so a
// failed load is merely recorded here and a null pointer is returned; a caller that wants to stop
// has to assert for itself.
std::shared_ptr<CertificateWrapper> wrap(const QString& name) {
    auto wrapper = CertificateWrapper::withData(der(name + QStringLiteral(".pem")));
    EXPECT_TRUE(wrapper) << name.toStdString();
    return wrapper;
}

// Asks openssl for one field of the same file. The answer is a line such as "name=value" with a
// line end, which trimmed() removes; callers take what follows the first equals sign with
// section(u'=', 1).
QString cliField(const QString& name, const QString& option) {
    return QString::fromUtf8(openssl({QStringLiteral("x509"), QStringLiteral("-in"),
                                      name + QStringLiteral(".pem"), QStringLiteral("-noout"), option})
                                 .out)
        .trimmed();
}

// Compares the fields that openssl prints in a like form with its live output, and the rest with
// fixed texts. The fixed ones depend on how the test certificates were made, so changing those
// means changing these.
TEST(CertificateWrapper, DescribesWhatTheCommandLineReads) {
    const auto alice = wrap(QStringLiteral("alice"));
    ASSERT_TRUE(alice);
    // X.509 counts versions from zero, so a version 3 certificate stores 2. The description shows
    // the customary number.
    EXPECT_EQ(alice->version(), u"3");
    EXPECT_EQ(alice->subjectCommonName(), u"Alice Example");
    EXPECT_EQ(alice->subjectEmailAddress(), u"alice@example.com");
    // An entry the subject lacks is a null string, which keeps it apart from one that is present
    // but empty.
    EXPECT_TRUE(alice->subjectCountryName().isNull());
    EXPECT_EQ(alice->issuerCommonName(), u"Vesquor Test Intermediate");
    // "SHA1 Fingerprint=AA:BB:..." from the command line; ours is blank-separated.
    const QString cliFingerprint =
        cliField(QStringLiteral("alice"), QStringLiteral("-fingerprint")).section(u'=', 1);
    EXPECT_EQ(alice->fingerPrintSHA1(), QString(cliFingerprint).replace(u':', u' '));
    EXPECT_EQ(alice->validTo(),
              cliField(QStringLiteral("alice"), QStringLiteral("-enddate")).section(u'=', 1));
    EXPECT_EQ(alice->signatureAlgorithm(), u"sha256WithRSAEncryption");
    EXPECT_EQ(alice->publicKeyAlgorithm(), u"rsaEncryption");
    EXPECT_EQ(alice->publicKeyBitcount(), u"2048 bit");
    EXPECT_EQ(alice->publicKeyExponent(), u"65537");
    const QString modulus = cliField(QStringLiteral("alice"), QStringLiteral("-modulus")).section(u'=', 1);
    // Ten bytes after the leading zero, as pairs with blanks, and an ellipsis.
    QString expected;
    // Takes two hex digits per byte: i = 0 reads digits 0 and 1, i = 9 reads digits 18 and 19. The
    // blank goes before each pair but the first, so none is left at the end.
    for (int i = 0; i < 10; ++i)
        expected += (i ? QStringLiteral(" ") : QString()) + modulus.mid(i * 2, 2);
    EXPECT_EQ(alice->publicKeyModulus(), expected + QChar(0x2026));
    // The same short form as the modulus: ten pairs make 20 characters, nine blanks 29, and the
    // ellipsis 30.
    EXPECT_EQ(alice->signatureKey().size(), 30);
    EXPECT_TRUE(alice->signatureKey().endsWith(QChar(0x2026)));
    EXPECT_EQ(alice->keyUsage(), u"Digital Signature, Key Encipherment");
    EXPECT_FALSE(alice->keyUsageCritical());
    EXPECT_EQ(alice->extendedKeyUsage(), u"E-mail Protection");
    EXPECT_EQ(alice->subjectAlternativeNameCriticality(), 1u);
    EXPECT_TRUE(alice->completeInfo().contains(u"Alice Example"));

    // The EC key has no modulus or exponent.
    const auto ec = wrap(QStringLiteral("ec"));
    // The size is that of the curve's key, so it is far smaller than for RSA. Fields that exist
    // for RSA alone come back null rather than as a zero.
    EXPECT_EQ(ec->publicKeyBitcount(), u"256 bit");
    EXPECT_TRUE(ec->publicKeyModulus().isNull());
    EXPECT_TRUE(ec->publicKeyExponent().isNull());
}

// The form depends on the size. Eight bytes still fit an unsigned 64-bit number and are shown in
// decimal, here 72623859790382856; nine bytes are shown as hex pairs with colons. A negative
// number shows its magnitude after a prefix.
TEST(CertificateWrapper, SerialNumbers) {
    EXPECT_EQ(wrap(QStringLiteral("serial8"))->serialNumber(), QString::number(0x0102030405060708ULL));
    EXPECT_EQ(wrap(QStringLiteral("serial9"))->serialNumber(), u"0A:0B:0C:0D:0E:0F:10:11:12");
    EXPECT_EQ(wrap(QStringLiteral("negative"))->serialNumber(), u"(Negative) 0A:0B:0C:0D:0E:0F:10:11:12");
}

TEST(CertificateWrapper, AlternativeNameAddressesAndMatching) {
    struct Case {
        const char* name;
        const char* shown;
        const char* address;
        bool matches;
    };
    // Every rfc822Name counts, wherever it stands; the first is the one shown.
    const Case cases[] = {
        {"two", "first@example.com", "second@example.com", true},
        {"two", "first@example.com", "FIRST@Example.com", true},
        {"dnsfirst", "dns@example.com", "dns@example.com", true},
        {"alice", "alice@example.com", "bob@example.com", false},
        {"alice", "alice@example.com", "", false},
        // A critical alternative name: the subject's emailAddress entry no longer counts.
        {"critical", "critical@example.com", "subject@example.com", false},
        {"critical", "critical@example.com", "critical@example.com", true},
    };
    for (const Case& c : cases) {
        const auto wrapper = wrap(QString::fromUtf8(c.name));
        EXPECT_EQ(wrapper->subjectAlternativeNameEmailAddress(), QString::fromUtf8(c.shown)) << c.name;
        EXPECT_EQ(wrapper->subjectEmailMatchesEmailAddress(QString::fromUtf8(c.address)), c.matches)
            << c.name << " " << c.address;
    }
    // Counts both addresses, where the single reader above returns just the first.
    EXPECT_EQ(wrap(QStringLiteral("two"))->subjectAlternativeNameEmailAddresses().size(), 2);
    // Criticality is a number and not a flag: 2 for this certificate, 1 for alice and 0 for
    // serial8. Code that treats it as a bool would merge the first two.
    EXPECT_EQ(wrap(QStringLiteral("critical"))->subjectAlternativeNameCriticality(), 2u);
    EXPECT_EQ(wrap(QStringLiteral("serial8"))->subjectAlternativeNameCriticality(), 0u);
}

// Covers the yes-or-no questions the S/MIME code asks before it uses a certificate: what the key
// may do, whether the dates hold, and whether it belongs to an authority.
TEST(CertificateWrapper, OperationsDatesAndAuthority) {
    // The result is a set of bits, 1 for signing and 2 for encrypting, so alice, who may do both,
    // gives 3.
    EXPECT_EQ(wrap(QStringLiteral("alice"))->allowedSMimeOperations(), 3u);
    EXPECT_EQ(wrap(QStringLiteral("signonly"))->allowedSMimeOperations(), 1u);
    EXPECT_EQ(wrap(QStringLiteral("encryptonly"))->allowedSMimeOperations(), 2u);
    // Without a key usage entry the answer is 0. It does not mean that everything is allowed, so a
    // caller has to treat 0 as a case of its own.
    EXPECT_EQ(wrap(QStringLiteral("nokeyusage"))->allowedSMimeOperations(), 0u);

    // Compares with the clock of the machine, so alice has to be within her dates on the day the
    // test runs.
    EXPECT_TRUE(wrap(QStringLiteral("alice"))->isCurrentDateBetweenNotBeforeNotAfterDates());
    EXPECT_FALSE(wrap(QStringLiteral("expired"))->isCurrentDateBetweenNotBeforeNotAfterDates());
    EXPECT_FALSE(wrap(QStringLiteral("notyet"))->isCurrentDateBetweenNotBeforeNotAfterDates());
    // The dates count in this check as well as the address: the certificate past its end fails,
    // while alice with her own address passes.
    EXPECT_FALSE(wrap(QStringLiteral("expired"))
                     ->checkCertForBasicConstraintsWithEmailAdress(QStringLiteral("expired@example.com")));
    EXPECT_TRUE(wrap(QStringLiteral("alice"))
                    ->checkCertForBasicConstraintsWithEmailAdress(QStringLiteral("alice@example.com")));

    EXPECT_TRUE(wrap(QStringLiteral("root"))->isRootCert());
    // Despite the name, the answer is also yes for an intermediate, so it must not be read as
    // "self-signed". Only the end user's certificate among these four says no.
    EXPECT_TRUE(wrap(QStringLiteral("intermediate"))->isRootCert());
    EXPECT_TRUE(wrap(QStringLiteral("authority"))->isRootCert());
    EXPECT_FALSE(wrap(QStringLiteral("alice"))->isRootCert());
}

// Each way of making a wrapper reports bad input by returning nothing, so callers test the pointer
// and need no error object.
TEST(CertificateWrapper, BadInputGivesNothing) {
    EXPECT_FALSE(CertificateWrapper::withData(QByteArray()));
    EXPECT_FALSE(CertificateWrapper::withData(QByteArray("not a certificate")));
    EXPECT_FALSE(CertificateWrapper::canCreateX509StructureFromCertData(QByteArray("\x30\x03\x02\x01", 4)));
    EXPECT_TRUE(CertificateWrapper::canCreateX509StructureFromCertData(der(QStringLiteral("alice.pem"))));
    EXPECT_FALSE(CertificateWrapper::withX509Certificate(nullptr));
    // The archive has the right key but bytes that are no certificate. Decoding must give nothing
    // rather than a wrapper without a certificate inside.
    EXPECT_FALSE(CertificateWrapper::fromArchived(
        QVariantMap{{QStringLiteral("X509CertificateDataKey"), QByteArray("junk")}}));
    // Both marks are present, but the text between them runs over a line break, and such a match
    // is not taken.
    EXPECT_EQ(CertificateWrapper::extractFromBetweenAnd(QStringLiteral("a[b\nc]"), QStringLiteral("["),
                                                        QStringLiteral("]")),
              QString());
}

// Sends one filled and one bare object through archivedData() and back, then checks that the
// decoded trust agrees with the error and not with the stored flag.
TEST(CertificateInfo, ArchiveKeepsEverythingAndTrustFollowsTheError) {
    CertificateInfo info;
    info.crypto = 4;
    info.signingCertificates = {wrap(QStringLiteral("alice")), wrap(QStringLiteral("bob"))};
    info.encryptionCertificates = {wrap(QStringLiteral("ec"))};
    // A date in whole seconds, compared for equality after decoding.
    info.lastCertVerifyDate = fnd::Date::fromTimeIntervalSince1970(1'700'000'000);
    info.setError(
        fnd::Error::withDescription(kGeneralCertValidationErrorDomain, 3, QStringLiteral("expired")));
    info.setIsCertTrusted(true); // archived as trusted with an error: decoding trusts the error
    const auto back = CertificateInfo::certInfoFromArchivedData(info.archivedData());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->crypto, 4u);
    EXPECT_TRUE(back->isSigned());
    EXPECT_TRUE(back->isEncrypted());
    // An ASSERT, because element 1 is read next. That bob comes back second shows that the order
    // of the certificates is kept.
    ASSERT_EQ(back->signingCertificates.size(), 2u);
    // Compares fingerprints because decoding makes new wrapper objects; comparing the pointers
    // would fail even for the same certificate.
    EXPECT_EQ(back->signingCertificates[1]->fingerPrintSHA1(),
              info.signingCertificates[1]->fingerPrintSHA1());
    ASSERT_EQ(back->encryptionCertificates.size(), 1u);
    EXPECT_EQ(back->lastCertVerifyDate, info.lastCertVerifyDate);
    ASSERT_TRUE(back->error());
    EXPECT_EQ(back->error()->domain(), kGeneralCertValidationErrorDomain);
    EXPECT_EQ(back->error()->code(), 3);
    EXPECT_EQ(back->error()->localizedDescription(), u"expired");
    EXPECT_FALSE(back->isCertTrusted());

    CertificateInfo plain;
    // Nothing sets the trust flag on this object. Having no error is enough for the decoded one to
    // be trusted.
    plain.setError(std::nullopt);
    const auto trusted = CertificateInfo::certInfoFromArchivedData(plain.archivedData());
    ASSERT_TRUE(trusted);
    EXPECT_TRUE(trusted->isCertTrusted());
    EXPECT_FALSE(trusted->isSigned());
    // No verification date was ever set here, and that alone must not ask for a new check.
    EXPECT_FALSE(trusted->needsCertsVerificationNow());

    // Empty or broken archives give nothing, so a caller must test the result before reading it.
    EXPECT_FALSE(CertificateInfo::certInfoFromArchivedData(QByteArray()));
    EXPECT_FALSE(CertificateInfo::certInfoFromArchivedData(QByteArray("<plist>broken")));
}

TEST(CertificateInfo, ReverificationAgeAndErrorTexts) {
    // Taken once, so both ages below are measured from the same moment.
    const fnd::Date now = fnd::Date::now();
    CertificateInfo info;
    // One day old is still fresh and three days old is not, so the limit lies somewhere between.
    // The margins are wide enough that the time the test takes to run does not matter.
    info.lastCertVerifyDate = now.addingTimeInterval(-86400);
    EXPECT_FALSE(info.needsCertsVerificationNow());
    info.lastCertVerifyDate = now.addingTimeInterval(-3 * 86400);
    EXPECT_TRUE(info.needsCertsVerificationNow());

    // The text depends on domain and code together, so a row needs both. The key is a char16_t
    // literal, which fromUtf16 turns into a QString.
    struct Case {
        QString domain;
        qint64 code;
        const char16_t* key;
    };
    // Different pairs can lead to one text: code 12 in the general domain and code 5 in the trust
    // domain both say that the issuer is unknown. The last key is a whole sentence instead of a
    // short name.
    const Case cases[] = {
        {kGeneralCertValidationErrorDomain, 2, u"SMimeSenderEmailAddressMismatch"},
        {kOpenSSLCertValidationErrorDomain, 3, u"SMimeCertificateExpired"},
        {kGeneralCertValidationErrorDomain, 12, u"SMimeCertIssuerUnknown"},
        {kOpenSSLCertValidationErrorDomain, 13, u"SMimeInvalidCertificatePurpose"},
        {kTrustEvaluationCertValidationErrorDomain, 5, u"SMimeCertIssuerUnknown"},
        {kTrustEvaluationCertValidationErrorDomain, 6, u"The sender has an untrusted certificate"},
    };
    for (const Case& c : cases) {
        // The same object is used for all rows, so the text has to follow the latest error and
        // must not be kept from the row before.
        info.setError(fnd::Error(c.domain, c.code));
        // The text of the key in the application's string table.
        EXPECT_EQ(info.errorStringForSigningCertError(),
                  fnd::Bundle::mainBundle().localizedString(QString::fromUtf16(c.key), QString()))
            << c.code;
        // The comparison above would also hold if both sides were empty, and this line rules that
        // out.
        EXPECT_FALSE(info.errorStringForSigningCertError().isEmpty());
    }
}

// Tries each fixed error against each test function. An error that answered two tests, or none,
// would be handled as the wrong kind of failure.
TEST(SMimeErrors, EachFixedErrorAnswersExactlyOneTest) {
    using Test = bool (*)(const fnd::Error&);
    // Plain function pointers, so the tests can be looped over. A new kind of error needs an entry
    // here and one in the list below, ahead of its last element.
    const Test tests[] = {SMimeErrors::isSigningError,
                          SMimeErrors::isEncryptionError,
                          SMimeErrors::isDecryptionError,
                          SMimeErrors::isSigningCertValidationError,
                          SMimeErrors::isInvalidSMimeOperationError,
                          SMimeErrors::isSMimePolicyErrorSoftwareKeysNotAllowed};
    // One more entry than there are tests: the last error has a code of its own and must answer
    // none of them. It has to stay last, because the loop knows it by its place.
    const fnd::Error errors[] = {SMimeErrors::signingError(),
                                 SMimeErrors::encryptionError(),
                                 SMimeErrors::decryptionError(),
                                 SMimeErrors::signingCertValidationError(),
                                 SMimeErrors::invalidSMimeOperationError(),
                                 SMimeErrors::sMimePolicyErrorSoftwareKeysNotAllowed(),
                                 SMimeErrors::errorWithCode(20, QStringLiteral("x"))};
    for (size_t e = 0; e < std::size(errors); ++e) {
        int answered = 0;
        for (Test test : tests)
            answered += test(errors[e]) ? 1 : 0;
        // With seven errors, places 0 to 5 expect one answer and place 6 expects none. Just the
        // number of answers is checked, not which test gave it.
        EXPECT_EQ(answered, e + 1 < std::size(errors) ? 1 : 0) << e;
    }
}

} // namespace certificate_test
