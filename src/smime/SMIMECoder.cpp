/*
 * Signs, encrypts, verifies and decrypts S/MIME text with OpenSSL, and loads certificates and keys
 * from PKCS#12 or PEM input. The coder does the order of work, logging and error reporting and
 * leaves the cryptographic calls to a strategy, built on either OpenSSL's CMS or its PKCS7
 * functions. Outgoing messages go through sign or encrypt and then write, which reuses the flags
 * the strategy stored in the step before, so both steps must run on the same strategy object.
 * Incoming messages go through read and then verify or decrypt. Failures are described from
 * OpenSSL's error queue, which is cleared before each operation starts.
 */
#include "smime/SMIMECoder.h"

#include "logging/TvnLog.h"

#include <QtCore/QFile>
#include <mutex>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/provider.h>

namespace {

// Algorithm 0 selects SHA-384 and any other value selects SHA-256, so an unknown number is not
// rejected. Both strategies sign through this mapping.
const EVP_MD* digestForAlgorithm(unsigned algorithm) {
    return algorithm == 0 ? EVP_sha384() : EVP_sha256();
}

// Wraps a code and text in the OpenSSL domain. Callers pass either a fixed number for the failed
// operation (2 sign, 3 encrypt, 5 verify, 6 decrypt) or, in toString, the OpenSSL code itself.
fnd::Error openSslError(qint64 code, const QString& text) {
    return fnd::Error::withDescription(kSMimeOpenSSLErrorDomain, code, text);
}

// A readable reason with the OpenSSL code behind it; the code stays 0 when OpenSSL reported
// nothing, for example when a buffer could not be made.
struct CoderFailure {
    QString text;
    unsigned long openSslCode = 0;
};

// A queued OpenSSL code takes precedence over the fallback. With an empty queue the fallback text
// is used, and without a fallback the text for code 0. Call it before anything else touches the
// queue, or the reason may be lost.
CoderFailure failureFromQueue(const QString& fallback = {}) {
    const unsigned long code = ossl::firstErrorCode();
    return {code ? ossl::reasonText(code) : (fallback.isEmpty() ? ossl::reasonText(0) : fallback), code};
}

// A library context with the default and the legacy providers, for reading PKCS#12 containers made
// with old ciphers; made once and kept for the process.
OSSL_LIB_CTX* pkcs12LibraryContext() {
    // Initialisation of a function-local static is thread-safe, so concurrent first callers get
    // one context and a provider failure is logged once. The result may be null, which
    // ThreadLibraryContext accepts.
    static OSSL_LIB_CTX* context = [] {
        OSSL_LIB_CTX* made = OSSL_LIB_CTX_new();
        if (made) {
            // Loading a provider explicitly turns off the automatic loading of the default one in
            // that context, so both have to be named here; with "legacy" alone the modern
            // algorithms would be absent.
            if (!OSSL_PROVIDER_load(made, "default"))
                TVN_LOG(TVNLOG_ERROR, u"Cannot load OpenSSL's default provider for PKCS#12 reading");
            if (!OSSL_PROVIDER_load(made, "legacy"))
                TVN_LOG(TVNLOG_WARNING,
                        u"Cannot load OpenSSL's legacy provider: old PKCS#12 files will not open");
        }
        return made;
    }();
    return context;
}

// Makes a library context the calling thread's default while it lives.
class ThreadLibraryContext {
public:
    // A null context changes nothing: the thread keeps its present default and the destructor has
    // nothing to restore.
    explicit ThreadLibraryContext(OSSL_LIB_CTX* context)
        : previous_(context ? OSSL_LIB_CTX_set0_default(context) : nullptr)
        , active_(context != nullptr) {}
    // Has to run on the thread that constructed the object, because the default being restored
    // belongs to the calling thread.
    ~ThreadLibraryContext() {
        if (active_)
            OSSL_LIB_CTX_set0_default(previous_);
    }
    // A copy would restore the previous context a second time, possibly while the original is
    // still meant to be in force.
    ThreadLibraryContext(const ThreadLibraryContext&) = delete;
    ThreadLibraryContext& operator=(const ThreadLibraryContext&) = delete;

private:
    OSSL_LIB_CTX* previous_;
    bool active_;
};

} // namespace

