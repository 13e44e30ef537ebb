// The S/MIME side of one outgoing message: the engine that signs and the one that encrypts (either
// may be missing). The engines come with the S/MIME library (src/smime); the writer only calls them,
// and the reader's layer walk uses an engine handed to its parser for decryption.
#pragma once

#include "platform/foundation/Error.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <memory>
#include <optional>
#include <vector>

class CertificateWrapper;

// What a verification or a decryption gives back.
struct SMimeReadResult {
    bool succeeded = false;
    // The signed content (also when the later chain validation failed) or the decrypted content.
    std::optional<QByteArray> data;
    // The signers, or the own certificate of a decryption.
    std::vector<std::shared_ptr<CertificateWrapper>> certificates;
    // Set whenever succeeded is false, and when the content was read but its signer not trusted.
    std::optional<fnd::Error> error;
};

// One S/MIME engine, of the signing, encrypting, decrypting or verifying role.
class SMIME {
public:
    virtual ~SMIME() = default;
    // The signed MIME text of `message` (detached signature), or an error.
    virtual fnd::Result<QString> signMessage(const QString& message, const QString& emailAddress,
                                             bool addTextHeaders, int sMimeCertVerificationType, bool verify,
                                             unsigned algorithm) = 0;
    // The enveloped MIME text of `message`, or an error.
    virtual fnd::Result<QString> encryptMessage(const QString& message, bool addTextHeaders) = 0;
    // Checks a signed message (and, with verifyCerts, its signer's chain for the address). The
    // default refuses.
    virtual SMimeReadResult verifySMIME(const QByteArray& message, const QString& emailAddress,
                                        bool verifyCerts);
    // Decrypts an enveloped message with the engine's own key. The default refuses.
    virtual SMimeReadResult decryptMessage(const QByteArray& message, const QString& emailAddress);
};

struct SMimeOperationData {
    std::shared_ptr<SMIME> signer;
    std::shared_ptr<SMIME> encrypter;
    int sMimeCertVerificationType = 0;
};
