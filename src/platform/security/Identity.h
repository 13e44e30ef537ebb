// A client identity: a certificate with its private key (and any chain), as PKCS#12 bytes.
//
// The bytes are checked when the identity is made: they must parse and hold both a certificate and
// a private key that belong together. The HTTP layer hands the PKCS#12 bytes to the TLS library.
#pragma once

#include "platform/foundation/Error.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <memory>

namespace sec {

class Identity {
public:
    // The identity in `pkcs12`, protected by `passphrase` (empty for none); an error in
    // kKeychainErrorDomain (kErrSecDecode) when the bytes are no usable identity.
    static fnd::Result<std::shared_ptr<const Identity>> fromPkcs12(const QByteArray& pkcs12,
                                                                   const QString& passphrase = {});
    ~Identity();

    const QByteArray& pkcs12() const { return pkcs12_; }
    const QString& passphrase() const { return passphrase_; }
    // The certificate, DER-encoded.
    const QByteArray& certificateDer() const { return certificateDer_; }
    // The certificate's subject as one line ("CN=..., O=...").
    const QString& subjectSummary() const { return subject_; }

private:
    Identity() = default;
    QByteArray pkcs12_;
    QString passphrase_;
    QByteArray certificateDer_;
    QString subject_;
};

} // namespace sec