// ---- CMSStrategy ----

int CMSStrategy::write(BIO* out, const SMIME_Content& content, BIO* dataToWrite) {
    // Uses the flags left by the last sign, encrypt or decrypt on this object. They must match the
    // way the content was built, so no other operation may come between building and writing.
    return SMIME_write_CMS(out, content.cmsContent(), dataToWrite, static_cast<int>(flags));
}

// Returns an empty SMIME_Content on a parse failure, not a null pointer, so callers test
// hasContent(). The detached part is requested only when a destination is given; the destination
// then owns it, and becomes null when the message carries its data inside the structure.
std::unique_ptr<SMIME_Content> CMSStrategy::read(BIO* in, ossl::BioPtr* destination) {
    BIO* detached = nullptr;
    CMS_ContentInfo* cms = SMIME_read_CMS(in, destination ? &detached : nullptr);
    if (destination)
        destination->reset(detached);
    return cms ? std::make_unique<SMIME_Content>(cms) : std::make_unique<SMIME_Content>();
}

// The flags are stored as well as passed on, because write needs the same ones later. One content
// key is encrypted for each certificate in the stack, so any one of those recipients can decrypt.
std::unique_ptr<SMIME_Content> CMSStrategy::encrypt(STACK_OF(X509) * certificates, BIO* input,
                                                    const EVP_CIPHER* cipher, bool addTextHeaders) {
    flags = addTextHeaders ? kEncryptFlagsWithTextHeaders : kEncryptFlags;
    CMS_ContentInfo* cms = CMS_encrypt(certificates, input, cipher, flags);
    return cms ? std::make_unique<SMIME_Content>(cms) : std::make_unique<SMIME_Content>();
}

// The null argument is the detached content: the encrypted data is expected inside the structure.
// The result is OpenSSL's own, 1 for success.
int CMSStrategy::decrypt(const SMIME_Content& content, EVP_PKEY* privateKey, X509* certificate,
                         BIO* outData) {
    flags = 0;
    return CMS_decrypt(content.cmsContent(), privateKey, certificate, nullptr, outData, flags);
}

// Builds the signed structure step by step so that it can remain unfinished until write. The input
// is therefore not read here, and the caller must keep it alive and unread until the content is
// written. The certificates and the key stay the caller's, as OpenSSL's add1 calls take their own
// references.
std::unique_ptr<SMIME_Content> CMSStrategy::sign(X509* certificate, EVP_PKEY* privateKey,
                                                 STACK_OF(X509) * certsStack, BIO* /*inputData*/,
                                                 bool addTextHeaders, unsigned algorithm) {
    flags = addTextHeaders ? kSignFlagsWithTextHeaders : kSignFlags;
    ossl::CmsPtr cms(CMS_ContentInfo_new());
    if (!cms || CMS_SignedData_init(cms.get()) != 1) {
        // Puts a reason on OpenSSL's queue, since the empty content returned next carries none and
        // the coder builds its error text from that queue.
        ERR_raise(ERR_LIB_CMS, ERR_R_MALLOC_FAILURE);
        return std::make_unique<SMIME_Content>();
    }
    // Without a private key no signer is added, and the structure only carries the certificates of
    // the stack.
    if (privateKey &&
        !CMS_add1_signer(cms.get(), certificate, privateKey, digestForAlgorithm(algorithm), flags)) {
        ERR_raise(ERR_LIB_CMS, CMS_R_ADD_SIGNER_ERROR);
        return std::make_unique<SMIME_Content>();
    }
    // A null stack is allowed and adds nothing. A single failed certificate abandons the whole
    // structure, which the smart pointer then frees.
    for (int i = 0; certsStack && i < sk_X509_num(certsStack); ++i) {
        if (CMS_add1_cert(cms.get(), sk_X509_value(certsStack, i)) != 1) {
            ERR_raise(ERR_LIB_CMS, ERR_R_MALLOC_FAILURE);
            return std::make_unique<SMIME_Content>();
        }
    }
    // Not finalised: the data is streamed and signed when the content is written.
    return std::make_unique<SMIME_Content>(cms.release());
}

