// The S/MIME side of one outgoing message: the engine that signs and the one that encrypts (either
// may be missing). The engines come with the S/MIME library; the writer only calls them.
#pragma once

#include "platform/foundation/Error.h"

#include <QtCore/QString>
#include <memory>

// One S/MIME engine, of the signing or the encrypting role.
class SMIME {
public:
    virtual ~SMIME() = default;
    // The signed MIME text of `message` (detached signature), or an error.
    virtual fnd::Result<QString> signMessage(const QString& message, const QString& emailAddress,
                                             bool addTextHeaders, int sMimeCertVerificationType, bool verify,
                                             unsigned algorithm) = 0;
    // The enveloped MIME text of `message`, or an error.
    virtual fnd::Result<QString> encryptMessage(const QString& message, bool addTextHeaders) = 0;
};

struct SMimeOperationData {
    std::shared_ptr<SMIME> signer;
    std::shared_ptr<SMIME> encrypter;
    int sMimeCertVerificationType = 0;
};
