/*
 * Turns PKCS#12 bytes and a passphrase into a shared, read-only Identity, or into a kErrSecDecode
 * error that tells which check failed. The container is decoded, opened with the passphrase and
 * its key matched to its certificate before an object is made. The object keeps the given bytes
 * and passphrase as they are, and the DER certificate and subject line are derived once, here.
 */
#include "platform/security/Identity.h"

#include "platform/security/Keychain.h"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

namespace sec {

Identity::~Identity() {
    if (!pkcs12_.isEmpty()) {
        pkcs12_.detach();
        OPENSSL_cleanse(pkcs12_.data(), static_cast<size_t>(pkcs12_.size()));
    }
}

fnd::Result<std::shared_ptr<const Identity>> Identity::fromPkcs12(const QByteArray& pkcs12,
                                                                  const QString& passphrase) {
    const auto invalid = [](const QString& why) { return keychainError(kErrSecDecode, why); };
    if (pkcs12.isEmpty())
        return invalid(QStringLiteral("The identity is empty"));
    // d2i_PKCS12 advances the pointer it is given past what it has read, so it gets a variable of
    // its own.
    const auto* bytes = reinterpret_cast<const unsigned char*>(pkcs12.constData());
    std::unique_ptr<PKCS12, decltype(&PKCS12_free)> container(d2i_PKCS12(nullptr, &bytes, pkcs12.size()),
                                                              PKCS12_free);
    if (!container)
        return invalid(QStringLiteral("The identity is not PKCS#12 data"));
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    STACK_OF(X509)* chain = nullptr;
    const QByteArray pass = passphrase.toUtf8();
    const int parsed = PKCS12_parse(container.get(), pass.constData(), &key, &certificate, &chain);
    // The owners take over before the result is looked at, so every return below frees what was
    // parsed. The chain is dropped: it is still in the kept bytes.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> keyHolder(key, EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> certificateHolder(certificate, X509_free);
    sk_X509_pop_free(chain, X509_free);
    if (parsed != 1)
        return invalid(QStringLiteral("The identity cannot be opened with its passphrase"));
    if (!key || !certificate)
        return invalid(QStringLiteral("The identity lacks its certificate or its private key"));
    if (X509_check_private_key(certificate, key) != 1)
        return invalid(QStringLiteral("The identity's private key does not belong to its certificate"));

    auto identity = std::shared_ptr<Identity>(new Identity());
    identity->pkcs12_ = pkcs12;
    identity->passphrase_ = passphrase;
    unsigned char* der = nullptr;
    const int derLength = i2d_X509(certificate, &der);
    if (derLength > 0) {
        identity->certificateDer_ = QByteArray(reinterpret_cast<const char*>(der), derLength);
        OPENSSL_free(der);
    }
    std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), BIO_free);
    // Without ASN1_STRFLGS_ESC_MSB an "é" stays UTF-8 for fromUtf8 instead of becoming \C3\A9. If
    // printing fails, the subject stays empty and the identity is still returned.
    if (out && X509_NAME_print_ex(out.get(), X509_get_subject_name(certificate), 0,
                                  XN_FLAG_ONELINE & ~ASN1_STRFLGS_ESC_MSB) >= 0) {
        char* text = nullptr;
        const long length = BIO_get_mem_data(out.get(), &text);
        identity->subject_ = QString::fromUtf8(text, static_cast<qsizetype>(length));
    }
    return std::shared_ptr<const Identity>(std::move(identity));
}

} // namespace sec