// The two null arguments mean that no extra certificates and no trust store are supplied: signer
// certificates are looked for in the message itself, and no anchors are given to judge them by.
// inputData is the detached part, or null when the content is embedded.
int CMSStrategy::verify(const SMIME_Content& content, BIO* inputData, BIO* outData) {
    return CMS_verify(content.cmsContent(), nullptr, nullptr, inputData, outData, kVerifyFlags);
}

// The caller frees only the returned stack; the certificates in it still belong to the content and
// must not outlive it. OpenSSL knows the signers only after verify has run on the same content.
STACK_OF(X509) * CMSStrategy::signersFromSMimeContent(const SMIME_Content& content) {
    return content.cmsContent() ? CMS_get0_signers(content.cmsContent()) : nullptr;
}

// Unlike the signers, these certificates come with their own references, so the caller owns both
// the stack and its elements and may keep them after the content is gone.
STACK_OF(X509) * CMSStrategy::certsFromSMimeContent(const SMIME_Content& content) {
    return content.cmsContent() ? CMS_get1_certs(content.cmsContent()) : nullptr;
}

// ---- PKCS7Strategy ----

int PKCS7Strategy::write(BIO* out, const SMIME_Content& content, BIO* dataToWrite) {
    return SMIME_write_PKCS7(out, content.pkcs7Content(), dataToWrite, flags);
}

// Follows the same contract as the CMS reader: empty content on failure, and the detached part
// handed to the destination if there is one.
std::unique_ptr<SMIME_Content> PKCS7Strategy::read(BIO* in, ossl::BioPtr* destination) {
    BIO* detached = nullptr;
    PKCS7* pkcs7 = SMIME_read_PKCS7(in, destination ? &detached : nullptr);
    if (destination)
        destination->reset(detached);
    return pkcs7 ? std::make_unique<SMIME_Content>(pkcs7) : std::make_unique<SMIME_Content>();
}

std::unique_ptr<SMIME_Content> PKCS7Strategy::encrypt(STACK_OF(X509) * certificates, BIO* input,
                                                      const EVP_CIPHER* cipher, bool addTextHeaders) {
    flags = static_cast<int>(addTextHeaders ? kEncryptFlagsWithTextHeaders : kEncryptFlags);
    PKCS7* pkcs7 = PKCS7_encrypt(certificates, input, cipher, flags);
    return pkcs7 ? std::make_unique<SMIME_Content>(pkcs7) : std::make_unique<SMIME_Content>();
}

int PKCS7Strategy::decrypt(const SMIME_Content& content, EVP_PKEY* privateKey, X509* certificate,
                           BIO* outData) {
    flags = 0;
    return PKCS7_decrypt(content.pkcs7Content(), privateKey, certificate, outData, flags);
}

// PKCS7 counterpart of the CMS signing, with the same contract: the input is left unread for
// write, and a missing key yields a structure without signers.
std::unique_ptr<SMIME_Content> PKCS7Strategy::sign(X509* certificate, EVP_PKEY* privateKey,
                                                   STACK_OF(X509) * certsStack, BIO* /*inputData*/,
                                                   bool addTextHeaders, unsigned algorithm) {
    flags = static_cast<int>(addTextHeaders ? kSignFlagsWithTextHeaders : kSignFlags);
    ossl::Pkcs7Ptr pkcs7(PKCS7_new());
    // The type has to be set before the inner content is created, because the content is attached
    // to the signed-data part that the type allocates.
    if (!pkcs7 || !PKCS7_set_type(pkcs7.get(), NID_pkcs7_signed) ||
        !PKCS7_content_new(pkcs7.get(), NID_pkcs7_data)) {
        ERR_raise(ERR_LIB_PKCS7, ERR_R_MALLOC_FAILURE);
        return std::make_unique<SMIME_Content>();
    }
    if (privateKey &&
        !PKCS7_sign_add_signer(pkcs7.get(), certificate, privateKey, digestForAlgorithm(algorithm), flags)) {
        ERR_raise(ERR_LIB_PKCS7, PKCS7_R_PKCS7_ADD_SIGNER_ERROR);
        return std::make_unique<SMIME_Content>();
    }
    for (int i = 0; certsStack && i < sk_X509_num(certsStack); ++i) {
        if (!PKCS7_add_certificate(pkcs7.get(), sk_X509_value(certsStack, i))) {
            ERR_raise(ERR_LIB_PKCS7, ERR_R_MALLOC_FAILURE);
            return std::make_unique<SMIME_Content>();
        }
    }
    // Leaves the data out of the structure, so that the text travels beside the signature. It
    // comes after the inner content was created, since the call acts on that content.
    PKCS7_ctrl(pkcs7.get(), PKCS7_OP_SET_DETACHED_SIGNATURE, 1, nullptr);
    return std::make_unique<SMIME_Content>(pkcs7.release());
}

