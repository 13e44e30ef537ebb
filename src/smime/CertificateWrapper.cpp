/*
 * Wraps one OpenSSL certificate and answers questions about it as texts, flags and DER bytes. The
 * object owns its X509, which the factories copy or parse for it and the destructor frees. The
 * descriptive getters are lazy: the first call reads fields or prints the certificate into memory,
 * cuts out the wanted part and keeps it for later calls. Those caches are filled in const methods
 * with no lock here, so first calls on one object must not run on two threads at once. The address
 * check builds on these getters, while the checks of dates and key usage ask OpenSSL directly.
 */
#include "smime/CertificateWrapper.h"

#include "logging/TvnLog.h"
#include "smime/OpenSslHandles.h"

#include <openssl/asn1.h>
#include <openssl/objects.h>
#include <openssl/x509v3.h>

namespace {

const QString kCertificateDataKey = QStringLiteral("X509CertificateDataKey");
const QString kInvalidValue = QStringLiteral("<invalid>");

// The first 29 characters (ten bytes as pairs), upper-cased, with an ellipsis.
QString shortHexRun(QString pairs) {
    // Ten pairs and nine separators make the 29 characters, so "a1:b2:c3" and so on becomes "A1 B2
    // C3" up to the tenth pair. A shorter run is kept whole and still gets the ellipsis.
    pairs.replace(QLatin1Char(':'), QLatin1Char(' '));
    return pairs.left(29).toUpper() + QChar(0x2026);
}

} // namespace

// Takes over the pointer, which the factories have already checked for null; the other methods use
// it without testing again.
CertificateWrapper::CertificateWrapper(X509* owned)
    : certificate_(owned) {}

CertificateWrapper::~CertificateWrapper() {
    X509_free(certificate_);
}

std::shared_ptr<CertificateWrapper> CertificateWrapper::withX509Certificate(const X509* certificate) {
    if (!certificate)
        return nullptr;
    // The copy makes the wrapper independent of the caller's certificate, which the caller still
    // has to free.
    X509* copy = X509_dup(certificate);
    if (!copy)
        return nullptr;
    return std::shared_ptr<CertificateWrapper>(new CertificateWrapper(copy));
}

std::shared_ptr<CertificateWrapper> CertificateWrapper::withData(const QByteArray& derData) {
    // The freshly parsed structure belongs to this method, so it goes to the wrapper without
    // another copy.
    X509* parsed = X509StructureFromCertData(derData);
    if (!parsed)
        return nullptr;
    return std::shared_ptr<CertificateWrapper>(new CertificateWrapper(parsed));
}

QByteArray CertificateWrapper::derData() const {
    return SMimeUtils::dataFromX509Cert(certificate_);
}

QVariant CertificateWrapper::archived() const {
    return QVariantMap{{kCertificateDataKey, derData()}};
}

std::shared_ptr<CertificateWrapper> CertificateWrapper::fromArchived(const QVariant& archived) {
    // A value of another type or a missing key ends up as empty bytes, for which withData()
    // returns null.
    return withData(archived.toMap().value(kCertificateDataKey).toByteArray());
}

// The caller owns the result and must release it with X509_free or hand it to a wrapper. Empty or
// unparsable bytes give null.
X509* CertificateWrapper::X509StructureFromCertData(const QByteArray& derData) {
    if (derData.isEmpty())
        return nullptr;
    // d2i_X509 moves the pointer it is given past the bytes it has read, so it gets this local
    // one.
    const auto* bytes = reinterpret_cast<const unsigned char*>(derData.constData());
    X509* parsed = d2i_X509(nullptr, &bytes, static_cast<long>(derData.size()));
    return parsed;
}

bool CertificateWrapper::canCreateX509StructureFromCertData(const QByteArray& derData) {
    // Held in an owning pointer because the parse result would otherwise leak; just the question
    // whether it exists matters here.
    ossl::X509Ptr parsed(X509StructureFromCertData(derData));
    return parsed != nullptr;
}

