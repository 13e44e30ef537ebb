// One X.509 certificate and its display-ready description, with the questions the S/MIME code asks
// of a certificate (allowed operations, address match, validity dates, authority).
//
// The wrapper owns its certificate (a copy, or one parsed from DER). Every text property is computed
// on first read and cached, also when it comes out null; the values printed together (subject names,
// issuer names, the public key, the extensions) are filled by one print. A wrapper is used by one
// thread at a time.
#pragma once

#include "platform/foundation/Error.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <functional>
#include <memory>
#include <openssl/types.h>
#include <optional>

class CertificateWrapper {
public:
    // A wrapper over a copy of the certificate; null for none.
    static std::shared_ptr<CertificateWrapper> withX509Certificate(const X509* certificate);
    // A wrapper over the certificate parsed from DER; null for empty or unparsable data.
    static std::shared_ptr<CertificateWrapper> withData(const QByteArray& derData);
    ~CertificateWrapper();
    CertificateWrapper(const CertificateWrapper&) = delete;
    CertificateWrapper& operator=(const CertificateWrapper&) = delete;

    // The owned certificate (it stays the wrapper's).
    X509* x509Certificate() const { return certificate_; }
    // Its DER bytes.
    QByteArray derData() const;

    // The archived form: {"X509CertificateDataKey": DER}; decoding data that does not parse gives null.
    QVariant archived() const;
    static std::shared_ptr<CertificateWrapper> fromArchived(const QVariant& archived);

    // A new certificate owned by the caller (X509_free), or null.
    static X509* X509StructureFromCertData(const QByteArray& derData);
    static bool canCreateX509StructureFromCertData(const QByteArray& derData);

    // Text utilities.
    static QString stringWithASN1_STRING(const ASN1_STRING* value);
    static QString stringFromX509_Name(const X509_NAME* name, int objectId);
    static QString stringWithASN1_INTEGER(const ASN1_INTEGER* value);
    static QString stringWithASN1_TIME(const ASN1_TIME* value);
    static QString stringWithASN1_OBJECT(const ASN1_OBJECT* value);
    // What the block prints into a memory BIO, as UTF-8; null when the BIO fails.
    static QString stringByPerforming(const std::function<void(BIO*)>& print);
    // The text between the first start marker and the first end marker after it; null when a marker
    // is missing or the text between holds a line feed.
    static QString extractFromBetweenAnd(const QString& text, const QString& start, const QString& end);

    QString version() const;
    QString serialNumber() const;
    QString subjectCommonName() const;
    QString subjectEmailAddress() const;
    QString subjectCountryName() const;
    QString issuerCommonName() const;
    QString issuerEmailAddress() const;
    QString issuerCountryName() const;
    QString validFrom() const;
    QString validTo() const;
    QString signatureAlgorithm() const;
    QString signatureKey() const;
    QString publicKeyAlgorithm() const;
    QString publicKeyBitcount() const;
    QString publicKeyModulus() const;
    QString publicKeyExponent() const;
    QString keyUsage() const;
    QString extendedKeyUsage() const;
    bool keyUsageCritical() const;
    bool extendedKeyUsageCritical() const;
    // The first e-mail address (rfc822Name) of the subject-alternative-name extension.
    QString subjectAlternativeNameEmailAddress() const;
    // Every e-mail address (rfc822Name) of the subject-alternative-name extension, in order.
    QStringList subjectAlternativeNameEmailAddresses() const;
    // 0 no subject-alternative-name extension, 1 one not critical, 2 a critical one.
    unsigned subjectAlternativeNameCriticality() const;
    QString fingerPrintSHA1() const;
    QString completeInfo() const;

    // The S/MIME operations the key usage allows: 1 signing, 2 encryption, 3 both.
    unsigned allowedSMimeOperations() const;
    // The certificate belongs to the address (ignoring case): with a critical alternative-name
    // extension only its addresses count; otherwise those and the subject's emailAddress entry.
    bool subjectEmailMatchesEmailAddress(const QString& address) const;
    bool isCurrentDateBetweenNotBeforeNotAfterDates() const;
    // The date test, then the address test.
    bool checkCertForBasicConstraintsWithEmailAdress(const QString& address) const;
    // Its basic constraints set the CA flag.
    bool isRootCert() const;

private:
    explicit CertificateWrapper(X509* owned);
    void computeSubject() const;
    void computeIssuer() const;
    void computePublicKey() const;
    void computeExtensions() const;

    X509* certificate_;
    struct Names {
        QString commonName, emailAddress, countryName;
    };
    mutable std::optional<QString> version_, serialNumber_, validFrom_, validTo_, signatureAlgorithm_,
        signatureKey_, publicKeyAlgorithm_, fingerPrint_, completeInfo_;
    mutable std::optional<Names> subject_, issuer_;
    struct PublicKey {
        QString bitcount, modulus, exponent;
    };
    mutable std::optional<PublicKey> publicKey_;
    struct Extensions {
        QString keyUsage, extendedKeyUsage;
        bool keyUsageCritical = false, extendedKeyUsageCritical = false;
        QStringList alternativeAddresses;
        unsigned alternativeNameCriticality = 0;
    };
    mutable std::optional<Extensions> extensions_;
};

// DER conversions of certificates (CertificateWrapper.cpp), and the opening of a PKCS #12
// container for import with the mapping of OpenSSL's verification codes (SMIMECertsHandler.cpp).
class SMimeUtils {
public:
    // The DER bytes; empty (logged) for a certificate that encodes to nothing.
    static QByteArray dataFromX509Cert(const X509* certificate);
    // A certificate owned by the caller, or null.
    static X509* X509CertFromData(const QByteArray& data);

    // The container's certificate, or null when it cannot be opened with the password or lacks a
    // certificate or a private key.
    static std::shared_ptr<CertificateWrapper>
    certificateWrapperFromImportedCertificateData(const QByteArray& data, const QString& password);
    // 0 accepted (the allowed operations handed out), 1 the container cannot be opened or lacks a
    // certificate or key, 2 the certificate does not belong to the address.
    static int verifyCertForImport(const QByteArray& data, const QString& password,
                                   const QString& emailAddress, unsigned* allowedSMimeOperations);
    static void logCertsInCertStack(const STACK_OF(X509) * stack);
    // 26 (invalid purpose) gives 13, 20 (unable to get local issuer) gives 14, anything else 4.
    static qint64 tekuMailErrorCodeForOpenSSLX509VerifyCertErrorCode(int code);
};