int PKCS7Strategy::verify(const SMIME_Content& content, BIO* inputData, BIO* outData) {
    return PKCS7_verify(content.pkcs7Content(), nullptr, nullptr, inputData, outData, kVerifyFlags);
}

// Signers are not reported by this strategy, so a result verified through it has an empty
// certificate list even when verification succeeds.
STACK_OF(X509) * PKCS7Strategy::signersFromSMimeContent(const SMIME_Content&) {
    return nullptr;
}

STACK_OF(X509) * PKCS7Strategy::certsFromSMimeContent(const SMIME_Content&) {
    return nullptr;
}

// ---- SMIMECoder ----

fnd::Result<QByteArray> SMIMECoder::toString(const SMIME_Content& content, BIO* inputBio) {
    ossl::BioPtr out(BIO_new(BIO_s_mem()));
    if (!out) {
        TVN_LOG(TVNLOG_WARNING, u"Calloc failure");
        return openSslError(20, QStringLiteral("Calloc failure"));
    }
    if (concreteCoder_->write(out.get(), content, inputBio) != 1) {
        const CoderFailure failure = failureFromQueue();
        TVN_LOG(TVNLOG_INFO, u"Generating SMIME message failed. Reason: %@", failure.text);
        return openSslError(static_cast<qint64>(failure.openSslCode), failure.text);
    }
    const QByteArray text = ossl::bioContents(out.get());
    if (text.isEmpty()) {
        TVN_LOG(TVNLOG_WARNING, u"Incorrect size of S/MIME buffer.");
        return openSslError(0, QStringLiteral("Incorrect size of S/MIME buffer."));
    }
    TVN_LOG(TVNLOG_DETAIL, u"SMIME message generated successfully.");
    return text;
}

// Signs, serialises and, on request, verifies its own output before returning it. The caller keeps
// ownership of the certificate, key and stack.
fnd::Result<QByteArray> SMIMECoder::signMessage(const QByteArray& message, bool addTextHeaders,
                                                X509* signCert, EVP_PKEY* signPrivKey,
                                                STACK_OF(X509) * certStack, bool verify, unsigned algorithm) {
    TVN_LOG(TVNLOG_INFO, u"Start message signing...");
    ERR_clear_error();
    ossl::BioPtr input = ossl::readOnlyBio(message);
    // Stays empty when the input BIO or the structure could not be made, and holds an error when
    // writing failed; the test below treats both cases as a failed signing.
    std::optional<fnd::Result<QByteArray>> text;
    if (input) {
        const auto content =
            concreteCoder_->sign(signCert, signPrivKey, certStack, input.get(), addTextHeaders, algorithm);
        if (content->hasContent())
            text = toString(*content, input.get());
    }
    if (!text || !*text) {
        const CoderFailure failure = failureFromQueue();
        TVN_LOG(TVNLOG_ERROR, u"Encountered error while Signing SMime message - Error code - %lu",
                static_cast<quint64>(failure.openSslCode));
        TVN_LOG(TVNLOG_INFO, u"Failed to sign message. Reason: %@", failure.text);
        return openSslError(2, failure.text);
    }
    // The check parses the finished text from scratch, as a recipient would. It uses a separate
    // coder, which leaves this strategy's stored flags alone, and always reads through CMS,
    // whichever strategy signed.
    if (verify) {
        const SMimeCoderResult check =
            SMIMECoder(std::make_unique<CMSStrategy>()).verify(text->value(), false);
        if (!check.succeeded)
            return check.error.value_or(openSslError(5, QStringLiteral("verification failed")));
        TVN_LOG(TVNLOG_DETAIL, u"Message signed and verified successfully.");
    }
    TVN_LOG(TVNLOG_INFO, u"Finished generating signed message");
    return text->value();
}

