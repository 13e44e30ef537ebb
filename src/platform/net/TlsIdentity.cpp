/*
 * Decodes certificates and client identities with OpenSSL and wraps the resulting objects in
 * shared pointers that release them through OpenSSL's own free functions. Bytes that cannot be
 * decoded come back as an error Result. Both factories empty the thread's OpenSSL error queue
 * after parsing, since a stale entry there could be taken for the failure of a later TLS call.
 */
#include "platform/net/TlsIdentity.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

using namespace Qt::StringLiterals;

namespace net {

namespace {
// Takes over the caller's reference: the caller must not free the certificate afterwards.
std::shared_ptr<X509> wrap(X509* cert) {
    return std::shared_ptr<X509>(cert, X509_free);
}

fnd::Error securityError(qint64 code, const QString& description) {
    return fnd::Error::withDescription(QString::fromUtf16(kSecurityErrorDomain), code, description);
}
} // namespace

fnd::Result<Certificate> Certificate::fromData(const QByteArray& data) {
    const unsigned char* der = reinterpret_cast<const unsigned char*>(data.constData());
    // d2i_X509 advances `der`, not `data`, so the PEM attempt below still starts at the first
    // byte. PEM input fails here first, and that expected error is cleared.
    X509* cert = d2i_X509(nullptr, &der, data.size());
    if (!cert) {
        ERR_clear_error();
        BIO* bio = BIO_new_mem_buf(data.constData(), static_cast<int>(data.size()));
        cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
        BIO_free(bio);
    }
    ERR_clear_error();
    if (!cert)
        return securityError(-26275, u"The certificate could not be decoded"_s);
    return Certificate(wrap(cert));
}

QString Certificate::subjectSummary() const {
    BIO* bio = BIO_new(BIO_s_mem());
    X509_NAME_print_ex(bio, X509_get_subject_name(cert_.get()), 0, XN_FLAG_RFC2253);
    char* text = nullptr;
    const long length = BIO_get_mem_data(bio, &text);
    // `text` points into the BIO's memory and has no terminating zero, so it is copied by length
    // before the BIO is freed.
    QString result = QString::fromUtf8(text, length);
    BIO_free(bio);
    return result;
}

fnd::Result<std::shared_ptr<ClientIdentity>> ClientIdentity::fromPkcs12(const QByteArray& data,
                                                                        const QString& passphrase) {
    const unsigned char* der = reinterpret_cast<const unsigned char*>(data.constData());
    PKCS12* p12 = d2i_PKCS12(nullptr, &der, data.size());
    if (!p12) {
        ERR_clear_error();
        return securityError(-26275, u"The PKCS #12 data could not be decoded"_s);
    }
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    STACK_OF(X509)* ca = nullptr;
    const QByteArray pass = passphrase.toUtf8();
    const int ok = PKCS12_parse(p12, pass.constData(), &key, &cert, &ca);
    PKCS12_free(p12);
    ERR_clear_error();
    if (!ok || !key || !cert) {
        // The parse may have set some of these and not others; the free functions accept null.
        EVP_PKEY_free(key);
        X509_free(cert);
        sk_X509_pop_free(ca, X509_free);
        return securityError(-25293, u"The PKCS #12 passphrase is wrong or the data holds no identity"_s);
    }
    std::vector<Certificate> chain;
    for (int i = 0; ca && i < sk_X509_num(ca); ++i) {
        X509* extra = sk_X509_value(ca, i);
        // sk_X509_pop_free below drops one reference of each certificate, so the chain takes its
        // own first.
        X509_up_ref(extra);
        chain.push_back(Certificate(wrap(extra)));
    }
    sk_X509_pop_free(ca, X509_free);
    return std::shared_ptr<ClientIdentity>(new ClientIdentity(std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free),
                                                              Certificate(wrap(cert)), std::move(chain)));
}

} // namespace net
