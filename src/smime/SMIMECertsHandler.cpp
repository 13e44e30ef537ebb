/*
 * Decides in two stages whether a certificate may be used for S/MIME. The trust stage builds a
 * path through the helper certificates to an anchor from OpenSSL's default paths or a configured
 * folder, and hands out the issuers above the leaf. The second stage puts just those issuers in a
 * new store and verifies the leaf again, this time for signing or encryption. The order matters,
 * because the second store trusts whatever it is given. The import helpers at the end use the
 * address test but not these stages.
 */
#include "smime/SMIMECertsHandler.h"

#include "logging/TvnLog.h"
#include "platform/foundation/UserDefaults.h"
#include "smime/CertificateWrapper.h"
#include "smime/SMIMECoder.h"
#include "smime/SMimeErrors.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

namespace {

// Numbers in this domain are separate from those of the other two: 4 here means that the trust
// evaluation could not complete, while 4 from the OpenSSL stage is a verification error without
// its own mapping.
fnd::Error generalError(qint64 code, const QString& text) {
    return SMIMECertsHandlingError::prepareAndLogErrorWithDomain(kGeneralCertValidationErrorDomain, code,
                                                                 text);
}

QString oneLineSubject(X509* certificate) {
    char buffer[512];
    X509_NAME_oneline(X509_get_subject_name(certificate), buffer, sizeof buffer);
    return QString::fromUtf8(buffer);
}

// A missing CRL is no failure: only the CRLs of the anchors folder are consulted.
int ignoreMissingRevocationLists(int ok, X509_STORE_CTX* context) {
    // Returning 1 tells OpenSSL to carry on, and the error is reset so that it does not linger in
    // the context. Any other failure, such as a revoked certificate, keeps its 0 and is refused.
    if (!ok && X509_STORE_CTX_get_error(context) == X509_V_ERR_UNABLE_TO_GET_CRL) {
        X509_STORE_CTX_set_error(context, X509_V_OK);
        return 1;
    }
    return ok;
}

// Adds the certificates and CRLs of one PEM or DER file.
void addAnchorFile(X509_STORE* store, const QString& path, bool* hasRevocationLists) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.read(4 * 1024 * 1024);
    // The BIO reads straight from bytes without copying, so bytes is declared first and outlives
    // it.
    ossl::BioPtr bio = ossl::readOnlyBio(bytes);
    if (!bio)
        return;
    // The marker picks the format: a PEM file may carry many certificates and CRLs, while DER is
    // taken as one certificate or else one CRL.
    if (bytes.contains("-----BEGIN")) {
        STACK_OF(X509_INFO)* infos = PEM_X509_INFO_read_bio(bio.get(), nullptr, nullptr, nullptr);
        for (int i = 0; infos && i < sk_X509_INFO_num(infos); ++i) {
            const X509_INFO* info = sk_X509_INFO_value(infos, i);
            if (info->x509)
                X509_STORE_add_cert(store, info->x509);
            if (info->crl) {
                X509_STORE_add_crl(store, info->crl);
                *hasRevocationLists = true;
            }
        }
        sk_X509_INFO_pop_free(infos, X509_INFO_free);
    } else {
        const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
        if (ossl::X509Ptr certificate{d2i_X509(nullptr, &data, static_cast<long>(bytes.size()))}) {
            X509_STORE_add_cert(store, certificate.get());
        } else {
            // A d2i call may move the pointer it is given, so the second attempt starts again from
            // the first byte.
            data = reinterpret_cast<const unsigned char*>(bytes.constData());
            if (X509_CRL* crl = d2i_X509_CRL(nullptr, &data, static_cast<long>(bytes.size()))) {
                X509_STORE_add_crl(store, crl);
                X509_CRL_free(crl);
                *hasRevocationLists = true;
            }
        }
    }
    // A DER CRL, for instance, leaves the errors of the failed certificate attempt in the queue;
    // they must not be taken for a later failure.
    ERR_clear_error();
}

} // namespace

// ---- SMIMECertsHandler ----