// The stack holds the recipients' certificates. Content stays null if the input BIO could not be
// made and is empty if encryption failed, hence the double test below.
fnd::Result<QByteArray> SMIMECoder::encryptMessage(const QByteArray& message, bool addTextHeaders,
                                                   STACK_OF(X509) * certificates) {
    TVN_LOG(TVNLOG_INFO, u"Start message signing...");
    ERR_clear_error();
    ossl::BioPtr input = ossl::readOnlyBio(message);
    std::unique_ptr<SMIME_Content> content;
    if (input)
        content = concreteCoder_->encrypt(certificates, input.get(), EVP_aes_128_cbc(), addTextHeaders);
    if (!content || !content->hasContent()) {
        const CoderFailure failure = failureFromQueue();
        TVN_LOG(TVNLOG_ERROR, u"Encountered error while Encrypting SMime message - Error code - %lu",
                static_cast<quint64>(failure.openSslCode));
        TVN_LOG(TVNLOG_INFO, u"Failed to encrypt message. Reason: %@", failure.text);
        return openSslError(3, failure.text);
    }
    // The input is passed along again because a content built for streaming takes its data only
    // when written.
    auto text = toString(*content, input.get());
    TVN_LOG(TVNLOG_INFO, u"Finished generating SMIME");
    return text;
}

// Checks the signature and returns the signed data together with the signers' certificates.
// Judging whether those certificates are acceptable is a separate step for the caller. Failures
// are reported with code 5, and the OpenSSL code appears only in the log.
SMimeCoderResult SMIMECoder::verify(const QByteArray& message, bool wantCarriedCertificates) {
    TVN_LOG(TVNLOG_INFO, u"SMIME verification started...");
    ERR_clear_error();
    SMimeCoderResult result;
    auto fail = [&result](const CoderFailure& failure) {
        TVN_LOG(TVNLOG_ERROR, u"Encountered error while verifying SMime message - Error code - %lu",
                static_cast<quint64>(failure.openSslCode));
        result.error = openSslError(5, failure.text);
    };
    ossl::BioPtr input = ossl::readOnlyBio(message);
    if (!input) {
        TVN_LOG(TVNLOG_INFO, u"Failed to create IO buffer for message.");
        fail({QStringLiteral("Failed to create IO buffer for message."), 0});
        return result;
    }
    ossl::BioPtr detached;
    const auto content = concreteCoder_->read(input.get(), &detached);
    if (!content->hasContent()) {
        const CoderFailure failure = failureFromQueue();
        TVN_LOG(TVNLOG_INFO, u"Failed to read PKCS7 data. Reason: %@", failure.text);
        fail(failure);
        return result;
    }
    ossl::BioPtr out(BIO_new(BIO_s_mem()));
    if (!out) {
        TVN_LOG(TVNLOG_INFO, u"Failed to create IO buffer for output message.");
        fail({QStringLiteral("Failed to create IO buffer for output message."), ossl::firstErrorCode()});
    } else if (concreteCoder_->verify(*content, detached.get(), out.get()) != 1) {
        const CoderFailure failure = failureFromQueue();
        TVN_LOG(TVNLOG_INFO, u"Failed to verify S/MIME. Reason: %@", failure.text);
        fail(failure);
    } else {
        result.data = ossl::bioContents(out.get());
        result.succeeded = true;
        TVN_LOG(TVNLOG_INFO, u"S/MIME verification successful.");
    }
    // Runs after a failed verification too, so certificates in the result do not mean that the
    // signature held; succeeded decides that. It must happen while content is alive, because the
    // signers still belong to it.
    result.certificates = certWrappersFromSignCerts(concreteCoder_->signersFromSMimeContent(*content));
    if (wantCarriedCertificates)
        result.carriedCertificates.reset(concreteCoder_->certsFromSMimeContent(*content));
    // Drops whatever the certificate lookups left on the queue, so that later OpenSSL work on this
    // thread does not report it as its own.
    ERR_clear_error();
    TVN_LOG(TVNLOG_INFO, u"SMIME verification finished.");
    return result;
}