QString CertificateWrapper::stringWithASN1_STRING(const ASN1_STRING* value) {
    if (!value)
        return kInvalidValue;
    unsigned char* utf8 = nullptr;
    // Converts the various ASN.1 string encodings to UTF-8 in a buffer that OpenSSL allocates. On
    // a negative length there is no buffer to free; otherwise it must be released with
    // OPENSSL_free once the text is copied.
    const int length = ASN1_STRING_to_UTF8(&utf8, value);
    if (length < 0)
        return kInvalidValue;
    QString text = QString::fromUtf8(reinterpret_cast<const char*>(utf8), length);
    OPENSSL_free(utf8);
    return text;
}

QString CertificateWrapper::stringFromX509_Name(const X509_NAME* name, int objectId) {
    if (!name)
        return {};
    // The first entry of the wanted kind wins and later ones are ignored. A null text means there
    // is no such entry, whereas an entry that cannot be converted gives "<invalid>".
    for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
        const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
        if (OBJ_obj2nid(X509_NAME_ENTRY_get_object(entry)) == objectId)
            return stringWithASN1_STRING(X509_NAME_ENTRY_get_data(entry));
    }
    return {};
}

QString CertificateWrapper::stringWithASN1_INTEGER(const ASN1_INTEGER* value) {
    if (!value)
        return kInvalidValue;
    // The bytes hold the magnitude alone; the sign is found in the type.
    const bool negative = ASN1_STRING_type(value) == V_ASN1_NEG_INTEGER;
    const int length = ASN1_STRING_length(value);
    const unsigned char* bytes = ASN1_STRING_get0_data(value);
    // Up to eight bytes fit into a quint64 and are shown in decimal: 01 00 gives (1 << 8) | 0 =
    // 256. Longer numbers, common for serial numbers, are shown as hex pairs such as "01:AB".
    if (length <= 8) {
        quint64 number = 0;
        for (int i = 0; i < length; ++i)
            number = (number << 8) | bytes[i];
        return QStringLiteral("%1%2").arg(negative ? QStringLiteral("-") : QString()).arg(number);
    }
    QString text = negative ? QStringLiteral("(Negative) ") : QString();
    for (int i = 0; i < length; ++i) {
        if (i > 0)
            text += QLatin1Char(':');
        text += QStringLiteral("%1").arg(bytes[i], 2, 16, QLatin1Char('0')).toUpper();
    }
    return text;
}

QString CertificateWrapper::stringWithASN1_TIME(const ASN1_TIME* value) {
    if (!value)
        return kInvalidValue;
    return stringByPerforming([value](BIO* bio) { ASN1_TIME_print(bio, value); });
}

QString CertificateWrapper::stringWithASN1_OBJECT(const ASN1_OBJECT* value) {
    if (!value)
        return kInvalidValue;
    // Prints OpenSSL's name for the object, or its dotted number when OpenSSL knows no name.
    return stringByPerforming([value](BIO* bio) { i2a_ASN1_OBJECT(bio, value); });
}

// Lends the callback a memory BIO for the length of the call and returns what it wrote. This lets
// the print functions of OpenSSL serve as the source for several getters.
QString CertificateWrapper::stringByPerforming(const std::function<void(BIO*)>& print) {
    ossl::BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio)
        return {};
    print(bio.get());
    return QString::fromUtf8(ossl::bioContents(bio.get()));
}

// Takes the text between the first start marker and the next end marker after it. A null result
// means that a marker is missing or the value spans lines; callers test isNull() before they
// format it.
QString CertificateWrapper::extractFromBetweenAnd(const QString& text, const QString& start,
                                                  const QString& end) {
    if (text.isEmpty())
        return {};
    const qsizetype from = text.indexOf(start);
    if (from < 0)
        return {};
    const qsizetype valueStart = from + start.size();
    const qsizetype to = text.indexOf(end, valueStart);
    if (to < 0)
        return {};
    QString value = text.mid(valueStart, to - valueStart);
    // A line break inside shows that the end marker was met on a later line, beyond the value
    // looked for.
    if (value.contains(QLatin1Char('\n')))
        return {};
    return value;
}

