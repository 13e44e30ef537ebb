/*
 * Makes the library's errors and recognises them again. The fixed errors carry just the S/MIME
 * domain and a code; the named tests all go through isSMimeErrorOfType, which compares both, so a
 * code has to be unique only within that domain. Certificate validation failures take a separate
 * way: their domain comes from the caller, and they are logged as they are made.
 */
#include "smime/SMimeErrors.h"

#include "logging/TvnLog.h"

namespace SMimeErrors {

fnd::Error signingError() {
    return fnd::Error(kSMimeErrorDomain, SMimeErrorSigning);
}
fnd::Error encryptionError() {
    return fnd::Error(kSMimeErrorDomain, SMimeErrorEncryption);
}
fnd::Error decryptionError() {
    return fnd::Error(kSMimeErrorDomain, SMimeErrorDecryption);
}
fnd::Error signingCertValidationError() {
    return fnd::Error(kSMimeErrorDomain, SMimeErrorSigningCertValidation);
}
fnd::Error invalidSMimeOperationError() {
    return fnd::Error(kSMimeErrorDomain, SMimeErrorInvalidSMimeOperation);
}
fnd::Error sMimePolicyErrorSoftwareKeysNotAllowed() {
    return fnd::Error(kSMimeErrorDomain, SMimeErrorSoftwareKeysNotAllowed);
}
fnd::Error errorWithCode(qint64 code, const QString& message) {
    return fnd::Error::withDescription(kSMimeErrorDomain, code, message);
}

// The domain counts as much as the code, since numbers can repeat between domains: a validation
// error with context code 3 is no encryption error unless its domain is the S/MIME one as well.
bool isSMimeErrorOfType(const fnd::Error& error, qint64 code) {
    return error.domain() == kSMimeErrorDomain && error.code() == code;
}
bool isSigningError(const fnd::Error& error) {
    return isSMimeErrorOfType(error, SMimeErrorSigning);
}
bool isEncryptionError(const fnd::Error& error) {
    return isSMimeErrorOfType(error, SMimeErrorEncryption);
}
bool isDecryptionError(const fnd::Error& error) {
    return isSMimeErrorOfType(error, SMimeErrorDecryption);
}
bool isSigningCertValidationError(const fnd::Error& error) {
    return isSMimeErrorOfType(error, SMimeErrorSigningCertValidation);
}
bool isInvalidSMimeOperationError(const fnd::Error& error) {
    return isSMimeErrorOfType(error, SMimeErrorInvalidSMimeOperation);
}
bool isSMimePolicyErrorSoftwareKeysNotAllowed(const fnd::Error& error) {
    return isSMimeErrorOfType(error, SMimeErrorSoftwareKeysNotAllowed);
}

} // namespace SMimeErrors

fnd::Error SMIMECertsHandlingError::prepareAndLogErrorWithDomain(const QString& domain,
                                                                 qint64 contextSpecificCode,
                                                                 const QString& messageText) {
    // The cast narrows the code for the log's %d; the returned error keeps all 64 bits.
    TVN_LOG(TVNLOG_INFO, u"=> '%@', error code: %d", messageText, static_cast<int>(contextSpecificCode));
    return fnd::Error::withDescription(domain, contextSpecificCode, messageText);
}
