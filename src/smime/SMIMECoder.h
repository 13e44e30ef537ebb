// The four S/MIME operations (sign, verify, encrypt, decrypt) on MIME text in OpenSSL memory BIOs,
// through a strategy that speaks one of OpenSSL's two S/MIME APIs: CMS (every message the system
// handles) or PKCS#7. OpenSSL's results and failures become texts, data and errors of the domain
// "com.tovrin.smime.OpenSSL": code 2 signing, 3 encryption, 5 verification, 6 decryption, and when the
// text is made 0 (buffer empty or short), 20 (no buffer) or OpenSSL's own code (writing failed).
//
// A coder and its strategy live for one operation on one thread; the strategy keeps the flags of its
// sign or encrypt call for the write that follows.
#pragma once

#include "platform/foundation/Error.h"
#include "smime/CertificateInfo.h"
#include "smime/OpenSslHandles.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <memory>
#include <optional>

// The OpenSSL structure passed between a coder and its strategy: at most one of the two is set.
class SMIME_Content {
public:
    SMIME_Content() = default;
    explicit SMIME_Content(CMS_ContentInfo* cms)
        : cmsContent_(cms) {}
    explicit SMIME_Content(PKCS7* pkcs7)
        : pkcs7Content_(pkcs7) {}
    CMS_ContentInfo* cmsContent() const { return cmsContent_.get(); }
    PKCS7* pkcs7Content() const { return pkcs7Content_.get(); }
    bool hasContent() const { return cmsContent_ || pkcs7Content_; }

private:
    ossl::CmsPtr cmsContent_;
    ossl::Pkcs7Ptr pkcs7Content_;
};

// Flags as OpenSSL's CMS and PKCS#7 flags (the same values).
inline constexpr unsigned kSignFlagsWithTextHeaders = CMS_TEXT | CMS_DETACHED | CMS_STREAM; // 0x1041
inline constexpr unsigned kSignFlags = CMS_TEXT | CMS_DETACHED | CMS_BINARY | CMS_STREAM;   // 0x10C1
inline constexpr unsigned kEncryptFlagsWithTextHeaders = CMS_STREAM;                        // 0x1000
inline constexpr unsigned kEncryptFlags = CMS_STREAM | CMS_BINARY;                          // 0x1080
inline constexpr unsigned kVerifyFlags = CMS_NO_SIGNER_CERT_VERIFY;                         // 0x20

class SMIMEStrategy {
public:
    virtual ~SMIMEStrategy() = default;
    virtual int write(BIO* out, const SMIME_Content& content, BIO* dataToWrite) = 0;
    // Reads a message; `destination` receives the detached content of a multipart/signed.
    virtual std::unique_ptr<SMIME_Content> read(BIO* in, ossl::BioPtr* destination) = 0;
    virtual std::unique_ptr<SMIME_Content> encrypt(STACK_OF(X509) * certificates, BIO* input,
                                                   const EVP_CIPHER* cipher, bool addTextHeaders) = 0;
    virtual int decrypt(const SMIME_Content& content, EVP_PKEY* privateKey, X509* certificate,
                        BIO* outData) = 0;
    // The signing algorithm 0 selects SHA-384, any other SHA-256.
    virtual std::unique_ptr<SMIME_Content> sign(X509* certificate, EVP_PKEY* privateKey,
                                                STACK_OF(X509) * certsStack, BIO* inputData,
                                                bool addTextHeaders, unsigned algorithm) = 0;
    virtual int verify(const SMIME_Content& content, BIO* inputData, BIO* outData) = 0;
    // The signers (not owned by the caller beyond the returned stack, which the caller frees without
    // freeing the certificates), and a new stack of the carried certificates (owned by the caller).
    virtual STACK_OF(X509) * signersFromSMimeContent(const SMIME_Content& content) = 0;
    virtual STACK_OF(X509) * certsFromSMimeContent(const SMIME_Content& content) = 0;
};