bool SMIMECertsHandler::validateChainWithEmail(const QString& emailAddress, X509* certificate,
                                               STACK_OF(X509) * helperCertsForVerification,
                                               unsigned verifyType, fnd::Error* error) {
    // The tests on the leaf alone come before any chain is built, each with its own code: 1 for no
    // address, 2 for a certificate that is null or does not match the address, 12 for a
    // certificate authority.
    if (emailAddress.isEmpty()) {
        fnd::setError(error, generalError(1, QStringLiteral("Invalid e-mail.")));
        return false;
    }
    const auto wrapper = CertificateWrapper::withX509Certificate(certificate);
    if (!wrapper || !wrapper->subjectEmailMatchesEmailAddress(emailAddress)) {
        fnd::setError(error, generalError(2, QStringLiteral("Unmatched email address.")));
        return false;
    }
    if (wrapper->isRootCert()) {
        fnd::setError(
            error, generalError(12, QStringLiteral("A certificate authority cannot sign S/MIME messages.")));
        return false;
    }
    ossl::CertStackPtr chain;
    fnd::Error trustError;
    TrustStoreSMIMECertsHandler trust;
    if (trust.verify(emailAddress, certificate, helperCertsForVerification, &chain, &trustError) && chain)
        return OpenSSLSMIMECertsHandler::verify(certificate, chain.get(), verifyType, error);
    // A leaf outside its validity dates gets code 3 in place of whatever the trust stage reported.
    // An expired issuer above a current leaf keeps the trust error.
    if (!wrapper->isCurrentDateBetweenNotBeforeNotAfterDates())
        trustError = generalError(3, QStringLiteral("SMime cert expired"));
    fnd::setError(error, trustError);
    return false;
}

// Runs the same two stages without an address, so the address and certificate authority tests do
// not apply and an expired leaf keeps the trust stage's error.
bool SMIMECertsHandler::validateChain(X509* certificate, STACK_OF(X509) * otherChainCerts,
                                      unsigned verifyType, fnd::Error* error) {
    ossl::CertStackPtr chain;
    fnd::Error trustError;
    TrustStoreSMIMECertsHandler trust;
    if (trust.verify(certificate, otherChainCerts, &chain, &trustError) && chain)
        return OpenSSLSMIMECertsHandler::verify(certificate, chain.get(), verifyType, error);
    fnd::setError(error, trustError);
    return false;
}

bool SMIMECertsHandler::validateChains(STACK_OF(X509) * certificates, STACK_OF(X509) * otherChainCerts,
                                       unsigned verifyType, fnd::Error* error) {
    // No certificates counts as invalid, and error is left as it was.
    if (!certificates || sk_X509_num(certificates) == 0)
        return false;
    for (int i = 0; i < sk_X509_num(certificates); ++i) {
        X509* certificate = sk_X509_value(certificates, i);
        // Kept locally so that the reason can be logged before it is passed on. The first invalid
        // certificate ends the loop, and those after it are not looked at.
        fnd::Error failure;
        if (!validateChain(certificate, otherChainCerts, verifyType, &failure)) {
            TVN_LOG(TVNLOG_WARNING, u"Certificate %s is not valid. Reason: %@", oneLineSubject(certificate),
                    failure.localizedDescription());
            fnd::setError(error, failure);
            return false;
        }
    }
    return true;
}

// ---- TrustStoreSMIMECertsHandler ----

ossl::StorePtr TrustStoreSMIMECertsHandler::newAnchorStore(bool* hasRevocationLists) {
    *hasRevocationLists = false;
    ossl::StorePtr store(X509_STORE_new());
    if (!store)
        return store;
    X509_STORE_set_default_paths(store.get());
    const auto folder = fnd::UserDefaults::standardUserDefaults().stringForKey(kSMimeTrustAnchorsFolderKey);
    // The folder adds to the default anchors and does not replace them. Without one,
    // hasRevocationLists stays false, which leaves revocation checking off in evaluate.
    if (folder && !folder->isEmpty()) {
        const QDir directory(*folder);
        for (const QString& name : directory.entryList(QDir::Files | QDir::Readable, QDir::Name))
            addAnchorFile(store.get(), directory.filePath(name), hasRevocationLists);
    }
    ERR_clear_error();
    return store;
}

// Missing issuers, untrusted roots, chain length and dates count as recoverable, so 10
// (certificate has expired) gives SMimeTrustRecoverableFailure, while 23 (certificate revoked)
// falls to the default and is fatal. A new OpenSSL code is therefore fatal until it is listed
// here.
qint64 TrustStoreSMIMECertsHandler::trustResultForVerifyError(int code) {
    switch (code) {
    case X509_V_OK:
        return SMimeTrustProceed;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_CHAIN_TOO_LONG:
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_CRL_HAS_EXPIRED:
    case X509_V_ERR_CRL_NOT_YET_VALID:
        return SMimeTrustRecoverableFailure;
    default: // revoked, bad signatures, malformed certificates and anything else
        return SMimeTrustFatalFailure;
    }
}

