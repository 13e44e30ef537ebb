// The S/MIME engine: the one object through which the system signs, verifies, encrypts and
// decrypts. Each engine holds the keys and certificates of one role (signer and decrypter from a
// PKCS #12 container, encrypter from the recipients' certificates, or verifier), validates
// certificates before it uses them, and runs each operation on a fresh coder with the CMS strategy
// (coder type 1, what the system always uses) or the PKCS#7 strategy (0). An engine is used by one
// thread at a time; it owns everything it holds.
#pragma once

#include "mime/SMimeOperationData.h"
#include "smime/CertificateInfo.h"
#include "smime/OpenSslHandles.h"

#include <QtCore/QList>

// S/MIME content types of checkForSMIME.
enum SMimeContentType : int {
    SMimeContentOtherCms = 0,
    SMimeContentNone = 1,
    SMimeContentSigned = 2,
    SMimeContentEnveloped = 3,
};

enum SMimeCoderType : unsigned {
    SMimeCoderPKCS7 = 0,
    SMimeCoderCMS = 1,
};

class SMimeEngine final : public SMIME {
public:
    // 2 signed, 3 enveloped, 1 not S/MIME or unreadable, 0 another CMS content type.
    static int checkForSMIME(const QByteArray& message);

    // A signer and decrypter, or null when the certificate or the private key cannot be read.
    static std::shared_ptr<SMimeEngine> withSoftwareKeys(const QByteArray& pkcs12Data,
                                                         const QString& password,
                                                         unsigned coderType = SMimeCoderCMS);
    // An encrypter to the recipients' DER certificates and the sender's own certificate (from its
    // PKCS #12 container, whose CA certificates help to validate the recipients' chains).
    static std::shared_ptr<SMimeEngine> withPublicKeysFromPKI(const QList<QByteArray>& recipientCertificates,
                                                              const QByteArray& senderEncryptionCertData,
                                                              const QString& password);
    // A verifier.
    static std::shared_ptr<SMimeEngine> withKeyChainAccessOnly(unsigned coderType = SMimeCoderCMS);

    fnd::Result<QString> signMessage(const QString& message, const QString& emailAddress, bool addTextHeaders,
                                     int sMimeCertVerificationType, bool verify, unsigned algorithm) override;
    fnd::Result<QString> encryptMessage(const QString& message, bool addTextHeaders) override;
    SMimeReadResult verifySMIME(const QByteArray& message, const QString& emailAddress,
                                bool verifyCerts) override;
    SMimeReadResult decryptMessage(const QByteArray& message, const QString& emailAddress) override;

    // Byte forms of the two writing operations.
    fnd::Result<QByteArray> signData(const QByteArray& message, const QString& emailAddress,
                                     bool addTextHeaders, int sMimeCertVerificationType, bool verify,
                                     unsigned algorithm);
    fnd::Result<QByteArray> encryptData(const QByteArray& message, bool addTextHeaders);

    X509* cert() const { return cert_.get(); }
    STACK_OF(X509) * certStack() const { return certStack_.get(); }
    STACK_OF(X509) * validationHelperStack() const { return validationHelperStack_.get(); }
    unsigned coderType() const { return coderType_; }

private:
    SMimeEngine() = default;
    std::unique_ptr<class SMIMEStrategy> newStrategy() const;

    ossl::X509Ptr cert_;
    ossl::CertStackPtr certStack_;
    ossl::CertStackPtr validationHelperStack_;
    ossl::KeyPtr key_;
    unsigned coderType_ = SMimeCoderCMS;
};