QString CertificateWrapper::version() const {
    // The stored version counts from zero, so a v3 certificate holds 2 and is shown as "3".
    if (!version_)
        version_ = QString::number(X509_get_version(certificate_) + 1);
    return *version_;
}

QString CertificateWrapper::serialNumber() const {
    if (!serialNumber_)
        serialNumber_ = stringWithASN1_INTEGER(X509_get0_serialNumber(certificate_));
    return *serialNumber_;
}

// Reads all three names in one go, so the three subject getters share a single cache. Absent names
// are cached as null texts and not searched again.
void CertificateWrapper::computeSubject() const {
    if (subject_)
        return;
    const X509_NAME* name = X509_get_subject_name(certificate_);
    subject_ =
        Names{stringFromX509_Name(name, NID_commonName), stringFromX509_Name(name, NID_pkcs9_emailAddress),
              stringFromX509_Name(name, NID_countryName)};
}

void CertificateWrapper::computeIssuer() const {
    if (issuer_)
        return;
    const X509_NAME* name = X509_get_issuer_name(certificate_);
    issuer_ =
        Names{stringFromX509_Name(name, NID_commonName), stringFromX509_Name(name, NID_pkcs9_emailAddress),
              stringFromX509_Name(name, NID_countryName)};
}

// The compute call has to come first: it guarantees that the optional holds a value before it is
// dereferenced. The issuer, public key and extension getters follow the same pattern.
QString CertificateWrapper::subjectCommonName() const {
    computeSubject();
    return subject_->commonName;
}
QString CertificateWrapper::subjectEmailAddress() const {
    computeSubject();
    return subject_->emailAddress;
}
QString CertificateWrapper::subjectCountryName() const {
    computeSubject();
    return subject_->countryName;
}
QString CertificateWrapper::issuerCommonName() const {
    computeIssuer();
    return issuer_->commonName;
}
QString CertificateWrapper::issuerEmailAddress() const {
    computeIssuer();
    return issuer_->emailAddress;
}
QString CertificateWrapper::issuerCountryName() const {
    computeIssuer();
    return issuer_->countryName;
}

QString CertificateWrapper::validFrom() const {
    if (!validFrom_)
        validFrom_ = stringWithASN1_TIME(X509_get0_notBefore(certificate_));
    return *validFrom_;
}

QString CertificateWrapper::validTo() const {
    if (!validTo_)
        validTo_ = stringWithASN1_TIME(X509_get0_notAfter(certificate_));
    return *validTo_;
}

QString CertificateWrapper::signatureAlgorithm() const {
    if (!signatureAlgorithm_) {
        // The pointers obtained here point into the certificate and must not be freed. If no
        // algorithm is found, object stays null and the cached text is "<invalid>".
        const X509_ALGOR* algorithm = nullptr;
        X509_get0_signature(nullptr, &algorithm, certificate_);
        const ASN1_OBJECT* object = nullptr;
        if (algorithm)
            X509_ALGOR_get0(&object, nullptr, nullptr, algorithm);
        signatureAlgorithm_ = stringWithASN1_OBJECT(object);
    }
    return *signatureAlgorithm_;
}

QString CertificateWrapper::signatureKey() const {
    if (!signatureKey_) {
        const ASN1_BIT_STRING* signature = nullptr;
        X509_get0_signature(&signature, nullptr, certificate_);
        QString key;
        if (signature) {
            // With an indent of 1 the dump begins with one space, and a line that is followed by
            // another ends in a colon and a line break. The two markers therefore cut out the
            // first line, of which shortHexRun() keeps ten bytes.
            const QString printed =
                stringByPerforming([signature](BIO* bio) { X509_signature_dump(bio, signature, 1); });
            const QString pairs = extractFromBetweenAnd(printed, QStringLiteral(" "), QStringLiteral(":\n"));
            if (!pairs.isNull())
                key = shortHexRun(pairs);
        }
        // A null text is stored too, so a signature that could not be cut out is not printed again
        // on the next call.
        signatureKey_ = key;
    }
    return *signatureKey_;
}