// Both overloads only add logging around evaluate. The address appears in the log lines but has no
// part in the decision, so the caller must test it separately.
bool TrustStoreSMIMECertsHandler::verify(const QString& emailAddress, X509* certificate,
                                         STACK_OF(X509) * helperCerts, ossl::CertStackPtr* completeChain,
                                         fnd::Error* error) {
    TVN_LOG(TVNLOG_INFO, u"Start Apple API S/MIME certificate validation for: %@", emailAddress);
    const bool succeeded = evaluate(certificate, helperCerts, completeChain, error);
    if (succeeded)
        TVN_LOG(TVNLOG_INFO, u"Apple API S/MIME certificate validation for %@ finished successfully.",
                emailAddress);
    else
        TVN_LOG(TVNLOG_WARNING, u"Apple API S/MIME certificate validation for %@ finished with error",
                emailAddress);
    return succeeded;
}

bool TrustStoreSMIMECertsHandler::verify(X509* certificate, STACK_OF(X509) * otherCerts,
                                         ossl::CertStackPtr* completeChain, fnd::Error* error) {
    TVN_LOG(TVNLOG_DETAIL, u"Start Apple API S/MIME certificate validation");
    const bool succeeded = evaluate(certificate, otherCerts, completeChain, error);
    if (succeeded)
        TVN_LOG(TVNLOG_DETAIL, u"Apple API S/MIME certificate validation finished successfully.");
    else
        TVN_LOG(TVNLOG_WARNING, u"Apple API S/MIME certificate validation finished with error.");
    return succeeded;
}

// completeChain must not be null; it is written only on success and then holds at least one
// certificate. A check that cannot be carried out is reported in the general domain, a refusal of
// the certificate in the trust evaluation domain with the trust result as its code.
bool TrustStoreSMIMECertsHandler::evaluate(X509* certificate, STACK_OF(X509) * helperCerts,
                                           ossl::CertStackPtr* completeChain, fnd::Error* error) {
    TVN_LOG(TVNLOG_DETAIL, u"Number of helper certs obtained :- %d",
            helperCerts ? sk_X509_num(helperCerts) : 0);
    if (!certificate) {
        fnd::setError(error, generalError(6, QStringLiteral("Failed to process leaf certificate.")));
        return false;
    }
    for (int i = 0; helperCerts && i < sk_X509_num(helperCerts); ++i) {
        const auto helper = CertificateWrapper::withX509Certificate(sk_X509_value(helperCerts, i));
        TVN_LOG(TVNLOG_INFO,
                u"Adding helper cert to certificate group for Apple SMime verification-subject name-%@",
                helper ? helper->subjectCommonName() : QString());
    }
    bool hasRevocationLists = false;
    ossl::StorePtr store = newAnchorStore(&hasRevocationLists);
    ossl::StoreCtxPtr context(X509_STORE_CTX_new());
    if (!store || !context) {
        fnd::setError(error,
                      generalError(5, QStringLiteral("Failed to create a trust management object based on "
                                                     "certificates and policies")));
        return false;
    }
    // The helper certificates are passed as untrusted: they can fill the gap between the leaf and
    // an anchor but do not become anchors themselves.
    if (X509_STORE_CTX_init(context.get(), store.get(), certificate, helperCerts) != 1) {
        fnd::setError(error, generalError(4, QStringLiteral("Trust evaluation cannot complete.")));
        return false;
    }
    // CRL_CHECK alone covers the leaf, and CRL_CHECK_ALL extends it to the whole chain. Without
    // the callback, a single CRL in the folder would cause chains to be refused whenever another
    // issuer's CRL is not found.
    if (hasRevocationLists) {
        X509_STORE_CTX_set_flags(context.get(), X509_V_FLAG_CRL_CHECK | X509_V_FLAG_CRL_CHECK_ALL);
        X509_STORE_CTX_set_verify_cb(context.get(), ignoreMissingRevocationLists);
    }
    // 1 is a verified chain, 0 a refusal explained by the context's error, and a negative value a
    // check that could not be run, which is reported as code 4 and not as a verdict on the
    // certificate.
    const int verified = X509_verify_cert(context.get());
    const int code = verified == 1 ? X509_V_OK : X509_STORE_CTX_get_error(context.get());
    ERR_clear_error();
    if (verified < 0) {
        fnd::setError(error, generalError(4, QStringLiteral("Trust evaluation cannot complete.")));
        return false;
    }
    const qint64 trustResult = trustResultForVerifyError(code);
    if (verified != 1 || trustResult != SMimeTrustProceed) {
        TVN_LOG(TVNLOG_INFO, u"Trust evaluation refused the certificate: %s",
                X509_verify_cert_error_string(code));
        fnd::setError(error, SMIMECertsHandlingError::prepareAndLogErrorWithDomain(
                                 kTrustEvaluationCertValidationErrorDomain, trustResult,
                                 QStringLiteral("Certificate validation error.")));
        return false;
    }
    // The chain this verification built: the leaf first, the anchor last.
    ossl::CertStackPtr built(X509_STORE_CTX_get1_chain(context.get()));
    ossl::CertStackPtr above(sk_X509_new_null());
    if (!built || !above) {
        fnd::setError(error, generalError(6, QStringLiteral("Failed to copy intermediate certificates.")));
        return false;
    }
    // Starting at 1 leaves out the leaf: a built chain of leaf, intermediate and root gives
    // intermediate and root, a count of 2. Both stacks release their members when freed, so each
    // shared certificate takes another reference before the push.
    for (int i = 1; i < sk_X509_num(built.get()); ++i) {
        X509* member = sk_X509_value(built.get(), i);
        if (X509_up_ref(member) != 1 || sk_X509_push(above.get(), member) <= 0) {
            fnd::setError(error,
                          generalError(6, QStringLiteral("Failed to copy intermediate certificates.")));
            return false;
        }
    }
    // Without this the second stage would get an empty store and could not verify a certificate
    // that has just been accepted.
    if (sk_X509_num(above.get()) == 0) {
        // A self-issued leaf that is itself an anchor: the chain is that certificate.
        if (X509_up_ref(certificate) != 1 || sk_X509_push(above.get(), certificate) <= 0) {
            fnd::setError(error, generalError(6, QStringLiteral("Failed to find trusted anchor.")));
            return false;
        }
    }
    TVN_LOG(TVNLOG_INFO, u"Certificate chain built succesfully, number of certs in cert stack -%d",
            sk_X509_num(above.get()));
    SMimeUtils::logCertsInCertStack(above.get());
    *completeChain = std::move(above);
    return true;
}

