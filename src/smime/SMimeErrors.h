// The error domains of the S/MIME library and the errors of its own domain.
//
// "com.tovrin.SMimeErrorDomain" carries the library's fixed errors (a code each, no user info) and
// the reader's refusals (code 20 with a message). The coder's OpenSSL failures, the certificate
// validation failures and the writer's refusal come in domains of their own (below).
#pragma once

#include "platform/foundation/Error.h"

#include <QtCore/QString>

inline const QString kSMimeErrorDomain = QStringLiteral("com.tovrin.SMimeErrorDomain");
inline const QString kSMimeOpenSSLErrorDomain = QStringLiteral("com.tovrin.smime.OpenSSL");
inline const QString kGeneralCertValidationErrorDomain =
    QStringLiteral("com.tovrin.smime.GeneralCertValidation");
inline const QString kOpenSSLCertValidationErrorDomain =
    QStringLiteral("com.tovrin.smime.OpenSSLCertValidation");
// The domain of the trust evaluation's own verdicts (its code is the trust result).
inline const QString kTrustEvaluationCertValidationErrorDomain =
    QStringLiteral("com.tovrin.smime.AppleAPICertValidation");

// Codes of kSMimeErrorDomain.
enum SMimeErrorCode : qint64 {
    SMimeErrorSigning = 2,
    SMimeErrorEncryption = 3,
    SMimeErrorDecryption = 6,
    SMimeErrorSigningCertValidation = 9,
    SMimeErrorInvalidSMimeOperation = 10,
    SMimeErrorSoftwareKeysNotAllowed = 11,
    SMimeErrorGeneral = 20,
};

// S/MIME operations: 1 signing, 2 encryption; a set of them is their bit mask.
enum SMimeOperation : unsigned {
    SMimeOperationSigning = 1,
    SMimeOperationEncryption = 2,
};

namespace SMimeErrors {

fnd::Error signingError();
fnd::Error encryptionError();
fnd::Error decryptionError();
fnd::Error signingCertValidationError();
fnd::Error invalidSMimeOperationError();
fnd::Error sMimePolicyErrorSoftwareKeysNotAllowed();
// An error of the S/MIME domain with the message as its localized description.
fnd::Error errorWithCode(qint64 code, const QString& message);

// The error is of the S/MIME domain and has that code.
bool isSMimeErrorOfType(const fnd::Error& error, qint64 code);
bool isSigningError(const fnd::Error& error);
bool isEncryptionError(const fnd::Error& error);
bool isDecryptionError(const fnd::Error& error);
bool isSigningCertValidationError(const fnd::Error& error);
bool isInvalidSMimeOperationError(const fnd::Error& error);
bool isSMimePolicyErrorSoftwareKeysNotAllowed(const fnd::Error& error);

} // namespace SMimeErrors

// The errors of certificate validation: made, and logged once when made.
class SMIMECertsHandlingError {
public:
    static fnd::Error prepareAndLogErrorWithDomain(const QString& domain, qint64 contextSpecificCode,
                                                   const QString& messageText);
};
