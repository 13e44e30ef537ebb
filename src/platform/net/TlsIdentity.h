// Certificates and client identities for TLS (the platform's security identity stand-in).
//
// A `ClientIdentity` is a private key with its certificate, presented when a server asks for a
// client certificate; `Certificate`s are further certificates sent after it (the chain).
#pragma once

#include "platform/foundation/Error.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <memory>
#include <vector>

struct x509_st;
struct evp_pkey_st;

namespace net {

inline constexpr auto kSecurityErrorDomain = u"NSOSStatusErrorDomain";

class Certificate {
public:
    // A certificate from PEM or DER bytes; an error (OSStatus -26275, decode failed) otherwise.
    static fnd::Result<Certificate> fromData(const QByteArray& data);

    // The subject as one line ("CN=...,O=...").
    QString subjectSummary() const;
    x509_st* handle() const { return cert_.get(); }

private:
    explicit Certificate(std::shared_ptr<x509_st> cert)
        : cert_(std::move(cert)) {}
    friend class ClientIdentity;
    std::shared_ptr<x509_st> cert_;
};

class ClientIdentity {
public:
    // An identity from PKCS #12 bytes and their passphrase. A wrong passphrase gives OSStatus -25293
    // (authentication failed), unreadable bytes -26275 (decode failed).
    static fnd::Result<std::shared_ptr<ClientIdentity>> fromPkcs12(const QByteArray& data,
                                                                   const QString& passphrase);

    const Certificate& certificate() const { return certificate_; }
    // The certificates that came with it in the PKCS #12 file.
    const std::vector<Certificate>& chain() const { return chain_; }
    evp_pkey_st* privateKey() const { return key_.get(); }

private:
    ClientIdentity(std::shared_ptr<evp_pkey_st> key, Certificate certificate, std::vector<Certificate> chain)
        : key_(std::move(key))
        , certificate_(std::move(certificate))
        , chain_(std::move(chain)) {}
    std::shared_ptr<evp_pkey_st> key_;
    Certificate certificate_;
    std::vector<Certificate> chain_;
};

} // namespace net