QString CertificateWrapper::publicKeyAlgorithm() const {
    if (!publicKeyAlgorithm_) {
        ASN1_OBJECT* object = nullptr;
        if (const X509_PUBKEY* key = X509_get_X509_PUBKEY(certificate_))
            X509_PUBKEY_get0_param(&object, nullptr, nullptr, nullptr, key);
        publicKeyAlgorithm_ = stringWithASN1_OBJECT(object);
    }
    return *publicKeyAlgorithm_;
}

void CertificateWrapper::computePublicKey() const {
    if (publicKey_)
        return;
    // Filled before the early return because the getters dereference it after this call. A key
    // that cannot be decoded thus leaves null texts, and no second attempt is made.
    publicKey_ = PublicKey{};
    EVP_PKEY* key = X509_get0_pubkey(certificate_);
    if (!key)
        return;
    const QString printed =
        stringByPerforming([key](BIO* bio) { EVP_PKEY_print_public(bio, key, 0, nullptr); });
    // These cuts depend on the wording OpenSSL prints: "Public-Key: (2048 bit)" gives "2048 bit",
    // and "Exponent: 65537 (0x10001)" gives "65537". Elliptic-curve keys print no modulus or
    // exponent, so those two stay null.
    publicKey_->bitcount =
        extractFromBetweenAnd(printed, QStringLiteral("Public-Key: ("), QStringLiteral(")"));
    // The marker includes the 00 byte that is printed in front of a modulus whose top bit is set,
    // so the result starts with the first significant byte.
    const QString modulus =
        extractFromBetweenAnd(printed, QStringLiteral("Modulus:\n    00:"), QStringLiteral(":\n"));
    if (!modulus.isNull())
        publicKey_->modulus = shortHexRun(modulus);
    publicKey_->exponent =
        extractFromBetweenAnd(printed, QStringLiteral("Exponent: "), QStringLiteral(" (0x"));
}

QString CertificateWrapper::publicKeyBitcount() const {
    computePublicKey();
    return publicKey_->bitcount;
}
QString CertificateWrapper::publicKeyModulus() const {
    computePublicKey();
    return publicKey_->modulus;
}
QString CertificateWrapper::publicKeyExponent() const {
    computePublicKey();
    return publicKey_->exponent;
}

void CertificateWrapper::computeExtensions() const {
    if (extensions_)
        return;
    // Set before the work starts, so the getters find a value even when the certificate has no
    // extensions: null texts, false flags and an empty address list.
    extensions_ = Extensions{};
    const QString printed = stringByPerforming([this](BIO* bio) {
        X509V3_extensions_print(bio, nullptr, X509_get0_extensions(certificate_), 0, 0);
    });
    const QStringList lines = printed.split(QLatin1Char('\n'));
    // Looks at each line together with the one after it, as name and value. "X509v3 Key Usage:
    // critical" followed by an indented "Digital Signature" gives that text and a critical flag of
    // true.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QString& nameLine = lines[i];
        const QString& valueLine = lines[i + 1];
        bool critical = false;
        QString name;
        if (nameLine.endsWith(QStringLiteral(": critical"))) {
            critical = true;
            // 10 is the length of ": critical"; in the other branch 2 is the length of the colon
            // and space that end a non-critical name line.
            name = nameLine.left(nameLine.size() - 10);
        } else if (nameLine.endsWith(QStringLiteral(": "))) {
            name = nameLine.left(nameLine.size() - 2);
        } else {
            continue;
        }
        // A name starts in the first column and its value is indented by exactly four spaces.
        // Deeper lines belong to nested output and would otherwise be mistaken for values.
        if (nameLine.startsWith(QLatin1Char(' ')) || !valueLine.startsWith(QStringLiteral("    ")) ||
            valueLine.startsWith(QStringLiteral("     ")))
            continue;
        const QString value = valueLine.mid(4);
        if (name == u"X509v3 Key Usage") {
            extensions_->keyUsage = value;
            extensions_->keyUsageCritical = critical;
        } else if (name == u"X509v3 Extended Key Usage") {
            extensions_->extendedKeyUsage = value;
            extensions_->extendedKeyUsageCritical = critical;
        } else if (name == u"X509v3 Subject Alternative Name") {
            // 0 stands for no such extension, 1 for present and 2 for critical.
            // subjectEmailMatchesEmailAddress() depends on the 2.
            extensions_->alternativeNameCriticality = critical ? 2 : 1;
        }
    }
    // The addresses come from the extension's own entries, not from the printed text, so that every
    // rfc822Name counts wherever it stands in the list.
    int criticalFlag = -1;
    auto* names = static_cast<GENERAL_NAMES*>(
        X509_get_ext_d2i(certificate_, NID_subject_alt_name, &criticalFlag, nullptr));
    if (names) {
        for (int i = 0; i < sk_GENERAL_NAME_num(names); ++i) {
            const GENERAL_NAME* entry = sk_GENERAL_NAME_value(names, i);
            if (entry->type == GEN_EMAIL)
                extensions_->alternativeAddresses.append(stringWithASN1_STRING(entry->d.rfc822Name));
        }
        // The decoded list belongs to this method and is freed after the addresses have been
        // copied into texts.
        GENERAL_NAMES_free(names);
        // Applies when the printed lines did not reveal the extension though it could be decoded;
        // the flag from the decoder then supplies the same 1 or 2.
        if (extensions_->alternativeNameCriticality == 0)
            extensions_->alternativeNameCriticality = criticalFlag > 0 ? 2 : 1;
    }
}