// Needs the private key; the certificate picks the matching recipient entry. With a null
// certificate OpenSSL tries the key on the recipient entries, and the result then names no
// certificate.
SMimeCoderResult SMIMECoder::decrypt(const QByteArray& message, X509* cert, EVP_PKEY* privKey) {
    TVN_LOG(TVNLOG_INFO, u"S/MIME decryption started...");
    ERR_clear_error();
    SMimeCoderResult result;
    auto fail = [&result](const CoderFailure& failure) {
        TVN_LOG(TVNLOG_ERROR, u"Encountered error while Decrypting SMime message - Error code - %lu",
                static_cast<quint64>(failure.openSslCode));
        result.error = openSslError(6, failure.text);
    };
    ossl::BioPtr input = ossl::readOnlyBio(message);
    if (!input) {
        fail({QStringLiteral("Failed to create IO buffer for message."), 0});
        return result;
    }
    const auto content = concreteCoder_->read(input.get(), nullptr);
    if (!content->hasContent()) {
        const CoderFailure failure = failureFromQueue();
        TVN_LOG(TVNLOG_INFO, u"Failed to read PKCS7 data. Reason: %@", failure.text);
        fail(failure);
        return result;
    }
    ossl::BioPtr out(BIO_new(BIO_s_mem()));
    if (!out) {
        fail({QStringLiteral("Failed to create IO buffer for output message."), ossl::firstErrorCode()});
        return result;
    }
    // On failure the output buffer is dropped unread, so partly decrypted data does not reach the
    // caller.
    if (concreteCoder_->decrypt(*content, privKey, cert, out.get()) != 1) {
        const CoderFailure failure = failureFromQueue();
        TVN_LOG(TVNLOG_INFO, u"Failed to decrypt S/MIME. Reason: %@", failure.text);
        fail(failure);
        ERR_clear_error();
        return result;
    }
    result.data = ossl::bioContents(out.get());
    result.succeeded = true;
    TVN_LOG(TVNLOG_INFO, u"S/MIME decryption successful.");
    if (cert) {
        if (auto own = CertificateWrapper::withX509Certificate(cert))
            result.certificates.push_back(std::move(own));
    }
    TVN_LOG(TVNLOG_INFO, u"S/MIME decryption finished.");
    return result;
}

// Takes over the stack but not its certificates, as CMS_get0_signers requires, hence sk_X509_free
// and not the variant that also frees the elements. The order is reversed: signers 0, 1, 2 come
// out as 2, 1, 0. Certificates that cannot be wrapped are skipped.
CertificateWrappers SMIMECoder::certWrappersFromSignCerts(STACK_OF(X509) * signers) {
    CertificateWrappers wrappers;
    if (!signers)
        return wrappers;
    for (int i = sk_X509_num(signers) - 1; i >= 0; --i) {
        if (auto wrapper = CertificateWrapper::withX509Certificate(sk_X509_value(signers, i)))
            wrappers.push_back(std::move(wrapper));
    }
    sk_X509_free(signers);
    return wrappers;
}

// ---- KeysAccessor ----