class CMSStrategy final : public SMIMEStrategy {
public:
    int write(BIO* out, const SMIME_Content& content, BIO* dataToWrite) override;
    std::unique_ptr<SMIME_Content> read(BIO* in, ossl::BioPtr* destination) override;
    std::unique_ptr<SMIME_Content> encrypt(STACK_OF(X509) * certificates, BIO* input,
                                           const EVP_CIPHER* cipher, bool addTextHeaders) override;
    int decrypt(const SMIME_Content& content, EVP_PKEY* privateKey, X509* certificate, BIO* outData) override;
    std::unique_ptr<SMIME_Content> sign(X509* certificate, EVP_PKEY* privateKey, STACK_OF(X509) * certsStack,
                                        BIO* inputData, bool addTextHeaders, unsigned algorithm) override;
    int verify(const SMIME_Content& content, BIO* inputData, BIO* outData) override;
    STACK_OF(X509) * signersFromSMimeContent(const SMIME_Content& content) override;
    STACK_OF(X509) * certsFromSMimeContent(const SMIME_Content& content) override;
    unsigned flags = 0;
};

class PKCS7Strategy final : public SMIMEStrategy {
public:
    int write(BIO* out, const SMIME_Content& content, BIO* dataToWrite) override;
    std::unique_ptr<SMIME_Content> read(BIO* in, ossl::BioPtr* destination) override;
    std::unique_ptr<SMIME_Content> encrypt(STACK_OF(X509) * certificates, BIO* input,
                                           const EVP_CIPHER* cipher, bool addTextHeaders) override;
    int decrypt(const SMIME_Content& content, EVP_PKEY* privateKey, X509* certificate, BIO* outData) override;
    std::unique_ptr<SMIME_Content> sign(X509* certificate, EVP_PKEY* privateKey, STACK_OF(X509) * certsStack,
                                        BIO* inputData, bool addTextHeaders, unsigned algorithm) override;
    int verify(const SMIME_Content& content, BIO* inputData, BIO* outData) override;
    STACK_OF(X509) * signersFromSMimeContent(const SMIME_Content& content) override;
    STACK_OF(X509) * certsFromSMimeContent(const SMIME_Content& content) override;
    int flags = 0;
};

// What a verification or decryption gives back.
struct SMimeCoderResult {
    bool succeeded = false;
    // The signed content (only when the signatures verify) or the decrypted content.
    std::optional<QByteArray> data;
    // The signers (last signer first), or the own certificate of a decryption.
    CertificateWrappers certificates;
    // The certificates carried in a signed message.
    ossl::CertStackPtr carriedCertificates;
    std::optional<fnd::Error> error;
};

class SMIMECoder {
public:
    explicit SMIMECoder(std::unique_ptr<SMIMEStrategy> strategy)
        : concreteCoder_(std::move(strategy)) {}

    fnd::Result<QByteArray> signMessage(const QByteArray& message, bool addTextHeaders, X509* signCert,
                                        EVP_PKEY* signPrivKey, STACK_OF(X509) * certStack, bool verify,
                                        unsigned algorithm);
    fnd::Result<QByteArray> encryptMessage(const QByteArray& message, bool addTextHeaders,
                                           STACK_OF(X509) * certificates);
    SMimeCoderResult verify(const QByteArray& message, bool wantCarriedCertificates);
    SMimeCoderResult decrypt(const QByteArray& message, X509* cert, EVP_PKEY* privKey);

    // The S/MIME text of the content with the input streamed through it.
    fnd::Result<QByteArray> toString(const SMIME_Content& content, BIO* inputBio);
    // The signers as wrappers, last signer first; the stack is freed (not its certificates).
    static CertificateWrappers certWrappersFromSignCerts(STACK_OF(X509) * signers);

private:
    std::unique_ptr<SMIMEStrategy> concreteCoder_;
};

// Reading a signing identity from PKCS#12 or PEM.
class KeysAccessor {
public:
    // Tries an empty password, then none, then the given one (when not empty) against the container's
    // MAC. Old containers (RC2, 3DES) open as well as AES and PBKDF2 ones. True when a certificate and
    // a private key were read; each out-parameter may be null.
    static bool getFromPFXData(const QByteArray& data, const QString& password, ossl::X509Ptr* certificate,
                               ossl::CertStackPtr* certificateStack, ossl::KeyPtr* privateKey);
    // True when a certificate was read (the key may be missing).
    static bool getFromPEMFile(const QString& path, ossl::X509Ptr* signCert, ossl::KeyPtr* signPrivKey);
};