// ---- OpenSSLSMIMECertsHandler ----

ossl::StorePtr OpenSSLSMIMECertsHandler::newCertsStoreFromChain(STACK_OF(X509) * chain, fnd::Error* error) {
    if (!chain) {
        fnd::setError(error, generalError(10, QStringLiteral("Certificate stack is NULL.")));
        return nullptr;
    }
    ossl::StorePtr store(X509_STORE_new());
    if (!store) {
        fnd::setError(error, generalError(9, QStringLiteral("Failed to create OpenSSL store.")));
        return nullptr;
    }
    // Everything added here becomes trusted, so the chain must come from a successful trust stage.
    // The store takes its own references and the chain stays the caller's.
    for (int i = sk_X509_num(chain) - 1; i >= 0; --i)
        X509_STORE_add_cert(store.get(), sk_X509_value(chain, i));
    // Every member was verified up to an anchor by the trust stage; one that is not self-signed
    // (an anchor of the folder that is itself an intermediate) may end the chain.
    X509_STORE_set_flags(store.get(), X509_V_FLAG_PARTIAL_CHAIN);
    return store;
}

// The context must be freshly initialised, since it serves for one X509_verify_cert run. The
// purpose makes OpenSSL check that the key usages fit signing or encryption, which the trust stage
// does not ask for; a leaf that does not fit comes back as 26 and is reported as 13.
bool OpenSSLSMIMECertsHandler::validate(X509_STORE_CTX* context, int purpose, fnd::Error* error) {
    if (X509_STORE_CTX_set_purpose(context, purpose) < 1) {
        fnd::setError(error, generalError(8, QStringLiteral("Unable to set S/MIME validation purpose.")));
        return false;
    }
    if (X509_verify_cert(context) >= 1) {
        TVN_LOG(TVNLOG_INFO, u"OpenSSL X509_verify_cert returned success.");
        return true;
    }
    const int code = X509_STORE_CTX_get_error(context);
    ERR_clear_error();
    fnd::setError(error, SMIMECertsHandlingError::prepareAndLogErrorWithDomain(
                             kOpenSSLCertValidationErrorDomain,
                             SMimeUtils::tekuMailErrorCodeForOpenSSLX509VerifyCertErrorCode(code),
                             QString::fromUtf8(X509_verify_cert_error_string(code))));
    return false;
}

