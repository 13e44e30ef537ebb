// Whether a certificate may be used for an S/MIME operation: a signer's certificate when a message
// is signed or a signature verified, each recipient's certificate before a message is encrypted.
//
// Validation runs in two stages. The trust stage builds and verifies the chain with OpenSSL's own
// verification against the system's anchors (Debian's ca-certificates) and a folder of extra
// anchors and CRLs named by the user default kSMimeTrustAnchorsFolderKey; the supplied certificates
// serve only as untrusted intermediates, and a certificate revoked by a CRL of that folder fails.
// The OpenSSL stage then checks the chain the trust stage built for the S/MIME purpose of the
// operation (verification type 1 signing, 2 encryption, 3 both). Errors come in the domains of
// SMimeErrors.h (General, OpenSSL and trust-evaluation validation) and are logged when made.
#pragma once

#include "platform/foundation/Error.h"
#include "smime/OpenSslHandles.h"

#include <QtCore/QString>

// The user default naming the folder of extra trust anchors and CRLs (PEM or DER files).
inline const QString kSMimeTrustAnchorsFolderKey = QStringLiteral("SMimeTrustAnchorsFolder");

// Trust results of the trust stage (the values the rest of the library reads).
enum SMimeTrustResult : qint64 {
    SMimeTrustProceed = 1,
    SMimeTrustRecoverableFailure = 5, // unknown issuer, expired, not yet valid
    SMimeTrustFatalFailure = 6,       // revoked, bad signature, malformed
};

class SMIMECertsHandler {
public:
    // A signer's certificate for the address: address test, no authority, then both stages; a
    // failed trust stage is reported as expired (General 3) when today lies outside its dates.
    static bool validateChainWithEmail(const QString& emailAddress, X509* certificate,
                                       STACK_OF(X509) * helperCertsForVerification, unsigned verifyType,
                                       fnd::Error* error);
    // One certificate, both stages, no address test.
    static bool validateChain(X509* certificate, STACK_OF(X509) * otherChainCerts, unsigned verifyType,
                              fnd::Error* error);
    // Every certificate of the stack (false for none, the error then untouched); stops at the first
    // failure.
    static bool validateChains(STACK_OF(X509) * certificates, STACK_OF(X509) * otherChainCerts,
                               unsigned verifyType, fnd::Error* error);
};

// The trust stage: one object per validation.
class TrustStoreSMIMECertsHandler {
public:
    // `emailAddress` is used in log lines only. On success `completeChain` holds every certificate
    // of the verified chain above the leaf, up to and including the anchor.
    bool verify(const QString& emailAddress, X509* certificate, STACK_OF(X509) * helperCerts,
                ossl::CertStackPtr* completeChain, fnd::Error* error);
    bool verify(X509* certificate, STACK_OF(X509) * otherCerts, ossl::CertStackPtr* completeChain,
                fnd::Error* error);
    // The store of the system's anchors plus the folder's anchors and CRLs.
    static ossl::StorePtr newAnchorStore(bool* hasRevocationLists);
    // The trust result of an OpenSSL verification error.
    static qint64 trustResultForVerifyError(int code);

private:
    bool evaluate(X509* certificate, STACK_OF(X509) * helperCerts, ossl::CertStackPtr* completeChain,
                  fnd::Error* error);
};

// The OpenSSL stage.
class OpenSSLSMIMECertsHandler {
public:
    static bool verify(X509* certificate, STACK_OF(X509) * completeChain, unsigned verifyType,
                       fnd::Error* error);
    static bool validate(X509_STORE_CTX* context, int purpose, fnd::Error* error);
    // A new store holding every certificate of the chain as trusted.
    static ossl::StorePtr newCertsStoreFromChain(STACK_OF(X509) * chain, fnd::Error* error);
};
