// Owning handles for the OpenSSL values the S/MIME library passes around, and the small helpers
// that read OpenSSL's error queue and memory BIOs.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <memory>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

namespace ossl {

struct Free {
    void operator()(X509* value) const { X509_free(value); }
    void operator()(EVP_PKEY* value) const { EVP_PKEY_free(value); }
    void operator()(BIO* value) const { BIO_free(value); }
    void operator()(CMS_ContentInfo* value) const { CMS_ContentInfo_free(value); }
    void operator()(PKCS7* value) const { PKCS7_free(value); }
    void operator()(PKCS12* value) const { PKCS12_free(value); }
    void operator()(X509_STORE* value) const { X509_STORE_free(value); }
    void operator()(X509_STORE_CTX* value) const { X509_STORE_CTX_free(value); }
    void operator()(STACK_OF(X509) * value) const { sk_X509_pop_free(value, X509_free); }
};

using X509Ptr = std::unique_ptr<X509, Free>;
using KeyPtr = std::unique_ptr<EVP_PKEY, Free>;
using BioPtr = std::unique_ptr<BIO, Free>;
using CmsPtr = std::unique_ptr<CMS_ContentInfo, Free>;
using Pkcs7Ptr = std::unique_ptr<PKCS7, Free>;
using Pkcs12Ptr = std::unique_ptr<PKCS12, Free>;
using StorePtr = std::unique_ptr<X509_STORE, Free>;
using StoreCtxPtr = std::unique_ptr<X509_STORE_CTX, Free>;
// A stack that owns its certificates.
using CertStackPtr = std::unique_ptr<STACK_OF(X509), Free>;

// A new stack holding copies (new references) of every certificate of `stack` (none gives an empty
// stack).
CertStackPtr copyStack(const STACK_OF(X509) * stack);
// A read-only memory BIO over `data` (which must outlive it).
BioPtr readOnlyBio(const QByteArray& data);
// Everything written to a memory BIO.
QByteArray bioContents(BIO* bio);
// The first queued error's code (0 when none) and its reason text (never fails for lack of one).
unsigned long firstErrorCode();
QString reasonText(unsigned long code);
// The queued errors, one per line, for logs; the queue is emptied.
QString drainErrors();

} // namespace ossl