QString CertificateWrapper::keyUsage() const {
    computeExtensions();
    return extensions_->keyUsage;
}
QString CertificateWrapper::extendedKeyUsage() const {
    computeExtensions();
    return extensions_->extendedKeyUsage;
}
bool CertificateWrapper::keyUsageCritical() const {
    computeExtensions();
    return extensions_->keyUsageCritical;
}
bool CertificateWrapper::extendedKeyUsageCritical() const {
    computeExtensions();
    return extensions_->extendedKeyUsageCritical;
}
QString CertificateWrapper::subjectAlternativeNameEmailAddress() const {
    computeExtensions();
    return extensions_->alternativeAddresses.isEmpty() ? QString()
                                                       : extensions_->alternativeAddresses.first();
}
QStringList CertificateWrapper::subjectAlternativeNameEmailAddresses() const {
    computeExtensions();
    return extensions_->alternativeAddresses;
}
unsigned CertificateWrapper::subjectAlternativeNameCriticality() const {
    computeExtensions();
    return extensions_->alternativeNameCriticality;
}

QString CertificateWrapper::fingerPrintSHA1() const {
    if (!fingerPrint_) {
        QString text;
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        // The lookup returns null when the digest is not available. The text then stays null, and
        // that result is cached like a real one.
        const EVP_MD* sha1 = EVP_get_digestbyname("sha1");
        if (sha1 && X509_digest(certificate_, sha1, digest, &length) == 1 && length >= 1 && length <= 64) {
            for (unsigned int i = 0; i < length; ++i) {
                if (i > 0)
                    text += QLatin1Char(' ');
                // Each byte is padded to two digits, so 10 gives "0A". The 20 bytes of SHA-1 make
                // 20 pairs and 19 spaces, 59 characters in all.
                text += QStringLiteral("%1").arg(digest[i], 2, 16, QLatin1Char('0')).toUpper();
            }
        }
        fingerPrint_ = text.isEmpty() ? QString() : text;
    }
    return *fingerPrint_;
}

QString CertificateWrapper::completeInfo() const {
    if (!completeInfo_)
        completeInfo_ = stringByPerforming([this](BIO* bio) { X509_print(bio, certificate_); });
    return *completeInfo_;
}