bool KeysAccessor::getFromPFXData(const QByteArray& data, const QString& password, ossl::X509Ptr* certificate,
                                  ossl::CertStackPtr* certificateStack, ossl::KeyPtr* privateKey) {
    // Success means that both a key and a certificate were found; the stack of further
    // certificates may still be null. Outputs are assigned only at the end, so a failure leaves
    // them as they were, and a null output pointer just discards that part.
    ossl::BioPtr bio = ossl::readOnlyBio(data);
    if (!bio || data.isEmpty()) {
        TVN_LOG(TVNLOG_WARNING, u"Failed to find pfx certificate data:");
        return false;
    }
    // Declared before the container and the parsed objects, so it is destroyed after them and the
    // legacy algorithms remain available through the whole function.
    const ThreadLibraryContext legacyAware(pkcs12LibraryContext());
    ossl::Pkcs12Ptr container(d2i_PKCS12_bio(bio.get(), nullptr));
    if (!container) {
        TVN_LOG(TVNLOG_WARNING, u"Failed to create PKCS12 from pfx certificate");
        ERR_clear_error();
        return false;
    }
    // Must live until PKCS12_parse returns, since chosen may point into it.
    const QByteArray utf8Password = password.toUtf8();
    const char* chosen = nullptr;
    bool found = false;
    // Finds the password by testing the integrity code, in the order empty, null, given. Empty and
    // null differ in PKCS#12: an empty string is encoded as a two-byte terminator, null as no
    // bytes at all, and files of both kinds exist. A container made without a password therefore
    // opens even if the caller supplies "abc".
    if (!PKCS12_mac_present(container.get())) {
        // A container without integrity check (no password at all): nothing to verify.
        chosen = nullptr;
        found = true;
    } else if (PKCS12_verify_mac(container.get(), "", 0) == 1) {
        chosen = "";
        found = true;
    } else if (PKCS12_verify_mac(container.get(), nullptr, 0) == 1) {
        chosen = nullptr;
        found = true;
    } else if (!utf8Password.isEmpty() && PKCS12_verify_mac(container.get(), utf8Password.constData(),
                                                            static_cast<int>(utf8Password.size())) == 1) {
        chosen = utf8Password.constData();
        found = true;
    }
    if (!found) {
        TVN_LOG(TVNLOG_ERROR, u"Failed to find verify password for pfx certificate");
        ERR_clear_error();
        return false;
    }
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    STACK_OF(X509)* authorities = nullptr;
    const int parsed = PKCS12_parse(container.get(), chosen ? chosen : "", &key, &cert, &authorities);
    // Ownership is taken before the result is examined, so each early return below frees whatever
    // was parsed.
    ossl::KeyPtr ownedKey(key);
    ossl::X509Ptr ownedCert(cert);
    ossl::CertStackPtr ownedStack(authorities);
    ERR_clear_error();
    if (parsed != 1 || !ownedKey || !ownedCert)
        return false;
    if (certificate)
        *certificate = std::move(ownedCert);
    if (certificateStack)
        *certificateStack = std::move(ownedStack);
    if (privateKey)
        *privateKey = std::move(ownedKey);
    return true;
}

// Returns true as soon as a certificate is read; the key may be missing, and *signPrivKey is then
// set to null, so callers that sign must check it.
bool KeysAccessor::getFromPEMFile(const QString& path, ossl::X509Ptr* signCert, ossl::KeyPtr* signPrivKey) {
    ossl::BioPtr bio(BIO_new_file(QFile::encodeName(path).constData(), "r"));
    if (!bio) {
        TVN_LOG(TVNLOG_WARNING, u"Failed to find signing certificate file: %@", path);
        return false;
    }
    ossl::X509Ptr cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    if (!cert) {
        TVN_LOG(TVNLOG_WARNING, u"Failed to get signing certificate");
        ERR_clear_error();
        return false;
    }
    // Continues from where the certificate ended in the same BIO, so the key has to follow the
    // certificate in the file. A key placed before it was already skipped by the certificate
    // search and is not found.
    ossl::KeyPtr key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    if (key)
        TVN_LOG(TVNLOG_DETAIL, u"Received access to both signing certificate and private key");
    else
        TVN_LOG(TVNLOG_WARNING, u"Received access to signing certificate, but not private key");
    ERR_clear_error();
    if (signCert)
        *signCert = std::move(cert);
    if (signPrivKey)
        *signPrivKey = std::move(key);
    return true;
}
