/*
 * Shares certificates by reference count, wraps byte arrays in memory BIOs and turns OpenSSL's
 * error queue into codes and text, either peeking at its oldest entry or emptying it.
 */
#include "smime/OpenSslHandles.h"

#include <openssl/err.h>

namespace ossl {

CertStackPtr copyStack(const STACK_OF(X509) * stack) {
    CertStackPtr copy(sk_X509_new_null());
    for (int i = 0; stack && copy && i < sk_X509_num(stack); ++i) {
        X509* certificate = sk_X509_value(stack, i);
        // The stack frees its members, so each one needs a reference of its own; a failed push
        // gives that reference back.
        if (X509_up_ref(certificate) == 1 && sk_X509_push(copy.get(), certificate) <= 0)
            X509_free(certificate);
    }
    return copy;
}

BioPtr readOnlyBio(const QByteArray& data) {
    return BioPtr(BIO_new_mem_buf(data.constData(), static_cast<int>(data.size())));
}

QByteArray bioContents(BIO* bio) {
    if (!bio)
        return {};
    char* bytes = nullptr;
    const long length = BIO_get_mem_data(bio, &bytes);
    if (length <= 0 || !bytes)
        return {};
    return QByteArray(bytes, length);
}

unsigned long firstErrorCode() {
    // Peeking leaves the queue whole, so drainErrors can still log it afterwards.
    return ERR_peek_error();
}

QString reasonText(unsigned long code) {
    const char* reason = code ? ERR_reason_error_string(code) : nullptr;
    if (reason)
        return QString::fromUtf8(reason);
    return code ? QStringLiteral("OpenSSL error %1").arg(code) : QStringLiteral("unknown OpenSSL failure");
}

QString drainErrors() {
    QString text;
    while (const unsigned long code = ERR_get_error()) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        text += QString::fromUtf8(buffer);
    }
    return text;
}

} // namespace ossl