unsigned CertificateWrapper::allowedSMimeOperations() const {
    X509_check_ca(certificate_); // fills OpenSSL's cached extension values
    const uint32_t usage = X509_get_key_usage(certificate_);
    // Without the extension OpenSSL answers "all bits"; the certificate then allows neither.
    const uint32_t bits = (X509_get_extension_flags(certificate_) & EXFLAG_KUSAGE) ? usage : 0;
    TVN_LOG(TVNLOG_INFO, u"Certificate key usage is - %lu", static_cast<quint64>(bits));
    unsigned operations = 0;
    // The result is a bit mask: 1 for signing, 2 for encryption, 3 for both, 0 for neither. One
    // usage of a pair is enough, so digital signature plus key encipherment gives 3.
    if (bits & (KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION))
        operations += 1;
    if (bits & (KU_KEY_ENCIPHERMENT | KU_DATA_ENCIPHERMENT))
        operations += 2;
    return operations;
}

// Compares without regard to case, first with the alternative-name addresses and then with the
// subject's own address. An empty address matches nothing.
bool CertificateWrapper::subjectEmailMatchesEmailAddress(const QString& address) const {
    if (address.isEmpty())
        return false;
    for (const QString& alternative : subjectAlternativeNameEmailAddresses()) {
        if (alternative.compare(address, Qt::CaseInsensitive) == 0)
            return true;
    }
    // A critical alternative name has the last word: once none of its addresses matched, the
    // subject's address is not considered. With 0 or 1 the subject may still match.
    if (subjectAlternativeNameCriticality() == 2)
        return false;
    const QString subjectAddress = subjectEmailAddress();
    return !subjectAddress.isEmpty() && subjectAddress.compare(address, Qt::CaseInsensitive) == 0;
}

bool CertificateWrapper::isCurrentDateBetweenNotBeforeNotAfterDates() const {
    // The comparison gives 1 for a time still ahead, -1 for one that has been reached and 0 for
    // one that cannot be read. The strict tests below therefore turn an unreadable date into
    // false.
    const int afterEnd = X509_cmp_current_time(X509_get0_notAfter(certificate_));
    const int beforeStart = X509_cmp_current_time(X509_get0_notBefore(certificate_));
    return afterEnd > 0 && beforeStart < 0;
}

bool CertificateWrapper::checkCertForBasicConstraintsWithEmailAdress(const QString& address) const {
    // The dates go first, so a certificate outside its period is turned down without its
    // extensions being read.
    if (!isCurrentDateBetweenNotBeforeNotAfterDates())
        return false;
    return subjectEmailMatchesEmailAddress(address);
}

// Answers with the CA flag of the basic constraints extension; false when the extension is absent
// or cannot be decoded. The flag is read before the decoded structure is freed.
bool CertificateWrapper::isRootCert() const {
    auto* constraints = static_cast<BASIC_CONSTRAINTS*>(
        X509_get_ext_d2i(certificate_, NID_basic_constraints, nullptr, nullptr));
    if (!constraints)
        return false;
    const bool authority = constraints->ca != 0;
    BASIC_CONSTRAINTS_free(constraints);
    return authority;
}

QByteArray SMimeUtils::dataFromX509Cert(const X509* certificate) {
    // Called without a buffer, i2d_X509 only measures the encoding. A null certificate counts as
    // size 0 and takes the same path as one that cannot be encoded.
    const int size = certificate ? i2d_X509(certificate, nullptr) : 0;
    if (size < 1) {
        TVN_LOG(TVNLOG_ERROR, u"Malformed X509 certificate received.");
        return {};
    }
    QByteArray data(size, Qt::Uninitialized);
    // i2d_X509 advances the pointer it writes through, so it gets this separate one while the
    // array keeps its start.
    auto* out = reinterpret_cast<unsigned char*>(data.data());
    // The buffer starts uninitialised, so it is returned only if the second pass wrote exactly the
    // measured number of bytes.
    if (i2d_X509(certificate, &out) != size)
        return {};
    return data;
}

// Ownership passes to the caller, who must free the certificate.
X509* SMimeUtils::X509CertFromData(const QByteArray& data) {
    return CertificateWrapper::X509StructureFromCertData(data);
}