// completeChain holds the issuers from the trust stage. verifyType follows the numbering of
// allowedSMimeOperations: 1 signing, 2 encryption, 3 both; a value other than 1 or 3 is checked
// for encryption.
bool OpenSSLSMIMECertsHandler::verify(X509* certificate, STACK_OF(X509) * completeChain, unsigned verifyType,
                                      fnd::Error* error) {
    TVN_LOG(TVNLOG_DETAIL, u"Start OpenSSL API S/MIME certificate validation.");
    ossl::StoreCtxPtr context(X509_STORE_CTX_new());
    if (!context) {
        fnd::setError(error, generalError(9, QStringLiteral("Failed to instantiate OpenSSL store.")));
        TVN_LOG(TVNLOG_WARNING, u"OpenSSL API S/MIME certificate validation failed.");
        return false;
    }
    const ossl::StorePtr store = newCertsStoreFromChain(completeChain, error);
    if (!store) {
        TVN_LOG(TVNLOG_WARNING, u"OpenSSL API S/MIME certificate validation failed.");
        return false;
    }
    if (X509_STORE_CTX_init(context.get(), store.get(), certificate, nullptr) != 1) {
        fnd::setError(error, generalError(9, QStringLiteral("Failed to initialize OpenSSL store.")));
        TVN_LOG(TVNLOG_WARNING, u"OpenSSL API S/MIME certificate validation failed.");
        return false;
    }
    fnd::Error failure;
    bool succeeded = false;
    if (verifyType == 3) {
        succeeded = validate(context.get(), X509_PURPOSE_SMIME_SIGN, &failure);
        if (succeeded) {
            // The first run leaves its chain and result in the context, so the second purpose
            // needs a cleanup and a new init; the store is reused. A certificate unfit for both
            // purposes reports the signing failure, because encryption is checked only after
            // signing has passed.
            X509_STORE_CTX_cleanup(context.get());
            if (X509_STORE_CTX_init(context.get(), store.get(), certificate, nullptr) != 1) {
                failure = generalError(9, QStringLiteral("Failed to initialize OpenSSL store."));
                succeeded = false;
            } else {
                succeeded = validate(context.get(), X509_PURPOSE_SMIME_ENCRYPT, &failure);
            }
        }
    } else {
        succeeded = validate(
            context.get(), verifyType == 1 ? X509_PURPOSE_SMIME_SIGN : X509_PURPOSE_SMIME_ENCRYPT, &failure);
    }
    if (succeeded) {
        TVN_LOG(TVNLOG_DETAIL, u"OpenSSL API S/MIME certificate validation finished successfully.");
        return true;
    }
    TVN_LOG(TVNLOG_WARNING, u"OpenSSL API S/MIME certificate validation finished with error- %@",
            failure.description());
    fnd::setError(error, failure);
    return false;
}

// ---- SMimeUtils: import and logging ----

std::shared_ptr<CertificateWrapper>
SMimeUtils::certificateWrapperFromImportedCertificateData(const QByteArray& data, const QString& password) {
    // The wrapper keeps its own copy, so this certificate is released on return.
    ossl::X509Ptr certificate;
    if (!KeysAccessor::getFromPFXData(data, password, &certificate, nullptr, nullptr))
        return nullptr;
    return CertificateWrapper::withX509Certificate(certificate.get());
}

// allowedSMimeOperations may be null and is left untouched for results 1 and 2. Neither trust nor
// validity dates are tested here, so an expired certificate with the right address still gives 0.
int SMimeUtils::verifyCertForImport(const QByteArray& data, const QString& password,
                                    const QString& emailAddress, unsigned* allowedSMimeOperations) {
    const auto wrapper = certificateWrapperFromImportedCertificateData(data, password);
    if (!wrapper)
        return 1;
    if (!wrapper->subjectEmailMatchesEmailAddress(emailAddress))
        return 2;
    if (allowedSMimeOperations)
        *allowedSMimeOperations = wrapper->allowedSMimeOperations();
    return 0;
}

void SMimeUtils::logCertsInCertStack(const STACK_OF(X509) * stack) {
    // A null stack logs nothing, and a certificate that cannot be wrapped still gets a line, with
    // an empty name.
    for (int i = 0; stack && i < sk_X509_num(stack); ++i) {
        const auto wrapper = CertificateWrapper::withX509Certificate(sk_X509_value(stack, i));
        TVN_LOG(TVNLOG_INFO, u"Certificate -subject name-%@",
                wrapper ? wrapper->subjectCommonName() : QString());
    }
}

qint64 SMimeUtils::tekuMailErrorCodeForOpenSSLX509VerifyCertErrorCode(int code) {
    // Stands for each code without its own mapping; 10 (certificate has expired), for example,
    // gives 4.
    qint64 mapped = 4;
    if (code == X509_V_ERR_INVALID_PURPOSE)
        mapped = 13;
    else if (code == X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY)
        mapped = 14;
    TVN_LOG(TVNLOG_INFO, u"OpenSSL errorCode - %d converted to TekuMail errorCode- %ld", code, mapped);
    return mapped;
}
