// The S/MIME layers of a received message: starting from a parsed message, each layer is asked
// whether it is signed or enveloped (only by reading its whole text as S/MIME; no content type or
// file name is looked at), verified or decrypted, parsed again, until a layer is neither. The state
// lives on the top parser: knownCrypto (a layer's kind: 1 neither, 2 signed, 3 encrypted),
// combinedCrypto (1 to 6, see CertificateInfo) and cannotBeTripleWrapped.
//
// Runs on its caller's thread; engines are made per call.
#pragma once

#include "mime/RFC822Parser.h"
#include "smime/CertificateInfo.h"
#include "smime/SMimeCertsManager.h"

#include <QtCore/QByteArray>
#include <optional>

class SMimeLayers {
public:
    // The innermost MIME text (null when a layer yields none), with the outcome in `certificateInfo`.
    static QByteArray parseFromEmail(RFC822Parser& parser, const QString& fromEmail,
                                     const QString& toCurrAccEmail,
                                     const SMimeCertificates& sMimeCertsForDecryption,
                                     std::shared_ptr<CertificateInfo>* certificateInfo, bool verifyCerts,
                                     bool allowSMIMESoftCerts);
    // The layer's kind, determined once.
    static quint64 crypto(RFC822Parser& parser);
    // The decrypted MIME text or null; the error is set for every failed attempt (the text may come
    // with an error, which then counts as a failure).
    static QByteArray decryptWithToAddressTo(const RFC822Parser& parser, const QString& address,
                                             const QByteArray& certData, const QString& password,
                                             CertificateWrappers* certificates,
                                             std::optional<fnd::Error>* error, bool allowSMIMESoftCerts);
    // The signed content as MIME text (returned whatever the verification's answer), or null.
    static QByteArray verifyWithFromAddress(const RFC822Parser& parser, const QString& fromAddress,
                                            bool verifyCerts, CertificateWrappers* certificates,
                                            std::optional<fnd::Error>* error);
    static void addEncryptionToState(RFC822Parser& top);
    static void addSigningWithCertificatesToState(RFC822Parser& top, const CertificateWrappers& certificates,
                                                  const CertificateInfo& certificateInfo);
};
